#pragma once
// One tree of file names over disk folders (search paths) and zip packages. Every name a resource
// loader resolves is a '/'-separated path from the root of this tree. The tree holds names only:
// a file's bytes are read, whole, when it is opened.
//
// Each folder or package part added is a source; an entry names a file of one source, or links a
// child folder. Adding a name a folder already has points its entry at the newer source, so a
// later search path or package hides an earlier one's file of the same path. Names are compared
// exactly, with case. The index only grows: nothing is removed or scanned again, so a file made
// on disk later is not found.
//
// Walking a path: every component before a '/' is a folder step; empty steps and "." are skipped,
// and ".." is an ordinary name (which no scan makes), so a path never leaves the tree. Each folder
// keeps a table of its names beside its ordered lists, so a step costs one hash look-up.
//
// References to entries and folders stay valid until the index grows.

#include "lumtar/core/file.h"
#include "lumtar/core/hashmap.h"
#include "lumtar/core/string.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumtar {

class FileIndex {
public:
    // A link entry's source: this bit OR'ed with the index of the child folder.
    static constexpr int32_t FolderLink = INT32_MIN;

    struct Source {
        std::string path;   // the disk folder, or the package file
        std::string prefix; // tree folder its files appear under; empty for the root
        bool isPackage = false;
        // For a package: the folder inside it (a member name before its last '/') this source
        // stands for; none for members at the top of the package and for disk folders.
        bool hasFolderInPackage = false;
        std::string folderInPackage;
    };

    struct Entry {
        std::string name;           // the last component of the path
        FileIndex* owner = nullptr; // null for the empty entry a miss answers
        int32_t source = 0;         // a file's source index, or FolderLink | folder index

        bool isValid() const { return owner != nullptr; }
        bool isFolder() const { return source < 0; }
    };

    struct Folder {
        std::string name; // one path component; empty for the root
        FileIndex* owner = nullptr;
        std::vector<Entry> entries;    // files and child folder links, in order of addition
        std::vector<int32_t> children; // indices of the child folders, in order of creation

        // Index + 1 of the first entry and of the child folder of a name; 0 for none.
        struct Names {
            int32_t entry;
            int32_t child;
        };
        HashMap<Names> names;
    };

    FileIndex();
    FileIndex(const FileIndex&) = delete;
    FileIndex& operator=(const FileIndex&) = delete;

    // Adds the files of a disk folder under the tree folder `prefix` (null or empty: the root);
    // with `recursive`, every subfolder whose name does not begin with '.' becomes a source of its
    // own under the tree folder of the same relative name. A folder reached again through a
    // symbolic link while its own scan runs is not entered a second time. False only when a disk
    // source of the same path and prefix was added before; a missing folder adds nothing. A null
    // or empty path is the working folder.
    bool addFolder(const char* path, bool recursive, const char* prefix);
    // Adds the members of a zip package that hold data under the tree folder `prefix`. False when
    // this package was added before (under any prefix) or it cannot be opened or has no file that
    // holds data (a package of empty files adds nothing).
    bool addArchive(const char* file, const char* prefix);

    // The entry a path names (a file or a folder link); the empty entry on a miss, for a null
    // path and for a path ending in '/'.
    const Entry& find(const char* path) const;
    // The folder a path names, the root for a null or empty path; on a miss an empty record.
    const Folder& findFolder(const char* path) const;
    // The folder a link entry points to; null for a file entry.
    const Folder* getFolder(const Entry& entry) const;

    // The whole file in memory (File::data, NUL-terminated); an empty File (no data, no open
    // handle) for the empty entry, a folder link or a file that cannot be read.
    File open(const Entry& entry) const;
    // The file of that name in a source, as open reads it. With a copy of the source, a file can
    // be read without the index, which may grow meanwhile (on another thread).
    static File open(const Source& source, const std::string& name);
    // "<folder>/<name>" for a disk file, "<package>:<folder in package>/<name>" or
    // "<package>:<name>" for a package member; empty for the empty entry and folder links.
    String getFullPath(const Entry& entry) const;

    const std::vector<Source>& getSources() const { return sources; }
    const std::vector<Folder>& getFolders() const { return folders; }

private:
    bool addFolder(const std::string& path, bool recursive, const char* prefix,
                   std::vector<std::string>& scanning);
    // The folder at the end of the path, made where missing; 0 (the root) for a null or empty path.
    int32_t makeFolders(std::string_view path);
    int32_t addChild(int32_t parent, const char* name);
    void addFile(int32_t folder, const char* name, int32_t source);
    const Source* sourceOf(const Entry& entry) const;

    std::vector<Source> sources;
    std::vector<Folder> folders;
};

} // namespace lumtar
