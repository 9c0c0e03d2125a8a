/*
 * Checks the layouts a root registers by name: each case builds a holder with plain child widgets,
 * attaches the named layout and compares the rectangles the children get, or the minimum size the
 * layout reports. The helper `arrange` pauses layout while children are added and resumes it once
 * the layout is set, so each case is laid out a single time. `rects` reads the results back in
 * child order. The last test shows an autosize holder growing to its layout's minimum size and
 * re-arranging when a child is added.
 */
#include "lumtar/gui/layout.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/widget.h"

#include "support/guitree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lumtar::test;
using gui::Rect;
using lumtar::Point;

namespace {

// One child's request: its own size, an optional anchor string, whether it is shown, and a
// relative fraction for stretched children.
struct Child {
    int width, height;
    const char* anchor = nullptr;
    bool visible = true;
    // A weight of 0 leaves the child without relative fractions, so stretched children share free
    // room alike.
    float weight = 0; // relative-rect width and height fraction when not 0
};

// A holder of the given size with the children, laid out once by the named layout.
std::unique_ptr<gui::Widget> arrange(const char* layout, int margin, int spacing, Point size,
                                     const std::vector<Child>& children) {
    std::unique_ptr<gui::Widget> holder(makeWidget("holder", {0, 0, size.x, size.y}));
    // With layout paused, adding children and toggling visibility trigger no arranging until
    // resumeLayout at the end.
    holder->pauseLayout();
    for (const Child& c : children) {
        gui::Widget* child = addChild(holder.get(), nullptr, {0, 0, c.width, c.height}, c.anchor);
        child->setVisible(c.visible);
        // The size is set again after the fractions so the child still starts at the width and
        // height the case asks for.
        if (c.weight != 0) {
            child->setRelative(0, 0, c.weight, c.weight);
            child->setSize(c.width, c.height);
        }
    }
    // createLayout looks the layout up by its registered name, which is why the fixture builds a
    // Root first.
    holder->setLayout(gui::Root::createLayout(layout, margin, spacing));
    holder->resumeLayout(true);
    return holder;
}

// The expected vectors are written in the order the children were added, so this must walk the
// children in that order.
std::vector<Rect> rects(const gui::Widget* holder) {
    std::vector<Rect> out;
    for (const gui::Widget* child : holder->getChildren()) out.push_back(child->getRect());
    return out;
}

struct Layouts : ::testing::Test {
    gui::Root root{10, 10}; // registers the layouts
};

} // namespace

