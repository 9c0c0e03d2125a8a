#pragma once
// A sorted listing of one directory: the resource index walks data folders with it and the asset
// browser shows its entries. Order: directories first, then everything else; within each group
// by name, comparing bytes with 'a'-'z' taken as 'A'-'Z' and a prefix before the longer name.
// The "." and ".." entries are listed like any other directory.

#include <cstdint>
#include <string>
#include <vector>

namespace lumtar {

class Directory {
public:
    struct Entry {
        // The full file name, so that the entry can always be opened again.
        std::string name;
        // Index in name of the character after its first '.'; the name's length without a dot.
        int32_t extension = 0;
        int32_t isDirectory = 0;

        const char* getExtension() const { return name.c_str() + extension; }
    };

    // Normalises path; the listing stays empty until scan.
    explicit Directory(const char* path);

    // Refills the entries from the file system. A missing or unreadable directory lists nothing.
    void scan();
    // An entry has exactly this name, with case; scans first while the list is empty.
    bool contains(const char* name);

    std::string path;
    std::vector<Entry> entries;
};

} // namespace lumtar
