/*
 * Tests the DDS reader and writer through Image. randomImage fills every level with seeded bytes,
 * so saveDDS output can be reloaded and compared level by level. handMade writes a header by hand,
 * so the reader gets formats, types and sizes the writer never produces. The tests check written
 * header fields, the chosen pixel format and image type, refused headers, how much of short or
 * oversized data is kept, and when saving fails. Each successful load prints one "DDS: N surfaces,
 * M mipmaps" line.
 */
#include "lumtar/core/dds.h"

#include "support/capture.h"
#include "support/filelimit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using lumtar::Image;
using Bytes = std::vector<uint8_t>;

namespace {

// Each level halves the size and never drops below 1: a width of 10 gives 10, 5, 2, 1, 1.
int mipSize(int size, int mip) { return std::max(size >> mip, 1); }

size_t sizeOfLevel(const Image& image, int mip) {
    // Byte size of one face at that mip, from the format and the mip's three dimensions.
    return Image::levelSize(image.format, mipSize(image.width, mip), mipSize(image.height, mip),
                            mipSize(image.depth, mip));
}

Image randomImage(int type, int format, int width, int height, int depth, int mips) {
    // Levels are indexed mip by mip, with all faces of a mip together, so i / faces() is the mip.
    // Seeding from format and width gives each case the same bytes on every run.
    Image image(type, format, width, height, depth, mips);
    std::mt19937 random(unsigned(format * 31 + width));
    for (int i = 0; i < image.faces() * mips; ++i) {
        size_t size = sizeOfLevel(image, i / image.faces());
        for (size_t b = 0; b < size; ++b) image.levels[i][b] = uint8_t(random());
    }
    return image;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty vector.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t field(const Bytes& file, size_t offset) {
    uint32_t v;
    // memcpy reads the 4 bytes in host order and avoids an unaligned load.
    std::memcpy(&v, file.data() + offset, 4);
    return v;
}

void setField(Bytes& file, size_t offset, uint32_t value) { std::memcpy(file.data() + offset, &value, 4); }

// A DDS header with the given pixel format, followed by data bytes.
Bytes handMade(uint32_t width, uint32_t height, uint32_t mips, uint32_t pixelFlags, const char* fourCC,
               uint32_t bitCount, size_t dataBytes, uint32_t caps2 = 0, uint32_t depth = 0) {
    // Writes the magic at 0, header size 124 at 4, height at 12, width at 16, depth at 24 and mip
    // count at 28. The pixel-format block gets size 32 at 76, flags at 80, fourCC at 84 and bit
    // count at 88, and caps2 goes at 112. All other header bytes stay zero, and data byte i is i *
    // 7 cut to 8 bits.
    Bytes file(128 + dataBytes);
    std::memcpy(file.data(), "DDS ", 4);
    setField(file, 4, 124);
    setField(file, 12, height);
    setField(file, 16, width);
    setField(file, 24, depth);
    setField(file, 28, mips);
    setField(file, 76, 32);
    setField(file, 80, pixelFlags);
    // Without a fourCC the field stays four zero bytes.
    if (fourCC) std::memcpy(file.data() + 84, fourCC, 4);
    setField(file, 88, bitCount);
    setField(file, 112, caps2);
    for (size_t i = 128; i < file.size(); ++i) file[i] = uint8_t(i * 7);
    return file;
}

// Reads from memory with the reader's messages kept out of the test's output.
Image loadQuietly(const uint8_t* data, size_t size) {
    // The capture lives only for the call, so the load's status line is discarded.
    lumtar::test::CaptureStdout capture;
    return lumtar::loadDDS(data, size);
}

void expectSameLevels(const Image& read, const Image& written, const char* name) {
    // Depth is not compared here; RoundTrips checks it separately. Each level is compared only up
    // to its computed size.
    ASSERT_TRUE(read.levels) << name;
    EXPECT_EQ(read.type, written.type) << name;
    EXPECT_EQ(read.format, written.format) << name;
    EXPECT_EQ(read.width, written.width) << name;
    EXPECT_EQ(read.height, written.height) << name;
    EXPECT_EQ(read.mipCount, written.mipCount) << name;
    for (int i = 0; i < written.faces() * written.mipCount; ++i) {
        size_t size = sizeOfLevel(written, i / written.faces());
        ASSERT_TRUE(read.levels[i]) << name << " level " << i;
        EXPECT_EQ(std::memcmp(read.levels[i].get(), written.levels[i].get(), size), 0)
            << name << " level " << i;
    }
}

} // namespace

// Each image is saved, then loaded from the file and from the same bytes in memory. Both loads
// print the message, hence it appears twice. Going by the case names, type 0 is plain, 1 is a cube
// of 6 surfaces and 2 a volume; a 256 chain has 9 levels, from 256 down to 1.
TEST(DDS, RoundTrips) {
    struct Case {
        const char* name;
        int type, format, width, height, depth, mips;
        const char* message;
    } cases[] = {
        {"BC1 with a full chain", 0, 5, 256, 256, 1, 9, "DDS: 1 surfaces, 9 mipmaps\n"},
        {"BC2", 0, 6, 4, 4, 1, 1, "DDS: 1 surfaces, 1 mipmaps\n"},
        {"BC3 cube", 1, 7, 16, 16, 1, 3, "DDS: 6 surfaces, 3 mipmaps\n"},
        {"BC4 volume", 2, 8, 8, 8, 2, 2, "DDS: 1 surfaces, 2 mipmaps\n"},
        {"BC5 not a multiple of 4", 0, 9, 10, 6, 1, 4, "DDS: 1 surfaces, 4 mipmaps\n"},
        {"R8", 0, 1, 5, 5, 1, 3, "DDS: 1 surfaces, 3 mipmaps\n"},
        {"RGB8", 0, 3, 7, 3, 1, 2, "DDS: 1 surfaces, 2 mipmaps\n"},
        {"RGBA8 cube", 1, 4, 8, 8, 1, 3, "DDS: 6 surfaces, 3 mipmaps\n"},
        {"RGBA8 volume", 2, 4, 8, 8, 4, 4, "DDS: 1 surfaces, 4 mipmaps\n"},
    };
    lumtar::test::TempDir dir;
    for (const Case& c : cases) {
        Image image = randomImage(c.type, c.format, c.width, c.height, c.depth, c.mips);
        std::string path = dir.file("round.dds");
        ASSERT_TRUE(lumtar::saveDDS(image, path.c_str())) << c.name;
        Bytes file = readFile(path);
        lumtar::test::CaptureStdout capture;
        Image fromFile = lumtar::loadDDS(path.c_str());
        Image fromMemory = lumtar::loadDDS(file.data(), file.size());
        EXPECT_EQ(capture.stop(), std::string(c.message) + c.message) << c.name;
        expectSameLevels(fromFile, image, c.name);
        expectSameLevels(fromMemory, image, c.name);
        EXPECT_EQ(fromFile.depth, c.type == 2 ? c.depth : 0) << c.name << ": only volumes store a depth";
        size_t total = 128;
        // The file is the header plus every level of every face with no padding. For the BC3 cube,
        // 6 × (256 + 64 + 16) + 128 = 2144.
        for (int mip = 0; mip < c.mips; ++mip) total += sizeOfLevel(image, mip) * image.faces();
        EXPECT_EQ(file.size(), total) << c.name;
    }
}

// The pitch values follow a rule. Block formats store the top level's byte size: BC1 10x6 is 3x2
// blocks of 8 bytes, giving 48. Plain formats store one row rounded up to 4 bytes: R8 width 5
// gives 8, and RG8's 10 bytes give 12.
TEST(DDS, WrittenHeader) {
    struct Case {
        const char* name;
        int type, format, width, height, depth, mips;
        uint32_t flags, pitch, pixelFlags, bitCount, masks[4], caps, caps2;
        const char* fourCC;
    } cases[] = {
        {"BC1", 0, 5, 10, 6, 1, 1, 0xA1007, 48, 4, 0, {0, 0, 0, 0}, 0x1000, 0, "DXT1"},
        {"BC3 chain", 0, 7, 8, 8, 1, 4, 0xA1007, 64, 4, 0, {0, 0, 0, 0}, 0x401008, 0, "DXT5"},
        {"BC5", 0, 9, 4, 4, 1, 1, 0xA1007, 16, 4, 0, {0, 0, 0, 0}, 0x1000, 0, "ATI2"},
        {"R8", 0, 1, 5, 2, 1, 1, 0x2100F, 8, 0x20000, 8, {0xFF, 0, 0, 0}, 0x1000, 0, nullptr},
        {"RG8", 0, 2, 5, 2, 1, 1, 0x2100F, 12, 0x20001, 16, {0xFF, 0, 0, 0xFF00}, 0x1000, 0, nullptr},
        {"RGB8", 0, 3, 5, 2, 1, 2, 0x2100F, 16, 64, 24, {0xFF0000, 0xFF00, 0xFF, 0}, 0x401008, 0, nullptr},
        {"RGBA8 cube",
         1,
         4,
         4,
         4,
         1,
         1,
         0x2100F,
         16,
         65,
         32,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         0x1008,
         0xFE00,
         nullptr},
        {"volume",
         2,
         4,
         4,
         4,
         2,
         1,
         0x82100F,
         16,
         65,
         32,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         0x1008,
         0x200000,
         nullptr},
    };
    lumtar::test::TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.file("header.dds");
        ASSERT_TRUE(
            lumtar::saveDDS(randomImage(c.type, c.format, c.width, c.height, c.depth, c.mips), path.c_str()));
        Bytes file = readFile(path);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "DDS ") << c.name;
        EXPECT_EQ(field(file, 4), 124u) << c.name;
        EXPECT_EQ(field(file, 8), c.flags) << c.name;
        EXPECT_EQ(field(file, 12), uint32_t(c.height)) << c.name;
        EXPECT_EQ(field(file, 16), uint32_t(c.width)) << c.name;
        EXPECT_EQ(field(file, 20), c.pitch) << c.name;
        // Depth is written only for volumes and is 0 otherwise.
        EXPECT_EQ(field(file, 24), c.type == 2 ? uint32_t(c.depth) : 0u) << c.name;
        EXPECT_EQ(field(file, 28), uint32_t(c.mips)) << c.name;
        EXPECT_EQ(field(file, 76), 32u) << c.name;
        EXPECT_EQ(field(file, 80), c.pixelFlags) << c.name;
        EXPECT_EQ(std::string(file.begin() + 84, file.begin() + 88),
                  c.fourCC ? c.fourCC : std::string(4, '\0'));
        EXPECT_EQ(field(file, 88), c.bitCount) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(field(file, 92 + 4 * i), c.masks[i]) << c.name << " mask " << i;
        EXPECT_EQ(field(file, 108), c.caps) << c.name;
        EXPECT_EQ(field(file, 112), c.caps2) << c.name;
    }
}

