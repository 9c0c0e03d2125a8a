// Animation layers: playing, advancing with wrap or clamp, fades and applying to the skeleton.

#include "lumtar/animation/animationstate.h"

#include "lumtar/animation/animation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace lumtar {

namespace {

// The frame span getProgress divides by: frame count - 1, or the frame count itself for clips of
// one frame (or none), where frame count - 1 would divide by zero.
float progressSpan(const Animation* clip) {
    int n = clip ? clip->getFrameCount() : 0;
    return float(n > 1 ? n - 1 : n);
}

} // namespace

// Returns -1 for a null clip without touching the layers. A negative layer picks the first stopped
// slot, or appends one. Time and loopCount are reset, and changed is set so the next advance
// reports a change even when the layer is paused.
int AnimationState::play(const Animation* clip, float speed, BlendMode mode, float weight, int8_t loop,
                         int startBone, int layer) {
    if (!clip) return -1;
    if (layer < 0) layer = firstFreeLayer();
    ensureLayer(layer);
    Layer& l = layers[size_t(layer)];
    l.clip = clip;
    l.blendMode = mode;
    l.startBone = startBone;
    l.weight = weight;
    l.speed = speed;
    l.time = 0;
    // A negative loop takes the clip's own loop flag, zero turns looping off, and any positive
    // value turns it on.
    l.loop = loop < 0 ? clip->getLoop() : loop > 0;
    l.loopCount = 0;
    l.changed = true;
    // Without a skeleton the layer has no bone map.
    l.boneMap = skeleton ? clip->getBoneMap(*skeleton) : nullptr;
    return layer;
}

int AnimationState::addLayer() { return ensureLayer(firstFreeLayer()); }

// A layer whose clip is null counts as free, because stopLayer leaves the slot in place. When none
// is free, the current size is returned, so ensureLayer grows the list by exactly one.
int AnimationState::firstFreeLayer() const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (!layers[i].clip) return int(i);
    return int(layers.size());
}

int AnimationState::ensureLayer(int index) {
    // The list only grows and never shrinks. A negative index leaves it unchanged and is returned
    // as given.
    if (index >= int(layers.size())) layers.resize(size_t(index) + 1);
    return index;
}

void AnimationState::swapLayers(int i, int j) {
    if (i == j) return;
    // Grows to the larger index so both slots exist before the swap. Negative indices are not
    // checked.
    ensureLayer(std::max(i, j));
    std::swap(layers[size_t(i)], layers[size_t(j)]);
}

void AnimationState::stopLayer(int index) {
    // Only the clip is cleared. The slot and its other fields stay until play or firstFreeLayer
    // reuses it.
    if (index >= 0 && index < int(layers.size())) layers[size_t(index)].clip = nullptr;
}

// Returns the first layer matching both the clip and startBone. The same clip on another startBone
// counts as a different layer.
int AnimationState::findLayer(const Animation* clip, int startBone) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].clip == clip && layers[i].startBone == startBone) return int(i);
    return -1;
}

const Animation* AnimationState::getAnimation(int index) const {
    return index >= 0 && index < int(layers.size()) ? layers[size_t(index)].clip : nullptr;
}

int AnimationState::nextLayer(int i) const {
    // Scans active layers after i. Passing -1 (or any negative value) starts the scan at layer 0.
    for (size_t k = size_t(std::max(i + 1, 0)); k < layers.size(); ++k)
        if (layers[k].clip) return int(k);
    return -1;
}

void AnimationState::setWeight(int index, float weight) {
    // The index is not range-checked. changed is raised only when the value really differs, so
    // advance reports a change only for real edits.
    Layer& l = layers[size_t(index)];
    if (l.weight != weight) l.changed = true;
    l.weight = weight;
}

void AnimationState::setTime(int index, float frame) {
    Layer& l = layers[size_t(index)];
    if (l.time != frame) l.changed = true;
    l.time = frame;
}

// Scales progress by the last frame index. For a 10-frame clip, progress 0.5 gives time 4.5 and
// returns 9. The changed flag is left as is.
float AnimationState::setProgress(int index, float progress) {
    Layer& l = layers[size_t(index)];
    int n = l.clip ? l.clip->getFrameCount() : 0;
    float last = float(std::max(n - 1, 0)); // a clip without frames has no last frame either
    l.time = last * progress;
    return last;
}

float AnimationState::getProgress(int index) const {
    const Layer& l = layers[size_t(index)];
    float span = progressSpan(l.clip);
    return span > 0 ? l.time / span : 0.0f;
}

