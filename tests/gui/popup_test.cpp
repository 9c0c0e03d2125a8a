// Popups and menus under the root's mouse and focus: placing popups beside widgets, stacking menu
// entries, chains that follow the focus and close when it leaves them, actions that close the
// whole chain before they run, sub-menus opened by hovering, popups that delete themselves when
// hidden, and the ownership of shown sub-menus when popups or the whole root go.
#include "lumtar/gui/button.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/root.h"

#include "support/capture.h"
#include "support/guitext.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::MenuBuilder;
using gui::Popup;
using gui::Widget;

namespace {

// Menu entries are buttons 20 high; the sub-menu entries are labelled buttons too.
const char* const templates = R"(
    <template name="entry" class="Button" rect="0 0 60 20"/>
    <template name="submenu" class="Button" rect="0 0 60 20"/>)";

struct Popups : ::testing::Test {
    void SetUp() override { ASSERT_EQ(readGui(gui.root, templates).messages, ""); }

    void click(Point point) {
        gui.root.mouseEvent(point, 0, 0);
        gui.root.mouseEvent(point, 1, 0);
        gui.root.mouseEvent(point, 0, 0);
    }

    // A plain widget on the root widget to take the focus away from popups.
    Widget* outside() {
        auto* widget = new Widget(40, 40);
        widget->setPosition(500, 400);
        gui.root.getRootWidget()->add(widget);
        return widget;
    }

    SkinnedRoot gui{640, 480};
};

// A menu with "Open", a sub-menu "Recent" holding "one" and "two", a sub-menu "Export" with
// "png", and "Quit". The actions log their names and whether the top menu was still visible when
// they ran.
struct Menu {
    Menu(gui::Root& root, std::vector<std::string>& log) : builder(&root, "entry", "submenu") {
        auto action = [&log, this](const char* name) {
            return Delegate<void()>([&log, this, name] {
                log.push_back(std::string(name) + (builder.getPopup()->isVisible() ? " (menu open)" : ""));
            });
        };
        open = builder.addAction(nullptr, "Open", action("open"));
        MenuBuilder* recentMenu = builder.addMenu(nullptr, "Recent");
        two = (recentMenu->addAction(nullptr, "one", action("one")),
               recentMenu->addAction(nullptr, "two", action("two")));
        MenuBuilder* exportMenu = builder.addMenu(nullptr, "Export");
        png = exportMenu->addAction(nullptr, "png", action("png"));
        builder.addAction(nullptr, "Quit", action("quit"));
        top = builder.getPopup();
        recent = recentMenu->getPopup();
        exporting = exportMenu->getPopup();
        recentEntry = top->getWidget(1);
        exportEntry = top->getWidget(2);
    }

    MenuBuilder builder;
    Popup *top, *recent, *exporting;
    Widget *open, *recentEntry, *exportEntry, *two, *png;
};

// The middle of a widget on the root.
Point middle(const Widget* widget) {
    const gui::Rect rect = widget->getAbsoluteRect();
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

} // namespace

TEST_F(Popups, PlacedBesideAWidget) {
    auto* anchor = new Widget(50, 30);
    anchor->setPosition(100, 200);
    gui.root.getRootWidget()->add(anchor);
    const struct {
        int side;
        Point position;
    } cases[] = {
        {Popup::Left, {80, 200}},
        {Popup::Right, {150, 200}},
        {Popup::Above, {100, 190}},
        {Popup::Below, {100, 230}}, // its top-left corner at the widget's bottom-left corner
    };
    for (const auto& c : cases) {
        Popup popup(20, 10, false);
        popup.popupNextTo(anchor, c.side);
        EXPECT_EQ(popup.getPosition(), c.position) << "side " << c.side;
        EXPECT_EQ(popup.getParent(true), gui.root.getRootWidget());
        EXPECT_TRUE(popup.isVisible());
        EXPECT_EQ(gui.root.getFocusWidget(), &popup); // a top-level popup takes the focus
        EXPECT_EQ(gui.root.getRootWidget()->getChildren().back(), &popup);
    }
}