// The known fourCCs DXT1, DXT3, DXT5, ATI1 and ATI2 give formats 5 to 9. DXT2 and DX10 give 0,
// even with 32 bits. Without a fourCC, 32 bits give 4 whether flag 1 is set or not, but 24 bits
// give 3 only without it. A bit count of 8 gives 1 whatever the flags or fourCC, even "XXXX".
// Unchosen formats load no levels and print nothing.
TEST(DDS, FormatChoice) {
    struct Case {
        const char* name;
        uint32_t flags;
        const char* fourCC;
        uint32_t bitCount;
        int format;
    } cases[] = {
        {"DXT1", 4, "DXT1", 0, 5},
        {"DXT3", 4, "DXT3", 0, 6},
        {"DXT5", 4, "DXT5", 0, 7},
        {"ATI1", 4, "ATI1", 0, 8},
        {"ATI2", 4, "ATI2", 0, 9},
        {"DXT2", 4, "DXT2", 0, 0},
        {"DX10", 4, "DX10", 32, 0},
        {"RGBA 32", 65, nullptr, 32, 4},
        {"RGB 32", 64, nullptr, 32, 4},
        {"RGB 24", 64, nullptr, 24, 3},
        {"RGB 16", 64, nullptr, 16, 0},
        {"RGBA 24", 65, nullptr, 24, 0},
        {"luminance 8", 0x20000, nullptr, 8, 1},
        {"alpha 8", 2, nullptr, 8, 1},
        {"anything 8", 0x12345, "XXXX", 8, 1},
        {"luminance 16", 0x20000, nullptr, 16, 0},
    };
    for (const Case& c : cases) {
        // A 4x4 image with 64 data bytes, enough for one level of any of these formats.
        Bytes file = handMade(4, 4, 1, c.flags, c.fourCC, c.bitCount, 64);
        lumtar::test::CaptureStdout capture;
        Image image = lumtar::loadDDS(file.data(), file.size());
        EXPECT_EQ(capture.stop(), c.format ? "DDS: 1 surfaces, 1 mipmaps\n" : "") << c.name;
        EXPECT_EQ(image.format, c.format) << c.name;
        EXPECT_EQ(bool(image.levels), c.format != 0) << c.name;
    }

    // Blue-green-red masks are not read: the bytes stay in stored order.
    Bytes bgr = handMade(2, 1, 1, 65, nullptr, 32, 8);
    // Swaps the first and third of the mask fields at 92 + 4 * i relative to the order the writer
    // uses.
    setField(bgr, 92, 0xFF), setField(bgr, 100, 0xFF0000);
    lumtar::test::CaptureStdout capture;
    Image image = lumtar::loadDDS(bgr.data(), bgr.size());
    capture.stop();
    ASSERT_TRUE(image.levels);
    // The 8 data bytes, two pixels of 4, come back exactly as stored.
    EXPECT_EQ(std::memcmp(image.levels[0].get(), bgr.data() + 128, 8), 0);
}

