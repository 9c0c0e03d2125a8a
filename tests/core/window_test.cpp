// Where a centred window goes: the middle of the screen, inside the usable area as far as it fits.
#include "lumtar/core/window.h"

#include <gtest/gtest.h>

using namespace lumtar;

TEST(WindowPlacement, CentredInTheScreenAndMovedIntoTheUsableArea) {
    struct Case {
        const char* name;
        Point size, screen;
        Window::Area usable;
        Point position;
    };
    // Worked cases: 1920 - 1280 = 640 halves to x 320, and 1080 - 1024 = 56 halves to y 28; under
    // a bottom panel the centred y 28 would end at 1052, past the usable 1032, so it moves up to
    // 8; beside a left dock the centred x 112 or -128 moves right to the dock's edge. An empty
    // usable area leaves the raw centre, 152 above the screen.
    const Case cases[] = {
        {"fits: the middle of the screen", {1280, 1024}, {1920, 1080}, {{0, 0}, {1920, 1080}}, {320, 28}},
        {"too tall: its top on the screen's", {1280, 1024}, {1280, 720}, {{0, 0}, {1280, 720}}, {0, 0}},
        {"too tall under a top panel: below the panel",
         {1280, 1024},
         {1280, 720},
         {{0, 32}, {1280, 688}},
         {0, 32}},
        {"fits the screen but not above a bottom panel",
         {1280, 1024},
         {1280, 1080},
         {{0, 0}, {1280, 1032}},
         {0, 8}},
        {"fits, away from a left dock", {800, 600}, {1024, 768}, {{200, 0}, {824, 768}}, {200, 84}},
        {"too wide beside a left dock: at the dock's edge",
         {1280, 600},
         {1024, 768},
         {{70, 0}, {954, 768}},
         {70, 84}},
        {"the usable area unknown: the middle of the screen", {1280, 1024}, {1280, 720}, {}, {0, -152}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point at = Window::centredPosition(c.size, c.screen, c.usable);
        EXPECT_EQ(at.x, c.position.x);
        EXPECT_EQ(at.y, c.position.y);
    }
}
