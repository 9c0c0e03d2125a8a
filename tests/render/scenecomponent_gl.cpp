// The scene component on the test's window: what it draws there, the graphs it falls back from,
// what a resize rebuilds, the scene clock and the camera's input.
#include "lumtar/render/scenecomponent.h"

#include "lumtar/animation/meshshapes.h"
#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/compositorbuffers.h"
#include "lumtar/render/compositorchain.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/shader.h"
#include "support/compositorfolder.h"
#include "support/drawtarget.h"
#include "support/fakeinput.h"
#include "support/glcontext.h"

#include <memory>
#include <string>

using namespace lumtar;
using test::CaptureStdout;

namespace {

// The screen size given to FrameBuffer and used for every read of the window.
constexpr int Width = 64, Height = 64;

// A graph that draws a half-size buffer and shows it, and one that never reaches the output.
const char* const graphs =
    "<compositor name='p'><buffer name='scene' size='0.5' format='RGBA8' depth='D24'/>"
    "<pass type='clear' target='scene' colour='#ff336699' depth='1'/><output name='scene'/></compositor>"
    "<compositor name='q'><input name='scene'/><pass type='quad' target='out' shader='show.frag'>"
    "<texture name='image' buffer='scene'/><state cull='none' depth='disabled'/></pass><output name='out'/>"
    "</compositor><graph name='half'><link a='p' b='q'/><link a='q' b='out'/></graph>"
    "<compositor name='loose'><pass type='clear' target='x' colour='0'/><output name='x'/><output name='y'/>"
    "</compositor><graph name='loose'><link a='loose' b='out'/></graph>"
    "<compositor name='fixed'><buffer name='b' size='16' format='R8'/><pass type='clear' target='b' "
    "colour='0'/>"
    "<pass type='clear' target='out' colour='0'/><output name='out'/></compositor>"
    "<graph name='fixed'><link a='fixed' b='out'/></graph>";

// Each test needs a GL context; the compositor definitions must load with an empty result from
// read before any component is made.
struct SceneComponents : ::testing::Test, test::CompositorFolder {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        FrameBuffer::setScreenSize(Width, Height);
        EXPECT_EQ(read(graphs), "");
    }
    void TearDown() override { index({}); }

    Camera camera{60, 1, 0.1f, 100};
};

// Reads the AutoTime value from the queue's auto variables, taking the first float that data
// points to.
float timeOf(RenderQueue& queue) {
    int elements = 0, count = 0;
    const void* data = nullptr;
    queue.getState().getAutoVariables()->getValue(AutoTime, elements, count, data);
    return *static_cast<const float*>(data);
}

} // namespace

TEST_F(SceneComponents, WithoutAGraphTheWindowIsClearedAndTheSceneDrawnOverIt) {
    Camera pixels;
    // The orthographic projection spans the window in pixels, so the 16-unit box at (32,32) covers
    // pixel 24 but not pixel 40.
    pixels.setProjection(Camera::Orthographic, 0, Width, Height, 0, -100, 100, 0, 0);
    auto flat = test::buildShader(test::flatShaderSource);
    auto red = test::flatMaterial(*flat, Colour(1, 0, 0, 1));
    test::MeshPointer box = test::holdMesh(MeshShapes::createBox({16, 16, 16}));
    DrawableMesh drawable(box.get(), nullptr, red.get(), 7);
    Scene scene;
    scene.getRoot()->createChild("box", {32, 32, -20})->attachDrawable(&drawable);
    SceneComponent component(&scene, &pixels, nullptr);
    // With no graph given, the chain uses the default graph and the given camera as its "default"
    // camera.
    EXPECT_EQ(component.getChain()->getGraph(), CompositorGraph::getDefault());
    EXPECT_EQ(component.getChain()->getCamera("default"), &pixels);
    component.update();
    component.draw();
    const test::Image image = test::readScreen(Width, Height);
    // The window may have no alpha channel to keep the clear colour's.
    EXPECT_EQ(image.rgba(2, 2) & 0xffffff00u, 0x00002000u);
    EXPECT_EQ(image.rgba(32, 32), 0xff0000ffu);
    EXPECT_EQ(image.rgba(24, 24), 0xff0000ffu);
    EXPECT_EQ(image.rgba(40, 40) & 0xffffff00u, 0x00002000u);
    // Drawing leaves the screen as the current framebuffer.
    EXPECT_EQ(FrameBuffer::current, &FrameBuffer::screen);
    scene.getRoot()->deleteChildren(false);
}

TEST_F(SceneComponents, AGraphThatDoesNotCompileLeavesTheChainThereWas) {
    CaptureStdout capture;
    // The loose compositor declares an output y that nothing links, so compiling fails and the
    // component falls back to the default chain, compiled and given the camera.
    SceneComponent component(nullptr, &camera, graph("loose"));
    EXPECT_EQ(capture.take(),
              "Error: Compositor chain not linked to output\nError: Failed to compile compositor graph");
    CompositorChain* fallback = component.getChain();
    EXPECT_EQ(fallback->getGraph(), CompositorGraph::getDefault());
    EXPECT_TRUE(fallback->isCompiled());
    EXPECT_EQ(fallback->getCamera("default"), &camera);

    EXPECT_TRUE(component.setCompositorGraph(graph("half")));
    CompositorChain* half = component.getChain();
    // The buffer size 0.5 is relative to the window: 64 / 2 = 32.
    EXPECT_EQ(half->getTarget("p", "scene")->width, Width / 2);
    EXPECT_EQ(half->getCamera("default"), nullptr); // whoever installs a graph gives it its cameras
    component.setCamera(&camera, false);
    // A failed graph returns false and keeps the half chain current.
    EXPECT_FALSE(component.setCompositorGraph(graph("loose")));
    EXPECT_EQ(component.getChain(), half);
    // A null graph goes back to the default chain, which gets the camera set just before.
    EXPECT_TRUE(component.setCompositorGraph(nullptr));
    EXPECT_EQ(component.getChain()->getGraph(), CompositorGraph::getDefault());
    EXPECT_EQ(component.getChain()->getCamera("default"), &camera);
    EXPECT_EQ(capture.stop(),
              "Error: Compositor chain not linked to output\nError: Failed to compile compositor graph");
}

