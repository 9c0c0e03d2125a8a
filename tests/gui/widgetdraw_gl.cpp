// Widgets drawing through their root's renderer on a real context: skins in their draw states,
// children clipped to their parent, what hidden and empty widgets draw, captions in few draw
// calls, and renderers shared between roots.
#include "lumtar/core/gl.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include "support/fixedfont.h"
#include "support/glcontext.h"
#include "support/guicanvas.h"
#include "support/guitree.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace lumtar;
using gui::Rect;
using gui::Widget;
using test::GuiCanvas;
using test::Legend;

namespace {

using test::Blue;
using test::Green;
using test::Red;
using test::White;

// A widget with a caption drawn with its skin, as text-bearing widgets do.
class Captioned : public Widget {
public:
    std::string caption;
    void draw() override {
        if (!isVisible()) return;
        const int state = getState();
        const uint32_t tint = applyColour(getSkin()->getState(state).backColour, getColour(), getFlags());
        getRoot()->getRenderer()->drawSkin(getSkin(), getRect(), tint, state, caption.c_str());
    }
};

struct WidgetDrawing : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        draws.emplace(); // counts the renderer's draws from here on
        renderer = new gui::Renderer();
        root.setRenderer(renderer);
        const std::vector<uint8_t> white(4 * 4 * 4, 255);
        image = renderer->addImage("white", 4, 4, 4, white.data());
    }

    // A skin of the plain white image, one back colour per draw state given.
    gui::Skin* skin(const char* name, std::vector<uint32_t> backColours) {
        auto* made = new gui::Skin();
        made->image = image;
        for (size_t state = 0; state < backColours.size(); ++state)
            made->setState(int(state), Rect(0, 0, 4, 4), 0, 0, 0, 0, White, backColours[state], Point(1, 1));
        root.addSkin(name, made);
        return made;
    }

    Widget* skinned(Widget* parent, const char* name, Rect rect, gui::Skin* look) {
        Widget* widget = test::addChild(parent, name, rect);
        widget->setSkin(look);
        return widget;
    }

    void drawFrame() {
        const Point size = root.getRootWidget()->getSize();
        renderer->begin(size, size);
        root.getRootWidget()->draw();
        renderer->render();
    }

    std::optional<test::DrawCounter> draws;
    gui::Root root{32, 16};
    gui::Renderer* renderer = nullptr; // the root's
    int image = -1;
};

} // namespace

