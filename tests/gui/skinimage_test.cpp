// Generated frames and symbol sheets, compared as whole images drawn in characters.
#include "lumtar/gui/skinimage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using gui::GeneratedImage;
using gui::SkinImageDescriptor;

namespace {

// Opaque colours written as 0xAARRGGBB, the order the art palette uses.
constexpr uint32_t Red = 0xFFFF0000, Blue = 0xFF0000FF, White = 0xFFFFFFFF;

// One character per pixel, rows joined with newlines: '.' transparent, the palette's character for
// a known colour (0xAARRGGBB), '?' for any other.
std::string art(const GeneratedImage& image, const std::map<uint32_t, char>& palette) {
    std::string out;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
            // Pixels are stored as R, G, B, A bytes. This packs them back into 0xAARRGGBB so
            // palette keys compare as written: Red, stored FF 00 00 FF, becomes 0xFFFF0000.
            const uint32_t colour = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            const auto found = palette.find(colour);
            // Only an all-zero pixel prints as '.'. A pixel with zero alpha but some colour would
            // print as '?'.
            out += colour == 0 ? '.' : found != palette.end() ? found->second : '?';
        }
        out += '\n';
    }
    return out;
}

// Only colours[0] is set, because a one-frame image draws a single state. The outline width is
// taken from line[1].
SkinImageDescriptor frame(int radius, int coreWidth, int coreHeight, int line, int corners) {
    SkinImageDescriptor descriptor;
    descriptor.kind = SkinImageDescriptor::OneFrame;
    descriptor.radius = radius;
    descriptor.core[0] = coreWidth;
    descriptor.core[1] = coreHeight;
    descriptor.line[1] = line;
    for (int& corner : descriptor.corners) corner = corners;
    descriptor.colours[0] = {Red, Blue};
    return descriptor;
}

const std::map<uint32_t, char> lineAndFill = {{Red, 'L'}, {Blue, 'F'}};

} // namespace

TEST(SkinImage, Frames) {
    // The outline grows each side by the radius, so core 1 x 0 with radius 3 gives 1 + 6 = 7 by 0
    // + 6 = 6.
    SkinImageDescriptor mixed = frame(3, 1, 0, 1, SkinImageDescriptor::Square); // 7 x 6
    // corners[0] is the top-left corner and corners[3] the bottom-right. The other two stay
    // square.
    mixed.corners[0] = SkinImageDescriptor::Round;
    mixed.corners[3] = SkinImageDescriptor::Chamfer;
    const struct {
        const char* name;
        SkinImageDescriptor descriptor;
        const char* expected;
    } cases[] = {
        {"radius 0 is a one-pixel ring", frame(0, 2, 2, 1, SkinImageDescriptor::Square),
         "LLLL\n"
         "LFFL\n"
         "LFFL\n"
         "LLLL\n"},
        {"a line wider than the radius is as wide as the radius",
         frame(0, 3, 1, 5, SkinImageDescriptor::Square),
         "LLLLL\n"
         "LFFFL\n"
         "LLLLL\n"},
        {"square corners, two layers", frame(3, 2, 2, 2, SkinImageDescriptor::Square),
         "LLLLLLLL\n"
         "LLLLLLLL\n"
         "LLFFFFLL\n"
         "LLFFFFLL\n"
         "LLFFFFLL\n"
         "LLFFFFLL\n"
         "LLLLLLLL\n"
         "LLLLLLLL\n"},
        {"round corners of radius 4", frame(4, 2, 2, 1, SkinImageDescriptor::Round),
         "..LLLLLL..\n"
         ".LFFFFFFL.\n"
         "LFFFFFFFFL\n"
         "LFFFFFFFFL\n"
         "LFFFFFFFFL\n"
         "LFFFFFFFFL\n"
         "LFFFFFFFFL\n"
         "LFFFFFFFFL\n"
         ".LFFFFFFL.\n"
         "..LLLLLL..\n"},
        {"chamfered corners of radius 3", frame(3, 2, 2, 1, SkinImageDescriptor::Chamfer),
         "...LL...\n"
         "..LFFL..\n"
         ".LFFFFL.\n"
         "LFFFFFFL\n"
         "LFFFFFFL\n"
         ".LFFFFL.\n"
         "..LFFL..\n"
         "...LL...\n"},
        {"round top-left, chamfered bottom-right, square otherwise", mixed,
         "..LLLLL\n"
         ".LFFFFL\n"
         "LFFFFFL\n"
         "LFFFFL.\n"
         "LFFFL..\n"
         "LLLL...\n"},
    };
    // Both sides start with a newline so a failing comparison prints each picture aligned from its
    // first row.
    for (const auto& c : cases) {
        const GeneratedImage image = gui::generateFrameImage(c.descriptor);
        EXPECT_EQ("\n" + art(image, lineAndFill), std::string("\n") + c.expected) << c.name;
    }
}

