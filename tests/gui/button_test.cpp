// Buttons and check boxes under the root's mouse and keys: when a click counts, how check boxes
// toggle, spread their state while dragged and show their icons, and the icon interface.
#include "lumtar/gui/button.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/root.h"

#include "support/guitext.h"
#include "support/guitree.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::Button;
using gui::Checkbox;
using gui::Widget;

namespace {

constexpr int KeySpace = 75;

// The names of the check boxes whose change events fired, in order.
struct ChangeLog {
    void watch(Checkbox* box) {
        box->eventChanged = [this](Button* sender) { names.push_back(sender->getName()); };
    }
    std::vector<std::string> take() { return std::exchange(names, {}); }
    std::vector<std::string> names;
};

template <typename T> T* place(Widget* parent, const char* name, gui::Rect rect) {
    auto* widget = new T();
    widget->setName(name);
    widget->setPosition(rect.x, rect.y);
    widget->setSize(rect.width, rect.height);
    parent->add(widget);
    return widget;
}

// A move to a point, a press there, a drag to another point and the release there.
void click(gui::Root& root, Point press, Point release, int buttons = 1) {
    root.mouseEvent(press, 0, 0);
    root.mouseEvent(press, buttons, 0);
    root.mouseEvent(release, buttons, 0);
    root.mouseEvent(release, 0, 0);
}

} // namespace

// The button at (10, 10) is 40 x 20: its far edges count as on it.
TEST(Button, FiresOnALeftReleaseOverIt) {
    const struct {
        const char* name;
        Point release;
        int buttons;
        int fired;
    } cases[] = {
        {"inside", {30, 25}, 1, 1},
        {"outside", {100, 80}, 1, 0},
        {"on the right edge", {50, 20}, 1, 1},
        {"on the bottom edge", {20, 30}, 1, 1},
        {"past the right edge", {51, 20}, 1, 0},
        {"left and right together", {30, 25}, 5, 0},
        {"the right button", {30, 25}, 4, 0},
    };
    for (const auto& c : cases) {
        gui::Root root(200, 100);
        auto* button = place<Button>(root.getRootWidget(), "ok", {10, 10, 40, 20});
        int fired = 0;
        button->eventPressed = [&](Button* sender) { fired += sender == button; };
        click(root, {20, 20}, c.release, c.buttons);
        EXPECT_EQ(fired, c.fired) << c.name;
    }
}

TEST(Button, FiresOnlyWhileItHasTheFocus) {
    gui::Root root(200, 100);
    auto* button = place<Button>(root.getRootWidget(), "ok", {10, 10, 40, 20});
    int fired = 0;
    button->eventPressed = [&](Button*) { ++fired; };
    root.mouseEvent({20, 20}, 1, 0);
    root.getRootWidget()->setFocus();
    root.mouseEvent({20, 20}, 0, 0);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(button->getTangible(), 1); // the button takes the mouse, its parts never do
}

// Without drag spreading a check box toggles when the click completes, and only with the focus.
TEST(Checkbox, TogglesOnTheRelease) {
    gui::Root root(200, 100);
    auto* box = place<Checkbox>(root.getRootWidget(), "box", {10, 10, 20, 20});
    ChangeLog log;
    log.watch(box);
    root.mouseEvent({15, 15}, 1, 0);
    EXPECT_FALSE(box->isSelected());
    root.mouseEvent({15, 15}, 0, 0);
    EXPECT_TRUE(box->isSelected());
    EXPECT_EQ(log.take(), std::vector<std::string>({"box"}));

    root.mouseEvent({15, 15}, 1, 0);
    root.getRootWidget()->setFocus();
    root.mouseEvent({15, 15}, 0, 0);
    EXPECT_TRUE(box->isSelected());
    click(root, {15, 15}, {60, 60});
    EXPECT_TRUE(box->isSelected());
    EXPECT_EQ(log.take(), std::vector<std::string>());

    int pressed = 0;
    box->eventPressed = [&](Button*) { ++pressed; };
    click(root, {15, 15}, {15, 15});
    EXPECT_FALSE(box->isSelected());
    EXPECT_EQ(pressed, 0); // a check box never fires the button's event
}