TEST_F(SceneComponents, AResizeRebuildsTargetsSizedByTheWindow) {
    SceneComponent component(nullptr, &camera, graph("half"));
    CompositorChain* chain = component.getChain();
    const GLuint before = chain->getTarget("p", "scene")->colour[0].texture.name;
    component.draw();
    // After drawing, the texture registered under "scene" is the chain's buffer.
    const Texture* shown = CompositorBuffers::instance().getTexture("scene", 0);
    EXPECT_EQ(shown->name, before);

    CaptureStdout capture;
    const int32_t wide[2] = {1000, 500};
    // The same half buffer becomes 1000/2 by 500/2, that is 500 by 250, and the camera's aspect
    // becomes 1000/500 = 2.
    component.resize(wide);
    EXPECT_EQ(capture.take(), "Window resized to 1000x500 - rebuilding compositor targets\n");
    EXPECT_FLOAT_EQ(camera.aspect, 2.0f);
    ASSERT_EQ(component.getChain(), chain);
    const FrameBuffer* scene = chain->getTarget("p", "scene");
    EXPECT_EQ(scene->width, 500);
    EXPECT_EQ(scene->height, 250);
    // The old texture is deleted, and the registered texture's name is reset to 0.
    EXPECT_FALSE(glIsTexture(before));
    EXPECT_EQ(shown->name, 0u); // nothing shows the deleted texture

    // Minimised: nothing to rebuild, nor an aspect to take.
    const int32_t none[2] = {0, 0};
    // A zero size prints nothing, keeps the target and keeps the aspect at 2 rather than taking
    // 0/0.
    component.resize(none);
    EXPECT_EQ(capture.take(), "");
    EXPECT_EQ(chain->getTarget("p", "scene"), scene);
    EXPECT_FLOAT_EQ(camera.aspect, 2.0f);

    // Only graphs with buffers sized by the window are rebuilt.
    ASSERT_TRUE(component.setCompositorGraph(graph("fixed")));
    component.setCamera(&camera, false);
    const FrameBuffer* fixed = component.getChain()->getFrameBuffers().at(0);
    const int32_t tall[2] = {300, 600};
    component.resize(tall);
    EXPECT_EQ(capture.stop(), "");
    EXPECT_FLOAT_EQ(camera.aspect, 0.5f);
    EXPECT_EQ(component.getChain()->getFrameBuffers().at(0), fixed);
}

namespace {

// A game for its clock, on a window and an input the test drives.
struct SceneClock : SceneComponents {
    void SetUp() override {
        SceneComponents::SetUp();
        fake.input.bindKey(0, Input::getKeyCode(0x11)); // W: forward
        fake.next();
        // With a game time of 3 and a frame time of 0.25, one update moves the scene time from 3
        // to 3.25.
        game.gameTime = 3;
        game.frameTime = 0.25f;
    }

    test::FakeInput fake{Width, Height};
    Game game{Width, Height, 32, false, 0};
};

} // namespace

TEST_F(SceneClock, PausingStopsTheShadersTimeButNotTheScene) {
    Scene scene;
    SceneNode* node = scene.getRoot()->createChild("n", {0, 0, 0});
    auto* component = new SceneComponent(&scene, &camera, nullptr);
    GameState state(1);
    state.addComponent(component);
    EXPECT_EQ(component->getSceneTime(), 3.0f);
    component->update();
    EXPECT_EQ(component->getSceneTime(), 3.25f);
    EXPECT_EQ(timeOf(component->getRenderQueue()), 3.25f);

    // While paused, neither the scene time nor the shaders' AutoTime advances, yet the node's new
    // position still reaches its derived matrix.
    state.setPaused(true);
    node->setPosition({1, 2, 3});
    component->update();
    EXPECT_EQ(component->getSceneTime(), 3.25f);
    EXPECT_EQ(timeOf(component->getRenderQueue()), 3.25f);
    EXPECT_EQ(node->getDerivedTransform().getTranslation(), vec3(1, 2, 3));
}

TEST_F(SceneClock, TheCameraFollowsTheInputOnlyWhenAskedToAndFree) {
    FPSCamera driven(60, 1, 0.1f, 100);
    auto* component = new SceneComponent(nullptr, &driven, nullptr);
    GameState state(1);
    state.addComponent(component);
    // W is held, but the camera was not made controllable, so it stays at the origin.
    fake.press(0x11);
    component->update();
    EXPECT_EQ(driven.getPosition(), vec3(0, 0, 0));

    component->setCamera(&driven, true);
    EXPECT_TRUE(component->isCameraControllable());
    // With the keys taken by the state, even a controllable camera stays put; once they are free,
    // W moves it towards negative z.
    state.inputTaken = GameState::KeysTaken;
    component->update();
    EXPECT_EQ(driven.getPosition(), vec3(0, 0, 0));
    state.inputTaken = 0;
    component->update();
    EXPECT_LT(driven.getPosition().z, 0.0f);

    // A plain Camera is not driven by input, so it is not controllable even when asked to be.
    component->setCamera(&camera, true); // not input-driven
    EXPECT_FALSE(component->isCameraControllable());
}
