// GL error names, the error check and the entry point loader, driven through made-up drivers.
#include "core/glload.h"
#include "lumtar/core/gl.h"
#include "support/capture.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace lumtar;

// Each code from 1280 to 1285 has its own name and 0 reads "No Error"; 1286 and 0x0507 (1287) lie
// past that run and get the shared "Unknown error".
TEST(GLErrors, Names) {
    struct Case {
        uint32_t code;
        const char* name;
    } cases[] = {{0, "No Error"},          {1280, "Invalid Enum"},
                 {1281, "Invalid Value"},  {1282, "Invalid Operation"},
                 {1283, "Stack Overflow"}, {1284, "Stack Underflow"},
                 {1285, "Out Of Memory"},  {1286, "Unknown error"},
                 {0x0507, "Unknown error"}};
    for (const Case& c : cases) EXPECT_STREQ(getGLErrorName(c.code), c.name) << c.code;
}

namespace {
// A driver whose error queue is scripted by the test.
const GLenum* pendingErrors = nullptr;
// Hands out the array entries in turn until it meets a zero, then keeps answering GL_NO_ERROR;
// pendingErrors must point at a zero-ended array before this is installed.
GLenum APIENTRY scriptedGetError() { return *pendingErrors ? *pendingErrors++ : GL_NO_ERROR; }
// Never reports GL_NO_ERROR, so only a bound inside checkGLErrors can stop its loop.
GLenum APIENTRY endlessGetError() { return GL_INVALID_OPERATION; }

// The default member initialiser copies glGetError before the constructor body replaces it, and
// the destructor puts it back, so a scripted driver never reaches later tests.
struct ErrorQueryOverride {
    PFNGLGETERRORPROC saved = glGetError;
    explicit ErrorQueryOverride(PFNGLGETERRORPROC query) { glGetError = query; }
    ~ErrorQueryOverride() { glGetError = saved; }
};
} // namespace

// One line per pending error in the order the driver gives them; the code 1286 has no name here,
// and the closing GL_NO_ERROR ends the loop without printing.
TEST(GLErrors, CheckPrintsEachPendingErrorInOrder) {
    const GLenum errors[] = {GL_INVALID_VALUE, GL_INVALID_FRAMEBUFFER_OPERATION, GL_NO_ERROR};
    pendingErrors = errors;
    ErrorQueryOverride query(scriptedGetError);
    test::CaptureStdout capture;
    checkGLErrors("lumtar/src/scene/texture", 42);
    EXPECT_EQ(capture.text(), "OpenGL Error Invalid Value: lumtar/src/scene/texture:42\n"
                              "OpenGL Error Unknown error: lumtar/src/scene/texture:42\n");
}

// A lost context can answer errors for ever; the check still ends.
TEST(GLErrors, CheckEndsOnEndlessErrors) {
    // Two GL_CONTEXT_LOST answers in a row give a single line. The inner scope restores glGetError
    // before the next override saves it.
    const GLenum lost[] = {GL_CONTEXT_LOST, GL_CONTEXT_LOST, GL_NO_ERROR};
    pendingErrors = lost;
    {
        ErrorQueryOverride query(scriptedGetError);
        test::CaptureStdout capture;
        checkGLErrors("a.cpp", 1);
        EXPECT_EQ(capture.text(), "OpenGL Error Unknown error: a.cpp:1\n");
    }
    ErrorQueryOverride query(endlessGetError);
    test::CaptureStdout capture;
    checkGLErrors("b.cpp", 2);
    const std::string text = capture.text();
    // The first answer must be printed, and the output may hold at most 16 lines however long the
    // driver keeps answering.
    EXPECT_EQ(text.find("OpenGL Error Invalid Operation: b.cpp:2\n"), 0u);
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 16);
}

TEST(GLErrors, CheckWithoutEntryPointsDoesNothing) {
    // With a null glGetError the check must return without calling it or printing.
    ErrorQueryOverride query(nullptr);
    test::CaptureStdout capture;
    checkGLErrors("c.cpp", 3);
    EXPECT_EQ(capture.text(), "");
}

// The path is cut at "lumtar/src/" even when an earlier "src/" exists; "src/" is the fallback, and
// a bare file name comes back unchanged.
TEST(GLErrors, SourcePathIsRepositoryRelative) {
    struct Case {
        const char* file;
        const char* path;
    } cases[] = {{"/work/main/lumtar/src/scene/texture.cpp", "lumtar/src/scene/texture.cpp"},
                 {"/home/x/src/lumtar/src/framebuffer.cpp", "lumtar/src/framebuffer.cpp"},
                 {"/build/tree/src/main.cpp", "src/main.cpp"},
                 {"plain.cpp", "plain.cpp"}};
    for (const Case& c : cases) EXPECT_STREQ(sourcePath(c.file), c.path);
}

// Leading digits give major times ten plus minor, as "4.5 ..." gives 45; text not starting with a
// digit, empty text and null give 0.
TEST(GLLoader, ParsesVersions) {
    struct Case {
        const char* text;
        int version;
    } cases[] = {{"4.5 (Core Profile) Mesa 22.3.6", 45},
                 {"3.1 Mesa", 31},
                 {"1.4", 14},
                 {"OpenGL ES 3.2", 0},
                 {"", 0},
                 {nullptr, 0}};
    for (const Case& c : cases) EXPECT_EQ(parseGLVersion(c.text), c.version) << (c.text ? c.text : "null");
}

namespace {
// A driver that, like Mesa, answers an address for every name; only its version tells what exists.
const char* fakeVersion = "1.4";
// Ignores which string is asked for, so every version query reads fakeVersion.
const GLubyte* APIENTRY fakeGetString(GLenum) { return reinterpret_cast<const GLubyte*>(fakeVersion); }
void APIENTRY fakeFunction() {}
void* everyName(const char* name) {
    if (std::strcmp(name, "glGetString") == 0) return reinterpret_cast<void*>(fakeGetString);
    return reinterpret_cast<void*>(fakeFunction);
}
// A driver without the ARB alias of the active-texture call.
void* noArbNames(const char* name) { return std::strstr(name, "ARB") ? nullptr : everyName(name); }
} // namespace

TEST(GLLoader, EntryPointsFollowTheContextVersion) {
    fakeVersion = "1.4";
    EXPECT_FALSE(loadGLEntryPoints(everyName));
    EXPECT_EQ(glCreateShader, nullptr);
    EXPECT_EQ(glGenFramebuffers, nullptr);
    EXPECT_NE(glBlendFuncSeparate, nullptr);
    EXPECT_EQ(glBindBuffer, nullptr) << "1.5 buffers in a 1.4 context";

    fakeVersion = "3.0 fake";
    // At 3.0 the core glActiveTexture loads without its ARB alias, while 3.1 instancing and 4.0
    // per-buffer blending stay null.
    EXPECT_TRUE(loadGLEntryPoints(noArbNames));
    EXPECT_NE(glGenFramebuffers, nullptr);
    EXPECT_NE(glActiveTexture, nullptr);
    EXPECT_EQ(glDrawArraysInstanced, nullptr);
    EXPECT_EQ(glBlendFuncSeparatei, nullptr);

    // With the shader entry point loaded, a second initialisation is silent and succeeds.
    test::CaptureStdout capture;
    EXPECT_TRUE(initialiseGLExtensions());
    EXPECT_EQ(capture.text(), "");

    fakeVersion = "";
    // A version that parses to 0 fails and leaves even glGetError null, although the previous load
    // had set it.
    EXPECT_FALSE(loadGLEntryPoints(everyName));
    EXPECT_EQ(glGetError, nullptr);
}
