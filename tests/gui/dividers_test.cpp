// Split panes, tabbed panes and collapse panes built from templates: how a split pane shares a
// change of size, sashes dragged and grabbed, pages and their tabs, and folding a collapse pane.
#include "lumtar/gui/button.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/splitpane.h"
#include "lumtar/gui/tabbedpane.h"

#include "support/guitext.h"
#include "support/guitree.h"
#include "support/mousescript.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::Button;
using gui::CollapsePane;
using gui::SplitPane;
using gui::TabbedPane;
using gui::Widget;

namespace {

const char* const templates = R"(
    <template name="split" class="SplitPane" rect="0 0 404 100" orientation="horizontal">
      <widget name="_sash" rect="100 0 4 100" anchor="tb"/>
    </template>
    <template name="thin" class="SplitPane" rect="0 0 300 100" orientation="horizontal">
      <widget name="_sash" rect="100 0 1 100" anchor="tb"/>
    </template>
    <template name="tabs" class="TabbedPane" rect="0 0 200 100">
      <widget name="_tabstrip" rect="0 0 200 20">
        <widget class="Button" name="_tab" rect="5 2 40 18"/>
      </widget>
      <widget name="_client" rect="0 20 200 80" anchor="lrtb"/>
    </template>
    <template name="fold" class="CollapsePane" rect="0 0 100 80">
      <widget class="Button" name="_header" rect="0 0 100 20" anchor="lr"/>
      <widget class="Checkbox" name="_check" rect="84 2 16 16"/>
      <widget name="_client" rect="0 20 100 60"/>
    </template>
    <template name="foldbox" class="CollapsePane" rect="0 0 100 80">
      <widget class="Button" name="_header" rect="0 0 100 20"/>
      <widget class="Checkbox" name="_state" rect="2 2 16 16"/>
      <widget name="_client" rect="0 20 100 60"/>
    </template>)";

struct Dividers : ::testing::Test {
    void SetUp() override { ASSERT_EQ(readGui(gui.root, templates).messages, ""); }

    template <typename T> T* make(const std::string& element) {
        const GuiText read = readGui(gui.root, element);
        EXPECT_EQ(read.messages, "");
        return cast<T>(read.widget);
    }

    // The extents of the split pane's panes along its axis, and where they start.
    static std::vector<Point> spans(const SplitPane* split) {
        std::vector<Point> result;
        for (int i = 0; i < split->getPaneCount(); ++i) {
            const Widget* pane = split->getWidget(i);
            result.push_back(split->getOrientation() ? Point(pane->getPosition().y, pane->getHeight())
                                                     : Point(pane->getPosition().x, pane->getWidth()));
        }
        return result;
    }

    SkinnedRoot gui{900, 300};
};

const char* const twoPanes =
    R"(<widget name="a" rect="0 0 100 100"/><widget name="b" rect="104 0 300 100"/>)";

} // namespace

