#pragma once
// The engine's file stream: a path and a mode, and either an open C stream (modes 1 to 3) or the
// whole file held in memory behind one zero-terminated buffer (mode 8), which parsers then work on
// directly. The memory form wraps a buffer already in memory (a member unpacked from a package),
// so a reader does not care where its bytes came from.
//
// The stream owns `path`, `data` (released with free, so a buffer handed to the memory form must
// come from malloc) and `file` (closed by the destructor). Readers use `data` and `size` directly.
// A failed open keeps the system's reason in `error`, so a caller can tell a file that is not
// there from one that is there but could not be read.

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumtar {

class File {
public:
    enum Mode : int32_t {
        Read = 1,
        Write = 2,
        ReadWrite = 3,
        WholeFile = 8,
    };

    File();
    File(const char* path, int32_t mode);
    // Takes over `buffer` (from malloc) holding `size` bytes.
    File(const char* name, char* buffer, int64_t size);
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Opens `path` by `mode`; false when the file could not be opened (or, in mode 8, read).
    bool open();
    // Whether the last open failed because nothing is at the path (not because what is there
    // could not be opened or read).
    bool missing() const;

    size_t read(void* buffer, size_t bytes);
    size_t write(const void* bytes, size_t count);
    // fseek's result: 0 on success; 1 without an open stream.
    int seek(int32_t offset, int origin);
    int64_t tell() const;
    bool eof() const;

    char* path = nullptr;
    char* data = nullptr;
    FILE* file = nullptr;
    int64_t size = 0;
    int32_t mode = WholeFile;
    // Why the last open failed: the system's error number (errno), 0 when it did not fail.
    int32_t error = 0;

private:
    void release();
    bool canRead() const { return file && (mode & Read); }
    bool canWrite() const { return file && (mode & Write); }
    bool canSeek() const { return file && (mode & ReadWrite); }
};

// Replaces the file at `path` with `size` bytes: they go to a temporary file beside it (`path`
// and ".tmp"), which is renamed over the old one only once everything was written, so a failure
// or a crash mid-write leaves the previous file whole. A file its owner made read-only is never
// replaced (isWriteProtected). False when any step failed (nothing is replaced then).
bool replaceFile(const char* path, const void* bytes, size_t size);

// Whether a file exists at `path` that is read-only: no write permission is set on it, or this
// process may not write it. Decided by the file's permissions, so also for a process the system
// would let write anyway (root).
bool isWriteProtected(const char* path);

// Moves the file at `path` aside to a free name beside it: `path` and the suffix, else that
// followed by "-2", "-3" ... up to "-99", never over anything that exists. The new path, or ""
// when the file was not moved.
std::string moveAside(const char* path, const char* suffix);

} // namespace lumtar
