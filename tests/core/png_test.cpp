/*
 * Tests the PNG decoder, file loader and writer against libpng. libpng writes reference files from
 * seeded random rows for a chosen depth, colour type, forced filter and IDAT chunk size, then
 * reads them back into the exact pixels the decoder must reproduce. Files built by hand cover what
 * libpng will not write: bad CRCs, split or interrupted data, bad filters, absurd sizes and
 * truncations. These are made with zlib's crc32 and compress2 through chunk, header, compressed
 * and pngFile. Standard output is captured around each decode, because the reader's messages are
 * part of the expected behaviour. Writer output is checked by decoding it with both libpng and
 * loadPNG.
 */
#include "lumtar/core/png.h"

#include "support/capture.h"
#include "support/filelimit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using lumtar::Image;
using Bytes = std::vector<uint8_t>;

namespace {

// ---- libpng as writer and reader of reference files ----

struct PngFixture {
    // Cases use positional aggregate initialisation, so the field order (width, height, bitDepth,
    // colourType, filters, chunkSize, transparency, interlace) is part of every case table.
    int width, height, bitDepth, colourType;
    int filters = PNG_ALL_FILTERS;
    size_t chunkSize = 8192; // libpng's compression buffer: the size of each IDAT chunk
    bool transparency = false;
    int interlace = PNG_INTERLACE_NONE;
};

// Palette and grey images fall through to 1, since each pixel stores a single index or sample.
int channelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// Packed bytes per row, rounded up, without the filter byte. For example, 5 pixels at 2 bits are
// 10 bits, which take 2 bytes, and 9 grey pixels at 16 bits take 18 bytes.
size_t rowBytesOf(const PngFixture& fixture) {
    return (size_t(fixture.width) * fixture.bitDepth * channelsOf(fixture.colourType) + 7) / 8;
}

Bytes randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    // Smooth ramps with noise, so every filter has something to predict.
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t(i * 3 + (random() & 15));
    return out;
}

void appendToVector(png_structp png, png_bytep data, png_size_t size) {
    // libpng's write callback. The io pointer is the vector registered with png_set_write_fn.
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// A PNG written by libpng from packed rows.
Bytes writeWithLibpng(const PngFixture& fixture, const Bytes& rows) {
    Bytes out;
    // Any libpng error longjmps back to the setjmp below, which frees both structures and returns
    // an empty vector. Callers assert non-empty.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToVector, nullptr);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colourType,
                 fixture.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Restricts libpng's choice to the given filter set, so a single filter forces every row to
    // use it.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, fixture.filters);
    // Each time the compression buffer fills it is flushed as its own IDAT chunk, so 7 gives many
    // tiny chunks.
    png_set_compression_buffer_size(png, fixture.chunkSize);
    if (fixture.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        Bytes colours = randomBytes(256 * 3, 99);
        for (int i = 0; i < 256; ++i) palette[i] = {colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]};
        // Only 1 << bitDepth entries are written (4 entries at 2 bits, for example), so every
        // index the random rows can hold is in range.
        png_set_PLTE(png, info, palette, 1 << fixture.bitDepth);
        if (fixture.transparency) {
            png_byte alphas[4] = {0, 50, 100, 150};
            png_set_tRNS(png, info, alphas, 4, nullptr);
        }
    } else if (fixture.transparency) {
        // A colour key for non-palette images. The expected format stays RGB, so the decoder must
        // ignore it.
        png_color_16 key = {};
        key.gray = key.red = 3;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Returns 7 passes for Adam7 and 1 otherwise. Each pass is given every full row, and libpng
    // picks that pass's pixels itself.
    int passes = png_set_interlace_handling(png);
    size_t rowBytes = rowBytesOf(fixture);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < fixture.height; ++y) png_write_row(png, rows.data() + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Reader {
    const Bytes* file;
    size_t pos;
};

void readFromVector(png_structp png, png_bytep data, png_size_t size) {
    Reader* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // A read past the end calls png_error, which longjmps to readWithLibpng's setjmp and yields an
    // empty result.
    if (reader->pos + size > reader->file->size()) png_error(png, "read past the end");
    std::memcpy(data, reader->file->data() + reader->pos, size);
    reader->pos += size;
}

// The pixels libpng decodes: palette images expanded to RGB (transparency dropped), other kinds
// as stored (16-bit samples most significant byte first).
Bytes readWithLibpng(const Bytes& file, int* channels = nullptr) {
    Reader reader{&file, 0};
    Bytes pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &reader, readFromVector);
    png_read_info(png, info);
    bool palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    // Must be requested before png_read_update_info so that rowbytes and channels describe the
    // expanded output.
    if (palette) png_set_palette_to_rgb(png);
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    int height = int(png_get_image_height(png, info));
    int got = png_get_channels(png, info);
    pixels.resize(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    // With tRNS, palette expansion gives RGBA. The alpha is dropped because the decoder's palette
    // output is three-channel.
    if (palette && got == 4) { // transparency expanded to alpha: keep RGB
        Bytes rgb;
        for (size_t i = 0; i < pixels.size(); i += 4) rgb.insert(rgb.end(), &pixels[i], &pixels[i + 3]);
        pixels = rgb, got = 3;
    }
    if (channels) *channels = got;
    return pixels;
}

Bytes levelBytes(const Image& image) {
    // Copies only level 0, sized for a depth of one, which is what each test compares.
    return Bytes(image.levels[0].get(),
                 image.levels[0].get() + Image::levelSize(image.format, image.width, image.height, 1));
}

Image decode(const Bytes& file) { return lumtar::decodePNG(file.data(), file.size()); }

// ---- files made by hand, for what libpng would not write ----

Bytes chunk(const char* type, const Bytes& data) {
    // Length and CRC are big-endian. The CRC covers the type and then the data, continuing from
    // the type's value. An empty body leaves it as the CRC of the type alone.
    Bytes out(4);
    uint32_t length = uint32_t(data.size());
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(length >> (24 - 8 * i));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, (const Bytef*)type, 4));
    if (!data.empty()) crc = uint32_t(crc32(crc, data.data(), uInt(data.size())));
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(crc >> (24 - 8 * i)));
    return out;
}

