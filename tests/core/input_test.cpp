// Input without a window: key and character tables, per-update key and button state, actions,
// joysticks (SDL's virtual joystick stands in for hardware).
#include "lumtar/core/ini.h"
#include "lumtar/core/input.h"
#include "lumtar/core/joystick.h"
#include "platform/platform.h"
#include "support/capture.h"
#include "support/fakeinput.h"
#include "support/tempdir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <utility>
#include <tuple>
#include <vector>

using namespace lumtar;

namespace {
// Set-1 scan codes of a few keys the tests press.
constexpr int scanW = 0x11, scanQ = 0x10, scan3 = 0x04, scanLShift = 0x2A, scanLCtrl = 0x1D,
              scanRCtrl = 0x1D + 128, scanSpace = 0x39;
} // namespace

// Every SDL scancode the platform table maps, to the engine key code and its characters.
TEST(InputKeys, EveryMappedScancodeGivesItsKeyCode) {
    // Each case pairs an SDL scancode with the engine key code it must reach and the characters
    // getKeyChar gives without and with shift; 0 stands for no key or no character.
    struct Case {
        SDL_Scancode scancode;
        int key;
        char plain, shifted;
    } cases[] = {
        {SDL_SCANCODE_A, 1, 'a', 'A'},
        {SDL_SCANCODE_B, 2, 'b', 'B'},
        {SDL_SCANCODE_C, 3, 'c', 'C'},
        {SDL_SCANCODE_D, 4, 'd', 'D'},
        {SDL_SCANCODE_E, 5, 'e', 'E'},
        {SDL_SCANCODE_F, 6, 'f', 'F'},
        {SDL_SCANCODE_G, 7, 'g', 'G'},
        {SDL_SCANCODE_H, 8, 'h', 'H'},
        {SDL_SCANCODE_I, 9, 'i', 'I'},
        {SDL_SCANCODE_J, 10, 'j', 'J'},
        {SDL_SCANCODE_K, 11, 'k', 'K'},
        {SDL_SCANCODE_L, 12, 'l', 'L'},
        {SDL_SCANCODE_M, 13, 'm', 'M'},
        {SDL_SCANCODE_N, 14, 'n', 'N'},
        {SDL_SCANCODE_O, 15, 'o', 'O'},
        {SDL_SCANCODE_P, 16, 'p', 'P'},
        {SDL_SCANCODE_Q, 17, 'q', 'Q'},
        {SDL_SCANCODE_R, 18, 'r', 'R'},
        {SDL_SCANCODE_S, 19, 's', 'S'},
        {SDL_SCANCODE_T, 20, 't', 'T'},
        {SDL_SCANCODE_U, 21, 'u', 'U'},
        {SDL_SCANCODE_V, 22, 'v', 'V'},
        {SDL_SCANCODE_W, 23, 'w', 'W'},
        {SDL_SCANCODE_X, 24, 'x', 'X'},
        {SDL_SCANCODE_Y, 25, 'y', 'Y'},
        {SDL_SCANCODE_Z, 26, 'z', 'Z'},
        {SDL_SCANCODE_0, 27, '0', ')'},
        {SDL_SCANCODE_1, 28, '1', '!'},
        {SDL_SCANCODE_2, 29, '2', '"'},
        {SDL_SCANCODE_3, 30, '3', char(0xA3)},
        {SDL_SCANCODE_4, 31, '4', '$'},
        {SDL_SCANCODE_5, 32, '5', '%'},
        {SDL_SCANCODE_6, 33, '6', '^'},
        {SDL_SCANCODE_7, 34, '7', '&'},
        {SDL_SCANCODE_8, 35, '8', '*'},
        {SDL_SCANCODE_9, 36, '9', '('},
        {SDL_SCANCODE_KP_0, 37, '0', '0'},
        {SDL_SCANCODE_KP_1, 38, '1', '1'},
        {SDL_SCANCODE_KP_2, 39, '2', '2'},
        {SDL_SCANCODE_KP_3, 40, '3', '3'},
        {SDL_SCANCODE_KP_4, 41, '4', '4'},
        {SDL_SCANCODE_KP_5, 42, '5', '5'},
        {SDL_SCANCODE_KP_6, 43, '6', '6'},
        {SDL_SCANCODE_KP_7, 44, '7', '7'},
        {SDL_SCANCODE_KP_8, 45, '8', '8'},
        {SDL_SCANCODE_KP_9, 46, '9', '9'},
        {SDL_SCANCODE_F1, 47, 0, 0},
        {SDL_SCANCODE_F2, 48, 0, 0},
        {SDL_SCANCODE_F3, 49, 0, 0},
        {SDL_SCANCODE_F4, 50, 0, 0},
        {SDL_SCANCODE_F5, 51, 0, 0},
        {SDL_SCANCODE_F6, 52, 0, 0},
        {SDL_SCANCODE_F7, 53, 0, 0},
        {SDL_SCANCODE_F8, 54, 0, 0},
        {SDL_SCANCODE_F9, 55, 0, 0},
        {SDL_SCANCODE_F10, 56, 0, 0},
        {SDL_SCANCODE_F11, 57, 0, 0},
        {SDL_SCANCODE_F12, 58, 0, 0},
        {SDL_SCANCODE_ESCAPE, 59, 0, 0},
        {SDL_SCANCODE_GRAVE, 60, '`', char(0xAC)},
        {SDL_SCANCODE_MINUS, 61, '-', '_'},
        {SDL_SCANCODE_EQUALS, 62, '=', '+'},
        {SDL_SCANCODE_BACKSPACE, 63, 0, 0},
        {SDL_SCANCODE_TAB, 64, '\t', '\t'},
        {SDL_SCANCODE_LEFTBRACKET, 65, '[', '{'},
        {SDL_SCANCODE_RIGHTBRACKET, 66, ']', '}'},
        {SDL_SCANCODE_RETURN, 67, '\n', '\n'},
        {SDL_SCANCODE_SEMICOLON, 68, ';', ':'},
        {SDL_SCANCODE_APOSTROPHE, 69, '\'', '@'},
        {SDL_SCANCODE_NONUSHASH, 70, '#', '~'},
        {SDL_SCANCODE_BACKSLASH, 70, '#', '~'},
        {SDL_SCANCODE_NONUSBACKSLASH, 71, '\\', '|'},
        {SDL_SCANCODE_COMMA, 72, ',', '<'},
        {SDL_SCANCODE_PERIOD, 73, '.', '>'},
        {SDL_SCANCODE_SLASH, 74, '/', '?'},
        {SDL_SCANCODE_SPACE, 75, ' ', ' '},
        {SDL_SCANCODE_INSERT, 76, 0, 0},
        {SDL_SCANCODE_DELETE, 77, 0, 0},
        {SDL_SCANCODE_HOME, 78, 0, 0},
        {SDL_SCANCODE_END, 79, 0, 0},
        {SDL_SCANCODE_PAGEUP, 80, 0, 0},
        {SDL_SCANCODE_PAGEDOWN, 81, 0, 0},
        {SDL_SCANCODE_LEFT, 82, 0, 0},
        {SDL_SCANCODE_RIGHT, 83, 0, 0},
        {SDL_SCANCODE_UP, 84, 0, 0},
        {SDL_SCANCODE_DOWN, 85, 0, 0},
        {SDL_SCANCODE_KP_DIVIDE, 86, '/', '/'},
        {SDL_SCANCODE_KP_MULTIPLY, 87, '*', '*'},
        {SDL_SCANCODE_KP_MINUS, 88, '-', '-'},
        {SDL_SCANCODE_KP_PLUS, 89, '+', '+'},
        {SDL_SCANCODE_KP_PERIOD, 90, '.', '.'},
        {SDL_SCANCODE_KP_ENTER, 91, '\n', '\n'},
        {SDL_SCANCODE_PAUSE, 93, 0, 0},
        {SDL_SCANCODE_LSHIFT, 115, 0, 0},
        {SDL_SCANCODE_RSHIFT, 116, 0, 0},
        {SDL_SCANCODE_LCTRL, 117, 0, 0},
        {SDL_SCANCODE_RCTRL, 118, 0, 0},
        {SDL_SCANCODE_LALT, 119, 0, 0},
        {SDL_SCANCODE_RALT, 120, 0, 0},
        {SDL_SCANCODE_LGUI, 121, 0, 0},
        {SDL_SCANCODE_RGUI, 122, 0, 0},
        {SDL_SCANCODE_APPLICATION, 123, 0, 0},
        {SDL_SCANCODE_SCROLLLOCK, 124, 0, 0},
        {SDL_SCANCODE_NUMLOCKCLEAR, 125, 0, 0},
        {SDL_SCANCODE_CAPSLOCK, 126, 0, 0},
        // Keys the engine has no code for.
        {SDL_SCANCODE_PRINTSCREEN, 0, 0, 0},
        {SDL_SCANCODE_F13, 0, 0, 0},
        {SDL_SCANCODE_MUTE, 0, 0, 0},
        {SDL_SCANCODE_UNKNOWN, 0, 0, 0},
    };
    // Each scancode passes through two tables: platform::getScanCode turns it into a set-1 scan
    // code, and Input::getKeyCode turns that into the engine key code, so a wrong entry in either
    // table fails here under the scancode's SDL name.
    for (const Case& c : cases) {
        const int key = Input::getKeyCode(platform::getScanCode(c.scancode));
        EXPECT_EQ(key, c.key) << SDL_GetScancodeName(c.scancode);
        // Keypad digits and operators give the same character either way, while
        // SDL_SCANCODE_NONUSHASH and SDL_SCANCODE_BACKSLASH are both expected to reach key 70 with
        // the same pair of characters.
        EXPECT_EQ(Input::getKeyChar(key, false), c.plain) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(Input::getKeyChar(key, true), c.shifted) << SDL_GetScancodeName(c.scancode);
    }
    // No key has the codes 92 and 94 to 114, whatever the scan code.
    for (int scan = 0; scan < 256; ++scan) {
        // All 256 scan codes are tried, including ones no SDL scancode reaches, so a stray table
        // entry in the gap is caught too.
        const int key = Input::getKeyCode(scan);
        EXPECT_TRUE(key < 92 || key == 93 || key >= 115) << scan;
    }
    // Scan codes outside 0..255 give key 0, and getScanCode likewise gives 0 for an SDL value
    // beyond SDL_NUM_SCANCODES.
    EXPECT_EQ(Input::getKeyCode(-1), 0);
    EXPECT_EQ(Input::getKeyCode(256), 0);
    EXPECT_EQ(platform::getScanCode(SDL_NUM_SCANCODES + 5), 0);
    // Key code 128 lies above the highest code the table gives, 126, so it has no character.
    EXPECT_EQ(Input::getKeyChar(128, false), 0);
}

