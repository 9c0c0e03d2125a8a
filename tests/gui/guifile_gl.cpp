// Gui files with a renderer: skin and icon images read from the data folders (and names reaching
// outside them refused), generated images, bitmap fonts, reloading them, and a read file drawn.
#include "lumtar/gui/font.h"
#include "lumtar/gui/guifile.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include "support/glcontext.h"
#include "support/guicanvas.h"
#include "support/guitext.h"
#include "support/pngwriter.h"
#include "support/resourcefolder.h"
#include "support/skinnedroot.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <optional>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::Rect;

namespace {

// A PNG of one colour, as file bytes.
std::string solidPNG(int width, int height, uint32_t colour) {
    // Pixels go in row order, four bytes each, with the colour read as 0xAARRGGBB: red from bits
    // 16 to 23, green from 8 to 15, blue from the low byte, and alpha taken from the top byte but
    // placed last, as RGBA order wants.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(),
                    {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 24)});
    // Eight bits a channel with the RGBA colour type, so the buffer must hold width * height * 4
    // bytes, which the loop above gives.
    return encodePNG(width, height, 8, PNG_COLOR_TYPE_RGBA, rgba.data());
}

// A bitmap font of two white cells 2 x 1 framed by magenta separators.
std::string bitmapFontPNG() {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            // Rows 0 and 2 and columns 0, 3 and 6 are separators, which leaves white at x 1-2 and
            // 4-5 of the middle row: two cells, each 2 wide and 1 tall.
            const bool separator = y != 1 || x % 3 == 0;
            // A separator drops only the green channel, giving magenta 255, 0, 255, while a cell
            // pixel stays white.
            rgb.insert(rgb.end(), {255, uint8_t(separator ? 0 : 255), 255});
        }
    return encodePNG(7, 3, 8, PNG_COLOR_TYPE_RGB, rgb.data());
}

struct GuiFileGL : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        // The gui text reaches these by the names given here: a 4 x 4 white image, an 8 x 8 green
        // one and the 7 x 3 font.
        data.index({{"gui/white.png", solidPNG(4, 4, White)},
                    {"gui/icons.png", solidPNG(8, 8, Green)},
                    {"font.png", bitmapFontPNG()}});
        // Built here rather than at construction so it comes after the check above and after the
        // indexing; its 32 x 16 matches the canvas DrawsWhatItRead compares against.
        gui.emplace(32, 16, true);
    }
    gui::Renderer* renderer() { return gui->root.getRenderer(); }

    ResourceFolder data;
    std::optional<SkinnedRoot> gui;
};

} // namespace

