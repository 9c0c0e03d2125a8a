// File streams: opening by mode, the whole-file read that parsers work on, moves, and the
// replace-by-rename write that whole-file writers (XML, INI) save through.
#include "lumtar/core/file.h"

#include "platform/fileops.h"
#include "platform/filesync.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lumtar {

namespace {

char* copyText(const char* text) { return text ? strdup(text) : nullptr; }

// Sizes are measured with ftell; a whole file must fit the 32-bit size the engine's readers
// assume. This also refuses the huge "sizes" some file systems report for directories.
constexpr int64_t MaxWholeFileSize = INT32_MAX - 1;

// Why a stream whose length could not be taken as a whole file's is refused: the error of reading
// it when it does not read at all (a folder reports its own "size"), else `otherwise`.
int unreadableReason(FILE* file, int otherwise) {
    char byte;
    if (std::fread(&byte, 1, 1, file) == 0 && std::ferror(file)) return errno;
    return otherwise ? otherwise : EIO;
}

} // namespace

File::File() = default;

File::File(const char* path_, int32_t mode_) : path(copyText(path_)), mode(mode_) { open(); }

File::File(const char* name, char* buffer, int64_t size_) : path(copyText(name)), data(buffer), size(size_) {}

File::File(File&& other) noexcept
    : path(other.path), data(other.data), file(other.file), size(other.size), mode(other.mode),
      error(other.error) {
    other.path = nullptr;
    other.data = nullptr;
    other.file = nullptr;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        release();
        path = other.path;
        data = other.data;
        file = other.file;
        size = other.size;
        mode = other.mode;
        error = other.error;
        other.path = nullptr;
        other.data = nullptr;
        other.file = nullptr;
    }
    return *this;
}

File::~File() { release(); }

void File::release() {
    if (file) std::fclose(file);
    std::free(data);
    std::free(path);
    file = nullptr;
    data = nullptr;
    path = nullptr;
}

bool File::open() {
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    error = 0;
    if (mode != Read && mode != Write && mode != ReadWrite && mode != WholeFile) return true;
    if (!path) {
        error = EINVAL;
        return false;
    }
    if (mode == Write || mode == ReadWrite) {
        file = std::fopen(path, mode == Write ? "wb" : "r+b");
        if (!file) error = errno;
        return file != nullptr;
    }

    std::free(data);
    data = nullptr;
    size = 0;
    file = std::fopen(path, "rb");
    if (!file) {
        error = errno;
        return false;
    }
    long end = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
    const int measureError = errno;
    std::rewind(file);
    if (mode == Read) {
        size = end < 0 ? 0 : end; // a pipe has no length but still reads
        return true;
    }
    if (end < 0 || end > MaxWholeFileSize) {
        error = unreadableReason(file, end < 0 ? measureError : EFBIG);
        std::fclose(file);
        file = nullptr;
        return false;
    }
    size = end;

    data = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (!data) {
        std::fclose(file);
        file = nullptr;
        size = 0;
        error = ENOMEM;
        return false;
    }
    size = int64_t(std::fread(data, 1, size_t(size), file));
    const bool failed = std::ferror(file) != 0; // a folder opens but does not read
    const int readError = errno;
    std::fclose(file);
    file = nullptr;
    if (failed) {
        std::free(data);
        data = nullptr;
        size = 0;
        error = readError;
        return false;
    }
    data[size] = 0;
    return true;
}

bool File::missing() const { return error == ENOENT || error == ENOTDIR; }

size_t File::read(void* buffer, size_t bytes) { return canRead() ? std::fread(buffer, 1, bytes, file) : 0; }

size_t File::write(const void* bytes, size_t count) {
    return canWrite() ? std::fwrite(bytes, 1, count, file) : 0;
}

int File::seek(int32_t offset, int origin) { return canSeek() ? std::fseek(file, offset, origin) : 1; }

int64_t File::tell() const { return canSeek() ? std::ftell(file) : 0; }

bool File::eof() const { return canSeek() ? std::feof(file) != 0 : true; }

bool replaceFile(const char* path, const void* bytes, size_t size) {
    if (!path || !*path || isWriteProtected(path)) return false;
    std::string temporary = std::string(path) + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) return false;
    bool written = std::fwrite(bytes, 1, size, out) == size;
    written = platform::syncFile(out) && written;
    written = std::fclose(out) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool isWriteProtected(const char* path) { return platform::isWriteProtected(path); }

std::string moveAside(const char* path, const char* suffix) {
    if (!path || !*path || !suffix) return {};
    for (int number = 1; number < 100; ++number) {
        std::string aside = std::string(path) + suffix;
        if (number > 1) aside += "-" + std::to_string(number);
        if (platform::pathExists(aside.c_str())) continue;
        if (platform::renameNoReplace(path, aside.c_str())) return aside;
        if (!platform::pathExists(aside.c_str())) return {}; // the file itself cannot be moved
    }
    return {};
}

} // namespace lumtar
