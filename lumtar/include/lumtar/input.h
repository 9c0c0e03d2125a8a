#pragma once
// Keyboard, mouse and wheel state of the current update.
//
// The window's pump feeds key and button events between two calls of update, so a key or button
// counts as pressed or released in the update that follows the event. Key codes are the engine's
// own numbers 0 to 127 (1 to 26 the letters A to Z, 59 Esc ...), made from PC set-1 scan codes
// (+128 for extended keys) by one table; every code also has a character on a United Kingdom
// layout (single ISO 8859-1 bytes), plain and with Shift.

#include "lumtar/math.h"

#include <cstdint>

namespace lumtar {

class Input {
public:
    static constexpr int KeyCount = 128;

    // Modifier bits.
    enum Modifier : int32_t { Ctrl = 0x200, Shift = 0x400, Alt = 0x800, Windows = 0x1000 };
    // keyState bits.
    enum KeyChange : uint8_t { KeyWentDown = 1, KeyWentUp = 2 };
    // Mouse button masks.
    enum MouseButton : int32_t { LeftButton = 1, MiddleButton = 2, RightButton = 4 };

    struct Mouse {
        int32_t x = 0, y = 0;              // client pixels, y from the bottom of the window
        int32_t buttons = 0;               // held
        int32_t pressed = 0, released = 0; // since the last update
        float wheel = 0;                   // notches since the last update
        int32_t dx = 0, dy = 0;            // movement over the last update, y upwards
        int32_t warpDx = 0, warpDy = 0;    // movement gathered before a warp
    };

    Input();
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Key and button events from the window. code is the scan code, +128 for an extended key.
    void setKey(int scanCode, bool down);
    // button 1 left, 2 middle, 3 right.
    void setMouseButton(int button, bool down, Point position);

    void reset();
    // Once before each message pump: clears what lasts one update and measures the pointer.
    void update();
    // Moves the pointer (y from the bottom) without producing movement in the next update.
    void warpMouse(int x, int y);
    // The pointer now, straight from the window, y from the bottom.
    Point getPointerPosition() const;

    bool isKeyDown(int key) const { return validKey(key) && keyHeld[key]; }
    bool isKeyPressed(int key) const { return validKey(key) && (keyState[key] & KeyWentDown); }
    bool isKeyReleased(int key) const { return validKey(key) && (keyState[key] & KeyWentUp); }
    int getModifiers() const { return modifiers; }
    int getLastKey() const { return lastKey; }
    char getLastChar() const { return lastChar; }

    // The key code of a scan code (+128 when extended); 0 for no key.
    static int getKeyCode(int scanCode);
    // The character of a key code, with or without Shift; 0 for keys without one.
    static char getKeyChar(int key, bool shifted);

    Mouse* mouse;
    uint8_t keyHeld[KeyCount];
    uint8_t keyState[KeyCount];
    int32_t modifiers = 0;
    int32_t lastKey = 0;
    char lastChar = 0;

private:
    static bool validKey(int key) { return key >= 0 && key < KeyCount; }
    Mouse mouseRecord;
};

} // namespace lumtar
