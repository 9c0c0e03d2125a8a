// Zip packages through minizip's reader (see ziparchive.h for the rules on untrusted sizes).

#include "lumtar/core/ziparchive.h"

#include <minizip/unzip.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace lumtar {

namespace {

// The largest member a File can hold: its size is measured with 32-bit offsets elsewhere.
constexpr uint64_t MaxMemberSize = 0x7fffffff;
// The first piece of buffer for a member; it grows as data actually arrives.
constexpr uint64_t FirstChunk = 64 * 1024;

// Closes the package whatever path leaves the scope.
struct Package {
    unzFile handle;
    explicit Package(const char* path) : handle(path && *path ? unzOpen64(path) : nullptr) {}
    ~Package() {
        if (handle) unzClose(handle);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;
};

// Reads the package's current member into a malloc'd buffer of its size plus a terminating 0.
// Null unless the member decompresses to exactly the size its header gives and its CRC matches.
char* readCurrentMember(unzFile package, int64_t& size) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(package, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return nullptr;
    uint64_t expected = info.uncompressed_size;
    if (expected > MaxMemberSize) return nullptr;
    if (unzOpenCurrentFile(package) != UNZ_OK) return nullptr;

    uint64_t capacity = expected < FirstChunk ? expected : FirstChunk;
    char* buffer = static_cast<char*>(std::malloc(capacity + 1));
    uint64_t total = 0;
    bool failed = buffer == nullptr;
    while (!failed) {
        if (total == capacity) {
            if (capacity == expected) {
                // Everything the header promised is here; the member must end now.
                char probe;
                failed = unzReadCurrentFile(package, &probe, 1) != 0;
                break;
            }
            uint64_t grown = capacity * 2 < expected ? capacity * 2 : expected;
            char* larger = static_cast<char*>(std::realloc(buffer, grown + 1));
            if (!larger) {
                failed = true;
                break;
            }
            buffer = larger;
            capacity = grown;
        }
        uint64_t want = capacity - total;
        int got =
            unzReadCurrentFile(package, buffer + total, unsigned(want > 0x40000000 ? 0x40000000 : want));
        if (got < 0) failed = true;
        if (got <= 0) break;
        total += uint64_t(got);
    }
    // Closing checks the CRC once the whole member was read.
    int closed = unzCloseCurrentFile(package);
    if (failed || total != expected || closed != UNZ_OK) {
        std::free(buffer);
        return nullptr;
    }
    buffer[total] = 0;
    size = int64_t(total);
    return buffer;
}

File memberFile(unzFile package, const char* name) {
    int64_t size = 0;
    char* buffer = readCurrentMember(package, size);
    if (!buffer) return File();
    return File(name, buffer, size);
}

} // namespace

ZipArchive::ZipArchive(const char* path) : path(path ? path : "") {
    Package package(path);
    if (!package.handle) return;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(package.handle, &global) != UNZ_OK) return;
    if (global.number_entry == 0 || unzGoToFirstFile(package.handle) != UNZ_OK) return;
    std::string name;
    for (uint64_t index = 0; index < global.number_entry && index <= INT32_MAX; ++index) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(package.handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        name.assign(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(package.handle, &info, name.data(), uLong(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            break;
        if (info.uncompressed_size != 0) {
            unz64_file_pos position;
            if (unzGetFilePos64(package.handle, &position) != UNZ_OK) break;
            entries.push_back({name, int32_t(index), position.pos_in_zip_directory});
        }
        valid = true;
        if (index + 1 < global.number_entry && unzGoToNextFile(package.handle) != UNZ_OK) break;
    }
}

File ZipArchive::openFile(const char* name) const {
    if (!name) return File();
    for (const Entry& entry : entries) {
        if (entry.name != name) continue;
        Package package(path.c_str());
        if (!package.handle) return File();
        unz64_file_pos position{entry.recordOffset, uint64_t(entry.index)};
        if (unzGoToFilePos64(package.handle, &position) != UNZ_OK) return File();
        return memberFile(package.handle, name);
    }
    return File();
}

File openZipMember(const char* packagePath, const char* memberPath) {
    if (!memberPath) return File();
    Package package(packagePath);
    if (!package.handle) return File();
    const int caseInsensitive = 2;
    if (unzLocateFile(package.handle, memberPath, caseInsensitive) != UNZ_OK) return File();
    return memberFile(package.handle, memberPath);
}

} // namespace lumtar
