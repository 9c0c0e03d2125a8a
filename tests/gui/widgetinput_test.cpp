// Widget input through the slots called directly, with the root's focus, hover and mouse set by
// hand: mouse, wheel, focus and hover events in order, handlers that delete their sender, hiding
// the focus widget, draw states, colours and the hit test.
#include "lumtar/gui/root.h"
#include "lumtar/gui/widget.h"

#include "support/eventlog.h"
#include "support/guitree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumtar::test;
using gui::Widget;
using lumtar::Point;

namespace {

struct WidgetInput : ::testing::Test {
    gui::Root root{200, 100};
    EventLog log;
    Widget* top() { return root.getRootWidget(); }
};

// Logs the slots the widget itself is given, besides its events.
class SlotLogger : public Widget {
public:
    explicit SlotLogger(EventLog& log) : log(log) {}
    void onFocus() override { log.add("onFocus " + std::string(getName())); }
    void onLostFocus() override { log.add("onLostFocus " + std::string(getName())); }
    void onChildPressed(Widget* child, int pressed) override {
        log.add("childPressed " + std::string(getName()) + " " + child->getName() + " " +
                std::to_string(pressed));
        Widget::onChildPressed(child, pressed);
    }
    EventLog& log;
};

SlotLogger* addLogger(Widget* parent, EventLog& log, const char* name, gui::Rect rect) {
    auto* widget = new SlotLogger(log);
    widget->setName(name);
    widget->setPosition(rect.x, rect.y);
    widget->setSize(rect.width, rect.height);
    parent->add(widget);
    return widget;
}

} // namespace

// Mouse buttons reach the events only while the widget or one of its parts has the focus.
TEST_F(WidgetInput, MouseButtonsNeedTheFocus) {
    Widget* frame = makeFramed("frame", {10, 10, 80, 60});
    top()->add(frame);
    Widget* title = frame->getTemplateWidget("_title");
    Widget* other = addChild(top(), "other", {100, 10, 20, 20});
    log.watch(frame);

    const struct {
        const char* name;
        Widget* focus;
        int pressed, released;
        Lines expected;
    } cases[] = {
        {"focused: down, then up", frame, 1, 4, {"mouseDown frame 3,4 1", "mouseUp frame 3,4 4"}},
        {"pressed only", frame, 2, 0, {"mouseDown frame 3,4 2"}},
        {"released only", frame, 0, 1, {"mouseUp frame 3,4 1"}},
        {"a part has the focus", title, 1, 0, {"mouseDown frame 3,4 1"}},
        {"another widget has the focus", other, 1, 1, {}},
        {"nobody has the focus", nullptr, 1, 1, {}},
    };
    for (const auto& c : cases) {
        root.setFocusWidget(c.focus);
        frame->onMouseButton({3, 4}, c.pressed, c.released);
        EXPECT_EQ(log.take(), c.expected) << c.name;
    }

    Widget* loose = makeWidget("loose", {0, 0, 10, 10});
    log.watch(loose);
    loose->onMouseButton({1, 1}, 1, 1); // no root
    EXPECT_EQ(log.take(), Lines{});
    delete loose;
}

TEST_F(WidgetInput, MoveWheelEnterAndExitFireTheirEvents) {
    Widget* w = addChild(top(), "w", {0, 0, 20, 20});
    EXPECT_FALSE(w->onMouseWheel(1)); // nobody takes an unbound wheel
    log.watch(w);
    w->onMouseMove({1, 1}, {5, 6}, 4);
    EXPECT_TRUE(w->onMouseWheel(-2));
    w->onMouseEnter();
    w->onMouseExit();
    EXPECT_EQ(log.take(), (Lines{"mouseMove w 5,6 4", "wheel w -2", "enter w", "exit w"}));
}

