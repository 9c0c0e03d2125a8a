#pragma once
// The desktop player of the running game on a real X server (xvfb, SDL's x11 driver), working it as
// a person does: the XTest hand moves the mouse, presses its buttons and the keys, and the game
// reads them through its window, with the game's default settings (the pointer mark on, the mouse
// turning the view). The game's state is read only to aim (how far to move the mouse to look at a
// point, where to walk) and to assert. The view's centre is where a click acts.
//
//     test::XPlayer player;
//     player.step(6, 0);                // an update after the mouse moved 6 pixels right
//     player.walkTo(goal, 0.5f);        // W held, the mouse steering
//     player.aimAt(creature->getPosition());
//     player.click();

#include "lumtar/render/camera.h"

#include "support/gameharness.h"
#include "support/xhand.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>

namespace lumtar::test {

class XPlayer {
public:
    // The camera turns 0.004 radians for each pixel the mouse moves.
    static constexpr float PixelsPerRadian = 250;
    static constexpr float Pi = 3.14159265f;

    // The game's random numbers started from the seed.
    explicit XPlayer(unsigned seed = 1) : game({}, {}, seed), demo(game.demo()) {}

    FPSCamera& camera() const { return *demo->getCamera(); }
    vec3 eye() const { return camera().getPosition(); }
    // The view's direction across the ground: 0 looking north (-z), growing towards the east (+x).
    float heading() const {
        const vec3 d = camera().getDirection();
        return std::atan2(d.x, -d.z);
    }
    // Above the level view, in radians.
    float pitch() const { return std::asin(std::clamp(camera().getDirection().y, -1.0f, 1.0f)); }
    float gameTime() const { return game.game().getGameTime(); }

    // One update after the hand moved the mouse (y up).
    void step(int dx = 0, int dy = 0) {
        if (dx != 0 || dy != 0) hand.moveBy(dx, dy);
        game.step();
    }
    void key(unsigned long keysym, bool down) { hand.key(keysym, down); }
    // A key down in one update and up in the next.
    void press(unsigned long keysym) {
        key(keysym, true);
        step();
        key(keysym, false);
        step();
    }
    // The left button down in one update and up in the next, wherever the pointer is.
    void click() {
        hand.button(1, true);
        step();
        hand.button(1, false);
        step();
    }
    // Shift down or up, and the updates the eye takes to reach its height.
    void crouch(bool down) {
        key(XK_Shift_L, down);
        game.step(12);
    }

    // The mouse movement, in whole pixels of at most `most`, that turns the view towards the
    // heading and pitch.
    static int pixels(float radians, int most) {
        return std::clamp(int(std::lround(radians * PixelsPerRadian)), -most, most);
    }
    static float wrap(float radians) { return std::remainder(radians, 2 * Pi); }
    // Turns the view onto a heading and pitch, one update per mouse movement; false when it does
    // not get there in a second. The view turns about its own up axis, so that a pixel turns a
    // view tilted by the pitch 1 / cos(pitch) times as far across the ground.
    bool turnTo(float toHeading, float toPitch) {
        for (int i = 0; i < 60; ++i) {
            const int dx = pixels(wrap(toHeading - heading()) * std::cos(pitch()), 200);
            const int dy = pixels(toPitch - pitch(), 200);
            if (dx == 0 && dy == 0) return true;
            step(dx, dy);
        }
        return false;
    }
    // The view's centre onto a point.
    bool aimAt(const vec3& point) {
        const vec3 d = point - eye();
        return turnTo(std::atan2(d.x, -d.z), std::atan2(d.y, std::hypot(d.x, d.z)));
    }

    // Walks towards the point, W held and the mouse keeping the view level on it, until the eye is
    // within `near` of it across the ground.
    ::testing::AssertionResult walkTo(const vec3& goal, float near, int limit = 60 * 20) {
        const auto across = [&] { return std::hypot(goal.x - eye().x, goal.z - eye().z); };
        key(XK_w, true);
        int i = 0;
        for (; i < limit && across() > near; ++i) {
            const vec3 d = goal - eye();
            step(pixels(wrap(std::atan2(d.x, -d.z) - heading()), 60), pixels(-pitch(), 60));
        }
        key(XK_w, false);
        step();
        if (i == limit)
            return ::testing::AssertionFailure() << "walking to (" << goal.x << ", " << goal.z
                                                 << ") stuck at (" << eye().x << ", " << eye().z << ")";
        return ::testing::AssertionSuccess();
    }

    XHand hand;
    GameHarness game;
    Demo* demo;
};

} // namespace lumtar::test
