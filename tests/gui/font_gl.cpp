// Fonts built into textures: the system face "helvetica" against FreeType's own reading of the
// same file, and bitmap fonts from PNG files written with libpng.
#include "lumtar/core/gl.h"
#include "lumtar/gui/font.h"
#include "platform/systemfont.h"

#include "support/capture.h"
#include "support/fixedfont.h"
#include "support/glcontext.h"
#include "support/guitree.h"
#include "support/pngfile.h"
#include "support/tempdir.h"
#include "texturepixels.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <string>
#include <vector>

using namespace lumtar;
using gui::Font;
using gui::Rect;

namespace {

// What fontconfig makes of "helvetica" here (fonts-liberation2).
constexpr const char* liberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The largest alpha inside a rect of the texture, and whether every texel there is white.
struct Coverage {
    int maxAlpha = 0;
    bool white = true;
};
// Reads the texels as RGBA bytes in rows of textureWidth texels. Nothing here clips the rect, so
// it must lie inside the texture. An empty rect leaves both defaults: maxAlpha 0 and white true.
Coverage coverageOf(const std::vector<uint8_t>& pixels, int textureWidth, const Rect& rect) {
    Coverage coverage;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            // For example, texel (3, 2) of a 256-wide texture starts at byte (2 * 256 + 3) * 4 =
            // 2060.
            const uint8_t* texel = &pixels[(size_t(y) * textureWidth + x) * 4];
            coverage.maxAlpha = std::max(coverage.maxAlpha, int(texel[3]));
            // Only RGB is tested and alpha is ignored, so a fully transparent texel still counts
            // as white. The glyph's shape is read from alpha alone.
            coverage.white = coverage.white && texel[0] == 255 && texel[1] == 255 && texel[2] == 255;
        }
    return coverage;
}

// The advances of the face file in whole pixels at a size, as FreeType reads its tables.
class FaceAdvances {
public:
    // If the face fails to open, face stays null and valid() reports it. operator() reads through
    // face, so it needs valid() to be true.
    FaceAdvances(const char* path, int size) : size(size) {
        FT_Init_FreeType(&library);
        FT_New_Face(library, path, 0, &face);
    }
    // The face is released before the library it was created from, the order FreeType requires.
    ~FaceAdvances() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    bool valid() const { return face != nullptr; }
    int operator()(uint32_t codePoint) const {
        FT_Fixed advance = 0;
        // FT_LOAD_NO_SCALE gives the advance in font units. A character missing from the face gets
        // index 0, so it measures as glyph 0.
        FT_Get_Advance(face, FT_Get_Char_Index(face, codePoint), FT_LOAD_NO_SCALE, &advance);
        // Scales font units to pixels and rounds to the nearest. For example, 1024 units in a
        // 2048-unit em at size 24 gives 12 pixels.
        return int(std::lround(double(advance) * size / face->units_per_EM));
    }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int size;
};

} // namespace

TEST(FontGL, HelveticaIsLiberationSansWithItsMetrics) {
    LUMTAR_REQUIRE_GL();
    // The system lookup resolves the name to a face, and its family name must be the one the
    // advances are read from below.
    const auto face = platform::SystemFace::open("helvetica", 24);
    ASSERT_TRUE(face);
    EXPECT_STREQ(face->getFamilyName(), "Liberation Sans");

    const Font font("helvetica", 24);
    // A Font built from a name and a size holds exactly one size table.
    ASSERT_EQ(font.getSizeTables().size(), 1u);
    const Font::SizeTable& table = font.getSizeTables()[0];
    EXPECT_EQ(table.pixelSize, 24);
    EXPECT_EQ(table.lineHeight, 27); // ascent 22 plus descent 5 from the face's Windows metrics
    EXPECT_EQ(font.getLineHeight(24), 27);
    ASSERT_NE(font.getTexture(), 0u);
    // 95 ASCII cells at size 24 fit a 256-square texture, as getTextureSize(24, 95) is checked to
    // give in font_test.
    EXPECT_EQ(font.getTextureWidth(), 256);
    EXPECT_EQ(font.getTextureHeight(), 256);

    const FaceAdvances advances(liberationSans, 24);
    ASSERT_TRUE(advances.valid());
    const std::vector<uint8_t> texels = test::readTexture(font.getTexture());
    // The 95 printable ASCII code points, the range this Font is expected to build.
    for (uint32_t c = 32; c <= 126; ++c) {
        const Rect& glyph = Font::getGlyph(table, c);
        // Each cell is exactly as wide as FreeType's rounded advance. This is what lets measure
        // sum cell widths.
        EXPECT_EQ(glyph.width, advances(c)) << char(c);
        // Every cell spans the whole line height, whatever ink the glyph has.
        EXPECT_EQ(glyph.height, 27) << char(c);
        EXPECT_LE(glyph.x + glyph.width, 256) << char(c);
        EXPECT_LE(glyph.y + glyph.height, 256) << char(c);
        // Every texel of every cell is white, so the glyph shape is carried only in alpha.
        EXPECT_TRUE(coverageOf(texels, 256, glyph).white) << char(c);
    }
    // 'A' must have strong ink, and the space cell must have none at all.
    EXPECT_GT(coverageOf(texels, 256, Font::getGlyph(table, 'A')).maxAlpha, 200);
    EXPECT_EQ(coverageOf(texels, 256, Font::getGlyph(table, ' ')).maxAlpha, 0);

    const struct {
        const char* text;
        lumtar::Point expected;
    } cases[] = {
        {"AB", {advances('A') + advances('B'), 27}},
        {"A\nBB", {2 * advances('B'), 54}},
        {"\xC3\x89t\xC3\xA9", {advances('t'), 27}}, // the accented letters are outside the built range
        {"Hello, world",
         {[&] {
              int width = 0;
              // Summing single advances means measure is expected to add no kerning between pairs.
              for (const char* c = "Hello, world"; *c; ++c) width += advances(uint32_t(*c));
              return width;
          }(),
          27}},
    };
    // measure returns the widest line's width and 27 per line. So "A\nBB" is two lines (54 high)
    // and as wide as "BB".
    for (const auto& c : cases) EXPECT_EQ(font.measure(c.text, 24), c.expected) << c.text;
}

