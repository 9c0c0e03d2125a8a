// The game's compositor graph "Main" (content/compositor/compositor.xml: the world into a buffer
// the size of the window, shown with a full-screen quad) against plain GL doing the same work:
//   - Compile: "Main" compiled into a chain for the window (MainCompile), against making and
//     deleting the one frame buffer it needs, an RGBA8 colour and a 24-bit depth texture, with
//     GL calls alone (RawFrameBuffer). Both finish GL at the end.
//   - Frame: the scene component drawing an empty scene through "Main" into the window
//     (MainFrame), against a raw frame doing what reaches the screen: clear the buffer, draw it
//     on the window with a textured quad (RawClearAndQuad). Both finish GL at the end.
// Engine / peer is the figure of interest.

#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/compositorchain.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/scenecomponent.h"
#include "lumtar/render/shader.h"
#include "lumtar/resource/resources.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int Width = 1280, Height = 720;

bool ensureContext() {
    static const bool made = [] {
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return lumtar::Game::create(Width, Height, 32, false, 60, 0) != nullptr && lumtar::glCreateShader;
    }();
    return made;
}

// The game's compositor file, read as the game reads it.
struct Content {
    lumtar::Resources resources;
    lumtar::CompositorGraph* main = nullptr;

    static Content& get() {
        static Content content;
        return content;
    }

private:
    Content() {
        resources.addPath(LUMTAR_CONTENT_DIR, false, nullptr);
        resources.addPath(LUMTAR_CONTENT_DIR "/compositor", false, nullptr);
        resources.loadResourceFile("compositor.xml");
        main = resources.graphs.find("Main");
    }
};

// ---- Compile ----

void MainCompile(benchmark::State& state) {
    if (!ensureContext()) return state.SkipWithError("no OpenGL context");
    lumtar::CompositorGraph* main = Content::get().main;
    if (!main) return state.SkipWithError("no graph \"Main\"");
    lumtar::CompositorChain chain(main);
    for (auto _ : state) {
        if (!chain.compile(Width, Height)) return state.SkipWithError("\"Main\" does not compile");
        lumtar::glFinish();
    }
}
BENCHMARK(MainCompile)->Unit(benchmark::kMicrosecond);

GLuint makeTexture(GLenum internalFormat, GLenum format, GLenum type) {
    using namespace lumtar;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), Width, Height, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

// A frame buffer of the window's size with an RGBA8 colour and a 24-bit depth texture.
struct RawTarget {
    GLuint frameBuffer = 0, colour = 0, depth = 0;

    RawTarget() {
        using namespace lumtar;
        colour = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        depth = makeTexture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
        glGenFramebuffers(1, &frameBuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~RawTarget() {
        using namespace lumtar;
        glDeleteFramebuffers(1, &frameBuffer);
        const GLuint textures[] = {colour, depth};
        glDeleteTextures(2, textures);
    }
};

void RawFrameBuffer(benchmark::State& state) {
    if (!ensureContext()) return state.SkipWithError("no OpenGL context");
    for (auto _ : state) {
        RawTarget target;
        lumtar::glFinish();
    }
    // The engine's caches must follow what these calls bound.
    lumtar::FrameBuffer::current = &lumtar::FrameBuffer::screen; // what GL has bound
}
BENCHMARK(RawFrameBuffer)->Unit(benchmark::kMicrosecond);

// ---- Frame ----

void MainFrame(benchmark::State& state) {
    if (!ensureContext()) return state.SkipWithError("no OpenGL context");
    lumtar::CompositorGraph* main = Content::get().main;
    if (!main) return state.SkipWithError("no graph \"Main\"");
    lumtar::Scene scene;
    lumtar::Camera camera;
    lumtar::SceneComponent component(&scene, &camera, main);
    if (component.getChain()->getGraph() != main) return state.SkipWithError("\"Main\" does not compile");
    for (auto _ : state) {
        component.draw();
        lumtar::glFinish();
    }
}
BENCHMARK(MainFrame)->Unit(benchmark::kMicrosecond);

const char* const quadVertex =
    "#version 330\nin vec2 vertex;\nout vec2 uv;\n"
    "void main() { uv = vertex * 0.5 + 0.5; gl_Position = vec4(vertex, 0.0, 1.0); }\n";
const char* const quadFragment = "#version 330\nuniform sampler2D image;\nin vec2 uv;\nout vec4 colour;\n"
                                 "void main() { colour = texture(image, uv); }\n";

struct RawFrame {
    RawTarget target;
    GLuint program = 0, vertexArray = 0, vertices = 0;

    RawFrame() {
        using namespace lumtar;
        program = glCreateProgram();
        for (auto [stage, source] :
             {std::pair{GL_VERTEX_SHADER, quadVertex}, std::pair{GL_FRAGMENT_SHADER, quadFragment}}) {
            const GLuint shader = glCreateShader(stage);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glBindAttribLocation(program, 0, "vertex");
        glLinkProgram(program);
        glUseProgram(program);
        const GLint unit = 0;
        glUniform1iv(glGetUniformLocation(program, "image"), 1, &unit);
        static const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &vertices);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    }
    ~RawFrame() {
        using namespace lumtar;
        glDeleteBuffers(1, &vertices);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteProgram(program);
    }

    void frame() {
        using namespace lumtar;
        glBindFramebuffer(GL_FRAMEBUFFER, target.frameBuffer);
        glViewport(0, 0, Width, Height);
        glClearColor(0.56f, 0.71f, 0.85f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, target.colour);
        glBindVertexArray(vertexArray);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }
};

void RawClearAndQuad(benchmark::State& state) {
    if (!ensureContext()) return state.SkipWithError("no OpenGL context");
    {
        RawFrame raw;
        for (auto _ : state) raw.frame();
    }
    // The engine's caches must follow what these calls bound.
    lumtar::Shader::current = nullptr;
    lumtar::FrameBuffer::current = &lumtar::FrameBuffer::screen; // what GL has bound
    lumtar::GLState::forget();
}
BENCHMARK(RawClearAndQuad)->Unit(benchmark::kMicrosecond);

} // namespace
