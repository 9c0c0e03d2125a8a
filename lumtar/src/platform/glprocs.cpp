// OpenGL function lookup through SDL, for the context SDL made current.
#include "platform/platform.h"

#include <SDL.h>

namespace lumtar::platform {

void* getGLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

} // namespace lumtar::platform