TEST_F(GuiFileGL, ImagesFontsAndGeneratedImages) {
    const GuiText read = readGui(gui->root, R"(
        <skin name="red"><image file="gui/white.png"/><state coord="0 0 4 4" backcolour="#ff0000"/></skin>
        <skin name="up"><image file="../white.png"/></skin>
        <skin name="root"><image file="/tmp/white.png"/></skin>
        <skin name="back"><image file="gui\..\..\white.png"/></skin>
        <skin name="drive"><image file="C:white.png"/></skin>
        <skin name="absent"><image file="gui/none.png"/></skin>
        <iconlist name="icons"><image file="gui/icons.png"/><icon name="open" rect="0 0 8 8"/><icon name="shut"/></iconlist>
        <iconlist name="lost"><image file="none.png"/></iconlist>
        <genimage name="frame" radius="2"><state name="normal" line="#ffffff"/><state name="pressed" back="#ff0000"/></genimage>
        <genimage name="glyphs" glyphs="16"><state name="normal"/></genimage>
        <skin name="framed"><image file="frame"/></skin>
        <font name="bitmap" source="font.png" size="8" characters="AB"/>
        <font name="lost"><face source="lost.png"/></font>)");
    // Messages come in element order. A name that leaves the data folders by a parent step, a
    // leading slash, backslash steps or a drive prefix is refused before the load fails, while a
    // name inside them that is merely absent gets only the failure line. The glyph image is
    // refused for defining a state, and the elements that load give no message.
    EXPECT_EQ(read.messages, "Error: File name '../white.png' is outside the data folders\n"
                             "Failed to load image '../white.png' for skin 'up'\n"
                             "Error: File name '/tmp/white.png' is outside the data folders\n"
                             "Failed to load image '/tmp/white.png' for skin 'root'\n"
                             "Error: File name 'gui\\..\\..\\white.png' is outside the data folders\n"
                             "Failed to load image 'gui\\..\\..\\white.png' for skin 'back'\n"
                             "Error: File name 'C:white.png' is outside the data folders\n"
                             "Failed to load image 'C:white.png' for skin 'drive'\n"
                             "Failed to load image 'gui/none.png' for skin 'absent'\n"
                             "Failed to load image 'none.png' for icon set 'lost'\n"
                             "Error: Generated glyph image cannot also define states\n"
                             "Failed to load bitmap font 'lost.png'\n"
                             "Error: Font 'lost' has no valid faces\n");

    const int white = renderer()->getImage("gui/white.png");
    ASSERT_GE(white, 0);
    // Images are shared by name: the skin holds the same index the renderer gives for the file
    // name.
    EXPECT_EQ(gui->root.getSkin("red")->image, white);
    EXPECT_EQ(renderer()->getImageSize(white), Point(4, 4));
    // A refused name leaves the skin's image at -1 without stopping the rest of the read.
    EXPECT_EQ(gui->root.getSkin("up")->image, -1);

    const gui::IconList* icons = gui->root.getIconList("icons");
    EXPECT_EQ(icons->getImage(), renderer()->getImage("gui/icons.png"));
    EXPECT_EQ(icons->getRect(icons->find("open")), Rect(0, 0, 8, 8));
    // An icon without a rect gets 0 0 16 16, not the 8 x 8 of its image.
    EXPECT_EQ(icons->getRect(icons->find("shut")), Rect(0, 0, 16, 16));
    EXPECT_EQ(gui->root.getIconList("lost")->getImage(), -1);

    // Normal and pressed defined: four cells of 2 + 2 * 2 pixels.
    const int frame = renderer()->getImage("frame");
    // A skin's image file may name a generated image, found by its genimage name.
    EXPECT_EQ(gui->root.getSkin("framed")->image, frame);
    // Four cells of six pixels filling 12 x 12 lie two by two.
    EXPECT_EQ(renderer()->getImageSize(frame), Point(12, 12));
    // The glyph image is still made, with this size, although its state was refused.
    EXPECT_EQ(renderer()->getImageSize(renderer()->getImage("glyphs")), Point(48, 32));

    const gui::Font* bitmap = gui->root.getFont("bitmap");
    ASSERT_NE(bitmap, nullptr);
    // Two glyphs each two pixels wide give a width of 4; the height is 8, the size given here and
    // in the file.
    EXPECT_EQ(bitmap->measure("AB", 8), Point(4, 8));
    EXPECT_EQ(gui->root.getFont("lost"), nullptr);
}

// A face may ask for every code point many times over; a file's fonts build at most a bounded
// number of glyphs, in faces of a bounded number of ranges. Past either, the face is refused at once
// with the font's name, and the fonts read before it stay.
TEST_F(GuiFileGL, FontsAskingForTooManyGlyphs) {
    // One font of one face holding `ranges` copies of first..last, so it asks for ranges * (last -
    // first + 1) glyphs.
    const auto face = [](const char* name, const char* source, int ranges, int first, int last) {
        std::string text =
            std::string("<font name=\"") + name + "\"><face source=\"" + source + "\" size=\"1\">";
        for (int i = 0; i < ranges; ++i)
            text += "<range start=\"" + std::to_string(first) + "\" end=\"" + std::to_string(last) + "\"/>";
        return text + "</face></font>";
    };
    const GuiText read = readGui(
        gui->root, std::string(R"(<font name="bitmap" source="font.png" size="8" characters="AB"/>)") +
                       face("huge", "helvetica", 15, 0, 0x10FFFF) +
                       face("many", "font.png", gui::MaxFontRanges + 1, 65, 65) +
                       face("half", "font.png", 1, 0, 39999) + face("past", "font.png", 1, 0, 39999));
    // 'huge' asks for 15 * 0x110000 = 16711680 glyphs and is refused on that count with no load
    // failure reported for its source. 'many' has one range past the limit of 256. 'half' fits
    // with its 40000, but 'past' asks for 40000 more from the same file-wide budget, so it is
    // refused although alone it would fit.
    EXPECT_EQ(read.messages,
              "Error: Font 'huge' asks for 16711680 glyphs, past the 65536 a gui file may build\n"
              "Error: Font 'huge' has no valid faces\n"
              "Error: Font 'many' has a face of more than 256 ranges\n"
              "Error: Font 'many' has no valid faces\n"
              "Error: Font 'past' asks for 40000 glyphs, past the 65536 a gui file may build\n"
              "Error: Font 'past' has no valid faces\n");
    ASSERT_NE(gui->root.getFont("bitmap"), nullptr);
    EXPECT_EQ(gui->root.getFont("bitmap")->measure("AB", 8), Point(4, 8));
    EXPECT_NE(gui->root.getFont("half"), nullptr);
    for (const char* refused : {"huge", "many", "past"})
        EXPECT_EQ(gui->root.getFont(refused), nullptr) << refused;
}

