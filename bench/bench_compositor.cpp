// The game's compositor graph "Main" (content/compositor/compositor.xml: the world drawn straight
// into the window, what is held drawn over it on a cleared depth buffer) against plain GL doing
// the same work:
//   - Compile: "Main" compiled into a chain for the window (MainCompile). It makes no frame
//     buffer, so this is the engine's own work alone; GL is finished at the end.
//   - Frame: the scene component drawing an empty scene through "Main" into the window
//     (MainFrame), against a raw frame doing what reaches the screen: the window's colour and
//     depth cleared, then its depth again (RawClears). Both finish GL at the end.
// Engine / peer is the figure of interest.

#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/compositorchain.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/scenecomponent.h"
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

void RawClears(benchmark::State& state) {
    if (!ensureContext()) return state.SkipWithError("no OpenGL context");
    using namespace lumtar;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, Width, Height);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.56f, 0.71f, 0.85f, 1);
    glClearDepth(1);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClear(GL_DEPTH_BUFFER_BIT);
        glFinish();
    }
    // The engine's record of GL must follow what these calls set.
    FrameBuffer::current = &FrameBuffer::screen;
    GLState::forget();
}
BENCHMARK(RawClears)->Unit(benchmark::kMicrosecond);

} // namespace
