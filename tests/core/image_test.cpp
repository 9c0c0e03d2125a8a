/*
 * Checks the Image container: how the constructor sizes each mip and face level, how create2D
 * allocates or adopts a buffer, how levels are released, how the format and block tables decode,
 * and how flipVertical and convert handle pixel and block formats. Levels live in one array
 * indexed mip * faces() + face, and most tests walk it that way, using per-mip sizes from
 * Image::levelSize. The helpers fill levels with seeded random bytes, so two images built with the
 * same seed are identical. That lets a test compare a transformed image with an untouched twin, or
 * with the decode of padded data.
 */
#include "lumtar/core/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using lumtar::Image;
using lumtar::LevelArray;
using lumtar::LevelBuffer;

namespace {

// Fills a new buffer from a Mersenne Twister seeded with seed, keeping the low byte of each draw.
// The same seed always gives the same bytes, and a shorter buffer is a prefix of a longer one.
LevelBuffer randomBuffer(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    LevelBuffer buffer(new uint8_t[size]);
    for (size_t i = 0; i < size; ++i) buffer[i] = uint8_t(random());
    return buffer;
}

// Builds an image and replaces every level with seeded random bytes. Level i gets seed + i, so
// faces and mips differ from each other, while a second call with the same seed reproduces the
// image exactly.
Image randomImage(int type, int format, int width, int height, int depth, int mips, unsigned seed) {
    Image image(type, format, width, height, depth, mips);
    for (int i = 0; i < image.faces() * mips; ++i) {
        // Levels are ordered mip-major: with six faces, i = 8 is mip 1, face 2.
        int mip = i / image.faces();
        // Each dimension is halved per mip but clamped to 1, so a 16x1 image still has a one-row
        // level at mip 1.
        size_t size = Image::levelSize(format, std::max(width >> mip, 1), std::max(height >> mip, 1),
                                       std::max(depth >> mip, 1));
        image.levels[i] = randomBuffer(size, seed + unsigned(i));
    }
    return image;
}

// Copies a byte range into a vector so gtest can compare and print whole ranges.
std::vector<uint8_t> bytes(const uint8_t* data, size_t size) {
    return std::vector<uint8_t>(data, data + size);
}

// The pixel format a block format decodes to when nothing asks for more channels.
int decodedFormat(int blockFormat) {
    // Formats 6 and 7 fall through to 4, as does any other value.
    return blockFormat == 5 ? 3 : blockFormat == 8 ? 1 : blockFormat == 9 ? 2 : 4;
}

} // namespace

TEST(Image, Create2DAndConstruction) {
    // create2D takes format, width and height; format 4 at 3x2 gives 24 bytes, which must all
    // start at zero.
    Image rgba = Image::create2D(4, 3, 2);
    ASSERT_TRUE(rgba.levels);
    EXPECT_EQ(rgba.type, 0);
    EXPECT_EQ(rgba.mipCount, 1);
    EXPECT_EQ(rgba.depth, 1);
    EXPECT_EQ(bytes(rgba.levels[0].get(), 24), std::vector<uint8_t>(24, 0));

    LevelBuffer mine(new uint8_t[3]{1, 2, 3});
    const uint8_t* address = mine.get();
    // Passing a buffer adopts it rather than copying it, so the level keeps the same address.
    Image adopted = Image::create2D(1, 3, 1, std::move(mine));
    EXPECT_EQ(adopted.levels[0].get(), address);

    // The moved-from image is left with no level array.
    Image moved = std::move(adopted);
    EXPECT_FALSE(adopted.levels);
    EXPECT_EQ(moved.levels[0].get(), address);
}