// caps2 0x200 makes a cube of 6 faces, and the extra bits and a depth of 1 do not change that.
// 0x200000 makes a volume only when depth is nonzero; with depth 0 the image reads as plain. The
// data holds six 8-byte BC1 faces per depth slice.
TEST(DDS, Types) {
    struct Case {
        uint32_t caps2, depth;
        int type, faces;
    } cases[] = {
        {0, 0, 0, 1}, {0x200, 0, 1, 6}, {0x200 | 0xFC00, 1, 1, 6}, {0x200000, 2, 2, 1}, {0x200000, 0, 0, 1}};
    for (const Case& c : cases) {
        Bytes file = handMade(4, 4, 1, 4, "DXT1", 0, 6 * 8 * std::max(c.depth, 1u), c.caps2, c.depth);
        lumtar::test::CaptureStdout capture;
        Image image = lumtar::loadDDS(file.data(), file.size());
        capture.stop();
        EXPECT_EQ(image.type, c.type) << c.caps2;
        EXPECT_EQ(image.faces(), c.faces) << c.caps2;
    }
}

// Each bad header yields no levels, format 0 and no output. The unmodified good header, with nine
// levels for 256 x 256, loads and prints once. A missing path also yields no levels, silently.
TEST(DDS, RefusedHeaders) {
    Bytes good = handMade(256, 256, 9, 4, "DXT5", 0, 87424);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"wrong magic",
         [&] {
             Bytes f = good;
             f[3] = 'X';
             return f;
         }()},
        {"under 128 bytes", Bytes(good.begin(), good.begin() + 127)},
        {"one mip more than the image allows", handMade(256, 256, 10, 4, "DXT5", 0, 87424)},
        {"mip count past 8 bits", handMade(4, 4, 257, 4, "DXT1", 0, 64)},
        {"width past 31 bits", handMade(0x80000000u, 4, 1, 4, "DXT1", 0, 64)},
    };
    for (const Case& c : cases) {
        lumtar::test::CaptureStdout capture;
        Image image = lumtar::loadDDS(c.file.data(), c.file.size());
        EXPECT_EQ(capture.stop(), "") << c.name;
        EXPECT_FALSE(image.levels) << c.name;
        EXPECT_EQ(image.format, 0) << c.name;
    }
    lumtar::test::CaptureStdout capture;
    bool good9 = bool(lumtar::loadDDS(good.data(), good.size()).levels);
    bool missing = bool(lumtar::loadDDS("/nonexistent/file.dds").levels);
    EXPECT_EQ(capture.stop(), "DDS: 1 surfaces, 9 mipmaps\n");
    EXPECT_TRUE(good9);
    EXPECT_FALSE(missing);
}

