#pragma once
// Read access to zip packages: an index of a package's members, and the extraction of one member
// into a memory File. The index keeps no file open; each extraction opens the package, reads the
// one member and closes it again. Nothing here prints: failures give an invalid archive or an
// empty File.
//
// Sizes in a package's headers are not trusted: a member is read in steps as its data arrives,
// must come to exactly the size its header gives and pass its CRC check, and members of 2 GiB or
// more (the largest a File holds) are refused before anything is allocated for them.

#include "lumtar/core/file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumtar {

class ZipArchive {
public:
    struct Entry {
        // The member's full path inside the package.
        std::string name;
        // The member's index in the package's central directory.
        int32_t index = 0;
        // Where the member's central directory record starts, to find it again directly.
        uint64_t recordOffset = 0;
    };

    // Indexes the members of the package at path that hold data (directory records and empty
    // files are left out), in the package's order.
    explicit ZipArchive(const char* path);

    // The member with exactly this name (with case) in a memory File; an empty File when there
    // is no such member or it cannot be read.
    File openFile(const char* name) const;

    std::vector<Entry> entries;
    std::string path;
    // The package opened and listed at least one member of any kind.
    bool valid = false;
};

// Extracts one member of the package at packagePath, found by its full path with letters compared
// without case. The File's buffer holds the member and a terminating 0 not counted in its size.
// An empty File on any failure.
File openZipMember(const char* packagePath, const char* memberPath);

} // namespace lumtar
