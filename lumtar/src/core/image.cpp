// The image type and its operations.
//
//   1. format tables       element kinds, pixel and block sizes, channel letters
//   2. construction        level allocation, create2D, releaseLevel
//   3. block decoding      565 colours, colour and alpha tables, whole-level decoders
//   4. flipping            pixel rows, block rows and the rows inside each block
//   5. conversion          decode blocks, then pick channels by letter
//
// Every level buffer holds levelSize() bytes for its mip: levels of thin images and of block
// formats smaller than a block still hold whole rows and whole blocks, so flip and conversion
// never step outside them.

#include "lumtar/core/image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace lumtar {

// ---- 1. format tables ----

int getFormatElementType(int format) {
    // Element kind of each format number. Block formats 5 to 9 and anything outside 1 to 12 give
    // 0, which convertLevel refuses as a target.
    static const int kinds[13] = {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 2, 3, 4};
    return format >= 1 && format <= 12 ? kinds[format] : 0;
}

int getFormatPixelSize(int format) {
    // Bytes per pixel. Block formats 5 to 9 give 0 here; levelSize and flipLevel size them by
    // block instead.
    static const int sizes[13] = {0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 2, 2, 4};
    return format >= 1 && format <= 12 ? sizes[format] : 0;
}

int getFormatChannels(int format) {
    static const int channels[13] = {0, 1, 2, 3, 4, 3, 4, 4, 1, 2, 1, 1, 1};
    return format >= 1 && format <= 12 ? channels[format] : 0;
}

// Bytes per 4x4 block: 8 for formats 5 and 8, 16 for 6, 7 and 9, and 0 for formats that are not
// block formats.
int getFormatBlockSize(int format) {
    switch (format) {
    case 5:
    case 8:
        return 8;
    case 6:
    case 7:
    case 9:
        return 16;
    default:
        return 0;
    }
}

// Only formats 1 to 4 have channel letters. Format 2 has two channels, so 'a' is its second byte;
// format 3 has no alpha.
int getChannelIndex(int format, char channel) {
    switch (channel) {
    case 'r':
        return format >= 1 && format <= 4 ? 0 : -1;
    case 'g':
        return format >= 2 && format <= 4 ? 1 : -1;
    case 'b':
        return format >= 3 && format <= 4 ? 2 : -1;
    case 'a':
        return format == 2 ? 1 : format == 4 ? 3 : -1;
    default:
        return -1;
    }
}

// Saturates instead of wrapping, so sizes claimed by a file compare as too large, never as small.
size_t Image::levelSize(int format, int width, int height, int depth) {
    // Dimensions below 1 count as 1. For block format 5 at 10x6, the level is 3 by 2 blocks of 8
    // bytes, which is 48. Format 4 at 10x6 is 4 x 10 x 6 = 240 bytes.
    size_t w = size_t(std::max(width, 1)), h = size_t(std::max(height, 1)), d = size_t(std::max(depth, 1));
    size_t unit = size_t(getFormatPixelSize(format));
    if (int block = getFormatBlockSize(format)) w = (w + 3) / 4, h = (h + 3) / 4, unit = size_t(block);
    size_t size = unit;
    for (size_t factor : {w, h, d})
        if (__builtin_mul_overflow(size, factor, &size)) return SIZE_MAX;
    return size;
}

// Halves with flooring per mip, never going below 1: width 10 is 2 at mip 2 and 1 at mip 4.
static int mipDimension(int size, int mip) { return std::max(size >> mip, 1); }

// ---- 2. construction ----

Image::Image(int type, int format, int width, int height, int depth, int mipCount, LevelArray levels)
    : type(type), format(format), width(width), height(height), depth(depth), mipCount(uint8_t(mipCount)),
      levels(std::move(levels)) {
    // Levels handed in are taken as they are, with no size check. Zeroed buffers are allocated
    // only when none are given.
    if (this->levels) return;
    // Type 1 gets six buffers per mip. Buffers are stored mip-major at index mip x faces + face,
    // an order every other method here relies on.
    int faces = type == 1 ? 6 : 1;
    this->levels = std::make_unique<LevelBuffer[]>(size_t(faces) * this->mipCount);
    for (int mip = 0; mip < this->mipCount; ++mip) {
        size_t size =
            levelSize(format, mipDimension(width, mip), mipDimension(height, mip), mipDimension(depth, mip));
        for (int face = 0; face < faces; ++face)
            this->levels[mip * faces + face] = LevelBuffer(new uint8_t[size]());
    }
}

