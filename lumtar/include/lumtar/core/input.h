#pragma once
// Keyboard, mouse, wheel and joystick state of the current update, and numbered, named actions
// bound to keys, mouse buttons, joystick buttons and axes.
//
// The window's pump feeds key and button events between two calls of update, so a key or button
// counts as pressed or released in the update that follows the event. Key codes are the engine's
// own numbers 0 to 127 (1 to 26 the letters A to Z, 59 Esc ...), made from PC set-1 scan codes
// (+128 for extended keys) by one table; every code also has a character on a United Kingdom
// layout (single ISO 8859-1 bytes), plain and with Shift.

#include "lumtar/core/hashmap.h"
#include "lumtar/core/math.h"

#include <cstdint>
#include <vector>

namespace lumtar {

class INIFile;
class Joystick;

class Input {
public:
    static constexpr int KeyCount = 128;

    // Modifier bits.
    enum Modifier : int32_t { Ctrl = 0x200, Shift = 0x400, Alt = 0x800, Windows = 0x1000 };
    // keyState bits.
    enum KeyChange : uint8_t { KeyWentDown = 1, KeyWentUp = 2 };
    // Mouse button masks.
    enum MouseButton : int32_t { LeftButton = 1, MiddleButton = 2, RightButton = 4 };

    // A key that went down, with its character (0 for a key without one).
    struct TypedKey {
        int key;
        char character;
    };
    // A mouse button that went down or up: the buttons held after it, the pointer where it came
    // (client pixels, y from the bottom), and the button it pressed (0 for a release).
    struct ButtonChange {
        int32_t buttons;
        Point position;
        int32_t pressed;
    };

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
    // button 1 left, 2 middle, 3 right; position in client pixels, y down, as the window has it.
    void setMouseButton(int button, bool down, Point position);

    void reset();
    // Once before each message pump: clears what lasts one update and measures the pointer. The
    // movement is the pointer's on the screen, so that resizing or moving the window, which
    // shifts the pointer in the window's pixels, is no movement.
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
    // Every key that went down since the last update, in order, with its character: what text
    // fields take, so that keys typed faster than the updates come are not lost (lastKey keeps
    // only the last of them).
    const std::vector<TypedKey>& getTypedKeys() const { return typedKeys; }
    // Every button change since the last update, in order: a press and release within one
    // update leave the held mask as it was, and only these show the click.
    const std::vector<ButtonChange>& getButtonChanges() const { return buttonChanges; }

    // The key code of a scan code (+128 when extended); 0 for no key.
    static int getKeyCode(int scanCode);
    // The character of a key code, with or without Shift; 0 for keys without one.
    static char getKeyChar(int key, bool shifted);

    // ---- Actions ----
    // Action numbers are small non-negative integers; binding action n makes the lists of 0 to n.

    struct ButtonBinding {
        enum Kind : uint8_t { Key = 0, MouseButton = 1, JoystickButton = 2, JoystickAxis = 3 };
        uint8_t kind = 0;
        uint8_t code = 0;  // key code, button mask, joystick button or axis-button record
        uint8_t extra = 0; // required modifiers (keys, mouse) or joystick index
    };
    struct ValueBinding {
        enum Kind : uint8_t { Axis = 0, Button = 1, MouseMove = 2, Wheel = 3, HeldKey = 4 };
        uint8_t kind = 0;
        uint8_t device = 0; // joystick index
        uint16_t code = 0;  // axis, button, 0 x / 1 y, key code
        float scale = 0;
    };
    // A joystick axis used as a button: beyond its threshold (127 x the threshold given).
    struct AxisButton {
        uint8_t joystick = 0;
        uint8_t axis = 0;
        int8_t threshold = 0;
        uint8_t active = 0; // beyond its threshold at the last update
    };

    // The number of a name; a new name gets the next number.
    unsigned getAction(const char* name);
    unsigned setAction(const char* name, unsigned action);
    // The first name in the map's order with that number; null when it has none.
    const char* getActionName(unsigned action) const;

    // key: low byte the key code, high byte the required modifiers (1 none, 2 Ctrl, 4 Shift,
    // 8 Alt, 16 Windows; 0 no requirement). The mouse mask takes requirements the same way.
    void bindKey(int action, int key);
    void bindMouseButton(int action, int mask);
    void bindJoystickButton(int action, int joystick, int button);
    void bindJoystickAxis(int action, int joystick, int axis, float threshold);
    void addAxisBinding(int action, int kind, int device, int code, float scale);
    void addJoystickAxis(int action, int joystick, int axis, float scale);
    void addJoystickButtonAxis(int action, int joystick, int button, float scale);
    // axis 0 x, 1 y, 2 or more the wheel.
    void addMouseAxis(int action, int axis, float scale);
    void addKeyAxis(int action, int key, float scale);
    void clearAction(int action);
    void clearActions();

    // Mouse buttons in ignoredButtons do not hold an action down (a press that was not the
    // caller's: a window took it).
    bool isActionDown(int action, int32_t ignoredButtons = 0) const;
    bool isActionPressed(int action) const;
    bool isActionReleased(int action) const;
    float getActionValue(int action) const;

    // The "input" section: one entry per button binding, name = the action's name, value =
    // kind + 256 x code + 65536 x extra. Bindings that do not fit the tables are skipped with a
    // warning.
    void loadBindings(const INIFile& ini);
    void saveBindings(INIFile& ini) const;

    const std::vector<ButtonBinding>* getButtonBindings(int action) const;
    const std::vector<AxisButton>& getAxisButtons() const { return axisButtons; }

    // ---- Joysticks ----

    // Adds every system joystick; the length of the joystick list afterwards.
    int detectJoysticks();
    // Appends (index below 0) or puts the joystick at index, deleting one there; the input owns
    // it from then on. Its index.
    int addJoystick(Joystick* joystick, int index);
    // The joystick at index, or a shared empty one (no axes, no buttons) for a gap or a miss.
    Joystick* getJoystick(int index) const;
    int getJoystickCount() const { return int(joysticks.size()); }
    void updateJoysticks();

    Mouse* mouse;
    uint8_t keyHeld[KeyCount];
    uint8_t keyState[KeyCount];
    int32_t modifiers = 0;
    int32_t lastKey = 0;
    char lastChar = 0;
    std::vector<TypedKey> typedKeys;
    std::vector<ButtonChange> buttonChanges;

private:
    static bool validKey(int key) { return key >= 0 && key < KeyCount; }
    void growActions(int action);
    bool modifiersMet(int required) const;
    bool bindingFits(const ButtonBinding& binding) const;
    bool axisBeyond(const AxisButton& record) const;
    const AxisButton* axisButton(int index) const;

    // The pointer on the screen at the last update or warp (y down), which movement is
    // measured from.
    Point screenPointer;
    // The pointer now in client pixels (y from the bottom), and on the screen into `screen`, from
    // one look at the window.
    Point readPointer(Point& screen) const;
    Point getScreenPointer() const;

    Mouse mouseRecord;
    std::vector<Joystick*> joysticks;
    HashMap<unsigned> actionNames;
    std::vector<std::vector<ButtonBinding>> buttonBindings;
    std::vector<std::vector<ValueBinding>> valueBindings;
    std::vector<AxisButton> axisButtons;
};

} // namespace lumtar
