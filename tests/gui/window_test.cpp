// Windows under the root's mouse: dragging by the caption (or by the whole window without one),
// sizing by the grip down to the minimum size, closing, and raising on a press anywhere inside.
#include "lumtar/gui/button.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/window.h"

#include "support/guitext.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::Widget;
using gui::Window;

namespace {

// A window 200 x 100 with a caption strip 20 high, a close button at its top right, a size grip
// at its bottom right and a client below the caption.
const char* const templates = R"(
    <template name="frame" class="Window" rect="0 0 200 100">
      <widget class="Button" name="_caption" rect="0 0 180 20" anchor="lr"/>
      <widget class="Button" name="_close" rect="180 0 20 20" anchor="r"/>
      <widget name="_client" rect="0 20 200 80" anchor="lrtb"/>
      <widget name="_sizebr" rect="190 90 10 10" anchor="rb"/>
    </template>)";

struct Windows : ::testing::Test {
    void SetUp() override { ASSERT_EQ(readGui(gui.root, templates).messages, ""); }

    Window* make(const char* name, Point at, const char* attributes = "", const char* children = "") {
        const GuiText read =
            readGui(gui.root, std::string("<widget template=\"frame\" name=\"") + name + "\" rect=\"" +
                                  std::to_string(at.x) + " " + std::to_string(at.y) + " 200 100\" " +
                                  attributes + ">" + children + "</widget>");
        EXPECT_EQ(read.messages, "");
        return cast<Window>(read.widget);
    }

    // A press at one point, a drag to the next ones and the release at the last.
    void drag(std::vector<Point> points) {
        gui.root.mouseEvent(points.front(), 0, 0);
        gui.root.mouseEvent(points.front(), 1, 0);
        for (const Point& point : points) gui.root.mouseEvent(point, 1, 0);
        gui.root.mouseEvent(points.back(), 0, 0);
    }

    SkinnedRoot gui{640, 480};
};

} // namespace

// The caption starts at x 50 of the root: a press on its first column starts no drag.
TEST_F(Windows, DraggingByTheCaption) {
    const struct {
        const char* what;
        Point press;
        Point release;
        Point position;
    } cases[] = {
        {"from inside the caption", {60, 15}, {90, 35}, {80, 30}},
        {"from the caption's first column", {50, 15}, {90, 35}, {50, 10}},
        {"from the client", {100, 60}, {130, 80}, {50, 10}},
    };
    for (const auto& c : cases) {
        Window* window = make("w", {50, 10}, R"(caption="Title")");
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(window->getCaption(), "Title");
        drag({c.press, c.release});
        EXPECT_EQ(window->getPosition(), c.position) << c.what;
        delete window;
    }
}

TEST_F(Windows, DraggingAWindowWithoutCaption) {
    const GuiText read = readGui(gui.root, R"(<widget class="Window" name="bare" rect="10 10 100 50"/>)");
    auto* window = cast<Window>(read.widget);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->getCaption(), "");
    drag({{20, 20}, {25, 30}, {45, 40}});
    EXPECT_EQ(window->getPosition(), Point(35, 30));
    drag({{35, 35}, {60, 60}}); // x 0 of the window: no drag
    EXPECT_EQ(window->getPosition(), Point(35, 30));
}

TEST_F(Windows, SizingStopsAtTheMinimum) {
    const struct {
        const char* what;
        const char* attributes;
        Point release;
        Point size;
    } cases[] = {
        {"larger", "", {245, 155}, {250, 160}},
        {"down to the default minimum", "", {10, 10}, {80, 40}},
        {"down to a minimum given", R"(minimum="150 60")", {10, 10}, {150, 60}},
        {"a minimum of the width alone", R"(minimum="120")", {10, 10}, {120, 40}},
    };
    for (const auto& c : cases) {
        Window* window = make("w", {0, 0}, c.attributes);
        ASSERT_NE(window, nullptr);
        int told = 0;
        window->eventResizedByUser = [&](Window*) { ++told; };
        drag({{195, 95}, c.release}); // the grip's point (5, 5)
        EXPECT_EQ(window->getSize(), c.size) << c.what;
        EXPECT_GT(told, 0) << c.what;
        delete window;
    }

    // A minimum above the current size grows the window at once.
    Window* window = make("w", {0, 0});
    window->setMinimumSize(300, 50);
    EXPECT_EQ(window->getSize(), Point(300, 100));
}

TEST_F(Windows, CloseHidesBeforeTelling) {
    Window* window = make("w", {0, 0});
    ASSERT_NE(window, nullptr);
    std::vector<bool> visibleWhenTold;
    window->eventClosed = [&](Window* closed) { visibleWhenTold.push_back(closed->isVisible()); };
    drag({{190, 10}});
    EXPECT_EQ(visibleWhenTold, std::vector<bool>{false});
    EXPECT_EQ(gui.root.getWidget("w"), window); // hidden, not deleted
}

TEST_F(Windows, APressInsideRaisesTheWindow) {
    Window* back = make("back", {0, 0}, "", R"(<widget name="inner" rect="10 10 50 30"/>)");
    Window* front = make("front", {100, 50});
    ASSERT_NE(back, nullptr);
    ASSERT_NE(front, nullptr);
    Widget* top = gui.root.getRootWidget();
    ASSERT_EQ(top->getChildren().back(), front);

    // A press on a child of the client, with the left button only.
    drag({{20, 40}});
    EXPECT_EQ(top->getChildren().back(), back);
    gui.root.mouseEvent({250, 120}, 0, 0);
    gui.root.mouseEvent({250, 120}, 4, 0);
    gui.root.mouseEvent({250, 120}, 0, 0);
    EXPECT_EQ(top->getChildren().back(), back);
    drag({{250, 120}});
    EXPECT_EQ(top->getChildren().back(), front);
}
