#pragma once
// The pointer of a window on SDL's x11 driver, asked of the X server itself.
//
// SDL keeps the pointer position its motion events last told it. A warp moves the server's
// pointer at once, but SDL learns of it only when the warp's motion event is pumped, so a read
// between the two would give the position before the warp. The server's own answer agrees with
// every warp and every movement of the hand the moment it is asked.

#include "lumtar/core/math.h"

struct SDL_Window;

namespace lumtar::platform {

// The pointer in the window's client area and on the screen (both y down) as the X server has it
// now; false when the window is not an X11 one or the pointer is on another screen.
bool queryX11Pointer(SDL_Window* window, Point& position, Point& screen);

} // namespace lumtar::platform
