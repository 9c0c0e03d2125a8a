// Scroll bars, sliders and progress bars built from templates: where their parts go for a value,
// how the user moves the value (buttons, dragging, the wheel), and the ranges that have no extent.
#include "lumtar/gui/button.h"
#include "lumtar/gui/progressbar.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scrollbar.h"
#include "lumtar/gui/slider.h"

#include "support/guitext.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::ProgressBar;
using gui::Scrollbar;
using gui::Slider;
using gui::Widget;

namespace {

// A vertical scroll bar 100 high: buttons of 16 at both ends and a 16-pixel block on the 68-pixel
// track between them; sliders 116 wide with one or two 16-pixel blocks; progress bars whose bar
// keeps 2 pixels from both ends.
const char* const templates = R"(
    <template name="vbar" class="Scrollbar" rect="0 0 16 100">
      <widget class="Button" name="_dec" rect="0 0 16 16"/>
      <widget name="_track" rect="0 16 16 68"><widget name="_block" rect="0 0 16 16"/></widget>
      <widget class="Button" name="_inc" rect="0 84 16 16"/>
    </template>
    <template name="slider" class="Slider" rect="0 0 116 16"><widget name="_block" rect="0 0 16 16"/></template>
    <template name="range" class="Slider" rect="0 0 116 16">
      <widget name="_block" rect="0 0 16 16"/><widget name="_block2" rect="0 0 16 16"/>
    </template>
    <template name="bar" class="ProgressBar" rect="0 0 104 10"><widget name="_progress" rect="2 2 100 6"/></template>
    <template name="column" class="ProgressBar" rect="0 0 10 104" orientation="vertical">
      <widget name="_progress" rect="2 2 6 100"/>
    </template>)";

struct ValueWidgets : ::testing::Test {
    void SetUp() override { ASSERT_EQ(readGui(gui.root, templates).messages, ""); }

    // A widget of the template, at the root's origin.
    template <typename T> T* make(const char* templateName, const char* attributes = "") {
        const GuiText read = readGui(gui.root, std::string(R"(<widget name="made" template=")") +
                                                   templateName + "\" " + attributes + "/>");
        EXPECT_EQ(read.messages, "");
        return cast<T>(read.widget);
    }

    SkinnedRoot gui{400, 300};
};

int blockY(const Scrollbar* bar) { return bar->getBlock()->getPosition().y; }

} // namespace

// The block's place along the track is the value's place in the range, worked out without
// overflowing for any range; a range without extent puts it at the start.
TEST_F(ValueWidgets, ScrollbarPlacesItsBlock) {
    const struct {
        const char* name;
        int min, max, value, block, expected;
    } cases[] = {
        {"middle", 0, 100, 50, 16, 26},
        {"end", 0, 100, 100, 16, 52},
        {"start", 0, 100, 0, 16, 0},
        {"below zero", -50, 50, 0, 16, 26},
        {"max equal to min", 5, 5, 5, 16, 0},
        {"the whole int range", INT_MIN, INT_MAX, 0, 16, 26},
        {"the whole int range at its end", INT_MIN, INT_MAX, INT_MAX, 16, 52},
        {"a block filling the track", 0, 100, 50, 68, 0},
    };
    for (const auto& c : cases) {
        auto* bar = make<Scrollbar>("vbar");
        ASSERT_NE(bar, nullptr);
        bar->setRange(c.min, c.max, 1);
        bar->setValue(c.value);
        bar->setBlockSize(float(c.block) / 68.0f);
        EXPECT_EQ(bar->getBlock()->getSize(), Point(16, c.block)) << c.name;
        EXPECT_EQ(blockY(bar), c.expected) << c.name;
        EXPECT_EQ(bar->getValue(), c.value) << c.name;
    }
}

TEST_F(ValueWidgets, ScrollbarBlockSizeStaysOnTheTrack) {
    auto* bar = make<Scrollbar>("vbar");
    const struct {
        float fraction;
        int length;
    } cases[] = {{0.5f, 34}, {0.01f, 16}, {2.0f, 68}, {-1.0f, 16}, {1.0f / 0.0f, 68}, {0.0f / 0.0f, 16}};
    for (const auto& c : cases) {
        bar->setBlockSize(c.fraction);
        EXPECT_EQ(bar->getBlock()->getHeight(), c.length) << c.fraction;
    }
}

