#pragma once
// A fresh folder under /tmp for one test, removed with everything in it when the test ends.

#include <filesystem>
#include <string>
#include <string_view>

namespace lumtar::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    // The path of a file or folder inside, as text.
    std::string file(std::string_view name) const;
    // Writes a file inside (creating folders on the way) and returns its path.
    std::string write(std::string_view name, std::string_view contents) const;
    // Reads a whole file inside; empty when it does not exist.
    std::string read(std::string_view name) const;

private:
    std::filesystem::path root;
};

// Makes a folder the working folder for as long as it lives, then goes back.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder) : saved(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(saved); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path saved;
};

} // namespace lumtar::test
