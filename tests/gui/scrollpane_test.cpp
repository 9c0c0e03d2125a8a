// Scroll panes and scale boxes built from templates: the client's size and place, scroll bars
// shown and hidden with the viewport taking their room, the wheel, bringing a point into view, and
// the scaled client, hit test and mouse of a scale box.
#include "lumtar/gui/root.h"
#include "lumtar/gui/scalebox.h"
#include "lumtar/gui/scrollbar.h"
#include "lumtar/gui/scrollpane.h"

#include "support/capture.h"
#include "support/eventlog.h"
#include "support/guitext.h"
#include "support/guitree.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace lumtar;
using namespace lumtar::test;
using gui::Rect;
using gui::ScaleBox;
using gui::Scrollbar;
using gui::Scrollpane;
using gui::Widget;

namespace {

// A pane 100 x 100 with a vertical scroll bar on the right and a horizontal one at the bottom,
// 16 thick, around an 84 x 84 viewport; one with its vertical bar on the left and none across;
// and one that is its own viewport.
const char* const templates = R"(
    <template name="vbar" class="Scrollbar" rect="0 0 16 84">
      <widget name="_block" rect="0 0 16 16"/>
    </template>
    <template name="hbar" class="Scrollbar" rect="0 0 84 16" orientation="horizontal">
      <widget name="_block" rect="0 0 16 16"/>
    </template>
    <template name="pane" class="Scrollpane" rect="0 0 100 100">
      <widget name="_client" rect="0 0 84 84" anchor="lrtb"/>
      <widget template="vbar" name="_vscroll" rect="84 0 16 84" anchor="rtb"/>
      <widget template="hbar" name="_hscroll" rect="0 84 84 16" anchor="lrb"/>
    </template>
    <template name="leftpane" class="Scrollpane" rect="0 0 100 100" showscrollbars="0">
      <widget name="_client" rect="16 0 84 100" anchor="lrtb"/>
      <widget template="vbar" name="_vscroll" rect="0 0 16 100" anchor="tb"/>
    </template>
    <template name="bare" class="Scrollpane" rect="0 0 100 100"/>)";

struct Panes : ::testing::Test {
    void SetUp() override { ASSERT_EQ(readGui(gui.root, templates).messages, ""); }

    // A pane of the template at the root's origin, not autosized, so the client keeps the sizes
    // given to it.
    Scrollpane* make(const char* templateName, const char* attributes = "", const char* children = "") {
        const GuiText read =
            readGui(gui.root, std::string(R"(<widget name="made" template=")") + templateName + "\" " +
                                  attributes + ">" + children + "</widget>");
        EXPECT_EQ(read.messages, "");
        auto* pane = cast<Scrollpane>(read.widget);
        if (pane) pane->setAutosize(false);
        return pane;
    }

    SkinnedRoot gui{400, 300};
};

} // namespace

TEST_F(Panes, PublicChildrenLiveInTheClient) {
    Scrollpane* pane = make("pane", "", R"(<widget name="inside" rect="5 5 10 10"/>)");
    ASSERT_NE(pane, nullptr);
    Widget* inside = gui.root.getWidget("inside");
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->getParent(true), pane->getClient());
    EXPECT_EQ(inside->getParent(), pane);
    EXPECT_EQ(pane->getWidget(0), inside);
    EXPECT_EQ(pane->getClient()->getParent(true), pane->getViewport());
    EXPECT_EQ(pane->getViewport(), pane->getTemplateWidget("_client"));
    EXPECT_TRUE(pane->getClient()->isInternal());

    // A pane without template is its own viewport; its client takes over its children and layout.
    const GuiText read = readGui(gui.root, R"(<widget class="Scrollpane" name="plain" rect="0 0 50 50"
        layout="VerticalLayout"><widget name="first"/><widget name="second"/></widget>)");
    auto* plain = cast<Scrollpane>(read.widget);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getViewport(), plain);
    EXPECT_NE(plain->getClient(), plain);
    EXPECT_EQ(plain->getLayout(), plain->getClient()->getLayout());
    EXPECT_NE(plain->getClient()->getLayout(), nullptr);
    EXPECT_EQ(gui.root.getWidget("second")->getParent(true), plain->getClient());
    EXPECT_EQ(gui.root.getWidget("second")->getPosition(), Point(0, 20));

    // A clone finds its client again among its viewport's parts.
    const std::unique_ptr<Widget> copy(pane->clone());
    auto* clone = cast<Scrollpane>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getClient()->getParent(true), clone->getViewport());
    EXPECT_EQ(clone->getWidget(0)->getParent(true), clone->getClient());
    EXPECT_STREQ(clone->getWidget(0)->getName(), "inside");
}