Bytes header(uint32_t width, uint32_t height, int bitDepth, int colourType, int interlace = 0) {
    // The 13 IHDR bytes are width, height, depth at 8, colour type at 9 and interlace at 12.
    // Compression and filter method (10 and 11) stay 0.
    Bytes data(13);
    for (int i = 0; i < 4; ++i)
        data[i] = uint8_t(width >> (24 - 8 * i)), data[4 + i] = uint8_t(height >> (24 - 8 * i));
    data[8] = uint8_t(bitDepth), data[9] = uint8_t(colourType), data[12] = uint8_t(interlace);
    return chunk("IHDR", data);
}

Bytes compressed(const Bytes& filteredRows) {
    // compressBound gives zlib's worst-case size, and the buffer is trimmed to the real size
    // afterwards.
    uLongf size = compressBound(uLong(filteredRows.size()));
    Bytes out(size);
    compress2(out.data(), &size, filteredRows.data(), uLong(filteredRows.size()), 9);
    out.resize(size);
    return out;
}

Bytes pngFile(std::initializer_list<Bytes> chunks) {
    // The 8-byte PNG signature is followed by the chunks in the given order, which lets tests
    // place chunks where a valid file never would.
    Bytes out = {137, 80, 78, 71, 13, 10, 26, 10};
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Rows of an RGB image of the given width, each led by its filter byte.
Bytes filteredRgbRows(int width, std::initializer_list<uint8_t> filters, unsigned seed) {
    // Each row is a filter byte followed by width * 3 noise bytes. The noise is not actually
    // filtered, but both decoders undo the same filters on the same bytes, so their outputs still
    // match.
    Bytes out;
    Bytes noise = randomBytes(size_t(width) * 3 * filters.size(), seed);
    size_t at = 0;
    for (uint8_t filter : filters) {
        out.push_back(filter);
        out.insert(out.end(), noise.begin() + at, noise.begin() + at + width * 3);
        at += width * 3;
    }
    return out;
}

// A zero-length chunk whose CRC covers only the type.
const Bytes iend = chunk("IEND", {});

} // namespace