// A child reaching over its parent's edge is cut at the edge; the pixels beyond stay as they were.
TEST_F(WidgetDrawing, ChildrenAreClippedToTheirParent) {
    GuiCanvas canvas(32, 16);
    Widget* parent = skinned(root.getRootWidget(), "parent", {4, 2, 12, 8}, skin("green", {Green}));
    skinned(parent, "child", {8, 4, 10, 6}, skin("red", {Red}));
    drawFrame();
    EXPECT_PICTURE(canvas, Rect(0, 0, 32, 16), test::primaries,
                   "................................\n"
                   "................................\n"
                   "....GGGGGGGGGGGG................\n"
                   "....GGGGGGGGGGGG................\n"
                   "....GGGGGGGGGGGG................\n"
                   "....GGGGGGGGGGGG................\n"
                   "....GGGGGGGGRRRR................\n"
                   "....GGGGGGGGRRRR................\n"
                   "....GGGGGGGGRRRR................\n"
                   "....GGGGGGGGRRRR................\n"
                   "................................\n"
                   "................................\n"
                   "................................\n"
                   "................................\n"
                   "................................\n"
                   "................................\n");
    EXPECT_EQ(renderer->transform, gui::Transform()); // the root widget's, after its children
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The skin's record for the draw state, its back colour mixed with the widget colour by the flags.
TEST_F(WidgetDrawing, SkinsFollowTheDrawState) {
    GuiCanvas canvas(32, 16);
    Widget* button =
        skinned(root.getRootWidget(), "button", {2, 2, 6, 6}, skin("states", {Red, Green, Blue, White}));
    const struct {
        const char* name;
        bool hovered, enabled;
        int buttons;
        bool colourSet;
        uint32_t expected;
    } cases[] = {
        {"normal", false, true, 0, false, Red},
        {"highlight", true, true, 0, false, Green},
        {"pressed", true, true, 1, false, Blue},
        {"disabled", true, false, 1, false, White},
        {"the widget's own colour", false, true, 0, true, 0xFF123456},
    };
    for (const auto& c : cases) {
        root.setHoverWidget(c.hovered ? button : nullptr);
        root.setMouseState({4, 4}, c.buttons);
        button->setEnabled(c.enabled);
        button->setColour(0xFF123456);
        button->setColourFlags(c.colourSet, false);
        canvas.clear();
        drawFrame();
        EXPECT_EQ(canvas.pixel(4, 4), c.expected) << c.name;
        EXPECT_EQ(canvas.pixel(9, 4), GuiCanvas::Background) << c.name;
    }
}

TEST_F(WidgetDrawing, HiddenAndEmptyWidgetsDrawNothing) {
    GuiCanvas canvas(32, 16);
    gui::Skin* red = skin("red", {Red});
    Widget* hidden = skinned(root.getRootWidget(), "hidden", {0, 0, 8, 8}, red);
    skinned(hidden, "inside", {1, 1, 4, 4}, red);
    hidden->setVisible(false);
    Widget* flat = skinned(root.getRootWidget(), "flat", {10, 0, 8, 0}, red);
    skinned(flat, "inside", {0, 0, 4, 4}, red);
    Widget* bare = skinned(root.getRootWidget(), "bare", {20, 0, 8, 8}, nullptr); // no skin: its child only
    skinned(bare, "inside", {1, 1, 2, 2}, red);
    drawFrame();
    EXPECT_PICTURE(canvas, Rect(0, 0, 32, 4), test::primaries,
                   "................................\n"
                   ".....................RR.........\n"
                   ".....................RR.........\n"
                   "................................\n");
    EXPECT_EQ(draws->count(), 1);
}

// 100 skinned widgets with captions apart from each other draw in two calls: the skins from the
// atlas page, the captions from the font texture. Captions sit at twice the skin's text offset.
TEST_F(WidgetDrawing, HundredCaptionedWidgetsInTwoDrawCalls) {
    const std::unique_ptr<gui::Font> font = test::makeFixedFont(16, 8, 16, true);
    gui::Skin* look = skin("caption", {Blue});
    look->font = font.get();
    look->fontSize = 16;
    root.getRootWidget()->setSize(320, 200);
    for (int i = 0; i < 100; ++i) {
        auto* widget = new Captioned();
        widget->caption = "ab";
        widget->setPosition(i % 10 * 32, i / 10 * 20);
        widget->setSize(30, 18);
        widget->setSkin(look);
        root.getRootWidget()->add(widget);
    }
    GuiCanvas canvas(320, 200);
    drawFrame();
    EXPECT_EQ(draws->count(), 2);
    // Widget 11 at (32, 20): its skin, then "a" from (34, 22), whose last column is transparent.
    EXPECT_PICTURE(canvas, Rect(32, 20, 14, 3), test::primaries,
                   "BBBBBBBBBBBBBB\n"
                   "BBBBBBBBBBBBBB\n"
                   "BBWWWWWWWBWWWW\n");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A renderer given to two roots goes with the last of them.
TEST_F(WidgetDrawing, RootsShareARenderer) {
    auto* shared = new gui::Renderer();
    {
        gui::Root first(10, 10), second(10, 10);
        first.setRenderer(shared);
        second.setRenderer(shared);
        EXPECT_EQ(shared->getReferenceCount(), 2);
        first.setRenderer(shared); // again: kept
        EXPECT_EQ(shared->getReferenceCount(), 2);
        first.setRenderer(nullptr);
        EXPECT_EQ(shared->getReferenceCount(), 1);
        EXPECT_EQ(second.getRenderer(), shared);
    } // second goes, and the renderer with it (the sanitizers see a leak or a double delete)
}