// Levels made by the constructor hold whole rows and blocks at every mip, however thin the image.
TEST(Image, ConstructedLevelSizes) {
    // sizes lists the expected byte count of one face at each mip.
    struct Case {
        int type, format, width, height, depth, mips;
        std::vector<size_t> sizes; // per mip
    } cases[] = {
        {0, 4, 16, 1, 1, 5, {64, 32, 16, 8, 4}}, {0, 3, 1, 8, 1, 4, {24, 12, 6, 3}},
        {0, 5, 8, 8, 1, 4, {32, 8, 8, 8}},       {0, 7, 12, 4, 1, 2, {48, 32}},
        {1, 1, 4, 4, 1, 3, {16, 4, 1}},          {2, 4, 4, 4, 4, 3, {256, 32, 4}},
    };
    // Worked rows: format 5 at 8x8 gives 32 bytes, then 8 bytes for 4x4, 2x2 and 1x1 alike, so a
    // level never holds less than one whole block. Format 7 at 12x4 gives 48, then 32 for 6x2.
    // Type 1 sizes are per face, and type 2 at 4x4x4 counts all four slices: 256 = 4·4·4·4.
    for (const Case& c : cases) {
        Image image(c.type, c.format, c.width, c.height, c.depth, c.mips);
        for (int mip = 0; mip < c.mips; ++mip) {
            size_t expected = c.sizes[mip];
            // The shifted sizes are not clamped here, so levelSize must treat a zero extent as
            // one. Format 4 at 16x1 asks for 8x0x0 at mip 1 and still expects 32.
            EXPECT_EQ(Image::levelSize(c.format, c.width >> mip, c.height >> mip, c.depth >> mip), expected)
                << "format " << c.format << " mip " << mip;
            for (int face = 0; face < image.faces(); ++face)
                ASSERT_TRUE(image.levels[mip * image.faces() + face]);
        }
        // Flip and conversion walk every level; under ASan any overrun shows here.
        image.flipVertical();
        // Converting to format 4 must succeed for every format in the table, block formats
        // included, and the zero-filled source gives a zero first byte.
        Image converted = image.convert(4, nullptr);
        ASSERT_TRUE(converted.levels) << "format " << c.format;
        EXPECT_EQ(converted.levels[0][0], 0);
    }
}

TEST(Image, ReleaseLevel) {
    // Type 1 has six faces, so three mips give 18 levels; index 8 is mip 1, face 2.
    Image cube(1, 4, 4, 4, 1, 3);
    ASSERT_EQ(cube.faces(), 6);
    cube.levels[8][0] = 77;
    // releaseLevel takes face, then mip, and hands over ownership, leaving that slot empty.
    LevelBuffer level = cube.releaseLevel(2, 1);
    ASSERT_TRUE(level);
    EXPECT_EQ(level[0], 77);
    EXPECT_FALSE(cube.levels[8]);
    // A face or mip out of range, a negative face, and an image with no levels all yield an empty
    // buffer.
    EXPECT_FALSE(cube.releaseLevel(6, 0));
    EXPECT_FALSE(cube.releaseLevel(0, 3));
    EXPECT_FALSE(cube.releaseLevel(-1, 0));
    EXPECT_FALSE(Image().releaseLevel(0, 0));
}

TEST(Image, FormatTables) {
    // Expected element kind for formats 0 to 13; a format outside the table, such as -1, reports
    // 0.
    const int kinds[] = {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 2, 3, 4, 0};
    for (int format = 0; format <= 13; ++format)
        EXPECT_EQ(lumtar::getFormatElementType(format), kinds[format]) << format;
    EXPECT_EQ(lumtar::getFormatElementType(-1), 0);

    struct Case {
        int format;
        int r, g, b, a;
    } cases[] = {
        {1, 0, -1, -1, -1},  {2, 0, 1, -1, 1},    {3, 0, 1, 2, -1},     {4, 0, 1, 2, 3},
        {5, -1, -1, -1, -1}, {9, -1, -1, -1, -1}, {10, -1, -1, -1, -1}, {0, -1, -1, -1, -1},
    };
    // Channel indices are byte positions within a pixel, or -1 where the format lacks that
    // channel. Formats 5, 9, 10 and 0 report none at all, and any letter other than r, g, b or a
    // gives -1.
    for (const Case& c : cases) {
        EXPECT_EQ(lumtar::getChannelIndex(c.format, 'r'), c.r) << c.format;
        EXPECT_EQ(lumtar::getChannelIndex(c.format, 'g'), c.g) << c.format;
        EXPECT_EQ(lumtar::getChannelIndex(c.format, 'b'), c.b) << c.format;
        EXPECT_EQ(lumtar::getChannelIndex(c.format, 'a'), c.a) << c.format;
        EXPECT_EQ(lumtar::getChannelIndex(c.format, 'x'), -1) << c.format;
    }
}

