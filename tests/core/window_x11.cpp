// The window on a real X server (xvfb, SDL's x11 driver), the pointer moved by the XTest hand: a
// warp and the position read after it agree at once, whenever the server's events about them
// are pumped, so that the movement an update measures is only the hand's; and a new window is
// placed inside the screen's usable area.

#include "lumtar/core/game.h"
#include "lumtar/core/input.h"
#include "lumtar/core/window.h"

#include "support/guitree.h" // prints points
#include "support/xhand.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

using namespace lumtar;

namespace {

// The game's window and input, made once for the binary.
Game* theGame() {
    static Game* game = Game::create(640, 480, 32, false, 60, 0);
    return game;
}

} // namespace

TEST(PointerWarp, AnUpdateMeasuresOnlyTheHandsMovementWhateverTheEventsOrder) {
    ASSERT_NE(theGame(), nullptr);
    test::XHand hand;
    ASSERT_TRUE(hand.isReady());
    Input& input = *Game::input;

    enum Kind { Hand, Warp, Pump, Update };
    struct Step {
        Kind kind;
        int x = 0, y = 0;   // the hand's movement (y up), or the warp's target (y from the bottom)
        int dx = 0, dy = 0; // Update: the movement it measures; its x, y the position it reads
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a warp and no movement",
         {{Warp, 320, 240}, {Update, 320, 240, 0, 0}, {Pump}, {Update, 320, 240, 0, 0}}},
        {"the warp's events pumped before the update", {{Warp, 320, 240}, {Pump}, {Update, 320, 240, 0, 0}}},
        {"a movement made before the warp and not yet pumped",
         {{Hand, 10, 0}, {Warp, 320, 240}, {Update, 320, 240, 10, 0}, {Pump}, {Update, 320, 240, 0, 0}}},
        {"a movement after the warp",
         {{Warp, 320, 240}, {Hand, 7, -3}, {Update, 327, 237, 7, -3}, {Pump}, {Update, 327, 237, 0, 0}}},
        {"movements on both sides, the events pumped updates later",
         {{Hand, 5, 0},
          {Warp, 320, 240},
          {Hand, 0, 4},
          {Update, 320, 244, 5, 4},
          {Update, 320, 244, 0, 0},
          {Hand, -2, 0},
          {Warp, 100, 100},
          {Update, 100, 100, -2, 0},
          {Pump},
          {Update, 100, 100, 0, 0}}},
        {"two warps and a movement between them",
         {{Warp, 100, 100},
          {Hand, 3, 0},
          {Warp, 320, 240},
          {Update, 320, 240, 3, 0},
          {Pump},
          {Update, 320, 240, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From a pointer at rest, every event about it handled.
        hand.moveTo(Point(200, 150));
        Game::window->pumpEvents(&input);
        input.update();
        ASSERT_EQ(Point(input.mouse->x, input.mouse->y), Point(200, 150));
        int step = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(step++);
            switch (s.kind) {
            case Hand:
                hand.moveBy(s.x, s.y);
                break;
            case Warp:
                input.warpMouse(s.x, s.y);
                EXPECT_EQ(hand.pointer(), Point(s.x, s.y)) << "the server's pointer";
                break;
            case Pump:
                Game::window->pumpEvents(&input);
                break;
            case Update:
                input.update();
                EXPECT_EQ(Point(input.mouse->x, input.mouse->y), Point(s.x, s.y));
                EXPECT_EQ(Point(input.mouse->dx, input.mouse->dy), Point(s.dx, s.dy));
                break;
            }
        }
    }
}

TEST(WindowPlacement, ANewWindowStartsInsideTheUsableArea) {
    ASSERT_NE(theGame(), nullptr);
    test::XHand hand;
    ASSERT_TRUE(hand.isReady());
    ASSERT_EQ(hand.screenSize(), Point(1600, 1200)) << "the screen ctest gives the x11 tests";
    struct Case {
        Point size;
        Point position; // of the window's top-left corner on the screen
    };
    // The screen has no panels: its usable area is all of it.
    const Case cases[] = {
        {{1280, 1024}, {160, 88}}, // centred
        {{640, 480}, {480, 360}},  // centred
        {{1280, 1400}, {160, 0}},  // too tall: at the top, centred across
        {{2000, 1500}, {0, 0}},    // too large: at the top-left corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y);
        SDLWindow window(c.size.x, c.size.y, false, 32, 24, 0);
        window.centre();
        ASSERT_TRUE(window.create());
        EXPECT_EQ(hand.windowPosition(), c.position);
        int width = 0, height = 0;
        SDL_GetWindowSize(window.getHandle(), &width, &height);
        EXPECT_EQ(Point(width, height), c.size) << "the size stays";
        window.destroy();
        Game::window->makeCurrent();
    }
}