Image Image::create2D(int format, int width, int height, LevelBuffer data) {
    // A null buffer is replaced by a zeroed one of levelSize bytes. A given buffer is taken
    // without a size check.
    if (!data) data = LevelBuffer(new uint8_t[levelSize(format, width, height, 1)]());
    LevelArray levels = std::make_unique<LevelBuffer[]>(1);
    levels[0] = std::move(data);
    return Image(0, format, width, height, 1, 1, std::move(levels));
}

// Moves the buffer out and leaves a null slot. Afterwards flipLevel skips that level, and convert
// returns an empty Image because convertLevel refuses null data. Returns null for an out-of-range
// face or mip.
LevelBuffer Image::releaseLevel(int face, int mip) {
    if (face < 0 || face >= faces() || mip < 0 || mip >= mipCount) return nullptr;
    return std::move(levels[mip * faces() + face]);
}

// ---- 3. block decoding ----

void decodeRGB565(const uint8_t* bytes, uint8_t* rgb) {
    // Red is the top 5 bits, green the middle 6 and blue the low 5. Each is scaled to 0-255 as
    // value x 255 / max, truncated; for example, 5-bit 16 becomes 16 x 255 / 31 = 131.
    unsigned c = unsigned(bytes[0]) | unsigned(bytes[1]) << 8;
    rgb[0] = uint8_t((c >> 11) * 255 / 31);
    rgb[1] = uint8_t(((c >> 5) & 63) * 255 / 63);
    rgb[2] = uint8_t((c & 31) * 255 / 31);
}

// BC1 always decodes with four opaque colours, whatever the order of the end colours.
void decodeDXTColourBlock(uint16_t colour0, uint16_t colour1, uint8_t* table) {
    // Repacks the two colours as little-endian bytes for decodeRGB565. The table is four RGB
    // triples: the end colours at bytes 0 and 3, then blends weighted two-thirds and one-third
    // toward the first. With red ends 255 and 0, entries 2 and 3 get 170 and 85.
    uint8_t bytes[4] = {uint8_t(colour0), uint8_t(colour0 >> 8), uint8_t(colour1), uint8_t(colour1 >> 8)};
    decodeRGB565(bytes, table);
    decodeRGB565(bytes + 2, table + 3);
    for (int c = 0; c < 3; ++c) {
        table[6 + c] = uint8_t((2 * table[c] + table[3 + c]) / 3);
        table[9 + c] = uint8_t((table[c] + 2 * table[3 + c]) / 3);
    }
}

// Eight alpha levels. When alpha0 > alpha1 there are six interpolated steps; otherwise four, plus
// fixed 0 and 255. For example, alpha0 255 and alpha1 0 give table[2] = 6 x 255 / 7 = 218.
void decodeDXTAlphaBlock(uint8_t alpha0, uint8_t alpha1, uint8_t* table) {
    int a0 = alpha0, a1 = alpha1;
    table[0] = alpha0;
    table[1] = alpha1;
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) table[1 + i] = uint8_t(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (int i = 1; i <= 4; ++i) table[1 + i] = uint8_t(((5 - i) * a0 + i * a1) / 5);
        table[6] = 0;
        table[7] = 255;
    }
}

// After the caller's shift by 16, the low 48 bits hold sixteen 3-bit indices, first pixel lowest.
static uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v; // the engine runs on little-endian machines only, as the block layouts are
}