// Row example with margin 2 and spacing 3: the first child starts at 2, the second at 2+10+3=15,
// the third at 15+20+3=38, all at y 2.
TEST_F(Layouts, Arrange) {
    // A child without a width, such as an invisible one, still reports its own unchanged
    // rectangle, which the expected values include.
    struct Case {
        const char* name;
        const char* layout;
        int margin, spacing;
        Point size;
        std::vector<Child> children;
        std::vector<Rect> expected;
    } cases[] = {
        {"row: margin 2, spacing 3",
         "HorizontalLayout",
         2,
         3,
         {100, 30},
         {{10, 5}, {20, 5}, {30, 5}},
         {{2, 2, 10, 5}, {15, 2, 20, 5}, {38, 2, 30, 5}}},
        {"row: invisible children take no room but count in the spacing",
         "HorizontalLayout",
         0,
         4,
         {100, 30},
         {{10, 5}, {20, 5, nullptr, false}, {30, 5, "lr"}},
         {{0, 0, 10, 5}, {0, 0, 20, 5}, {14, 0, 82, 5}}},
        {"row: stretched children share the free width 1 to 3",
         "HorizontalLayout",
         0,
         0,
         {200, 30},
         {{10, 5, "lr", true, 0.25f}, {10, 5, "lr", true, 0.75f}},
         {{0, 0, 50, 5}, {50, 0, 150, 5}}},
        {"row: without fractions stretched children share alike",
         "HorizontalLayout",
         5,
         10,
         {100, 40},
         {{10, 5, "lr"}, {20, 5}, {10, 5, "lr"}},
         {{5, 5, 25, 5}, {40, 5, 20, 5}, {70, 5, 25, 5}}},
        {"row: no room leaves stretched children 0 wide",
         "HorizontalLayout",
         0,
         0,
         {20, 10},
         {{30, 5}, {10, 5, "lr"}},
         {{0, 0, 30, 5}, {30, 0, 0, 5}}},
        {"row: anchors place children in their cells",
         "HorizontalLayout",
         0,
         0,
         {100, 100},
         {{10, 20, "m"}, {10, 20, "b"}, {10, 20, "tb"}},
         {{0, 40, 10, 20}, {10, 80, 10, 20}, {20, 0, 10, 100}}},
        {"column: margin 1, spacing 2",
         "VerticalLayout",
         1,
         2,
         {50, 100},
         {{10, 10}, {20, 20, "c"}, {10, 10, "lr"}},
         {{1, 1, 10, 10}, {15, 13, 20, 20}, {1, 35, 48, 10}}},
        {"column: stretched children share the free height",
         "VerticalLayout",
         0,
         0,
         {10, 90},
         {{5, 10, "tb", true, 0.5f}, {5, 10, "tb", true, 1.0f}},
         {{0, 0, 5, 30}, {0, 30, 5, 60}}},
        {"flow: three 30 wide in 100 with spacing 5, the fourth on the next row",
         "FlowLayout",
         0,
         5,
         {100, 100},
         {{30, 10}, {30, 10}, {30, 10}, {30, 20}},
         {{0, 0, 30, 10}, {35, 0, 30, 10}, {70, 0, 30, 10}, {0, 15, 30, 20}}},
        {"flow: a child wider than the row gets a row of its own",
         "FlowLayout",
         2,
         2,
         {50, 100},
         {{60, 10}, {10, 10}, {10, 10, nullptr, false}, {10, 10}},
         {{2, 2, 60, 10}, {2, 14, 10, 10}, {0, 0, 10, 10}, {14, 14, 10, 10}}},
        {"fixed grid: cells of the largest child, two columns",
         "FixedGridLayout",
         0,
         10,
         {100, 100},
         {{40, 10}, {20, 10}, {30, 15, "c"}, {10, 10, "lrtb"}, {5, 5, "rb"}},
         {{0, 0, 40, 10}, {50, 0, 20, 10}, {5, 25, 30, 15}, {50, 25, 40, 15}, {35, 60, 5, 5}}},
        {"fixed grid: children of no width with no spacing",
         "FixedGridLayout",
         0,
         0,
         {100, 100},
         {{0, 10}, {0, 10}, {0, 10}},
         {{0, 0, 0, 10}, {0, 0, 0, 10}, {0, 0, 0, 10}}},
        {"dynamic grid: five columns do not fit, four do",
         "DynamicGridLayout",
         1,
         2,
         {60, 100},
         {{10, 5}, {20, 8}, {15, 6}, {5, 4}, {8, 12}},
         {{1, 1, 10, 5}, {13, 1, 20, 8}, {35, 1, 15, 6}, {52, 1, 5, 4}, {1, 11, 8, 12}}},
        {"dynamic grid: members fill their cells by anchor",
         "DynamicGridLayout",
         0,
         0,
         {30, 100},
         {{10, 10}, {20, 10}, {5, 20, "lrtb"}, {5, 5, "rb"}},
         {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}, {25, 25, 5, 5}}},
        {"dynamic grid: narrower than its widest child, one column",
         "DynamicGridLayout",
         5,
         0,
         {40, 100},
         {{10, 10}, {35, 10}, {10, 10}},
         {{5, 5, 10, 10}, {5, 15, 35, 10}, {5, 25, 10, 10}}},
    };
    // A fresh holder per case keeps the layouts from sharing any state between cases.
    for (const Case& c : cases) {
        std::unique_ptr<gui::Widget> holder = arrange(c.layout, c.margin, c.spacing, c.size, c.children);
        EXPECT_EQ(rects(holder.get()), c.expected) << c.name;
    }
}

