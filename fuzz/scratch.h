#pragma once
// Files and folders a fuzz target makes for one input (or for its run) and removes when done, so
// that a run leaves nothing behind in /dev/shm or the working folder.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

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

// A path of this process in memory-backed /dev/shm where there is one, else in /tmp.
inline std::string scratchPath(const std::string& name) {
    static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/" + name + "_" + std::to_string(getpid());
}

// A folder removed with everything in it when the object goes (for a static one, at exit).
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name) : path(scratchPath(name)) {
        std::error_code error;
        std::filesystem::remove_all(path, error);
        std::filesystem::create_directory(path, error);
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // Everything in the folder but the names kept.
    void empty(const std::string& kept = "") const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            if (entry.path().filename() != kept) std::filesystem::remove_all(entry.path(), error);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
    const std::filesystem::path path;
};
