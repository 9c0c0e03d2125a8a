// PNG reader and writer.
//
//   1. unfilters         Sub, Up, Average, Paeth on one row
//   2. reader            chunks, header checks, inflate into the image buffer, palette expansion
//   3. entry points      decodePNG (memory), loadPNG (file)
//   4. writer            Image::savePNG over zlib's deflate at level 6
//
// The reader inflates straight into one buffer of (row bytes + 1) x height, unfilters each row as
// soon as it is complete and packs it down over the filter bytes, so the pixels are never copied
// twice. Nothing in the file is trusted: a chunk that does not fit in the data ends the data, the
// header's size must be reachable from the compressed bytes present, and an image is returned only
// when every row was decoded.

#include "lumtar/core/png.h"
#include "lumtar/core/file.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lumtar {

// ---- 1. unfilters ----

static int filterStep(int bitsPerPixel) { return (bitsPerPixel + 7) / 8; }

static void unfilterSub(uint8_t* row, size_t size, size_t bpp) {
    for (size_t i = bpp; i < size; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
}

static void unfilterUp(uint8_t* row, size_t size, const uint8_t* previous) {
    for (size_t i = 0; i < size; ++i) row[i] = uint8_t(row[i] + previous[i]);
}

template <size_t Bpp> static void unfilterAverage(uint8_t* row, size_t size, const uint8_t* previous) {
    size_t first = Bpp < size ? Bpp : size;
    for (size_t i = 0; i < first; ++i) row[i] = uint8_t(row[i] + (previous[i] >> 1));
    for (size_t i = Bpp; i < size; ++i) row[i] = uint8_t(row[i] + ((row[i - Bpp] + previous[i]) >> 1));
}

static inline uint8_t paeth(int a, int b, int c) {
    int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

template <size_t Bpp> static void unfilterPaeth(uint8_t* row, size_t size, const uint8_t* previous) {
    size_t first = Bpp < size ? Bpp : size;
    for (size_t i = 0; i < first; ++i) row[i] = uint8_t(row[i] + previous[i]);
    for (size_t i = Bpp; i < size; ++i)
        row[i] = uint8_t(row[i] + paeth(row[i - Bpp], previous[i], previous[i - Bpp]));
}

void pngUnfilterAverage(uint8_t* row, size_t rowSize, int bitsPerPixel, const uint8_t* previous) {
    switch (filterStep(bitsPerPixel)) {
    case 1:
        unfilterAverage<1>(row, rowSize, previous);
        break;
    case 2:
        unfilterAverage<2>(row, rowSize, previous);
        break;
    case 3:
        unfilterAverage<3>(row, rowSize, previous);
        break;
    case 4:
        unfilterAverage<4>(row, rowSize, previous);
        break;
    default:
        break;
    }
}

void pngUnfilterPaeth(uint8_t* row, size_t rowSize, int bitsPerPixel, const uint8_t* previous) {
    switch (filterStep(bitsPerPixel)) {
    case 1:
        unfilterPaeth<1>(row, rowSize, previous);
        break;
    case 2:
        unfilterPaeth<2>(row, rowSize, previous);
        break;
    case 3:
        unfilterPaeth<3>(row, rowSize, previous);
        break;
    case 4:
        unfilterPaeth<4>(row, rowSize, previous);
        break;
    default:
        break;
    }
}

// ---- 2. reader ----

namespace {

const uint8_t pngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Deflate never expands data by more than this factor, so a header whose rows could not come out
// of the bytes present is refused before anything is allocated for it.
constexpr uint64_t maxInflateRatio = 1032;

uint32_t readBig32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void writeBig32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

class PngReader {
public:
    PngReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    ~PngReader() {
        if (inflating) inflateEnd(&stream);
    }
    Image read();

private:
    enum class Step { Continue, Done, Fail };

    Step header(const uint8_t* chunk, uint32_t length);
    Step imageData(const uint8_t* chunk, uint32_t length);
    bool unfilterRow(uint32_t row);
    Image finish();

    const uint8_t* data;
    size_t size;

    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, bitsPerPixel = 0, format = 0;
    size_t rowBytes = 0;
    LevelBuffer pixels; // (rowBytes + 1) x height while decoding; rows packed to rowBytes apart
    std::vector<uint8_t> zeroRow;
    uint8_t palette[256 * 3] = {};
    bool hasPalette = false;
    z_stream stream = {};
    bool inflating = false;
    bool idatStarted = false;
    uint32_t rowsDone = 0;
};

Image PngReader::read() {
    if (size < 8 || std::memcmp(data, pngSignature, 8) != 0) return Image();
    size_t pos = 8;
    for (;;) {
        // A chunk that does not fit in what is left ends the data, as does a type starting with 0.
        if (size - pos < 12) break;
        uint32_t length = readBig32(data + pos);
        const uint8_t* type = data + pos + 4;
        if (type[0] == 0 || length > size - pos - 12) break;
        const uint8_t* chunk = type + 4;
        pos += size_t(length) + 12;

        uint32_t crc = uint32_t(crc32(crc32(0, type, 4), chunk, length));
        if (crc != readBig32(chunk + length))
            std::printf("CRC check failed on block %.4s\n", (const char*)type);

        bool isData = std::memcmp(type, "IDAT", 4) == 0;
        // Image data interrupted by another chunk can never complete.
        if (!isData && idatStarted && rowsDone < height) return Image();
        Step step = Step::Continue;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            step = header(chunk, length);
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            if (colourType == 3) {
                std::memcpy(palette, chunk, std::min<size_t>(length / 3, 256) * 3);
                hasPalette = true;
            }
        } else if (isData) {
            step = imageData(chunk, length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        if (step == Step::Fail) return Image();
        if (step == Step::Done) break;
    }
    return finish();
}

PngReader::Step PngReader::header(const uint8_t* chunk, uint32_t length) {
    if (format) return Step::Continue; // the first header holds; later ones change nothing
    if (length < 13) return Step::Fail;
    width = readBig32(chunk);
    height = readBig32(chunk + 4);
    bitDepth = chunk[8];
    colourType = chunk[9];
    int interlace = chunk[12];
    switch (colourType) {
    case 0:
        format = bitDepth == 8 ? 1 : bitDepth == 16 ? 10 : 0;
        break;
    case 2:
        format = bitDepth == 8 ? 3 : 0;
        break;
    case 3:
        format = bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 ? 3 : 0;
        break;
    case 4:
        format = bitDepth == 8 ? 2 : 0;
        break;
    case 6:
        format = bitDepth == 8 ? 4 : 0;
        break;
    default:
        format = 0;
        break;
    }
    static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
    bitsPerPixel = bitDepth * channels[colourType < 7 ? colourType : 1];
    if (!format || interlace != 0 || width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) {
        format = 0;
        return Step::Fail;
    }
    rowBytes = (uint64_t(bitsPerPixel) * width + 7) / 8;
    uint64_t total = uint64_t(rowBytes + 1) * height;
    if (total > uint64_t(size) * maxInflateRatio + 1024) {
        format = 0;
        return Step::Fail;
    }
    pixels = LevelBuffer(new uint8_t[total]);
    zeroRow.assign(rowBytes, 0);
    if (inflateInit(&stream) != Z_OK) return Step::Fail;
    inflating = true;
    return Step::Continue;
}

// Undoes the filter of a complete row and packs it down to rowBytes x row.
bool PngReader::unfilterRow(uint32_t row) {
    uint8_t* filtered = pixels.get() + size_t(row) * (rowBytes + 1);
    uint8_t* line = filtered + 1;
    const uint8_t* above = row ? pixels.get() + size_t(row - 1) * rowBytes : zeroRow.data();
    switch (filtered[0]) {
    case 0:
        break;
    case 1:
        unfilterSub(line, rowBytes, size_t(filterStep(bitsPerPixel)));
        break;
    case 2:
        unfilterUp(line, rowBytes, above);
        break;
    case 3:
        pngUnfilterAverage(line, rowBytes, bitsPerPixel, above);
        break;
    case 4:
        pngUnfilterPaeth(line, rowBytes, bitsPerPixel, above);
        break;
    default:
        std::printf("Bad filter %d\n", filtered[0]);
        return false;
    }
    std::memmove(pixels.get() + size_t(row) * rowBytes, line, rowBytes);
    return true;
}

PngReader::Step PngReader::imageData(const uint8_t* chunk, uint32_t length) {
    if (!format) return Step::Fail;
    if (rowsDone == height) return Step::Done;
    idatStarted = true;
    uint64_t total = uint64_t(rowBytes + 1) * height;
    stream.next_in = const_cast<uint8_t*>(chunk);
    stream.avail_in = length;
    for (;;) {
        uint64_t room = total - stream.total_out;
        stream.next_out = pixels.get() + stream.total_out;
        stream.avail_out = uInt(room < 0x40000000u ? room : 0x40000000u); // zlib counts 32 bits per call
        int result = inflate(&stream, Z_NO_FLUSH);
        uint64_t produced = stream.total_out;
        while (rowsDone < height && uint64_t(rowsDone + 1) * (rowBytes + 1) <= produced) {
            if (!unfilterRow(rowsDone)) return Step::Fail;
            ++rowsDone;
        }
        if (rowsDone == height) return Step::Continue;
        if (result == Z_STREAM_END) return Step::Fail; // the stream ended before the last row
        if (result == Z_OK || result == Z_BUF_ERROR) {
            if (stream.avail_in == 0) return Step::Continue; // the next IDAT goes on
            if (result == Z_OK) continue;
        }
        std::printf("Inflate fail %d\n", result);
        return Step::Fail;
    }
}

Image PngReader::finish() {
    if (!format || rowsDone != height) return Image();
    if (colourType != 3) return Image::create2D(format, int(width), int(height), std::move(pixels));
    if (!hasPalette) return Image();

    // Indices (most significant bits first below 8 bits) become RGB through the palette; an index
    // past the palette's entries gives black.
    LevelBuffer rgb(new uint8_t[size_t(width) * height * 3]);
    uint8_t* out = rgb.get();
    int perByte = 8 / bitDepth;
    unsigned mask = (1u << bitDepth) - 1;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels.get() + size_t(y) * rowBytes;
        if (bitDepth == 8) {
            for (uint32_t x = 0; x < width; ++x, out += 3) std::memcpy(out, palette + 3 * in[x], 3);
            continue;
        }
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            int shift = 8 - bitDepth * (1 + int(x % perByte));
            std::memcpy(out, palette + 3 * ((in[x / perByte] >> shift) & mask), 3);
        }
    }
    return Image::create2D(format, int(width), int(height), std::move(rgb));
}

} // namespace

// ---- 3. entry points ----

Image decodePNG(const uint8_t* data, size_t size) {
    if (!data) return Image();
    return PngReader(data, size).read();
}

Image loadPNG(const char* path) {
    File file(path, File::WholeFile);
    if (!file.data) return Image();
    Image image = decodePNG(reinterpret_cast<const uint8_t*>(file.data), size_t(file.size));
    if (!image.levels) std::printf("Unsupported or invalid png image %s\n", path);
    return image;
}

// ---- 4. writer ----

namespace {

void appendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* chunk, size_t length) {
    size_t at = out.size();
    out.resize(at + 12 + length);
    writeBig32(&out[at], uint32_t(length));
    std::memcpy(&out[at + 4], type, 4);
    if (length) std::memcpy(&out[at + 8], chunk, length);
    writeBig32(&out[at + 8 + length], uint32_t(crc32(0, &out[at + 4], uInt(length + 4))));
}

// Filters one row every way and keeps the one whose bytes, read as signed, sum smallest in
// magnitude: the usual guess at what deflate packs best. out holds the filter byte and the row.
void filterRow(const uint8_t* row, const uint8_t* above, size_t size, size_t bpp, uint8_t* out,
               uint8_t* scratch) {
    auto cost = [](const uint8_t* bytes, size_t n) {
        size_t sum = 0;
        for (size_t i = 0; i < n; ++i) sum += size_t(std::abs(int(int8_t(bytes[i]))));
        return sum;
    };
    out[0] = 0;
    std::memcpy(out + 1, row, size);
    size_t best = cost(row, size);
    for (uint8_t filter = 1; filter <= 4; ++filter) {
        size_t first = bpp < size ? bpp : size;
        switch (filter) {
        case 1:
            std::memcpy(scratch, row, first);
            for (size_t i = bpp; i < size; ++i) scratch[i] = uint8_t(row[i] - row[i - bpp]);
            break;
        case 2:
            for (size_t i = 0; i < size; ++i) scratch[i] = uint8_t(row[i] - above[i]);
            break;
        case 3:
            for (size_t i = 0; i < first; ++i) scratch[i] = uint8_t(row[i] - (above[i] >> 1));
            for (size_t i = bpp; i < size; ++i)
                scratch[i] = uint8_t(row[i] - ((row[i - bpp] + above[i]) >> 1));
            break;
        default:
            for (size_t i = 0; i < first; ++i) scratch[i] = uint8_t(row[i] - above[i]);
            for (size_t i = bpp; i < size; ++i)
                scratch[i] = uint8_t(row[i] - paeth(row[i - bpp], above[i], above[i - bpp]));
            break;
        }
        size_t total = cost(scratch, size);
        if (total < best) {
            best = total;
            out[0] = filter;
            std::memcpy(out + 1, scratch, size);
        }
    }
}

// The whole PNG of 8-bit rows of the given channel count.
bool encodePNG(const uint8_t* pixels, uint32_t width, uint32_t height, int channels,
               std::vector<uint8_t>& out) {
    static const uint8_t colourTypes[5] = {0, 0, 4, 2, 6};
    uint8_t header[13] = {};
    writeBig32(header, width);
    writeBig32(header + 4, height);
    header[8] = 8;
    header[9] = colourTypes[channels];

    size_t rowBytes = size_t(width) * channels;
    z_stream stream = {};
    if (deflateInit(&stream, 6) != Z_OK) return false;
    std::vector<uint8_t> compressed(deflateBound(&stream, uLong((rowBytes + 1) * height)));
    stream.next_out = compressed.data();
    stream.avail_out = uInt(compressed.size());
    std::vector<uint8_t> filtered(rowBytes + 1), scratch(rowBytes), zeros(rowBytes, 0);
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y) {
        const uint8_t* row = pixels + size_t(y) * rowBytes;
        filterRow(row, y ? row - rowBytes : zeros.data(), rowBytes, size_t(channels), filtered.data(),
                  scratch.data());
        stream.next_in = filtered.data();
        stream.avail_in = uInt(filtered.size());
        ok = deflate(&stream, Z_NO_FLUSH) == Z_OK;
    }
    ok = ok && deflate(&stream, Z_FINISH) == Z_STREAM_END;
    size_t compressedSize = stream.total_out;
    deflateEnd(&stream);
    if (!ok) return false;

    out.assign(pngSignature, pngSignature + 8);
    appendChunk(out, "IHDR", header, sizeof header);
    appendChunk(out, "IDAT", compressed.data(), compressedSize);
    appendChunk(out, "IEND", nullptr, 0);
    return true;
}

} // namespace

bool Image::savePNG(const char* path) const {
    if (!levels) return false;
    if (format < 1 || format > 4) {
        std::printf("Unsupported png format for %s\n", path);
        return false;
    }
    if (!levels[0] || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> bytes;
    if (!encodePNG(levels[0].get(), uint32_t(width), uint32_t(height), getFormatChannels(format), bytes))
        return false;
    return replaceFile(path, bytes.data(), bytes.size());
}

} // namespace lumtar
