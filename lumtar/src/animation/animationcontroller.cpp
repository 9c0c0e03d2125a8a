// The animation controller: layer records, playing actions, gaits, overlays and poses, the
// per-update cross-fade and retirement, and root motion.
//
// Sections: set-up and queries, records and primary layers, playing, update, root motion.

#include "lumtar/animation/animationcontroller.h"

#include "lumtar/animation/animation.h"
#include "lumtar/animation/animationstate.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumtar {

namespace {

// Pose slots above this are refused: a slot is a layer index offset, not a count of anything.
constexpr int MaxPoseSlot = 255;

// The rotation w of the way from the identity to q along the shorter arc.
Quaternion partialRotation(const Quaternion& q, float w) {
    // This is slerp from the identity to q. When q's w is negative, the sign flip on q's term
    // keeps the shorter arc. A w of 0 gives the identity and 1 gives q up to sign. Any q with |w|
    // at or above 1 is treated as the identity.
    float c = q.w;
    if (std::fabs(c) >= 1) return Quaternion();
    float theta = std::acos(std::fabs(c));
    if (theta == 0) return Quaternion();
    float s = std::sin(theta);
    float sign = c < 0 ? -1.0f : 1.0f;
    return Quaternion() * (std::sin((1 - w) * theta) / s) + q * (sign * std::sin(w * theta) / s);
}

// q multiplied with itself n times (n >= 0), by squaring.
Quaternion power(Quaternion q, int64_t n) {
    // Binary exponentiation: for n = 5 (binary 101), result picks up q and then q⁴. Powers of one
    // quaternion commute, so the order of products does not matter. An n of 0 gives the identity.
    Quaternion result;
    while (n > 0) {
        if (n & 1) result = result * q;
        q = q * q;
        n >>= 1;
    }
    return result;
}

} // namespace

// ---- set-up and queries ----

AnimationController::AnimationController() = default;
AnimationController::~AnimationController() = default;

// Everything is reset before the model check, so a null model or one without a skeleton leaves no
// state, and every later call returns early. The skeleton is copied, so posing never touches the
// model's own.
void AnimationController::setModel(const Model* model, AnimationBank* b, bool motion) {
    bank = b;
    state.reset();
    skeleton.reset();
    records.clear();
    idleLayer = currentLayer = lastStartedLayer = -1;
    currentAction = -1;
    primaryLayerCount = 2;
    if (!model || !model->getSkeleton()) return;
    skeleton = std::make_unique<Skeleton>(*model->getSkeleton());
    state = std::make_unique<AnimationState>(skeleton.get());
    rootMotion = motion;
    bindRoot(b);
}

// A root name missing from the skeleton falls back to bone 0. The rest rotations are only replaced
// when the rest pose covers that bone. The closing call only records each layer's current root
// sample.
void AnimationController::bindRoot(AnimationBank* b) {
    bank = b;
    if (!bank || !state || !skeleton || skeleton->getBoneCount() == 0) return;
    int index = skeleton->getBoneIndex(bank->getRootName());
    rootBone = index < 0 ? 0 : index;
    const Skeleton::RestPose* rest = skeleton->getRestPose();
    if (rest && rootBone < rest->boneCount) {
        rootRestRotation = normalise(matrixRotation(rest->localMatrices[size_t(rootBone)]));
        rootInverseRestRotation = normalise(matrixRotation(rest->inverseAbsolute[size_t(rootBone)]));
    }
    if (rootMotion) applyRootMotion(false);
}

// Calling setIdleAction again with the stored id picks a variant in the new group, or clears
// idleLayer when there is none.
void AnimationController::setGroup(int g) {
    group = g;
    const LayerRecord* idle = getLayerRecord(idleLayer);
    if (idleLayer >= 0 && idle && idle->action && !idle->action->inGroup(group)) setIdleAction(idleAction);
}

// Returns 0 with no current layer. Returns 1 when currentAction names no registered action, as
// after a movement change sets it to -1. Otherwise 3 when finished and 2 while it plays. The
// setters below act only in state 2.
int AnimationController::getActionState() const {
    if (!state || currentLayer < 0) return 0;
    if (!getActionName(currentAction)) return 1;
    return state->isFinished(currentLayer) ? 3 : 2;
}

float AnimationController::getProgress() const {
    return state && lastStartedLayer >= 0 && playing(lastStartedLayer) ? state->getProgress(lastStartedLayer)
                                                                       : 0;
}