// Code points above 255 are rendered as themselves.
TEST(FontGL, SystemFaceBeyondLatin1) {
    LUMTAR_REQUIRE_GL();
    Font font;
    gui::SystemFont loader("helvetica");
    loader.addRange(0x410, 0x44F); // Cyrillic capitals and small letters
    loader.addRange(32, 126);
    // The Cyrillic range was added before ASCII, and the build must still succeed with both.
    ASSERT_TRUE(loader.buildFont(font, 24));
    const FaceAdvances advances(liberationSans, 24);
    const Font::SizeTable& table = font.getSizeTables()[0];
    const std::vector<uint8_t> texels = test::readTexture(font.getTexture());
    // Checks both ends of the Cyrillic range and a letter from the range added second.
    for (uint32_t c : {0x416u, 0x44Fu, uint32_t('A')}) {
        EXPECT_EQ(Font::getGlyph(table, c).width, advances(c)) << c;
        EXPECT_GT(coverageOf(texels, font.getTextureWidth(), Font::getGlyph(table, c)).maxAlpha, 200) << c;
    }
    // The two-byte text measures as the glyph of 0x416, so measure decodes UTF-8 rather than
    // looking up single bytes.
    EXPECT_EQ(font.measure("\xD0\x96", 24).x, advances(0x416));
}

TEST(FontGL, SystemFaceFailures) {
    LUMTAR_REQUIRE_GL();
    for (int size : {0, -12, 500}) { // no face at a size of nothing; a texture past the largest
        Font font;
        gui::SystemFont loader("helvetica");
        loader.addRange(32, 126);
        // Captures standard output while in scope; a failed build prints this single line.
        test::CaptureStdout capture;
        EXPECT_FALSE(loader.buildFont(font, size)) << size;
        EXPECT_EQ(capture.text(), "Font fail\n") << size;
        // A failed build leaves the font as it was: no table and no texture.
        EXPECT_TRUE(font.getSizeTables().empty()) << size;
        EXPECT_EQ(font.getTexture(), 0u) << size;
    }
}

// A second face of a font goes into the same texture, below the first.
TEST(FontGL, EveryFaceReachesTheTexture) {
    LUMTAR_REQUIRE_GL();
    Font font;
    // Both builds go into the same Font, so the second appends a table instead of replacing the
    // first.
    for (int size : {16, 24}) {
        gui::SystemFont loader("helvetica");
        loader.addRange(32, 126);
        ASSERT_TRUE(loader.buildFont(font, size));
    }
    ASSERT_EQ(font.getSizeTables().size(), 2u);
    EXPECT_EQ(font.getTextureWidth(), 256);
    // The texture height doubles to hold the second face, at 256 rows per face here.
    EXPECT_EQ(font.getTextureHeight(), 512);
    const std::vector<uint8_t> texels = test::readTexture(font.getTexture());
    const Rect small = Font::getGlyph(font.getSizeTables()[0], 'A');
    const Rect large = Font::getGlyph(font.getSizeTables()[1], 'A');
    // The 16-pixel face stays within the first 256 rows, and the 24-pixel face starts at row 256
    // or below.
    EXPECT_LT(small.y + small.height, 256);
    EXPECT_GE(large.y, 256);
    EXPECT_EQ(font.getSizeTables()[1].lineHeight, 27);
    EXPECT_EQ(large.height, 27);
    EXPECT_GT(coverageOf(texels, 256, small).maxAlpha, 200);
    EXPECT_GT(coverageOf(texels, 256, large).maxAlpha, 200);
    // getLineHeight picks the table whose size matches the one asked.
    EXPECT_EQ(font.getLineHeight(16), font.getSizeTables()[0].lineHeight);
    EXPECT_EQ(font.getLineHeight(24), 27);
}