TEST(InputKeys, PressAndReleaseBetweenUpdates) {
    Input input;
    // The key goes down and up before any update, so both edge flags stay set in keyState: the
    // press is still seen by isKeyPressed although the key is no longer down.
    input.setKey(scanW, true);
    input.setKey(scanW, false);
    EXPECT_EQ(input.keyState[23], Input::KeyWentDown | Input::KeyWentUp);
    EXPECT_TRUE(input.isKeyPressed(23));
    EXPECT_TRUE(input.isKeyReleased(23));
    EXPECT_FALSE(input.isKeyDown(23));
    // scanW is 0x11, which the table above maps to key 23, W, hence the plain 'w' with no shift
    // held.
    EXPECT_EQ(input.getLastKey(), 23);
    EXPECT_EQ(input.getLastChar(), 'w');
    // update clears the edge flags and forgets the last key and character; only the held state
    // carries over.
    input.update();
    EXPECT_FALSE(input.isKeyPressed(23));
    EXPECT_EQ(input.getLastKey(), 0);
    EXPECT_EQ(input.getLastChar(), 0);

    // Held over an update: down, but pressed only in the update it went down.
    input.setKey(scanQ, true);
    input.update();
    EXPECT_TRUE(input.isKeyDown(17));
    EXPECT_FALSE(input.isKeyPressed(17));
    // Auto-repeat counts as a new press.
    input.setKey(scanQ, true);
    EXPECT_TRUE(input.isKeyPressed(17));
}