float AnimationController::getWeight() const {
    return state && lastStartedLayer >= 0 && lastStartedLayer < state->getLayerCount()
               ? state->getWeight(lastStartedLayer)
               : 0;
}

// Movement speed scaled by the movement layers' summed weight: a speed of 3 with one movement
// layer at weight 0.5 gives 1.5.
float AnimationController::getAnimatedSpeed() const {
    if (!state) return 0;
    float sum = 0;
    for (int i = 0; i < std::min(primaryLayerCount, state->getLayerCount()); ++i)
        if (playing(i) && kindOf(i) == LayerKind::Movement) sum += state->getWeight(i);
    return movementSpeed * sum;
}

bool AnimationController::isBoneAnimated(const Bone* bone) const {
    return bone && isBoneAnimated(bone->getIndex());
}

// Only the current layer is consulted. A bone counts when that layer's map gives it a keyset.
bool AnimationController::isBoneAnimated(int bone) const {
    if (!state || currentLayer < 0 || !playing(currentLayer) || bone < 0 || bone >= skeleton->getBoneCount())
        return false;
    const uint8_t* map = state->getLayerBoneMap(currentLayer);
    return map && map[bone] != Animation::NoKeyset;
}

// ---- records and primary layers ----

const AnimationController::LayerRecord* AnimationController::getLayerRecord(int layer) const {
    return layer >= 0 && layer < int(records.size()) ? &records[size_t(layer)] : nullptr;
}

bool AnimationController::playing(int layer) const { return state && state->getAnimation(layer) != nullptr; }

// Layers without a record count as Action.
AnimationController::LayerKind AnimationController::kindOf(int layer) const {
    const LayerRecord* record = getLayerRecord(layer);
    return record ? record->kind : LayerKind::Action;
}

// Grows records to reach the layer. The last root samples are left as they were.
void AnimationController::setRecord(int layer, const AnimationBank::Action* action, LayerKind kind,
                                    ActionMode mode) {
    if (layer >= int(records.size())) records.resize(size_t(layer) + 1);
    LayerRecord& record = records[size_t(layer)];
    record.action = action;
    record.kind = kind;
    record.mode = mode;
}

void AnimationController::clearRecord(int layer) {
    if (layer < int(records.size())) setRecord(layer, nullptr, LayerKind::Action, ActionMode::Hold);
}

// A free layer inside the primary range is used as is. Otherwise the range grows by one and its
// new top index is returned. With 2 primaries both busy, layer 2 is opened and everything from 2
// up moves up one.
int AnimationController::allocatePrimaryLayer() {
    int layer = state->firstFreeLayer();
    if (layer < primaryLayerCount) return layer;
    int opened = primaryLayerCount;
    setPrimaryLayerCount(primaryLayerCount + 1);
    return opened;
}

// Layers above the primaries are moved up by d from the highest one down, so none is overwritten
// before it moves: with d = 1, 4 goes to 5, then 3 to 4, then 2 to 3. Lowering the count moves
// nothing.
void AnimationController::setPrimaryLayerCount(int count) {
    int d = count - primaryLayerCount;
    if (d > 0) {
        int last = std::max(int(records.size()), state->getLayerCount()) - 1;
        for (int i = last; i >= primaryLayerCount; --i) {
            if (i + d >= int(records.size())) records.resize(size_t(i + d) + 1);
            if (i < int(records.size())) {
                records[size_t(i + d)] = records[size_t(i)];
                records[size_t(i)] = LayerRecord();
            }
            state->swapLayers(i, i + d);
        }
    }
    primaryLayerCount = count;
}

void AnimationController::retire(int layer) {
    state->stopLayer(layer);
    clearRecord(layer);
}

// ---- playing ----

