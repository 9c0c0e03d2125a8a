#pragma once
// gui::Font, a font face rasterised into one RGBA texture (white glyphs, coverage in alpha), with
// a glyph table for every pixel size that was built; and the font loaders that fill it.
//
// A glyph is a whole cell of the texture: its width is also its advance, with no bearing and no
// kerning. Text at size S uses the table whose pixel size is nearest to S, scaled by S divided by
// that pixel size. Texts are UTF-8.
//
// Loaders live for one build: made, given their code-point ranges, built into a font, deleted.
// SystemFont renders an installed face, BitmapFont cuts glyph cells out of a PNG image whose cells
// are separated by lines of the colour of its top-left pixel, FreeTypeFont stands for ".ttf"
// sources and never builds. Each build that succeeds adds its pixels to the font's texture below
// those of the builds before it, so every face of a font draws from the one texture.

#include "lumtar/gui/geometry.h"
#include "lumtar/render/texture.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace gui {

// Reads the code point at text and moves text past it. A byte below 0x80 stands for itself; the
// lead bytes 0xC0-0xDF, 0xE0-0xEF and 0xF0-0xF7 take one, two and three continuation bytes (not
// validated); any other byte is code point 0. False at the end of the text, which a sequence cut
// off by the terminating zero also is.
bool readCodePoint(const char*& text, uint32_t& codePoint);

class Font {
public:
    struct GlyphRange {
        uint32_t first = 0;
        std::vector<Rect> glyphs; // one per code point from first on, in texture pixels
    };

    struct SizeTable {
        int pixelSize = 0;
        int lineHeight = 0;
        std::vector<GlyphRange> ranges; // ascending first code points
    };

    // An empty font, for loaders to build.
    Font();
    // A system face at one size with the printable ASCII range (32 to 126).
    Font(const char* face, int size);
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    // Deletes the texture.
    ~Font();

    // The table whose pixel size is nearest to size (the earlier on a tie); null when none is
    // nearer than 9999.
    const SizeTable* getSizeTable(int size) const;
    // That table's pixel size, or 0.
    int getNearestSize(int size) const;
    // The height of a line at size, or 0.
    int getLineHeight(int size) const;
    // The glyph of a code point in a table; a shared empty rect when no range holds it.
    static const Rect& getGlyph(const SizeTable& table, uint32_t codePoint);
    // Width and height of a glyph drawn at size; (0, 0) without a table.
    Point getGlyphSize(uint32_t codePoint, int size) const;
    // Width and height of a text at size, over its first length code points (newlines count);
    // length 0 measures an empty line, a negative length the whole text.
    Point measure(const char* text, int size, int length = -1) const;

    const std::vector<SizeTable>& getSizeTables() const { return sizeTables; }
    // The GL texture the glyph rects refer to; 0 before the first successful build.
    uint32_t getTexture() const { return texture.name; }
    int getTextureWidth() const { return texture.width; }
    int getTextureHeight() const { return texture.height; }

private:
    friend class FontLoader;

    std::vector<SizeTable> sizeTables;
    lumtar::Texture texture; // RGBA8, owned
};

class FontLoader {
public:
    FontLoader() = default;
    FontLoader(const FontLoader&) = delete;
    FontLoader& operator=(const FontLoader&) = delete;
    virtual ~FontLoader() = default;

    // Adds the code points first to last; a range running backwards or outside Unicode is ignored.
    void addRange(int first, int last);
    // Builds the loader's face at a pixel size into the font; true when the font got a table.
    bool buildFont(Font& font, int size);

    // The largest side a font texture may grow to.
    static constexpr int MaxTextureSize = 4096;

    // The side of the square texture for count glyphs at size: the smallest power of two not
    // below size times the rounded-up square root of count (256 for the 95 printable ASCII code
    // points at 24); 0 when it would exceed MaxTextureSize.
    static int getTextureSize(int size, int count);

    // The code points of all ranges together (overlaps counted twice), and the number of ranges.
    int countGlyphs() const;
    size_t getRangeCount() const { return ranges.size(); }

protected:
    virtual bool build(int size) = 0;

    // Appends a table to the target font and makes it the current one.
    void addSize(int pixelSize, int lineHeight);
    // Gives the current table one range of empty glyphs per loader range, ordered by first code
    // point (so a range given ahead of a lower one hides nothing).
    void createRanges();
    // Stores a glyph rect in the current table; false when no range holds the code point.
    bool setGlyph(uint32_t codePoint, const Rect& rect);
    // Puts the RGBA pixels of the current table into the font's texture: the first build makes
    // the texture, later ones append theirs below it and move their glyph rects with them. False
    // (the texture unchanged) when the texture would grow past MaxTextureSize.
    bool createTexture(int width, int height, const uint8_t* pixels);
    // Takes back the current table after a build that failed half-way.
    void dropSize();

    std::vector<std::pair<int, int>> ranges;
    Font* font = nullptr;
    int currentTable = -1;
};

// An installed face by family name.
class SystemFont : public FontLoader {
public:
    explicit SystemFont(const char* faceName);

protected:
    bool build(int size) override;

private:
    char faceName[32];
};

// Glyph cells cut out of a PNG image from the data folders (the resource hub's file index, or the
// working folder when there is no hub); the optional characters text gives the code point of each
// cell in order (a byte above 127 gives none), else the cells stand for 32, 33 and on.
class BitmapFont : public FontLoader {
public:
    BitmapFont(const char* imagePath, const char* characters);
    ~BitmapFont() override;

protected:
    bool build(int size) override;

private:
    char imagePath[128];
    char* characters = nullptr; // owned
};

// A font file; never builds.
class FreeTypeFont : public FontLoader {
public:
    explicit FreeTypeFont(const char* filePath);

protected:
    bool build(int size) override;

private:
    char filePath[128];
};

} // namespace gui