TEST(Checkbox, SpaceTogglesAndSettingFromCodeFiresNothing) {
    gui::Root root(200, 100);
    auto* box = place<Checkbox>(root.getRootWidget(), "box", {10, 10, 20, 20});
    ChangeLog log;
    log.watch(box);
    box->setFocus();
    root.keyEvent(KeySpace, ' ');
    EXPECT_TRUE(box->isSelected());
    root.keyEvent(KeySpace + 1, 'a');
    EXPECT_TRUE(box->isSelected());
    EXPECT_EQ(log.take(), std::vector<std::string>({"box"}));
    box->setSelected(false);
    EXPECT_FALSE(box->isSelected());
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

// Pressing a check box with drag spreading toggles it at once; dragging over check boxes showing
// the other state gives them its new state when they meet it within the drag levels: siblings at
// one level, check boxes of a neighbouring parent at two.
TEST(Checkbox, DragSpreadsTheStateWithinItsLevels) {
    for (const int levels : {1, 2}) {
        gui::Root root(300, 100);
        Widget* left = addChild(root.getRootWidget(), "left", {0, 0, 140, 100});
        Widget* right = addChild(root.getRootWidget(), "right", {150, 0, 140, 100});
        auto* first = place<Checkbox>(left, "first", {10, 10, 20, 20});
        auto* sibling = place<Checkbox>(left, "sibling", {10, 40, 20, 20});
        auto* cousin = place<Checkbox>(right, "cousin", {10, 10, 20, 20});
        ChangeLog log;
        for (Checkbox* box : {first, sibling, cousin}) {
            box->setDrag(levels);
            log.watch(box);
        }
        root.mouseEvent({15, 15}, 0, 0);
        root.mouseEvent({15, 15}, 1, 0);
        EXPECT_TRUE(first->isSelected()) << levels;
        EXPECT_EQ(log.take(), std::vector<std::string>({"first"})) << levels;
        root.mouseEvent({15, 45}, 1, 0);
        EXPECT_TRUE(sibling->isSelected()) << levels;
        EXPECT_EQ(log.take(), std::vector<std::string>({"sibling"})) << levels;
        root.mouseEvent({15, 50}, 1, 0); // the same state: nothing more
        root.mouseEvent({165, 15}, 1, 0);
        EXPECT_EQ(cousin->isSelected(), levels == 2) << levels;
        EXPECT_EQ(log.take(), levels == 2 ? std::vector<std::string>({"cousin"}) : std::vector<std::string>())
            << levels;
        root.mouseEvent({165, 15}, 0, 0);
        EXPECT_TRUE(first->isSelected()) << levels; // the release toggles nothing
    }
}

namespace {

// Check boxes from a template with an icon part showing "on" or "off" of the list "marks".
const char* const checkTemplates = R"(
    <iconlist name="marks"><icon name="on"/><icon name="off"/></iconlist>
    <template name="check" class="Checkbox" rect="0 0 100 20" icon="on" nicon="off">
      <widget class="Image" name="_icon" rect="0 0 20 20" group="marks"/>
      <widget class="Label" name="_text" rect="24 0 76 20"/>
    </template>
    <template name="ticked" class="Checkbox" rect="0 0 100 20" checked="1" drag="2">
      <widget class="Image" name="_icon" rect="0 0 20 20" group="marks"/>
    </template>)";

} // namespace

TEST(Checkbox, ShowsTheIconOfItsState) {
    SkinnedRoot gui(300, 100);
    const GuiText read = readGui(gui.root, std::string(checkTemplates) + R"(
        <widget template="check" name="a" caption="Alpha"/>
        <widget template="check" name="b" checked="1"/>
        <widget template="ticked" name="c"/>
        <widget template="ticked" name="d" checked="0" icon="1"/>)");
    EXPECT_EQ(read.messages, "");
    auto* a = gui.root.getWidget<Checkbox>("a");
    auto* b = gui.root.getWidget<Checkbox>("b");
    auto* c = gui.root.getWidget<Checkbox>("c");
    auto* d = gui.root.getWidget<Checkbox>("d");
    ASSERT_TRUE(a && b && c && d);

    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(a->getIcon(), 1);
    EXPECT_STREQ(a->getIconName(), "off");
    EXPECT_STREQ(a->getCaption(), "Alpha"); // the caption went to "_text"
    ASSERT_NE(a->getTextPart(), nullptr);
    EXPECT_STREQ(a->getTextPart()->getCaption(), "Alpha");
    EXPECT_STREQ(a->gui::Label::getCaption(), "");
    ChangeLog log;
    log.watch(a);
    a->setSelected(true);
    EXPECT_EQ(a->getIcon(), 0);
    EXPECT_EQ(log.take(), std::vector<std::string>());

    EXPECT_TRUE(b->isSelected());
    EXPECT_EQ(b->getIcon(), 0);
    EXPECT_TRUE(c->isSelected()); // "checked" absent: as cloned
    EXPECT_EQ(c->getDrag(), 2);
    EXPECT_FALSE(d->isSelected());
    EXPECT_EQ(d->getCheckedIcon(), 1); // a number names the icon directly
    EXPECT_EQ(d->getUncheckedIcon(), -1);
    EXPECT_EQ(d->getIcon(), -1);

    d->setIcons(gui.root.getIconList("marks"), "off", "on");
    EXPECT_EQ(d->getCheckedIcon(), 1);
    EXPECT_EQ(d->getUncheckedIcon(), 0);
    EXPECT_EQ(d->getIcon(), 0);
    d->setIcons(nullptr, 5, 6);
    EXPECT_EQ(d->getIcon(), 6);
    EXPECT_EQ(d->getIconList(), nullptr);
}

TEST(Button, IconInterface) {
    SkinnedRoot gui(300, 100);
    readGui(gui.root, std::string(checkTemplates) + R"(
        <template name="tool" class="Button" rect="0 0 20 20">
          <widget class="Image" name="_icon" rect="0 0 20 20"/>
        </template>
        <widget template="tool" name="tool" group="marks" image="off"/>
        <widget class="Button" name="plain"/>)");
    auto* tool = gui.root.getWidget<Button>("tool");
    auto* plain = gui.root.getWidget<Button>("plain");
    ASSERT_TRUE(tool && plain);
    EXPECT_EQ(tool->getIcon(), 1); // the button's own properties configured its icon
    EXPECT_EQ(tool->getIconList(), gui.root.getIconList("marks"));
    tool->setIcon("on");
    EXPECT_EQ(tool->getIcon(), 0);
    tool->setIcon(7);
    EXPECT_EQ(tool->getIcon(), 7);
    tool->setIconColour(0x123456, 0.5f);
    EXPECT_EQ(tool->getIconImage()->getColour(), 0x7F123456u);
    EXPECT_TRUE(tool->getIconImage()->getFlags() & Widget::ColourSet);
    EXPECT_TRUE(tool->getIconImage()->getFlags() & Widget::AlphaSet);
    tool->setIconColour(0xFF123456, 2);
    EXPECT_EQ(tool->getIconImage()->getColour(), 0xFF123456u);

    EXPECT_EQ(plain->getIcon(), 0);
    EXPECT_EQ(plain->getIconName(), nullptr);
    plain->setIcon(3); // nothing to show it
    EXPECT_EQ(plain->getIcon(), 0);
}