TEST_F(Popups, MenuEntriesStackUnderEachOther) {
    auto* menu = new Widget(80, 5);
    gui.root.getRootWidget()->add(menu);
    int pressed = 0;
    const Delegate<void(gui::Button*)> count = [&](gui::Button*) { ++pressed; };
    Widget* first = menu->addMenuItem(&gui.root, "entry", "first", "First", count);
    Widget* second = menu->addMenuItem(&gui.root, "entry", "second", "Second", count);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getRect(), gui::Rect(0, 0, 80, 20));
    EXPECT_EQ(second->getRect(), gui::Rect(0, 20, 80, 20));
    EXPECT_EQ(menu->getSize(), Point(80, 40));
    EXPECT_STREQ(cast<gui::Button>(second)->getCaption(), "Second");
    EXPECT_EQ(gui.root.getWidget("second"), second);
    click({10, 30});
    EXPECT_EQ(pressed, 1);
    menu->setSize(120, 40); // stretched across
    EXPECT_EQ(second->getWidth(), 120);
    CaptureStdout capture;
    EXPECT_EQ(menu->addMenuItem(&gui.root, "missing", "x", "X", count), nullptr);
    EXPECT_EQ(capture.stop(), "Error: widget template missing not found\n");
}

// Sub-menus open to the right of their entry while the mouse is on it.
TEST_F(Popups, ChainsFollowTheFocusAndCloseWhenItLeaves) {
    std::vector<std::string> log;
    Menu menu(gui.root, log);
    Widget* away = outside();
    menu.top->popup(&gui.root, {10, 10}, nullptr);
    EXPECT_EQ(gui.root.getFocusWidget(), menu.top);
    EXPECT_GE(menu.top->getWidth(), 48); // widened to "Recent" and "Export"
    EXPECT_EQ(menu.recentEntry->getWidth(), menu.top->getWidth());

    gui.root.mouseEvent(middle(menu.recentEntry), 0, 0);
    EXPECT_TRUE(menu.recent->isVisible());
    const gui::Rect entry = menu.recentEntry->getAbsoluteRect();
    EXPECT_EQ(menu.recent->getPosition(), Point(entry.right(), entry.y));
    EXPECT_EQ(menu.recent->getParentPopup(), menu.top);
    gui.root.mouseEvent(middle(menu.exportEntry), 0, 0); // the other sub-menu closes
    EXPECT_FALSE(menu.recent->isVisible());
    EXPECT_TRUE(menu.exporting->isVisible());

    // A press inside the open sub-menu moves the focus into the chain: it stays open.
    gui.root.mouseEvent(middle(menu.png), 0, 0);
    gui.root.mouseEvent(middle(menu.png), 1, 0);
    EXPECT_TRUE(menu.top->isVisible());
    EXPECT_TRUE(menu.exporting->isVisible());
    gui.root.mouseEvent(middle(menu.png), 0, 0);
    EXPECT_EQ(log, std::vector<std::string>{"png"}); // the action ran after the chain closed
    EXPECT_FALSE(menu.top->isVisible());
    EXPECT_FALSE(menu.exporting->isVisible());

    // Focus taken by a widget outside every popup closes the chain.
    menu.top->popup(&gui.root, {10, 10}, nullptr);
    gui.root.mouseEvent(middle(menu.recentEntry), 0, 0);
    EXPECT_TRUE(menu.recent->isVisible());
    away->setFocus();
    EXPECT_FALSE(menu.top->isVisible());
    EXPECT_FALSE(menu.recent->isVisible());

    // A click on an entry gives it the focus (and closes the sub-menus, the top keeping it);
    // the focus leaving that entry for the outside still closes the chain.
    menu.top->popup(&gui.root, {10, 10}, nullptr);
    click(middle(menu.recentEntry));
    EXPECT_TRUE(menu.top->isVisible());
    EXPECT_FALSE(menu.recent->isVisible());
    click({510, 410});
    EXPECT_FALSE(menu.top->isVisible());
}

