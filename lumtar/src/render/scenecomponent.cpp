// The scene component.
#include "lumtar/render/scenecomponent.h"

#include "lumtar/core/game.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/compositorchain.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/debuggeometry.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scene.h"

#include <cstdio>

namespace lumtar {

SceneComponent::SceneComponent(Scene* scene, Camera* camera, CompositorGraph* graph)
    : GameStateComponent(80, 0, 0), scene(scene), queue(std::make_unique<RenderQueue>()), camera(camera) {
    // Debug geometry goes to queue 10 with its depth test left as it is.
    if (scene) scene->addDebugGeometry(10, false);
    setCompositorGraph(graph);
    // When no chain existed, setCompositorGraph assigns one on each of its paths, so chain is set
    // here.
    chain->setCamera(camera);
    // Scene time starts at the game time and then grows only by unpaused frame times.
    if (Game* game = Game::getInstance()) sceneTime = game->getGameTime();
}

SceneComponent::~SceneComponent() { delete chain; }

void SceneComponent::setCamera(Camera* newCamera, bool control) {
    camera = newCamera;
    // Only a camera derived from CameraBase can be driven by input.
    controllable = control && dynamic_cast<CameraBase*>(camera);
    if (chain) chain->setCamera(camera);
}

bool SceneComponent::setCompositorGraph(CompositorGraph* graph) {
    // The current default camera is remembered so that a replacement default chain shows the same
    // view. A newly compiled chain gets no camera here.
    Camera* remembered = chain ? chain->getCamera("default") : nullptr;
    if (graph) {
        auto* compiled = new CompositorChain(graph);
        if (compiled->compile(FrameBuffer::screen.width, FrameBuffer::screen.height)) {
            delete chain;
            chain = compiled; // the caller gives it its cameras
            return true;
        }
        std::printf("Error: Failed to compile compositor graph");
        delete compiled;
        // When compiling fails, an existing chain is kept; without one, a default chain is built,
        // and false is returned in both cases.
        if (chain) return false;
        chain = CompositorChain::createDefault();
        if (remembered) chain->setCamera(remembered);
        return false;
    }
    delete chain;
    chain = CompositorChain::createDefault();
    if (remembered) chain->setCamera(remembered);
    return true;
}

void SceneComponent::update() {
    const int taken = owner ? owner->inputTaken : 0;
    if (auto* driven = controllable ? dynamic_cast<CameraBase*>(camera) : nullptr) {
        // Input kinds the owner has taken are left out. With keys taken, only mouse and wheel
        // input reach the camera.
        driven->update((taken & GameState::KeysTaken ? 0 : CameraBase::KeyboardInput) |
                       (taken & GameState::MouseTaken ? 0 : CameraBase::MouseInput) |
                       (taken & GameState::WheelTaken ? 0 : CameraBase::WheelInput));
    }
    const Game* game = Game::getInstance();
    const float frameTime = game ? game->getFrameTime() : 0.0f;
    // A paused owner freezes scene time, but the frame time still goes to the auto variables.
    if (!owner || !owner->paused) sceneTime += frameTime;
    if (scene) scene->update();
    queue->getState().getAutoVariables()->setTime(sceneTime, frameTime);
}

void SceneComponent::draw() {
    if (DebugGeometryManager* debug = DebugGeometryManager::instance) debug->flush();
    if (chain) chain->execute(scene, *queue);
    // The state is reset after the chain has drawn, so the next frame starts from default bindings
    // and the full screen target.
    queue->getState().reset();
}

void SceneComponent::resize(const int32_t* size) {
    const int width = size[0], height = size[1];
    // A minimised window has no aspect, and its targets are kept for when it comes back.
    if (width <= 0 || height <= 0 || !chain) return;
    // The aspect is updated on every valid resize, even when no targets are rebuilt.
    if (Camera* shown = chain->getCamera("default")) shown->setAspect(float(width) / float(height));
    const CompositorGraph* graph = chain->getGraph();
    // Only graphs whose buffers are sized relative to the window need their targets compiled
    // again.
    if (!graph || !graph->hasRelativeBuffers()) return;
    std::printf("Window resized to %dx%d - rebuilding compositor targets\n", width, height);
    chain->compile(width, height);
}

} // namespace lumtar
