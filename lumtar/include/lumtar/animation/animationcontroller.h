#pragma once
// Plays a model's actions on the controller's own copy of the model's skeleton: an idle action
// underneath, one current action (played, or a movement gait chosen by speed) cross-faded over
// it, and overlays and poses on top. With root motion on, the movement of the root bone is taken
// out of the clips each update as a position and a rotation delta, and the root is pinned at the
// origin so that the clips play in place.

#include "lumtar/animation/animationbank.h"
#include "lumtar/core/math.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumtar {

class AnimationState;
class Bone;
class Model;
class Skeleton;

class AnimationController {
public:
    enum class LayerKind : int32_t {
        Idle = 0,          // primary: the idle action
        Action = 1,        // primary: started by play
        Movement = 2,      // primary: a gait chosen by setMovementSpeed
        Pose = 3,          // weight set by the caller
        Overlay = 4,       // fades in to 1
        FadingOverlay = 5, // fades out to 0, then retired
    };

    struct LayerRecord {
        const AnimationBank::Action* action = nullptr;
        LayerKind kind = LayerKind::Action;
        ActionMode mode = ActionMode::Hold;
        vec3 lastRootPosition{0, 0, 0};
        Quaternion lastRootRotation;
    };

    AnimationController();
    AnimationController(const AnimationController&) = delete;
    AnimationController& operator=(const AnimationController&) = delete;
    ~AnimationController();

    // Copies the model's skeleton and makes a state on it; without a skeleton there is no state
    // and every operation below does nothing.
    void setModel(const Model* model, AnimationBank* bank, bool rootMotion = true);
    void bindRoot(AnimationBank* bank);
    Skeleton* getSkeleton() const { return skeleton.get(); }
    AnimationState* getState() const { return state.get(); }

    void setFadeTime(float seconds) { fadeTime = seconds; }
    void setGroup(int group);
    int getCurrentAction() const { return currentAction; }
    int getIdleAction() const { return idleAction; }
    // 0 no current layer, 1 a movement gait, 2 the played action runs, 3 it has finished.
    int getActionState() const;
    float getProgress() const;
    float getWeight() const;
    float getAnimatedSpeed() const;
    bool isBoneAnimated(const Bone* bone) const;
    bool isBoneAnimated(int bone) const;

    void play(int action, ActionMode mode, float speed = 1, bool fadeIn = true);
    void setIdleAction(int action);
    void setMovementSpeed(float speed);
    void playOverlay(int action, ActionMode mode, float speed = 1, bool fadeIn = true, bool additive = false);
    void setPose(int action, int slot, float progress, float weight, bool additive = false);
    void setSpeed(float speed);
    void setWeight(float weight);
    void setProgress(float progress);
    void clearFinishedAction();
    int findOverlay(int action) const;
    bool isOverlayPlaying(int action) const { return findOverlay(action) >= 0; }
    float getOverlayProgress(int action) const;
    float getOverlayWeight(int action) const;
    void setOverlaySpeed(int action, float speed);
    void stopOverlay(int action, bool fade = true);
    void stopOverlays(bool fade = true);
    void stopAll();
    // Advances, cross-fades, applies play modes at clip ends, retires silent layers and poses the
    // skeleton (updating it with pose set).
    void update(float dt, bool pose = true);

    void updateRootMotion(bool accumulate);
    void applyRootMotion(bool accumulate);
    const vec3& getRootPositionDelta() const { return rootPositionDelta; }
    const Quaternion& getRootRotationDelta() const { return rootRotationDelta; }

    // Layer bookkeeping, for tools and tests.
    int getIdleLayer() const { return idleLayer; }
    int getCurrentLayer() const { return currentLayer; }
    int getPrimaryLayerCount() const { return primaryLayerCount; }
    const LayerRecord* getLayerRecord(int layer) const;

private:
    bool playing(int layer) const;
    LayerKind kindOf(int layer) const;
    void setRecord(int layer, const AnimationBank::Action* action, LayerKind kind, ActionMode mode);
    void clearRecord(int layer);
    int allocatePrimaryLayer();
    void setPrimaryLayerCount(int count);
    void retire(int layer);

    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationState> state;
    AnimationBank* bank = nullptr;
    bool rootMotion = true;
    int32_t group = 0;
    int32_t idleAction = -1;
    int32_t currentAction = -1;
    float movementSpeed = 0;
    int32_t idleLayer = -1;
    int32_t currentLayer = -1;
    int32_t primaryLayerCount = 2;
    int32_t lastStartedLayer = -1;
    float fadeTime = 0.3f;
    int32_t rootBone = 0;
    vec3 idleRootOffset{0, 0, 0};
    vec3 rootPositionDelta{0, 0, 0};
    Quaternion idleRootRotation;
    Quaternion rootRotationDelta;
    Quaternion rootRestRotation;
    Quaternion rootInverseRestRotation;
    std::vector<LayerRecord> records;
};

} // namespace lumtar
