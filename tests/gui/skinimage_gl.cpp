// Generated skin images registered with a renderer, and the default skin.
#include "lumtar/core/gl.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/skin.h"
#include "lumtar/gui/skinimage.h"

#include "support/glcontext.h"
#include "support/guitree.h"
#include "texturepixels.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lumtar;
using gui::Renderer;
using gui::SkinImageDescriptor;

namespace {

// Builds a descriptor of the given kind with the same line and fill pair in every entry of
// colours, so each state cell looks alike. Radius, core, corners and line keep their defaults,
// which the first test expects to give a 4 x 4 image.
SkinImageDescriptor squareFrame(int kind, uint32_t line, uint32_t fill) {
    SkinImageDescriptor descriptor;
    descriptor.kind = kind;
    for (auto& colours : descriptor.colours) colours = {line, fill};
    return descriptor;
}

// Each test gets its own Renderer, made only after the GL requirement check passes, so images
// registered in one test never appear in another.
struct SkinImageGL : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        renderer = std::make_unique<Renderer>();
    }
    std::unique_ptr<Renderer> renderer;
};

} // namespace

TEST_F(SkinImageGL, RegistersGeneratedImages) {
    const SkinImageDescriptor first = squareFrame(SkinImageDescriptor::OneFrame, 0xFF102030, 0x80405060);
    const int index = renderer->generateSkinImage("button", first);
    // A positive index means the image was registered. The rejected descriptors further down get
    // -1 instead.
    ASSERT_GT(index, 0);
    EXPECT_EQ(renderer->getImage("button"), index);
    EXPECT_EQ(renderer->getImageSize(index), Point(4, 4));
    const gui::GeneratedImage expected = gui::generateFrameImage(first);
    // The atlas region read back must equal the generator's output byte for byte, so the renderer
    // uploads the generated pixels unchanged.
    EXPECT_EQ(test::readAtlasImage(*renderer, index), expected.pixels);
    // The top-left pixel lies on the outline, so it carries the line colour rather than the fill.
    EXPECT_EQ(std::vector<uint8_t>(expected.pixels.begin(), expected.pixels.begin() + 4),
              (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF})); // bytes R, G, B, A

    // The same name again keeps the index and takes the new pixels and size.
    SkinImageDescriptor second = squareFrame(SkinImageDescriptor::FourFrames, 0xFFFFFFFF, 0xFF000000);
    // Radius 4 and core 8 give 16-pixel cells (8 + 2 * 4). FourFrames lays them out two by two,
    // which gives the 32 x 32 size checked below.
    second.radius = 4;
    second.core[0] = second.core[1] = 8;
    // A repeated name returns the existing index instead of adding a second entry.
    EXPECT_EQ(renderer->generateSkinImage("button", second), index);
    EXPECT_EQ(renderer->getImageSize(index), Point(32, 32));
    EXPECT_EQ(test::readAtlasImage(*renderer, index), gui::generateFrameImage(second).pixels);

    SkinImageDescriptor glyphs;
    glyphs.kind = SkinImageDescriptor::Symbols;
    // Symbol cells are radius pixels square, laid out three across and two down, so radius 16
    // gives 48 x 32.
    glyphs.radius = 16;
    const int sheet = renderer->generateSkinImage("glyphs", glyphs);
    EXPECT_EQ(renderer->getImageSize(sheet), Point(48, 32));
    EXPECT_EQ(test::readAtlasImage(*renderer, sheet), gui::generateSymbolImage(glyphs).pixels);

    // The count is taken before the two rejected calls so the last check shows neither of them
    // added an entry.
    const int count = renderer->getImageCount();
    SkinImageDescriptor invalid = first;
    // Kind 7 is not a kind the generator accepts, so the renderer answers -1 instead of
    // registering an empty image.
    invalid.kind = 7;
    EXPECT_EQ(renderer->generateSkinImage("invalid", invalid), -1);
    // Radius 3 is too small for a symbol sheet; generateSymbolImage returns no pixels for it, so
    // "tiny" is rejected as well.
    glyphs.radius = 3;
    EXPECT_EQ(renderer->generateSkinImage("tiny", glyphs), -1);
    EXPECT_EQ(renderer->getImageCount(), count); // nothing registered
}