// A mip count of 0 is accepted: format and width are read and the message says 0 mipmaps, but no
// level array is made.
TEST(DDS, ZeroMipsHoldNoLevels) {
    Bytes file = handMade(8, 8, 0, 64, nullptr, 24, 192);
    lumtar::test::CaptureStdout capture;
    Image image = lumtar::loadDDS(file.data(), file.size());
    EXPECT_EQ(capture.stop(), "DDS: 1 surfaces, 0 mipmaps\n");
    EXPECT_FALSE(image.levels);
    EXPECT_EQ(image.format, 3);
    EXPECT_EQ(image.width, 8);
}

// Data that ends early keeps the levels it fully holds; the rest stay null, from memory and from a
// file alike.
TEST(DDS, ShortData) {
    Image image = randomImage(0, 7, 16, 16, 1, 5); // levels of 256, 64, 16, 16, 16 bytes
    lumtar::test::TempDir dir;
    std::string path = dir.file("full.dds");
    ASSERT_TRUE(lumtar::saveDDS(image, path.c_str()));
    Bytes file = readFile(path);
    struct Case {
        size_t size;
        int levelsHeld;
    } cases[] = {{128, 0},
                 {128 + 255, 0},
                 {128 + 256, 1},
                 {128 + 256 + 63, 1},
                 {128 + 256 + 64 + 16, 3},
                 {file.size() - 1, 4}};
    // At 128 bytes only the header is present, and at 383 the 256-byte top level is one byte
    // short. 384 holds that level, and 128 + 256 + 64 + 16 holds three. One byte short of the file
    // loses only the last 16-byte level.
    for (const Case& c : cases) {
        std::string cutPath = dir.write("cut.dds", std::string(file.begin(), file.begin() + c.size));
        lumtar::test::CaptureStdout capture;
        // The same cut bytes are loaded once from memory and once from a written file.
        Image reads[2] = {lumtar::loadDDS(file.data(), c.size), lumtar::loadDDS(cutPath.c_str())};
        capture.stop();
        for (const Image& read : reads) {
            // The level array exists even when no level fits; only the entries past the data are
            // null.
            ASSERT_TRUE(read.levels) << c.size;
            EXPECT_EQ(read.mipCount, 5);
            for (int mip = 0; mip < 5; ++mip) {
                EXPECT_EQ(bool(read.levels[mip]), mip < c.levelsHeld) << c.size << " mip " << mip;
                if (read.levels[mip]) {
                    EXPECT_EQ(
                        std::memcmp(read.levels[mip].get(), image.levels[mip].get(), sizeOfLevel(image, mip)),
                        0);
                }
            }
        }
    }
}