// Keys typed faster than the updates come: the last is lastKey, and every one of them, with its
// character and in order, is kept for the text fields until the next update.
TEST(InputKeys, EveryKeyOfAnUpdateIsKeptInOrder) {
    Input input;
    using Typed = std::vector<std::pair<int, char>>;
    // Copies getTypedKeys into plain pairs so the whole list can be compared with one EXPECT_EQ.
    const auto typed = [&] {
        Typed keys;
        for (const Input::TypedKey& key : input.getTypedKeys()) keys.emplace_back(key.key, key.character);
        return keys;
    };
    input.setKey(scanQ, true);
    input.setKey(scanW, true);
    // Releases are not typed, so Q going up adds nothing; left shift going down adds key 115 with
    // no character.
    input.setKey(scanQ, false);
    input.setKey(scanLShift, true);
    // With shift held, scan3 reaches key 30 and gives its shifted character from the table.
    input.setKey(scan3, true);
    input.setKey(0x7F, true); // no key: not typed, but still the last
    // Four entries, not six: the Q release adds nothing and 0x7F maps to key 0, which is left out
    // of the list.
    EXPECT_EQ(typed(), (Typed{{17, 'q'}, {23, 'w'}, {115, 0}, {30, char(0xA3)}}));
    EXPECT_EQ(input.getLastKey(), 0);
    input.setKey(scanW, true); // auto-repeat
    EXPECT_EQ(input.getLastKey(), 23);
    // Shift is still down from before, so the repeated W is typed as 'W' and appended at the end
    // of the list.
    EXPECT_EQ(input.getLastChar(), 'W');
    EXPECT_EQ(typed().back(), std::make_pair(23, 'W'));
    input.update();
    EXPECT_EQ(typed(), Typed{});
    input.setKey(scanQ, true);
    // reset clears the typed list just as update does, even for a key typed right before it.
    input.reset();
    EXPECT_EQ(typed(), Typed{});
}

TEST(InputKeys, ShiftAndModifiers) {
    Input input;
    // Left shift is a key of its own, 115, with no character, and it sets the Shift bit of the
    // modifiers while held.
    input.setKey(scanLShift, true);
    EXPECT_EQ(input.getLastKey(), 115);
    EXPECT_EQ(input.getLastChar(), 0);
    EXPECT_EQ(input.getModifiers(), Input::Shift);
    input.setKey(scan3, true);
    EXPECT_EQ(input.getLastChar(), char(0xA3));
    // Releasing shift drops the bit, so the same scan3 now gives '3'.
    input.setKey(scanLShift, false);
    input.setKey(scan3, true);
    EXPECT_EQ(input.getLastChar(), '3');
    // scanRCtrl is the control scan code plus 128, which the table maps to the right control key
    // 118; with shift already released, the modifiers hold Ctrl only.
    input.setKey(scanRCtrl, true);
    EXPECT_EQ(input.getModifiers(), Input::Ctrl);
    EXPECT_EQ(input.getLastKey(), 118);
    // reset drops held keys and modifiers, not just the edge flags.
    input.reset();
    EXPECT_EQ(input.getModifiers(), 0);
    EXPECT_FALSE(input.isKeyDown(30));
}

TEST(InputMouse, ButtonsAndWheel) {
    Input input;
    // Button numbers 1 and 3 map to the left and right bits: 3 lands in both buttons and pressed,
    // while 1 goes down and up, so it stays only in pressed and released.
    input.setMouseButton(3, true, Point(4, 5));
    input.setMouseButton(1, true, Point());
    input.setMouseButton(1, false, Point());
    input.setMouseButton(4, true, Point()); // not a button: no shift past the mask
    EXPECT_EQ(input.mouse->buttons, Input::RightButton);
    EXPECT_EQ(input.mouse->pressed, Input::RightButton | Input::LeftButton);
    EXPECT_EQ(input.mouse->released, Input::LeftButton);
    // The wheel is a plain accumulated field; update zeroes it along with pressed and released but
    // keeps the held mask.
    input.mouse->wheel += 2.0f;
    input.update();
    EXPECT_EQ(input.mouse->pressed, 0);
    EXPECT_EQ(input.mouse->released, 0);
    EXPECT_EQ(input.mouse->wheel, 0.0f);
    EXPECT_EQ(input.mouse->buttons, Input::RightButton);
}

