// OpenXR's Xlib graphics binding, filled from the window's GLX handles.
#include "platform/xrsession.h"

#include "lumtar/core/window.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_XLIB
#include <openxr/openxr_platform.h>

// OpenXR structures are made the OpenXR way: their type named, everything else zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace lumtar::platform {

XrResult createXrSession(XrInstance instance, XrSystemId system, const Window& window, XrSession* session) {
    GLXBinding glx;
    if (!window.getGLXBinding(glx)) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    XrGraphicsBindingOpenGLXlibKHR binding{XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR};
    binding.xDisplay = static_cast<Display*>(glx.display);
    binding.visualid = glx.visualId;
    binding.glxFBConfig = static_cast<GLXFBConfig>(glx.fbConfig);
    binding.glxDrawable = GLXDrawable(glx.drawable);
    binding.glxContext = static_cast<GLXContext>(glx.context);
    XrSessionCreateInfo info{XR_TYPE_SESSION_CREATE_INFO};
    info.next = &binding;
    info.systemId = system;
    return xrCreateSession(instance, &info, session);
}

} // namespace lumtar::platform