// An autosized pane (as panes are made) sizes its client to what its children need, and follows
// them as they change.
TEST_F(Panes, AutosizedClientFollowsItsContent) {
    const GuiText read = readGui(gui.root, R"(<widget name="auto" template="pane">
        <widget name="content" rect="0 0 200 50"/></widget>)");
    auto* pane = cast<Scrollpane>(read.widget);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isAutosize());
    EXPECT_EQ(pane->getClientSize(), Point(200, 84));
    EXPECT_EQ(pane->getHorizontalScrollbar()->getRange(), std::make_pair(0, 116));
    EXPECT_EQ(pane->getVerticalScrollbar()->getRange(), std::make_pair(0, 0));
    gui.root.getWidget("content")->setSize(200, 300);
    EXPECT_EQ(pane->getClientSize(), Point(200, 300));
    EXPECT_EQ(pane->getVerticalScrollbar()->getRange(), std::make_pair(0, 216));
    EXPECT_EQ(pane->getSize(), Point(100, 100));
}

// With full size a smaller client fills the viewport; without it a smaller client is centred.
TEST_F(Panes, FullSizeOrCentred) {
    Scrollpane* pane = make("pane");
    pane->setClientSize(50, 30);
    EXPECT_EQ(pane->getClientSize(), Point(84, 84));
    EXPECT_EQ(pane->getOffset(), Point(0, 0));
    pane->setFullSize(false);
    pane->setClientSize(50, 30);
    EXPECT_EQ(pane->getClientSize(), Point(50, 30));
    EXPECT_EQ(pane->getOffset(), Point(-17, -27));
    EXPECT_EQ(pane->getView(), Rect(-17, -27, 84, 84));
    pane->setClientSize(200, 300);
    EXPECT_EQ(pane->getVerticalScrollbar()->getRange(), std::make_pair(0, 216));
    EXPECT_EQ(pane->getHorizontalScrollbar()->getRange(), std::make_pair(0, 116));
    EXPECT_EQ(pane->getVerticalScrollbar()->getBlock()->getHeight(), 24); // 84 x 84 / 300, rounded
}

// Unless they are always shown, a scroll bar whose axis needs no scrolling is hidden and the
// viewport takes its room; a client that grows again brings it back.
TEST_F(Panes, ScrollbarsComeAndGo) {
    Scrollpane* pane = make("pane");
    Scrollbar* down = pane->getVerticalScrollbar();
    Scrollbar* across = pane->getHorizontalScrollbar();
    pane->setAlwaysShowScrollbars(false);
    EXPECT_FALSE(down->isVisible());
    EXPECT_FALSE(across->isVisible());
    EXPECT_EQ(pane->getViewport()->getRect(), Rect(0, 0, 100, 100));
    pane->setClientSize(200, 50);
    EXPECT_TRUE(across->isVisible());
    EXPECT_TRUE(down->isVisible()); // the full-size client is as high as the viewport was
    EXPECT_EQ(pane->getViewport()->getRect(), Rect(0, 0, 84, 84));
    EXPECT_EQ(down->getRect(), Rect(84, 0, 16, 84));
    EXPECT_EQ(across->getRect(), Rect(0, 84, 84, 16));
    EXPECT_EQ(across->getRange(), std::make_pair(0, 116));
    pane->setClientSize(10, 10);
    EXPECT_FALSE(down->isVisible());
    EXPECT_FALSE(across->isVisible());
    EXPECT_EQ(pane->getViewport()->getRect(), Rect(0, 0, 100, 100));

    // A scroll bar on the left keeps the viewport beside it.
    Scrollpane* left = make("leftpane");
    EXPECT_FALSE(left->getVerticalScrollbar()->isVisible());
    EXPECT_EQ(left->getViewport()->getRect(), Rect(0, 0, 100, 100));
    left->setClientSize(100, 300);
    EXPECT_TRUE(left->getVerticalScrollbar()->isVisible());
    EXPECT_EQ(left->getViewport()->getRect(), Rect(16, 0, 84, 100));
    left->setClientSize(50, 50);
    EXPECT_EQ(left->getViewport()->getRect(), Rect(0, 0, 100, 100));
}