TEST_F(SkinImageGL, DefaultSkin) {
    const std::unique_ptr<gui::Skin> skin(renderer->createDefaultSkin(0xFFF0F0F0, 0xFF204060));
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->image, renderer->getImage("default"));
    // The 8 x 8 image holds four 4 x 4 cells in a two-by-two grid, one cell per state.
    EXPECT_EQ(renderer->getImageSize(skin->image), Point(8, 8));
    EXPECT_EQ(skin->getStateCount(), 4);
    // One bit per state: all four states are defined.
    EXPECT_EQ(skin->getDefined(), 0x0Fu);
    EXPECT_EQ(skin->font, nullptr);
    EXPECT_EQ(skin->align, 5);
    // Cells run row by row, two per row: state 0 at (0,0), state 1 at (4,0), state 2 at (0,4) and
    // state 3 at (4,4).
    const gui::Rect cells[4] = {{0, 0, 4, 4}, {4, 0, 4, 4}, {0, 4, 4, 4}, {4, 4, 4, 4}};
    for (int state = 0; state < 4; ++state) {
        const gui::Skin::State& record = skin->getState(state);
        EXPECT_EQ(record.rect, cells[state]) << state;
        EXPECT_EQ(record.borderLeft, 2);
        EXPECT_EQ(record.borderTop, 2);
        EXPECT_EQ(record.borderRight, 2);
        EXPECT_EQ(record.borderBottom, 2);
        EXPECT_EQ(record.foreColour, 0xFFFFFFFFu);
        EXPECT_EQ(record.backColour, 0xFFFFFFFFu);
        EXPECT_EQ(record.textOffset, Point(0, 0));
    }

    // Outline and fill of each cell: normal as given, highlight lighter (240 gives 255), pressed
    // 30 darker, disabled 60 darker with the pressed fill.
    const std::vector<uint8_t> pixels = test::readAtlasImage(*renderer, skin->image);
    // The image is 8 pixels wide with 4 bytes per pixel, so (3,2) reads from byte (2 * 8 + 3) * 4
    // = 76.
    auto rgba = [&](int x, int y) {
        const uint8_t* p = &pixels[(size_t(y) * 8 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const struct {
        std::vector<int> line, fill;
    } expected[4] = {
        {{240, 240, 240, 255}, {0x20, 0x40, 0x60, 255}},
        {{255, 255, 255, 255}, {0x20, 0x40, 0x60, 255}},
        {{210, 210, 210, 255}, {2, 34, 66, 255}},
        {{180, 180, 180, 255}, {2, 34, 66, 255}},
    };
    for (int state = 0; state < 4; ++state) {
        // (x,y) and (x+3,y+2) lie on the one-pixel ring of a 4 x 4 cell. (x+1,y+1) and (x+2,y+2)
        // lie in the 2 x 2 inside.
        const int x = cells[state].x, y = cells[state].y;
        EXPECT_EQ(rgba(x, y), expected[state].line) << state;
        EXPECT_EQ(rgba(x + 3, y + 2), expected[state].line) << state;
        EXPECT_EQ(rgba(x + 1, y + 1), expected[state].fill) << state;
        EXPECT_EQ(rgba(x + 2, y + 2), expected[state].fill) << state;
    }

    // A second default skin regenerates the same image.
    const std::unique_ptr<gui::Skin> again(renderer->createDefaultSkin(0x80000000, 0xFF000000));
    // The name "default" is reused, so the second skin points at the same index and its pixels
    // overwrite the first.
    EXPECT_EQ(again->image, skin->image);
    // Byte 3 is the alpha of the top-left pixel, which is the normal cell's outline.
    EXPECT_EQ(test::readAtlasImage(*renderer, skin->image)[3], 0x80); // the alpha of the new line colour
}
