/*
 * Makes a unique folder under /tmp with mkdtemp and removes the whole tree on destruction. file,
 * write and read join names onto that root.
 */
#include "support/tempdir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lumtar::test {

TempDir::TempDir() {
    char name[] = "/tmp/lumtar-test-XXXXXX";
    // A test cannot go on without its folder, so the process aborts.
    if (!mkdtemp(name)) {
        std::perror("TempDir: mkdtemp");
        std::abort();
    }
    root = name;
}

TempDir::~TempDir() {
    std::error_code error;
    // The error_code form keeps remove_all from throwing out of the destructor.
    std::filesystem::remove_all(root, error);
}

std::string TempDir::file(std::string_view name) const { return (root / name).string(); }

std::string TempDir::write(std::string_view name, std::string_view contents) const {
    std::filesystem::path path = root / name;
    // Parent folders are made, so a name like "a/b.txt" works.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(contents.data(), std::streamsize(contents.size()));
    return path.string();
}

std::string TempDir::read(std::string_view name) const {
    std::ifstream in(root / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace lumtar::test