TEST_F(WidgetInput, FocusMovesWithItsEvents) {
    SlotLogger* a = addLogger(top(), log, "a", {0, 0, 20, 20});
    SlotLogger* b = addLogger(top(), log, "b", {30, 0, 20, 20});
    log.watch(a);
    log.watch(b);

    a->setFocus();
    EXPECT_EQ(root.getFocusWidget(), a);
    EXPECT_EQ(log.take(), (Lines{"onFocus a", "gainedFocus a"}));
    a->setFocus(); // has it already
    EXPECT_EQ(log.take(), Lines{});
    b->setFocus();
    EXPECT_EQ(root.getFocusWidget(), b);
    EXPECT_EQ(log.take(), (Lines{"onLostFocus a", "lostFocus a", "onFocus b", "gainedFocus b"}));
    EXPECT_TRUE(b->hasFocus());
    EXPECT_FALSE(a->hasFocus());

    // A widget whose part has the focus has it already.
    Widget* frame = makeFramed("frame", {0, 40, 60, 40});
    top()->add(frame);
    Widget* part = frame->getTemplateWidget("_title");
    root.setFocusWidget(part);
    EXPECT_TRUE(frame->hasFocus());
    EXPECT_TRUE(frame->hasFocusedPart());
    EXPECT_FALSE(top()->hasFocusedPart()); // the frame is no part of the root widget
    log.watch(frame);
    frame->setFocus();
    EXPECT_EQ(root.getFocusWidget(), part);
    EXPECT_EQ(log.take(), Lines{});

    Widget* loose = makeWidget("loose", {0, 0, 10, 10});
    loose->setFocus();
    EXPECT_FALSE(loose->hasFocus());
    delete loose;
}

// The old widget's lost-focus handler may move the focus on: the widget that asked for it gets
// no gained-focus event, since it does not hold the focus.
TEST_F(WidgetInput, FocusTakenAwayDuringTheChangeIsNotReportedGained) {
    Widget* a = addChild(top(), "a", {0, 0, 10, 10});
    Widget* b = addChild(top(), "b", {20, 0, 10, 10});
    Widget* c = addChild(top(), "c", {40, 0, 10, 10});
    for (Widget* w : {a, b, c}) log.watch(w);
    root.setFocusWidget(a);
    a->eventLostFocus = [&](Widget*) {
        log.add("lostFocus a");
        c->setFocus();
    };
    b->setFocus();
    EXPECT_EQ(root.getFocusWidget(), c);
    EXPECT_EQ(log.take(), (Lines{"lostFocus a", "lostFocus b", "gainedFocus c"}));
}

TEST_F(WidgetInput, HoverMovesWithExitAndEnter) {
    Widget* a = addChild(top(), "a", {0, 0, 20, 20});
    Widget* b = addChild(top(), "b", {30, 0, 20, 20});
    log.watch(a);
    log.watch(b);
    a->setHovered();
    EXPECT_EQ(log.take(), Lines{"enter a"});
    a->setHovered(); // the old hover widget gets its exit even when it is the same one
    EXPECT_EQ(log.take(), (Lines{"exit a", "enter a"}));
    b->setHovered();
    EXPECT_EQ(root.getHoverWidget(), b);
    EXPECT_EQ(log.take(), (Lines{"exit a", "enter b"}));
    EXPECT_TRUE(b->isHovered());
    EXPECT_FALSE(a->isHovered());

    Widget* frame = makeFramed("frame", {0, 40, 60, 40});
    top()->add(frame);
    frame->getTemplateWidget("_client")->setHovered();
    EXPECT_TRUE(frame->isHovered()); // through its part
    Widget* inside = addChild(frame, "inside", {0, 0, 10, 10});
    inside->setHovered();
    EXPECT_FALSE(frame->isHovered()); // a public child is no part
}