// Every truncation and a header claiming huge sizes stay inside the data (ASan checks).
TEST(DDS, HostileData) {
    Image cube = randomImage(1, 4, 4, 4, 1, 3);
    lumtar::test::TempDir dir;
    std::string path = dir.file("cube.dds");
    ASSERT_TRUE(lumtar::saveDDS(cube, path.c_str()));
    Bytes file = readFile(path);
    for (size_t size = 0; size <= file.size(); ++size) {
        // Allocating one byte for size 0 keeps the pointer valid, while size 0 still passes no
        // data.
        std::unique_ptr<uint8_t[]> cut(new uint8_t[size ? size : 1]);
        std::memcpy(cut.get(), file.data(), size);
        Image image = loadQuietly(cut.get(), size);
        // The level array appears exactly when the full 128-byte header is present.
        EXPECT_EQ(bool(image.levels), size >= 128) << size;
    }
    struct Case {
        uint32_t width, height, depth, caps2;
    } huge[] = {
        {0x7fffffff, 0x7fffffff, 0, 0}, {65536, 65536, 0x7fffffff, 0x200000}, {0x7fffffff, 1, 0x7fffffff, 0}};
    // Each header claims sizes far beyond its 64 data bytes, including a 65536-square volume with
    // 0x7fffffff slices; the array is still built but level 0 is left unread.
    for (const Case& c : huge) {
        Bytes claim = handMade(c.width, c.height, 1, 4, "DXT5", 0, 64, c.caps2, c.depth);
        Image image = loadQuietly(claim.data(), claim.size());
        ASSERT_TRUE(image.levels);
        EXPECT_FALSE(image.levels[0]) << "a level larger than the data is not read";
    }
}

// Formats 10 to 12 are refused and leave no file behind. An image missing a level, a default Image
// and a path in an absent folder also fail.
TEST(DDS, WriterFailures) {
    lumtar::test::TempDir dir;
    for (int format = 10; format <= 12; ++format) {
        std::string path = dir.file("f.dds");
        EXPECT_FALSE(lumtar::saveDDS(Image(0, format, 4, 4, 1, 1), path.c_str())) << format;
        EXPECT_FALSE(std::filesystem::exists(path)) << format;
    }
    Image partial = randomImage(0, 5, 8, 8, 1, 2);
    partial.levels[1].reset();
    EXPECT_FALSE(lumtar::saveDDS(partial, dir.file("partial.dds").c_str()));
    EXPECT_FALSE(lumtar::saveDDS(Image(), dir.file("empty.dds").c_str()));
    Image image = randomImage(0, 4, 64, 64, 1, 1);
    EXPECT_FALSE(lumtar::saveDDS(image, dir.file("missing/folder.dds").c_str()));
    std::string path = dir.write("kept.dds", "old");
    bool saved;
    {
        // The 64 x 64 RGBA8 image needs 16384 data bytes, well past the 1000-byte limit, so the
        // write stops part way; afterwards the file still holds its old contents.
        lumtar::test::FileSizeLimit limit(1000);
        saved = lumtar::saveDDS(image, path.c_str());
    }
    EXPECT_FALSE(saved) << "a write that fails part way is not reported as success";
    EXPECT_EQ(dir.read("kept.dds"), "old");
}