// Every colour type and depth the reader accepts, every filter forced, in one IDAT chunk and in
// many small ones: the pixels equal libpng's.
TEST(PNG, DecodesLikeLibpng) {
    // The format each case must decode to. Every palette case, with or without transparency,
    // expects the same format as plain RGB, and RGB with a colour key stays RGB.
    struct Case {
        const char* name;
        PngFixture fixture;
        int format;
    } cases[] = {
        {"grey 8", {13, 7, 8, PNG_COLOR_TYPE_GRAY}, 1},
        {"grey 16", {9, 6, 16, PNG_COLOR_TYPE_GRAY}, 10},
        {"rgb", {11, 9, 8, PNG_COLOR_TYPE_RGB}, 3},
        {"grey alpha", {7, 5, 8, PNG_COLOR_TYPE_GRAY_ALPHA}, 2},
        {"rgba", {10, 8, 8, PNG_COLOR_TYPE_RGB_ALPHA}, 4},
        {"palette 1", {17, 5, 1, PNG_COLOR_TYPE_PALETTE}, 3},
        {"palette 2 odd width", {5, 6, 2, PNG_COLOR_TYPE_PALETTE}, 3},
        {"palette 4 odd width", {7, 4, 4, PNG_COLOR_TYPE_PALETTE}, 3},
        {"palette 8", {12, 6, 8, PNG_COLOR_TYPE_PALETTE}, 3},
        {"palette with transparency", {9, 5, 8, PNG_COLOR_TYPE_PALETTE, PNG_ALL_FILTERS, 8192, true}, 3},
        {"rgb with transparency", {6, 6, 8, PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS, 8192, true}, 3},
    };
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                           PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    for (const Case& c : cases) {
        for (int filter : filters) {
            for (size_t chunkSize : {size_t(8192), size_t(7)}) {
                PngFixture fixture = c.fixture;
                fixture.filters = filter, fixture.chunkSize = chunkSize;
                Bytes file = writeWithLibpng(fixture, randomBytes(rowBytesOf(fixture) * fixture.height, 7));
                ASSERT_FALSE(file.empty()) << c.name;
                Bytes expected = readWithLibpng(file);
                ASSERT_FALSE(expected.empty()) << c.name;
                lumtar::test::CaptureStdout capture;
                Image image = decode(file);
                // A successful decode prints nothing.
                EXPECT_EQ(capture.stop(), "") << c.name;
                ASSERT_TRUE(image.levels) << c.name << " filter " << filter << " chunk " << chunkSize;
                EXPECT_EQ(image.format, c.format) << c.name;
                EXPECT_EQ(image.type, 0);
                EXPECT_EQ(image.width, fixture.width);
                EXPECT_EQ(image.height, fixture.height);
                EXPECT_EQ(image.depth, 1);
                EXPECT_EQ(image.mipCount, 1);
                EXPECT_EQ(levelBytes(image), expected) << c.name << " filter " << filter;
            }
        }
    }
}

TEST(PNG, LoadFromFile) {
    lumtar::test::TempDir dir;
    // chunkSize 100 spreads the data over several IDAT chunks.
    PngFixture fixture{33, 17, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_ALL_FILTERS, 100};
    Bytes file = writeWithLibpng(fixture, randomBytes(rowBytesOf(fixture) * fixture.height, 3));
    std::string path = dir.write("a.png", std::string(file.begin(), file.end()));
    lumtar::test::CaptureStdout capture;
    Image image = lumtar::loadPNG(path.c_str());
    Image missing = lumtar::loadPNG(dir.file("none.png").c_str());
    // The capture spans both loads. An unopenable file prints nothing and returns an empty image.
    EXPECT_EQ(capture.stop(), "") << "a file that does not open gives no message";
    ASSERT_TRUE(image.levels);
    EXPECT_EQ(levelBytes(image), readWithLibpng(file));
    EXPECT_FALSE(missing.levels);
}

