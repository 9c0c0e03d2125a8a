#pragma once
// What the game sees of a VR headset: a game-state component that draws the game's scene into
// the headset, and the tracked poses, controllers and hand joints it reads back.
//
// Poses and joints are seven floats: the rotation w, x, y, z, then the position x, y, z, in the
// play space (the tracking space, placed in the world by the play-space rotation and position).
// Pose 0 is the head, 1 the left hand's grip, 2 the right hand's grip; 3 to 5 stay the identity.

#include "lumtar/core/gamestate.h"
#include "lumtar/core/math.h"

#include <array>

namespace lumtar {
class Joystick;
class Scene;
} // namespace lumtar

class VRComponent : public lumtar::GameStateComponent {
public:
    static constexpr int PoseCount = 6;
    static constexpr int HandJointCount = 26;
    using Pose = std::array<float, 7>;

    // The clip range of the eye camera.
    virtual void setClipPlanes(float nearClip, float farClip) = 0;
    // The headset shows the game and has the input.
    virtual bool isFocused() const = 0;
    // A headset session can be had at all.
    virtual bool isAvailable() const = 0;
    // Pose n, 0 to 5; any other number reads the identity.
    virtual const float* getPose(int n) const = 0;
    // The controller of hand 1 (left) or 2 (right) as a joystick of the input; the input's shared
    // empty joystick for any other number or without controllers.
    virtual lumtar::Joystick* getController(int hand) const = 0;
    // Joint 0 to 25 of hand 1 (left) or 2 (right) as last tracked; zeros for any other hand or
    // joint.
    virtual Pose getHandJoint(int hand, int joint) const = 0;

    // The scene drawn for each eye; nothing is drawn while it is null.
    lumtar::Scene* scene = nullptr;
    lumtar::Quaternion playSpaceRotation;
    lumtar::vec3 playSpacePosition;

protected:
    using lumtar::GameStateComponent::GameStateComponent;
};