// 10 pixels a notch: down the client when it is taller than the viewport, else across; a pane
// whose wheel event is bound leaves it to the handler.
TEST_F(Panes, TheWheelScrolls) {
    Scrollpane* pane = make("pane");
    int scrolled = 0;
    pane->eventScrolled = [&](Scrollpane*) { ++scrolled; };
    pane->setClientSize(84, 300);
    EXPECT_TRUE(pane->onMouseWheel(-1));
    EXPECT_EQ(pane->getOffset(), Point(0, 10));
    EXPECT_EQ(pane->getVerticalScrollbar()->getValue(), 10);
    pane->setClientSize(300, 84);
    pane->onMouseWheel(-2);
    EXPECT_EQ(pane->getOffset(), Point(20, 0));
    EXPECT_GT(scrolled, 0);

    // Without scroll bars the client moves and is kept within its room.
    Scrollpane* bare = make("bare");
    bare->setClientSize(100, 300);
    bare->onMouseWheel(-3);
    EXPECT_EQ(bare->getOffset(), Point(0, 30));
    bare->onMouseWheel(5);
    EXPECT_EQ(bare->getOffset(), Point(0, 0));
    bare->onMouseWheel(-100);
    EXPECT_EQ(bare->getOffset(), Point(0, 200));

    bare->eventMouseWheel = [](Widget*, int) {};
    EXPECT_TRUE(bare->onMouseWheel(1));
    EXPECT_EQ(bare->getOffset(), Point(0, 200));
}

TEST_F(Panes, EnsureVisibleScrollsAsLittleAsItCan) {
    Scrollpane* pane = make("pane");
    pane->setClientSize(200, 300);
    const struct {
        Point point;
        const char* printed;
        Point offset;
    } cases[] = {
        {{10, 10}, "EnsureVisible 10,10 (84x84)\n-> Offset 0,0\n", {0, 0}},
        {{150, 200}, "EnsureVisible 150,200 (84x84)\n-> Offset 66,116\n", {66, 116}},
        {{100, 150}, "EnsureVisible 100,150 (84x84)\n-> Offset 66,116\n", {66, 116}},
        {{20, 30}, "EnsureVisible 20,30 (84x84)\n-> Offset 20,30\n", {20, 30}},
    };
    for (const auto& c : cases) {
        CaptureStdout capture;
        pane->ensureVisible(c.point);
        EXPECT_EQ(capture.stop(), c.printed);
        EXPECT_EQ(pane->getOffset(), c.offset);
        EXPECT_EQ(pane->getHorizontalScrollbar()->getValue(), c.offset.x);
        EXPECT_EQ(pane->getVerticalScrollbar()->getValue(), c.offset.y);
    }
}

