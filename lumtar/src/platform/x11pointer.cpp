/*
 * Reads the pointer from the X server. SDL's window-manager info gives the X display and window,
 * and XQueryPointer returns coordinates relative to the window and to the root.
 */
#include "platform/x11pointer.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

namespace lumtar::platform {

bool queryX11Pointer(SDL_Window* window, Point& position, Point& screen) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned buttons = 0;
    // XQueryPointer returns false when the pointer is on a different screen from the window's.
    if (!XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, &x, &y,
                       &buttons))
        return false;
    position = Point(x, y);
    screen = Point(rootX, rootY);
    return true;
}

} // namespace lumtar::platform