// Thick round corners: each layer is an arc of its own, and the holes between them are closed.
TEST(SkinImage, ThickRoundCorners) {
    // Core 0 and radius 6 give 12 x 12: four corner quarters only, each drawn as three arcs one
    // pixel apart for the line width of 3.
    const GeneratedImage image = gui::generateFrameImage(frame(6, 0, 0, 3, SkinImageDescriptor::Round));
    EXPECT_EQ("\n" + art(image, lineAndFill), "\n"
                                              "....LLLL....\n"
                                              "..LLLLLLLL..\n"
                                              ".LLLLLLLLLL.\n"
                                              ".LLLFFFFLLL.\n"
                                              "LLLFFFFFFLLL\n"
                                              "LLLFFFFFFLLL\n"
                                              "LLLFFFFFFLLL\n"
                                              "LLLFFFFFFLLL\n"
                                              ".LLLFFFFLLL.\n"
                                              ".LLLLLLLLLL.\n"
                                              "..LLLLLLLL..\n"
                                              "....LLLL....\n");
}

// Four and eight cells, each in its state's colours.
TEST(SkinImage, StateCells) {
    // Radius 4 with core 8 gives 16-pixel cells. Cell i gets blue byte i + 1 on its line and i +
    // 101 on its fill, so the blue channel alone tells which cell and which part a pixel belongs
    // to.
    SkinImageDescriptor four = frame(4, 8, 8, 1, SkinImageDescriptor::Round);
    four.kind = SkinImageDescriptor::FourFrames;
    // All eight entries are set; the four-cell image uses only the first four.
    for (int i = 0; i < 8; ++i)
        four.colours[i] = {0xFF000000u | uint32_t(i + 1), 0xFF000000u | uint32_t(i + 101)};
    const GeneratedImage image = gui::generateFrameImage(four);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    SkinImageDescriptor eight = four;
    eight.kind = SkinImageDescriptor::EightFrames;
    const GeneratedImage tall = gui::generateFrameImage(eight);
    EXPECT_EQ(tall.width, 32);
    EXPECT_EQ(tall.height, 64);
    // Byte 2 of each RGBA pixel is blue.
    auto blueAt = [](const GeneratedImage& im, int x, int y) {
        return im.pixels[(size_t(y) * im.width + x) * 4 + 2];
    };
    for (int cell = 0; cell < 8; ++cell) {
        // Cells run two per row: cell 5 has left 16 and top 32.
        const int left = (cell % 2) * 16, top = (cell / 2) * 16;
        if (cell < 4) {
            // The midpoint of the top edge, past the 4-pixel rounded corner, is on the outline.
            // Eight pixels down is inside the fill.
            EXPECT_EQ(blueAt(image, left + 8, top), cell + 1) << cell;       // the top edge
            EXPECT_EQ(blueAt(image, left + 8, top + 8), cell + 101) << cell; // the middle
        }
        EXPECT_EQ(blueAt(tall, left + 8, top), cell + 1) << cell;
        EXPECT_EQ(blueAt(tall, left + 8, top + 8), cell + 101) << cell;
    }
    SkinImageDescriptor invalid = four;
    // Each of these kinds gives an image with no pixels rather than a fallback frame.
    for (int kind : {-1, 3, 4}) {
        invalid.kind = kind;
        EXPECT_TRUE(gui::generateFrameImage(invalid).pixels.empty()) << kind;
    }
}

TEST(SkinImage, SmallSymbolSheet) {
    SkinImageDescriptor descriptor;
    descriptor.kind = SkinImageDescriptor::Symbols;
    descriptor.radius = 8;
    // Radius 8 gives a 24 x 16 sheet of 8-pixel cells, three across and two down, drawn in white
    // on transparent.
    const GeneratedImage image = gui::generateSymbolImage(descriptor);
    EXPECT_EQ("\n" + art(image, {{White, '#'}}), "\n"
                                                 "........................\n"
                                                 "........................\n"
                                                 "........................\n"
                                                 "....#...............#...\n"
                                                 "...###.....###.....##...\n"
                                                 "............#.......#...\n"
                                                 "........................\n"
                                                 "........................\n"
                                                 "........................\n"
                                                 "........................\n"
                                                 "..................#...#.\n"
                                                 "....#......###.....#.#..\n"
                                                 "....##.....###......#...\n"
                                                 "....#......###.....#.#..\n"
                                                 "..................#...#.\n"
                                                 "........................\n");
}

