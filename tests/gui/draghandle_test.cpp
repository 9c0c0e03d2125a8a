// Drag handles under the root's mouse: moving their target (kept inside its parent or not),
// resizing it from the corner the handle is anchored to, reordering it in a laid-out parent, and a
// target that goes mid-drag.
#include "lumtar/gui/draghandle.h"
#include "lumtar/gui/layout.h"
#include "lumtar/gui/root.h"

#include "support/guitext.h"
#include "support/guitree.h"
#include "support/mousescript.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::DragHandle;
using gui::Rect;
using gui::Widget;

namespace {

// Each case deletes parent before the next makeTarget call, so getWidget("target") and
// getWidget("parent") find only the newest tree.
struct Handles : ::testing::Test {
    // A 200 x 200 parent at the root's origin holding a target at the rectangle, with a 10 x 10
    // handle inside it at (x, y) anchored as given.
    DragHandle* makeTarget(Rect target, Point at, const char* anchor, int mode, bool clamp) {
        parent = addChild(gui.root.getRootWidget(), "parent", {0, 0, 200, 200});
        Widget* panel = addChild(parent, "target", target);
        auto* handle = new DragHandle();
        handle->setName("handle");
        handle->setPosition(at.x, at.y);
        handle->setSize(10, 10);
        handle->setAnchor(anchor);
        handle->setMode(mode);
        handle->setClamp(clamp);
        // The handle is a child of the target, not of the parent, so its position is relative to
        // the target: (40, 40) in a 50 x 50 target is its far corner.
        panel->add(handle);
        return handle;
    }

    SkinnedRoot gui{400, 400};
    Widget* parent = nullptr;
};

} // namespace

TEST_F(Handles, MoveAndSizeFollowThePointer) {
    const struct {
        const char* what;
        Rect target;
        Point handle;
        const char* anchor;
        int mode;
        bool clamp;
        std::vector<Point> drag; // root points from the press to the release
        Rect after;
    } cases[] = {
        {"move",
         {10, 10, 50, 50},
         {0, 0},
         "lt",
         DragHandle::Move,
         false,
         {{15, 15}, {-100, 35}},
         {-105, 30, 50, 50}},
        {"move, clamped",
         {10, 10, 50, 50},
         {0, 0},
         "lt",
         DragHandle::Move,
         true,
         {{15, 15}, {-100, 300}},
         {0, 150, 50, 50}},
        {"size by the far corner",
         {10, 10, 50, 50},
         {40, 40},
         "rb",
         DragHandle::Size,
         false,
         {{55, 55}, {105, 75}},
         {10, 10, 100, 70}},
        // Never narrower than from the handle's near edge to the target's far edge.
        {"size by the far corner, at the least",
         {10, 10, 50, 50},
         {40, 40},
         "rb",
         DragHandle::Size,
         false,
         {{55, 55}, {105, 75}, {0, 0}},
         {10, 10, 10, 10}},
        {"size by the far corner, clamped",
         {10, 10, 50, 50},
         {40, 40},
         "rb",
         DragHandle::Size,
         true,
         {{55, 55}, {300, 300}},
         {10, 10, 190, 190}},
        // The far edges stay where they were.
        {"size by the near corner",
         {50, 50, 50, 50},
         {0, 0},
         "lt",
         DragHandle::Size,
         false,
         {{55, 55}, {45, 40}},
         {40, 35, 60, 65}},
        {"size by the near corner, at the least",
         {50, 50, 50, 50},
         {0, 0},
         "lt",
         DragHandle::Size,
         false,
         {{55, 55}, {45, 40}, {200, 200}},
         {90, 90, 10, 10}},
        {"size by the near corner, clamped",
         {50, 50, 50, 50},
         {0, 0},
         "lt",
         DragHandle::Size,
         true,
         {{55, 55}, {-100, -100}},
         {0, 0, 100, 100}},
        {"size by a stretched edge",
         {10, 10, 50, 50},
         {0, 40},
         "lrb",
         DragHandle::Size,
         false,
         {{15, 55}, {100, 65}},
         {10, 10, 50, 60}},
    };
    // Move: a press at (15, 15) and a release at (-100, 35) is a delta of (-115, 20), which takes
    // (10, 10) to (-105, 30). With clamping, y is 10 + 285 but is held at 200 - 50 = 150. Sizing
    // from the near corner by (-10, -15) gives (40, 35, 60, 65), with the far edges kept at 100.
    for (const auto& c : cases) {
        DragHandle* handle = makeTarget(c.target, c.handle, c.anchor, c.mode, c.clamp);
        std::vector<std::string> dropped;
        handle->eventDropped = [&](Widget* target, int mode) {
            dropped.push_back(std::string(target->getName()) + " " + std::to_string(mode));
        };
        // The handle anchored "lrb" stretches across, so its drag changes only the height, 50 + 10
        // = 60; the 85-pixel move across is ignored.
        dragMouse(gui.root, c.drag);
        EXPECT_EQ(gui.root.getWidget("target")->getRect(), c.after) << c.what;
        // Exactly one drop per drag, reporting the target and the handle's mode, and the target is
        // released afterwards.
        EXPECT_EQ(dropped, std::vector<std::string>{"target " + std::to_string(c.mode)}) << c.what;
        EXPECT_EQ(handle->getTarget(), nullptr) << c.what;
        delete parent;
    }
}