// Each change of the held buttons since the last update, in order, with the pointer where it came
// (y from the bottom) and the button it pressed: a press and release within one update leave the
// held mask as it was.
TEST(InputMouse, ButtonChangesKeepTheirOrderAndPlace) {
    // FakeInput drives an Input through a fake window 200 wide and 100 high; the test treats
    // next() as an update boundary, since after it the change list is empty.
    test::FakeInput fake(200, 100);
    Input& input = fake.input;
    fake.next();
    // In a window 100 high, y 20 from the top is y 80 from the bottom, the position expected for
    // the first change.
    fake.window.pointer = Point(10, 20); // y down
    fake.pressButton(1);
    fake.window.pointer = Point(12, 25);
    fake.releaseButton(1);
    fake.pressButton(3);
    // The repeated press of 3 and the release of the never-held middle button both leave the mask
    // unchanged, so neither adds an entry: three entries, not five.
    fake.pressButton(3); // held already: no change
    fake.releaseButton(2);
    // Each tuple holds the mask after the change, the pointer at that moment, and the button the
    // change pressed, which is 0 for a release.
    const std::vector<std::tuple<int, Point, int>> expected{
        {Input::LeftButton, Point(10, 80), Input::LeftButton},
        {0, Point(12, 75), 0},
        {Input::RightButton, Point(12, 75), Input::RightButton}};
    std::vector<std::tuple<int, Point, int>> changes;
    for (const Input::ButtonChange& change : input.getButtonChanges())
        changes.emplace_back(change.buttons, change.position, change.pressed);
    EXPECT_EQ(changes, expected);
    fake.next();
    EXPECT_TRUE(input.getButtonChanges().empty());
    // The right button pressed before the boundary is still held after the list is cleared.
    EXPECT_EQ(input.mouse->buttons, Input::RightButton);
}

// Movement is the pointer's on the screen: a window resized or moved under a resting pointer makes
// none, though the pointer's place in the window changes; a warp makes none either.
TEST(InputMouse, OnlyThePointersMovementOnTheScreenIsMovement) {
    // A window 400 by 300 at the screen origin, with the pointer at 100,100 from its top.
    test::FakeInput fake(400, 300);
    Input& input = fake.input;
    test::FakeWindow& window = fake.window;
    window.pointer = Point(100, 100); // y down
    fake.next();
    // Each step sets the window's size and place and the pointer's place inside it, runs one
    // update, and checks the movement and the bottom-up position.
    const struct {
        const char* name;
        Point size, place, pointer; // the window's size and place, the pointer in it (y down)
        Point moved, at;            // movement (y up), and the pointer (y from the bottom)
    } steps[] = {
        {"smaller", {300, 200}, {0, 0}, {100, 100}, {0, 0}, {100, 100}},
        {"moved", {300, 200}, {40, -30}, {60, 130}, {0, 0}, {60, 70}},
        {"the hand", {300, 200}, {40, -30}, {65, 120}, {5, 10}, {65, 80}},
        {"larger and moved back", {400, 300}, {0, 0}, {105, 90}, {0, 0}, {105, 210}},
    };
    // Traced: in "moved" the window goes to 40,-30 and the pointer to 60,130 inside it, the same
    // screen point 100,100, so there is no movement, and 200 - 130 gives y 70; in "the hand" the
    // screen point becomes 105,90, a move of 5 right and 10 up, and 200 - 120 gives 80.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        window.width = step.size.x;
        window.height = step.size.y;
        window.x = step.place.x;
        window.y = step.place.y;
        // "larger and moved back" puts the window at 0,0 with the pointer still at screen point
        // 105,90, so there is no movement, and 300 - 90 gives y 210 from the bottom.
        window.pointer = step.pointer;
        fake.next();
        EXPECT_EQ(Point(input.mouse->dx, input.mouse->dy), step.moved);
        EXPECT_EQ(Point(input.mouse->x, input.mouse->y), step.at);
    }
    // The hand's movement before a warp is kept for the next update; the warp's jump is not.
    window.pointer += Point(-7, 3);
    // The warp places the fake window's pointer at 200,150; in a window 300 high that is also 150
    // from the bottom, as the check after next() expects.
    input.warpMouse(200, 150);
    EXPECT_EQ(window.pointer, Point(200, 150));
    fake.next();
    EXPECT_EQ(Point(input.mouse->dx, input.mouse->dy), Point(-7, -3));
    EXPECT_EQ(Point(input.mouse->x, input.mouse->y), Point(200, 150));
}

TEST(InputActions, NamesAndNumbers) {
    Input input;
    // getAction hands out numbers in the order names are first asked for, and gives the same
    // number when a name is asked for again.
    EXPECT_EQ(input.getAction("forward"), 0u);
    EXPECT_EQ(input.getAction("back"), 1u);
    EXPECT_EQ(input.getAction("forward"), 0u);
    EXPECT_STREQ(input.getActionName(1), "back");
    // A number that no name has gives nullptr rather than a string.
    EXPECT_EQ(input.getActionName(7), nullptr);
    // CaptureStdout collects what is printed while it lives, so the warnings can be compared as
    // text.
    test::CaptureStdout capture;
    // jump is new, so setting it to 4 prints nothing; the two later calls move names that already
    // exist, and each warning gives the name the target number already has: forward for 0, none
    // for 9.
    input.setAction("jump", 4);
    input.setAction("back", 0);
    input.setAction("jump", 9); // 9 has no name yet
    EXPECT_EQ(capture.text(), "Warning: setAction back already exists as forward\n"
                              "Warning: setAction jump already exists as (null)\n");
    // Despite the warning, the new number takes effect.
    EXPECT_EQ(input.getAction("jump"), 9u);
    // Two names for one number: the one in the earlier hash slot answers.
    const char* name = input.getActionName(0);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(std::string(name) == "back" || std::string(name) == "forward");
}

