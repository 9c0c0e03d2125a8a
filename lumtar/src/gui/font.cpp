// gui::Font: glyph tables, text measuring and UTF-8 decoding; the loader base that fills a font
// and its texture.
//
// Sections: UTF-8, font, loader.

#include "lumtar/gui/font.h"

#include "lumtar/render/texture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace gui {

// ---- UTF-8 ---------------------------------------------------------------------------------

bool readCodePoint(const char*& text, uint32_t& codePoint) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // Lead bytes follow UTF-8: below 0x80 is one byte, 0xC0 to 0xDF starts two, 0xE0 to 0xEF
    // three, and 0xF0 to 0xF7 four.
    const unsigned lead = bytes[0];
    if (lead == 0) return false;
    int following = 0;
    if (lead < 0x80) {
        codePoint = lead;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        codePoint = lead & 0x1F, following = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        codePoint = lead & 0x0F, following = 2;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        codePoint = lead & 0x07, following = 3;
    } else {
        // Any other lead byte, a stray continuation byte included, yields code point 0 and
        // consumes one byte.
        codePoint = 0;
    }
    // Continuation bytes add their low six bits without their high bits being checked. Example:
    // 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
    for (int i = 1; i <= following; ++i) {
        if (bytes[i] == 0) {
            text += i; // stands on the terminating zero: the text has ended
            return false;
        }
        codePoint = codePoint << 6 | (bytes[i] & 0x3F);
    }
    text += 1 + following;
    return true;
}

// ---- Font ----------------------------------------------------------------------------------

namespace {
// Tables further than this from the asked size are never used.
constexpr int FarSize = 9999;

// A length in table pixels at a scale, truncated as the layout code expects.
int scaled(float value, float scale) { return int(value * scale); }
// The scale from a table to a requested size; a 16-pixel table asked at 24 has scale 1.5.
float scaleOf(const Font::SizeTable& table, int size) { return float(size) / float(table.pixelSize); }
} // namespace

Font::Font() = default;

// Builds just the printable ASCII range 32..126 from the named installed face; a failed build
// leaves the font without tables.
Font::Font(const char* face, int size) {
    SystemFont loader(face);
    loader.addRange(32, 126);
    loader.buildFont(*this, size);
}

Font::~Font() { texture.destroy(); }

const Font::SizeTable* Font::getSizeTable(int size) const {
    const SizeTable* nearest = nullptr;
    int best = FarSize;
    // Picks the nearest table by absolute size difference. Ties keep the earlier table, and null
    // comes back when there are no tables.
    for (const SizeTable& table : sizeTables) {
        const int difference = std::abs(table.pixelSize - size);
        if (difference < best) best = difference, nearest = &table;
    }
    return nearest;
}

int Font::getNearestSize(int size) const {
    const SizeTable* table = getSizeTable(size);
    return table ? table->pixelSize : 0;
}

int Font::getLineHeight(int size) const {
    const SizeTable* table = getSizeTable(size);
    // Example: a table of pixel size 16 with line height 20, asked at size 24, gives int(20 * 1.5)
    // = 30.
    return table ? scaled(float(table->lineHeight), scaleOf(*table, size)) : 0;
}

// Relies on ranges sorted by first code point, as createRanges leaves them. The unsigned
// difference is only a range test once the break has ruled out code points below range.first.
// Unknown code points get an empty rect, so they measure zero.
const Rect& Font::getGlyph(const SizeTable& table, uint32_t codePoint) {
    static const Rect empty;
    for (const GlyphRange& range : table.ranges) {
        if (range.first > codePoint) break;
        if (codePoint - range.first < range.glyphs.size()) return range.glyphs[codePoint - range.first];
    }
    return empty;
}

Point Font::getGlyphSize(uint32_t codePoint, int size) const {
    const SizeTable* table = getSizeTable(size);
    if (!table) return {0, 0};
    const Rect& glyph = getGlyph(*table, codePoint);
    const float s = scaleOf(*table, size);
    return {scaled(float(glyph.width), s), scaled(float(glyph.height), s)};
}

Point Font::measure(const char* text, int size, int length) const {
    // Null or empty text measures 0 by 0, as does a font without tables.
    const SizeTable* table = text && *text ? getSizeTable(size) : nullptr;
    if (!table) return {0, 0};
    const float s = scaleOf(*table, size);
    const int lineHeight = scaled(float(table->lineHeight), s);
    // A zero length still takes one line of height; a negative length measures up to the
    // terminating zero.
    if (length == 0) return {0, lineHeight};
    int width = 0, lineWidth = 0, height = lineHeight;
    uint32_t codePoint = 0;
    // Each newline adds one scaled line height and closes a line, and the width is that of the
    // widest line. Sums are truncated after each glyph. Example: at scale 1.5 with glyphs 5 wide,
    // two glyphs give int(7.5) = 7, then int(7.5 + 7) = 14.
    for (int count = 0; (length < 0 || count < length) && readCodePoint(text, codePoint); ++count) {
        if (codePoint == '\n') {
            height = int(float(table->lineHeight) * s + float(height));
            width = std::max(width, lineWidth);
            lineWidth = 0;
        } else {
            lineWidth = int(float(getGlyph(*table, codePoint).width) * s + float(lineWidth));
        }
    }
    return {std::max(width, lineWidth), height};
}

