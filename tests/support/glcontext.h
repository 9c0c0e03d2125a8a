#pragma once
// One OpenGL context per test binary: a hidden SDL window with a current 4.x core context
// (SDL's offscreen driver on llvmpipe in CI). GL tests start with LUMTAR_REQUIRE_GL(), which
// fails the test when no context can be had: a GL test never passes by skipping.

#include <gtest/gtest.h>
#include <string>

struct SDL_Window;

namespace lumtar::test {

// Creates the context on first call; later calls make it current again. False with the reason
// in *error when no context can be created.
bool ensureGLContext(std::string* error = nullptr);

// A second context, current while it lives, as another window's would be (after
// ensureGLContext()); the binary's own is current again when it goes.
class OtherGLContext {
public:
    OtherGLContext();
    ~OtherGLContext();
    OtherGLContext(const OtherGLContext&) = delete;
    OtherGLContext& operator=(const OtherGLContext&) = delete;
    bool isCurrent() const { return context != nullptr; }

private:
    SDL_Window* window = nullptr;
    void* context = nullptr; // SDL_GLContext
};

// An OpenGL entry point of the current context, for tests that call GL themselves.
void* glProcAddress(const char* name);

// One integer of GL state (glGetIntegerv); -1 when GL writes nothing.
int glInteger(unsigned name);

} // namespace lumtar::test

#define LUMTAR_REQUIRE_GL()                                                                                  \
    do {                                                                                                     \
        std::string glError_;                                                                                \
        ASSERT_TRUE(lumtar::test::ensureGLContext(&glError_)) << "no OpenGL context: " << glError_;          \
    } while (0)