TEST(InputActions, KeyBindingsWithModifiers) {
    // The required value is stored above the key code, times 256; the cases show that 0 ignores
    // modifiers, 1 allows none to be held, 2 is met by either control key but not by shift, and 6
    // is met by shift.
    struct Case {
        const char* name;
        int required;
        int heldScan; // a modifier held besides W, 0 for none
        bool down;
    } cases[] = {
        {"no requirement", 0, 0, true},
        {"no requirement, Ctrl held", 0, scanLCtrl, true},
        {"Ctrl: none held", 2, 0, false},
        {"Ctrl: left Ctrl", 2, scanLCtrl, true},
        {"Ctrl: right Ctrl", 2, scanRCtrl, true},
        {"Ctrl: Shift", 2, scanLShift, false},
        {"none: none held", 1, 0, true},
        {"none: Shift held", 1, scanLShift, false},
        {"Ctrl or Shift: Shift", 6, scanLShift, true},
    };
    for (const Case& c : cases) {
        // A fresh Input for each case keeps a modifier held in one case from reaching the next.
        Input input;
        input.bindKey(2, 23 + 256 * c.required);
        if (c.heldScan) input.setKey(c.heldScan, true);
        input.setKey(scanW, true);
        EXPECT_EQ(input.isActionDown(2), c.down) << c.name;
        // W goes down in the same update, so the press follows the same modifier rule as the held
        // state.
        EXPECT_EQ(input.isActionPressed(2), c.down) << c.name;
        input.setKey(scanW, false);
        EXPECT_TRUE(input.isActionReleased(2)) << c.name; // releases ignore modifiers
        EXPECT_FALSE(input.isActionDown(2)) << c.name;
    }
}

TEST(InputActions, MouseAndValuesAndMisses) {
    Input input;
    // Action 5 has two bindings, the right mouse button and key 75 (space), and either one held
    // makes it down.
    input.bindMouseButton(5, Input::RightButton);
    input.bindKey(5, 75);
    EXPECT_FALSE(input.isActionDown(5));
    input.setKey(scanSpace, true);
    EXPECT_TRUE(input.isActionDown(5));
    // setMouseButton(3, ...) is the right button, so the action reads as pressed from the mouse
    // alone.
    input.setMouseButton(3, true, Point());
    EXPECT_TRUE(input.isActionPressed(5));
    input.setKey(scanSpace, false);
    EXPECT_TRUE(input.isActionDown(5));
    // A button mask passed here leaves out mouse bindings of those buttons: with RightButton the
    // only live binding is skipped and space is already up, so the action reads up; with
    // LeftButton the right binding still counts.
    EXPECT_FALSE(input.isActionDown(5, Input::RightButton)) << "a right press that is not ours";
    EXPECT_TRUE(input.isActionDown(5, Input::LeftButton));
    // update clears the edge flags first, so the release check depends only on the mouse button
    // going up.
    input.update();
    input.setMouseButton(3, false, Point());
    EXPECT_TRUE(input.isActionReleased(5));

    // Action 1's value is the sum of its axis bindings, each multiplied by its scale.
    input.addKeyAxis(1, 23, 2.0f);
    input.addKeyAxis(1, 23, 3.0f); // replaces the scale
    input.addMouseAxis(1, 0, 0.5f);
    input.addMouseAxis(1, 7, -1.0f); // the wheel
    input.setKey(scanW, true);
    input.mouse->dx = 4;
    input.mouse->wheel = 1.5f;
    // Worked out: key 23 held gives 3.0 (the scale that replaced 2.0), mouse axis 0 with dx 4 at
    // scale 0.5 gives 2.0, and the wheel at 1.5 with scale -1 gives -1.5, so 3.5 in all.
    EXPECT_FLOAT_EQ(input.getActionValue(1), 3.0f + 2.0f - 1.5f);

    // Action numbers without lists and bindings whose codes fit no table answer nothing.
    for (int action : {-1, 3, 40}) {
        EXPECT_FALSE(input.isActionDown(action)) << action;
        EXPECT_FALSE(input.isActionPressed(action)) << action;
        EXPECT_FALSE(input.isActionReleased(action)) << action;
        EXPECT_EQ(input.getActionValue(action), 0.0f) << action;
    }
    // Key code 200 and key axis 300 lie beyond the key table, and this Input has no joystick 0, so
    // none of these bindings can fire.
    input.bindKey(6, 200);
    input.bindJoystickButton(6, 0, 40);
    input.addKeyAxis(6, 300, 1.0f);
    EXPECT_FALSE(input.isActionDown(6));
    EXPECT_EQ(input.getActionValue(6), 0.0f);
    // clearAction removes both of action 5's bindings; clearActions removes everything, including
    // action 1's axes.
    input.clearAction(5);
    EXPECT_FALSE(input.isActionDown(5));
    input.clearActions();
    EXPECT_EQ(input.getActionValue(1), 0.0f);
}

namespace {
// A joystick whose state the test sets directly.
struct TestJoystick : Joystick {
    // Points at a counter that the destructor increments, so a test can see when Input deletes a
    // joystick it was given; with null, nothing is counted.
    int* deleted;
    // Two axes and four buttons; the test writes the base class's values and buttonBits directly.
    explicit TestJoystick(int* deleted = nullptr) : Joystick(2, 4), deleted(deleted) {}
    ~TestJoystick() override {
        if (deleted) ++*deleted;
    }
    // Does no polling of its own, so only the test changes this joystick's state.
    bool update() override { return true; }
};
} // namespace

