#pragma once
// The few services the engine core takes from the platform layer directly (the window, input and
// clock have their own interfaces).

namespace lumtar::platform {

// The address of an OpenGL function of the current context's driver, or null.
void* getGLProcAddress(const char* name);

// The PC set-1 scan code of an SDL scancode, +128 for an extended key; 0 when it has none.
int getScanCode(int sdlScancode);

} // namespace lumtar::platform
