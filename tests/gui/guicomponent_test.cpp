// The GUI component between the input and a root: what the root sees of the mouse, wheel and keys
// when earlier components took them, the flags it leaves for later ones, and the GUI's scale.
#include "lumtar/core/gamestate.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/guicomponent.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/textbox.h"

#include "support/fakeinput.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumtar;
using namespace lumtar::test;

namespace {

constexpr int ScanA = 0x1E, ScanShift = 0x2A;
constexpr int WindowHeight = 1536;

struct GUIComponentFixture : ::testing::Test {
    GUIComponentFixture() {
        component = new GUIComponent(root);
        state.addComponent(component);
        pad = new gui::Widget(20, 20);
        root->getRootWidget()->add(pad, 40, 40);
        pad->eventMouseWheel = [this](gui::Widget*, int delta) { wheels.push_back(delta); };
        box = new gui::Textbox();
        root->getRootWidget()->add(box, 100, 100);
    }

    // One update with the pointer at window pixel (x, y from the top), after earlier components
    // took what `taken` says.
    void update(int x, int y, int taken) {
        fake.next(x, WindowHeight - y);
        state.inputTaken = taken;
        component->update();
    }

    FakeInput fake{1280, WindowHeight};
    GameState state{1};
    gui::Root* root = new gui::Root(10, 10);
    GUIComponent* component;
    gui::Widget* pad;
    gui::Textbox* box;
    std::vector<int> wheels;
};

using GUIComponentInput = GUIComponentFixture;

TEST_F(GUIComponentInput, TheRootIsSizedToTheWindow) {
    EXPECT_EQ(root->getRootWidget()->getSize(), Point(1280, WindowHeight));
    EXPECT_EQ(component->updateOrder, -20);
    EXPECT_EQ(component->drawOrder, 60);
    EXPECT_EQ(component->persistent, 1);
}

TEST_F(GUIComponentInput, TakenMouseAndWheelStayAwayFromTheRoot) {
    const struct {
        const char* name;
        int taken;
        Point point;
        int buttons;
        std::vector<int> wheels;
        int takenAfter;
    } cases[] = {
        {"nothing taken", 0, {50, 50}, 1, {2}, GameState::MouseTaken | GameState::WheelTaken},
        {"mouse taken", GameState::MouseTaken, {-1, -1}, 0, {}, GameState::MouseTaken},
        {"wheel taken",
         GameState::WheelTaken,
         {50, 50},
         1,
         {},
         GameState::MouseTaken | GameState::WheelTaken},
        {"keys taken", GameState::KeysTaken, {50, 50}, 1, {2}, GameState::KeysTaken | 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wheels.clear();
        update(0, 0, 0); // away, no buttons
        fake.window.pointer = Point(50, 50);
        fake.input.mouse->x = 50;
        fake.input.mouse->y = WindowHeight - 50;
        fake.pressButton(1);
        fake.input.mouse->wheel = 2;
        state.inputTaken = c.taken;
        component->update();
        EXPECT_EQ(root->getLastMousePoint(), c.point);
        EXPECT_EQ(root->getLastButtons(), c.buttons);
        EXPECT_EQ(wheels, c.wheels);
        EXPECT_EQ(state.inputTaken, c.takenAfter);
        fake.releaseButton(1);
    }
}

// A focused text box takes the keys from later components whether or not a key went down; another
// focused widget leaves them; keys taken before never reach the box.
TEST_F(GUIComponentInput, AFocusedTextboxTakesTheKeys) {
    update(0, 0, 0);
    EXPECT_EQ(state.inputTaken, 0);
    pad->setFocus();
    update(0, 0, 0);
    EXPECT_EQ(state.inputTaken, 0);

    box->setFocus();
    update(0, 0, 0);
    EXPECT_EQ(state.inputTaken, GameState::KeysTaken);

    fake.next(0, WindowHeight);
    fake.press(ScanA);
    state.inputTaken = GameState::KeysTaken;
    component->update();
    EXPECT_STREQ(box->getText(), "");

    fake.release(ScanA);
    fake.next(0, WindowHeight);
    fake.press(ScanShift);
    fake.press(ScanA);
    state.inputTaken = 0;
    component->update();
    EXPECT_STREQ(box->getText(), "A");
    EXPECT_EQ(root->getKeyModifiers(), gui::Root::ModifierShift);
}

// Keys typed faster than the updates come all reach the focused box, in order.
TEST_F(GUIComponentInput, EveryKeyOfAnUpdateReachesTheTextboxInOrder) {
    box->setFocus();
    fake.next(0, WindowHeight);
    // "b", "a", Backspace, "c", then Shift and "a": "bcA".
    for (int scan : {0x30, ScanA, 0x0E, 0x2E}) {
        fake.press(scan);
        fake.release(scan);
    }
    fake.press(ScanShift);
    fake.press(ScanA);
    component->update();
    EXPECT_STREQ(box->getText(), "bcA");
    EXPECT_EQ(fake.input.getLastKey(), 1);
}

// Every button change of an update reaches the root in order, at the point where it came, however
// quickly a press follows a release and wherever the pointer was read for the update.
TEST_F(GUIComponentInput, EveryButtonChangeOfAnUpdateReachesTheRootWhereItCame) {
    const Point onA(160, 210), onB(230, 210), away(600, 600); // window pixels, y from the top
    auto* a = new gui::Button("a");
    auto* b = new gui::Button("b");
    int pressedA = 0, pressedB = 0;
    a->eventPressed = [&](gui::Button*) { ++pressedA; };
    b->eventPressed = [&](gui::Button*) { ++pressedB; };
    root->getRootWidget()->add(a, 150, 200);
    root->getRootWidget()->add(b, 220, 200);
    a->setSize(30, 30);
    b->setSize(30, 30);

    struct Change {
        Point at;
        bool down;
    };
    const struct {
        const char* name;
        Point read; // the pointer as the update read it
        std::vector<Change> changes;
        int pressedA, pressedB, buttons;
    } cases[] = {
        {"a click", onA, {{onA, true}, {onA, false}}, 1, 0, 0},
        {"a click away from the pointer", away, {{onA, true}, {onA, false}}, 1, 0, 0},
        {"two clicks", away, {{onA, true}, {onA, false}, {onB, true}, {onB, false}}, 1, 1, 0},
        {"a click and a press", onB, {{onA, true}, {onA, false}, {onB, true}}, 1, 0, 1},
        {"pressed on one, let go on the other", away, {{onA, true}, {onB, false}}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        update(away.x, away.y, 0);
        fake.releaseButton(1);
        update(away.x, away.y, 0);
        pressedA = pressedB = 0;
        fake.next(c.read.x, WindowHeight - c.read.y);
        for (const Change& change : c.changes) {
            fake.window.pointer = change.at;
            if (change.down)
                fake.pressButton(1);
            else
                fake.releaseButton(1);
        }
        component->update();
        EXPECT_EQ(pressedA, c.pressedA);
        EXPECT_EQ(pressedB, c.pressedB);
        EXPECT_EQ(root->getLastButtons(), c.buttons);
        EXPECT_EQ(root->getLastMousePoint(), c.read) << "the update's own event comes last";
    }
}

// Each press of an update is judged where it came: one that went to a widget is marked taken at
// its change and makes the mouse the GUI's for the later components, also when the widget is gone
// by the update's end (a window its own click closed); one that came on nothing is left to them,
// wherever the pointer goes after it.
TEST_F(GUIComponentInput, EachPressAWidgetTookIsMarkedAtItsChange) {
    const Point onClose(160, 210), away(600, 600); // window pixels, y from the top
    auto* close = new gui::Button("x");
    close->eventPressed = [](gui::Button* button) { button->setVisible(false); };
    root->getRootWidget()->add(close, 150, 200);
    close->setSize(30, 30);
    struct Change {
        Point at;
        int button; // 1 left, 3 right
        bool down;
    };
    const struct {
        const char* name;
        std::vector<Change> changes;
        Point read;             // the pointer as the update read it
        std::vector<int> taken; // the presses marked, change by change
        bool shown;             // the button after the update
        int inputTaken;
    } cases[] = {
        {"a quick click that closes the window",
         {{onClose, 1, true}, {onClose, 1, false}},
         onClose,
         {Input::LeftButton, 0},
         false,
         GameState::MouseTaken},
        {"a quick click on nothing", {{away, 1, true}, {away, 1, false}}, away, {0, 0}, true, 0},
        {"a press on nothing, held onto the button", {{away, 1, true}}, onClose, {0}, true, 0},
        {"a click that closes the window, then a press on nothing",
         {{onClose, 1, true}, {onClose, 1, false}, {away, 1, true}},
         away,
         {Input::LeftButton, 0, 0},
         false,
         GameState::MouseTaken},
        {"the right button on the button",
         {{onClose, 3, true}},
         onClose,
         {Input::RightButton},
         true,
         GameState::MouseTaken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        close->setVisible(true);
        update(away.x, away.y, 0);
        fake.releaseButton(1);
        fake.releaseButton(3);
        update(away.x, away.y, 0);
        fake.next(c.read.x, WindowHeight - c.read.y);
        for (const Change& change : c.changes) {
            fake.window.pointer = change.at;
            if (change.down)
                fake.pressButton(change.button);
            else
                fake.releaseButton(change.button);
        }
        state.updateComponents();
        EXPECT_EQ(close->isVisible(), c.shown);
        std::vector<int> taken;
        for (size_t i = 0; i < c.changes.size(); ++i) taken.push_back(state.getPressesTaken(i));
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(state.inputTaken, c.inputTaken);
    }
}

TEST_F(GUIComponentInput, AFixedHeightScalesTheGui) {
    component->setFixedHeight(768);
    EXPECT_FLOAT_EQ(component->getScale(), 0.5f);
    EXPECT_EQ(root->getRootWidget()->getSize(), Point(640, 768));
    update(100, 100, 0);
    EXPECT_EQ(root->getLastMousePoint(), Point(50, 50));
    const int32_t resized[2] = {1000, 384};
    component->resize(resized);
    EXPECT_FLOAT_EQ(component->getScale(), 2.0f);
    EXPECT_EQ(root->getRootWidget()->getSize(), Point(2000, 768));
    const int32_t minimised[2] = {0, 0};
    component->resize(minimised);
    EXPECT_FLOAT_EQ(component->getScale(), 2.0f);
}

} // namespace