// Kinds the reader does not decode are refused, never decoded as garbage.
TEST(PNG, RefusedKinds) {
    // Refused: grey below 8 bits, 16-bit colour or grey-alpha, and any interlaced image.
    struct Case {
        const char* name;
        PngFixture fixture;
    } cases[] = {
        {"grey 1", {8, 4, 1, PNG_COLOR_TYPE_GRAY}},
        {"grey 2", {8, 4, 2, PNG_COLOR_TYPE_GRAY}},
        {"grey 4", {8, 4, 4, PNG_COLOR_TYPE_GRAY}},
        {"rgb 16", {8, 4, 16, PNG_COLOR_TYPE_RGB}},
        {"grey alpha 16", {8, 4, 16, PNG_COLOR_TYPE_GRAY_ALPHA}},
        {"rgba 16", {8, 4, 16, PNG_COLOR_TYPE_RGB_ALPHA}},
        {"interlaced rgb", {8, 8, 8, PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS, 8192, false, PNG_INTERLACE_ADAM7}},
        {"interlaced palette",
         {9, 9, 4, PNG_COLOR_TYPE_PALETTE, PNG_ALL_FILTERS, 8192, false, PNG_INTERLACE_ADAM7}},
    };
    lumtar::test::TempDir dir;
    for (const Case& c : cases) {
        Bytes file = writeWithLibpng(c.fixture, randomBytes(rowBytesOf(c.fixture) * c.fixture.height, 1));
        ASSERT_FALSE(file.empty()) << c.name;
        std::string path = dir.write("refused.png", std::string(file.begin(), file.end()));
        lumtar::test::CaptureStdout capture;
        bool decoded = bool(decode(file).levels), loaded = bool(lumtar::loadPNG(path.c_str()).levels);
        // One capture covers both calls but expects a single line carrying the path. decodePNG
        // therefore refuses without printing, and loadPNG prints the message.
        EXPECT_EQ(capture.stop(), "Unsupported or invalid png image " + path + "\n") << c.name;
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_FALSE(loaded) << c.name;
    }
}

// Files made by hand: libpng decodes the good ones the same; the broken ones fail with the reader's
// messages and nothing read outside the data.
TEST(PNG, HandMadeFiles) {
    // Six 5-pixel RGB rows (colour type 2), each 1 + 15 = 16 bytes, using filters None through
    // Paeth.
    Bytes rows = filteredRgbRows(5, {0, 1, 2, 3, 4, 4}, 5);
    Bytes idat = chunk("IDAT", compressed(rows));
    Bytes good = pngFile({header(5, 6, 8, 2), idat, iend});
    Bytes expected = readWithLibpng(good);
    ASSERT_FALSE(expected.empty());

    Bytes stream = compressed(rows);
    Bytes half1(stream.begin(), stream.begin() + stream.size() / 2),
        half2(stream.begin() + stream.size() / 2, stream.end());
    Bytes badCrc = idat;
    // Flips the lowest bit of the chunk's last CRC byte.
    badCrc.back() ^= 1;
    // 16 * 3 = 48 bytes is three of the six rows, a complete stream that ends early.
    Bytes shortStream = compressed(Bytes(rows.begin(), rows.begin() + 16 * 3));
    Bytes badStream = stream;
    // 0x78 0x9c is a valid zlib header. In 0xff, the block-type bits are 11, which is a reserved
    // type, so inflate stops with Z_DATA_ERROR (-3).
    badStream[0] = 0x78, badStream[1] = 0x9c, badStream[2] = 0xff, badStream[3] = 0xff;

    struct Case {
        const char* name;
        Bytes file;
        bool loads;
        std::string message;
    } cases[] = {
        {"reference", good, true, ""},
        {"wrong crc", pngFile({header(5, 6, 8, 2), badCrc, iend}), true, "CRC check failed on block IDAT\n"},
        {"data split over chunks",
         pngFile({header(5, 6, 8, 2), chunk("IDAT", half1), chunk("IDAT", half2), iend}), true, ""},
        {"no IEND", pngFile({header(5, 6, 8, 2), idat}), true, ""},
        {"chunks skipped",
         pngFile({header(5, 6, 8, 2), chunk("gAMA", {0, 0, 0, 1}), chunk("tEXt", {'a', 0, 'b'}), idat, iend}),
         true, ""},
        {"second header ignored", pngFile({header(5, 6, 8, 2), header(500, 600, 8, 6), idat, iend}), true,
         ""},
        {"second refused header ignored", pngFile({header(5, 6, 8, 2), header(5, 6, 16, 2), idat, iend}),
         true, ""},
        {"bad filter",
         pngFile({header(5, 6, 8, 2), chunk("IDAT", compressed(filteredRgbRows(5, {0, 5, 0, 0, 0, 0}, 5))),
                  iend}),
         false, "Bad filter 5\n"},
        {"broken stream", pngFile({header(5, 6, 8, 2), chunk("IDAT", badStream), iend}), false,
         "Inflate fail -3\n"},
        {"stream ends early", pngFile({header(5, 6, 8, 2), chunk("IDAT", shortStream), iend}), false, ""},
        {"IEND inside the data",
         pngFile({header(5, 6, 8, 2), chunk("IDAT", half1), iend, chunk("IDAT", half2)}), false, ""},
        {"other chunk inside the data",
         pngFile(
             {header(5, 6, 8, 2), chunk("IDAT", half1), chunk("tEXt", {'a', 0}), chunk("IDAT", half2), iend}),
         false, ""},
        {"data before header", pngFile({idat, header(5, 6, 8, 2), iend}), false, ""},
        {"no data", pngFile({header(5, 6, 8, 2), iend}), false, ""},
        {"no header", pngFile({iend}), false, ""},
        {"zero width", pngFile({header(0, 6, 8, 2), idat, iend}), false, ""},
        {"huge size claimed", pngFile({header(0x7fffffff, 0x7fffffff, 8, 6), idat, iend}), false, ""},
        {"width past 31 bits", pngFile({header(0x80000000u, 1, 8, 0), idat, iend}), false, ""},
        {"chunk length past the end",
         pngFile({header(5, 6, 8, 2), Bytes{0xff, 0xff, 0xff, 0xf0, 'I', 'D', 'A', 'T', 1, 2, 3}}), false,
         ""},
        {"short header chunk", pngFile({chunk("IHDR", {0, 0, 0, 5, 0, 0, 0, 6, 8, 2}), idat, iend}), false,
         ""},
        {"wrong signature", Bytes{137, 80, 78, 71, 13, 10, 26, 11, 0, 0, 0, 0}, false, ""},
        {"too short", Bytes{137, 80, 78}, false, ""},
    };
    for (const Case& c : cases) {
        lumtar::test::CaptureStdout capture;
        Image image = decode(c.file);
        EXPECT_EQ(capture.stop(), c.message) << c.name;
        ASSERT_EQ(bool(image.levels), c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(levelBytes(image), expected) << c.name;
        }
    }
}