TEST_F(Handles, AMoveWithoutAButtonHeldChangesNothing) {
    makeTarget({10, 10, 50, 50}, {0, 0}, "lt", DragHandle::Move, false);
    // The second argument is the button state; with no button down, neither event starts a drag.
    gui.root.mouseEvent({15, 15}, 0, 0);
    gui.root.mouseEvent({90, 90}, 0, 0);
    EXPECT_EQ(gui.root.getWidget("target")->getRect(), Rect(10, 10, 50, 50));
}

// Three rows of 20 under a vertical layout; the first row's handle asks to move, so it reorders.
TEST_F(Handles, OrderModeDropsTheTargetBetweenSiblings) {
    Widget* list = addChild(gui.root.getRootWidget(), "list", {0, 0, 100, 100});
    list->setLayout(new gui::VerticalLayout(0, 0));
    DragHandle* handle = nullptr;
    for (const char* name : {"a", "b", "c"}) {
        Widget* row = addChild(list, name, {0, 0, 100, 20});
        if (!handle) {
            handle = new DragHandle();
            handle->setSize(10, 10);
            row->add(handle);
        }
    }
    ASSERT_EQ(gui.root.getWidget("c")->getPosition(), Point(0, 40));
    int droppedMode = -1;
    handle->eventDropped = [&](Widget*, int mode) { droppedMode = mode; };

    // The release at y 35 lies inside the second row's span of 20 to 40, so "a" lands after "b".
    // The handle's mode was never set, yet it reads Order after the drag.
    dragMouse(gui.root, {{5, 5}, {5, 20}, {5, 35}});
    EXPECT_EQ(handle->getMode(), DragHandle::Order);
    EXPECT_EQ(droppedMode, DragHandle::Order);
    EXPECT_EQ(describeTree(list), "list 0,0 100x100\n"
                                  "  b 0,0 100x20\n"
                                  "  a 0,20 100x20\n"
                                  "    - 0,0 10x10\n"
                                  "  c 0,40 100x20\n");
}

TEST_F(Handles, ATargetThatGoesMidDragIsForgotten) {
    DragHandle* handle = makeTarget({10, 10, 50, 50}, {0, 0}, "lt", DragHandle::Move, false);
    gui.root.mouseEvent({15, 15}, 0, 0);
    // Only a press with the button down makes the target current.
    gui.root.mouseEvent({15, 15}, 1, 0);
    ASSERT_EQ(handle->getTarget(), gui.root.getWidget("target"));
    // Moves the handle into the parent, so deleting the target does not delete the handle along
    // with it.
    parent->add(handle);
    delete gui.root.getWidget("target");
    bool dropped = false;
    handle->eventDropped = [&](Widget*, int) { dropped = true; };
    // Called directly on the handle because the pointer no longer has a target under it; neither
    // the move nor the release may touch the deleted target or report a drop.
    handle->onMouseMove({5, 5}, {50, 50}, 1);
    handle->onMouseButton({50, 50}, 0, 1);
    EXPECT_EQ(handle->getTarget(), nullptr);
    EXPECT_FALSE(dropped);
}

// The first initialise of a clone runs without properties and so resets the mode.
TEST_F(Handles, AClonedHandleMovesUnlessItsElementSaysOtherwise) {
    ASSERT_EQ(readGui(gui.root,
                      R"(<template name="grip" class="DragHandle" rect="0 0 8 8" mode="size" clamp="1"/>)")
                  .messages,
              "");
    const struct {
        const char* attributes;
        int mode;
    } cases[] = {{"", DragHandle::Move},
                 {R"(mode="size")", DragHandle::Size},
                 {R"(mode="order")", DragHandle::Order},
                 {R"(mode="spin")", DragHandle::Move}};
    // The template sets mode "size", but a clone keeps Move unless its own element names a mode,
    // and an unknown name such as "spin" also gives Move. The clamp from the template survives in
    // every case.
    for (const auto& c : cases) {
        std::unique_ptr<Widget> made =
            readWidgetText(gui.root, std::string(R"(<widget template="grip" )") + c.attributes + "/>");
        auto* handle = cast<DragHandle>(made.get());
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->getMode(), c.mode) << c.attributes;
        EXPECT_TRUE(handle->getClamp()) << c.attributes;
    }
}
