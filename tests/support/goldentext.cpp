/*
 * Compares a text a test made with the golden file of that name under LUMTAR_GOLDEN_DIR, or
 * rewrites that file when LUMTAR_UPDATE_GOLDEN begins with '1'. When the golden file is missing or
 * differs, the made text is written as "<name>.actual" in the working directory and a non-fatal
 * gtest failure names that path and, for a difference, the first differing line.
 */
#include "support/goldentext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace lumtar::test {

namespace {

// The 1-based number and text of the first line where the two differ.
std::string firstDifference(const std::string& made, const std::string& golden) {
    std::istringstream a(made), b(golden);
    std::string lineA, lineB;
    for (int number = 1;; ++number) {
        const bool moreA = bool(std::getline(a, lineA)), moreB = bool(std::getline(b, lineB));
        if (!moreA && !moreB) return "the line ends";
        if (moreA != moreB || lineA != lineB)
            return "line " + std::to_string(number) + ":\n  made:   " + (moreA ? lineA : "(none)") +
                   "\n  golden: " + (moreB ? lineB : "(none)");
    }
}

} // namespace

void expectMatchesGoldenText(const std::string& text, const std::string& name) {
    const std::string golden = std::string(LUMTAR_GOLDEN_DIR) + "/" + name;
    // Only the first character is looked at, so any value starting with '1' updates.
    if (const char* update = std::getenv("LUMTAR_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream out(golden, std::ios::binary);
        out << text;
        EXPECT_TRUE(out.good()) << "could not write " << golden;
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A golden file that cannot be opened reads as empty, but is still reported as missing even
    // when the made text is empty.
    if (in.is_open() && expected == text) return;
    const std::string actual = std::filesystem::absolute(name + ".actual").string();
    std::ofstream(actual, std::ios::binary) << text;
    if (!in.is_open())
        ADD_FAILURE() << "no golden text " << golden << "; what was made is in " << actual;
    else
        ADD_FAILURE() << golden << " differs at " << firstDifference(text, expected)
                      << "\nwhat was made is in " << actual;
}

} // namespace lumtar::test
