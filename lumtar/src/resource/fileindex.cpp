// The file index: building the tree from folders and packages, walking paths, opening files.
//
// Sections: walking paths, building, look-ups, opening.
#include "lumtar/resource/fileindex.h"

#include "lumtar/core/directory.h"
#include "lumtar/core/ziparchive.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace lumtar {

// ---- Walking paths -----------------------------------------------------------------------------

namespace {

// Calls step(folder, name) for each folder step of path[0, length) (components that are neither
// empty nor "."), each name NUL-terminated, starting at the root; step answers the next folder or
// -1 to stop. The result is the last folder, or -1.
template <typename Step> int32_t walkFolders(const char* path, size_t length, Step step) {
    char local[256];
    std::string large;
    char* text = local;
    if (length < sizeof local) {
        std::memcpy(local, path, length);
        local[length] = 0;
    } else {
        large.assign(path, length);
        text = large.data();
    }
    int32_t folder = 0;
    char* end = text + length;
    for (char* name = text; name < end && folder >= 0;) {
        char* slash = std::find(name, end, '/');
        *slash = 0;
        if (*name && std::strcmp(name, ".") != 0) folder = step(folder, name);
        name = slash + 1;
    }
    return folder;
}

// Where a folder was found on disk, to tell a folder met again through a link.
std::string realFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? path : real.string();
}

} // namespace

// ---- Building ----------------------------------------------------------------------------------

FileIndex::FileIndex() {
    folders.emplace_back();
    folders[0].owner = this;
}

bool FileIndex::addFolder(const char* path, bool recursive, const char* prefix) {
    std::vector<std::string> scanning;
    // Files are opened as "<path>/<name>": no path is the working folder, not the root.
    return addFolder(std::string(path && *path ? path : "."), recursive, prefix, scanning);
}

// `scanning` holds the real paths of the folders whose scans enclose this one: a subfolder that is
// one of them is a link back up the tree, which would otherwise be scanned without end.
bool FileIndex::addFolder(const std::string& path, bool recursive, const char* prefix,
                          std::vector<std::string>& scanning) {
    const char* sourcePrefix = prefix ? prefix : "";
    for (const Source& source : sources)
        if (!source.isPackage && source.path == path && source.prefix == sourcePrefix) return false;
    int32_t source = int32_t(sources.size());
    sources.push_back({path, sourcePrefix, false, false, {}});
    int32_t folder = makeFolders(sourcePrefix);

    Directory listing(path.c_str());
    listing.scan();
    if (recursive) scanning.push_back(realFolder(path));
    for (const Directory::Entry& item : listing.entries) {
        if (!item.isDirectory) {
            addFile(folder, item.name.c_str(), source);
            continue;
        }
        if (!recursive || item.name[0] == '.') continue;
        std::string subfolder = path + "/" + item.name;
        if (std::find(scanning.begin(), scanning.end(), realFolder(subfolder)) != scanning.end()) continue;
        // A prefix given, even an empty one, is kept in front: the empty step it makes is skipped.
        std::string subprefix = prefix ? std::string(prefix) + "/" + item.name : item.name;
        addFolder(subfolder, true, subprefix.c_str(), scanning);
    }
    if (recursive) scanning.pop_back();
    return true;
}

bool FileIndex::addArchive(const char* file, const char* prefix) {
    if (!file) return false;
    for (const Source& source : sources)
        if (source.isPackage && source.path == file) return false;
    ZipArchive package(file);
    if (!package.valid) return false;

    std::string sourcePrefix = prefix ? prefix : "";
    // One source for each folder of the package, and one for its top: index + 1, 0 until made.
    HashMap<int32_t> folderSources;
    int32_t topSource = 0;
    std::string folderPath;
    bool added = false;
    for (const ZipArchive::Entry& member : package.entries) {
        size_t slash = member.name.rfind('/');
        bool inFolder = slash != std::string::npos;
        std::string folderPart = inFolder ? member.name.substr(0, slash) : std::string();
        const char* name = member.name.c_str() + (inFolder ? slash + 1 : 0);
        if (!*name) continue; // a folder record that holds data names no file

        int32_t& source = inFolder ? folderSources[folderPart.c_str()] : topSource;
        if (source == 0) {
            sources.push_back({file, sourcePrefix, true, inFolder, folderPart});
            source = int32_t(sources.size());
        }

        folderPath = inFolder ? sourcePrefix + "/" + folderPart : sourcePrefix;
        addFile(makeFolders(folderPath), name, source - 1);
        added = true;
    }
    return added;
}