// Up, Average and Paeth on the first row use zeros for the row above, as libpng does.
TEST(PNG, FirstRowFilters) {
    // Rows 0 and 1 use the filter under test and row 2 uses Sub. The filter value doubles as the
    // seed.
    for (uint8_t filter : {2, 3, 4}) {
        Bytes file =
            pngFile({header(7, 3, 8, 2),
                     chunk("IDAT", compressed(filteredRgbRows(7, {filter, filter, 1}, filter))), iend});
        Bytes expected = readWithLibpng(file);
        Image image = decode(file);
        ASSERT_TRUE(image.levels) << int(filter);
        EXPECT_EQ(levelBytes(image), expected) << int(filter);
    }
}

TEST(PNG, PaletteEdgeCases) {
    // Two palette entries, indices 0 to 3: the indices past the palette come out black.
    Bytes palette = {10, 20, 30, 40, 50, 60};
    // 0x1b is 00 01 10 11 in binary, so the indices are read from the most significant bits first.
    Bytes rows = {0, 0x1b}; // one row of 4 pixels at 2 bits: indices 0, 1, 2, 3
    Bytes file = pngFile({header(4, 1, 2, 3), chunk("PLTE", palette), chunk("IDAT", compressed(rows)), iend});
    Image image = decode(file);
    ASSERT_TRUE(image.levels);
    EXPECT_EQ(levelBytes(image), (Bytes{10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0}));

    Bytes noPalette = pngFile({header(4, 1, 2, 3), chunk("IDAT", compressed(rows)), iend});
    // A palette image with no PLTE is refused.
    EXPECT_FALSE(decode(noPalette).levels);
    Bytes deepPalette = pngFile(
        {header(2, 1, 16, 3), chunk("PLTE", palette), chunk("IDAT", compressed({0, 0, 0, 0, 1})), iend});
    // A 16-bit palette image is refused.
    EXPECT_FALSE(decode(deepPalette).levels);
}