void AnimationController::play(int id, ActionMode mode, float speed, bool fadeIn) {
    if (!state) return;
    // When no variant exists, the id's name is printed if it is registered. The current layer is
    // dropped unless it is a movement layer; kindOf(-1) reads Action, so -1 stays -1.
    const AnimationBank::Action* a = bank ? bank->getAction(id, group) : nullptr;
    if (!a) {
        if (const char* name = getActionName(id)) std::printf("Missing animation %s\n", name);
        if (kindOf(currentLayer) != LayerKind::Movement || currentLayer < 0) currentLayer = -1;
        return;
    }
    if (mode == ActionMode::End && a->clip->getFrameCount() == 1)
        std::printf("Warning: Trying to play single frame action %s with ActionMode::End\n",
                    a->clip->getName());
    // When the same clip already plays as the current layer, only mode, looping and speed change;
    // it is not restarted.
    if (currentLayer >= 0 && state->getAnimation(currentLayer) == a->clip) {
        setRecord(currentLayer, records[size_t(currentLayer)].action, records[size_t(currentLayer)].kind,
                  mode);
        state->setLoop(currentLayer, mode == ActionMode::Loop);
        state->setSpeed(currentLayer, speed);
        currentAction = id;
        movementSpeed = 0;
        return;
    }
    int layer = allocatePrimaryLayer();
    currentLayer = layer;
    // With fadeIn the layer starts at weight 0 and update raises it; without fadeIn it starts at
    // full weight.
    state->play(a->clip, speed, BlendMode::Additive, fadeIn ? 0.0f : 1.0f, mode == ActionMode::Loop ? 1 : 0,
                -1, layer);
    lastStartedLayer = layer;
    setRecord(layer, a, LayerKind::Action, mode);
    // A negative speed starts from the end so it plays back to the start.
    if (speed < 0) state->setProgress(layer, 1);
    // Records the new layer's first root sample, so the next accumulation does not count the jump
    // from the clip's origin as motion.
    if (rootMotion) applyRootMotion(false);
    movementSpeed = 0;
    currentAction = id;
}

// The id is stored even when no variant exists, so setGroup can try it again. The first idle
// starts at full weight; later ones start at 0 and fade in as the lead.
void AnimationController::setIdleAction(int id) {
    if (!state) return;
    idleAction = id;
    const AnimationBank::Action* a = bank ? bank->getAction(id, group) : nullptr;
    if (!a) {
        idleLayer = -1;
        return;
    }
    if (idleLayer >= 0 && state->getAnimation(idleLayer) == a->clip) return;
    bool first = idleLayer < 0;
    int layer = allocatePrimaryLayer();
    idleLayer = layer;
    state->play(a->clip, 1, BlendMode::Additive, first ? 1.0f : 0.0f, 1, -1, layer);
    setRecord(layer, a, LayerKind::Idle, ActionMode::Loop);
    // Each newly started idle adds its clip's root start to the offset and rotation.
    idleRootOffset += a->rootStart;
    idleRootRotation = idleRootRotation * a->rootStartRotation;
}

// An unchanged speed does nothing. Without a matching action, a movement current layer is let go,
// and the cross-fade then hands over to the idle.
void AnimationController::setMovementSpeed(float v) {
    if (!state || v == movementSpeed) return;
    movementSpeed = v;
    const AnimationBank::Action* a = bank ? bank->findBySpeed(v, group) : nullptr;
    if (!a) {
        if (currentLayer >= 0 && kindOf(currentLayer) == LayerKind::Movement) currentLayer = -1;
    } else if (!(currentLayer >= 0 && state->getAnimation(currentLayer) == a->clip)) {
        float p = 0;
        bool found = false;
        // An existing movement layer already playing the action becomes current again. Otherwise
        // the progress of another playing movement layer is kept, so the new gait starts in step
        // with it.
        for (int i = 0; i < int(records.size()) && !found; ++i) {
            if (records[size_t(i)].kind != LayerKind::Movement || !playing(i)) continue;
            if (records[size_t(i)].action == a) {
                currentLayer = i;
                found = true;
            } else {
                p = state->getProgress(i);
            }
        }
        if (!found && p >= 0) {
            // A movement layer that never gained weight is stopped rather than left to pile up.
            if (currentLayer >= 0 && kindOf(currentLayer) == LayerKind::Movement && playing(currentLayer) &&
                state->getWeight(currentLayer) == 0)
                state->stopLayer(currentLayer);
            int layer = allocatePrimaryLayer();
            currentLayer = layer;
            state->play(a->clip, 1, BlendMode::Additive, 0, 1, -1, layer);
            if (p > 0) state->setProgress(layer, p);
            setRecord(layer, a, LayerKind::Movement, ActionMode::Loop);
            if (rootMotion) applyRootMotion(false);
        }
    }
    currentAction = -1;
    // Every movement layer is rescaled to the new speed: asking 3 of a clip whose root speed is
    // 1.5 plays it at 2.
    for (int i = 0; i < int(records.size()); ++i) {
        const LayerRecord& r = records[size_t(i)];
        if (playing(i) && r.kind == LayerKind::Movement && r.action && r.action->speed != 0)
            state->setSpeed(i, v / r.action->speed);
    }
}