TEST(InputActions, AxisAsButtonThreshold) {
    Input input;
    auto* joystick = new TestJoystick();
    joystick->setDeadZone(0.0f); // raw / 100 is the axis value
    // Input takes the pointer into slot 0, and the test never deletes it itself.
    input.addJoystick(joystick, 0);
    // Binds action 3 to axis 1 of joystick 0, read as a button past 0.5; the record appears in
    // getAxisButtons with its threshold stored as 63.
    input.bindJoystickAxis(3, 0, 1, 0.5f);
    ASSERT_EQ(input.getAxisButtons().size(), 1u);
    EXPECT_EQ(input.getAxisButtons()[0].threshold, 63);
    struct Case {
        int raw;
        bool beyond;
    } cases[] = {{50, false}, {51, true}, {100, true}, {-100, false}, {0, false}};
    // With a zero dead zone the value is raw / 100: 50 gives exactly 0.5, which is not beyond the
    // threshold, 51 is beyond it, and -100 lies on the wrong side of a positive threshold.
    for (const Case& c : cases) {
        joystick->values[1] = c.raw;
        EXPECT_EQ(input.isActionDown(3), c.beyond) << c.raw;
    }
    // Pressed when it crosses between two updates, released when it comes back.
    joystick->values[1] = 0;
    // The press and release checks compare against the side of the threshold the axis was on at
    // the last update: 0 then 80 is a press, 80 held over an update is down but not pressed, and
    // 10 afterwards is a release.
    input.update();
    joystick->values[1] = 80;
    EXPECT_TRUE(input.isActionPressed(3));
    input.update();
    EXPECT_FALSE(input.isActionPressed(3));
    EXPECT_TRUE(input.isActionDown(3));
    joystick->values[1] = 10;
    EXPECT_TRUE(input.isActionReleased(3));

    // A negative threshold fires below it; zero never.
    input.bindJoystickAxis(4, 0, 0, -0.25f);
    input.bindJoystickAxis(4, 0, 0, -0.25f); // the same record serves both bindings
    input.bindJoystickAxis(7, 0, 0, 0.0f);
    // Three records: the one for axis 1 at 0.5, one for axis 0 at -0.25, and one for axis 0 at 0.
    EXPECT_EQ(input.getAxisButtons().size(), 3u);
    // -100 reads as -1.0, which is below -0.25, so action 4 is down; action 7, with its zero
    // threshold, stays up even at full deflection.
    joystick->values[0] = -100;
    EXPECT_TRUE(input.isActionDown(4));
    EXPECT_FALSE(input.isActionDown(7));
    // Worked out: axis 0 at -1.0 times 2 gives -2, and button 2, set in buttonBits, adds its scale
    // 0.5, giving -1.5.
    input.addJoystickAxis(8, 0, 0, 2.0f);
    input.addJoystickButtonAxis(8, 0, 2, 0.5f);
    joystick->buttonBits = 1u << 2;
    EXPECT_FLOAT_EQ(input.getActionValue(8), -2.0f + 0.5f);
}

TEST(Joysticks, AxisDeadZoneFigures) {
    // The cases fix the dead edge and the live span: for -100..100, readings up to 10 give 0 and
    // 11 gives (11 - 10) / 90; for 0..65535 the dead edge is 36045 and the span is 65535 - 36045 =
    // 29490.
    struct Case {
        int32_t min, max, raw;
        float value;
    } cases[] = {
        {-100, 100, 10, 0.0f},
        {-100, 100, 11, 1.0f / 90},
        {-100, 100, 100, 1.0f},
        {-100, 100, -100, -1.0f},
        {-100, 100, -11, -1.0f / 90},
        {0, 65535, 36045, 0.0f},
        {0, 65535, 36046, 1.0f / 29490},
        {0, 65535, 65535, 1.0f},
        {0, 65535, 0, -1.0f},
        // No live range at all: 0 instead of a division by zero.
        {5, 5, 5, 0.0f},
        {5, 6, 100, 0.0f},
    };
    for (const Case& c : cases) {
        // A fresh one-axis joystick for each case, so each range is judged on its own.
        Joystick joystick(1, 0);
        const int32_t range[2] = {c.min, c.max};
        joystick.setAxisRanges(1, range);
        joystick.values[0] = c.raw;
        // The 5..5 and 5..6 ranges leave no live span after the dead zone, so the value is 0, even
        // for a reading of 100 outside the range.
        EXPECT_FLOAT_EQ(joystick.getAxis(0), c.value) << c.min << ".." << c.max << " raw " << c.raw;
    }
    Joystick joystick(2, 0);
    // A dead zone of 1.0 covers the whole half-range, so even the full reading of 100 gives 0.
    joystick.setDeadZone(1.0f);
    joystick.values[0] = 100;
    EXPECT_EQ(joystick.getAxis(0), 0.0f);
    // Axis 2 and axis -1 lie outside the two axes and give 0.
    EXPECT_EQ(joystick.getAxis(2), 0.0f);
    EXPECT_EQ(joystick.getAxisRaw(-1), 0);
    int32_t ranges[6] = {};
    // Asking for three ranges writes only the two this joystick has, so ranges[4] keeps its 0, and
    // ranges[1] shows a default maximum of 100.
    joystick.getAxisRanges(3, ranges); // only two axes are written
    EXPECT_EQ(ranges[1], 100);
    EXPECT_EQ(ranges[4], 0);
    // The constructor caps axes at 6 and buttons at 32, the number of bits in buttonBits.
    EXPECT_EQ(Joystick(9, 40).axisCount, 6);
    EXPECT_EQ(Joystick(9, 40).buttonCount, 32);
}