TEST(Image, BlockTables) {
    struct Colour {
        uint8_t bytes[2];
        uint8_t rgb[3];
    } colours[] = {
        {{0xff, 0xff}, {255, 255, 255}}, {{0x00, 0x00}, {0, 0, 0}},
        {{0x21, 0x08}, {8, 4, 8}},       // 1, 1, 1: truncated 255/31 and 255/63
        {{0x00, 0xf8}, {255, 0, 0}},     // red in the top bits
        {{0x1f, 0x00}, {0, 0, 255}},     // blue in the low bits
        {{0xef, 0x7b}, {123, 125, 123}}, // 15, 31, 15
    };
    // decodeRGB565 reads the two bytes low first, so {0x00, 0xf8} is 0xf800, with red in the top
    // five bits. It widens each field as v * 255 / max with truncation: 0x7bef has red 15, green
    // 31 and blue 15, giving 15·255/31 = 123 and 31·255/63 = 125.
    for (const Colour& c : colours) {
        uint8_t rgb[3];
        lumtar::decodeRGB565(c.bytes, rgb);
        EXPECT_EQ(bytes(rgb, 3), bytes(c.rgb, 3)) << int(c.bytes[0]) << "," << int(c.bytes[1]);
    }

    // c0 = black is not greater than c1 = white: still four opaque colours, thirds truncated.
    uint8_t table[12];
    // The table holds c0, c1, then (2·c0 + c1) / 3 and (c0 + 2·c1) / 3 as RGB triples, so black
    // and white give 85 and 170 in the last two entries.
    lumtar::decodeDXTColourBlock(0x0000, 0xffff, table);
    EXPECT_EQ(bytes(table, 12), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 85, 85, 85, 170, 170, 170}));
    // Red and blue mix per channel: the third entry is 2·255/3 = 170 red and 255/3 = 85 blue.
    lumtar::decodeDXTColourBlock(0xf800, 0x001f, table);
    EXPECT_EQ(bytes(table, 12), (std::vector<uint8_t>{255, 0, 0, 0, 0, 255, 170, 0, 85, 85, 0, 170}));

    struct Alpha {
        uint8_t a0, a1;
        uint8_t table[8];
    } alphas[] = {
        {0, 0, {0, 0, 0, 0, 0, 0, 0, 255}},
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {100, 10, {100, 10, 87, 74, 61, 48, 35, 22}},
    };
    // With a0 > a1, the six middle entries step from a0 to a1 in sevenths, e.g. (6·100 + 10) / 7 =
    // 87. Otherwise they take four steps in fifths, e.g. (4·0 + 255) / 5 = 51, with 0 and 255 in
    // the last two slots.
    for (const Alpha& a : alphas) {
        uint8_t out[8];
        lumtar::decodeDXTAlphaBlock(a.a0, a.a1, out);
        EXPECT_EQ(bytes(out, 8), bytes(a.table, 8)) << int(a.a0) << "," << int(a.a1);
    }

    // Two BC4 blocks side by side; the 3-bit indices of pixel 4y + x sit at bit 16 + 3(4y + x).
    uint8_t blocks[16] = {200, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint64_t indices = 0;
    // Pixel i gets index i % 8, packed three bits per pixel from the lowest bit. Sixteen pixels
    // fill 48 bits, the six index bytes after a0 and a1.
    for (int i = 0; i < 16; ++i) indices |= uint64_t(i % 8) << (3 * i);
    for (int i = 0; i < 6; ++i) blocks[2 + i] = uint8_t(indices >> (8 * i));
    blocks[8] = 7, blocks[9] = 7, blocks[10] = 0xff, blocks[11] = 0xff; // a0 == a1: index 7 is 255
    uint8_t out[8 * 4 * 2] = {};
    // The reads below index the output as rows of eight pixels with two bytes each, so the decoder
    // must write only every second byte and advance a row by eight pixels.
    lumtar::decodeAlphaBlocks(blocks, 2, 1, 8, out, 2);
    uint8_t expected[8];
    lumtar::decodeDXTAlphaBlock(200, 100, expected);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Pixel (x, y) of the first block used index (4y + x) % 8, so it must equal that entry
            // of the 200, 100 table.
            EXPECT_EQ(out[(y * 8 + x) * 2], expected[(4 * y + x) % 8]) << x << "," << y;
            EXPECT_EQ(out[(y * 8 + x) * 2 + 1], 0) << "the other channel is left alone";
        }
    // In the second block, the 0xff 0xff bytes set every bit of pixels 0 to 4 to index 7, which
    // for a0 == a1 is the fixed 255. Pixel 4 is x 0, y 1, found at column 4 of output row 1.
    EXPECT_EQ(out[(0 * 8 + 4) * 2], 255); // second block, pixels 0 to 4 hold index 7
    EXPECT_EQ(out[(1 * 8 + 4) * 2], 255);
    EXPECT_EQ(out[(1 * 8 + 5) * 2], 7); // pixel 5 has index 3: table entry 3 of 7,7 is 7
}

