// The font loaders: installed system faces, bitmap fonts cut out of PNG images, and the ".ttf"
// stand-in that never builds.
//
// Sections: helpers, system font, bitmap font, FreeType font.

#include "lumtar/gui/font.h"

#include "gui/datafiles.h"
#include "lumtar/core/png.h"
#include "platform/systemfont.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace gui {

// ---- Helpers -------------------------------------------------------------------------------

namespace {

// Copies a name into a fixed field, cut to fit; null gives "".
template <size_t N> void copyField(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text ? text : "");
}

// The pixels of an 8-bit image (grey, grey-alpha, RGB, RGBA or 16-bit grey) as RGBA.
std::vector<uint8_t> expandToRGBA(const uint8_t* pixels, int format, size_t count) {
    std::vector<uint8_t> rgba(count * 4);
    const int bytes = lumtar::getFormatPixelSize(format);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* in = pixels + i * size_t(bytes);
        uint8_t* out = &rgba[i * 4];
        switch (format) {
        case 1:  // grey
        case 10: // 16-bit grey, most significant byte first
            out[0] = out[1] = out[2] = in[0], out[3] = 255;
            break;
        case 2:
            out[0] = out[1] = out[2] = in[0], out[3] = in[1];
            break;
        case 3:
            out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
            break;
        default:
            std::memcpy(out, in, 4);
            break;
        }
    }
    return rgba;
}

} // namespace

// ---- System font ---------------------------------------------------------------------------

SystemFont::SystemFont(const char* name) { copyField(faceName, name); }

bool SystemFont::build(int size) {
    if (ranges.empty()) return false;
    const int side = getTextureSize(size, countGlyphs());
    std::unique_ptr<lumtar::platform::SystemFace> face;
    if (side > 0) face = lumtar::platform::SystemFace::open(faceName, size);
    if (!face) {
        std::printf("Font fail\n");
        return false;
    }
    const int height = face->getHeight();
    addSize(size, height);
    createRanges();

    // Glyphs are laid out in rows of cells, each cell the glyph's advance wide and one line high;
    // a glyph is clipped to its cell so that nothing bleeds into its neighbours when drawn.
    std::vector<uint8_t> coverage(size_t(side) * side);
    int penX = 0, penY = 0;
    lumtar::platform::GlyphBitmap glyph;
    for (const auto& [first, last] : ranges) {
        for (int codePoint = first; codePoint <= last; ++codePoint) {
            face->loadGlyph(uint32_t(codePoint), glyph);
            const int width = glyph.advance;
            if (penX + width > side) penX = 0, penY += height;
            const int left = std::max(penX, 0), right = std::min(penX + width, side);
            const int top = std::max(penY, 0), bottom = std::min(penY + height, side);
            const int originX = penX + glyph.left, originY = penY + face->getAscent() - glyph.top;
            for (int row = std::max(0, top - originY); row < glyph.rows && originY + row < bottom; ++row) {
                const uint8_t* source = glyph.pixels + size_t(row) * size_t(glyph.pitch);
                uint8_t* target = &coverage[size_t(originY + row) * side];
                for (int column = std::max(0, left - originX);
                     column < glyph.width && originX + column < right; ++column)
                    target[originX + column] = std::max(target[originX + column], source[column]);
            }
            setGlyph(uint32_t(codePoint), Rect(penX, penY, width, height));
            penX += width;
        }
    }

    std::vector<uint8_t> texels(coverage.size() * 4, 255);
    for (size_t i = 0; i < coverage.size(); ++i) texels[i * 4 + 3] = coverage[i];
    if (!createTexture(side, side, texels.data())) {
        std::printf("Font fail\n");
        dropSize();
        return false;
    }
    return true;
}

// ---- Bitmap font ---------------------------------------------------------------------------

BitmapFont::BitmapFont(const char* path, const char* characterText) {
    copyField(imagePath, path);
    if (characterText) {
        characters = new char[std::strlen(characterText) + 1];
        std::strcpy(characters, characterText);
    }
}

BitmapFont::~BitmapFont() { delete[] characters; }

bool BitmapFont::build(int size) {
    lumtar::Image image = loadDataImage(imagePath);
    const int bytes = lumtar::getFormatPixelSize(image.format);
    if (!image.levels || !image.levels[0] || bytes == 0 || bytes > 4) {
        std::printf("Failed to load bitmap font '%s'\n", imagePath);
        return false;
    }
    if (size <= 0) return false;
    const int width = image.width, height = image.height;
    uint8_t* pixels = image.levels[0].get();
    auto at = [&](int x, int y) { return pixels + (size_t(y) * width + x) * bytes; };
    uint8_t separator[4];
    std::memcpy(separator, pixels, size_t(bytes));
    auto isSeparator = [&](int x, int y) { return std::memcmp(at(x, y), separator, size_t(bytes)) == 0; };

    // The cell size is the requested size: glyphs draw at the image's own size when drawn at it.
    addSize(size, size);
    ranges.emplace_back(32, 126);
    createRanges();

    // A cell starts at a glyph pixel with separator pixels (or the edge) to its left and above.
    const char* next = characters;
    int cells = 0;
    uint8_t cellColour[4] = {};
    bool ended = false;
    for (int y = 0; y < height && !ended; ++y) {
        for (int x = 0; x < width;) {
            if (isSeparator(x, y) || (x > 0 && !isSeparator(x - 1, y)) || (y > 0 && !isSeparator(x, y - 1))) {
                ++x;
                continue;
            }
            int cellWidth = 1, cellHeight = 1;
            while (x + cellWidth < width && !isSeparator(x + cellWidth, y)) ++cellWidth;
            while (y + cellHeight < height && !isSeparator(x, y + cellHeight)) ++cellHeight;
            if (next && *next == 0) {
                ended = true;
                break;
            }
            const unsigned codePoint = next ? static_cast<unsigned char>(*next++) : 32u + unsigned(cells);
            if (codePoint <= 127 || !next) setGlyph(codePoint, Rect(x, y, cellWidth, cellHeight));
            if (cells++ == 0) std::memcpy(cellColour, at(x, y), size_t(bytes));
            x += cellWidth + 1;
        }
    }

    // Separators take the cells' background colour, so they do not bleed into glyph edges.
    if (cells > 0)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (isSeparator(x, y)) std::memcpy(at(x, y), cellColour, size_t(bytes));

    const std::vector<uint8_t> rgba = expandToRGBA(pixels, image.format, size_t(width) * height);
    if (!createTexture(width, height, rgba.data())) {
        std::printf("Font fail\n");
        dropSize();
        return false;
    }
    return true;
}

// ---- FreeType font -------------------------------------------------------------------------

FreeTypeFont::FreeTypeFont(const char* path) { copyField(filePath, path); }

bool FreeTypeFont::build(int) { return false; }

} // namespace gui