// The state picks the layer. If it falls inside the primary range, the primary count is lowered to
// that layer.
void AnimationController::playOverlay(int id, ActionMode mode, float speed, bool fadeIn, bool additive) {
    if (!state) return;
    const AnimationBank::Action* a = bank ? bank->getAction(id, group) : nullptr;
    if (!a) return;
    int layer = state->play(a->clip, speed, additive ? BlendMode::Additive : BlendMode::Blend,
                            fadeIn ? 0.0f : 1.0f, mode == ActionMode::Loop ? 1 : 0, -1, -1);
    setRecord(layer, a, LayerKind::Overlay, mode);
    if (layer < primaryLayerCount) primaryLayerCount = layer;
}

// Slot 0 to 255 counts from the first layer above the primaries. A pose already playing there only
// takes the new progress and weight, and id is then ignored. A new one plays at speed 0, so it
// holds the given progress.
void AnimationController::setPose(int id, int slot, float progress, float weight, bool additive) {
    if (!state || slot < 0 || slot > MaxPoseSlot) return;
    int layer = slot + primaryLayerCount;
    if (playing(layer)) {
        state->setProgress(layer, progress);
        state->setWeight(layer, weight);
        return;
    }
    const AnimationBank::Action* a = bank ? bank->getAction(id, group) : nullptr;
    if (!a) return;
    state->play(a->clip, 0, additive ? BlendMode::Additive : BlendMode::Blend, weight, 0, -1, layer);
    state->setProgress(layer, progress);
    setRecord(layer, a, LayerKind::Pose, ActionMode::Hold);
}

void AnimationController::setSpeed(float speed) {
    if (getActionState() == 2) state->setSpeed(currentLayer, speed);
}

void AnimationController::setWeight(float weight) {
    if (getActionState() == 2) state->setWeight(currentLayer, weight);
}

void AnimationController::setProgress(float progress) {
    if (getActionState() != 2) return;
    state->setProgress(currentLayer, progress);
    // The root's change from the jump is taken into this step's deltas.
    if (rootMotion) applyRootMotion(true);
}

void AnimationController::clearFinishedAction() {
    if (kindOf(currentLayer) != LayerKind::Movement || currentLayer < 0) currentLayer = -1;
}

// Matches records whose kind is Pose or later in LayerKind's order and returns the lowest such
// layer. Unregistered ids give -1.
int AnimationController::findOverlay(int id) const {
    if (!getActionName(id)) return -1;
    for (int i = 0; i < int(records.size()); ++i) {
        const LayerRecord& r = records[size_t(i)];
        if (int(r.kind) >= int(LayerKind::Pose) && r.action && int(r.action->id) == id) return i;
    }
    return -1;
}

float AnimationController::getOverlayProgress(int id) const {
    int layer = findOverlay(id);
    return layer >= 0 && playing(layer) ? state->getProgress(layer) : 0;
}

float AnimationController::getOverlayWeight(int id) const {
    int layer = findOverlay(id);
    return layer >= 0 && playing(layer) ? state->getWeight(layer) : 0;
}

void AnimationController::setOverlaySpeed(int id, float speed) {
    int layer = findOverlay(id);
    if (layer >= 0 && playing(layer)) state->setSpeed(layer, speed);
}

// Every matching layer becomes a fading overlay, and update retires it at weight 0. Without fade
// its weight drops to 0 now, so the next update retires it.
void AnimationController::stopOverlay(int id, bool fade) {
    if (!state || !getActionName(id)) return;
    for (int i = 0; i < int(records.size()); ++i) {
        LayerRecord& r = records[size_t(i)];
        if (int(r.kind) < int(LayerKind::Pose) || !r.action || int(r.action->id) != id) continue;
        r.kind = LayerKind::FadingOverlay;
        if (!fade && i < state->getLayerCount()) state->setWeight(i, 0);
    }
}

void AnimationController::stopOverlays(bool fade) {
    if (!state) return;
    for (int i = 0; i < int(records.size()); ++i) {
        LayerRecord& r = records[size_t(i)];
        if (int(r.kind) < int(LayerKind::Pose)) continue;
        r.kind = LayerKind::FadingOverlay;
        if (!fade && i < state->getLayerCount()) state->setWeight(i, 0);
    }
}

