#pragma once
// lumtar::Image: a decoded image in memory (2D, cube map or volume) with its chain of mip
// levels, as the PNG and DDS readers produce it and the texture upload consumes it; the image
// operations (vertical flip, conversion between formats) and the block (BC1 to BC5) decoders.
//
// Formats 1 to 9 carry the numbers of the engine's texture formats:
//   1 R8, 2 RG8, 3 RGB8, 4 RGBA8, 5 BC1, 6 BC2, 7 BC3, 8 BC4, 9 BC5,
//   10 16-bit grey (most significant byte first), 11 and 12 single 2- and 4-byte elements.
// Level (face f, mip m) lives at levels[m * faces + f]; a cube map has six faces.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumtar {

using LevelBuffer = std::unique_ptr<uint8_t[]>;
using LevelArray = std::unique_ptr<LevelBuffer[]>;

class Image {
public:
    int32_t type = 0; // 0 2D, 1 cube map, 2 volume, 3 2D array
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    uint8_t mipCount = 0;
    LevelArray levels;

    Image() = default;
    // Adopts the given level array; without one, allocates zero-filled levels sized for every mip.
    Image(int type, int format, int width, int height, int depth, int mipCount, LevelArray levels = nullptr);
    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;

    // A 2D image of one level holding the given pixels, or zeros when there are none.
    static Image create2D(int format, int width, int height, LevelBuffer data = nullptr);

    int faces() const { return levels ? (type == 1 ? 6 : 1) : 0; }
    // Hands the level buffer out and clears its slot; null outside the level array.
    LevelBuffer releaseLevel(int face, int mip);

    // Turns one level of this image's format upside down in place.
    void flipLevel(uint8_t* data, int width, int height, int depth) const;
    // Flips every level; a cube map also exchanges its faces 2 and 3 (top and bottom).
    void flipVertical();

    // The level in the target format, its channels picked by the letters of mapping ("rgba"
    // when null); null for a block target.
    LevelBuffer convertLevel(const uint8_t* data, int width, int height, int depth, int targetFormat,
                             const char* mapping) const;
    // Every level converted; an empty image for a block target or when a level fails.
    Image convert(int targetFormat, const char* mapping) const;

    // Writes face 0, mip 0 of a format 1 to 4 image as a PNG file; false when nothing was written.
    bool savePNG(const char* path) const;

    // Bytes of one level of the given size in a format (blocks rounded up; depth counts slices).
    static size_t levelSize(int format, int width, int height, int depth);
};

// Element kind of a format: 1 byte, 0 block, 2, 3, 4 for formats 10, 11, 12; 0 outside 1 to 12.
int getFormatElementType(int format);
// Bytes per pixel of a pixel format; 0 for block formats and unknown ones.
int getFormatPixelSize(int format);
// Channels of a pixel, decoded for block formats.
int getFormatChannels(int format);
// Bytes per 4x4 block of BC1 to BC5; 0 for the rest.
int getFormatBlockSize(int format);
// Index of channel 'r', 'g', 'b' or 'a' in a pixel of the format, or -1.
int getChannelIndex(int format, char channel);

// A little-endian 5:6:5 colour widened to 8-bit red, green and blue.
void decodeRGB565(const uint8_t* bytes, uint8_t* rgb);
// The four RGB colours (12 bytes) of a colour block from its two end colours.
void decodeDXTColourBlock(uint16_t colour0, uint16_t colour1, uint8_t* table);
// The eight values of an alpha block from its two end values.
void decodeDXTAlphaBlock(uint8_t alpha0, uint8_t alpha1, uint8_t* table);
// Decodes alpha blocks (BC3 alpha, BC4, BC5 halves) into one channel of an image of
// blocksAcross x 4 by blocksDown x 4 pixels; blockStride is the bytes from one block to the next.
void decodeAlphaBlocks(const uint8_t* blocks, int blocksAcross, int blocksDown, int blockStride,
                       uint8_t* output, int outputPixelBytes);
// Decodes colour blocks (BC1, BC2 and BC3 colour) into the first three channels of an image of
// blocksAcross x 4 by blocksDown x 4 pixels.
void decodeColourBlocks(const uint8_t* blocks, int blocksAcross, int blocksDown, int blockStride,
                        uint8_t* output, int outputPixelBytes);

} // namespace lumtar
