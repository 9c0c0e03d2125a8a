// Text boxes drawn on a real context: the caret showing and hiding on the blink clock, the
// selection's highlight under its text, and the hint of an empty box without the focus. The fixed
// font draws each character as an 8-pixel cell whose last column is empty.
#include "lumtar/core/clock.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/textbox.h"

#include "support/glcontext.h"
#include "support/guicanvas.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <optional>

using namespace lumtar;
using namespace lumtar::test;

namespace {

// Milliseconds the test sets.
struct BlinkClock : Clock {
    uint64_t milliseconds = 0;
    uint64_t counter() override { return milliseconds * 10000; }
    uint64_t frequency() override { return 10000000; }
    void sleep(int) override {}
};

struct TextboxDrawing : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        gui.emplace(48, 16, true);
        box = new gui::Textbox();
        box->setSkin(gui->root.getSkin("default"));
        box->setColour(Blue); // a text box draws its skin in its own colour
        box->setSize(48, 16);
        box->setSelectionColour(Red);
        gui->root.getRootWidget()->add(box);
        gui::Textbox::setCaretClock(&clock);
    }
    void TearDown() override { gui::Textbox::setCaretClock(nullptr); }

    void draw() {
        canvas.clear();
        gui->root.draw(Point(48, 16));
    }

    GuiCanvas canvas{48, 16};
    std::optional<SkinnedRoot> gui;
    gui::Textbox* box = nullptr;
    BlinkClock clock;
};

TEST_F(TextboxDrawing, TheCaretBlinksWhileTheBoxHasTheFocus) {
    box->setText("ab");
    box->select(2, 0);
    const struct {
        uint64_t milliseconds;
        bool focused;
        uint32_t caret;
    } cases[] = {
        {4096, true, Red}, {8191, true, Red}, {8192, true, Blue}, {4095, true, Blue}, {4096, false, Blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        clock.milliseconds = c.milliseconds;
        if (c.focused)
            box->setFocus();
        else
            gui->root.getRootWidget()->setFocus();
        draw();
        EXPECT_PICTURE(canvas, gui::Rect(0, 4, 20, 1), primaries,
                       c.caret == Red ? "WWWWWWWBWWWWWWWBRBBB\n" : "WWWWWWWBWWWWWWWBBBBB\n");
    }
}

TEST_F(TextboxDrawing, TheSelectionIsHighlightedUnderItsText) {
    box->setText("abc");
    box->select(1, 1);
    draw();
    EXPECT_PICTURE(canvas, gui::Rect(0, 4, 24, 1), primaries, "WWWWWWWBWWWWWWWRWWWWWWWB\n");
}

TEST_F(TextboxDrawing, AHintShowsInAnEmptyBoxWithoutTheFocus) {
    box->setHint("h");
    draw();
    const uint32_t dimmed = canvas.pixel(2, 4);
    EXPECT_NE(dimmed, Blue);
    EXPECT_NE(dimmed, White);
    box->setFocus();
    clock.milliseconds = 0; // the caret hidden
    draw();
    EXPECT_EQ(canvas.pixel(2, 4), Blue);
}

} // namespace
