#pragma once
// The scene component: the game-state component that shows a scene in the window. Each update it
// lets its camera follow the input the earlier components left free, advances the scene's clock
// (stopped while the state is paused) and brings the scene's transforms up to date; each frame it
// flushes the debug geometry (which it shows in its scene in queue 10), runs its compiled
// compositor chain into the window and resets the render state; on a resize it
// fixes the camera's aspect and, when the graph has buffers sized by the window, compiles the
// chain again for the new size. A minimised window (0 x 0) changes neither.
//
// The chain always exists: a graph that cannot be compiled leaves the chain there was, else the
// default graph's. The component owns its chain and render queue; the scene and the camera stay
// with their owners. Editors reach the chain through its slot and may put a chain of their own
// there, which the component then draws and deletes.
//
// Update order 80, draw order 0, not kept on a state switch. Main thread only.

#include "lumtar/core/gamestate.h"

#include <memory>

namespace lumtar {

class Camera;
class CompositorChain;
class CompositorGraph;
class RenderQueue;
class Scene;

class SceneComponent : public GameStateComponent {
public:
    // Compiles the graph (null: the default graph) for the window and puts the camera in the
    // chain's "default" slot; the camera does not follow the input until setCamera asks it to.
    SceneComponent(Scene* scene, Camera* camera, CompositorGraph* graph);
    ~SceneComponent() override;
    SceneComponent(const SceneComponent&) = delete;
    SceneComponent& operator=(const SceneComponent&) = delete;

    void update() override;
    void draw() override;
    void resize(const int32_t* size) override;

    // The camera of the chain's "default" slot; with `control` an input-driven camera follows the
    // input from the next update.
    void setCamera(Camera* camera, bool control);
    // A new chain of the graph compiled for the window, or of the default graph for null. When
    // the graph does not compile, "Error: Failed to compile compositor graph" is printed (without
    // a line end) and the chain stays as it was (the default one when there was none): false.
    bool setCompositorGraph(CompositorGraph* graph);

    Scene* getScene() const { return scene; }
    Camera* getCamera() const { return camera; }
    bool isCameraControllable() const { return controllable; }
    CompositorChain* getChain() const { return chain; }
    // Where the chain is kept, for editors that replace it.
    CompositorChain** getChainSlot() { return &chain; }
    RenderQueue& getRenderQueue() { return *queue; }
    // Seconds of scene time, which shaders get as their time.
    float getSceneTime() const { return sceneTime; }

private:
    Scene* scene;
    CompositorChain* chain = nullptr;
    std::unique_ptr<RenderQueue> queue;
    Camera* camera;
    bool controllable = false;
    float sceneTime = 0;
};

} // namespace lumtar