// Out-of-range or stopped layers count as finished, and looping layers never finish.
bool AnimationState::isFinished(int index) const {
    if (index < 0 || index >= int(layers.size())) return true;
    const Layer& l = layers[size_t(index)];
    if (!l.clip) return true;
    if (l.loop) return false;
    // An exact comparison works because wrapOrClamp stores exactly float(n) when it clamps the
    // end. A forward layer therefore finishes at frame count n, not n - 1.
    if (l.time == float(l.clip->getFrameCount()) && l.speed > 0) return true;
    if (l.time == 0 && l.speed < 0) return true;
    return false;
}

// Returns true while weight is still below 1 after the step. For example, weight 0.8 plus 0.3 is
// capped at 1 and returns false.
bool AnimationState::fadeIn(float amount, int index) {
    Layer& l = layers[size_t(index)];
    bool more = l.weight + amount < 1;
    float w = std::min(l.weight + amount, 1.0f);
    if (w != l.weight) l.changed = true;
    l.weight = w;
    return more;
}

// Returns true while weight stays above 0. For example, 0.2 - 0.05 leaves 0.15 and returns true.
bool AnimationState::fadeOut(float amount, int index) {
    Layer& l = layers[size_t(index)];
    bool more = l.weight - amount > 0;
    float w = std::max(l.weight - amount, 0.0f);
    if (w != l.weight) l.changed = true;
    l.weight = w;
    return more;
}

// A looping clip wraps time by floor division, so both directions land in [0, n). With n = 10,
// time 23.5 gives loopCount 2 and time 3.5, and time -2 gives loopCount -1 and time 8.
void AnimationState::wrapOrClamp(Layer& l) {
    int n = l.clip->getFrameCount();
    if (l.loop && n != 0) {
        // Wrap counts beyond int range come only from absurd steps; they are clamped, not overflowed.
        double q = std::floor(double(l.time / float(n)));
        q = std::clamp(q, double(INT_MIN), double(INT_MAX));
        l.loopCount = int32_t(q);
        // The product is taken in 64 bits, so n times a clamped loopCount cannot overflow int.
        l.time = l.time - float(int64_t(n) * int64_t(l.loopCount));
    } else {
        if (l.time < 0) l.time = 0;
        // Non-looping clips, and looping clips with no frames, are clamped to [0, n].
        if (l.time > float(n)) l.time = float(n);
    }
}

// Each active layer moves by speed × clip rate × dt frames. The method reports whether any layer
// moved or had a pending setter change. With apply set, it returns apply(true)'s result instead.
bool AnimationState::advance(float dt, bool apply) {
    if (layers.empty()) return false;
    // A step that is not a number (a broken clock) moves nothing instead of poisoning every time.
    if (!std::isfinite(dt)) dt = 0;
    bool any = false;
    for (Layer& l : layers) {
        if (!l.clip) continue;
        bool changed = l.changed;
        if (l.speed != 0) {
            float old = l.time;
            l.time = l.time + l.speed * l.clip->getRate() * dt;
            // A non-finite result (a huge speed or rate) keeps the previous time.
            if (!std::isfinite(l.time)) l.time = old;
            wrapOrClamp(l);
            changed = changed || l.time != old;
        } else {
            // A paused layer reports no wraps.
            l.loopCount = 0;
        }
        // Cleared so a setter's change is reported by only one advance.
        l.changed = false;
        any = any || changed;
    }
    if (any && apply) return this->apply(true);
    return any;
}

// The step is in frames, with no speed or rate applied, and the changed flag is not raised.
void AnimationState::advanceFrames(float frames, int index) {
    Layer& l = layers[size_t(index)];
    if (!l.clip || !std::isfinite(frames)) return;
    l.time += frames;
    wrapOrClamp(l);
}

// Zero-weight layers are skipped unless they use Replace, which still reaches the skeleton. count
// sums what applyAnimation returns per layer.
bool AnimationState::apply(bool update) {
    int count = 0;
    if (skeleton) {
        for (const Layer& l : layers) {
            if (!l.clip || (l.weight == 0 && l.blendMode != BlendMode::Replace)) continue;
            count += skeleton->applyAnimation(l.clip, l.time, l.startBone, l.blendMode, l.weight, l.boneMap);
        }
    }
    if (!update) return count > 0;
    // The skeleton is updated only when at least one layer was applied. skeleton is non-null here
    // because count stays 0 without it.
    return count > 0 ? skeleton->update() : false;
}

} // namespace lumtar