TEST_F(ValueWidgets, ScrollbarValueEvents) {
    auto* bar = make<Scrollbar>("vbar", R"(rect="0 0 16 100")");
    std::vector<int> values;
    bar->eventChanged = [&](Scrollbar*, int value) { values.push_back(value); };
    bar->setValue(40);
    bar->setValue(40); // no change, no event
    bar->setRange(0, 30, 5);
    EXPECT_EQ(bar->getValue(), 30);
    EXPECT_EQ(blockY(bar), 52);
    bar->setRange(0, 60, 5); // the value stays; the block moves to its new place
    EXPECT_EQ(blockY(bar), 26);
    EXPECT_EQ(bar->getRange(), std::make_pair(0, 60));
    EXPECT_TRUE(bar->onMouseWheel(1)); // against the delta
    EXPECT_TRUE(bar->onMouseWheel(-3));
    EXPECT_EQ(values, std::vector<int>({40, 30, 25, 40}));

    // The buttons step the value; the block follows the pointer from where it was grabbed.
    values.clear();
    auto click = [&](Point at) {
        gui.root.mouseEvent(at, 0, 0);
        gui.root.mouseEvent(at, 1, 0);
        gui.root.mouseEvent(at, 0, 0);
    };
    click({8, 92});
    click({8, 4});
    click({8, 4});
    EXPECT_EQ(values, std::vector<int>({45, 40, 35}));
    values.clear();
    const int top = 16 + blockY(bar); // the block's top edge in the root
    gui.root.mouseEvent({8, top + 5}, 0, 0);
    gui.root.mouseEvent({8, top + 5}, 1, 0);
    gui.root.mouseEvent({8, 16 + 39 + 5}, 1, 0); // the block's top to 39 of 52
    EXPECT_EQ(bar->getValue(), 45);
    EXPECT_EQ(blockY(bar), 39);
    gui.root.mouseEvent({8, 500}, 1, 0);
    EXPECT_EQ(bar->getValue(), 60);
    gui.root.mouseEvent({8, 500}, 0, 0);
    gui.root.mouseEvent({8, 20}, 0, 0); // no button held: no dragging
    EXPECT_EQ(values, std::vector<int>({45, 60}));
}

// A gui file's value is placed and announced even when it is the value already held; the smallest
// int is no special case, and a value beyond the range is placed at its end.
TEST_F(ValueWidgets, ScrollbarValueFromAGuiFile) {
    auto* lowest = make<Scrollbar>("vbar", R"(min="-2147483648" max="0" value="-2147483648")");
    ASSERT_NE(lowest, nullptr);
    EXPECT_EQ(lowest->getValue(), INT_MIN);
    EXPECT_EQ(blockY(lowest), 0);
    auto* over = make<Scrollbar>("vbar", R"(max="10" value="11")");
    EXPECT_EQ(over->getValue(), 10);
    EXPECT_EQ(blockY(over), 52);
    auto* reversed = make<Scrollbar>("vbar", R"(min="20" max="10" orientation="horizontal")");
    EXPECT_EQ(reversed->getRange(), std::make_pair(20, 20));
    EXPECT_EQ(reversed->getOrientation(), Scrollbar::Horizontal);
    EXPECT_EQ(make<Scrollbar>("vbar", R"(orientation="Horizontal")")->getOrientation(), Scrollbar::Vertical);
}

// The low block moves over the slider less both blocks; the high one over the same room after the
// low block, so equal ends sit side by side. Values are clamped into the range.
TEST_F(ValueWidgets, SliderPlacesItsBlocks) {
    const struct {
        const char* name;
        const char* templateName;
        float min, max, low, high;
        int block, block2;
    } cases[] = {
        {"one block", "slider", 0, 1, 0.5f, 0.5f, 50, -1},
        {"two blocks", "range", 0, 1, 0.25f, 0.75f, 21, 79},
        {"equal ends", "range", 0, 1, 0.5f, 0.5f, 42, 58},
        {"the high end below the low one", "range", 0, 1, 0.75f, 0.25f, 63, 79},
        {"beyond the range", "range", 0, 1, -1, 2, 0, 100},
        {"max equal to min", "range", 1, 1, 1, 1, 0, 16},
    };
    for (const auto& c : cases) {
        auto* slider = make<Slider>(c.templateName);
        ASSERT_NE(slider, nullptr) << c.name;
        slider->setRange(c.min, c.max);
        slider->setValues(c.low, c.high, false);
        EXPECT_EQ(slider->getTemplateWidget("_block")->getPosition(), Point(c.block, 0)) << c.name;
        if (Widget* second = slider->getTemplateWidget("_block2")) {
            EXPECT_EQ(second->getPosition(), Point(c.block2, 0)) << c.name;
        }
    }
}

