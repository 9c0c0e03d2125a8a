// Labels, images and buttons drawing on a real context: captions broken at their wrap positions
// (and whole again afterwards), aligned by their own or their skin's alignment, at their own size
// or 16 without one, coloured by the widget colour; pictures stretched and tinted; buttons over
// their skin. The fixed font's glyphs are white bars 7 wide and 16 high, 8 apart.
#include "lumtar/core/gl.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include "support/glcontext.h"
#include "support/guicanvas.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::Rect;

namespace {

struct WidgetClassDrawing : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        gui.emplace(32, 32, true);
        canvas.emplace(32, 32);
    }
    template <typename T> T* place(T* widget, Rect rect) {
        widget->setPosition(rect.x, rect.y);
        widget->setSize(rect.width, rect.height);
        gui->root.getRootWidget()->add(widget);
        return widget;
    }
    std::string draw(Rect area) {
        canvas->clear();
        gui->root.draw({32, 32});
        return canvas->picture(area, primaries);
    }

    std::optional<SkinnedRoot> gui;
    std::optional<GuiCanvas> canvas;
};

} // namespace

// Every fourth row of the picture is shown: the glyphs are 16 high.
TEST_F(WidgetClassDrawing, LabelsBreakTheirCaptionAtTheWrapPositions) {
    auto* label = place(new gui::Label("aa bb"), {0, 0, 24, 32});
    label->setSkin(gui->root.getSkin("default"));
    label->setWordWrap(true);
    draw({0, 0, 24, 32});
    EXPECT_PICTURE(*canvas, Rect(0, 0, 24, 1), primaries, "WWWWWWW.WWWWWWW.........\n");
    EXPECT_PICTURE(*canvas, Rect(0, 16, 24, 1), primaries, "WWWWWWW.WWWWWWW.........\n");
    EXPECT_STREQ(label->getCaption(), "aa bb");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(WidgetClassDrawing, LabelAlignmentSizeAndColour) {
    gui::Skin* centred = gui->addSkin("centred", {White}, gui::Skin::AlignCentre | gui::Skin::AlignTop);
    auto* label = place(new gui::Label("a"), {0, 0, 32, 16});
    label->setSkin(centred);
    const struct {
        const char* name;
        int align;
        const char* row;
    } cases[] = {
        {"the skin's alignment", 0, "............WWWWWWW.............\n"},
        {"its own", gui::Skin::AlignRight | gui::Skin::AlignTop, "........................WWWWWWW.\n"},
    };
    for (const auto& c : cases) {
        label->setAlign(c.align);
        EXPECT_EQ(draw({0, 0, 32, 1}), c.row) << c.name;
    }

    // Without a skin: white text at 16, or at its own size; the widget colour replaces the text's.
    label->setSkin(nullptr);
    label->setAlign(0); // left and top without a skin
    label->setFont(gui->font, 0);
    EXPECT_EQ(draw({0, 15, 8, 2}), "WWWWWWW.\n........\n");
    label->setFontSize(32); // twice as large; inside the glyph, away from its filtered edges
    EXPECT_EQ(draw({4, 28, 4, 1}), "WWWW\n");
    label->setColour(Red);
    label->setColourFlags(true, true);
    EXPECT_EQ(draw({4, 10, 4, 1}), "RRRR\n");
}

TEST_F(WidgetClassDrawing, ImagesStretchAndTintTheirPicture) {
    const std::vector<uint8_t> white(2 * 2 * 4, 255);
    const int picture = gui->root.getRenderer()->addImage("white2", 2, 2, 4, white.data());
    auto* image = place(new gui::Image(), {2, 2, 4, 3});
    image->setImage(picture);
    image->setColour(Blue);
    EXPECT_EQ(draw({0, 0, 8, 6}), "........\n"
                                  "........\n"
                                  "..BBBB..\n"
                                  "..BBBB..\n"
                                  "..BBBB..\n"
                                  "........\n");
    image->setImage("nothing here"); // no such file: no picture, only the children
    EXPECT_EQ(image->getImage(), -1);
    auto* child = new gui::Widget(2, 2);
    child->setSkin(gui->addSkin("green", {Green}));
    image->add(child, 1, 1);
    EXPECT_EQ(draw({0, 0, 8, 6}), "........\n"
                                  "........\n"
                                  "........\n"
                                  "...GG...\n"
                                  "...GG...\n"
                                  "........\n");
}

// The skin, then the caption on it: a press shows the pressed record under the caption.
TEST_F(WidgetClassDrawing, ButtonsDrawTheirSkinUnderTheirCaption) {
    auto* button = place(new gui::Button("a"), {0, 0, 16, 16});
    button->setSkin(gui->addSkin("button", {Blue, Green, Red}));
    EXPECT_EQ(draw({0, 0, 10, 1}), "WWWWWWWBBB\n");
    gui->root.mouseEvent({4, 4}, 1, 0);
    EXPECT_EQ(draw({0, 0, 10, 1}), "WWWWWWWRRR\n");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
