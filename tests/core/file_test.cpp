#include "lumtar/core/file.h"

#include "support/playeraccess.h"
#include "support/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>

using lumtar::File;
using lumtar::test::PlayerAccess;
using lumtar::test::TempDir;
using lumtar::test::WorkingFolder;

namespace {

// Streams without an open file answer every call the same way, whatever their mode.
void expectNoStream(File& f) {
    char byte = 'x';
    EXPECT_EQ(f.file, nullptr);
    EXPECT_EQ(f.read(&byte, 1), 0u);
    EXPECT_EQ(f.write(&byte, 1), 0u);
    EXPECT_EQ(f.seek(0, SEEK_SET), 1);
    EXPECT_EQ(f.tell(), 0);
    EXPECT_TRUE(f.eof());
}

} // namespace

TEST(File, WholeFileHoldsBytesAndTerminator) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string contents;
    } cases[] = {
        {"five", "ab\0de"},
        {"empty", ""},
        {"crlf", "a\r\nb\r\n"},
    };
    cases[0].contents = std::string("ab\0de", 5);
    for (const Case& c : cases) {
        File f(dir.write(c.name, c.contents).c_str(), File::WholeFile);
        ASSERT_NE(f.data, nullptr) << c.name;
        EXPECT_EQ(f.size, int64_t(c.contents.size())) << c.name;
        EXPECT_EQ(std::string(f.data, size_t(f.size)), c.contents) << c.name;
        EXPECT_EQ(f.data[f.size], 0) << c.name;
        EXPECT_STREQ(f.path, dir.file(c.name).c_str());
        expectNoStream(f);
    }
}

// A failed open keeps the system's reason, which tells a path with nothing at it from a file that is
// there but cannot be opened or read.
TEST(File, FailedOpensReportFalseAndLeaveNoStream) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    dir.write("plain", "x");
    struct Case {
        const char* what;
        std::string path;
        int32_t mode;
        int error;
        bool missing;
    } cases[] = {
        {"read missing", dir.file("missing"), File::Read, ENOENT, true},
        {"whole missing", dir.file("missing"), File::WholeFile, ENOENT, true},
        {"whole beneath a plain file", dir.file("plain/inside"), File::WholeFile, ENOTDIR, true},
        {"write into missing folder", dir.file("no/such/file"), File::Write, ENOENT, true},
        {"update missing", dir.file("missing"), File::ReadWrite, ENOENT, true},
        {"write over a folder", dir.file("folder"), File::Write, EISDIR, false},
        {"whole of a folder", dir.file("folder"), File::WholeFile, EISDIR, false},
    };
    for (const Case& c : cases) {
        File f(c.path.c_str(), c.mode);
        EXPECT_FALSE(f.open()) << c.what;
        EXPECT_EQ(f.data, nullptr) << c.what;
        EXPECT_EQ(f.size, 0) << c.what;
        EXPECT_EQ(f.error, c.error) << c.what << ": " << std::strerror(f.error);
        EXPECT_EQ(f.missing(), c.missing) << c.what;
        expectNoStream(f);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

    // A file its owner may not read is there all the same.
    WorkingFolder here(dir.path());
    std::filesystem::permissions("plain", std::filesystem::perms::owner_write);
    PlayerAccess player;
    File f("plain", File::WholeFile);
    EXPECT_EQ(f.data, nullptr);
    EXPECT_EQ(f.error, EACCES) << std::strerror(f.error);
    EXPECT_FALSE(f.missing());
}

// A stream that opened has no reason kept, also after a failed open before it.
TEST(File, AnOpenThatSucceedsKeepsNoError) {
    TempDir dir;
    File f(dir.file("later").c_str(), File::WholeFile);
    ASSERT_EQ(f.error, ENOENT);
    dir.write("later", "abc");
    EXPECT_TRUE(f.open());
    EXPECT_EQ(f.error, 0);
    EXPECT_FALSE(f.missing());
}

TEST(File, WriteThenReadSeekTell) {
    TempDir dir;
    std::string path = dir.file("stream");
    {
        File out(path.c_str(), File::Write);
        ASSERT_NE(out.file, nullptr);
        EXPECT_EQ(out.write("hello world", 11), 11u);
        EXPECT_EQ(out.tell(), 11);
        char byte;
        EXPECT_EQ(out.read(&byte, 1), 0u); // writing only
    }
    File in(path.c_str(), File::Read);
    ASSERT_NE(in.file, nullptr);
    EXPECT_EQ(in.size, 11);
    EXPECT_EQ(in.write("x", 1), 0u); // reading only
    EXPECT_EQ(in.seek(6, SEEK_SET), 0);
    char buffer[16] = {};
    EXPECT_EQ(in.read(buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "world");
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.seek(-5, SEEK_END), 0);
    EXPECT_EQ(in.tell(), 6);
    EXPECT_FALSE(in.eof());
}

