// The gradient and graph boxes under the root's mouse: their ranges, where keys are placed, and
// how clicks and drags add, move and delete keys and points.
#include "lumtar/editor/curveboxes.h"

#include "lumtar/gui/root.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumtar::test;
using editor::GradientBox;
using editor::GraphBox;
using gui::Point;

namespace {

// Button codes passed to the root's mouse events.
constexpr int Left = 1, Right = 4;

particle::Gradient gradientOf(std::vector<particle::Gradient::Key> keys) {
    particle::Gradient g;
    g.keys = std::move(keys);
    return g;
}

// A box of the type at (0, 0) in a root of its size, with a log of its selection and change
// events ("selected 1", "changed 1").
template <typename Box> struct Boxed {
    SkinnedRoot gui;
    Box* box = new Box();
    std::vector<std::string> events;

    Boxed(int width, int height) : gui(width, height) {
        box->setSize(width, height);
        box->editable = true;
        gui.root.getRootWidget()->add(box);
        box->eventSelected = [this](Box*, int k) { events.push_back("selected " + std::to_string(k)); };
        box->eventChanged = [this](Box*, int k) { events.push_back("changed " + std::to_string(k)); };
    }
    // The pointer first moves over the point with no button held, and then presses, so the root
    // sees it over the box before the click.
    void press(Point at, int button) {
        gui.root.mouseEvent(at, 0, 0);
        gui.root.mouseEvent(at, button, 0);
    }
    void move(Point at, int held) { gui.root.mouseEvent(at, held, 0); }
    void release(Point at) { gui.root.mouseEvent(at, 0, 0); }
    // Returns the events logged so far and clears the log.
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

std::vector<float> timesOf(const particle::Gradient& g) {
    std::vector<float> times;
    for (const auto& k : g.keys) times.push_back(k.t);
    return times;
}

} // namespace

TEST(GradientBox, TheRangeSpansTheKeysAndAlwaysTheUnitIntervalForOneKey) {
    const struct {
        std::vector<float> times;
        float min, max;
    } cases[] = {
        {{}, 0, 1},    {{0.5f}, 0, 1},         {{2}, 0, 2},
        {{-1}, -1, 1}, {{0.25f, 3}, 0.25f, 3}, {{0.5f, 0.5f}, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        GradientBox box;
        std::vector<float> told;
        box.eventRangeChanged = [&](float a, float b) { told = {a, b}; };
        for (float t : c.times) box.gradient.keys.push_back({t, 0xFF000000});
        box.updateRange();
        EXPECT_EQ(box.min, c.min);
        EXPECT_EQ(box.max, c.max);
        // The event fires only when the range is not the unit interval.
        const bool changed = c.min != 0 || c.max != 1;
        EXPECT_EQ(told, changed ? std::vector<float>({c.min, c.max}) : std::vector<float>())
            << c.times.size();
    }
}

TEST(GradientBox, MarkersStandInTheKeysColumnsWithTheLastInColumnWMinusOne) {
    Boxed<GradientBox> b(100, 20);
    // In a 100-pixel box, times 0, 0.5 and 1 fall in columns 0, 50 and 99. Widgets 1 to 3 are the
    // key markers, and widget 0 is the selection diamond.
    b.box->gradient = gradientOf({{0, 0xFF000000}, {0.5f, 0xFFFFFFFF}, {1, 0xFF202020}});
    b.box->updateRange();
    b.box->rebuildMarkers();
    ASSERT_EQ(b.box->getWidget(3) != nullptr, true);
    EXPECT_EQ(b.box->getWidget(1)->getPosition().x, 0);
    EXPECT_EQ(b.box->getWidget(2)->getPosition().x, 50);
    EXPECT_EQ(b.box->getWidget(3)->getPosition().x, 99);
    EXPECT_EQ(b.box->getWidget(3)->getSize(), (Point{1, 20}));
    // White markers on dark keys, black on light ones; the diamond under key 0 in its colour.
    EXPECT_EQ(b.box->getWidget(1)->getColour(), 0xFFFFFFFFu);
    EXPECT_EQ(b.box->getWidget(2)->getColour(), 0xFF000000u);
    // The 6 by 6 diamond is centred on key 0's column, three pixels to each side.
    EXPECT_EQ(b.box->getWidget(0)->getPosition(), (Point{-3, 17}));
    EXPECT_EQ(b.box->getWidget(0)->getSize(), (Point{6, 6}));
}

TEST(GradientBox, ALeftClickOnEmptySpaceAddsAKeyOfTheColourShownThere) {
    Boxed<GradientBox> b(100, 20);
    b.box->gradient = gradientOf({{0, 0xFF000000}, {1, 0xFFC8C8C8}});
    b.box->updateRange();
    b.box->rebuildMarkers();
    const uint32_t shown = b.box->gradient.evaluate(0.3f);
    // x 30 of 100 is time 0.3. The new key lands between the two, as index 1, in the colour the
    // gradient showed there. It is selected and grabbed for dragging.
    b.press({30, 10}, Left);
    EXPECT_EQ(b.take(), (std::vector<std::string>{"selected 1", "changed 1"}));
    ASSERT_EQ(b.box->gradient.keys.size(), 3u);
    EXPECT_FLOAT_EQ(b.box->gradient.keys[1].t, 0.3f);
    EXPECT_EQ(b.box->gradient.keys[1].colour, shown);
    EXPECT_EQ(b.box->grabbed, 1);
    EXPECT_EQ(b.box->getWidget(2)->getPosition().x, 30);
    // Dragged past the last key's time, it becomes the last key; the range follows on release.
    b.move({90, 10}, Left);
    b.move({120, 10}, Left);
    EXPECT_EQ(b.take(), (std::vector<std::string>{"changed 1", "changed 2"}));
    EXPECT_EQ(timesOf(b.box->gradient), (std::vector<float>{0, 1, 1.2f}));
    EXPECT_EQ(b.box->selected, 2);
    EXPECT_EQ(b.box->max, 1);
    b.release({120, 10});
    EXPECT_FLOAT_EQ(b.box->max, 1.2f);
}

TEST(GradientBox, ARightClickDeletesAKeyAndSelectsTheOneBefore) {
    const struct {
        int selected, deleted;
        int selectedAfter;
        std::vector<std::string> events;
    } cases[] = {
        {2, 2, 1, {"selected 1", "changed 1"}},
        {0, 0, -1, {"selected -1", "changed -1"}},
        {0, 2, 0, {"changed 0"}},
    };
    for (const auto& c : cases) {
        Boxed<GradientBox> b(100, 20);
        b.box->gradient = gradientOf({{0, 0xFF000000}, {0.5f, 0xFF808080}, {1, 0xFFFFFFFF}});
        b.box->updateRange();
        b.box->rebuildMarkers();
        b.box->selected = c.selected;
        // The columns of the three keys in a 100-pixel box.
        const int x[] = {0, 50, 99};
        b.press({x[c.deleted], 10}, Right);
        EXPECT_EQ(b.box->gradient.keys.size(), 2u);
        EXPECT_EQ(b.box->selected, c.selectedAfter) << c.deleted;
        EXPECT_EQ(b.take(), c.events) << c.deleted;
        // The diamond is hidden when no key is selected.
        EXPECT_EQ(b.box->getWidget(0)->isVisible(), c.selectedAfter >= 0);
    }
}

TEST(GradientBox, NotEditableItIgnoresTheMouse) {
    Boxed<GradientBox> b(100, 20);
    b.box->editable = false;
    b.press({30, 10}, Left);
    EXPECT_TRUE(b.box->gradient.keys.empty());
    EXPECT_TRUE(b.take().empty());
}

// All keys at one time, or a box without width: no division by zero reaches a pixel or a time.
TEST(GradientBox, AnEmptyRangeOrSizePlacesEverythingAtTheLeftEdge) {
    Boxed<GradientBox> b(100, 20);
    b.box->gradient = gradientOf({{0.5f, 0xFF000000}, {0.5f, 0xFFFFFFFF}});
    b.box->updateRange();
    b.box->rebuildMarkers();
    EXPECT_EQ(b.box->pixelOf(0.5f), 0);
    b.press({40, 10}, Left); // every pixel is time 0.5: the key there takes the click
    EXPECT_EQ(b.box->gradient.keys.size(), 2u);
    // The click lands on the first of the two keys at 0.5, so no key is added.
    EXPECT_EQ(b.box->selected, 0);
    GradientBox flat;
    flat.setSize(0, 20);
    EXPECT_EQ(flat.pixelOf(0.7f), 0);
    EXPECT_EQ(flat.timeAt(5), 0);
}

TEST(GraphBox, AutoRangeFitsTheUnitSquareAndThePointsWithAMargin) {
    const struct {
        std::vector<particle::Graph::Key> points;
        float left, top, right, bottom;
    } cases[] = {
        {{}, -0.1f, 1.1f, 1.1f, -0.1f},
        {{{0.5f, 0.5f}}, -0.1f, 1.1f, 1.1f, -0.1f},
        {{{0, -1}, {4, 2}}, -0.4f, 2.3f, 4.4f, -1.3f},
    };
    for (const auto& c : cases) {
        GraphBox box;
        box.setSize(80, 80);
        box.graph.keys = c.points;
        int told = 0;
        box.eventRangeChanged = [&](float, float, float, float) { ++told; };
        box.autoRange();
        EXPECT_FLOAT_EQ(box.left, c.left);
        EXPECT_FLOAT_EQ(box.top, c.top);
        EXPECT_FLOAT_EQ(box.right, c.right);
        EXPECT_FLOAT_EQ(box.bottom, c.bottom);
        // Refitting to the same range sends no second event.
        box.autoRange();
        EXPECT_EQ(told, 1);
    }
    GraphBox empty; // no size: nothing divides by zero
    empty.setSize(0, 0);
    empty.autoRange();
    EXPECT_EQ(empty.pixelOf(3, 3), (Point{0, 0}));
    EXPECT_EQ(empty.pointAt({5, 5}).t, 0);
    EXPECT_EQ(empty.pointAt({5, 5}).v, 1);
}

TEST(GraphBox, ClicksAddSelectAndDeletePointsAndADragWidensTheViewOnRelease) {
    Boxed<GraphBox> b(100, 100);
    b.box->autoRange(); // a margin of 0.08 on every side
    // The range is -0.08 to 1.08 over 100 pixels. So t 0 is at x 0.08/1.16*100, about 6.9, which
    // becomes 6. v 0 is at y 1.08/1.16*100, about 93.1, which becomes 93.
    EXPECT_EQ(b.box->pixelOf(0, 0), (Point{6, 93}));
    b.press({50, 50}, Left); // (0.5, 0.5)
    EXPECT_EQ(b.take(), (std::vector<std::string>{"selected 0", "changed 0"}));
    ASSERT_EQ(b.box->graph.keys.size(), 1u);
    EXPECT_FLOAT_EQ(b.box->graph.keys[0].t, 0.5f);
    EXPECT_FLOAT_EQ(b.box->graph.keys[0].v, 0.5f);
    b.release({50, 50});
    // The new point's time is earlier, so it becomes index 0 and is the one selected.
    b.press({20, 80}, Left); // a second point, before the first
    b.release({20, 80});
    EXPECT_EQ(b.take(), (std::vector<std::string>{"selected 0", "changed 0"}));
    // The first point, now index 1, dragged before the second and out of the square: the view
    // widens only on release.
    b.press({51, 52}, Left);
    b.move({-60, 10}, Left);
    EXPECT_EQ(b.take(), (std::vector<std::string>{"selected 1", "changed 0"}));
    EXPECT_EQ(b.box->selected, 0);
    EXPECT_FLOAT_EQ(b.box->graph.keys[0].t, -0.776f);
    EXPECT_FLOAT_EQ(b.box->left, -0.08f);
    b.release({-60, 10});
    EXPECT_LT(b.box->left, -0.776f);
    // A right click on the selected point deletes it; the selection goes before it.
    b.press(b.box->pixelOf(b.box->graph.keys[0].t, b.box->graph.keys[0].v), Right);
    EXPECT_EQ(b.take(), (std::vector<std::string>{"selected -1", "changed -1"}));
    EXPECT_EQ(b.box->graph.keys.size(), 1u);
}

TEST(CurveBoxes, APlaceholderIsReplacedInItsPlace) {
    SkinnedRoot gui(200, 200);
    gui::Widget* window = new gui::Widget(200, 200);
    gui.root.getRootWidget()->add(window);
    window->add(new gui::Widget(10, 10));
    auto* frame = new gui::Widget(150, 40);
    frame->setName("gradient");
    frame->setAnchor("lr");
    window->add(frame, 5, 20);
    window->add(new gui::Widget(10, 10));
    // The placeholder's slot, rectangle, anchor and name all pass to the box. Index 1 is kept
    // between the two plain widgets, and the root finds the box by the old name.
    GradientBox* box = editor::replaceWithGradientBox(window, "gradient");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(window->getWidget(1), box);
    EXPECT_EQ(box->getRect(), (gui::Rect{5, 20, 150, 40}));
    EXPECT_EQ(box->getAnchor(), gui::Widget::Anchor(0x03));
    EXPECT_EQ(gui.root.getWidget("gradient"), box);
    // Without a widget of that name, nothing is replaced and null is returned.
    EXPECT_EQ(editor::replaceWithGraphBox(window, "graph"), nullptr);
}