// Gui files spell the orientation "orientaton"; the step snaps what is given.
TEST_F(ValueWidgets, SliderFromAGuiFile) {
    auto* vertical = make<Slider>("slider", R"(orientaton="vertical" rect="0 0 16 116" value="0.5")");
    EXPECT_EQ(vertical->getOrientation(), 1);
    EXPECT_EQ(vertical->getTemplateWidget("_block")->getPosition(), Point(0, 50));
    auto* misspelt = make<Slider>("slider", R"(orientation="vertical" rect="0 0 16 116" value="0.5")");
    EXPECT_EQ(misspelt->getOrientation(), 0);
    EXPECT_EQ(make<Slider>("range", R"(value="0.2" value2="0.6")")->getValues(), (Slider::Range{0.2f, 0.6f}));
    EXPECT_EQ(make<Slider>("range", R"(min="2" max="4" value="3")")->getValues(), (Slider::Range{3, 3}));
    EXPECT_EQ(make<Slider>("slider", R"(min="nan" value="inf")")->getValues(), (Slider::Range{0, 0}));

    Slider stepped;
    stepped.setStep(0.25f);
    gui::PropertyMap properties;
    properties["value"] = "0.3";
    stepped.initialise(&gui.root, properties);
    EXPECT_EQ(stepped.getValue(), 0.25f);
    stepped.setStep(-1);
    EXPECT_EQ(stepped.getStep(), 0.0f);
}

TEST_F(ValueWidgets, SliderWheelAndDragging) {
    auto* slider = make<Slider>("range");
    std::vector<Slider::Range> events;
    slider->eventChanged = [&](Slider*, const Slider::Range& range) { events.push_back(range); };
    slider->setValues(0.25f, 0.75f, false);
    EXPECT_TRUE(slider->onMouseWheel(1)); // 5% of the range a notch, with the delta
    EXPECT_NEAR(slider->getValues().low, 0.3f, 1e-6f);
    slider->setStep(0.25f); // both ends at the low one, snapped
    slider->onMouseWheel(2);
    EXPECT_EQ(slider->getValues(), (Slider::Range{0.75f, 0.75f}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], (Slider::Range{0.75f, 0.75f}));

    // Dragging the low block past the high one pushes the high end; dragging the high block
    // below the low end pulls the low end down.
    slider->setStep(0);
    slider->setValues(0.25f, 0.75f, false);
    events.clear();
    gui.root.mouseEvent({29, 8}, 0, 0);
    gui.root.mouseEvent({29, 8}, 1, 0);
    gui.root.mouseEvent({109, 8}, 1, 0);
    gui.root.mouseEvent({109, 8}, 0, 0);
    EXPECT_EQ(slider->getValues(), (Slider::Range{1, 1}));
    gui.root.mouseEvent({108, 8}, 0, 0);
    gui.root.mouseEvent({108, 8}, 1, 0);
    gui.root.mouseEvent({8, 8}, 1, 0);
    gui.root.mouseEvent({8, 8}, 0, 0);
    EXPECT_EQ(slider->getValues(), (Slider::Range{0, 0}));
    EXPECT_EQ(events, (std::vector<Slider::Range>{{1, 1}, {0, 0}}));
}

// The bar keeps its template's margins at every value and grows from the end the progress bar's own
// anchor names; a range without extent shows no bar.
TEST_F(ValueWidgets, ProgressBarSizesItsBar) {
    const struct {
        const char* name;
        const char* templateName;
        const char* anchor;
        float value;
        gui::Rect expected;
    } cases[] = {
        {"half", "bar", "", 0.5f, {2, 2, 50, 6}},
        {"full", "bar", "", 1, {2, 2, 100, 6}},
        {"empty", "bar", "", 0, {2, 2, 0, 6}},
        {"anchored right", "bar", "r", 0.5f, {52, 2, 50, 6}},
        {"anchored to the centre", "bar", "c", 0.5f, {27, 2, 50, 6}},
        {"upwards from the bottom", "column", "b", 0.25f, {2, 77, 6, 25}},
    };
    for (const auto& c : cases) {
        auto* bar = make<ProgressBar>(c.templateName, (std::string("anchor=\"") + c.anchor + "\"").c_str());
        ASSERT_NE(bar, nullptr) << c.name;
        bar->setValue(c.value);
        EXPECT_EQ(bar->getBar()->getRect(), c.expected) << c.name;
    }
    auto* bar = make<ProgressBar>("bar", R"(barcolour="#ff8000" max="2" value="1")");
    EXPECT_EQ(bar->getBar()->getRect(), gui::Rect(2, 2, 50, 6));
    EXPECT_EQ(bar->getBar()->getColour(), 0xFFFF8000u);
    bar->setSize(204, 10); // the margins stay
    EXPECT_EQ(bar->getBar()->getRect(), gui::Rect(2, 2, 100, 6));
    bar->setRange(2, 2);
    EXPECT_EQ(bar->getBar()->getWidth(), 0);
    bar->setRange(2, 0); // counting down: 1.5 is a quarter of the way
    bar->setValue(1.5f);
    EXPECT_EQ(bar->getBar()->getWidth(), 50);
    bar->setRange(0, 1);
    bar->setValue(1e30f); // not clamped, and no overflow
    EXPECT_EQ(bar->getBar()->getWidth(), INT_MAX);
    EXPECT_EQ(make<ProgressBar>("bar", R"(barcolour="255")")->getBar()->getColour(), 0xFF0000FFu);
}