TEST(Joysticks, HatAndButtonRange) {
    struct Case {
        uint32_t angle;
        int x, y;
    } cases[] = {{0, 0, 1},       {4500, 1, 1},   {9000, 1, 0},   {13500, 1, -1}, {18000, 0, -1},
                 {22500, -1, -1}, {27000, -1, 0}, {31500, -1, 1}, {36000, -1, 1}, {65535, 0, 0}};
    // The cases show 0 as up, 9000 as right, 18000 as down and 27000 as left, with y up; 36000
    // reads the same as 31500, and 65535 reads as centred.
    Joystick joystick(0, 32);
    for (const Case& c : cases) {
        joystick.setHatFromAngle(c.angle);
        EXPECT_EQ(joystick.getHat(), Point(c.x, c.y)) << c.angle;
    }
    // With all 32 bits set, only the index checks decide the results below.
    joystick.buttonBits = 0xffffffffu;
    joystick.changedBits = 0xffffffffu;
    EXPECT_TRUE(joystick.isButtonDown(31));
    EXPECT_FALSE(joystick.isButtonDown(32)); // no shift past the 32 bits
    // Indices 40 and -1 give false for the edge queries too, whatever the bits hold.
    EXPECT_FALSE(joystick.isButtonPressed(40));
    EXPECT_FALSE(joystick.isButtonReleased(-1));
}

TEST(Joysticks, ListWithGaps) {
    Input input;
    int deleted = 0;
    auto* first = new TestJoystick(&deleted);
    // Adding at slot 3 to an empty list returns 3 and makes the list four long, leaving slots 0 to
    // 2 empty.
    EXPECT_EQ(input.addJoystick(first, 3), 3);
    EXPECT_EQ(input.getJoystickCount(), 4);
    // Empty slots and out-of-range indices all give one shared placeholder, with no axes, index -1
    // and no buttons down, rather than null.
    Joystick* empty = input.getJoystick(1);
    EXPECT_NE(empty, first);
    EXPECT_EQ(empty, input.getJoystick(99));
    EXPECT_EQ(empty, input.getJoystick(-1));
    EXPECT_EQ(empty->axisCount, 0);
    EXPECT_EQ(empty->index, -1);
    EXPECT_FALSE(empty->isButtonDown(0));
    EXPECT_EQ(input.getJoystick(3), first);
    auto* second = new TestJoystick(&deleted);
    // Putting another joystick into an occupied slot deletes the old one, which TestJoystick
    // counts.
    input.addJoystick(second, 3); // replaces and deletes the first
    EXPECT_EQ(deleted, 1);
    auto* third = new TestJoystick(&deleted);
    // -1 appends after the last slot and writes the slot number into the joystick's index.
    EXPECT_EQ(input.addJoystick(third, -1), 4);
    EXPECT_EQ(third->index, 4);
    // Updating walks every slot and must pass over the empty slots 0 to 2.
    input.updateJoysticks(); // gaps are skipped
}

// SDL's virtual joystick in place of hardware.
TEST(Joysticks, VirtualJoystick) {
    // The joystick subsystem must be up before a virtual device can be attached; the device gets 6
    // axes, 12 buttons and 1 hat, matching the report checked below.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const int id = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 12, 1);
    ASSERT_GE(id, 0) << SDL_GetError();
    {
        // The Input lives in an inner block, so it and its joystick are destroyed before the
        // virtual device is detached.
        Input input;
        test::CaptureStdout capture;
        // detectJoysticks finds the one virtual device and prints its name, counts, and each
        // axis's reading and range, which the capture collects.
        ASSERT_EQ(input.detectJoysticks(), 1);
        Joystick* joystick = input.getJoystick(0);
        // The name is whatever SDL reports, so it is read back rather than spelled out.
        const std::string name = joystick->name;
        EXPECT_EQ(capture.text(),
                  "Joystick " + name +
                      ": 6 axes, 12 buttons\n"
                      "0: 0 (-32768 - 32767)\n1: 0 (-32768 - 32767)\n2: 0 (-32768 - 32767)\n"
                      "3: 0 (-32768 - 32767)\n4: 0 (-32768 - 32767)\n5: 0 (-32768 - 32767)\n");
        EXPECT_EQ(joystick->systemId, id);
        // device holds the SDL_Joystick handle, which is used here to drive the virtual inputs.
        auto* device = static_cast<SDL_Joystick*>(joystick->device);

        SDL_JoystickSetVirtualAxis(device, 0, 32767);
        SDL_JoystickSetVirtualAxis(device, 1, 1000); // inside the dead zone
        SDL_JoystickSetVirtualButton(device, 3, SDL_PRESSED);
        SDL_JoystickSetVirtualHat(device, 0, SDL_HAT_RIGHT);
        // Action 0 is bound to button 3 of joystick 0.
        input.bindJoystickButton(0, 0, 3);
        // One Input update picks up all four changes at once: axis 0 at its maximum reads 1.0, and
        // button 3 goes down in this poll.
        input.update();
        EXPECT_FLOAT_EQ(joystick->getAxis(0), 1.0f);
        EXPECT_EQ(joystick->getAxis(1), 0.0f);
        EXPECT_TRUE(joystick->isButtonPressed(3));
        EXPECT_TRUE(input.isActionPressed(0));
        EXPECT_EQ(joystick->getHat(), Point(1, 0));
        // Held over the next poll: down, no longer pressed.
        input.update();
        EXPECT_TRUE(joystick->isButtonDown(3));
        EXPECT_FALSE(joystick->isButtonPressed(3));
        EXPECT_TRUE(input.isActionDown(0));
        SDL_JoystickSetVirtualButton(device, 3, SDL_RELEASED);
        SDL_JoystickSetVirtualHat(device, 0, SDL_HAT_CENTERED);
        // The release and the centred hat are seen in the same poll.
        input.update();
        EXPECT_TRUE(joystick->isButtonReleased(3));
        EXPECT_TRUE(input.isActionReleased(0));
        EXPECT_EQ(joystick->getHat(), Point(0, 0));
    }
    SDL_JoystickDetachVirtual(id);
}