// Writes one byte per pixel, outputPixelBytes apart, so a caller picks the channel by offsetting
// output. blockStride of 16 skips the second half of a two-channel block. The output is
// blocksAcross x 4 pixels wide, and indices are consumed x-fastest within each row.
void decodeAlphaBlocks(const uint8_t* blocks, int blocksAcross, int blocksDown, int blockStride,
                       uint8_t* output, int outputPixelBytes) {
    size_t rowStride = size_t(blocksAcross) * 4 * size_t(outputPixelBytes);
    uint8_t table[8];
    for (int by = 0; by < blocksDown; ++by) {
        for (int bx = 0; bx < blocksAcross; ++bx, blocks += blockStride) {
            decodeDXTAlphaBlock(blocks[0], blocks[1], table);
            uint64_t bits = load64(blocks) >> 16;
            uint8_t* out = output + by * 4 * rowStride + size_t(bx) * 4 * outputPixelBytes;
            for (int y = 0; y < 4; ++y, out += rowStride) {
                uint8_t* p = out;
                for (int x = 0; x < 4; ++x, bits >>= 3, p += outputPixelBytes) *p = table[bits & 7];
            }
        }
    }
}

// Writes only the first three bytes of each output pixel. Each block row's indices are one byte, 2
// bits per pixel, with the leftmost pixel in the low bits.
void decodeColourBlocks(const uint8_t* blocks, int blocksAcross, int blocksDown, int blockStride,
                        uint8_t* output, int outputPixelBytes) {
    size_t rowStride = size_t(blocksAcross) * 4 * size_t(outputPixelBytes);
    uint8_t table[12];
    for (int by = 0; by < blocksDown; ++by) {
        for (int bx = 0; bx < blocksAcross; ++bx, blocks += blockStride) {
            decodeDXTColourBlock(uint16_t(blocks[0] | blocks[1] << 8), uint16_t(blocks[2] | blocks[3] << 8),
                                 table);
            uint8_t* out = output + by * 4 * rowStride + size_t(bx) * 4 * outputPixelBytes;
            for (int y = 0; y < 4; ++y, out += rowStride) {
                unsigned indices = blocks[4 + y];
                uint8_t* p = out;
                for (int x = 0; x < 4; ++x, indices >>= 2, p += outputPixelBytes) {
                    const uint8_t* c = table + 3 * (indices & 3);
                    p[0] = c[0];
                    p[1] = c[1];
                    p[2] = c[2];
                }
            }
        }
    }
}

// BC2 and BC3 blocks straight into RGBA pixels, colour and alpha of a block in one pass.
static void decodeColourAlphaBlocks(const uint8_t* blocks, int blocksAcross, int blocksDown, uint8_t* output,
                                    bool explicitAlpha) {
    size_t rowStride = size_t(blocksAcross) * 16;
    uint8_t table[12], alphaTable[8], alpha[16];
    for (int by = 0; by < blocksDown; ++by) {
        for (int bx = 0; bx < blocksAcross; ++bx, blocks += 16) {
            // Each nibble times 17 spreads 0-15 over 0-255: 15 becomes 255 and 8 becomes 136.
            if (explicitAlpha) { // 4 bits a pixel, low nibble first, widened by 17
                for (int i = 0; i < 8; ++i) {
                    alpha[2 * i] = uint8_t((blocks[i] & 15) * 17);
                    alpha[2 * i + 1] = uint8_t((blocks[i] >> 4) * 17);
                }
            } else {
                decodeDXTAlphaBlock(blocks[0], blocks[1], alphaTable);
                uint64_t bits = load64(blocks) >> 16;
                for (int i = 0; i < 16; ++i, bits >>= 3) alpha[i] = alphaTable[bits & 7];
            }
            // In these 16-byte blocks the alpha half comes first and the colour block sits at byte
            // 8.
            const uint8_t* colour = blocks + 8;
            decodeDXTColourBlock(uint16_t(colour[0] | colour[1] << 8), uint16_t(colour[2] | colour[3] << 8),
                                 table);
            // Each table colour is packed as r | g << 8 | b << 16, so a pixel only needs its alpha
            // ORed into the top byte.
            uint32_t colours[4];
            for (int i = 0; i < 4; ++i)
                colours[i] = uint32_t(table[3 * i]) | uint32_t(table[3 * i + 1]) << 8 |
                             uint32_t(table[3 * i + 2]) << 16;
            // The output is always 4 bytes a pixel here, so a block row is blocksAcross x 16 bytes
            // wide.
            uint8_t* out = output + size_t(by) * 4 * rowStride + size_t(bx) * 16;
            for (int y = 0; y < 4; ++y, out += rowStride) {
                unsigned indices = colour[4 + y];
                for (int x = 0; x < 4; ++x, indices >>= 2) {
                    uint32_t pixel = colours[indices & 3] | uint32_t(alpha[4 * y + x]) << 24;
                    std::memcpy(out + 4 * x, &pixel, 4); // little-endian: bytes r, g, b, a
                }
            }
        }
    }
}

