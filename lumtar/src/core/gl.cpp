// OpenGL entry points: the process-wide pointers, their loader and the error check.
#include "lumtar/core/gl.h"

#include "core/glload.h"
#include "lumtar/core/glstate.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

namespace lumtar {

#define LUMTAR_GL_DEFINE(type, name, fetched, version) type name = nullptr;
LUMTAR_GL_ENTRY_POINTS(LUMTAR_GL_DEFINE)
#undef LUMTAR_GL_DEFINE

int parseGLVersion(const char* text) {
    if (!text) return 0;
    int major = 0, minor = 0;
    if (std::sscanf(text, "%d.%d", &major, &minor) != 2 || major < 1) return 0;
    return major * 10 + (minor > 9 ? 9 : minor);
}

bool loadGLEntryPoints(GLProcLookup lookup) {
    auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(lookup("glGetString"));
    const int version = getString ? parseGLVersion(reinterpret_cast<const char*>(getString(GL_VERSION))) : 0;
    auto fetch = [&](const char* name, int needed) { return version >= needed ? lookup(name) : nullptr; };
#define LUMTAR_GL_LOAD(type, name, fetched, needed) name = reinterpret_cast<type>(fetch(fetched, needed));
    LUMTAR_GL_ENTRY_POINTS(LUMTAR_GL_LOAD)
#undef LUMTAR_GL_LOAD
    // Core profiles drop the ARB alias of the active-texture call.
    if (!glActiveTexture)
        glActiveTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(fetch("glActiveTexture", 13));
    return glCreateShader != nullptr;
}

namespace {
int contextGeneration = 0;
} // namespace

int getGLContextGeneration() { return contextGeneration; }

bool initialiseGLExtensions() {
    // A new context holds none of the state or objects the engine made on an earlier one.
    ++contextGeneration;
    GLState::forget();
    if (glCreateShader) return true;
    std::printf("SETUP OPENGL EXTENSIONS\n");
    return loadGLEntryPoints(platform::getGLProcAddress);
}

const char* getGLErrorName(uint32_t code) {
    switch (code) {
    case GL_NO_ERROR:
        return "No Error";
    case GL_INVALID_ENUM:
        return "Invalid Enum";
    case GL_INVALID_VALUE:
        return "Invalid Value";
    case GL_INVALID_OPERATION:
        return "Invalid Operation";
    case GL_STACK_OVERFLOW:
        return "Stack Overflow";
    case GL_STACK_UNDERFLOW:
        return "Stack Underflow";
    case GL_OUT_OF_MEMORY:
        return "Out Of Memory";
    default:
        return "Unknown error";
    }
}

namespace {

// Prints the pending errors; the file is made repository-relative only when there is one, as
// finding its path costs more than asking GL.
void reportGLErrors(const char* file, bool fromCompiler, int line) {
    if (!glGetError) return;
    const char* shown = nullptr;
    // A lost context may report errors for ever; no real piece of GL work leaves this many.
    constexpr int maxErrors = 16;
    for (int i = 0; i < maxErrors; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        if (!shown) shown = fromCompiler ? sourcePath(file) : file;
        std::printf("OpenGL Error %s: %s:%d\n", getGLErrorName(error), shown, line);
        std::fflush(stdout);
        if (error == GL_CONTEXT_LOST) break;
    }
}

} // namespace

void checkGLErrors(const char* file, int line) { reportGLErrors(file, false, line); }

void checkGLErrorsInSource(const char* file, int line) { reportGLErrors(file, true, line); }

const char* sourcePath(const char* file) {
    const char* found = nullptr;
    for (const char* p = std::strstr(file, "/lumtar/src/"); p; p = std::strstr(p + 1, "/lumtar/src/"))
        found = p;
    if (!found)
        for (const char* p = std::strstr(file, "/src/"); p; p = std::strstr(p + 1, "/src/")) found = p;
    return found ? found + 1 : file;
}

} // namespace lumtar