// Hiding the focus widget's parent hands the focus to the root widget; the hover stays.
TEST_F(WidgetInput, HidingTheFocusMovesItToTheRootWidget) {
    Widget* panel = addChild(top(), "panel", {0, 0, 100, 100});
    Widget* field = addChild(panel, "field", {10, 10, 50, 20});
    Widget* other = addChild(top(), "other", {120, 0, 50, 50});
    log.watch(field);
    log.watch(top(), "root");
    root.setFocusWidget(field);
    root.setHoverWidget(field);

    other->setVisible(false); // not on the focus widget's way up
    EXPECT_EQ(root.getFocusWidget(), field);
    EXPECT_EQ(log.take(), Lines{});

    panel->setVisible(false);
    EXPECT_EQ(root.getFocusWidget(), top());
    EXPECT_EQ(root.getHoverWidget(), field);
    EXPECT_EQ(log.take(), (Lines{"lostFocus field", "gainedFocus root"}));
    EXPECT_TRUE(root.isChanged());

    panel->setVisible(true); // showing moves nothing
    EXPECT_EQ(root.getFocusWidget(), top());
    EXPECT_EQ(log.take(), Lines{});
}

// Handlers that delete the widget that sent them: nothing is fired on it afterwards and neither
// focus nor hover keeps it.
TEST_F(WidgetInput, HandlersMayDeleteTheirSender) {
    Widget* button = addChild(top(), "button", {0, 0, 20, 20});
    log.watch(button);
    root.setFocusWidget(button);
    button->eventMouseDown = [&](Widget* sender, const Point&, int) {
        log.add("mouseDown button");
        delete sender;
    };
    button->onMouseButton({1, 1}, 1, 1);
    EXPECT_EQ(log.take(), Lines{"mouseDown button"});
    EXPECT_EQ(root.getFocusWidget(), nullptr);
    EXPECT_TRUE(top()->getChildren().empty());

    // The old focus widget's handler deletes the widget taking the focus.
    Widget* a = addChild(top(), "a", {0, 0, 20, 20});
    Widget* b = addChild(top(), "b", {30, 0, 20, 20});
    log.watch(b);
    root.setFocusWidget(a);
    a->eventLostFocus = [&](Widget*) { delete b; };
    b->setFocus();
    EXPECT_EQ(log.take(), Lines{});
    EXPECT_EQ(root.getFocusWidget(), nullptr);

    // The widget losing the focus deletes itself.
    Widget* c = addChild(top(), "c", {60, 0, 20, 20});
    log.watch(c);
    root.setFocusWidget(a);
    a->eventLostFocus = [&](Widget* sender) { delete sender; };
    c->setFocus();
    EXPECT_EQ(root.getFocusWidget(), c);
    EXPECT_EQ(log.take(), Lines{"gainedFocus c"});

    // The old hover widget's exit handler deletes the widget taking the mouse.
    Widget* d = addChild(top(), "d", {90, 0, 20, 20});
    log.watch(d);
    root.setHoverWidget(c);
    c->eventMouseExit = [&](Widget*) { delete d; };
    d->setHovered();
    EXPECT_EQ(log.take(), Lines{});
    EXPECT_EQ(root.getHoverWidget(), c);

    // The guard outlives the widget it watched and lets go of it cleanly when nested.
    Widget* e = addChild(top(), "e", {0, 30, 20, 20});
    {
        Widget::Guard outer(e);
        {
            Widget::Guard inner(e);
            EXPECT_TRUE(inner.alive());
        }
        delete e;
        EXPECT_FALSE(outer.alive());
    }
}

TEST_F(WidgetInput, ChildPressedGoesUpToTheTop) {
    SlotLogger* outer = addLogger(top(), log, "outer", {0, 0, 100, 100});
    SlotLogger* inner = addLogger(outer, log, "inner", {10, 10, 50, 50});
    Widget* leaf = addChild(inner, "leaf", {5, 5, 10, 10});
    inner->onChildPressed(leaf, 2);
    EXPECT_EQ(log.take(), (Lines{"childPressed inner leaf 2", "childPressed outer inner 2"}));
}

