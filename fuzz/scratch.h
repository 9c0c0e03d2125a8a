#pragma once
// A file a fuzz target makes for one input and removes when the input is done, so that a run
// leaves nothing behind in /dev/shm or the working folder.
#include <cstdio>
#include <string>

class ScratchFile {
public:
    explicit ScratchFile(std::string path) : path(std::move(path)) {}
    ~ScratchFile() { std::remove(path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const char* c_str() const { return path.c_str(); }

private:
    std::string path;
};
