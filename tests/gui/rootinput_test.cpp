// The root's mouse and key dispatch, played as scripted mouse sequences against an event log:
// hover, focus on press, the mouse held while dragging, releases over other widgets and over empty
// space, the wheel, the changed flag, and keys.
#include "lumtar/gui/root.h"
#include "lumtar/gui/widget.h"

#include "support/eventlog.h"
#include "support/guitree.h"
#include "support/mousescript.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumtar::test;
using gui::Widget;

namespace {

// Three widgets in a row, the last disabled, and a panel holding a child whose wheel is not bound.
struct RootInput : ::testing::Test {
    void SetUp() override {
        for (Widget* w : {a, b, disabled, panel}) log.watch(w);
        disabled->setEnabled(false);
    }

    gui::Root root{200, 100};
    Widget* top = root.getRootWidget();
    Widget* a = addChild(top, "a", {10, 10, 40, 30});
    Widget* b = addChild(top, "b", {60, 10, 40, 30});
    Widget* disabled = addChild(top, "disabled", {110, 10, 40, 30});
    Widget* panel = addChild(top, "panel", {10, 50, 80, 40});
    Widget* inner = addChild(panel, "inner", {5, 5, 20, 20});
    EventLog log;
};

// Moves a widget's focus on to another one when it gets a key.
class FocusPasser : public Widget {
public:
    Widget* next = nullptr;
    void onKey(int, uint16_t, int) override { next->setFocus(); }
};

} // namespace

// Focus comes before the mouse-down; the pressed widget keeps the mouse while the button is held;
// a release over another widget goes to the held one first, then to the one under the pointer.
TEST_F(RootInput, PressDragAndReleaseOverAnotherWidget) {
    playMouse(root, log,
              {
                  {"onto a", {20, 20}, 0, 0, {"enter a", "mouseMove a 10,10 0"}, "a", ""},
                  {"press on a", {20, 20}, 1, 0, {"gainedFocus a", "mouseDown a 10,10 1"}, "a", "a"},
                  {"drag onto b", {70, 20}, 1, 0, {"mouseMove a 60,10 1"}, "a", "a"},
                  {"drag on over b", {75, 22}, 1, 0, {"mouseMove a 65,12 1"}, "a", "a"},
                  {"release over b after a move",
                   {76, 23},
                   0,
                   0,
                   {"mouseMove a 66,13 0", "mouseUp a 66,13 1", "exit a", "enter b", "mouseMove b 16,13 0"},
                   "b",
                   "a"},
              });
}

// A press that arrives together with a move goes to the widget under the pointer, not to the one
// the pointer left; over empty space it takes the focus away.
TEST_F(RootInput, APressArrivingWithAMoveGoesWhereThePointerIs) {
    playMouse(root, log,
              {
                  {"onto a", {20, 20}, 0, 0, {"enter a", "mouseMove a 10,10 0"}, "a", ""},
                  {"press on b",
                   {70, 20},
                   1,
                   0,
                   {"mouseMove a 60,10 1", "exit a", "enter b", "mouseMove b 10,10 0", "gainedFocus b",
                    "mouseDown b 10,10 1"},
                   "b",
                   "b"},
                  {"release", {70, 20}, 0, 0, {"mouseUp b 10,10 1"}, "b", "b"},
                  {"press on empty space",
                   {185, 85},
                   1,
                   0,
                   {"mouseMove b 125,75 1", "exit b", "lostFocus b"},
                   "",
                   ""},
              });
}

// Released without a move, the held widget gets the release and the hover follows the pointer.
TEST_F(RootInput, ReleaseWithoutMoveMovesTheHoverAfterwards) {
    playMouse(root, log,
              {
                  {"press on a",
                   {20, 20},
                   1,
                   0,
                   {"enter a", "mouseMove a 10,10 0", "gainedFocus a", "mouseDown a 10,10 1"},
                   "a",
                   "a"},
                  {"drag onto b", {70, 20}, 1, 0, {"mouseMove a 60,10 1"}, "a"},
                  {"release", {70, 20}, 0, 0, {"mouseUp a 60,10 1", "exit a", "enter b"}, "b", "a"},
              });
}

// Released over empty space only the held widget hears of it, and nothing keeps the mouse; a press
// on empty space then takes the focus away without giving it to anyone.
TEST_F(RootInput, ReleaseAndPressOverEmptySpace) {
    playMouse(root, log,
              {
                  {"press on b",
                   {70, 20},
                   1,
                   0,
                   {"enter b", "mouseMove b 10,10 0", "gainedFocus b", "mouseDown b 10,10 1"},
                   "b",
                   "b"},
                  {"drag off", {180, 80}, 1, 0, {"mouseMove b 120,70 1"}, "b"},
                  {"release there",
                   {185, 85},
                   0,
                   0,
                   {"mouseMove b 125,75 0", "mouseUp b 125,75 1", "exit b"},
                   "",
                   "b"},
                  {"press on empty space", {185, 85}, 1, 0, {"lostFocus b"}, "", ""},
                  {"release", {185, 85}, 0, 0, {}, "", ""},
                  {"onto a", {20, 20}, 0, 0, {"enter a", "mouseMove a 10,10 0"}, "a", ""},
                  {"onto empty space", {20, 45}, 0, 0, {"mouseMove a 10,35 0", "exit a"}, "", ""},
              });
}