int32_t FileIndex::makeFolders(std::string_view path) {
    return walkFolders(path.data(), path.size(), [this](int32_t folder, const char* name) {
        int32_t child = folders[size_t(folder)].names.get(name, Folder::Names{0, 0}).child;
        return child ? child - 1 : addChild(folder, name);
    });
}

int32_t FileIndex::addChild(int32_t parent, const char* name) {
    int32_t child = int32_t(folders.size());
    Folder& made = folders.emplace_back();
    made.name = name;
    made.owner = this;
    Folder& folder = folders[size_t(parent)];
    folder.children.push_back(child);
    folder.entries.push_back({name, this, FolderLink | child});
    Folder::Names& names = folder.names[name];
    names.child = child + 1;
    if (names.entry == 0) names.entry = int32_t(folder.entries.size());
    return child;
}

void FileIndex::addFile(int32_t folderIndex, const char* name, int32_t source) {
    Folder& folder = folders[size_t(folderIndex)];
    Folder::Names& names = folder.names[name];
    if (names.entry) {
        folder.entries[size_t(names.entry - 1)].source = source;
        return;
    }
    folder.entries.push_back({name, this, source});
    names.entry = int32_t(folder.entries.size());
}

// ---- Look-ups ----------------------------------------------------------------------------------

namespace {

const FileIndex::Entry& emptyEntry() {
    static const FileIndex::Entry empty;
    return empty;
}

const FileIndex::Folder& emptyFolder() {
    static const FileIndex::Folder empty;
    return empty;
}

} // namespace

const FileIndex::Entry& FileIndex::find(const char* path) const {
    if (!path) return emptyEntry();
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (!*name) return emptyEntry();
    int32_t folder = 0;
    if (slash) {
        folder = walkFolders(path, size_t(slash - path), [this](int32_t at, const char* step) {
            return folders[size_t(at)].names.get(step, Folder::Names{0, 0}).child - 1;
        });
        if (folder < 0) return emptyEntry();
    }
    const Folder& found = folders[size_t(folder)];
    int32_t entry = found.names.get(name, Folder::Names{0, 0}).entry;
    return entry ? found.entries[size_t(entry - 1)] : emptyEntry();
}

const FileIndex::Folder& FileIndex::findFolder(const char* path) const {
    if (!path) return folders[0];
    int32_t folder = walkFolders(path, std::strlen(path), [this](int32_t at, const char* step) {
        return folders[size_t(at)].names.get(step, Folder::Names{0, 0}).child - 1;
    });
    return folder < 0 ? emptyFolder() : folders[size_t(folder)];
}

const FileIndex::Folder* FileIndex::getFolder(const Entry& entry) const {
    if (entry.owner != this || !entry.isFolder()) return nullptr;
    size_t folder = size_t(entry.source & ~FolderLink);
    return folder < folders.size() ? &folders[folder] : nullptr;
}

// ---- Opening -----------------------------------------------------------------------------------

const FileIndex::Source* FileIndex::sourceOf(const Entry& entry) const {
    if (entry.owner != this || entry.name.empty() || entry.isFolder()) return nullptr;
    return size_t(entry.source) < sources.size() ? &sources[size_t(entry.source)] : nullptr;
}

File FileIndex::open(const Entry& entry) const {
    const Source* source = sourceOf(entry);
    return source ? open(*source, entry.name) : File();
}

File FileIndex::open(const Source& source, const std::string& name) {
    if (!source.isPackage) return File((source.path + "/" + name).c_str(), File::WholeFile);
    std::string member = source.hasFolderInPackage ? source.folderInPackage + "/" + name : name;
    return openZipMember(source.path.c_str(), member.c_str());
}

String FileIndex::getFullPath(const Entry& entry) const {
    const Source* source = sourceOf(entry);
    if (!source) return String();
    if (!source->isPackage) return String::format("%s/%s", source->path.c_str(), entry.name.c_str());
    if (source->hasFolderInPackage)
        return String::format("%s:%s/%s", source->path.c_str(), source->folderInPackage.c_str(),
                              entry.name.c_str());
    return String::format("%s:%s", source->path.c_str(), entry.name.c_str());
}

} // namespace lumtar