// One slice of whole blocks into a pixel buffer of blocksAcross x 4 by blocksDown x 4 pixels in
// decodedFormat (3 for BC1, 4 for BC2 and BC3, 1 for BC4, 2 or 3 for BC5).
static void decodeBlockSlice(int format, const uint8_t* blocks, int across, int down, uint8_t* out,
                             int decodedFormat) {
    // Formats 6 and 7 ignore this and always write 4 bytes a pixel.
    int bpp = getFormatPixelSize(decodedFormat);
    switch (format) {
    case 5:
        decodeColourBlocks(blocks, across, down, 8, out, bpp);
        break;
    case 6:
        decodeColourAlphaBlocks(blocks, across, down, out, true);
        break;
    case 7:
        decodeColourAlphaBlocks(blocks, across, down, out, false);
        break;
    case 8:
        decodeAlphaBlocks(blocks, across, down, 8, out, bpp);
        break;
    case 9:
        // Each 16-byte block holds two alpha-style blocks. The first fills byte 0 of every pixel,
        // and the second, offset by 8 bytes in the input and 1 byte in the output, fills byte 1.
        decodeAlphaBlocks(blocks, across, down, 16, out, bpp);
        decodeAlphaBlocks(blocks + 8, across, down, 16, out + 1, bpp);
        if (decodedFormat == 3) {
            // A normal map's third component rebuilt from the first two.
            size_t pixels = size_t(across) * down * 16;
            for (size_t i = 0; i < pixels; ++i, out += 3) {
                float x = out[0] / 255.0f, y = out[1] / 255.0f;
                float rest = 1.0f - (x * x + y * y);
                out[2] = rest < 0.0f ? 0 : uint8_t(255.0f * std::sqrt(rest));
            }
        }
        break;
    default:
        break;
    }
}

// ---- 4. flipping ----

// Reverses the four 12-bit index rows of an alpha block (bytes 2 to 7).
static void flipAlphaBlock(uint8_t* block) {
    // Six index bytes hold four 12-bit pixel rows. Row 0 moves to row 3, row 1 to row 2, and so
    // on, so the alpha end values in bytes 0 and 1 stay untouched.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    uint64_t flipped = 0;
    for (int row = 0; row < 4; ++row) flipped |= ((bits >> (12 * row)) & 0xfff) << (12 * (3 - row));
    for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(flipped >> (8 * i));
}

// A colour block's index rows are bytes 4 to 7, one byte per row, so two swaps reverse them.
static void flipColourBlock(uint8_t* block) {
    std::swap(block[4], block[7]);
    std::swap(block[5], block[6]);
}

static void flipInsideBlock(int format, uint8_t* block) {
    switch (format) {
    case 5:
        flipColourBlock(block);
        break;
    case 6:
        // Explicit alpha uses two bytes per row in bytes 0 to 7. Rows 0 and 3 swap as byte pairs
        // (0,1) and (6,7); rows 1 and 2 swap as (2,3) and (4,5).
        std::swap(block[0], block[6]);
        std::swap(block[1], block[7]);
        std::swap(block[2], block[4]);
        std::swap(block[3], block[5]);
        flipColourBlock(block + 8);
        break;
    case 7:
        flipAlphaBlock(block);
        flipColourBlock(block + 8);
        break;
    case 8:
        flipAlphaBlock(block);
        break;
    case 9:
        flipAlphaBlock(block);
        flipAlphaBlock(block + 8);
        break;
    default:
        break;
    }
}