TEST_F(Dividers, ASplitPaneSharesAChangeOfSizeByItsMode) {
    const struct {
        const char* resize;
        std::vector<Point> spans; // (start, width) of each pane at 804
    } cases[] = {
        {"", {{0, 200}, {204, 600}}},
        {"first", {{0, 500}, {504, 300}}},
        {"last", {{0, 100}, {104, 700}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resize);
        auto* split = make<SplitPane>(std::string(R"(<widget template="split" resize=")") + c.resize + "\">" +
                                      twoPanes + "</widget>");
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(spans(split), (std::vector<Point>{{0, 100}, {104, 300}}));
        split->setSize(804, 100);
        EXPECT_EQ(spans(split), c.spans);
        EXPECT_EQ(split->getWidget(1)->getHeight(), 100);
        delete split;
    }
}

// Three panes of 100 with 4-pixel sashes, each pane at least 10: dragging the second sash back
// pushes the first until they touch, and no further than the room two panes of 10 need.
TEST_F(Dividers, DraggingASashPushesItsNeighbours) {
    auto* split = make<SplitPane>(R"(<widget template="split" rect="0 0 308 100" min="10">)"
                                  R"(<widget rect="0 0 100 100"/><widget rect="104 0 100 100"/>)"
                                  R"(<widget rect="208 0 100 100"/></widget>)");
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(split->getPaneCount(), 3);
    ASSERT_NE(split->getSash(1), nullptr);
    // A clone joined for the third pane; initialise put each sash at its pane's far edge.
    EXPECT_EQ(spans(split), (std::vector<Point>{{0, 100}, {104, 100}, {208, 100}}));

    const struct {
        const char* what;
        int from, to; // root x of the press on the second sash and of the release
        std::vector<Point> spans;
    } steps[] = {
        {"back, pushing", 205, 55, {{0, 50}, {54, 0}, {58, 250}}},
        {"back, at the minimum", 55, 0, {{0, 20}, {24, 0}, {28, 280}}},
        {"forward, pushing nothing", 25, 125, {{0, 20}, {24, 100}, {128, 180}}},
        {"forward, to the far end", 125, 400, {{0, 20}, {24, 270}, {298, 10}}},
    };
    for (const auto& step : steps) {
        dragMouse(gui.root, {{step.from, 50}, {step.to, 50}});
        EXPECT_EQ(spans(split), step.spans) << step.what;
    }
}

TEST_F(Dividers, AThinSashIsGrabbedWithinFourPixelsOfItsCentre) {
    auto* split = make<SplitPane>(R"(<widget template="thin"><widget rect="0 0 100 100"/>)"
                                  R"(<widget rect="101 0 199 100"/></widget>)");
    ASSERT_NE(split, nullptr);
    const struct {
        int x;
        bool hit;
    } cases[] = {{96, false}, {97, true}, {100, true}, {103, true}, {104, false}};
    for (const auto& c : cases)
        EXPECT_EQ(gui.root.getRootWidget()->getWidgetAt({c.x, 50}, Widget::staticTypeID(), false, true,
                                                        true) == split->getSash(0),
                  c.hit)
            << c.x;
}

TEST_F(Dividers, PanesComeAndGoWithTheirSashes) {
    auto* split =
        make<SplitPane>(R"(<widget template="split"><widget name="a" rect="0 0 404 100"/></widget>)");
    ASSERT_NE(split, nullptr);
    Widget* sash = split->getTemplateWidget("_sash");
    // One pane: no sash shown, and the pane keeps its own geometry.
    EXPECT_FALSE(sash->isVisible());
    split->getWidget(0)->setSize(50, 60);
    split->setSize(500, 100);
    EXPECT_EQ(split->getWidget(0)->getSize(), Point(50, 60));

    split->add(makeWidget("b", {0, 0, 10, 10}));
    EXPECT_TRUE(sash->isVisible());
    split->add(makeWidget("c", {0, 0, 10, 10}));
    EXPECT_EQ(split->getPartCount(), 2);
    ASSERT_NE(split->getSash(1), nullptr);

    // Whichever pane goes, the panes left keep one sash between each two, in order.
    delete split->getWidget(0);
    EXPECT_EQ(split->getPartCount(), 1);
    EXPECT_TRUE(sash->isVisible());
    std::vector<Point> left = spans(split);
    EXPECT_EQ(left.front().x, 0);
    EXPECT_EQ(left.back().x + left.back().y, 500);
    delete split->getWidget(1);
    EXPECT_FALSE(sash->isVisible());
}

TEST_F(Dividers, TabsFollowThePages) {
    auto* pane = make<TabbedPane>(R"(<widget template="tabs" name="pane"/>)");
    ASSERT_NE(pane, nullptr);
    int changes = 0;
    pane->eventPageChanged = [&](TabbedPane*) { ++changes; };
    for (const char* name : {"one", "two", "three"}) pane->addPage(name);

    // Only the first page shows; each tab is its caption (8 pixels a letter) and 6 wide, in a row
    // from the template's place.
    ASSERT_EQ(pane->getPageCount(), 3);
    const struct {
        bool shown;
        gui::Rect tab;
    } expected[] = {{true, {5, 2, 30, 18}}, {false, {35, 2, 30, 18}}, {false, {65, 2, 46, 18}}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pane->getPage(i)->isVisible(), expected[i].shown) << i;
        ASSERT_NE(pane->getTab(i), nullptr);
        EXPECT_EQ(pane->getTab(i)->isSelected(), expected[i].shown) << i;
        EXPECT_EQ(pane->getTab(i)->getRect(), expected[i].tab) << i;
        EXPECT_EQ(pane->getPage(i)->getRect(), gui::Rect(0, 0, 200, 80)) << i;
    }
    EXPECT_EQ(pane->getTab(3), nullptr);

    for (int index : {0, -1, 3}) pane->selectPage(index);
    EXPECT_EQ(changes, 0);

    // A click on the third tab shows its page; the shown page takes the generic child operations.
    dragMouse(gui.root, {{70, 10}});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pane->getCurrentIndex(), 2);
    EXPECT_STREQ(pane->getCurrentPageName(), "three");
    EXPECT_TRUE(pane->getPage(2)->isVisible());
    EXPECT_FALSE(pane->getPage(0)->isVisible());
    EXPECT_TRUE(pane->getTab(2)->isSelected());
    addChild(pane->getPage(2), "inside", {0, 0, 5, 5});
    EXPECT_EQ(pane->getWidget(0), gui.root.getWidget("inside"));

    // Removing the shown page: the page after it takes the index and stays hidden.
    pane->selectPage(1);
    pane->removePage(1);
    ASSERT_EQ(pane->getPageCount(), 2);
    EXPECT_EQ(pane->getCurrentIndex(), 1);
    EXPECT_STREQ(pane->getCurrentPageName(), "three");
    EXPECT_FALSE(pane->getCurrentPage()->isVisible());
    EXPECT_EQ(pane->getTab(1)->getCaption(), std::string("three"));
    EXPECT_EQ(pane->getTab(1)->getPosition(), Point(35, 2));
    EXPECT_EQ(pane->getWidget(0), pane->getPage(0)); // the client is the container again
    pane->selectPage(0);
    EXPECT_TRUE(pane->getPage(0)->isVisible());
}