// Every playing layer but the idle is retired and the idle is restored to full weight. The root
// samples are then re-recorded for what still plays.
void AnimationController::stopAll() {
    if (!state) return;
    for (int i = 0; i < state->getLayerCount(); ++i)
        if (i != idleLayer && playing(i)) retire(i);
    if (idleLayer >= 0 && playing(idleLayer)) state->setWeight(idleLayer, 1);
    currentLayer = -1;
    currentAction = -1;
    movementSpeed = 0;
    if (rootMotion) applyRootMotion(false);
}

// ---- update ----

void AnimationController::update(float dt, bool pose) {
    if (!state) return;
    // A NaN, infinite or negative step is treated as no time.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    // A fade time of 0 fades at once; it never divides into a non-number.
    float f = fadeTime > 0 ? dt / fadeTime : 1.0f;
    state->advance(dt, false);

    for (int i = 0; i < state->getLayerCount(); ++i) {
        // Finished layers are handled by mode. End lets go of a current non-movement layer, and
        // turns a non-current overlay into a fading one. PingPong reverses on every finish.
        // ReturnEnd and ReturnHold reverse once, then act as End or Hold when they finish again.
        if (!playing(i) || !state->isFinished(i) || i >= int(records.size())) continue;
        LayerRecord& r = records[size_t(i)];
        switch (r.mode) {
        case ActionMode::End:
            if (i == currentLayer && r.kind != LayerKind::Movement)
                currentLayer = -1;
            else if (i != currentLayer && r.kind == LayerKind::Overlay)
                r.kind = LayerKind::FadingOverlay;
            break;
        case ActionMode::PingPong:
            state->setSpeed(i, -state->getSpeed(i));
            break;
        case ActionMode::ReturnEnd:
            state->setSpeed(i, -state->getSpeed(i));
            r.mode = ActionMode::End;
            break;
        case ActionMode::ReturnHold:
            state->setSpeed(i, -state->getSpeed(i));
            r.mode = ActionMode::Hold;
            break;
        default:
            break;
        }
    }

    // Cross-fade: the lead takes over while the other primary layers keep their proportions.
    int retirementEnd = -1;
    // The lead is the current layer, or the idle when none is current. The sums stop at the first
    // playing layer of kind Pose or later.
    int lead = currentLayer >= 0 ? currentLayer : idleLayer;
    if (lead >= 0 && playing(lead)) {
        float w = std::min(state->getWeight(lead) + f, 1.0f);
        state->setWeight(lead, w);
        float sum = 0;
        for (int i = 0; i < state->getLayerCount(); ++i) {
            if (!playing(i)) continue;
            if (int(kindOf(i)) >= int(LayerKind::Pose)) break;
            sum += state->getWeight(i);
        }
        float g = sum - w;
        // With the others' total at (or rounded to) nothing there is nothing to scale.
        bool others = g > 1e-6f;
        // h rescales the others so all sum to 1: lead 0.6 with others 0.2 and 0.6 (g = 0.8) gives
        // h = 0.5, so 0.1 and 0.3. Once the lead reaches 1, h is 0.
        float h = w < 1 ? (others ? (1 - w) / g : 1.0f) : 0.0f;
        for (int i = 0; i < state->getLayerCount(); ++i) {
            if (!playing(i)) continue;
            if (int(kindOf(i)) >= int(LayerKind::Pose)) break;
            if (i == lead) continue;
            // With h at 0, each non-idle layer is zeroed and marked for retirement through
            // retirementEnd, the highest such index. The idle only drops to 0 and keeps playing.
            if (h != 0 || i == idleLayer) {
                if (others) state->setWeight(i, state->getWeight(i) * h);
            } else {
                state->setWeight(i, 0);
                retirementEnd = i;
                if (i == lastStartedLayer) {
                    lastStartedLayer = -1;
                    currentAction = -1;
                }
            }
        }
    }

    // Overlays above the retirement range move toward full weight and fading ones toward 0, each
    // by f.
    for (int i = retirementEnd + 1; i < state->getLayerCount(); ++i) {
        if (!playing(i)) continue;
        if (kindOf(i) == LayerKind::Overlay) state->fadeIn(f, i);
        if (kindOf(i) == LayerKind::FadingOverlay) state->fadeOut(f, i);
    }

    bool hasRoot = rootBone < skeleton->getBoneCount();
    // Root motion is measured from the advanced times before posing. The root bone's local
    // position and orientation are then zeroed, so its movement goes into the deltas instead of
    // the pose. The skeleton updates only when pose is set.
    if (rootMotion) {
        applyRootMotion(true);
        skeleton->resetPose();
        state->apply(false);
        if (hasRoot) {
            skeleton->getBone(rootBone)->setPosition({0, 0, 0});
            skeleton->getBone(rootBone)->setOrientation(Quaternion());
        }
        if (pose) skeleton->update();
    } else {
        skeleton->resetPose();
        state->apply(pose);
    }

    bool retired = false;
    // Zero-weight layers other than the idle and the current one are retired. Then a gap at i is
    // closed by moving a playing layer of kind up to Movement down from i + 1, together with its
    // record and the indices that point at it.
    for (int i = 0; i <= retirementEnd; ++i) {
        if (i == idleLayer) continue;
        if (i != currentLayer && playing(i) && state->getWeight(i) == 0) {
            retire(i);
            retired = true;
        }
        if (!playing(i) && playing(i + 1) && int(kindOf(i + 1)) <= int(LayerKind::Movement)) {
            state->swapLayers(i, i + 1);
            records[size_t(i)] = records[size_t(i + 1)];
            clearRecord(i + 1);
            if (lastStartedLayer == i) lastStartedLayer = -1;
            if (lastStartedLayer == i + 1) lastStartedLayer = i;
            if (currentLayer == i + 1) currentLayer = i;
            if (idleLayer == i + 1) idleLayer = i;
        }
    }
    // Fading overlays that reached weight 0 are retired.
    for (int i = retirementEnd + 1; i < state->getLayerCount(); ++i) {
        if (playing(i) && kindOf(i) == LayerKind::FadingOverlay && state->getWeight(i) == 0) {
            retire(i);
            retired = true;
        }
    }
    // Re-records root samples so the layers' changed positions do not count as motion next step.
    if (retired && rootMotion) applyRootMotion(false);
}