TEST(SkinImage, SymbolSizes) {
    SkinImageDescriptor descriptor;
    descriptor.kind = SkinImageDescriptor::Symbols;
    descriptor.radius = 16;
    const GeneratedImage image = gui::generateSymbolImage(descriptor);
    ASSERT_EQ(image.width, 48);
    ASSERT_EQ(image.height, 32);
    // Only fully opaque pixels count as marked.
    auto marked = [&](int x, int y) { return image.pixels[(size_t(y) * image.width + x) * 4 + 3] == 255; };
    // The up triangle in cell 0: its rows and the width of each.
    int rows = 0, widest = 0;
    // Cell 0 covers x and y from 0 to 15.
    for (int y = 0; y < 16; ++y) {
        int width = 0;
        for (int x = 0; x < 16; ++x) width += marked(x, y);
        rows += width > 0;
        widest = std::max(widest, width);
    }
    // The triangle is 6 rows tall, and its widest row is 11 pixels.
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(widest, 11);
    // The disc in cell 4 (centre 24, 24): radius 5 along its middle row and column.
    int across = 0, down = 0;
    // Counts along row 24 and column 24 across the whole of cell 4. A disc of radius 5 spans 2 * 5
    // + 1 = 11 pixels.
    for (int i = 16; i < 32; ++i) across += marked(i, 24), down += marked(24, i);
    EXPECT_EQ(across, 11);
    EXPECT_EQ(down, 11);
    // The cross in cell 5 (centre 40, 24): away from the centre each column of an arm is 2 thick.
    for (int x : {35, 37, 43, 45}) {
        int thickness = 0;
        for (int y = 16; y < 24; ++y) thickness += marked(x, y);
        EXPECT_EQ(thickness, 2) << x;
    }

    descriptor.radius = 3;
    // Below the smallest symbol size, the generator returns no pixels.
    EXPECT_TRUE(gui::generateSymbolImage(descriptor).pixels.empty());
}

// Sizes from a gui file cannot ask for more than the clamps allow, nor break the fill.
TEST(SkinImage, HostileSizesAreClamped) {
    // Core width -5 counts as 0, so the width is only the two clamped radii. The height adds the
    // clamped core to them.
    SkinImageDescriptor huge = frame(1 << 30, -5, 1 << 30, 1 << 30, SkinImageDescriptor::Round);
    const GeneratedImage clamped = gui::generateFrameImage(huge);
    EXPECT_EQ(clamped.width, 2 * gui::MaxSkinImageRadius);
    EXPECT_EQ(clamped.height, 2 * gui::MaxSkinImageRadius + gui::MaxSkinImageCore);

    // The largest frame there can be, filled from its middle: the fill needs no deep recursion.
    SkinImageDescriptor largest = frame(gui::MaxSkinImageRadius, gui::MaxSkinImageCore, gui::MaxSkinImageCore,
                                        -3, SkinImageDescriptor::Square);
    largest.kind = SkinImageDescriptor::EightFrames;
    const GeneratedImage big = gui::generateFrameImage(largest);
    // Each cell is the core plus a radius on either side, and EightFrames lays cells out two
    // across and four down.
    const int cell = gui::MaxSkinImageCore + 2 * gui::MaxSkinImageRadius;
    ASSERT_EQ(big.width, 2 * cell);
    ASSERT_EQ(big.height, 4 * cell);
    size_t filled = 0;
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) filled += big.pixels[(size_t(y) * big.width + x) * 4 + 2] == 0xFF;
    // A cell of side n leaves (n - 2) squared pixels inside its one-pixel ring.
    EXPECT_EQ(filled, size_t(cell - 2) * (cell - 2)); // all but the one-pixel outline

    SkinImageDescriptor symbols;
    symbols.kind = SkinImageDescriptor::Symbols;
    // The symbol cell is clamped too: the sheet stays three by two cells of MaxSymbolCell.
    symbols.radius = 1 << 30;
    const GeneratedImage sheet = gui::generateSymbolImage(symbols);
    EXPECT_EQ(sheet.width, 3 * gui::MaxSymbolCell);
    EXPECT_EQ(sheet.height, 2 * gui::MaxSymbolCell);
}
