// Path text helpers and directory listings, on real folders in a temporary directory.

#include "lumtar/core/directory.h"
#include "lumtar/core/file.h"
#include "lumtar/core/path.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <string>

using namespace lumtar;

namespace {

// Checks that the return value is the output's length without the terminator, since it must equal
// strlen. The 256-byte buffer fits every case in the table.
std::string normalise(const char* path) {
    char out[256];
    int length = normalisePath(path, out, sizeof out);
    EXPECT_EQ(length, int(std::strlen(out))) << path;
    return out;
}

} // namespace

// Backslashes become slashes, and repeated slashes and "." steps are dropped. A trailing slash
// survives ("/usr//lib/"), but a trailing "." does not ("dir/."). An empty result becomes ".".
// Names that only start or end with dots ("..a", "b..") are ordinary components.
TEST(Path, Normalise) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"a\\b\\c", "a/b/c"},
        {"data//models/./x.lm", "data/models/x.lm"},
        {"data/models/../textures", "data/textures"},
        {"../../x", "../../x"},
        {"ab/cd/../../e", "e"},
        {"ab/cd/../../ef", "ef"},
        {"dir/.", "dir"},
        {"./", "."},
        {"", "."},
        {".", "."},
        {"/usr//lib/", "/usr/lib/"},
        {"//", "/"},
        {"./a/./b/", "a/b/"},
        {"data\\..\\..\\up", "../up"},
        // A parent step with nothing before it: kept for a relative path, the root's own parent
        // for an absolute one. Components, not characters, are removed.
        {"x/../y", "y"},
        {"ab/../../x", "../x"},
        {"a/./..", "."},
        {"/ab/..", "/"},
        {"/..", "/"},
        {"/../etc", "/etc"},
        {"C:\\games\\..\\data", "C:/data"},
        {"C:/..", "C:"},
        {"..a/b..", "..a/b.."},
    };
    for (const auto& c : cases) EXPECT_EQ(normalise(c.input), c.expected) << "input: " << c.input;
}