// Read again, generated images keep their index and icon lists are refilled in place when asked.
TEST_F(GuiFileGL, ReloadingImagesAndIconLists) {
    // Each read gives one generated image and an icon list of three icons: 'open' with the rect
    // passed in, 'new' without a rect and a nameless one.
    const auto file = [](const char* rect) {
        return std::string(R"(<genimage name="frame"/><iconlist name="icons"><icon name="open" rect=")") +
               rect + R"("/><icon name="new"/><icon/></iconlist>)";
    };
    readGui(gui->root, file("0 0 8 8"));
    const int frame = renderer()->getImage("frame");
    gui::IconList* icons = gui->root.getIconList("icons");
    EXPECT_EQ(icons->getImage(), 0); // a new list starts with image 0

    // Without LoadReplace the existing list is left as it was: still three icons, with 'open'
    // still at 0 0 8 8.
    readGui(gui->root, file("8 8 8 8"), nullptr, gui::Root::LoadAll & ~gui::Root::LoadReplace);
    EXPECT_EQ(icons->size(), 3);
    EXPECT_EQ(icons->getRect(0), Rect(0, 0, 8, 8));

    // Read with the default flags, the generated image keeps its index and the list keeps its
    // address, so the icons pointer taken above still points at it.
    readGui(gui->root, file("8 8 8 8"));
    EXPECT_EQ(renderer()->getImage("frame"), frame);
    EXPECT_EQ(gui->root.getIconList("icons"), icons);
    EXPECT_EQ(icons->size(), 4); // icons of names it has are moved; a nameless one is added again
    EXPECT_EQ(icons->getRect(0), Rect(8, 8, 8, 8));
}

// Without a resource hub, names are read relative to the working folder.
TEST_F(GuiFileGL, WithoutResourcesTheWorkingFolder) {
    // An empty index leaves no data folders to search, so names fall through to the working
    // folder.
    data.index({});
    const TempDir dir;
    dir.write("art/white.png", solidPNG(2, 2, White));
    // Makes the temporary folder the working folder while the read runs, so art/white.png resolves
    // inside it.
    WorkingFolder inside(dir.path());
    const GuiText read = readGui(gui->root, R"(<skin name="s"><image file="art/white.png"/></skin>)");
    EXPECT_EQ(read.messages, "");
    // The 2 x 2 size shows the image came from the file written here.
    EXPECT_EQ(renderer()->getImageSize(gui->root.getSkin("s")->image), Point(2, 2));
}

// A gui file drawn by the root that read it.
TEST_F(GuiFileGL, DrawsWhatItRead) {
    // 'blue' inherits the image and coord of 'red' and changes only the colour. The inner widget's
    // rect is relative to its parent, so it lands at 3,3; the last widget is hidden.
    const GuiText read = readGui(gui->root, R"(
        <skin name="red"><image file="gui/white.png"/><state coord="0 0 4 4" backcolour="#ff0000"/></skin>
        <skin name="blue" inherit="red"><state backcolour="#0000ff"/></skin>
        <widget name="box" skin="red" rect="2 2 6 4"><widget skin="blue" rect="1 1 2 2"/></widget>
        <widget skin="blue" rect="10 0 3 3" visible="0"/>)");
    ASSERT_EQ(read.messages, "");
    GuiCanvas canvas(32, 16);
    // Drawn at offset 0, 0, so widget rects map straight onto canvas pixels.
    gui->root.draw({0, 0});
    // Red fills the box at x 2 to 7 on rows 2 to 5, and blue the 2 x 2 child at 3,3; columns 10 to
    // 12 of rows 0 to 2 stay empty because the hidden widget is not drawn.
    EXPECT_PICTURE(canvas, Rect(0, 0, 14, 7), primaries,
                   "..............\n"
                   "..............\n"
                   "..RRRRRR......\n"
                   "..RBBRRR......\n"
                   "..RBBRRR......\n"
                   "..RRRRRR......\n"
                   "..............\n");
}
