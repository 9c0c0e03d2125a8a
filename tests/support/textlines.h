#pragma once
// Whole text files and their lines, for tests that read what the game wrote.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace lumtar::test {

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The line of the text that starts with the prefix, without its line end; empty when none does.
inline std::string lineOf(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
    return "";
}

} // namespace lumtar::test
