// Fonts without a GL context: UTF-8 decoding, table choice, measuring, and the loader's range
// bookkeeping, over fonts whose tables are made in code.
#include "lumtar/gui/font.h"

#include "support/fixedfont.h"
#include "support/guitree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gui::Font;
using gui::Rect;
using lumtar::Point;

namespace {

// A loader whose tables are given in code: each build adds a table of the pixel size with the
// loader's ranges and gives every glyph in them the same cell.
class TableLoader : public gui::FontLoader {
public:
    TableLoader(int lineHeight, Rect glyph) : lineHeight(lineHeight), glyph(glyph) {}

    using gui::FontLoader::setGlyph;

protected:
    bool build(int size) override {
        addSize(size, lineHeight);
        createRanges();
        for (const auto& [first, last] : ranges)
            for (int c = first; c <= last; ++c) setGlyph(uint32_t(c), glyph);
        return true;
    }

private:
    int lineHeight;
    Rect glyph;
};

std::vector<uint32_t> decode(const char* text) {
    std::vector<uint32_t> codePoints;
    uint32_t codePoint = 0;
    while (gui::readCodePoint(text, codePoint)) codePoints.push_back(codePoint);
    return codePoints;
}

} // namespace

TEST(Font, DecodesUTF8) {
    const struct {
        const char* name;
        const char* text;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"ASCII and newline", "A\nb", {'A', '\n', 'b'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x82\xAC!", {0x20AC, '!'}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"a stray continuation byte is code point 0",
         "\x80"
         "A",
         {0, 'A'}},
        {"0xF8 to 0xFF are code point 0", "\xF8\xFF", {0, 0}},
        {"continuation bytes are not checked",
         "\xC3"
         "A",
         {0xC1}},
        {"a sequence cut off by the end ends the text", "A\xE2\x82", {'A'}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.text), c.expected) << c.name;
}

TEST(Font, ChoosesTheNearestTable) {
    Font font;
    for (int size : {16, 20}) {
        TableLoader loader(size + 2, Rect(0, 0, size / 2, size));
        loader.addRange(32, 126);
        ASSERT_TRUE(loader.buildFont(font, size));
    }
    const struct {
        int asked, nearest;
    } cases[] = {{16, 16},  {12, 16},  {17, 16}, {18, 16} /* a tie: the earlier table */,
                 {19, 20},  {500, 20}, {-3, 16}, {10014, 20},
                 {10020, 0} /* 9999 away or more: none */};
    for (const auto& c : cases) EXPECT_EQ(font.getNearestSize(c.asked), c.nearest) << c.asked;

    // The 16 table scaled by 20 / 16 answers for 20 in a font that has only that table.
    Font one;
    TableLoader loader(18, Rect(0, 0, 8, 16));
    loader.addRange(32, 126);
    loader.buildFont(one, 16);
    EXPECT_EQ(one.getLineHeight(20), 22); // 18 x 1.25 = 22.5
    EXPECT_EQ(one.getGlyphSize('A', 20), Point(10, 20));
    EXPECT_EQ(one.measure("AA", 20), Point(20, 22));
    EXPECT_EQ(Font().getLineHeight(16), 0);
    EXPECT_EQ(Font().getGlyphSize('A', 16), Point(0, 0));
}

