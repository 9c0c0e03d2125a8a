#pragma once
// A player's mouse and keyboard at the X server, for tests that run under xvfb with SDL's x11
// driver: the XTest extension moves the pointer, presses buttons and keys as the devices would,
// and the server hands the events to the game's window in the order it makes them. Each call is
// done (the server has handled it) when it returns. The server's keys do not repeat.
//
//     test::XHand hand;                        // fails the test without a server or XTest
//     hand.moveTo(Point(100, 900));            // window pixel, y from the bottom
//     hand.moveBy(6, 0);                       // right, as a hand moves the mouse
//     hand.key(XK_F12, true);                  // <X11/keysym.h> names the keys
//     hand.button(1, true);                    // 1 left, 2 middle, 3 right
//     hand.quickClick(1);                      // down and up within one update

#include "lumtar/core/math.h"

#include <set>
#include <string>

namespace lumtar::test {

class XHand {
public:
    // The display of $DISPLAY. The test fails when it has none or no XTest.
    XHand();
    // Lets go of every key and button it still holds, so that the next game finds them up.
    ~XHand();
    XHand(const XHand&) = delete;
    XHand& operator=(const XHand&) = delete;

    bool isReady() const { return display != nullptr; }

    // The pointer to a pixel of the game window (the current SDL window), y from the bottom.
    void moveTo(Point pixel);
    // The pointer by so many pixels, y upwards.
    void moveBy(int dx, int dy);
    // Where the pointer is, in the game window's pixels, y from the bottom.
    Point pointer() const;
    // The pointer on the screen, y down.
    void moveOnScreen(int x, int y);
    Point screenPointer() const;
    Point screenSize() const;
    // The game window's top-left corner on the screen.
    Point windowPosition() const;

    // The game window's top-left corner and size put anew, as a window manager would (there is
    // none on xvfb); the pointer stays where it is on the screen.
    void placeWindow(Point position, Point size);
    // The game window minimised (taken off the screen, as a window manager iconifies it) or
    // shown again with the keyboard's focus.
    void minimiseWindow(bool minimised);

    // Button 1 left, 2 middle, 3 right.
    void button(int number, bool down);
    // A press and release of the button sent together, so that the game gets both in one update
    // (a quick click, a touchpad's tap).
    void quickClick(int number);
    // A key by its keysym (XK_w, XK_F12 ...).
    void key(unsigned long keysym, bool down);
    // Presses and lets go of the keys of the text, with Shift where a character needs it;
    // characters without a key on the server's map fail the test.
    void type(const std::string& text);

private:
    void sync() const;

    void* display = nullptr; // Display*
    std::set<unsigned long> keysDown;
    std::set<int> buttonsDown;
};

} // namespace lumtar::test
