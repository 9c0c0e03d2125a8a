// A root drawing its tree: through the renderer it makes for itself, in GUI pixels, and one widget
// through a matrix.
#include "lumtar/core/gl.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"

#include "support/glcontext.h"
#include "support/guicanvas.h"
#include "support/guitree.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <optional>

using namespace lumtar;
using namespace lumtar::test;
using gui::Rect;
using gui::Widget;

namespace {

struct RootDraw : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        gui.emplace(16, 8, true);
        gui->addSkin("red", {Red});
        gui->addSkin("green", {Green});
    }

    Widget* skinned(Widget* parent, const char* name, Rect rect, const char* skin) {
        Widget* widget = addChild(parent, name, rect);
        widget->setSkin(gui->root.getSkin(skin));
        return widget;
    }

    std::optional<SkinnedRoot> gui;
};

} // namespace

TEST_F(RootDraw, TheRootsOwnRenderer) {
    gui::Renderer* renderer = gui->root.getRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->getReferenceCount(), 1);
    EXPECT_EQ(gui->root.getRenderer(), renderer); // made once
    Widget* panel = skinned(gui->root.getRootWidget(), "panel", {1, 1, 6, 4}, "green");
    skinned(panel, "inside", {4, 1, 4, 2}, "red");

    GuiCanvas canvas(16, 8);
    gui->root.draw({0, 0});
    EXPECT_PICTURE(canvas, Rect(0, 0, 10, 6), primaries,
                   "..........\n"
                   ".GGGGGG...\n"
                   ".GGGGRR...\n"
                   ".GGGGRR...\n"
                   ".GGGGGG...\n"
                   "..........\n");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// One widget drawn alone through a matrix that doubles GUI pixels into a 16 x 16 target: its
// siblings stay out, and its frame spans its rectangle from its parent's origin.
TEST_F(RootDraw, OneWidgetThroughAMatrix) {
    Widget* plate = skinned(gui->root.getRootWidget(), "plate", {1, 1, 3, 2}, "red");
    skinned(plate, "bar", {0, 1, 1, 1}, "green");
    skinned(gui->root.getRootWidget(), "other", {0, 4, 4, 4}, "green");

    GuiCanvas canvas(16, 16);
    Matrix matrix; // x' = x / 4 - 1, y' = 1 - y / 4
    matrix[0] = 0.25f, matrix[5] = -0.25f, matrix[12] = -1, matrix[13] = 1;
    gui->root.drawTransformed(matrix, plate, false);
    EXPECT_PICTURE(canvas, Rect(0, 0, 10, 8), primaries,
                   "..........\n"
                   "..........\n"
                   "..RRRRRR..\n"
                   "..RRRRRR..\n"
                   "..GGRRRR..\n"
                   "..GGRRRR..\n"
                   "..........\n"
                   "..........\n");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Roots given a renderer share it; the one made by a root goes with it.
TEST_F(RootDraw, AGivenRendererIsShared) {
    gui::Renderer* shared = gui->root.getRenderer();
    {
        gui::Root menu(8, 8, shared);
        EXPECT_EQ(menu.getRenderer(), shared);
        EXPECT_EQ(shared->getReferenceCount(), 2);
    }
    EXPECT_EQ(shared->getReferenceCount(), 1);
}
