// Keyboard, mouse, wheel and joystick state per update, and actions.
//
// Sections: key and character tables, events, per-update state and the pointer, actions, action
// queries, bindings in INI files, joysticks.
#include "lumtar/core/input.h"

#include "lumtar/core/game.h"
#include "lumtar/core/ini.h"
#include "lumtar/core/joystick.h"
#include "lumtar/core/window.h"

#include <cstdio>
#include <cstring>

namespace lumtar {

// ---- Key and character tables ----

namespace {
// Added to extended scan codes so they land in 128 to 255 of the 256-entry lookup and do not clash
// with the plain code of the same number.
constexpr int extended = 128;

struct KeyInfo {
    int scanCode; // set-1, +128 when extended
    int key;      // engine key code
    // Characters the key types without and with Shift; 0 for keys that type nothing.
    char plain, shifted;
};

// Every key the engine knows, in key code order.
constexpr KeyInfo keys[] = {
    {0x1E, 1, 'a', 'A'},
    {0x30, 2, 'b', 'B'},
    {0x2E, 3, 'c', 'C'},
    {0x20, 4, 'd', 'D'},
    {0x12, 5, 'e', 'E'},
    {0x21, 6, 'f', 'F'},
    {0x22, 7, 'g', 'G'},
    {0x23, 8, 'h', 'H'},
    {0x17, 9, 'i', 'I'},
    {0x24, 10, 'j', 'J'},
    {0x25, 11, 'k', 'K'},
    {0x26, 12, 'l', 'L'},
    {0x32, 13, 'm', 'M'},
    {0x31, 14, 'n', 'N'},
    {0x18, 15, 'o', 'O'},
    {0x19, 16, 'p', 'P'},
    {0x10, 17, 'q', 'Q'},
    {0x13, 18, 'r', 'R'},
    {0x1F, 19, 's', 'S'},
    {0x14, 20, 't', 'T'},
    {0x16, 21, 'u', 'U'},
    {0x2F, 22, 'v', 'V'},
    {0x11, 23, 'w', 'W'},
    {0x2D, 24, 'x', 'X'},
    {0x15, 25, 'y', 'Y'},
    {0x2C, 26, 'z', 'Z'},
    // Main-row digits 0 to 9.
    {0x0B, 27, '0', ')'},
    {0x02, 28, '1', '!'},
    {0x03, 29, '2', '"'},
    {0x04, 30, '3', char(0xA3)},
    {0x05, 31, '4', '$'},
    {0x06, 32, '5', '%'},
    {0x07, 33, '6', '^'},
    {0x08, 34, '7', '&'},
    {0x09, 35, '8', '*'},
    {0x0A, 36, '9', '('},
    // Keypad digits 0 to 9.
    {0x52, 37, '0', '0'},
    {0x4F, 38, '1', '1'},
    {0x50, 39, '2', '2'},
    {0x51, 40, '3', '3'},
    {0x4B, 41, '4', '4'},
    {0x4C, 42, '5', '5'},
    {0x4D, 43, '6', '6'},
    {0x47, 44, '7', '7'},
    {0x48, 45, '8', '8'},
    {0x49, 46, '9', '9'},
    // F1 to F12 (F10 arrives as a system key and is never delivered).
    {0x3B, 47, 0, 0},
    {0x3C, 48, 0, 0},
    {0x3D, 49, 0, 0},
    {0x3E, 50, 0, 0},
    {0x3F, 51, 0, 0},
    {0x40, 52, 0, 0},
    {0x41, 53, 0, 0},
    {0x42, 54, 0, 0},
    {0x43, 55, 0, 0},
    {0x44, 56, 0, 0},
    {0x57, 57, 0, 0},
    {0x58, 58, 0, 0},
    {0x01, 59, 0, 0},            // Esc
    {0x29, 60, '`', char(0xAC)}, // grave accent, not sign
    {0x0C, 61, '-', '_'},
    {0x0D, 62, '=', '+'},
    {0x0E, 63, 0, 0}, // Backspace
    {0x0F, 64, '\t', '\t'},
    {0x1A, 65, '[', '{'},
    {0x1B, 66, ']', '}'},
    {0x1C, 67, '\n', '\n'},
    {0x27, 68, ';', ':'},
    {0x28, 69, '\'', '@'},
    {0x2B, 70, '#', '~'},
    {0x56, 71, '\\', '|'},
    {0x33, 72, ',', '<'},
    {0x34, 73, '.', '>'},
    {0x35, 74, '/', '?'},
    {0x39, 75, ' ', ' '},
    // Insert, Delete, Home, End, Page Up, Page Down, Left, Right, Up, Down.
    {0x52 + extended, 76, 0, 0},
    {0x53 + extended, 77, 0, 0},
    {0x47 + extended, 78, 0, 0},
    {0x4F + extended, 79, 0, 0},
    {0x49 + extended, 80, 0, 0},
    {0x51 + extended, 81, 0, 0},
    {0x4B + extended, 82, 0, 0},
    {0x4D + extended, 83, 0, 0},
    {0x48 + extended, 84, 0, 0},
    {0x50 + extended, 85, 0, 0},
    // Keypad divide, multiply, minus, plus, decimal point, Enter.
    {0x35 + extended, 86, '/', '/'},
    {0x37, 87, '*', '*'},
    {0x4A, 88, '-', '-'},
    {0x4E, 89, '+', '+'},
    {0x53, 90, '.', '.'},
    {0x1C + extended, 91, '\n', '\n'},
    {0x45, 93, 0, 0},
    // Shift, Ctrl, Alt, Windows and Menu keys, Scroll Lock, Num Lock, Caps Lock.
    {0x2A, 115, 0, 0},
    {0x36, 116, 0, 0},
    {0x1D, 117, 0, 0},
    {0x1D + extended, 118, 0, 0},
    {0x38, 119, 0, 0},
    {0x38 + extended, 120, 0, 0},
    {0x5B + extended, 121, 0, 0},
    {0x5C + extended, 122, 0, 0},
    {0x5D + extended, 123, 0, 0},
    {0x46, 124, 0, 0},
    {0x45 + extended, 125, 0, 0},
    {0x3A, 126, 0, 0},
};

// Built at compile time: codeOfScan maps a scan code to a key code, plain and shifted map a key
// code to its character, and every slot no entry names stays 0. Since tables is constexpr, an
// entry with a scan code over 255 or a key code at or past KeyCount fails to compile instead of
// writing out of bounds.
struct KeyTables {
    unsigned char codeOfScan[256] = {};
    char plain[Input::KeyCount] = {};
    char shifted[Input::KeyCount] = {};
    constexpr KeyTables() {
        for (const KeyInfo& k : keys) {
            codeOfScan[k.scanCode] = (unsigned char)k.key;
            plain[k.key] = k.plain;
            shifted[k.key] = k.shifted;
        }
    }
};
constexpr KeyTables tables;

// Gives the modifier flag a key code sets while held, or 0 for any other key; setKey ors it in on
// press and clears it on release.
int modifierOf(int key) {
    switch (key) {
    case 115:
    case 116:
        return Input::Shift;
    case 117:
    case 118:
        return Input::Ctrl;
    case 119:
        return Input::Alt;
    case 121:
    case 122:
        return Input::Windows;
    default:
        return 0;
    }
}
} // namespace

int Input::getKeyCode(int scanCode) {
    // Scan codes outside 0 to 255, and codes no entry names, give key code 0.
    return scanCode >= 0 && scanCode < 256 ? tables.codeOfScan[scanCode] : 0;
}

char Input::getKeyChar(int key, bool shift) {
    if (!validKey(key)) return 0;
    return shift ? tables.shifted[key] : tables.plain[key];
}

// ---- Events ----

Input::Input() : mouse(&mouseRecord) {
    // reset clears everything first; readPointer then also stores the screen pointer, which the
    // first update measures dx and dy from.
    reset();
    const Point p = readPointer(screenPointer);
    mouse->x = p.x;
    mouse->y = p.y;
}

// The joysticks added to the input are its own for the rest of the process; they go with it.
Input::~Input() {
    for (Joystick* joystick : joysticks) delete joystick;
}

void Input::setKey(int scanCode, bool down) {
    const int code = getKeyCode(scanCode);
    // keyState collects both edge bits, so a key pressed and released between two updates reports
    // both, while keyHeld holds only the latest state; unknown scan codes are recorded under key
    // code 0.
    keyHeld[code] = down;
    keyState[code] |= down ? KeyWentDown : KeyWentUp;
    if (!down) {
        modifiers &= ~modifierOf(code);
        return;
    }
    modifiers |= modifierOf(code);
    lastKey = code;
    // The character follows the Shift flag at the time of the press, after this key's own modifier
    // is added: with Shift held, the 'a' key gives 'A'.
    lastChar = getKeyChar(code, modifiers & Shift);
    // Key code 0 still updates lastKey and lastChar but is not queued as typed.
    if (code != 0) typedKeys.push_back({code, lastChar});
}

void Input::setMouseButton(int button, bool down, Point position) {
    // Buttons 1 to 3 become masks 1, 2 and 4; any other number is ignored.
    if (button < 1 || button > 3) return;
    const int32_t mask = 1 << (button - 1);
    const int32_t before = mouse->buttons;
    if (down) {
        mouse->pressed |= mask;
        mouse->buttons |= mask;
    } else {
        mouse->released |= mask;
        mouse->buttons &= ~mask;
    }
    // pressed and released record every event, but a change is queued only when the held set
    // actually changed, so a repeated down for a held button queues nothing.
    if (mouse->buttons == before) return;
    const Window* window = Game::window;
    const int height = window ? window->getHeight() : 0;
    // y is flipped against the window height, 0 without a window: at height 600 a click at y 100
    // is queued at y 500. The last field is the mask on press and 0 on release.
    buttonChanges.push_back({mouse->buttons, Point(position.x, height - position.y), down ? mask : 0});
}

// ---- Per-update state and the pointer ----

void Input::reset() {
    std::memset(keyHeld, 0, sizeof keyHeld);
    std::memset(keyState, 0, sizeof keyState);
    modifiers = 0;
    lastKey = 0;
    lastChar = 0;
    typedKeys.clear();
    buttonChanges.clear();
    // The pending warp offsets survive the reset, so a warpMouse made before it is still taken out
    // of the next update's motion.
    const int32_t warpDx = mouse->warpDx, warpDy = mouse->warpDy;
    *mouse = Mouse();
    mouse->warpDx = warpDx;
    mouse->warpDy = warpDy;
}

// Clears the per-update edges and queues but keeps keyHeld, modifiers and mouse->buttons, which
// only events change.
void Input::update() {
    std::memset(keyState, 0, sizeof keyState);
    lastKey = 0;
    lastChar = 0;
    typedKeys.clear();
    buttonChanges.clear();
    const Point last = screenPointer;
    const Point p = readPointer(screenPointer);
    mouse->pressed = mouse->released = 0;
    mouse->wheel = 0;
    // The screen's y grows downwards, the input's upwards.
    mouse->dx = screenPointer.x - last.x + mouse->warpDx;
    // dx and dy are screen motion since the previous update plus the offsets warpMouse saved.
    // Example: read at x 100, the pointer moves to 110, warpMouse jumps it to 400, then it moves
    // to 405: warpDx is 10 and dx = 405 - 400 + 10 = 15, so the jump itself is not counted.
    mouse->dy = last.y - screenPointer.y + mouse->warpDy;
    mouse->x = p.x;
    mouse->y = p.y;
    mouse->warpDx = mouse->warpDy = 0;
    // Axis buttons remember where they were by the previous poll, then the joysticks are polled.
    for (AxisButton& record : axisButtons) record.active = axisBeyond(record);
    // After the line above, each record's active flag holds its state from before this poll, which
    // the pressed and released queries compare with the current axis.
    updateJoysticks();
}

// x and y are in input coordinates with y up, converted for the window as height - y. Motion since
// the last read is saved in the warp offsets first; the position and screenPointer change only
// when the window accepts the move.
void Input::warpMouse(int x, int y) {
    const Point screen = getScreenPointer();
    mouse->warpDx += screen.x - screenPointer.x;
    mouse->warpDy += screenPointer.y - screen.y;
    screenPointer = screen;
    Window* window = Game::window;
    if (window && window->setMousePosition(x, window->getHeight() - y)) {
        mouse->x = x;
        mouse->y = y;
        screenPointer = getScreenPointer();
    }
}

// Read live from the window on each call, not from the per-update snapshot in mouse; (0, 0)
// without a window.
Point Input::getPointerPosition() const {
    Window* window = Game::window;
    if (!window) return Point();
    const Point p = window->getMousePosition();
    return Point(p.x, window->getHeight() - p.y);
}

// Fills screen with the pointer's screen coordinates and returns the window position with y
// flipped; both are zero without a window.
Point Input::readPointer(Point& screen) const {
    screen = Point();
    Window* window = Game::window;
    if (!window) return Point();
    Point client;
    window->getMousePositions(client, screen);
    return Point(client.x, window->getHeight() - client.y);
}

Point Input::getScreenPointer() const {
    Point screen;
    readPointer(screen);
    return screen;
}

// ---- Actions ----

void Input::growActions(int action) {
    // Keeps both binding tables the same size, so an action in range is valid for either; negative
    // actions change nothing.
    if (action >= 0 && size_t(action) >= buttonBindings.size()) {
        buttonBindings.resize(size_t(action) + 1);
        valueBindings.resize(size_t(action) + 1);
    }
}

// New names are numbered by how many names exist: the first name gets 0, the second 1. A null name
// gives 0.
unsigned Input::getAction(const char* name) {
    if (!name) return 0;
    if (actionNames.contains(name)) return actionNames[name];
    const unsigned number = actionNames.count;
    actionNames[name] = number;
    return number;
}

unsigned Input::setAction(const char* name, unsigned action) {
    if (!name) return action;
    // An existing name is reported and then moved to the given number.
    if (actionNames.contains(name)) {
        const char* current = getActionName(action);
        std::printf("Warning: setAction %s already exists as %s\n", name, current ? current : "(null)");
    }
    actionNames[name] = action;
    return action;
}

// Linear search; if several names share the number, whichever the iteration reaches first is
// returned, and null if none.
const char* Input::getActionName(unsigned action) const {
    for (const auto& pair : actionNames)
        if (pair.value == action) return pair.key;
    return nullptr;
}

void Input::bindKey(int action, int key) {
    if (action < 0) return;
    growActions(action);
    // The low byte of key is the key code and the next byte the modifier requirement that
    // modifiersMet checks; higher bits are dropped.
    buttonBindings[action].push_back({ButtonBinding::Key, uint8_t(key & 0xff), uint8_t(key >> 8 & 0xff)});
}

void Input::bindMouseButton(int action, int mask) {
    if (action < 0) return;
    growActions(action);
    // The low byte of mask holds button bits (1, 2, 4 for buttons 1 to 3), the next byte the
    // modifier requirement.
    buttonBindings[action].push_back(
        {ButtonBinding::MouseButton, uint8_t(mask & 0xff), uint8_t(mask >> 8 & 0xff)});
}

void Input::bindJoystickButton(int action, int joystick, int button) {
    if (action < 0) return;
    growActions(action);
    // code holds the button and extra the joystick number.
    buttonBindings[action].push_back({ButtonBinding::JoystickButton, uint8_t(button), uint8_t(joystick)});
}

void Input::bindJoystickAxis(int action, int joystick, int axis, float threshold) {
    if (action < 0) return;
    // The threshold becomes a signed byte on a 127 scale: 0.5 gives 63 and -0.5 gives -63. Its
    // sign picks the direction, and 0 never triggers.
    const AxisButton record{uint8_t(joystick), uint8_t(axis), int8_t(127.0f * threshold), 0};
    // A binding names its record by a byte: the same record is shared, and no more than 256 exist.
    size_t index = 0;
    while (index < axisButtons.size() &&
           (axisButtons[index].joystick != record.joystick || axisButtons[index].axis != record.axis ||
            axisButtons[index].threshold != record.threshold))
        ++index;
    if (index == axisButtons.size()) {
        // Records 0 to 255 fit a byte; with 256 records already present the new one is refused and
        // no binding is added.
        if (index > 255) {
            std::printf("Warning: Too many joystick axis bindings\n");
            return;
        }
        axisButtons.push_back(record);
    }
    growActions(action);
    buttonBindings[action].push_back({ButtonBinding::JoystickAxis, uint8_t(index), uint8_t(joystick)});
}

void Input::addAxisBinding(int action, int kind, int device, int code, float scale) {
    if (action < 0) return;
    growActions(action);
    // A binding with the same kind, device and code only gets its scale replaced, so binding twice
    // does not count the input twice.
    for (ValueBinding& binding : valueBindings[action]) {
        if (binding.kind == kind && binding.device == device && binding.code == code) {
            binding.scale = scale;
            return;
        }
    }
    valueBindings[action].push_back({uint8_t(kind), uint8_t(device), uint16_t(code), scale});
}

void Input::addJoystickAxis(int action, int joystick, int axis, float scale) {
    addAxisBinding(action, ValueBinding::Axis, joystick, axis, scale);
}

void Input::addJoystickButtonAxis(int action, int joystick, int button, float scale) {
    addAxisBinding(action, ValueBinding::Button, joystick, button, scale);
}

void Input::addMouseAxis(int action, int axis, float scale) {
    // Axis 0 is horizontal motion, 1 vertical, and 2 or more the wheel.
    if (axis >= 2)
        addAxisBinding(action, ValueBinding::Wheel, 0, 0, scale);
    else
        addAxisBinding(action, ValueBinding::MouseMove, 0, axis, scale);
}

void Input::addKeyAxis(int action, int key, float scale) {
    addAxisBinding(action, ValueBinding::HeldKey, 0, key, scale);
}

void Input::clearAction(int action) {
    if (action < 0 || size_t(action) >= buttonBindings.size()) return;
    buttonBindings[action].clear();
    valueBindings[action].clear();
}

void Input::clearActions() {
    // Every action keeps its number and name; only its bindings go.
    for (auto& list : buttonBindings) list.clear();
    for (auto& list : valueBindings) list.clear();
}

const std::vector<Input::ButtonBinding>* Input::getButtonBindings(int action) const {
    // Null for negative or unknown actions, which the queries treat as inactive.
    return action >= 0 && size_t(action) < buttonBindings.size() ? &buttonBindings[action] : nullptr;
}

// ---- Action queries ----

bool Input::modifiersMet(int required) const {
    // required is a binding's extra byte; shifted by 8 it is compared with the held modifiers, so
    // any one held modifier in it is enough. 0 always passes, and 1 also passes when no modifier
    // is held.
    if (required == 0) return true;
    if (modifiers & (required << 8)) return true;
    return modifiers == 0 && required == 1;
}

const Input::AxisButton* Input::axisButton(int index) const {
    return index >= 0 && size_t(index) < axisButtons.size() ? &axisButtons[index] : nullptr;
}

bool Input::axisBeyond(const AxisButton& record) const {
    // getJoystick always returns a joystick, an empty one for unknown numbers. The reading is
    // scaled by 127, truncated and compared strictly: with threshold 63, 0.5 gives 63 and does not
    // count while 0.51 gives 64 and does.
    const int v = int(getJoystick(record.joystick)->getAxis(record.axis) * 127.0f);
    if (record.threshold > 0) return v > record.threshold;
    if (record.threshold < 0) return v < record.threshold;
    return false;
}

// True as soon as any binding is down. Mouse buttons in ignoredButtons are masked out; joystick
// bindings take no modifiers into account.
bool Input::isActionDown(int action, int32_t ignoredButtons) const {
    const std::vector<ButtonBinding>* bindings = getButtonBindings(action);
    if (!bindings) return false;
    for (const ButtonBinding& b : *bindings) {
        bool down = false;
        switch (b.kind) {
        case ButtonBinding::Key:
            down = isKeyDown(b.code) && modifiersMet(b.extra);
            break;
        case ButtonBinding::MouseButton:
            down = (mouse->buttons & ~ignoredButtons & b.code) && modifiersMet(b.extra);
            break;
        case ButtonBinding::JoystickButton:
            down = getJoystick(b.extra)->isButtonDown(b.code);
            break;
        case ButtonBinding::JoystickAxis: {
            const AxisButton* record = axisButton(b.code);
            down = record && axisBeyond(*record);
            break;
        }
        }
        if (down) return true;
    }
    return false;
}

bool Input::isActionPressed(int action) const {
    const std::vector<ButtonBinding>* bindings = getButtonBindings(action);
    if (!bindings) return false;
    for (const ButtonBinding& b : *bindings) {
        bool pressed = false;
        switch (b.kind) {
        case ButtonBinding::Key:
            pressed = isKeyPressed(b.code) && modifiersMet(b.extra);
            break;
        case ButtonBinding::MouseButton:
            pressed = (mouse->pressed & b.code) && modifiersMet(b.extra);
            break;
        case ButtonBinding::JoystickButton:
            pressed = getJoystick(b.extra)->isButtonPressed(b.code);
            break;
        case ButtonBinding::JoystickAxis: {
            const AxisButton* record = axisButton(b.code);
            // An axis counts as pressed when it was not beyond its threshold at the last update
            // but is now.
            pressed = record && !record->active && axisBeyond(*record);
            break;
        }
        }
        if (pressed) return true;
    }
    return false;
}

bool Input::isActionReleased(int action) const {
    const std::vector<ButtonBinding>* bindings = getButtonBindings(action);
    if (!bindings) return false;
    for (const ButtonBinding& b : *bindings) {
        bool released = false;
        switch (b.kind) {
        case ButtonBinding::Key:
            // Release ignores modifiers, so letting go of a key after its modifier still counts.
            released = isKeyReleased(b.code);
            break;
        case ButtonBinding::MouseButton:
            released = mouse->released & b.code;
            break;
        case ButtonBinding::JoystickButton:
            released = getJoystick(b.extra)->isButtonReleased(b.code);
            break;
        case ButtonBinding::JoystickAxis: {
            const AxisButton* record = axisButton(b.code);
            released = record && record->active && !axisBeyond(*record);
            break;
        }
        }
        if (released) return true;
    }
    return false;
}

// Every binding adds to the sum rather than the largest winning: keys bound with scales 1 and -1,
// both held, give 0.
float Input::getActionValue(int action) const {
    if (action < 0 || size_t(action) >= valueBindings.size()) return 0.0f;
    float value = 0.0f;
    for (const ValueBinding& b : valueBindings[action]) {
        switch (b.kind) {
        case ValueBinding::Axis:
            value += getJoystick(b.device)->getAxis(b.code) * b.scale;
            break;
        case ValueBinding::Button:
            if (getJoystick(b.device)->isButtonDown(b.code)) value += b.scale;
            break;
        case ValueBinding::MouseMove:
            // code 0 reads dx, any other code dy.
            value += float(b.code == 0 ? mouse->dx : mouse->dy) * b.scale;
            break;
        case ValueBinding::Wheel:
            value += mouse->wheel * b.scale;
            break;
        case ValueBinding::HeldKey:
            if (isKeyDown(b.code)) value += b.scale;
            break;
        }
    }
    return value;
}

// ---- Bindings in INI files ----

bool Input::bindingFits(const ButtonBinding& binding) const {
    // Checks that a loaded code indexes inside the table its kind names; mouse masks index nothing
    // and always pass, unknown kinds fail.
    switch (binding.kind) {
    case ButtonBinding::Key:
        return binding.code < KeyCount;
    case ButtonBinding::MouseButton:
        return true;
    case ButtonBinding::JoystickButton:
        return binding.code < Joystick::MaxButtons;
    case ButtonBinding::JoystickAxis:
        return binding.code < axisButtons.size();
    default:
        return false;
    }
}

void Input::loadBindings(const INIFile& ini) {
    // Bindings are appended to those already present. Each value packs kind in bits 0 to 7, code
    // in 8 to 15 and extra in 16 to 23, as saveBindings writes it; because the parser keeps
    // repeated keys in this section, every line with one action name adds its own binding.
    for (const INIFile::Section::Entry& entry : ini.getSection(INIFile::InputSection).getEntries()) {
        if (!entry.key) continue; // a bare line names no action
        const uint32_t value = entry.value.getUnsigned();
        // Unknown names get the next free number through getAction.
        const unsigned action = getAction(entry.key);
        const ButtonBinding binding{uint8_t(value & 0xff), uint8_t(value >> 8 & 0xff),
                                    uint8_t(value >> 16 & 0xff)};
        // Files are outside input: a binding naming a key, button or record the tables do not
        // have is left out rather than read past them.
        if (!bindingFits(binding)) {
            std::printf("Warning: Invalid input binding %s = %u\n", entry.key, value);
            continue;
        }
        growActions(int(action));
        buttonBindings[action].push_back(binding);
    }
}

void Input::saveBindings(INIFile& ini) const {
    // addSection reuses an existing section and add appends, so saving twice into the same
    // document writes every binding twice.
    INIFile::Section& section = ini.addSection(INIFile::InputSection);
    for (size_t action = 0; action < buttonBindings.size(); ++action) {
        // An action without a name could not be read back: it is not written.
        const char* name = getActionName(unsigned(action));
        if (!name) continue;
        // Example: kind k with code 5 and extra 2 is saved as k + 1280 + 131072, which
        // loadBindings splits back into the same three bytes.
        for (const ButtonBinding& b : buttonBindings[action])
            section.add(name, INIFile::Value(uint32_t(b.kind + 256u * b.code + 65536u * b.extra)));
    }
}

// ---- Joysticks ----

int Input::addJoystick(Joystick* joystick, int index) {
    // A negative index appends the joystick with the next number; otherwise it takes that slot,
    // growing the list with nulls, and a different joystick already there is deleted.
    if (index < 0) {
        joystick->index = int32_t(joysticks.size());
        joysticks.push_back(joystick);
        return joystick->index;
    }
    if (size_t(index) >= joysticks.size()) joysticks.resize(size_t(index) + 1, nullptr);
    if (joysticks[index] != joystick) delete joysticks[index];
    joysticks[index] = joystick;
    joystick->index = index;
    return index;
}

Joystick* Input::getJoystick(int index) const {
    // Unknown numbers and empty slots give one shared empty joystick, so callers never get null.
    if (index >= 0 && size_t(index) < joysticks.size() && joysticks[index]) return joysticks[index];
    // Kept for the process; its destructor runs at exit.
    static Joystick empty(0, 0);
    return &empty;
}

void Input::updateJoysticks() {
    // Null slots left by growing the list are skipped.
    for (Joystick* joystick : joysticks)
        if (joystick) joystick->update();
}

} // namespace lumtar
