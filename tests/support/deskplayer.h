#pragma once
// A running game posed for a desktop click, for tests of what a click does there (the tables of
// slot exchanges and board drops): the camera is put where a test wants it, the pointer is the
// mouse (the game's own mark switched off) and the window has no focus, so that the mouse does not
// turn the camera; the pixel to click is a world point projected by the camera. The game played as
// a player plays it, the mouse turning the view, is XPlayer's (xplayer.h).
//
//     test::DeskPlayer desk;
//     desk.look(eye, slot);
//     desk.click(slot);
//     EXPECT_EQ(desk.held(), creature);

#include "lumtar/render/camera.h"

#include "support/gameharness.h"
#include "support/playerview.h"

namespace lumtar::test {

class DeskPlayer {
public:
    DeskPlayer() : demo(game.demo()) {
        demo->cursorEnabled = false;
        game.focus(false);
        game.step();
    }
    // The window is kept for the next game in the process: it gets its focus back.
    ~DeskPlayer() {
        game.focus(true);
        game.step();
    }

    // The eye at `eye` (its height above the floor kept as standing wants it) looking at `target`;
    // a few updates let it settle.
    void look(const vec3& eye, const vec3& target) {
        demo->getCamera()->lookAt(eye, target, vec3(0, 1, 0));
        game.step(3);
    }
    // Space held frees the pointer (and shows the inventory).
    void freePointer(bool free) {
        game.key(SDL_SCANCODE_SPACE, free);
        game.step();
    }

    // The window pixel of a world point.
    Point pixel(const vec3& point) const { return pixelOf(*demo, point); }
    // A left click at the pixel of a world point, in one update; the button goes up in the next.
    void press(const vec3& point) {
        const Point at = pixel(point);
        game.pointTo(at.x, at.y);
        game.button(SDL_BUTTON_LEFT, true);
        game.step();
        game.button(SDL_BUTTON_LEFT, false);
    }
    // The click and the update that releases the button.
    void click(const vec3& point) {
        press(point);
        game.step();
    }
    // A left click at the pixel of a world point whose press and release both come within one
    // update (a quick click, a touchpad's tap).
    void quickClick(const vec3& point) {
        const Point at = pixel(point);
        game.pointTo(at.x, at.y);
        game.button(SDL_BUTTON_LEFT, true);
        game.button(SDL_BUTTON_LEFT, false);
        game.step();
    }

    Creature* held() const { return heldBy(*demo); }

    GameHarness game;
    Demo* demo;
};

} // namespace lumtar::test