// ---- root motion ----

void AnimationController::updateRootMotion(bool accumulate) {
    if (rootMotion) applyRootMotion(accumulate);
}

void AnimationController::applyRootMotion(bool accumulate) {
    // Accumulating clears the deltas first, so they hold only this step's motion. Each playing
    // layer whose bone map drives the root bone contributes.
    if (!state || rootBone >= skeleton->getBoneCount()) return;
    if (accumulate) {
        rootPositionDelta = {0, 0, 0};
        rootRotationDelta = Quaternion();
    }
    for (int i = 0; i < state->getLayerCount(); ++i) {
        const uint8_t* map = state->getLayerBoneMap(i);
        if (!playing(i) || !map || map[rootBone] == Animation::NoKeyset) continue;
        const Animation* clip = state->getAnimation(i);
        int keyset = map[rootBone];
        vec3 p;
        Quaternion r;
        clip->samplePosition(keyset, state->getTime(i), 0, p);
        clip->sampleRotation(keyset, state->getTime(i), 0, r);
        if (i >= int(records.size())) records.resize(size_t(i) + 1);
        LayerRecord& record = records[size_t(i)];
        if (accumulate) {
            float w = state->getWeight(i);
            vec3 dp = p - record.lastRootPosition;
            Quaternion dq = r * record.lastRootRotation.conjugate();
            // Action layers add their full change. Other kinds are scaled by weight, and a
            // rotation change other than the identity is taken part of the way by partialRotation.
            if (record.kind != LayerKind::Action) {
                dp = dp * w;
                if (dq.w < 1) dq = partialRotation(dq, w);
            }
            // Wraps add whole cycles: a 2-unit cycle that wraps once forward sees dp of about
            // -1.9, and adding 2 leaves the 0.1 actually travelled at weight 1.
            int n = state->getLoopCount(i);
            if (n != 0 && record.action) {
                dp += record.action->rootOffset * (w * float(n));
                // A wrap in either direction adds or takes away whole turns of the cycle.
                const Quaternion& cycle = record.action->rootRotation;
                if (std::fabs(cycle.w) < 1)
                    dq = dq * (n > 0 ? power(cycle, n) : power(cycle.conjugate(), -int64_t(n)));
            }
            rootPositionDelta += rotate(rootRestRotation * r.conjugate(), dp);
            rootRotationDelta = rootRotationDelta * dq;
        }
        // The samples are updated even without accumulating; this is how the other calls record a
        // starting point.
        record.lastRootPosition = p;
        record.lastRootRotation = r;
    }
    // The rotation delta is conjugated by the root's rest rotation.
    if (accumulate) rootRotationDelta = rootRestRotation * rootRotationDelta * rootInverseRestRotation;
}

} // namespace lumtar
