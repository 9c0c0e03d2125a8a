// The file index over folders made in a temporary folder and zip packages written by minizip.

#include "lumtar/resource/fileindex.h"

#include "support/tempdir.h"
#include "support/zipwriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using lumtar::File;
using lumtar::FileIndex;
using lumtar::test::TempDir;
using lumtar::test::writeZip;

namespace {

std::string text(const File& file) {
    return file.data ? std::string(file.data, size_t(file.size)) : "<none>";
}

// What a path finds: the file's text, "<folder>" for a folder link, "<none>" for a miss.
std::string found(const FileIndex& index, const char* path) {
    // find returns an entry reference even on a miss, so the miss is shown by isValid rather than
    // by a null check.
    const FileIndex::Entry& entry = index.find(path);
    if (!entry.isValid()) return "<none>";
    if (entry.isFolder()) return "<folder>";
    return text(index.open(entry));
}

std::string fullPath(const FileIndex& index, const char* path) {
    lumtar::String full = index.getFullPath(index.find(path));
    return full.empty() ? "<none>" : full.text();
}

} // namespace

TEST(FileIndex, WalksPathsStepByStep) {
    TempDir temp;
    temp.write("data/a/b/c.png", "c");
    temp.write("data/textures/t.png", "t");
    temp.write("data/x.xml", "x");
    FileIndex index;
    // The arguments are path, recursion and prefix. The empty prefix puts the folder's contents at
    // the root of the index.
    ASSERT_TRUE(index.addFolder(temp.file("data").c_str(), true, ""));

    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"a/b/c.png", "c"},
        {"a//b/./c.png", "c"}, // empty steps and "." are skipped
        {"/a/b/c.png", "c"},   // so is a leading '/'
        {"./x.xml", "x"},
        {"x.xml", "x"},
        {"../c.png", "<none>"}, // ".." is a name like any other
        {"a/b/../b/c.png", "<none>"},
        {"a/", "<none>"},        // a path ending in '/'
        {"tex/t.png", "<none>"}, // a step names a whole folder
        {"Textures/t.png", "<none>"},
        {"X.XML", "<none>"},
        {"a", "<folder>"},
        {"a/b", "<folder>"},
        {"", "<none>"},
        {nullptr, "<none>"},
    };
    // Null paths cannot be streamed, so the failure message names them as "null".
    for (const Case& c : cases) EXPECT_EQ(found(index, c.path), c.expected) << (c.path ? c.path : "null");

    // A folder link opens to nothing and has no full path.
    const FileIndex::Entry& link = index.find("a/b");
    EXPECT_EQ(index.open(link).data, nullptr);
    EXPECT_EQ(index.open(link).file, nullptr);
    EXPECT_EQ(fullPath(index, "a/b"), "<none>");
    // A file's full path is its folder's path on disk followed by '/' and its name.
    EXPECT_EQ(fullPath(index, "a/b/c.png"), temp.file("data/a/b") + "/c.png");

    const FileIndex::Folder* folder = index.getFolder(link);
    ASSERT_NE(folder, nullptr);
    // findFolder accepts "." steps and a trailing '/', although find refuses a path ending in '/'.
    EXPECT_EQ(folder, &index.findFolder("a/./b/"));
    // Folder b holds only c.png.
    EXPECT_EQ(folder->entries.size(), 1u);
    EXPECT_EQ(index.getFolder(index.find("x.xml")), nullptr);
    // Both an empty path and a null path name the root, which is the first folder in getFolders.
    EXPECT_EQ(&index.findFolder(""), &index.getFolders()[0]);
    EXPECT_EQ(&index.findFolder(nullptr), &index.getFolders()[0]);
    // A miss gives a reference to an empty folder rather than null, so callers can walk the result
    // without a check.
    const FileIndex::Folder& missing = index.findFolder("a/c");
    EXPECT_TRUE(missing.entries.empty() && missing.children.empty() && missing.name.empty());
}

TEST(FileIndex, LaterSourcesHideEarlierOnes) {
    // The game's two search paths: the second is also a subfolder of the first.
    TempDir temp;
    temp.write("data/x.xml", "data x");
    temp.write("data/compositor/x.xml", "compositor x");
    temp.write("data/compositor/quad.vert", "quad");
    FileIndex index;
    ASSERT_TRUE(index.addFolder(temp.file("data").c_str(), true, ""));
    EXPECT_EQ(found(index, "x.xml"), "data x");
    // The second folder's files take the root names, and its x.xml now hides the one from data.
    ASSERT_TRUE(index.addFolder(temp.file("data/compositor").c_str(), true, ""));
    EXPECT_EQ(found(index, "x.xml"), "compositor x");
    EXPECT_EQ(found(index, "compositor/x.xml"), "compositor x");
    EXPECT_EQ(found(index, "quad.vert"), "quad");
    // The root keeps three entries because the later x.xml replaces the earlier entry under that
    // name instead of adding a second one.
    EXPECT_EQ(index.getFolders()[0].entries.size(), 3u) << "one entry per name: compositor, x.xml, quad.vert";

    // A package added later hides both.
    writeZip(temp.file("patch.zip"), {{"x.xml", "patched x"}, {"compositor/x.xml", "patched too"}});
    // With a null prefix the package's members land at the root, above both folders.
    ASSERT_TRUE(index.addArchive(temp.file("patch.zip").c_str(), nullptr));
    EXPECT_EQ(found(index, "x.xml"), "patched x");
    EXPECT_EQ(found(index, "compositor/x.xml"), "patched too");
}