// The wheel goes up from the hover widget to the first that takes it; a disabled widget swallows
// it unseen; over nothing, nobody uses it.
TEST_F(RootInput, TheWheel) {
    playMouse(root, log,
              {
                  {"onto the child", {20, 60}, 0, 0, {}, "inner"},
                  {"wheel over the child", {20, 60}, 0, -1, {"wheel panel -1"}},
              });
    EXPECT_TRUE(root.isWheelUsed());
    playMouse(root, log,
              {
                  {"onto the disabled widget",
                   {120, 20},
                   0,
                   0,
                   {"enter disabled", "mouseMove disabled 10,10 0"},
                   "disabled"},
                  {"wheel over it", {120, 20}, 0, 2, {}},
              });
    EXPECT_TRUE(root.isWheelUsed());
    playMouse(root, log,
              {
                  {"wheel over nothing", {190, 95}, 0, 1, {"exit disabled"}, ""},
              });
    EXPECT_FALSE(root.isWheelUsed());
}

// Without a move the hit test runs only when the tree changed since the last one.
TEST_F(RootInput, AChangedTreeIsHitTestedOnce) {
    playMouse(root, log, {{"onto a", {20, 20}, 0, 0, {"enter a", "mouseMove a 10,10 0"}, "a"}});
    EXPECT_FALSE(root.isChanged());
    Widget* cover = addChild(top, "cover", {0, 0, 60, 40});
    log.watch(cover);
    EXPECT_TRUE(root.isChanged());
    playMouse(root, log,
              {
                  {"still", {20, 20}, 0, 0, {"exit a", "enter cover", "mouseMove cover 20,20 0"}, "cover"},
                  {"still, unchanged", {20, 20}, 0, 0, {}, "cover"},
              });
    EXPECT_FALSE(root.isChanged());
    cover->setVisible(false); // changes the tree, but the hover only moves with the next event
    EXPECT_EQ(root.getHoverWidget(), cover);
    playMouse(root, log,
              {{"after hiding", {20, 20}, 0, 0, {"exit cover", "enter a", "mouseMove a 10,10 0"}, "a"}});
}

// Handlers that delete the widget they were sent from leave the root consistent.
TEST_F(RootInput, HandlersMayDeleteTheirWidget) {
    a->eventMouseDown = [&](Widget* w, const lumtar::Point&, int) { delete w; };
    playMouse(
        root, log,
        {{"press on a", {20, 20}, 1, 0, {"enter a", "mouseMove a 10,10 0", "gainedFocus a"}, nullptr, ""}});
    EXPECT_EQ(root.getWidget("a"), nullptr);
    EXPECT_EQ(root.getHoverWidget(), top); // what a widget leaving the tree leaves
    root.mouseEvent({20, 20}, 0, 0);       // the release finds nothing there
    EXPECT_EQ(root.getHoverWidget(), nullptr);

    b->eventMouseEnter = [&](Widget* w) { delete w; };
    root.mouseEvent({70, 20}, 0, 0);
    EXPECT_EQ(root.getWidget("b"), nullptr);
    root.mouseEvent({71, 20}, 0, 0);
    EXPECT_EQ(root.getHoverWidget(), nullptr);
}

TEST_F(RootInput, KeysGoToAUsableFocusWidget) {
    root.keyEvent(65, 'a'); // no focus: dropped
    EXPECT_EQ(log.take(), Lines{});

    root.setKeyModifiers(true, false, true, false);
    EXPECT_EQ(root.getKeyModifiers(), gui::Root::ModifierCtrl | gui::Root::ModifierAlt);
    a->setFocus();
    log.clear();
    root.keyEvent(65, 'a');
    EXPECT_EQ(log.take(), Lines{"key a 65 97 5"});

    root.setKeyModifiers(0);
    top->setEnabled(false); // a's parent: a is no longer usable
    root.keyEvent(66, 'b');
    EXPECT_EQ(log.take(), Lines{});
    top->setEnabled(true);

    // A key whose handler moves the focus away does not reach the key event.
    auto* passer = new FocusPasser();
    passer->setName("passer");
    passer->next = b;
    top->add(passer);
    log.watch(passer);
    passer->setFocus();
    log.clear();
    root.keyEvent(13, '\r');
    EXPECT_EQ(log.take(), (Lines{"lostFocus passer", "gainedFocus b"}));
    root.keyEvent(13, '\r');
    EXPECT_EQ(log.take(), Lines{"key b 13 13 0"});
}