// ---- Bitmap fonts --------------------------------------------------------------------------

namespace {

// Three 5 x 7 cells in a row, framed and separated by one-pixel magenta lines: black with a
// white column at x 1 + cell (so each cell is told apart by its pixels).
constexpr int CellWidth = 5, CellHeight = 7, Cells = 3;
// 1 + 3 * (5 + 1) = 19 wide, and 7 + 2 = 9 high.
constexpr int ImageWidth = 1 + Cells * (CellWidth + 1), ImageHeight = CellHeight + 2;

struct Rgba {
    uint8_t r, g, b, a;
};

Rgba expectedTexel(int x, int y) {
    // Separators are the columns at x 0, 6, 12 and 18 and the top and bottom rows.
    const bool separator = x % (CellWidth + 1) == 0 || y == 0 || y == ImageHeight - 1;
    if (separator) return {0, 0, 0, 255}; // the first cell's top-left colour
    // For example, x 9 is cell 1 at column 2, which equals 1 + cell, so it is white. x 8 is column
    // 1, so it is black.
    const int cell = x / (CellWidth + 1), column = x % (CellWidth + 1) - 1;
    return column == 1 + cell ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
}

// The image in 1 to 4 channels (grey images use grey 100 for magenta).
std::vector<uint8_t> cellImage(int channels) {
    // Rows run top to bottom with no padding, channels bytes per pixel.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < ImageHeight; ++y)
        for (int x = 0; x < ImageWidth; ++x) {
            const bool separator = x % (CellWidth + 1) == 0 || y == 0 || y == ImageHeight - 1;
            // The file holds magenta (or grey 100) separators, while expectedTexel gives black
            // there; the loader is expected to turn them into the background.
            const Rgba texel = separator ? Rgba{255, 0, 255, 255} : expectedTexel(x, y);
            const uint8_t grey = separator ? 100 : texel.r;
            switch (channels) {
            case 1:
                pixels.push_back(grey);
                break;
            case 2:
                pixels.insert(pixels.end(), {grey, 255});
                break;
            case 3:
                pixels.insert(pixels.end(), {texel.r, texel.g, texel.b});
                break;
            default:
                // Four channels and any other count both write opaque RGBA.
                pixels.insert(pixels.end(), {texel.r, texel.g, texel.b, 255});
                break;
            }
        }
    return pixels;
}

// For example, cellRect(2) is Rect(13, 1, 5, 7), just inside the separators.
Rect cellRect(int cell) { return Rect(1 + cell * (CellWidth + 1), 1, CellWidth, CellHeight); }

} // namespace

TEST(FontGL, BitmapFontCells) {
    LUMTAR_REQUIRE_GL();
    const test::TempDir dir;
    const std::string path = dir.file("cells.png");
    ASSERT_TRUE(test::writePNG(path, ImageWidth, ImageHeight, 3, cellImage(3)));
    const struct {
        const char* name;
        const char* characters;
        std::vector<std::pair<uint32_t, Rect>> glyphs; // every glyph that is not empty
    } cases[] = {
        {"the characters name the cells; the text's end ends the scan",
         "AB",
         {{'A', cellRect(0)}, {'B', cellRect(1)}}},
        {"without characters the cells are 32, 33 and on",
         nullptr,
         {{' ', cellRect(0)}, {'!', cellRect(1)}, {'"', cellRect(2)}}},
        {"a byte above 127 gives its cell no glyph", "x\xE9y", {{'x', cellRect(0)}, {'y', cellRect(2)}}},
    };
    for (const auto& c : cases) {
        Font font;
        gui::BitmapFont loader(path.c_str(), c.characters);
        // The size asked, 7, equals the cell height; the table keeps it as both pixel size and
        // line height.
        ASSERT_TRUE(loader.buildFont(font, 7)) << c.name;
        ASSERT_EQ(font.getSizeTables().size(), 1u);
        const Font::SizeTable& table = font.getSizeTables()[0];
        EXPECT_EQ(table.pixelSize, 7);
        EXPECT_EQ(table.lineHeight, 7);
        std::vector<std::pair<uint32_t, Rect>> glyphs;
        // A glyph's code point is its range's first plus its index; cells without a glyph have
        // width 0 and are skipped.
        for (const Font::GlyphRange& range : table.ranges)
            for (size_t i = 0; i < range.glyphs.size(); ++i)
                if (range.glyphs[i].width) glyphs.emplace_back(range.first + uint32_t(i), range.glyphs[i]);
        // The vectors compare in order, so glyphs must come out in ascending code point order.
        EXPECT_EQ(glyphs, c.glyphs) << c.name;
    }
}