// Row example: widths 10+20+30, two spacings of 3 and two margins of 2 give 70; the tallest child,
// 15, plus two margins gives 19.
TEST_F(Layouts, MinimumSizes) {
    struct Case {
        const char* name;
        const char* layout;
        int margin, spacing;
        // The hint's width, when not 0, replaces the holder's width for layouts that wrap, as the
        // flow cases show.
        Point size, hint;
        std::vector<Child> children;
        // Flow example with hint 67 and margin 1: 65 inner pixels hold two 30-wide children with
        // spacing 5, so three children take two rows, 10+5+10 high plus 2 for the margins, 27.
        Point expected;
    } cases[] = {
        {"row: widths and spacing, the tallest",
         "HorizontalLayout",
         2,
         3,
         {500, 500},
         {},
         {{10, 5}, {20, 15}, {30, 5}},
         {70, 19}},
        {"row: stretched sides ask nothing",
         "HorizontalLayout",
         0,
         1,
         {500, 500},
         {},
         {{10, 50, "tb"}, {20, 15, "lr"}, {40, 40, "lrtb"}, {8, 8, nullptr, false}},
         {13, 15}},
        {"row: empty", "HorizontalLayout", 3, 5, {500, 500}, {}, {}, {6, 6}},
        {"column", "VerticalLayout", 1, 2, {500, 500}, {}, {{10, 5}, {20, 15}}, {22, 24}},
        {"flow: rows in the holder's width",
         "FlowLayout",
         0,
         5,
         {100, 500},
         {},
         {{30, 10}, {30, 10}, {30, 10}, {30, 20}},
         {100, 35}},
        {"flow: rows in the hint's width",
         "FlowLayout",
         1,
         5,
         {100, 500},
         {67, 0},
         {{30, 10}, {30, 10}, {30, 10}},
         {67, 27}},
        {"flow: never narrower than the widest child",
         "FlowLayout",
         0,
         0,
         {10, 500},
         {},
         {{30, 10}, {20, 10}},
         {30, 20}},
        {"flow: empty", "FlowLayout", 4, 0, {10, 500}, {}, {}, {8, 8}},
        {"fixed grid: two columns of 40, five children in three rows",
         "FixedGridLayout",
         0,
         10,
         {100, 500},
         {},
         {{40, 10}, {20, 10}, {30, 15}, {10, 10}, {5, 5, nullptr, false}},
         {90, 65}},
        {"fixed grid: children of no width with no spacing fit in one row",
         "FixedGridLayout",
         2,
         0,
         {100, 500},
         {},
         {{0, 10}, {0, 10}, {0, 10}},
         {4, 14}},
        {"fixed grid: narrower than a cell, one column",
         "FixedGridLayout",
         0,
         0,
         {10, 500},
         {},
         {{40, 10}, {40, 10}},
         {40, 20}},
        {"dynamic grid", "DynamicGridLayout", 3, 3, {100, 500}, {}, {{40, 10}}, {0, 0}},
    };
    // The minimum size is asked of the layout directly, with the holder as its argument, after the
    // holder was arranged once.
    for (const Case& c : cases) {
        std::unique_ptr<gui::Widget> holder = arrange(c.layout, c.margin, c.spacing, c.size, c.children);
        EXPECT_EQ(holder->getLayout()->getMinimumSize(holder.get(), c.hint), c.expected) << c.name;
    }
}

// An autosize widget with a layout takes the layout's minimum size as its inner size, and the
// layout then arranges the children in it.
TEST_F(Layouts, AutosizeTakesTheMinimumSize) {
    // The holder starts at 10 by 10, smaller than its children need, so autosize must grow it.
    std::unique_ptr<gui::Widget> bar = arrange("HorizontalLayout", 2, 4, {10, 10}, {{10, 6}, {20, 8, "m"}});
    bar->setAutosize(true);
    // 2+10+4+20+2 gives 38 wide; the tallest child, 8, plus two margins gives 12.
    EXPECT_EQ(bar->getSize(), Point(38, 12));
    EXPECT_EQ(rects(bar.get()), (std::vector<Rect>{{2, 2, 10, 6}, {16, 2, 20, 8}}));
    // Adding a child to an autosize holder re-runs the layout without an explicit resume.
    gui::Widget* third = addChild(bar.get(), nullptr, {0, 0, 6, 4}, "m");
    // The new child adds its spacing and width: 38+4+6 is 48, while the height stays 12 as the
    // child is only 4 high.
    EXPECT_EQ(bar->getSize(), Point(48, 12));
    // It starts at 2+10+4+20+4=40, and the "m" anchor centres it in the 8-high row: 2+(8-4)/2
    // gives y 4.
    EXPECT_EQ(third->getRect(), Rect(40, 4, 6, 4));
}
