#pragma once
// OpenXR sessions on the window's OpenGL context: the graphics binding is the platform's.

#include <openxr/openxr.h>

namespace lumtar {
class Window;
}

namespace lumtar::platform {

// xrCreateSession for the system with the binding of the window's OpenGL context, which must be
// current: here the Xlib binding of its GLX context. XR_ERROR_GRAPHICS_DEVICE_INVALID, without a
// call, when the context is not a GLX one (EGL: the offscreen driver, Wayland).
XrResult createXrSession(XrInstance instance, XrSystemId system, const Window& window, XrSession* session);

} // namespace lumtar::platform