// States: 0 normal, 1 highlight, 2 pressed, 3 disabled, plus 4 when selected.
TEST_F(WidgetInput, DrawStates) {
    Widget* panel = addChild(top(), "panel", {20, 10, 100, 80});
    Widget* button = addChild(panel, "button", {10, 10, 40, 20}); // root 30,20 to 70,40
    Widget* icon = addChild(button, "icon", {2, 2, 8, 8});
    icon->setInheritState(true);

    const struct {
        const char* name;
        bool enabled, panelEnabled, selected, hovered;
        Point mouse;
        int buttons;
        int expected;
    } cases[] = {
        {"normal", true, true, false, false, {40, 30}, 0, 0},
        {"selected", true, true, true, false, {40, 30}, 0, 4},
        {"hovered", true, true, false, true, {40, 30}, 0, 1},
        {"hovered with a button held over it", true, true, false, true, {40, 30}, 1, 2},
        {"selected and pressed", true, true, true, true, {40, 30}, 4, 6},
        {"button held with the pointer below it", true, true, false, true, {40, 45}, 1, 1},
        {"left and top edges are inside", true, true, false, true, {30, 20}, 1, 2},
        {"right edge is outside", true, true, false, true, {70, 25}, 1, 1},
        {"bottom edge is outside", true, true, false, true, {35, 40}, 1, 1},
        {"disabled, even while hovered", false, true, false, true, {40, 30}, 1, 3},
        {"disabled and selected", false, true, true, true, {40, 30}, 0, 7},
        {"a disabled parent disables", true, false, false, true, {40, 30}, 0, 3},
    };
    for (const auto& c : cases) {
        button->setEnabled(c.enabled);
        panel->setEnabled(c.panelEnabled);
        button->setSelected(c.selected);
        root.setHoverWidget(c.hovered ? button : nullptr);
        root.setMouseState(c.mouse, c.buttons);
        EXPECT_EQ(button->getState(), c.expected) << c.name;
        EXPECT_EQ(icon->getState(), c.expected) << c.name << " (inherited)";
    }
}

// Stands in for a scale box: its children are drawn twice as large, from x = 5.
class ScaleBox : public Widget {
public:
    void scale() {
        transform.m0 = transform.m3 = 2;
        transform.tx = 5;
        transform.ty = 0;
        updateChildTransforms();
    }
};

// The pointer is taken into the parent's coordinates through its whole transform.
TEST_F(WidgetInput, PressedStateFollowsAScaledParent) {
    auto* box = new ScaleBox();
    box->setSize(100, 100);
    top()->add(box);
    box->scale();
    Widget* button = addChild(box, "button", {10, 10, 20, 20});
    root.setHoverWidget(button);
    root.setMouseState({5 + 2 * 25, 2 * 25}, 1); // (25, 25) in the box
    EXPECT_EQ(button->getState(), 2);
    root.setMouseState({5 + 2 * 31, 2 * 25}, 1); // (31, 25): right of the button
    EXPECT_EQ(button->getState(), 1);
    root.setMouseState({5 + 2 * 30 - 1, 2 * 25}, 1); // 29.5 rounds up to 30, the right edge
    EXPECT_EQ(button->getState(), 1);
}

TEST(WidgetColour, ApplyColourTakesWhatTheFlagsSay) {
    const struct {
        uint16_t flags;
        uint32_t expected;
    } cases[] = {
        {0, 0x80112233},
        {Widget::ColourSet, 0x80AABBCC},
        {Widget::AlphaSet, 0xFF112233},
        {Widget::ColourSet | Widget::AlphaSet, 0xFFAABBCC},
    };
    for (const auto& c : cases) EXPECT_EQ(Widget::applyColour(0x80112233, 0xFFAABBCC, c.flags), c.expected);
}