// Whatever the channel count of the file, the texture holds its pixels as RGBA, separators in the
// colour of the cells' background.
TEST(FontGL, BitmapFontChannels) {
    LUMTAR_REQUIRE_GL();
    const test::TempDir dir;
    for (int channels = 1; channels <= 4; ++channels) {
        const std::string path = dir.file("cells" + std::to_string(channels) + ".png");
        ASSERT_TRUE(test::writePNG(path, ImageWidth, ImageHeight, channels, cellImage(channels)));
        Font font;
        gui::BitmapFont loader(path.c_str(), nullptr);
        ASSERT_TRUE(loader.buildFont(font, 7)) << channels;
        // The texture keeps the image's own 19 by 9 size rather than a power of two.
        ASSERT_EQ(font.getTextureWidth(), ImageWidth);
        ASSERT_EQ(font.getTextureHeight(), ImageHeight);
        const std::vector<uint8_t> texels = test::readTexture(font.getTexture());
        int wrong = 0;
        for (int y = 0; y < ImageHeight; ++y)
            for (int x = 0; x < ImageWidth; ++x) {
                const Rgba want = expectedTexel(x, y);
                const uint8_t* got = &texels[(size_t(y) * ImageWidth + x) * 4];
                // Mismatches are counted, so each channel count gives one failure message instead
                // of one per texel.
                if (got[0] != want.r || got[1] != want.g || got[2] != want.b || got[3] != want.a) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << channels << " channels";
    }
}

TEST(FontGL, BitmapFontRangesAndFailures) {
    LUMTAR_REQUIRE_GL();
    const test::TempDir dir;
    const std::string path = dir.file("cells.png");
    ASSERT_TRUE(test::writePNG(path, ImageWidth, ImageHeight, 4, cellImage(4)));

    // A range above ASCII given first hides none of the ASCII cells.
    Font font;
    // The middle character is a byte above 127, so cell 1 gets no glyph, while 'A' and 'Z' keep
    // cells 0 and 2.
    gui::BitmapFont loader(path.c_str(), "A\xE9Z");
    // The range above ASCII is added before the build, ahead of the characters' own ASCII range.
    loader.addRange(160, 255);
    ASSERT_TRUE(loader.buildFont(font, 14));
    const Font::SizeTable& table = font.getSizeTables()[0];
    EXPECT_EQ(Font::getGlyph(table, 'A'), cellRect(0));
    EXPECT_EQ(Font::getGlyph(table, 'Z'), cellRect(2));
    EXPECT_EQ(Font::getGlyph(table, 0xE9), Rect()); // bytes above 127 give no glyph
    // The width is the two 5-pixel cells unscaled, 10. The height is 14, the size built at, not
    // the 7-pixel cell.
    EXPECT_EQ(font.measure("AZ", 14), lumtar::Point(10, 14));

    const std::string missing = dir.file("missing.png");
    Font none;
    gui::BitmapFont absent(missing.c_str(), nullptr);
    test::CaptureStdout capture;
    EXPECT_FALSE(absent.buildFont(none, 7));
    // The message quotes the full path that failed to load.
    EXPECT_EQ(capture.text(), "Failed to load bitmap font '" + missing + "'\n");
    EXPECT_TRUE(none.getSizeTables().empty());
}

// The fixed font of the GUI tests, with its texture.
TEST(FontGL, FixedFontTexture) {
    LUMTAR_REQUIRE_GL();
    // With the last argument true the fixed font gets a texture; font_test's call without it has
    // texture 0.
    const auto font = test::makeFixedFont(16, 8, 16, true);
    ASSERT_NE(font->getTexture(), 0u);
    const std::vector<uint8_t> texels = test::readTexture(font->getTexture());
    const Font::SizeTable& table = font->getSizeTables()[0];
    const Rect a = Font::getGlyph(table, 'A');
    // Some texel left of the last column of 'A' is fully opaque, while the last column holds no
    // ink at all.
    EXPECT_EQ(coverageOf(texels, font->getTextureWidth(), Rect(a.x, a.y, a.width - 1, a.height)).maxAlpha,
              255);
    EXPECT_EQ(coverageOf(texels, font->getTextureWidth(), Rect(a.x + a.width - 1, a.y, 1, a.height)).maxAlpha,
              0);
    EXPECT_EQ(coverageOf(texels, font->getTextureWidth(), Font::getGlyph(table, ' ')).maxAlpha, 0);
}
