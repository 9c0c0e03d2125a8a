// DDS reader and writer: the 128-byte header (magic and the fields read or written here), then
// the levels face by face, each face's mips from the largest. The header's sizes and mip count
// are checked against what the image and the data can hold before anything is allocated.

#include "lumtar/core/dds.h"
#include "lumtar/core/file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lumtar {

namespace {

constexpr size_t headerSize = 128;

uint32_t readLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLittle32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

int chooseFormat(uint32_t flags, const uint8_t* fourCC, uint32_t bitCount) {
    // Returns 1, 3, 4 or 5 to 9, or 0 for an unsupported header. Compressed codes map in table
    // order, for example "DXT5" gives 7.
    if (flags == 4) {
        static const char* codes[5] = {"DXT1", "DXT3", "DXT5", "ATI1", "ATI2"};
        for (int i = 0; i < 5; ++i)
            if (std::memcmp(fourCC, codes[i], 4) == 0) return 5 + i;
        return 0;
    }
    if ((flags == 65 || flags == 64) && bitCount == 32) return 4;
    if (flags == 64 && bitCount == 24) return 3;
    if (bitCount == 8) return 1;
    return 0;
}

// The number of levels down to 1 × 1. For example, 256 gives 9 levels and 1 gives 1.
int mipLimit(uint32_t size) {
    int levels = 1;
    while (size >>= 1) ++levels;
    return levels;
}

} // namespace

Image loadDDS(const uint8_t* data, size_t size) {
    if (!data || size < headerSize || std::memcmp(data, "DDS ", 4) != 0) return Image();
    uint32_t height = readLittle32(data + 12), width = readLittle32(data + 16);
    uint32_t depth = readLittle32(data + 24), mips = readLittle32(data + 28);
    uint32_t caps2 = readLittle32(data + 112);
    int format = chooseFormat(readLittle32(data + 80), data + 84, readLittle32(data + 88));
    if (!format) return Image();
    // A volume needs both the volume bit and a nonzero depth, giving type 2. The cube bit gives
    // type 1. Anything else is 0.
    int type = (caps2 & 0x200000) && depth ? 2 : (caps2 & 0x200) ? 1 : 0;
    // Sizes must fit the image's fields, and no chain runs past the 1 x 1 level.
    if (width > 0x7fffffff || height > 0x7fffffff || depth > 0x7fffffff) return Image();
    if (mips > uint32_t(mipLimit(std::max({width, height, depth, 1u})))) return Image();
    int faces = type == 1 ? 6 : 1;
    std::printf("DDS: %d surfaces, %d mipmaps\n", faces, int(mips));

    if (mips == 0) {
        // A header without mip levels: the image keeps its description and holds no level buffers.
        Image image;
        image.type = type, image.format = format, image.width = int(width), image.height = int(height);
        image.depth = int(depth);
        return image;
    }
    // Slots are mip-major, while the file is face-major. For example, in a cube, face 2 at mip 1
    // goes to slot 1 × 6 + 2 = 8.
    LevelArray levels = std::make_unique<LevelBuffer[]>(size_t(faces) * mips);
    size_t pos = headerSize;
    for (int face = 0; face < faces; ++face) {
        for (int mip = 0; mip < int(mips); ++mip) {
            size_t bytes = Image::levelSize(format, int(width) >> mip, int(height) >> mip, int(depth) >> mip);
            // A level larger than the remaining data ends that face's chain, and its slots stay
            // empty.
            if (bytes > size - pos) break;
            levels[mip * faces + face] = LevelBuffer(new uint8_t[bytes]);
            std::memcpy(levels[mip * faces + face].get(), data + pos, bytes);
            pos += bytes;
        }
    }
    return Image(type, format, int(width), int(height), int(depth), int(mips), std::move(levels));
}

Image loadDDS(const char* path) {
    File file(path, File::WholeFile);
    if (!file.data) return Image();
    return loadDDS(reinterpret_cast<const uint8_t*>(file.data), size_t(file.size));
}

bool saveDDS(const Image& image, const char* path) {
    // Saving needs formats 1 to 9 and every level of every face present, so the data section is
    // complete.
    if (!image.levels || image.format < 1 || image.format > 9) return false;
    int faces = image.faces();
    for (int i = 0; i < faces * image.mipCount; ++i)
        if (!image.levels[i]) return false;

    uint8_t header[headerSize] = {};
    std::memcpy(header, "DDS ", 4);
    writeLittle32(header + 4, 124);
    writeLittle32(header + 12, uint32_t(image.height));
    writeLittle32(header + 16, uint32_t(image.width));
    int format = image.format;
    int pixelSize = getFormatPixelSize(format);
    uint32_t flags;
    // Block-compressed formats store the top level's byte size at offset 20. Others store a row
    // pitch rounded up to 4 bytes, for example width 5 at 3 bytes per pixel gives 15, which
    // becomes 16.
    if (getFormatBlockSize(format)) {
        flags = 0x81007;
        writeLittle32(header + 20,
                      uint32_t(Image::levelSize(format, image.width, image.height, image.depth)));
    } else {
        flags = 0x100F;
        writeLittle32(header + 20, uint32_t((image.width * pixelSize + 3) / 4 * 4));
    }
    if (image.type == 2) {
        flags |= 0x800000;
        writeLittle32(header + 24, uint32_t(image.depth));
    }
    if (image.mipCount) {
        flags |= 0x20000;
        writeLittle32(header + 28, image.mipCount);
    }
    writeLittle32(header + 8, flags);

    writeLittle32(header + 76, 32);
    // Indexed by format, for formats 1 to 9. Formats 5 to 9 all mark a fourCC, which the codes
    // table below supplies.
    static const uint32_t pixelFlags[10] = {0, 0x20000, 0x20001, 64, 65, 4, 4, 4, 4, 4};
    writeLittle32(header + 80, pixelFlags[format]);
    if (format >= 5) {
        static const char* codes[5] = {"DXT1", "DXT3", "DXT5", "ATI1", "ATI2"};
        std::memcpy(header + 84, codes[format - 5], 4);
    } else {
        writeLittle32(header + 88, uint32_t(8 * pixelSize));
        if (format <= 2) {
            writeLittle32(header + 92, 0xFF);
            if (format == 2) writeLittle32(header + 104, 0xFF00);
        } else {
            writeLittle32(header + 92, 0x00FF0000);
            writeLittle32(header + 96, 0x0000FF00);
            writeLittle32(header + 100, 0x000000FF);
            if (format == 4) writeLittle32(header + 104, 0xFF000000);
        }
    }
    uint32_t caps = 0x1000, caps2 = 0;
    if (image.type == 1) caps |= 0x8, caps2 = 0x200 | 0xFC00;
    if (image.type == 2) caps |= 0x8, caps2 = 0x200000;
    if (image.mipCount > 1) caps |= 0x400008;
    writeLittle32(header + 108, caps);
    writeLittle32(header + 112, caps2);

    std::vector<uint8_t> bytes(header, header + headerSize);
    // Written face by face, each face's mips from the largest, in the order loadDDS reads them
    // back.
    for (int face = 0; face < faces; ++face)
        for (int mip = 0; mip < image.mipCount; ++mip) {
            const uint8_t* level = image.levels[mip * faces + face].get();
            bytes.insert(bytes.end(), level,
                         level + Image::levelSize(format, image.width >> mip, image.height >> mip,
                                                  image.depth >> mip));
        }
    // replaceFile writes a ".tmp" file and renames it over the path, so a failed save leaves the
    // old file in place.
    return replaceFile(path, bytes.data(), bytes.size());
}

} // namespace lumtar