TEST(Image, FlipPixelRows) {
    uint8_t rows[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Format 1 uses one byte per pixel, so a 3x3 level is three rows of three bytes, and flipping
    // reverses the row order.
    Image image = Image::create2D(3, 1, 3, LevelBuffer(new uint8_t[9]));
    std::memcpy(image.levels[0].get(), rows, 9);
    image.flipVertical();
    EXPECT_EQ(bytes(image.levels[0].get(), 9), (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));

    // A volume flips each of its slices.
    Image volume(2, 1, 1, 2, 2, 1);
    uint8_t slices[4] = {1, 2, 3, 4};
    std::memcpy(volume.levels[0].get(), slices, 4);
    volume.flipVertical();
    EXPECT_EQ(bytes(volume.levels[0].get(), 4), (std::vector<uint8_t>{2, 1, 4, 3}));
}

// Flipping then decoding equals decoding then flipping, for every block format and whole-block mip.
TEST(Image, FlipBlocksMatchesDecodedFlip) {
    // Each block format is built at 16x8 with two mips, so both levels (16x8 and 8x4) are whole
    // blocks. Flipping in the block domain must reorder block rows and the rows inside each block
    // to match a plain pixel flip.
    for (int format = 5; format <= 9; ++format) {
        Image blocks = randomImage(0, format, 16, 8, 1, 2, unsigned(format));
        int target = decodedFormat(format);
        Image decodedThenFlipped = blocks.convert(target, nullptr);
        ASSERT_TRUE(decodedThenFlipped.levels);
        decodedThenFlipped.flipVertical();
        blocks.flipVertical();
        Image flippedThenDecoded = blocks.convert(target, nullptr);
        for (int mip = 0; mip < 2; ++mip) {
            // Only the decoded bytes are compared, sized from the target format.
            size_t size = Image::levelSize(target, 16 >> mip, 8 >> mip, 1);
            EXPECT_EQ(bytes(flippedThenDecoded.levels[mip].get(), size),
                      bytes(decodedThenFlipped.levels[mip].get(), size))
                << "format " << format << " mip " << mip;
        }
    }
}

TEST(Image, FlipTwiceRestores) {
    // The cases mix odd sizes, one-pixel-wide and one-pixel-high images, partial blocks, a cube
    // and volumes, so a double flip must restore every level whatever its shape.
    struct Case {
        int type, format, width, height, depth, mips;
    } cases[] = {
        {0, 1, 5, 3, 1, 3},  {0, 2, 7, 1, 1, 3}, {0, 3, 3, 5, 1, 3}, {0, 4, 1, 9, 1, 4},  {0, 10, 4, 3, 1, 2},
        {0, 5, 6, 10, 1, 4}, {0, 6, 2, 2, 1, 2}, {0, 7, 9, 5, 1, 4}, {0, 8, 13, 3, 1, 4}, {0, 9, 4, 12, 1, 4},
        {1, 7, 8, 8, 1, 4},  {2, 5, 8, 8, 3, 4}, {2, 4, 3, 3, 5, 3},
    };
    for (const Case& c : cases) {
        // Both images come from seed 5, so original is a byte-for-byte twin of image before the
        // two flips.
        Image image = randomImage(c.type, c.format, c.width, c.height, c.depth, c.mips, 5);
        Image original = randomImage(c.type, c.format, c.width, c.height, c.depth, c.mips, 5);
        image.flipVertical();
        image.flipVertical();
        for (int i = 0; i < image.faces() * c.mips; ++i) {
            int mip = i / image.faces();
            size_t size = Image::levelSize(c.format, c.width >> mip, c.height >> mip, c.depth >> mip);
            EXPECT_EQ(bytes(image.levels[i].get(), size), bytes(original.levels[i].get(), size))
                << "format " << c.format << " level " << i;
        }
    }
}

TEST(Image, FlipCubeExchangesTopAndBottom) {
    // Type 1, format 1, 1x1 with two mips gives 12 one-byte levels, each tagged with its own
    // index.
    Image cube(1, 1, 1, 1, 1, 2);
    for (int i = 0; i < 12; ++i) cube.levels[i][0] = uint8_t(i);
    cube.flipVertical();
    // At each mip, faces 2 and 3 trade places (levels 2↔3 and 8↔9), while the other faces stay
    // put.
    const uint8_t expected[12] = {0, 1, 3, 2, 4, 5, 6, 7, 9, 8, 10, 11};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(cube.levels[i][0], expected[i]) << i;
}

TEST(Image, ConvertPixelFormats) {
    struct Case {
        const char* name;
        int source;
        std::vector<uint8_t> pixels; // two pixels
        int target;
        // Names, per target channel, the source channel letter to copy; null takes channels in
        // order.
        const char* mapping;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"rgb to rgba fills alpha with 0", 3, {1, 2, 3, 4, 5, 6}, 4, nullptr, {1, 2, 3, 0, 4, 5, 6, 0}},
        {"rgba to r keeps red", 4, {1, 2, 3, 4, 5, 6, 7, 8}, 1, nullptr, {1, 5}},
        {"grey alpha spread", 2, {9, 200, 10, 100}, 4, "rrra", {9, 9, 9, 200, 10, 10, 10, 100}},
        {"swizzle", 4, {1, 2, 3, 4, 5, 6, 7, 8}, 4, "bgra", {3, 2, 1, 4, 7, 6, 5, 8}},
        {"unknown letters give 0", 3, {1, 2, 3, 4, 5, 6}, 3, "rxa", {1, 0, 0, 4, 0, 0}},
        {"short mapping", 4, {1, 2, 3, 4, 5, 6, 7, 8}, 4, "g", {2, 0, 0, 0, 6, 0, 0, 0}},
        {"grey to rgb", 1, {7, 8}, 3, nullptr, {7, 0, 0, 8, 0, 0}},
        {"16-bit grey keeps its high byte", 10, {0x12, 0x34, 0xab, 0xcd}, 1, nullptr, {0x12, 0xab}},
    };
    // From the table: a target channel with no source, alpha included, becomes 0. An unknown
    // letter, or a mapping shorter than the target, also gives 0, so "g" on rgba yields 2, 0, 0,
    // 0.
    for (const Case& c : cases) {
        Image image = Image::create2D(c.source, 2, 1, LevelBuffer(new uint8_t[c.pixels.size()]));
        std::memcpy(image.levels[0].get(), c.pixels.data(), c.pixels.size());
        // convertLevel returns a new buffer for a level of the given width, height and depth, and
        // only reads the source.
        LevelBuffer out = image.convertLevel(image.levels[0].get(), 2, 1, 1, c.target, c.mapping);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(bytes(out.get(), c.expected.size()), c.expected) << c.name;
        EXPECT_EQ(bytes(image.levels[0].get(), c.pixels.size()), c.pixels) << c.name << ": source unchanged";
    }
}