TEST_F(WidgetInput, TangibleAndEnabledAncestors) {
    Widget* panel = addChild(top(), "panel", {0, 0, 100, 100});
    Widget* child = addChild(panel, "child", {0, 0, 10, 10});
    EXPECT_TRUE(child->isTangible());
    panel->setTangible(1); // itself only
    EXPECT_FALSE(child->isTangible());
    EXPECT_TRUE(panel->isTangible());
    EXPECT_FALSE(top()->isTangible()); // the root widget lets only its children take the mouse

    EXPECT_TRUE(child->areParentsEnabled());
    child->setEnabled(false);
    EXPECT_TRUE(child->areParentsEnabled()); // itself is not asked
    panel->setEnabled(false);
    EXPECT_FALSE(child->areParentsEnabled());
}

class Knob : public Widget {
    LUMTAR_WIDGET_TYPE(Knob, Widget, "Knob")
};

// The hit test as the root asks it (parts taken, bounds checked) and as widgets ask it.
TEST_F(WidgetInput, HitTest) {
    Widget* frame = makeFramed("frame", {10, 10, 100, 80}); // client at root 12,22 to 108,88
    top()->add(frame);
    Widget* title = frame->getTemplateWidget("_title"); // root 12,12 to 108,22
    auto* knob = new Knob();
    knob->setPosition(60, 5); // root 72,27 to 82,37
    knob->setSize(10, 10);
    frame->add(knob);
    addChild(frame, "button", {10, 10, 30, 20});                // root 22,32 to 52,52
    Widget* under = addChild(frame, "under", {0, 0, 90, 60});   // root 12,22 to 102,82
    Widget* label = addChild(frame, "label", {50, 40, 20, 10}); // root 62,62 to 82,72
    label->setTangible(0);
    addChild(frame, "hidden", {70, 40, 20, 10})->setVisible(false); // root 82,62 to 102,72
    Widget* group = addChild(top(), "group", {150, 10, 40, 40});
    group->setTangible(2);                                      // only its children take the mouse
    Widget* inner = addChild(group, "inner", {10, 10, 10, 10}); // root 160,20 to 170,30

    const uint32_t any = Widget::staticTypeID();
    const struct {
        const char* name;
        Widget* from;
        Point point;
        uint32_t type;
        bool intangible, parts, bounds;
        Widget* expected;
    } cases[] = {
        {"the last child drawn wins", top(), {25, 35}, any, false, true, true, under},
        {"a part, when parts are taken", top(), {20, 14}, any, false, true, true, title},
        {"no part otherwise: its owner", top(), {20, 14}, any, false, false, true, frame},
        {"an intangible child is passed over", top(), {65, 65}, any, false, true, true, under},
        {"unless intangible widgets are taken", top(), {65, 65}, any, true, true, true, label},
        {"a hidden child is never found", top(), {85, 65}, any, true, true, true, under},
        {"right and bottom edges hit", top(), {110, 90}, any, false, true, true, frame},
        {"through a group to its child", top(), {170, 30}, any, false, true, true, inner},
        {"a group's own area finds nothing in it", top(), {155, 15}, any, false, true, true, nullptr},
        {"outside the root with bounds", top(), {250, 50}, any, false, true, true, nullptr},
        {"by type, under what does not match",
         top(),
         {75, 30},
         Knob::staticTypeID(),
         false,
         true,
         true,
         knob},
        {"a type nothing there has", top(), {25, 35}, Knob::staticTypeID(), false, true, true, nullptr},
        {"a part of the widget asked", frame, {5, 5}, any, false, true, true, title},
        {"the widget asked is never returned", frame, {1, 1}, any, false, true, true, nullptr},
        {"public children from the client's place", frame, {50, 50}, any, false, false, true, under},
        {"outside the widget with bounds", frame, {101, 5}, any, false, true, true, nullptr},
        {"a leaf finds nothing", inner, {5, 5}, any, false, true, true, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.from->getWidgetAt(c.point, c.type, c.intangible, c.parts, c.bounds), c.expected)
            << c.name;
}