TEST_F(Dividers, TheTabPropertyChoosesThePage) {
    const struct {
        const char* tab;
        int current;
    } cases[] = {{nullptr, 0}, {"two", 1}, {"2", 2}, {"1", 1}, {"9", 0}};
    for (const auto& c : cases) {
        const std::string attribute = c.tab ? std::string(" tab=\"") + c.tab + "\"" : "";
        auto* pane =
            make<TabbedPane>(R"(<widget template="tabs")" + attribute +
                             R"(><widget name="one"/><widget name="two"/><widget name="three"/></widget>)");
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->getCurrentIndex(), c.current) << attribute;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pane->getPage(i)->isVisible(), i == c.current) << attribute << i;
        delete pane;
    }
}

TEST_F(Dividers, ACollapsePaneFoldsToItsHeader) {
    const struct {
        const char* anchor;
        Point folded, opened;
        int anchorFolded;
    } cases[] = {
        {"lt", {100, 20}, {100, 80}, 0x00},
        {"lrtb", {100, 20}, {100, 20}, 0x03}, // stretched across only while folded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchor);
        auto* pane = make<CollapsePane>(std::string(R"(<widget template="fold" caption="Lights" anchor=")") +
                                        c.anchor + "\"/>");
        ASSERT_NE(pane, nullptr);
        const int anchor = pane->getAnchor();
        EXPECT_STREQ(pane->getCaption(), "Lights");
        EXPECT_TRUE(pane->isExpanded());

        dragMouse(gui.root, {{10, 10}}); // the header
        EXPECT_FALSE(pane->isExpanded());
        EXPECT_EQ(pane->getSize(), c.folded);
        EXPECT_EQ(pane->getAnchor(), c.anchorFolded);
        EXPECT_FALSE(pane->getTemplateWidget("_client")->isVisible());

        pane->toggle();
        EXPECT_TRUE(pane->isExpanded());
        EXPECT_EQ(pane->getSize(), c.opened);
        EXPECT_EQ(pane->getAnchor(), anchor);
        EXPECT_TRUE(pane->getTemplateWidget("_client")->isVisible());
        delete pane;
    }
}

TEST_F(Dividers, ACollapsePaneTogglesByItsStateBoxAndReportsItsCheck) {
    auto* boxed = make<CollapsePane>(R"(<widget template="foldbox" collapsed="1"/>)");
    ASSERT_NE(boxed, nullptr);
    Widget* state = boxed->getTemplateWidget("_state");
    EXPECT_FALSE(boxed->isExpanded());
    EXPECT_FALSE(state->isSelected());
    dragMouse(gui.root, {{50, 10}}); // the header, not bound
    EXPECT_FALSE(boxed->isExpanded());
    dragMouse(gui.root, {{5, 5}}); // the state box
    EXPECT_TRUE(boxed->isExpanded());
    EXPECT_TRUE(state->isSelected());
    delete boxed;

    auto* pane = make<CollapsePane>(R"(<widget template="fold"/>)");
    ASSERT_NE(pane, nullptr);
    std::vector<bool> reported;
    pane->eventCheckChanged = [&](CollapsePane*, bool on) { reported.push_back(on); };
    pane->setChecked(true);
    EXPECT_TRUE(pane->isChecked());
    dragMouse(gui.root, {{90, 10}});
    EXPECT_FALSE(pane->isChecked());
    EXPECT_EQ(reported, std::vector<bool>{false});
    EXPECT_TRUE(pane->isExpanded()); // the check is not the header
}