// Swaps through a 256-byte stack buffer in chunks, so rows of any length work without a heap
// buffer.
static void swapRows(uint8_t* a, uint8_t* b, size_t size) {
    uint8_t tmp[256];
    while (size) {
        size_t n = std::min(size, sizeof tmp);
        std::memcpy(tmp, a, n);
        std::memcpy(a, b, n);
        std::memcpy(b, tmp, n);
        a += n, b += n, size -= n;
    }
}

// Block formats swap whole block rows, then reverse the pixel rows inside every block, including a
// middle row that does not move. Slices sit one after another, each rows x row bytes in size,
// matching levelSize.
void Image::flipLevel(uint8_t* data, int width, int height, int depth) const {
    if (!data) return;
    width = std::max(width, 1), height = std::max(height, 1), depth = std::max(depth, 1);
    if (int block = getFormatBlockSize(format)) {
        size_t row = size_t((width + 3) / 4) * block;
        int rows = (height + 3) / 4;
        for (int slice = 0; slice < depth; ++slice) {
            uint8_t* base = data + size_t(slice) * rows * row;
            // With an odd count the middle row stays in place; the next loop still flips the rows
            // inside its blocks.
            for (int r = 0; r < rows / 2; ++r) swapRows(base + r * row, base + (rows - 1 - r) * row, row);
            for (size_t i = 0; i < size_t(rows) * row; i += block) flipInsideBlock(format, base + i);
        }
        return;
    }
    size_t row = size_t(width) * getFormatPixelSize(format);
    for (int slice = 0; slice < depth; ++slice) {
        uint8_t* base = data + size_t(slice) * height * row;
        for (int r = 0; r < height / 2; ++r) swapRows(base + r * row, base + (height - 1 - r) * row, row);
    }
}

// Flips every face of every mip. For six-face images it also swaps face buffers 2 and 3 of each
// mip. The faceCount check skips everything when there are no faces.
void Image::flipVertical() {
    int faceCount = faces();
    for (int mip = 0; mip < mipCount && faceCount; ++mip) {
        for (int face = 0; face < faceCount; ++face)
            flipLevel(levels[mip * faceCount + face].get(), mipDimension(width, mip),
                      mipDimension(height, mip), mipDimension(depth, mip));
        if (faceCount == 6) std::swap(levels[mip * 6 + 2], levels[mip * 6 + 3]);
    }
}

// ---- 5. conversion ----

// Source channel for a letter; the 2- and 4-byte element formats give their first byte to 'r'.
static int sourceChannel(int format, char letter) {
    // Formats 10 to 12 map only 'r', to byte 0; for example, format 11 gives its first of two
    // bytes.
    if (format >= 10 && format <= 12) return letter == 'r' ? 0 : -1;
    return getChannelIndex(format, letter);
}