TEST(File, UpdateModeKeepsContents) {
    TempDir dir;
    std::string path = dir.write("update", "abcdef");
    {
        File f(path.c_str(), File::ReadWrite);
        ASSERT_NE(f.file, nullptr);
        char buffer[3] = {};
        EXPECT_EQ(f.read(buffer, 2), 2u);
        EXPECT_STREQ(buffer, "ab");
        EXPECT_EQ(f.seek(0, SEEK_CUR), 0);
        EXPECT_EQ(f.write("XY", 2), 2u);
    }
    EXPECT_EQ(dir.read("update"), "abXYef");
}

TEST(File, UnknownModeOpensNothing) {
    TempDir dir;
    File f(dir.write("x", "x").c_str(), 5);
    EXPECT_TRUE(f.open());
    expectNoStream(f);
}

TEST(File, MemoryFormOwnsItsBuffer) {
    char* buffer = static_cast<char*>(std::malloc(4));
    std::memcpy(buffer, "abc", 4);
    File f("member.txt", buffer, 3);
    EXPECT_EQ(f.data, buffer);
    EXPECT_EQ(f.size, 3);
    EXPECT_EQ(f.mode, File::WholeFile);
    EXPECT_STREQ(f.path, "member.txt");
    expectNoStream(f);

    File empty;
    EXPECT_EQ(empty.path, nullptr);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.mode, File::WholeFile);
}

// Moving hands over buffer and stream; the target's own stream is closed first, and each buffer
// is freed exactly once (AddressSanitizer reports a double free or a leak).
TEST(File, MovesHandOverOwnership) {
    TempDir dir;
    File whole(dir.write("a", "first").c_str(), File::WholeFile);
    char* buffer = whole.data;

    File moved(std::move(whole));
    EXPECT_EQ(moved.data, buffer);
    EXPECT_EQ(moved.size, 5);
    EXPECT_EQ(whole.data, nullptr);
    EXPECT_EQ(whole.path, nullptr);
    EXPECT_EQ(whole.file, nullptr);

    File stream(dir.write("b", "second").c_str(), File::Read);
    ASSERT_NE(stream.file, nullptr);
    stream = std::move(moved);
    EXPECT_EQ(stream.file, nullptr);
    EXPECT_EQ(stream.data, buffer);
    EXPECT_EQ(stream.mode, File::WholeFile);
    EXPECT_EQ(moved.data, nullptr);
    EXPECT_EQ(moved.path, nullptr);

    File& self = stream;
    stream = std::move(self);
    EXPECT_EQ(stream.data, buffer);
}

TEST(File, ReplaceFileSwapsWholeContents) {
    TempDir dir;
    std::string path = dir.write("saved", "old contents that are longer");
    ASSERT_TRUE(lumtar::replaceFile(path.c_str(), "new", 3));
    EXPECT_EQ(dir.read("saved"), "new");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A target that cannot be replaced keeps what it had and leaves no temporary file behind.
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_FALSE(lumtar::replaceFile(dir.file("folder").c_str(), "x", 1));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("folder.tmp")));
    EXPECT_FALSE(lumtar::replaceFile(dir.file("no/such/file").c_str(), "x", 1));
}

// A file its owner made read-only is not replaced, whoever runs the writer (also root, whom the
// system would let write): its bytes and its mode stay, and no temporary file is left.
TEST(File, ReplaceFileLeavesAReadOnlyFileAlone) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string path = dir.write("saved", "kept");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(lumtar::isWriteProtected(path.c_str()));
    EXPECT_FALSE(lumtar::replaceFile(path.c_str(), "new", 3));
    EXPECT_EQ(dir.read("saved"), "kept");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // Writable again, it is replaced; a missing file is not protected.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_FALSE(lumtar::isWriteProtected(path.c_str()));
    EXPECT_TRUE(lumtar::replaceFile(path.c_str(), "new", 3));
    EXPECT_EQ(dir.read("saved"), "new");
    EXPECT_FALSE(lumtar::isWriteProtected(dir.file("absent").c_str()));
}

// Moving aside takes the first free name and never goes over a file that is there.
TEST(File, MoveAsideTakesTheFirstFreeName) {
    TempDir dir;
    const std::string path = dir.file("state.save");
    dir.write("state.save.damaged-2", "older");
    const std::string expected[] = {path + ".damaged", path + ".damaged-3", path + ".damaged-4"};
    for (int i = 0; i < 3; ++i) {
        dir.write("state.save", "copy " + std::to_string(i));
        EXPECT_EQ(lumtar::moveAside(path.c_str(), ".damaged"), expected[i]);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(dir.read("state.save.damaged"), "copy 0");
    EXPECT_EQ(dir.read("state.save.damaged-2"), "older");
    EXPECT_EQ(dir.read("state.save.damaged-4"), "copy 2");
    EXPECT_EQ(lumtar::moveAside(path.c_str(), ".damaged"), "");
}