TEST(InputBindings, LoadFromTheInputSection) {
    // Only the [input] section is read; 4352 is 17 x 256 with kind 0 and extra 0, a plain binding
    // of key 17, Q, and fire = 5 in the other section is ignored.
    INIFile ini = INIFile::parse("[input]\nfire = 4352\n[other]\nfire = 5\n");
    Input input;
    // jump is named first, so loadBindings gives fire the next number, 1, instead of 0.
    EXPECT_EQ(input.getAction("jump"), 0u);
    input.loadBindings(ini);
    EXPECT_EQ(input.getAction("fire"), 1u);
    const std::vector<Input::ButtonBinding>* bindings = input.getButtonBindings(1);
    ASSERT_NE(bindings, nullptr);
    ASSERT_EQ(bindings->size(), 1u);
    EXPECT_EQ((*bindings)[0].kind, Input::ButtonBinding::Key);
    EXPECT_EQ((*bindings)[0].code, 17); // Q
    EXPECT_EQ((*bindings)[0].extra, 0);
    input.setKey(scanLCtrl, true);
    input.setKey(scanQ, true);
    // An extra of 0 sets no modifier requirement, so the binding fires with Ctrl held.
    EXPECT_TRUE(input.isActionDown(1)); // no modifier requirement
}

TEST(InputBindings, SaveAndLoadRoundTrip) {
    Input input;
    // Names get their numbers in the order they are asked for: steer, walk, grab.
    input.bindJoystickAxis(int(input.getAction("steer")), 1, 2, 0.5f);
    input.bindKey(int(input.getAction("walk")), 23);
    // 84 + 256 x 4 binds key 84 with modifier value 4; it is stored with code 84 and extra 4, the
    // number searched for below.
    input.bindKey(int(input.getAction("walk")), 84 + 256 * 4);
    input.bindMouseButton(int(input.getAction("grab")), Input::RightButton + 256 * 2);
    input.bindJoystickButton(int(input.getAction("grab")), 2, 9);
    input.bindKey(7, 75);                                     // an action without a name is not written
    input.addKeyAxis(int(input.getAction("walk")), 23, 1.0f); // value bindings are not written
    INIFile saved;
    input.saveBindings(saved);
    // Five entries: one for steer, two for walk and two for grab, while the nameless action 7 and
    // the key axis add none.
    ASSERT_EQ(saved.getSection("input").getEntries().size(), 5u);
    test::TempDir dir;
    // Saving to a temporary file and loading it back checks that several entries with the same key
    // survive, in their order.
    ASSERT_TRUE(saved.save(dir.file("bindings.ini").c_str()));
    // Several bindings of one action come back from the file, in their order.
    const INIFile ini = INIFile::load(dir.file("bindings.ini").c_str());
    const auto& entries = ini.getSection("input").getEntries();
    ASSERT_EQ(entries.size(), 5u);

    Input loaded;
    // The loaded steer binding must still compare equal to the saved one, even though this Input
    // already holds a record for joystick 1, axis 2 at 0.5.
    loaded.bindJoystickAxis(9, 1, 2, 0.5f); // the same axis record, made by code before loading
    loaded.loadBindings(ini);
    // Actions are matched by name, since their numbers differ between the two Inputs.
    for (const char* name : {"steer", "walk", "grab"}) {
        const std::vector<Input::ButtonBinding>* want = input.getButtonBindings(int(input.getAction(name)));
        const std::vector<Input::ButtonBinding>* got = loaded.getButtonBindings(int(loaded.getAction(name)));
        ASSERT_NE(got, nullptr) << name;
        ASSERT_EQ(got->size(), want->size()) << name;
        for (size_t i = 0; i < want->size(); ++i) {
            EXPECT_EQ((*got)[i].kind, (*want)[i].kind) << name << i;
            EXPECT_EQ((*got)[i].code, (*want)[i].code) << name << i;
            EXPECT_EQ((*got)[i].extra, (*want)[i].extra) << name << i;
        }
    }
    // Written as unsigned numbers: kind + 256 x code + 65536 x extra.
    bool found = false;
    // Entries without a key are passed over before their names are compared.
    for (const auto& entry : entries)
        if (entry.key && std::string(entry.key) == "walk" &&
            entry.value.getUnsigned() == 84u * 256 + 4u * 65536)
            found = true;
    EXPECT_TRUE(found);
}

TEST(InputBindings, BadBindingsAreSkippedWithAWarning) {
    // Each value splits as kind + 256 x code + 65536 x extra: 51200 is code 200 of kind 0, 1283 is
    // code 5 of kind 3, 7 is kind 7 with code 0, 10242 is code 40 of kind 2, and 4864 is code 19
    // of kind 0.
    INIFile ini =
        INIFile::parse("[input]\nbigkey = 51200\nnoaxis = 1283\nodd = 7\nbutton = 10242\ngood = 4864\n");
    Input input;
    test::CaptureStdout capture;
    input.loadBindings(ini);
    // Each rejected entry prints one warning with its name and value, in file order, and the valid
    // entry prints nothing.
    EXPECT_EQ(capture.text(), "Warning: Invalid input binding bigkey = 51200\n"
                              "Warning: Invalid input binding noaxis = 1283\n"
                              "Warning: Invalid input binding odd = 7\n"
                              "Warning: Invalid input binding button = 10242\n");
    // A rejected binding may leave its action with no list or with an empty one, and either is
    // accepted.
    for (const char* name : {"bigkey", "noaxis", "odd", "button"}) {
        const std::vector<Input::ButtonBinding>* bindings =
            input.getButtonBindings(int(input.getAction(name)));
        EXPECT_TRUE(!bindings || bindings->empty()) << name;
    }
    const std::vector<Input::ButtonBinding>* good = input.getButtonBindings(int(input.getAction("good")));
    ASSERT_NE(good, nullptr);
    ASSERT_EQ(good->size(), 1u);
    // Key 19 is S in the table above, the one binding that loads.
    EXPECT_EQ((*good)[0].code, 19);
}
