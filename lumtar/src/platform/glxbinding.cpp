// The GLX handles of an SDL window's OpenGL context, for OpenXR's Xlib graphics binding.
//
// SDL's X11 driver makes GLX contexts (its SDL_GLContext is then the GLXContext itself) unless it
// was told to use EGL; every other driver here uses EGL. A current context that GLX knows as the
// window's own is therefore the proof that the handles are GLX ones.
#include "lumtar/core/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <GL/glx.h>

namespace lumtar {

bool SDLWindow::getGLXBinding(GLXBinding& binding) const {
    binding = GLXBinding();
    if (!window || !glContext || SDL_GL_GetCurrentContext() != glContext) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    const GLXContext context = glXGetCurrentContext();
    Display* display = glXGetCurrentDisplay();
    if (!context || context != static_cast<GLXContext>(glContext) || display != info.info.x11.display)
        return false;

    int configId = 0, screen = 0;
    if (glXQueryContext(display, context, GLX_FBCONFIG_ID, &configId) != Success ||
        glXQueryContext(display, context, GLX_SCREEN, &screen) != Success)
        return false;
    const int attributes[] = {GLX_FBCONFIG_ID, configId, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    if (!configs) return false;
    const GLXFBConfig config = count > 0 ? configs[0] : nullptr;
    XFree(configs);
    int visual = 0;
    if (!config || glXGetFBConfigAttrib(display, config, GLX_VISUAL_ID, &visual) != Success) return false;

    binding.display = display;
    binding.visualId = uint32_t(visual);
    binding.fbConfig = config;
    binding.drawable = glXGetCurrentDrawable();
    binding.context = context;
    return true;
}

} // namespace lumtar