// ---- Loader --------------------------------------------------------------------------------

namespace {
constexpr int LastCodePoint = 0x10FFFF;
} // namespace

void FontLoader::addRange(int first, int last) {
    // Negative, inverted or beyond-Unicode ranges are dropped without a message.
    if (first < 0 || last < first || last > LastCodePoint) return;
    ranges.emplace_back(first, last);
}

bool FontLoader::buildFont(Font& target, int size) {
    // The target font and an unset table index are recorded before the subclass build runs, so
    // setGlyph fails until addSize.
    font = &target;
    currentTable = -1;
    return build(size);
}

int FontLoader::getTextureSize(int size, int count) {
    // side is the edge of the smallest square grid of count cells, and size * side is rounded up
    // to a power of two. The result is 0 when that would exceed MaxTextureSize. Example: 95 glyphs
    // need a 10 by 10 grid; at size 16 that is 160, giving 256.
    int64_t side = 1;
    while (int64_t(side) * side < count) ++side;
    const int64_t needed = int64_t(size) * side;
    int64_t power = 1;
    while (power < needed && power <= MaxTextureSize) power *= 2;
    return power <= MaxTextureSize ? int(power) : 0;
}

int FontLoader::countGlyphs() const {
    int64_t count = 0;
    // The total is summed in 64 bits and capped at INT32_MAX, so many large ranges cannot overflow
    // the int result.
    for (const auto& [first, last] : ranges) count += last - first + 1;
    return int(std::min<int64_t>(count, INT32_MAX));
}

void FontLoader::addSize(int pixelSize, int lineHeight) {
    Font::SizeTable table;
    table.pixelSize = pixelSize;
    table.lineHeight = lineHeight;
    font->sizeTables.push_back(std::move(table));
    // The new table becomes the one createRanges, setGlyph, createTexture and dropSize work on.
    currentTable = int(font->sizeTables.size()) - 1;
}

void FontLoader::createRanges() {
    // A sorted copy lets getGlyph and setGlyph stop at the first range starting past the code
    // point. stable_sort keeps ranges with the same first code point in the order they were added,
    // and the first added of those wins in lookups.
    std::vector<std::pair<int, int>> ordered = ranges;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Font::SizeTable& table = font->sizeTables[size_t(currentTable)];
    for (const auto& [first, last] : ordered) {
        Font::GlyphRange range;
        range.first = uint32_t(first);
        range.glyphs.resize(size_t(last - first + 1));
        table.ranges.push_back(std::move(range));
    }
}

bool FontLoader::setGlyph(uint32_t codePoint, const Rect& rect) {
    if (currentTable < 0) return false;
    for (Font::GlyphRange& range : font->sizeTables[size_t(currentTable)].ranges) {
        if (range.first > codePoint) break;
        // A code point outside every range is not stored, and false comes back.
        if (codePoint - range.first < range.glyphs.size()) {
            range.glyphs[codePoint - range.first] = rect;
            return true;
        }
    }
    return false;
}

bool FontLoader::createTexture(int width, int height, const uint8_t* pixels) {
    using namespace lumtar;
    if (width <= 0 || height <= 0 || width > MaxTextureSize || height > MaxTextureSize) return false;
    Texture& texture = font->texture;
    // Each build's pixels are stacked below the texture's existing rows, and the texture takes the
    // wider of the two widths.
    const int top = texture.height; // where this build's pixels go
    const int newWidth = std::max(width, texture.width);
    const int newHeight = top + height;
    if (newHeight > MaxTextureSize) return false;

    std::vector<uint8_t> combined;
    // An existing texture is read back, and both images are copied into one buffer of the new
    // size, unused area left zero. The current table's glyph rects are shifted down by the old
    // height; rects of earlier tables keep their rows.
    if (texture.name) {
        // The pixels of the earlier builds stay on top; the new ones go below them.
        combined.assign(size_t(newWidth) * newHeight * 4, 0);
        const std::vector<uint8_t> previous = texture.readPixels();
        for (int y = 0; y < top; ++y)
            std::memcpy(&combined[size_t(y) * newWidth * 4], &previous[size_t(y) * texture.width * 4],
                        size_t(texture.width) * 4);
        for (int y = 0; y < height; ++y)
            std::memcpy(&combined[(size_t(top + y) * newWidth) * 4], pixels + size_t(y) * width * 4,
                        size_t(width) * 4);
        pixels = combined.data();
        for (Font::GlyphRange& range : font->sizeTables[size_t(currentTable)].ranges)
            for (Rect& glyph : range.glyphs) glyph.y += top;
        texture.destroy();
    }
    texture = Texture::create2D(newWidth, newHeight, Texture::RGBA8, pixels, false);
    return true;
}

void FontLoader::dropSize() {
    if (currentTable < 0) return;
    // Removes the table the failing build added, so no partly filled table stays in the font.
    font->sizeTables.erase(font->sizeTables.begin() + currentTable);
    currentTable = -1;
}

} // namespace gui
