// Widget geometry: anchors, relative rects, autosize, layout passes, transforms and rectangles.
#include "lumtar/gui/layout.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/widget.h"

#include "support/capture.h"
#include "support/eventlog.h"
#include "support/guitree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace lumtar::test;
using gui::Rect;

namespace {

// Counts its passes and places nothing.
class CountingLayout : public gui::Layout {
public:
    CountingLayout() : Layout(0, 0) {}
    int getTypeID() const override { return 99; }
    const char* getName() const override { return "CountingLayout"; }
    void apply(gui::Widget*) override { ++passes; }
    lumtar::Point getMinimumSize(gui::Widget*, lumtar::Point) override { return {0, 0}; }
    int passes = 0;
};

// A widget whose class sets its own transform, as a scaling container does for its client.
class Transformed : public gui::Widget {
public:
    void setTransform(const gui::Transform& t) {
        transform = t;
        updateChildTransforms();
    }
};

} // namespace

// Each child of a 101 x 50 parent growing to 110 x 60 follows its anchor: far edges by the
// change, centres by the change of the half sizes, stretched sides by the change.
TEST(WidgetGeometry, ChildrenFollowTheirAnchors) {
    struct Case {
        const char* anchor;
        Rect expected;
    } cases[] = {
        {"", {10, 10, 20, 10}},   {"l", {10, 10, 20, 10}},    {"r", {19, 10, 20, 10}},
        {"c", {15, 10, 20, 10}},  {"lr", {10, 10, 29, 10}},   {"b", {10, 20, 20, 10}},
        {"m", {10, 15, 20, 10}},  {"tb", {10, 10, 20, 20}},   {"rb", {19, 20, 20, 10}},
        {"cm", {15, 15, 20, 10}}, {"lrtb", {10, 10, 29, 20}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<gui::Widget> parent(makeWidget("parent", {0, 0, 101, 50}));
        gui::Widget* child = addChild(parent.get(), "child", {10, 10, 20, 10}, c.anchor);
        parent->setSize(110, 60);
        EXPECT_EQ(child->getRect(), c.expected) << c.anchor;
    }
}

TEST(WidgetGeometry, AnchorLetters) {
    struct Case {
        const char* letters;
        int code;   // -1: refused
        int stored; // the anchor left behind
        const char* normalised;
    } cases[] = {
        {"", 0x00, 0x00, "lt"},       {"l", 0x00, 0x00, "lt"},      {"r", 0x01, 0x01, "rt"},
        {"c", 0x02, 0x02, "ct"},      {"lr", 0x03, 0x03, "lrt"},    {"rl", 0x03, 0x03, "lrt"},
        {"t", 0x00, 0x00, "lt"},      {"b", 0x10, 0x10, "lb"},      {"m", 0x20, 0x20, "lm"},
        {"tb", 0x30, 0x30, "ltb"},    {"rb", 0x11, 0x11, "rb"},     {"cm", 0x22, 0x22, "cm"},
        {"lrtb", 0x33, 0x33, "lrtb"}, {"tlbr", 0x33, 0x33, "lrtb"}, {"ll", 0x00, 0x00, "lt"},
        {"lc", -1, 0x00, nullptr},    {"rc", -1, 0x00, nullptr},    {"lrc", -1, 0x00, nullptr},
        {"rtm", -1, 0x01, nullptr},   {"x", -1, 0x00, nullptr},     {"lrx", -1, 0x00, nullptr},
        {"L", -1, 0x00, nullptr},     {"l t", -1, 0x00, nullptr},
    };
    for (const Case& c : cases) {
        gui::Widget widget;
        widget.setAnchor(0x12);
        CaptureStdout capture;
        const bool accepted = widget.setAnchor(c.letters);
        EXPECT_EQ(accepted, c.code >= 0) << c.letters;
        EXPECT_EQ(widget.getAnchor(), c.stored) << c.letters;
        const std::string message = c.code >= 0 ? "" : "Invalid anchor " + std::string(c.letters) + "\n";
        EXPECT_EQ(capture.stop(), message) << c.letters;
        if (c.normalised) {
            char letters[5];
            EXPECT_EQ(widget.getAnchor(letters), c.code);
            EXPECT_STREQ(letters, c.normalised) << c.letters;
        }
    }
}

TEST(WidgetGeometry, RelativeRects) {
    std::unique_ptr<gui::Widget> parent(makeWidget("parent", {0, 0, 200, 100}));
    gui::Widget* fixed = addChild(parent.get(), "fixed", {0, 0, 10, 10});
    fixed->setRelative(0.5f, 0.25f, 0.5f, 0.5f);
    EXPECT_EQ(fixed->getRect(), Rect(100, 25, 100, 50));

    // Fractions of zero width and height are taken from the geometry in the new parent.
    gui::Widget* taken = makeWidget("taken", {20, 10, 40, 30});
    taken->setRelative(true);
    ASSERT_TRUE(taken->isRelative());
    EXPECT_EQ(taken->getRelative()->w, 0.0f);
    parent->add(taken);
    EXPECT_FLOAT_EQ(taken->getRelative()->x, 0.1f);
    EXPECT_FLOAT_EQ(taken->getRelative()->h, 0.3f);

    // Fractions given before adding are applied by the new parent.
    gui::Widget* given = makeWidget("given", {0, 0, 1, 1});
    given->setRelative(0.0f, 0.5f, 1.0f / 3, 0.5f);
    parent->add(given);
    EXPECT_EQ(given->getRect(), Rect(0, 50, 66, 50));

    parent->setSize(301, 201);
    EXPECT_EQ(fixed->getRect(), Rect(150, 50, 150, 100));
    EXPECT_EQ(taken->getRect(), Rect(30, 20, 60, 60));
    EXPECT_EQ(given->getRect(), Rect(0, 100, 100, 100));

    // A parent of no extent gives fractions of 0, not of a division by zero.
    parent->setSize(0, 0);
    taken->updateRelative();
    EXPECT_EQ(taken->getRelative()->x, 0.0f);
    EXPECT_EQ(taken->getRelative()->w, 0.0f);
    parent->setSize(100, 100);
    EXPECT_EQ(taken->getRect(), Rect(0, 0, 0, 0));

    taken->setRelative(false);
    EXPECT_FALSE(taken->isRelative());
    parent->setSize(50, 50);
    EXPECT_EQ(taken->getRect(), Rect(0, 0, 0, 0));
}

TEST(WidgetGeometry, UnchangedGeometryDoesNothing) {
    std::unique_ptr<gui::Widget> parent(makeWidget("parent", {0, 0, 100, 100}));
    CountingLayout* layout = new CountingLayout();
    parent->setLayout(layout);
    gui::Widget* child = addChild(parent.get(), "child", {10, 10, 20, 20});
    EventLog log;
    log.watch(child);
    log.watch(parent.get());
    layout->passes = 0;

    child->setPosition(10, 10);
    child->setSize(20, 20);
    parent->setSize(100, 100);
    EXPECT_EQ(layout->passes, 0);
    EXPECT_TRUE(log.lines().empty());

    child->setSize(25, 20);
    EXPECT_EQ(layout->passes, 1);
    EXPECT_EQ(log.take(), (Lines{"resized child 25x20"}));
    parent->setSize(120, 100);
    EXPECT_EQ(layout->passes, 2);
    EXPECT_EQ(log.take(), (Lines{"resized parent 120x100"}));
}

// While paused, a widget under construction is laid out once, when it resumes.
TEST(WidgetGeometry, PausedLayoutRunsOnceOnResume) {
    std::unique_ptr<gui::Widget> panel(makeWidget("panel", {0, 0, 100, 100}));
    panel->pauseLayout();
    CountingLayout* layout = new CountingLayout();
    panel->setLayout(layout);
    for (int i = 0; i < 5; ++i) addChild(panel.get(), nullptr, {0, 0, 10, 10});
    panel->setSize(200, 100);
    EXPECT_EQ(layout->passes, 0);
    panel->resumeLayout(true);
    EXPECT_EQ(layout->passes, 1);
    EXPECT_FALSE(panel->isLayoutPaused());

    // Setting the same layout again keeps it; a clone shares it until the last holder goes.
    panel->setLayout(layout);
    EXPECT_EQ(layout->getReferenceCount(), 1);
    {
        gui::Root root(10, 10);
        std::unique_ptr<gui::Widget> copy(panel->clone());
        EXPECT_EQ(copy->getLayout(), layout);
        EXPECT_EQ(layout->getReferenceCount(), 2);
        panel.reset();
        EXPECT_EQ(layout->getReferenceCount(), 1);
        copy->setSize(50, 50);
    }
}

// An autosize widget of 60 x 60 takes the room its one child asks for by the child's anchor:
// near x + width, far the room from x to the far edge, centre twice the distance of the
// child's centre from the widget's plus its half size, stretch the widget's extent less the
// child's. The child then follows its anchor to the new size.
TEST(WidgetGeometry, AutosizeFitsTheChildren) {
    struct Case {
        const char* anchor;
        bool visible;
        lumtar::Point size;
        Rect child;
    } cases[] = {
        {"", true, {30, 20}, {10, 10, 20, 10}}, {"r", true, {50, 20}, {0, 10, 20, 10}},
        {"c", true, {40, 20}, {0, 10, 20, 10}}, {"lr", true, {40, 20}, {10, 10, 0, 10}},
        {"b", true, {30, 50}, {10, 0, 20, 10}}, {"", false, {0, 0}, {10, 10, 20, 10}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<gui::Widget> box(makeWidget("box", {0, 0, 60, 60}));
        gui::Widget* child = addChild(box.get(), "child", {10, 10, 20, 10}, c.anchor);
        child->setVisible(c.visible);
        box->setAutosize(true);
        EXPECT_EQ(box->getSize(), c.size) << c.anchor;
        EXPECT_EQ(child->getRect(), c.child) << c.anchor;
    }
}

// The edges the widget's own anchor holds stay where they are while it takes its preferred size
// of 25 x 15; a stretched axis keeps its extent, and a widget stretched on both does not resize.
TEST(WidgetGeometry, AutosizeKeepsTheAnchoredEdges) {
    struct Case {
        const char* anchor;
        Rect expected;
    } cases[] = {
        {"", {100, 100, 25, 15}}, {"r", {85, 100, 25, 15}},   {"c", {93, 100, 25, 15}},
        {"rb", {85, 95, 25, 15}}, {"lr", {100, 100, 10, 15}}, {"lrtb", {100, 100, 10, 10}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<gui::Widget> parent(makeWidget("parent", {0, 0, 300, 300}));
        gui::Widget* box = addChild(parent.get(), "box", {100, 100, 10, 10}, c.anchor);
        addChild(box, "content", {5, 5, 20, 10});
        box->setAutosize(true);
        EXPECT_EQ(box->getRect(), c.expected) << c.anchor;
    }

    // Growing children grow the box; the box's preferred size is the children's extent.
    std::unique_ptr<gui::Widget> box(makeWidget("box", {0, 0, 10, 10}));
    box->setAutosize(true);
    gui::Widget* content = addChild(box.get(), "content", {5, 5, 20, 10});
    EXPECT_EQ(box->getSize(), lumtar::Point(25, 15));
    content->setSize(40, 40);
    EXPECT_EQ(box->getSize(), lumtar::Point(45, 45));
    box->setAutosize(false);
    EXPECT_EQ(box->getPreferredSize({}), lumtar::Point(45, 45));
    content->setSize(10, 10);
    EXPECT_EQ(box->getSize(), lumtar::Point(45, 45));
}

// Transforms follow moves of any ancestor; the absolute rectangle is the widget's bounds in root
// coordinates, also under a scaled or rotated transform set by a class.
TEST(WidgetGeometry, TransformsAndAbsoluteRects) {
    gui::Root root(400, 300);
    gui::Widget* panel = addChild(root.getRootWidget(), "panel", {10, 20, 100, 100});
    gui::Widget* box = addChild(panel, "box", {5, 5, 50, 50});
    gui::Widget* leaf = addChild(box, "leaf", {1, 2, 3, 4});
    EXPECT_EQ(leaf->getAbsoluteRect(), Rect(16, 27, 3, 4));
    panel->setPosition(30, 40);
    EXPECT_EQ(leaf->getTransform().tx, 36.0f);
    EXPECT_EQ(leaf->getTransform().ty, 47.0f);
    EXPECT_EQ(leaf->getAbsoluteRect(), Rect(36, 47, 3, 4));
    EXPECT_EQ(panel->getAbsoluteRect(), Rect(30, 40, 100, 100));

    gui::Widget* loose = makeWidget("loose", {7, 8, 9, 10});
    EXPECT_EQ(loose->getAbsoluteRect(), Rect(7, 8, 9, 10));
    delete loose;

    Transformed* scaler = new Transformed();
    root.getRootWidget()->add(scaler);
    gui::Widget* scaled = addChild(scaler, "scaled", {3, 3, 5, 5});
    scaler->setTransform({0.5f, 0, 0, 0.5f, 10, 20});
    EXPECT_EQ(scaled->getTransform().tx, 11.5f);
    EXPECT_EQ(scaled->getAbsoluteRect(), Rect(11, 21, 3, 3));
    scaler->setTransform({0, 1, -1, 0, 100, 0}); // a quarter turn
    gui::Widget* turned = addChild(scaler, "turned", {3, 4, 5, 6});
    EXPECT_EQ(turned->getTransform().tx, 96.0f);
    EXPECT_EQ(turned->getTransform().ty, 3.0f);
    EXPECT_EQ(turned->getAbsoluteRect(), Rect(90, 3, 7, 6));
}

TEST(WidgetGeometry, ClientRects) {
    std::unique_ptr<gui::Widget> frame(makeFramed("frame", {4, 4, 100, 80}));
    EXPECT_EQ(frame->getClientRect(), Rect(2, 12, 96, 66));
    std::unique_ptr<gui::Widget> plain(makeWidget("plain", {4, 5, 60, 70}));
    EXPECT_EQ(plain->getClientRect(), Rect(4, 5, 60, 70));

    std::unique_ptr<gui::Widget> nested(makeWidget("nested", {0, 0, 60, 60}));
    gui::Widget* border = addPart(nested.get(), "_border", {3, 4, 50, 50});
    addPart(border, "_client", {2, 2, 40, 30});
    nested->initialise(nullptr, gui::PropertyMap());
    EXPECT_EQ(nested->getClientRect(), Rect(5, 6, 40, 30));
}