// Every truncation of a valid file either fails or (cut only after the image data) gives the full
// image; nothing is read outside the data (ASan checks).
TEST(PNG, EveryTruncation) {
    for (int colourType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE}) {
        // chunkSize 40 produces many IDATs, so cuts fall both inside and between chunks.
        PngFixture fixture{19, 11, colourType == PNG_COLOR_TYPE_PALETTE ? 4 : 8, colourType, PNG_ALL_FILTERS,
                           40};
        Bytes file = writeWithLibpng(fixture, randomBytes(rowBytesOf(fixture) * fixture.height, 2));
        Bytes expected = readWithLibpng(file);
        for (size_t size = 0; size < file.size(); ++size) {
            // A copy of exactly the truncated size, so ASan sees any read past it.
            std::unique_ptr<uint8_t[]> cut(new uint8_t[size ? size : 1]);
            std::memcpy(cut.get(), file.data(), size);
            lumtar::test::CaptureStdout capture;
            Image image = lumtar::decodePNG(cut.get(), size);
            capture.stop();
            if (image.levels) {
                EXPECT_EQ(levelBytes(image), expected) << "cut at " << size;
            }
            // The last 12 bytes are IEND (4 length, 4 type, 4 CRC). A cut before them loses data
            // and must fail. A cut inside them may still decode, because IEND is optional.
            if (size < file.size() - 12) {
                EXPECT_FALSE(image.levels) << "cut at " << size;
            }
        }
    }
}

TEST(PNG, WriterOutputDecodesWithLibpng) {
    lumtar::test::TempDir dir;
    struct Case {
        int format, width, height, channels;
    } cases[] = {{1, 13, 7, 1}, {2, 5, 9, 2}, {3, 3, 2, 3}, {4, 64, 33, 4}, {3, 1, 1, 3}};
    for (const Case& c : cases) {
        Image image = Image::create2D(c.format, c.width, c.height);
        Bytes pixels = randomBytes(size_t(c.width) * c.height * c.channels, unsigned(c.format));
        // Rows are copied contiguously, so level 0 has no padding between rows.
        std::memcpy(image.levels[0].get(), pixels.data(), pixels.size());
        std::string path = dir.file("out.png");
        lumtar::test::CaptureStdout capture;
        bool saved = image.savePNG(path.c_str());
        EXPECT_EQ(capture.stop(), "");
        ASSERT_TRUE(saved) << c.format;
        std::ifstream in(path, std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int channels = 0;
        // The channel count libpng reports confirms the writer picked the colour type matching the
        // format.
        EXPECT_EQ(readWithLibpng(file, &channels), pixels) << c.format;
        EXPECT_EQ(channels, c.channels);
        Image again = lumtar::loadPNG(path.c_str());
        ASSERT_TRUE(again.levels);
        EXPECT_EQ(again.format, c.format);
        EXPECT_EQ(levelBytes(again), pixels);
    }
}

TEST(PNG, WriterFailures) {
    lumtar::test::TempDir dir;
    for (int format = 5; format <= 12; ++format) {
        // Formats 5 to 12 are refused with a message naming the path, and no file is created.
        Image image(0, format, 4, 4, 1, 1);
        std::string path = dir.file("f" + std::to_string(format) + ".png");
        lumtar::test::CaptureStdout capture;
        bool saved = image.savePNG(path.c_str());
        EXPECT_EQ(capture.stop(), "Unsupported png format for " + path + "\n");
        EXPECT_FALSE(saved) << format;
        EXPECT_FALSE(std::filesystem::exists(path)) << format;
    }
    Image image = Image::create2D(3, 64, 64);
    for (int i = 0; i < 64 * 64 * 3; ++i) image.levels[0][i] = uint8_t(i * 7919 >> 3);
    lumtar::test::CaptureStdout capture;
    // An empty image and a missing folder both fail without printing anything.
    bool empty = Image().savePNG(dir.file("empty.png").c_str());
    bool noFolder = image.savePNG(dir.file("missing/folder.png").c_str());
    EXPECT_EQ(capture.stop(), "");
    EXPECT_FALSE(empty);
    EXPECT_FALSE(noFolder);

    // A write that fails part way is not reported as success, and an earlier file stays whole.
    std::string path = dir.write("kept.png", "old");
    bool saved;
    {
        // The limit applies only inside this block. The PNG being written exceeds 100 bytes, so
        // the write fails partway. kept.png must still hold "old" afterwards.
        lumtar::test::FileSizeLimit limit(100);
        saved = image.savePNG(path.c_str());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(dir.read("kept.png"), "old");
}