// A box 200 x 100 at scale 2 has a client of 100 x 50; the box's point (50, 20) is the client's
// (25, 10), for the hit test and for the mouse.
TEST(ScaleBox, ScalesItsClientHitTestAndMouse) {
    gui::Root root(400, 300);
    auto* box = new ScaleBox();
    box->setPosition(10, 10);
    box->setSize(200, 100);
    root.getRootWidget()->add(box);
    box->setScale(2);
    EXPECT_EQ(box->getClient()->getSize(), Point(100, 50));
    Widget* child = addChild(box, "child", {20, 5, 10, 10});
    EXPECT_EQ(child->getParent(true), box->getClient());

    EXPECT_EQ(box->getWidgetAt({50, 20}, Widget::staticTypeID(), false, false, true), child);
    EXPECT_EQ(box->getWidgetAt({38, 8}, Widget::staticTypeID(), false, false, true), nullptr);
    EXPECT_EQ(box->getWidgetAt({200, 20}, Widget::staticTypeID(), false, false, true), nullptr);
    EventLog log;
    log.watch(child);
    root.mouseEvent({60, 30}, 0, 0);
    root.mouseEvent({60, 30}, 1, 0);
    EXPECT_EQ(log.take(),
              (Lines{"enter child", "mouseMove child 5,5 0", "gainedFocus child", "mouseDown child 5,5 1"}));
    EXPECT_EQ(child->getAbsoluteRect(), Rect(50, 20, 20, 20));

    // Scales that would divide by zero, mirror or be no number are refused.
    for (const float scale : {0.0f, -1.0f, std::nanf(""), 1.0f / 0.0f}) {
        box->setScale(scale);
        EXPECT_EQ(box->getScale(), 2.0f) << scale;
        EXPECT_EQ(box->getClient()->getSize(), Point(100, 50)) << scale;
    }
    box->setPosition(0, 0); // the transform keeps its scale as the box moves
    EXPECT_EQ(child->getAbsoluteRect(), Rect(40, 10, 20, 20));
    box->setVisible(false);
    EXPECT_EQ(box->getWidgetAt({50, 20}, Widget::staticTypeID(), false, false, true), nullptr);
}

// A box read from a gui file fits its client to its own size whether or not it names a scale, so
// children beyond the size it was made with still take the mouse.
TEST(ScaleBox, ABoxReadFromAFileFitsItsClient) {
    struct Case {
        const char* scale;
        Point client;
    };
    for (const Case& c : {Case{"", {300, 200}}, Case{" scale=\"2\"", {150, 100}}}) {
        SkinnedRoot gui(400, 300);
        const GuiText read =
            readGui(gui.root, std::string(R"(<widget class="ScaleBox" name="box" rect="0 0 300 200")") +
                                  c.scale + R"(><widget name="inside" rect="100 80 30 20"/></widget>)");
        auto* box = cast<ScaleBox>(read.widget);
        ASSERT_NE(box, nullptr) << c.scale;
        EXPECT_EQ(box->getClient()->getSize(), c.client) << c.scale;
        const Point inside = c.client == Point(300, 200) ? Point(110, 90) : Point(220, 180);
        Widget* hit = box->getWidgetAt(inside, Widget::staticTypeID(), false, true, true);
        ASSERT_NE(hit, nullptr) << c.scale;
        EXPECT_STREQ(hit->getName(), "inside") << c.scale;
    }
}

TEST(ScaleBox, AutosizeAndClones) {
    SkinnedRoot gui(400, 300);
    const GuiText read =
        readGui(gui.root, R"(<widget class="ScaleBox" name="box" rect="0 0 64 64" scale="0.5">
        <widget name="inside" rect="0 0 30 20"/></widget>)");
    EXPECT_EQ(read.messages, "");
    auto* box = cast<ScaleBox>(read.widget);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getScale(), 0.5f);
    EXPECT_EQ(box->getClient()->getSize(), Point(128, 128));
    box->setScale(2);
    box->setAutosize(true);
    EXPECT_EQ(box->getSize(), Point(60, 40));

    const std::unique_ptr<Widget> copy(box->clone());
    auto* clone = cast<ScaleBox>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getScale(), 1.0f); // the scale is not copied
    EXPECT_EQ(clone->getChildren().size(), 1u);
    EXPECT_EQ(clone->getPartCount(), 1);
    ASSERT_NE(clone->getWidget(0), nullptr);
    EXPECT_STREQ(clone->getWidget(0)->getName(), "inside");
    EXPECT_EQ(clone->getWidget(0)->getParent(true), clone->getClient());
}
