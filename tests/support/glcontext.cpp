#include "support/glcontext.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"

#include <SDL.h>
#include <cstdlib>

namespace lumtar::test {

namespace {
// Kept until the process exits: deleting the context would unload the driver, and leak checks
// could no longer tell its allocations from ours.
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
std::string failure;
} // namespace

bool ensureGLContext(std::string* error) {
    if (context) {
        // Coming back from another context (a game's, a test's second one), the engine's objects
        // made there are not this context's: to the engine this is a new context.
        const bool returning = SDL_GL_GetCurrentContext() != context;
        SDL_GL_MakeCurrent(window, context);
        // Each test starts from what GL holds, whatever the one before did behind the engine.
        if (returning)
            lumtar::initialiseGLExtensions();
        else
            GLState::forget();
        return true;
    }
    if (!failure.empty()) {
        if (error) *error = failure;
        return false;
    }
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        failure = std::string("SDL_Init: ") + SDL_GetError();
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("lumtar tests", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window)
            failure = std::string("SDL_CreateWindow: ") + SDL_GetError();
        else if (!(context = SDL_GL_CreateContext(window)))
            failure = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
    }
    if (context && !lumtar::initialiseGLExtensions()) failure = "the context has no shader support";
    if (context && failure.empty()) {
        // Core profiles have no default vertex array object.
        GLuint vertexArray = 0;
        lumtar::glGenVertexArrays(1, &vertexArray);
        lumtar::glBindVertexArray(vertexArray);
    }
    if (!context || !failure.empty()) {
        if (failure.empty()) failure = "unknown";
        if (error) *error = failure;
        return false;
    }
    return true;
}

OtherGLContext::OtherGLContext() {
    window = SDL_CreateWindow("lumtar tests, other", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window) context = SDL_GL_CreateContext(window);
    if (context && SDL_GL_MakeCurrent(window, context) != 0) {
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (context) lumtar::initialiseGLExtensions();
}

OtherGLContext::~OtherGLContext() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    ensureGLContext();
}

void* glProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

int glInteger(unsigned name) {
    GLint value = -1;
    lumtar::glGetIntegerv(name, &value);
    return value;
}

} // namespace lumtar::test
