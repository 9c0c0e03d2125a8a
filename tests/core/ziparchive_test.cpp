// Zip packages written by minizip's own writer in the test, then indexed and read back.

#include "lumtar/core/ziparchive.h"

#include "support/tempdir.h"
#include "support/zipwriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its header does not ship with GCC): hooks that see every malloc.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

using namespace lumtar;
using lumtar::test::writeZip;

namespace {

// Reads the whole file in binary. A file that cannot be opened gives an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Writes value in little-endian order, the byte order of zip header fields.
void putUint32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// Sets the uncompressed size that both headers of the first member give.
void claimSize(const std::string& path, uint32_t size) {
    // Only the first member is patched: offset 22 of the local header and offset 24 of the first
    // central directory record both hold the uncompressed size.
    std::string bytes = readBytes(path);
    putUint32(bytes, 22, size);                                  // local header
    putUint32(bytes, bytes.find("PK\x01\x02", 0, 4) + 24, size); // central directory record
    writeBytes(path, bytes);
}

// A File with no data reads as an empty string.
std::string text(const File& file) {
    return file.data ? std::string(file.data, size_t(file.size)) : std::string();
}

// About 110 KB of repetitive lines, so it deflates well and its buffer is larger than 64 KiB.
std::string longText() {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the member\n";
    return s;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool CanSeeAllocations = true;
// The largest size seen by onMalloc while watching is set, across all threads that allocate.
std::atomic<size_t> largestAllocation{0};
std::atomic<bool> watching{false};
void onMalloc(const volatile void*, size_t size) {
    if (watching && size > largestAllocation) largestAllocation = size;
}
void onFree(const volatile void*) {}
#else
constexpr bool CanSeeAllocations = false;
#endif

// The largest single allocation made while `action` runs (0 where allocations cannot be seen).
template <typename Action> size_t largestAllocationDuring(Action action) {
#if defined(__SANITIZE_ADDRESS__)
    // The hooks are installed once per process. A zero return counts as failure.
    static bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    EXPECT_TRUE(installed);
    // Resetting before watching keeps allocations from earlier actions out of the result.
    largestAllocation = 0;
    watching = true;
    action();
    watching = false;
    return largestAllocation;
#else
    // Without the sanitizer the action still runs, but no allocation is seen.
    action();
    return 0;
#endif
}

} // namespace

// Each entry gives a member name and contents. A third field of false stores the member
// uncompressed.
TEST(ZipArchive, IndexesMembersWithData) {
    test::TempDir temp;
    std::string path = temp.file("pack.zip");
    // Four members: a folder, a stored text, an empty file and a large member using the writer's
    // default method.
    writeZip(path, {{"data/", "", false},
                    {"data/readme.txt", "stored text", false},
                    {"data/empty.txt", ""},
                    {"data/models/big.lm", longText()}});
    ZipArchive archive(path.c_str());
    EXPECT_TRUE(archive.valid);
    EXPECT_EQ(archive.path, path);
    // Only the two members with data are indexed. Each keeps its position in the archive (1 and
    // 3), not its place in entries.
    ASSERT_EQ(archive.entries.size(), 2u);
    EXPECT_EQ(archive.entries[0].name, "data/readme.txt");
    EXPECT_EQ(archive.entries[0].index, 1);
    EXPECT_EQ(archive.entries[1].name, "data/models/big.lm");
    EXPECT_EQ(archive.entries[1].index, 3);

    // openFile gives the whole member in memory, with its member name as the path.
    File stored = archive.openFile("data/readme.txt");
    EXPECT_EQ(text(stored), "stored text");
    EXPECT_STREQ(stored.path, "data/readme.txt");
    EXPECT_EQ(stored.mode, File::WholeFile);
    File deflated = archive.openFile("data/models/big.lm");
    EXPECT_EQ(text(deflated), longText());
    // Exact names only, with case; members without data are not indexed.
    EXPECT_EQ(archive.openFile("DATA/readme.txt").data, nullptr);
    EXPECT_EQ(archive.openFile("data/empty.txt").data, nullptr);
    EXPECT_EQ(archive.openFile("missing").data, nullptr);
}

// An archive holding only folders is valid with no entries. Empty, non-zip and missing files are
// not valid.
TEST(ZipArchive, ValidOnlyWithMembers) {
    test::TempDir temp;
    writeZip(temp.file("folders.zip"), {{"a/", "", false}, {"a/b/", "", false}});
    writeZip(temp.file("nothing.zip"), {});
    temp.write("text.zip", "this is not a zip package, only some text that is long enough to look");
    const struct {
        const char* name;
        bool valid;
    } cases[] = {{"folders.zip", true}, {"nothing.zip", false}, {"text.zip", false}, {"missing.zip", false}};
    for (const auto& c : cases) {
        ZipArchive archive(temp.file(c.name).c_str());
        EXPECT_EQ(archive.valid, c.valid) << c.name;
        EXPECT_TRUE(archive.entries.empty()) << c.name;
    }
    // An empty path is not valid either.
    ZipArchive unnamed("");
    EXPECT_FALSE(unnamed.valid);
    // openZipMember on a file that is not a zip package gives no data.
    EXPECT_EQ(openZipMember(temp.file("text.zip").c_str(), "x").data, nullptr);
}

// openZipMember matches the whole member path ignoring case, and keeps the spelling it was asked
// for as the path.
TEST(ZipArchive, MemberByPathIgnoresCase) {
    test::TempDir temp;
    std::string path = temp.file("pack.zip");
    writeZip(path, {{"data/file.txt", "hello, member"}, {"data/other.txt", "other", false}});
    File file = openZipMember(path.c_str(), "Data/File.TXT");
    ASSERT_NE(file.data, nullptr);
    // 13 is the length of "hello, member". The zero after the data is not counted.
    EXPECT_EQ(file.size, 13);
    EXPECT_STREQ(file.data, "hello, member"); // terminated after the data, not counted in size
    EXPECT_STREQ(file.path, "Data/File.TXT");
    EXPECT_EQ(text(openZipMember(path.c_str(), "DATA/OTHER.TXT")), "other");
    EXPECT_EQ(openZipMember(path.c_str(), "file.txt").data, nullptr) << "the directory part counts";
    EXPECT_EQ(openZipMember(temp.file("missing.zip").c_str(), "data/file.txt").data, nullptr);
}

// One byte of member data is altered, once in a stored member and once in a deflated one. Neither
// may be returned.
TEST(ZipArchive, CorruptedMembersAreNotReturned) {
    test::TempDir temp;
    const struct {
        const char* name;
        bool deflated;
    } cases[] = {{"stored", false}, {"deflated", true}};
    for (const auto& c : cases) {
        std::string path = temp.file(std::string(c.name) + ".zip");
        writeZip(path, {{"member.txt", longText(), c.deflated}});
        std::string bytes = readBytes(path);
        // The local header is 30 bytes followed by the name. The assertion below checks that the
        // name sits there, so the byte changed is truly data.
        size_t dataStart = 30 + std::strlen("member.txt"); // local header, no extra field from this writer
        ASSERT_EQ(bytes.compare(30, 10, "member.txt"), 0);
        // Flipping 0x20 keeps the sizes intact. For the stored member, only a check of the content
        // itself can notice the change.
        bytes[dataStart + 100] ^= 0x20;
        writeBytes(path, bytes);

        ZipArchive archive(path.c_str());
        ASSERT_EQ(archive.entries.size(), 1u) << c.name;
        File file = archive.openFile("member.txt");
        EXPECT_EQ(file.data, nullptr) << c.name;
        EXPECT_EQ(file.size, 0) << c.name;
        EXPECT_EQ(openZipMember(path.c_str(), "member.txt").data, nullptr) << c.name;
    }
}

// The uncompressed size in both headers is replaced by a false one. The cases are near 4 GiB, 1
// GiB, and one byte either side of the true 5.
TEST(ZipArchive, SizesFromHeadersAreNotTrusted) {
    test::TempDir temp;
    const struct {
        const char* name;
        uint32_t claimed;
        bool deflated;
    } cases[] = {
        {"4 GB, stored", 0xfffffffeu, false}, {"4 GB, deflated", 0xfffffffeu, true},
        {"1 GB, stored", 0x40000000u, false}, {"1 GB, deflated", 0x40000000u, true},
        {"one byte short", 4, true},          {"one byte more", 6, true},
    };
    for (const auto& c : cases) {
        std::string path = temp.file("claims.zip");
        writeZip(path, {{"small.txt", "12345", c.deflated}});
        claimSize(path, c.claimed);
        ZipArchive archive(path.c_str());
        ASSERT_EQ(archive.entries.size(), 1u) << c.name;
        // Neither open may return data, and no single allocation during them may reach 1 MiB. So a
        // claimed size is never allocated up front.
        size_t largest = largestAllocationDuring([&] {
            EXPECT_EQ(archive.openFile("small.txt").data, nullptr) << c.name;
            EXPECT_EQ(openZipMember(path.c_str(), "small.txt").data, nullptr) << c.name;
        });
        EXPECT_LT(largest, 1u << 20) << c.name;
    }
    // The watch itself sees the buffer of an honest member.
    std::string path = temp.file("honest.zip");
    writeZip(path, {{"big.txt", longText()}});
    size_t honest =
        largestAllocationDuring([&] { EXPECT_EQ(text(openZipMember(path.c_str(), "big.txt")), longText()); });
    if (CanSeeAllocations) {
        EXPECT_GE(honest, 64u * 1024);
    }
}
