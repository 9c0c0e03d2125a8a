#pragma once
// The VR component over OpenXR: one instance and session on the window's OpenGL context, driven
// from the game state's update and draw.
//
// Start-up happens in the constructor; when it fails (no runtime, no headset, a missing
// extension ...) the reason is printed, the component stays unavailable and its update and draw
// do nothing, so the desktop game goes on. Each update follows the runtime's events (the session
// begins at READY, ends at STOPPING; EXITING, a pending loss or the instance's loss end the game);
// each draw sends one headset frame while the session runs, drawing both eyes through the
// compositor chain into the swapchain images while the headset shows the game.
//
// The component owns its chain, render queue, eye camera and frame buffer; the scene and the
// graph stay with their owners.
//
// Main thread only, with the window's OpenGL context current.

#include "lumtar/vr/vrcomponent.h"

#include <cstdint>
#include <memory>

namespace lumtar {
class Camera;
class CompositorChain;
class CompositorGraph;
class FrameBuffer;
class RenderQueue;
} // namespace lumtar

class OpenXR : public VRComponent {
public:
    // A null or empty name is "OpenXR Demo"; each eye is drawn through the graph (null: the
    // default graph), compiled at the size of the first view's images.
    OpenXR(const char* applicationName, lumtar::Scene* scene, lumtar::CompositorGraph* graph);
    ~OpenXR() override;

    void update() override;
    void draw() override;

    void setClipPlanes(float nearClip, float farClip) override;
    bool isFocused() const override;
    bool isAvailable() const override;
    const float* getPose(int n) const override;
    lumtar::Joystick* getController(int hand) const override;
    Pose getHandJoint(int hand, int joint) const override;

    // Instance, system, session, spaces and swapchains; false, with the reason printed and
    // nothing left behind, on any failure.
    bool initialise(const char* applicationName);
    // The game's action set, its actions for both hands, the hands' grip spaces and the bindings
    // of the controllers it knows, attached to the session; false when there are no actions.
    bool createActions();
    // A joint tracker per hand, when the runtime tracks hands.
    void createHandTrackers();
    // Stores the head's pose, the grips' and the hands' joints at the display time, each when the
    // runtime knows it.
    void locateControllers(int64_t displayTime);

    struct Xr; // the OpenXR objects

private:
    // Locates the views and draws each eye into its swapchains; false when the views could not
    // be located or an eye could not be drawn, which leaves the frame without a layer.
    bool drawEyes(int64_t displayTime);
    bool drawEye(size_t view);
    // Draws the scene through the chain from the eye camera into the frame buffer.
    void renderEye();
    // The runtime may work on the engine's context when it makes the session and the swapchains
    // and in the frame and image calls (begin, end, acquire, wait, release), and leave any of its
    // state changed: after each, nothing the engine knows of that state holds.
    void forgetGLState();
    // The right and then the left controller, added to the input.
    void addControllers();
    void syncActions();
    void destroyActions();
    void destroyXr();

    std::unique_ptr<Xr> xr;
    lumtar::CompositorChain* chain = nullptr;
    lumtar::RenderQueue* queue = nullptr;
    lumtar::Camera* camera = nullptr;
    lumtar::FrameBuffer* frameBuffer = nullptr;
    float poses[PoseCount][7];
    int32_t rightController = -1, leftController = -1;
};