// "abc/def" is 7 characters and needs 8 bytes, so 6 fails. A failure returns 0 and leaves an empty
// string. "abc/de" needs exactly 7 bytes: 6 fails and 7 returns 6. A size of 0 must also fail,
// since not even the terminator fits.
TEST(Path, OutputThatDoesNotFitIsAFailure) {
    char out[6] = "xxxxx";
    EXPECT_EQ(normalisePath("abc/def", out, 6), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(normalisePath("abc/de", out, 7 - 1), 0);
    char fits[7];
    EXPECT_EQ(normalisePath("abc/de", fits, 7), 6);
    EXPECT_STREQ(fits, "abc/de");
    EXPECT_EQ(normalisePath("abc", out, 0), 0);
}

TEST(Path, RelativeAndAbsolute) {
    const struct {
        const char* path;
        bool relative;
    } cases[] = {{"data/x", true},   {"", true},         {"x", true},
                 {"/data/x", false}, {"C:/data", false}, {"c:", false}};
    for (const auto& c : cases) EXPECT_EQ(isRelativePath(c.path), c.relative) << c.path;

    test::TempDir temp;
    std::filesystem::create_directories(temp.path() / "game" / "data");
    test::WorkingFolder into(temp.path() / "game");
    // Expectations are taken from std::filesystem::current_path, so they hold whatever directory
    // WorkingFolder selected.
    std::string current = std::filesystem::current_path().string();
    ASSERT_NE(getCurrentDirectory(), nullptr);
    EXPECT_EQ(std::string(getCurrentDirectory()), current);

    char out[2048];
    // The input normalises to "models/x.lm", which is 11 characters, plus the joining slash,
    // giving 12 more than the current directory.
    EXPECT_EQ(getAbsolutePath("data/../models/x.lm", out), int(current.size() + 12));
    EXPECT_EQ(std::string(out), current + "/models/x.lm");
    // An absolute input ignores the current directory and is only normalised: "/etc/hosts" is 10
    // characters.
    EXPECT_EQ(getAbsolutePath("/etc//hosts", out, sizeof out), 10);
    EXPECT_STREQ(out, "/etc/hosts");
    std::string parent = std::filesystem::path(current).parent_path().string();
    // A negative size still yields the full parent path here.
    EXPECT_EQ(getAbsolutePath("..", out, -5), int(parent.size()));
    EXPECT_EQ(std::string(out), parent);

    // The current directory alone is longer than the output: nothing is written.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(getAbsolutePath("a", small, sizeof small), 0);
    EXPECT_STREQ(small, "");

    // The current directory and the following slash are removed, leaving the 10 characters of
    // "data/a.png".
    EXPECT_EQ(getRelativeToCurrent((current + "/data/a.png").c_str(), out, sizeof out), 10);
    EXPECT_STREQ(out, "data/a.png");
}

// Directories are compared by whole component, so "/game/models" is not a prefix of
// "/game/modelsx". A trailing slash on the directory is ignored. An identical path gives ".". A
// different drive letter leaves the path absolute. A relative input is only normalised.
TEST(Path, RelativeTo) {
    const struct {
        const char* path;
        const char* directory;
        const char* expected;
    } cases[] = {
        {"/game/data/models/a.lm", "/game/data", "models/a.lm"},
        {"/game/data/models/a.lm", "/game/data/", "models/a.lm"},
        {"/game/textures/b.png", "/game/data/models", "../../textures/b.png"},
        {"/game/data", "/game/data", "."},
        {"/game", "/game/data/models", "../.."},
        {"/game/modelsx/a", "/game/models", "../modelsx/a"},
        {"/other/x", "/game", "../other/x"},
        {"C:\\game\\data\\a", "C:/game", "data/a"},
        {"D:/x", "C:/game", "D:/x"},
        {"relative/./path", "/game", "relative/path"},
    };
    for (const auto& c : cases) {
        char out[256];
        int length = getRelativePath(c.path, c.directory, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.path << " from " << c.directory;
        EXPECT_EQ(length, int(std::strlen(c.expected)));
    }
}

TEST(Directory, ListsInOrder) {
    test::TempDir temp;
    for (const char* folder : {"b", "A", "_under", "ab", "abc"})
        std::filesystem::create_directory(temp.path() / folder);
    for (const char* file : {"c.txt", "B.txt", ".hidden", "a.tar.gz", "noext", "b"})
        temp.write(std::string("files/") + file, "x");
    Directory top(temp.path().c_str());
    top.scan();
    std::vector<std::string> names;
    for (const auto& e : top.entries) names.push_back(e.name + (e.isDirectory ? "/" : ""));
    // The order matches a case-insensitive comparison that folds to upper case, which places
    // "_under" after the letters. "." and ".." lead. Only directories are at the top level,
    // because the files went into "files/".
    EXPECT_EQ(names, (std::vector<std::string>{"./", "../", "A/", "ab/", "abc/", "b/", "files/", "_under/"}));

    // The constructor stores the normalised path: "//" and the trailing "/." are collapsed.
    Directory files((temp.path().string() + "//files/.").c_str());
    EXPECT_EQ(files.path, temp.path().string() + "/files");
    files.scan();
    const struct {
        const char* name;
        int extension;
        const char* extensionText;
    } expected[] = {{".", 1, ""}, {"..", 1, "."},      {".hidden", 1, "hidden"}, {"a.tar.gz", 2, "tar.gz"},
                    {"b", 1, ""}, {"B.txt", 2, "txt"}, {"c.txt", 2, "txt"},      {"noext", 5, ""}};
    ASSERT_EQ(files.entries.size(), std::size(expected));
    for (size_t i = 0; i < files.entries.size(); ++i) {
        const auto& e = files.entries[i];
        EXPECT_EQ(e.name, expected[i].name);
        EXPECT_EQ(e.extension, expected[i].extension) << e.name;
        EXPECT_STREQ(e.getExtension(), expected[i].extensionText) << e.name;
        // Only "." and ".." are directories in this folder.
        EXPECT_EQ(e.isDirectory, i < 2 ? 1 : 0) << e.name;
    }
}

TEST(Directory, LongNamesAreListedWhole) {
    test::TempDir temp;
    // A 70-character stem plus ".png" gives 74 characters. The first dot is at 70, so the
    // extension offset is 71.
    std::string longName = std::string(70, 'n') + ".png";
    temp.write(longName, "pixels");
    Directory folder(temp.path().c_str());
    ASSERT_TRUE(folder.contains(longName.c_str()));
    EXPECT_EQ(folder.entries.back().name, longName);
    EXPECT_EQ(folder.entries.back().extension, 71);
    // The listed name opens the file again.
    File again((folder.path + "/" + folder.entries.back().name).c_str(), File::WholeFile);
    // The file holds "pixels", which is 6 bytes.
    EXPECT_EQ(again.size, 6);
}

TEST(Directory, ContainsAndMissingFolders) {
    test::TempDir temp;
    temp.write("Readme.txt", "x");
    Directory folder(temp.path().c_str());
    // Constructing a Directory does not read the folder. contains() triggers the scan.
    EXPECT_TRUE(folder.entries.empty()); // nothing until asked
    EXPECT_TRUE(folder.contains("Readme.txt"));
    // The lookup is case-sensitive.
    EXPECT_FALSE(folder.contains("readme.txt"));
    EXPECT_TRUE(folder.contains(".."));

    Directory missing(temp.file("nowhere").c_str());
    // A missing folder scans to an empty listing, so contains() is false even for ".".
    missing.scan();
    EXPECT_TRUE(missing.entries.empty());
    EXPECT_FALSE(missing.contains("."));
    EXPECT_FALSE(missing.contains("Readme.txt"));

    // An empty listing is scanned again when asked, so a folder made later is seen.
    std::filesystem::create_directory(temp.file("nowhere"));
    temp.write("nowhere/late.txt", "x");
    // missing was already scanned empty, yet it now finds the file. An empty listing is therefore
    // scanned again on the next lookup.
    EXPECT_TRUE(missing.contains("late.txt"));
}
