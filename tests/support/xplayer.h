#pragma once
// The desktop player of the running game on a real X server (xvfb, SDL's x11 driver), working it as
// a person does: the XTest hand moves the mouse, presses its buttons and the keys, and the game
// reads them through its window, with the game's default settings (the pointer mark on, the mouse
// turning the view). The game's state is read only to aim (how far to move the mouse to look at a
// point or to bring the pointer mark onto it, where to walk) and to assert. A click acts where the
// pointer mark is: the view's centre while the mouse turns the view, else wherever the mouse took
// the mark (the pointer free, or a battle framed).
//
//     test::XPlayer player;
//     player.step(6, 0);                // an update after the mouse moved 6 pixels right
//     player.walkTo(goal, 0.5f);        // W held, the mouse steering
//     player.catchCreature(creature);   // walking up, crouching, aiming and clicking
//     player.store();                   // Space held, the mark onto a free slot, a click
//     player.clickOn(arenaCell);        // the view or the mark onto it, a click

#include "lumtar/render/camera.h"

#include "creature.h"
#include "inventory.h"
#include "support/gameharness.h"
#include "support/playerview.h"
#include "support/xhand.h"
#include "watch.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
        if (down == crouching) return;
        key(XK_Shift_L, down);
        crouching = down;
        game.step(12);
    }
    // Space held frees the pointer (and shows the inventory): the mouse then moves the mark.
    void freePointer(bool free) {
        key(XK_space, free);
        pointerFree = free;
        step();
    }

    // The window pixel of a world point, and the creature in the hand.
    Point pixel(const vec3& point) const { return pixelOf(*demo, point); }
    Creature* held() const { return heldBy(*demo); }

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

    // Whether the mouse moves the pointer mark (the pointer free, or a battle framed) rather than
    // the view, the mark resting at the view's centre.
    bool markFollowsHand() const { return pointerFree || demo->focusArena; }
    // Moves the mouse, a hand's movement an update, until the pointer mark is on the world point;
    // false when it does not get there in a second.
    bool markOn(const vec3& point) {
        for (int i = 0; i < 60; ++i) {
            const Point to = pixel(point), at = demo->cursorPosition;
            if (to == at) return true;
            step(std::clamp(to.x - at.x, -200, 200), std::clamp(to.y - at.y, -200, 200));
        }
        return false;
    }
    // The pointer mark onto a world point, and a click there.
    ::testing::AssertionResult clickOn(const vec3& point) {
        if (!(markFollowsHand() ? markOn(point) : aimAt(point)))
            return ::testing::AssertionFailure()
                   << "the pointer did not reach (" << point.x << ", " << point.y << ", " << point.z << ")";
        click();
        return ::testing::AssertionSuccess();
    }

    // With the pointer free, a click on the first empty slot stores the hand's creature.
    ::testing::AssertionResult store() {
        const Inventory& inventory = *demo->getInventory();
        int slot = 0;
        while (slot < inventory.getSlotCount() && inventory.get(slot)) ++slot;
        Creature* creature = held();
        if (!creature || slot == inventory.getSlotCount())
            return ::testing::AssertionFailure() << "nothing to store, or no room";
        return exchange(slot, nullptr, creature);
    }
    // With the pointer free, a click on the slot takes its creature into the hand.
    ::testing::AssertionResult takeFrom(int slot) {
        Creature* stored = demo->getInventory()->get(slot);
        if (!stored || held())
            return ::testing::AssertionFailure() << "slot " << slot << " has nothing to give";
        return exchange(slot, stored, nullptr);
    }

    // Follows the creature, crouching within reach (the pointer reaches 1 unit from the eye), and
    // clicks it at the view's centre until it is in the hand; the crouch is kept.
    ::testing::AssertionResult catchCreature(Creature* wild) {
        Watch<Creature> watched(wild);
        for (int attempt = 0; attempt < 40 && watched.get() && held() != wild; ++attempt) {
            const vec3 at = watched.get()->getPosition();
            if (std::hypot(at.x - eye().x, at.z - eye().z) > 0.65f) {
                crouch(false);
                if (auto walked = walkTo(at, 0.45f); !walked) return walked;
                continue;
            }
            crouch(true);
            if (aimAt(watched.get()->getPosition())) click();
        }
        if (!watched.get()) return ::testing::AssertionFailure() << "the creature went before it was caught";
        if (held() != wild) return ::testing::AssertionFailure() << "the creature was not caught";
        return ::testing::AssertionSuccess();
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
    // Walks to each point of the route in turn.
    ::testing::AssertionResult walk(const std::vector<vec3>& route, float near) {
        for (const vec3& point : route)
            if (auto walked = walkTo(point, near); !walked) return walked;
        return ::testing::AssertionSuccess();
    }

    XHand hand;
    GameHarness game;
    Demo* demo;

private:
    // Space held, a click on the slot, which is to leave the hand holding `inHand` and the slot
    // `inSlot`.
    ::testing::AssertionResult exchange(int slot, Creature* inHand, Creature* inSlot) {
        const Inventory& inventory = *demo->getInventory();
        freePointer(true);
        auto clicked = clickOn(inventory.slotPosition(slot));
        freePointer(false);
        if (!clicked) return clicked;
        if (held() != inHand || inventory.get(slot) != inSlot)
            return ::testing::AssertionFailure()
                   << "a click on slot " << slot << " did not exchange hand and slot";
        return ::testing::AssertionSuccess();
    }

    bool crouching = false, pointerFree = false;
};

} // namespace lumtar::test