TEST(Image, ConvertToBlockFormatFails) {
    Image image = Image::create2D(4, 4, 4);
    // Every block format as a target fails, both for a single level and for a whole image.
    for (int target = 5; target <= 9; ++target) {
        EXPECT_FALSE(image.convertLevel(image.levels[0].get(), 4, 4, 1, target, nullptr)) << target;
        EXPECT_FALSE(image.convert(target, nullptr).levels) << target;
    }
    // Format 0 is rejected as a target too.
    EXPECT_FALSE(image.convert(0, nullptr).levels);

    Image bare;
    // An image with metadata but no level array converts to one with the new format and the same
    // size and mip count, still with no levels.
    bare.format = 3, bare.width = 8, bare.height = 8, bare.mipCount = 2;
    Image converted = bare.convert(4, nullptr);
    EXPECT_FALSE(converted.levels);
    EXPECT_EQ(converted.format, 4);
    EXPECT_EQ(converted.width, 8);
    EXPECT_EQ(converted.mipCount, 2);
}

TEST(Image, ConvertDecodesBlocks) {
    // BC2: explicit 4-bit alpha widened by 17, colour from the second half.
    uint8_t bc2[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                       0x00, 0xf8, 0x1f, 0x00, 0x00, 0x55, 0xaa, 0xff};
    // Format 6 holds the BC2 block here. Its eight alpha bytes are read low nibble first, so byte
    // 0x10 gives pixels 0 and 1 the nibbles 0 and 1, widened to 0 and 17.
    Image image = Image::create2D(6, 4, 4, LevelBuffer(new uint8_t[16]));
    std::memcpy(image.levels[0].get(), bc2, 16);
    LevelBuffer rgba = image.convertLevel(image.levels[0].get(), 4, 4, 1, 4, nullptr);
    ASSERT_TRUE(rgba);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rgba[i * 4 + 3], i * 17) << i;
    // The colour endpoints are 0xf800 red and 0x001f blue. Each index byte sets all four pixels of
    // a row (0x55 is 01 01 01 01), giving red, blue and the two thirds-mixes from the block
    // tables.
    const uint8_t rowColour[4][3] = {{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(bytes(&rgba[(y * 4 + x) * 4], 3), bytes(rowColour[y], 3)) << x << "," << y;

    // BC5 into three channels rebuilds z from x and y.
    uint8_t bc5[16] = {128, 128, 0, 0, 0, 0, 0, 0, 64, 64, 0, 0, 0, 0, 0, 0};
    // Format 9 holds two single-channel blocks, x then y. Each has a0 == a1 and all indices 0, so
    // every pixel reads x 128 and y 64.
    Image normals = Image::create2D(9, 4, 4, LevelBuffer(new uint8_t[16]));
    std::memcpy(normals.levels[0].get(), bc5, 16);
    LevelBuffer rgb = normals.convertLevel(normals.levels[0].get(), 4, 4, 1, 3, nullptr);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(bytes(rgb.get(), 3), (std::vector<uint8_t>{128, 64, 211})); // 255 sqrt(1 - .252 - .063)
    // Two target channels keep x and y without rebuilding z.
    LevelBuffer rg = normals.convertLevel(normals.levels[0].get(), 4, 4, 1, 2, nullptr);
    EXPECT_EQ(bytes(rg.get(), 2), (std::vector<uint8_t>{128, 64}));
    bc5[0] = bc5[1] = bc5[8] = bc5[9] = 255; // x² + y² > 1 gives 0
    std::memcpy(normals.levels[0].get(), bc5, 16);
    rgb = normals.convertLevel(normals.levels[0].get(), 4, 4, 1, 3, nullptr);
    EXPECT_EQ(bytes(rgb.get(), 3), (std::vector<uint8_t>{255, 255, 0}));
}

// Levels whose size is not a multiple of 4 decode whole blocks and keep the pixels inside the
// level: the same as cropping the decode of the padded level.
TEST(Image, ConvertPartialBlocks) {
    struct Case {
        int format, width, height;
    } cases[] = {{5, 6, 6}, {7, 5, 9}, {8, 2, 2}, {9, 1, 1}, {6, 3, 7}, {5, 13, 2}};
    for (const Case& c : cases) {
        // Counts the blocks needed per row and per column: width 6 needs 2, height 9 needs 3.
        int across = (c.width + 3) / 4, down = (c.height + 3) / 4;
        // Both images use seed 11, and levelSize rounds partial levels up to whole blocks, so both
        // hold the same blocks with the same random bytes. Only the decoded width differs.
        Image partial = randomImage(0, c.format, c.width, c.height, 1, 1, 11);
        Image padded = randomImage(0, c.format, across * 4, down * 4, 1, 1, 11);
        int target = decodedFormat(c.format);
        int bpp = lumtar::getFormatPixelSize(target);
        Image small = partial.convert(target, nullptr), large = padded.convert(target, nullptr);
        ASSERT_TRUE(small.levels && large.levels);
        // Rows are compared up to the real width: the small result packs width·bpp bytes per row,
        // the large one across·4·bpp.
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(bytes(&small.levels[0][size_t(y) * c.width * bpp], size_t(c.width) * bpp),
                      bytes(&large.levels[0][size_t(y) * across * 4 * bpp], size_t(c.width) * bpp))
                << "format " << c.format << " row " << y;
    }
}

TEST(Image, ConvertImageEveryLevel) {
    // A type 1 cube in format 4 at 8x2 with 4 mips has 24 levels, sized 8x2, 4x1, 2x1 and 1x1.
    Image cube = randomImage(1, 4, 8, 2, 1, 4, 3);
    Image rgb = cube.convert(3, nullptr);
    ASSERT_TRUE(rgb.levels);
    EXPECT_EQ(rgb.type, 1);
    EXPECT_EQ(rgb.format, 3);
    EXPECT_EQ(rgb.mipCount, 4);
    for (int i = 0; i < 24; ++i) {
        int mip = i / 6, w = std::max(8 >> mip, 1), h = std::max(2 >> mip, 1);
        // Conversion to format 3 must keep the first three bytes of each four-byte pixel.
        for (int p = 0; p < w * h; ++p)
            EXPECT_EQ(bytes(&rgb.levels[i][p * 3], 3), bytes(&cube.levels[i][p * 4], 3)) << i << "," << p;
    }
    // Level 13 is mip 2, face 1.
    cube.levels[13].reset();
    EXPECT_FALSE(cube.convert(3, nullptr).levels) << "a missing level fails the whole conversion";
}