TEST(Font, Measures) {
    // Glyphs of 8 by 16 at size 16; the line height is 16.
    const auto font = lumtar::test::makeFixedFont(16, 8, 16);
    const struct {
        const char* name;
        const char* text;
        int size, length;
        Point expected;
    } cases[] = {
        {"the empty text", "", 16, -1, {0, 0}},
        {"no text", nullptr, 16, -1, {0, 0}},
        {"length 0 is an empty line", "A", 16, 0, {0, 16}},
        {"one line", "Hello", 16, -1, {40, 16}},
        {"a length limit counts code points", "Hello", 16, 3, {24, 16}},
        {"lines: the widest wins", "A\nBB", 16, -1, {16, 32}},
        {"a newline counts towards the length", "A\nBB", 16, 3, {8, 32}},
        {"a trailing newline adds a line", "AB\n", 16, -1, {16, 32}},
        {"scaled by 24 / 16", "AB\nC", 24, -1, {24, 48}},
        {"code points without a glyph add nothing",
         "A\xC3\xA9"
         "B",
         16,
         -1,
         {16, 16}},
        {"scaled by 1 / 16, truncated per glyph", "AAAA", 1, -1, {0, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(font->measure(c.text, c.size, c.length), c.expected) << c.name;
}

TEST(Font, TwoByteTextMeasuresWithTheGlyphOfItsCodePoint) {
    Font font;
    TableLoader loader(10, Rect(0, 0, 5, 10));
    loader.addRange(32, 126);
    loader.addRange(224, 255);
    loader.buildFont(font, 10);
    loader.setGlyph(233, Rect(0, 0, 7, 10));
    EXPECT_EQ(font.measure("\xC3\xA9", 10), Point(7, 10));
    EXPECT_EQ(font.measure("e\xC3\xA9"
                           "e",
                           10),
              Point(17, 10));
}

// Lookups walk the ranges in ascending order, so ranges given above ASCII first must not hide it.
TEST(Font, RangesGivenOutOfOrderHideNothing) {
    Font font;
    TableLoader loader(10, Rect(1, 2, 6, 10));
    loader.addRange(0x400, 0x4FF);
    loader.addRange(160, 255);
    loader.addRange(32, 126);
    loader.addRange(90, 80);      // backwards: ignored
    loader.addRange(-5, 10);      // below 0: ignored
    loader.addRange(0, 0x110000); // past Unicode: ignored
    ASSERT_TRUE(loader.buildFont(font, 10));
    const Font::SizeTable& table = font.getSizeTables().at(0);
    ASSERT_EQ(table.ranges.size(), 3u);
    EXPECT_EQ(table.ranges[0].first, 32u);
    EXPECT_EQ(table.ranges[1].first, 160u);
    EXPECT_EQ(table.ranges[2].first, 0x400u);
    for (uint32_t codePoint : {uint32_t('A'), 0xE9u, 0x416u})
        EXPECT_EQ(Font::getGlyph(table, codePoint), Rect(1, 2, 6, 10)) << codePoint;
    for (uint32_t codePoint : {0u, 31u, 127u, 0x3FFu, 0x500u})
        EXPECT_EQ(Font::getGlyph(table, codePoint), Rect()) << codePoint;
}

TEST(Font, TextureSizes) {
    const struct {
        int size, count, side;
    } cases[] = {
        {24, 95, 256},     // 24 x 10 = 240
        {16, 95, 256},     // 160
        {12, 95, 128},     // 120
        {8, 64, 64},       // 8 x 8 exactly
        {8, 65, 128},      // 8 x 9 = 72
        {400, 95, 4096},   // 4000
        {500, 95, 0},      // 5000: past the largest font texture
        {24, 0x110000, 0}, // all of Unicode
    };
    for (const auto& c : cases)
        EXPECT_EQ(gui::FontLoader::getTextureSize(c.size, c.count), c.side) << c.size << " " << c.count;
}

// Building without ranges leaves the font as it was.
TEST(Font, LoaderWithoutRangesBuildsNothing) {
    Font font;
    gui::SystemFont loader("helvetica");
    EXPECT_FALSE(loader.buildFont(font, 24));
    EXPECT_TRUE(font.getSizeTables().empty());
    EXPECT_EQ(font.getTexture(), 0u);
    gui::FreeTypeFont ttf("data/fonts/some.ttf");
    ttf.addRange(32, 126);
    EXPECT_FALSE(ttf.buildFont(font, 24));
    EXPECT_TRUE(font.getSizeTables().empty());
}

TEST(Font, FixedFontForTests) {
    const auto font = lumtar::test::makeFixedFont(10, 6, 12);
    EXPECT_EQ(font->getNearestSize(10), 10);
    EXPECT_EQ(font->getLineHeight(10), 12);
    EXPECT_EQ(font->measure("Hi there", 10), Point(48, 12));
    EXPECT_EQ(font->getGlyphSize(' ', 10), Point(6, 12));
    EXPECT_EQ(font->getGlyphSize('~', 20), Point(12, 24));
    EXPECT_EQ(font->getTexture(), 0u);
}
