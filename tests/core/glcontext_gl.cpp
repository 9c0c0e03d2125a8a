/*
 * Checks the offscreen context the GL tests depend on: skipped without GL, it fetches each entry
 * point by name, needs a major version of 4 or more, then clears to green and reads one pixel
 * back.
 */
#include "support/glcontext.h"

#include <GL/glcorearb.h>

// The test machines' offscreen context: a 4.x core context with working read-back.
TEST(GLContext, IsVersionFourAndReadsBack) {
    LUMTAR_REQUIRE_GL();
    auto getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(lumtar::test::glProcAddress("glGetIntegerv"));
    auto clearColor = reinterpret_cast<PFNGLCLEARCOLORPROC>(lumtar::test::glProcAddress("glClearColor"));
    auto clear = reinterpret_cast<PFNGLCLEARPROC>(lumtar::test::glProcAddress("glClear"));
    auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(lumtar::test::glProcAddress("glReadPixels"));
    GLint major = 0;
    getIntegerv(GL_MAJOR_VERSION, &major);
    EXPECT_GE(major, 4);
    clearColor(0.0f, 1.0f, 0.0f, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // Clearing to (0, 1, 0, 1) stores red 0, green 255 and alpha 255 as bytes; blue is left
    // unchecked.
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[3], 255);
}