TEST(FileIndex, AddsAFolderOncePerPrefix) {
    TempDir temp;
    temp.write("data/a.txt", "a");
    temp.write("data/sub/b.txt", "b");
    temp.write("data/.hidden/c.txt", "c");
    temp.write("data/.dotfile", "dot");
    FileIndex index;
    std::string data = temp.file("data");
    // The first add of this folder with the empty prefix is accepted.
    EXPECT_TRUE(index.addFolder(data.c_str(), false, nullptr));
    // A null prefix counts as the same prefix as "", so this repeat is refused.
    EXPECT_FALSE(index.addFolder(data.c_str(), false, "")) << "a null prefix is the empty one";
    // The recursion flag is not part of the key, so this repeat is also refused.
    EXPECT_FALSE(index.addFolder(data.c_str(), true, nullptr)) << "recursion does not count";
    EXPECT_EQ(found(index, "sub/b.txt"), "<none>") << "not recursive";
    // A file whose name begins with '.' is still indexed, unlike such a folder.
    EXPECT_EQ(found(index, ".dotfile"), "dot");

    // The same folder under a different prefix counts as a new source.
    EXPECT_TRUE(index.addFolder(data.c_str(), true, "assets"));
    EXPECT_EQ(found(index, "assets/a.txt"), "a");
    EXPECT_EQ(found(index, "assets/sub/b.txt"), "b");
    EXPECT_EQ(found(index, "assets/.hidden/c.txt"), "<none>") << "folders beginning with '.' are skipped";
    EXPECT_EQ(found(index, "sub/b.txt"), "<none>");

    // The call returns true even though the folder does not exist.
    EXPECT_TRUE(index.addFolder(temp.file("nowhere").c_str(), true, nullptr))
        << "a missing folder adds nothing";
    EXPECT_EQ(index.getSources().size(), 4u);
}

TEST(FileIndex, IndexesThePackageMembersThatHoldData) {
    TempDir temp;
    std::string package = temp.file("ui.zip");
    writeZip(package, {{"skins/dark/panel.png", "panel"},
                       {"skins/dark/", "", false},
                       {"skins/light/panel.png", "light panel", false},
                       {"skins/empty.png", ""},
                       {"top.txt", "top"}});
    FileIndex index;
    // Every member is placed under the "ui" prefix.
    ASSERT_TRUE(index.addArchive(package.c_str(), "ui"));
    EXPECT_EQ(found(index, "ui/skins/dark/panel.png"), "panel");
    EXPECT_EQ(found(index, "ui/skins/light/panel.png"), "light panel");
    EXPECT_EQ(found(index, "ui/top.txt"), "top");
    // A member with no bytes is not indexed.
    EXPECT_EQ(found(index, "ui/skins/empty.png"), "<none>") << "an empty member is not indexed";
    EXPECT_EQ(found(index, "skins/dark/panel.png"), "<none>");
    // A member's full path is the package path, a ':' and the member's path inside the package,
    // without the prefix.
    EXPECT_EQ(fullPath(index, "ui/skins/dark/panel.png"), package + ":skins/dark/panel.png");
    EXPECT_EQ(fullPath(index, "ui/top.txt"), package + ":top.txt");

    // One source per folder of the package, each with the package's prefix.
    ASSERT_EQ(index.getSources().size(), 3u);
    EXPECT_EQ(index.getSources()[0].folderInPackage, "skins/dark");
    EXPECT_FALSE(index.getSources()[2].hasFolderInPackage);
    EXPECT_EQ(index.getSources()[2].prefix, "ui");

    // Adding the same package again is refused even under another prefix.
    EXPECT_FALSE(index.addArchive(package.c_str(), "other")) << "a package is added once";
    // Packages with no file that holds data are refused and add nothing.
    writeZip(temp.file("empty.zip"), {});
    // This package holds only empty members and a folder entry, so like the zip with no members it
    // has nothing to index.
    writeZip(temp.file("hollow.zip"), {{"a.png", ""}, {"dir/b.png", ""}, {"dir/", ""}});
    for (const char* hollow : {"empty.zip", "hollow.zip"})
        EXPECT_FALSE(index.addArchive(temp.file(hollow).c_str(), nullptr)) << hollow;
    EXPECT_EQ(found(index, "a.png"), "<none>");
    EXPECT_FALSE(index.addArchive(temp.file("missing.zip").c_str(), nullptr));
    // The file starts like a zip but cannot be read as one.
    temp.write("broken.zip", "PK not a package");
    EXPECT_FALSE(index.addArchive(temp.file("broken.zip").c_str(), nullptr));
    EXPECT_FALSE(index.addArchive(nullptr, nullptr));
    // None of the refused packages added a source.
    EXPECT_EQ(index.getSources().size(), 3u);
}

TEST(FileIndex, ASymbolicLinkBackUpTheTreeIsNotFollowed) {
    namespace fs = std::filesystem;
    TempDir temp;
    temp.write("data/x.xml", "x");
    temp.write("data/a/y.xml", "y");
    temp.write("shared/s.txt", "shared");
    // self points at data itself and a/up points back at data, so both would loop. shared points
    // outside the tree.
    fs::create_directory_symlink(".", temp.file("data/self"));
    fs::create_directory_symlink("..", temp.file("data/a/up"));
    fs::create_directory_symlink("../shared", temp.file("data/shared"));

    FileIndex index;
    ASSERT_TRUE(index.addFolder(temp.file("data").c_str(), true, nullptr));
    EXPECT_EQ(found(index, "x.xml"), "x");
    EXPECT_EQ(found(index, "a/y.xml"), "y");
    // Neither looping link is indexed, so no path through them resolves.
    EXPECT_EQ(found(index, "self/x.xml"), "<none>");
    EXPECT_EQ(found(index, "a/up/x.xml"), "<none>");
    EXPECT_EQ(found(index, "shared/s.txt"), "shared") << "a link elsewhere is followed";
}