LevelBuffer Image::convertLevel(const uint8_t* data, int width, int height, int depth, int targetFormat,
                                const char* mapping) const {
    int targetSize = getFormatPixelSize(targetFormat);
    // Refuses null data, and any target with no pixel size or element kind, which includes every
    // block format.
    if (!data || targetSize == 0 || getFormatElementType(targetFormat) == 0) return nullptr;
    width = std::max(width, 1), height = std::max(height, 1), depth = std::max(depth, 1);
    int targetChannels = getFormatChannels(targetFormat);
    // A null mapping, or one whose first targetChannels letters match "rgba", counts as identity.
    // For example, target 3 with "rgb" or "rgbx" qualifies. Identity only shortcuts the decoded
    // path, and only when the decoded format already equals the target.
    bool identity = !mapping || std::strncmp(mapping, "rgba", size_t(targetChannels)) == 0;
    size_t pixels = size_t(width) * height * depth;

    int sourceFormat = format;
    const uint8_t* source = data;
    LevelBuffer decoded;
    if (getFormatBlockSize(format)) {
        // Block format 5 decodes to format 3 and format 8 to format 1. Format 9 decodes to 3 when
        // the target has more than two channels, else to 2. Formats 6 and 7 decode to 4.
        sourceFormat = format == 5 ? 3 : format == 8 ? 1 : format == 9 ? (targetChannels > 2 ? 3 : 2) : 4;
        int bpp = getFormatPixelSize(sourceFormat);
        int across = (width + 3) / 4, down = (height + 3) / 4;
        size_t sliceBlocks = size_t(across) * down * getFormatBlockSize(format);
        decoded = LevelBuffer(new uint8_t[pixels * bpp]);
        // At 10x6 this is false: blocks decode into a 12x8 padded slice, and each of the 6 rows
        // copies its first 10 pixels out.
        bool whole = width % 4 == 0 && height % 4 == 0;
        // Partial edge blocks decode into a padded slice and are cropped to the level's size.
        LevelBuffer padded(whole ? nullptr : new uint8_t[size_t(across) * down * 16 * bpp]);
        for (int slice = 0; slice < depth; ++slice) {
            uint8_t* out = decoded.get() + size_t(slice) * width * height * bpp;
            decodeBlockSlice(format, data + slice * sliceBlocks, across, down, whole ? out : padded.get(),
                             sourceFormat);
            if (!whole)
                for (int y = 0; y < height; ++y)
                    std::memcpy(out + size_t(y) * width * bpp, padded.get() + size_t(y) * across * 4 * bpp,
                                size_t(width) * bpp);
        }
        // The decoded buffer is already in the target layout, so it is returned without another
        // copy.
        if (sourceFormat == targetFormat && identity) return decoded;
        source = decoded.get();
    }

    int sourceSize = getFormatPixelSize(sourceFormat);
    int sourceChannels = getFormatChannels(sourceFormat);
    int pick[4];
    // Channel i takes the letter at position i of the mapping. A missing or unknown letter, or a
    // source channel the format lacks, gives -1, and that channel is written as 0. For example,
    // source 4 with target 1 and mapping "a" picks byte 3.
    for (int i = 0; i < targetChannels; ++i) {
        const char* letters = mapping ? mapping : "rgba";
        char letter = i < int(std::strlen(letters)) ? letters[i] : 0;
        int index = sourceChannel(sourceFormat, letter);
        pick[i] = index >= 0 && index < sourceChannels ? index : -1;
    }
    LevelBuffer result(new uint8_t[pixels * targetSize]);
    uint8_t* out = result.get();
    for (size_t p = 0; p < pixels; ++p, source += sourceSize, out += targetSize) {
        for (int i = 0; i < targetChannels; ++i) out[i] = pick[i] >= 0 ? source[pick[i]] : 0;
        // Targets 10 to 12 have more bytes than channels, so the trailing bytes are zeroed; target
        // 12 copies one byte and clears three.
        for (int i = targetChannels; i < targetSize; ++i) out[i] = 0;
    }
    return result;
}

Image Image::convert(int targetFormat, const char* mapping) const {
    // Any target with no pixel size, including block formats, gives a default Image.
    if (getFormatPixelSize(targetFormat) == 0) return Image();
    // With no buffers, the result carries the target format and the same shape, also without
    // buffers.
    if (!levels) {
        Image empty;
        empty.type = type, empty.format = targetFormat, empty.width = width, empty.height = height;
        empty.depth = depth, empty.mipCount = mipCount;
        return empty;
    }
    int faceCount = faces();
    LevelArray converted = std::make_unique<LevelBuffer[]>(size_t(faceCount) * mipCount);
    for (int mip = 0; mip < mipCount; ++mip) {
        for (int face = 0; face < faceCount; ++face) {
            int i = mip * faceCount + face;
            converted[i] = convertLevel(levels[i].get(), mipDimension(width, mip), mipDimension(height, mip),
                                        mipDimension(depth, mip), targetFormat, mapping);
            // A single level that fails to convert discards the whole result.
            if (!converted[i]) return Image();
        }
    }
    // Passing the filled array stops the constructor from allocating zeroed levels.
    return Image(type, targetFormat, width, height, depth, mipCount, std::move(converted));
}

} // namespace lumtar