TEST_F(Popups, ActionsCloseTheWholeChainBeforeRunning) {
    std::vector<std::string> log;
    Menu menu(gui.root, log);
    menu.top->popup(&gui.root, {10, 10}, nullptr);
    gui.root.mouseEvent(middle(menu.recentEntry), 0, 0);
    const Point two = middle(menu.two), open = middle(menu.open);
    click(two);
    click(open); // the menu is closed: nothing is there any more
    menu.top->popup(&gui.root, {10, 10}, nullptr);
    click(open);
    EXPECT_EQ(log, (std::vector<std::string>{"two", "open"}));
    EXPECT_FALSE(menu.recent->isVisible());
}

TEST_F(Popups, HoveringADisabledSubMenuOpensNothing) {
    std::vector<std::string> log;
    Menu menu(gui.root, log);
    menu.top->popup(&gui.root, {10, 10}, nullptr);
    gui.root.mouseEvent(middle(menu.recentEntry), 0, 0);
    ASSERT_TRUE(menu.recent->isVisible());
    ASSERT_STREQ(menu.exportEntry->getName(), "Export");
    menu.exportEntry->setEnabled(false);
    gui.root.mouseEvent(middle(menu.exportEntry), 0, 0);
    EXPECT_FALSE(menu.recent->isVisible());
    EXPECT_FALSE(menu.exporting->isVisible());
}

// A popup that deletes itself when hidden loses the focus to a click elsewhere and is hidden in
// its own focus event: it leaves the tree at once and is deleted when the mouse event is through.
TEST_F(Popups, SelfDeletingPopupGoesAfterItsEvent) {
    Widget* away = outside();
    auto* popup = new Popup(30, 30, true);
    Widget::Guard watch(popup);
    popup->popup(&gui.root, {10, 10}, nullptr);
    std::vector<std::string> seen;
    away->eventMouseDown = [&](Widget*, const Point&, int) {
        seen.push_back(std::string(watch.alive() ? "alive" : "gone") +
                       (watch.alive() && popup->getRoot() ? " in the tree" : ""));
    };
    click({510, 410});
    EXPECT_EQ(seen, std::vector<std::string>{"alive"});
    EXPECT_FALSE(watch.alive());

    // Outside an event it goes at once; a child popup that goes leaves its parent's list.
    auto* parent = new Popup(30, 30, false);
    auto* child = new Popup(30, 30, true);
    parent->addPopup(child);
    Widget::Guard childWatch(child);
    child->hide();
    EXPECT_FALSE(childWatch.alive());
    EXPECT_TRUE(parent->getPopups().empty());
    delete parent;
}

// A shown sub-menu stands in the root widget and belongs to its parent popup: whichever goes
// first, nothing is deleted twice and nothing is left behind (the address sanitizer checks).
TEST_F(Popups, ShownSubMenusHaveOneOwner) {
    std::vector<std::string> log;
    {
        Menu menu(gui.root, log);
        menu.top->popup(&gui.root, {10, 10}, nullptr);
        gui.root.mouseEvent(middle(menu.recentEntry), 0, 0);
        ASSERT_EQ(menu.recent->getParent(true), gui.root.getRootWidget());
        Widget::Guard recent(menu.recent);
        delete menu.top; // the caller's: the shown sub-menu leaves the root widget with it
        EXPECT_FALSE(recent.alive());
        for (Widget* child : gui.root.getRootWidget()->getChildren()) EXPECT_FALSE(cast<Popup>(child));
    }
    {
        Menu menu(gui.root, log);
        menu.top->popup(&gui.root, {10, 10}, nullptr);
        gui.root.mouseEvent(middle(menu.recentEntry), 0, 0);
        delete menu.recent; // the child first: it leaves its parent's list
        EXPECT_EQ(menu.top->getPopups(), std::vector<Popup*>{menu.exporting});
        delete menu.top;
    }

    // The whole root goes with a menu and its sub-menu open, and another menu never shown.
    auto root = std::make_unique<SkinnedRoot>(640, 480);
    ASSERT_EQ(readGui(root->root, templates).messages, "");
    Menu open(root->root, log);
    Menu unshown(root->root, log);
    open.top->popup(&root->root, {10, 10}, nullptr);
    root->root.mouseEvent(middle(open.recentEntry), 0, 0);
    ASSERT_TRUE(open.recent->isVisible());
    root.reset();
    delete unshown.top;
}
