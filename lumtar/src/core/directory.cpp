// Directory listing through std::filesystem, in the engine's fixed order (see directory.h).

#include "lumtar/core/directory.h"

#include "lumtar/core/path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace lumtar {

namespace {

Directory::Entry makeEntry(std::string name, bool isDirectory) {
    Directory::Entry entry;
    size_t dot = name.find('.');
    // Offset just past the first dot, or the name's length when there is none. For example,
    // "a.tar.gz" gives 2 and "readme" gives 6.
    entry.extension = int32_t(dot == std::string::npos ? name.size() : dot + 1);
    entry.isDirectory = isDirectory ? 1 : 0;
    entry.name = std::move(name);
    return entry;
}

unsigned char sortKey(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    // Only ASCII letters fold to upper case, so bytes above 127 compare as they are.
    return u >= 'a' && u <= 'z' ? u - 'a' + 'A' : u;
}

bool listedBefore(const Directory::Entry& a, const Directory::Entry& b) {
    // Directories come before files. After that, names compare letter by letter without case, and
    // a shorter prefix comes first.
    if (a.isDirectory != b.isDirectory) return a.isDirectory > b.isDirectory;
    size_t common = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < common; ++i) {
        unsigned char x = sortKey(a.name[i]), y = sortKey(b.name[i]);
        if (x != y) return x < y;
    }
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name; // names equal but for case: a fixed order all the same
}

} // namespace

Directory::Directory(const char* path) {
    std::string buffer(std::string(path ? path : "").size() + 2, '\0');
    int length = normalisePath(path, buffer.data(), int(buffer.size()));
    this->path.assign(buffer.data(), size_t(length));
}

void Directory::scan() {
    entries.clear();
    std::error_code error;
    // A path that cannot be listed leaves entries empty, without even "." and "..".
    std::filesystem::directory_iterator it(path, error);
    if (error) return;
    entries.push_back(makeEntry(".", true));
    entries.push_back(makeEntry("..", true));
    // An error while advancing ends the listing with what was read so far.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code kindError;
        // If the kind cannot be read, is_directory returns false and the entry is listed as a
        // file.
        bool isDirectory = it->is_directory(kindError);
        entries.push_back(makeEntry(it->path().filename().string(), isDirectory));
    }
    std::sort(entries.begin(), entries.end(), listedBefore);
}

bool Directory::contains(const char* name) {
    if (!name) return false;
    // The listing is loaded lazily. A directory that lists empty is scanned again on every call.
    if (entries.empty()) scan();
    for (const Entry& entry : entries)
        if (entry.name == name) return true;
    return false;
}

} // namespace lumtar
