/*
 * Drives the game through the X server as a user would. XTest fakes pointer motion, buttons and
 * keys on a display opened in the constructor, and the game window is found through SDL's current
 * GL window. Window pixels count y from the bottom, so moveTo and pointer flip using the window
 * height and its screen origin. Keys and buttons pressed through key and button are remembered in
 * sets and released by the destructor. When no usable display was opened, the methods that send
 * events return without sending anything.
 */
#include "support/xhand.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace lumtar::test {

namespace {

// Casts the stored display back to Xlib's Display.
Display* x(void* display) { return static_cast<Display*>(display); }

// The X window of the game's window (the one whose GL context is current).
::Window gameWindow() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Returns 0 when no window is current, SDL cannot describe it, or it is not an X11 window;
    // callers check for 0.
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

} // namespace

XHand::XHand() {
    Display* opened = XOpenDisplay(nullptr);
    if (!opened) {
        ADD_FAILURE() << "no X server (run under xvfb-run)";
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTest nothing can be faked, so the display is closed and left unset.
    if (!XTestQueryExtension(opened, &event, &error, &major, &minor)) {
        ADD_FAILURE() << "the X server has no XTest";
        XCloseDisplay(opened);
        return;
    }
    // A key held over many updates (walking) is one press, however slowly the updates run.
    XAutoRepeatOff(opened);
    display = opened;
}

XHand::~XHand() {
    if (!display) return;
    // Loops over copies, because key and button erase from the sets being walked.
    for (const unsigned long keysym : std::set<unsigned long>(keysDown)) key(keysym, false);
    for (const int number : std::set<int>(buttonsDown)) button(number, false);
    XCloseDisplay(x(display));
}

void XHand::sync() const { XSync(x(display), False); }

Point XHand::windowPosition() const {
    const ::Window window = gameWindow();
    EXPECT_NE(window, 0u) << "no game window on the x11 driver";
    if (!display || !window) return Point();
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    // Translating the window's 0,0 into root-window coordinates gives its top-left corner on the
    // screen.
    XTranslateCoordinates(x(display), window, DefaultRootWindow(x(display)), 0, 0, &rootX, &rootY, &child);
    return Point(rootX, rootY);
}

void XHand::moveOnScreen(int screenX, int screenY) {
    if (!display) return;
    // Screen -1 asks XTest for the screen the pointer is on; the sync makes the server handle the
    // motion before returning.
    XTestFakeMotionEvent(x(display), -1, screenX, screenY, CurrentTime);
    sync();
}

Point XHand::screenPointer() const {
    if (!display) return Point();
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    XQueryPointer(x(display), DefaultRootWindow(x(display)), &root, &child, &rootX, &rootY, &windowX,
                  &windowY, &mask);
    return Point(rootX, rootY);
}

Point XHand::screenSize() const {
    if (!display) return Point();
    return Point(DisplayWidth(x(display), DefaultScreen(x(display))),
                 DisplayHeight(x(display), DefaultScreen(x(display))));
}

void XHand::moveTo(Point pixel) {
    int height = 0;
    SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), nullptr, &height);
    const Point origin = windowPosition();
    // A window 600 high at screen 100,50: pixel 10,5 goes to 110, 50 + 600 - 5 = 645.
    moveOnScreen(origin.x + pixel.x, origin.y + height - pixel.y);
}

void XHand::moveBy(int dx, int dy) {
    const Point at = screenPointer();
    // dy counts upward as window pixels do, so it is subtracted on the screen, where y runs down.
    moveOnScreen(at.x + dx, at.y - dy);
}

Point XHand::pointer() const {
    int height = 0;
    SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), nullptr, &height);
    const Point at = screenPointer(), origin = windowPosition();
    // The inverse of moveTo: screen 110,645 in that window reads back as 10,5.
    return Point(at.x - origin.x, height - (at.y - origin.y));
}

void XHand::button(int number, bool down) {
    if (!display) return;
    XTestFakeButtonEvent(x(display), unsigned(number), down ? True : False, CurrentTime);
    sync();
    if (down)
        buttonsDown.insert(number);
    else
        buttonsDown.erase(number);
}

void XHand::quickClick(int number) {
    if (!display) return;
    // Press and release are both queued before a single sync and are not recorded in buttonsDown.
    XTestFakeButtonEvent(x(display), unsigned(number), True, CurrentTime);
    XTestFakeButtonEvent(x(display), unsigned(number), False, CurrentTime);
    sync();
}

void XHand::placeWindow(Point position, Point size) {
    const ::Window window = gameWindow();
    EXPECT_NE(window, 0u) << "no game window on the x11 driver";
    if (!display || !window) return;
    XMoveResizeWindow(x(display), window, position.x, position.y, unsigned(size.x), unsigned(size.y));
    sync();
}

void XHand::minimiseWindow(bool minimised) {
    const ::Window window = gameWindow();
    EXPECT_NE(window, 0u) << "no game window on the x11 driver";
    if (!display || !window) return;
    if (minimised) {
        XUnmapWindow(x(display), window);
        sync();
        return;
    }
    // Shown again, the window gets the keys back once it is on the screen.
    XMapWindow(x(display), window);
    XWindowAttributes attributes{};
    // Polls for up to 1000 round trips until the window is viewable, since X refuses focus to a
    // window that is not.
    for (int i = 0; i < 1000; ++i) {
        sync();
        if (XGetWindowAttributes(x(display), window, &attributes) && attributes.map_state == IsViewable)
            break;
    }
    XSetInputFocus(x(display), window, RevertToPointerRoot, CurrentTime);
    sync();
}

void XHand::key(unsigned long keysym, bool down) {
    if (!display) return;
    const KeyCode code = XKeysymToKeycode(x(display), KeySym(keysym));
    // On failure the assertion returns from key only, and nothing is sent.
    ASSERT_NE(code, 0) << "no key for keysym " << keysym;
    XTestFakeKeyEvent(x(display), code, down ? True : False, CurrentTime);
    sync();
    if (down)
        keysDown.insert(keysym);
    else
        keysDown.erase(keysym);
}

void XHand::type(const std::string& text) {
    if (!display) return;
    for (const char c : text) {
        // Printable ASCII keysyms equal their character codes, so the character is used as is; a
        // newline becomes Return.
        const KeySym keysym = c == '\n' ? XK_Return : KeySym(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(x(display), keysym);
        ASSERT_NE(code, 0) << "no key for '" << c << "'";
        // When the key's first symbol differs from the wanted one (for example, 'A' on the 'a'
        // key), Shift is held around the press.
        const bool shifted = XkbKeycodeToKeysym(x(display), code, 0, 0) != keysym;
        if (shifted) key(XK_Shift_L, true);
        key(keysym, true);
        key(keysym, false);
        if (shifted) key(XK_Shift_L, false);
    }
}

} // namespace lumtar::test
