#pragma once
// The clips playing on one skeleton: an ordered list of layers, each with its clip, blend mode,
// weight, speed and current frame. Layers advance by elapsed time (wrapping or clamping at the
// ends) and are applied lowest index first, so later layers blend over or add to earlier ones.
// Weights are not normalised here; the animation controller does that.

#include "lumtar/animation/skeleton.h"

#include <cstdint>
#include <vector>

namespace lumtar {

class Animation;

class AnimationState {
public:
    struct Layer {
        const Animation* clip = nullptr; // null: the layer is free
        BlendMode blendMode = BlendMode::Replace;
        int32_t startBone = 0;
        float weight = 0;
        float speed = 1;
        float time = 0;
        bool loop = false;
        bool changed = false;
        int32_t loopCount = 0;
        const uint8_t* boneMap = nullptr; // owned by the clip
    };

    explicit AnimationState(Skeleton* skeleton) : skeleton(skeleton) {}

    Skeleton* getSkeleton() const { return skeleton; }
    int getLayerCount() const { return int(layers.size()); }

    // Plays a clip on a layer (-1: the first free one); loop 0 no, positive yes, negative the
    // clip's own flag. Returns the layer, -1 for a null clip.
    int play(const Animation* clip, float speed = 1, BlendMode mode = BlendMode::Replace, float weight = 1,
             int8_t loop = -1, int startBone = -1, int layer = -1);
    int addLayer();
    int firstFreeLayer() const;
    int ensureLayer(int index);
    void swapLayers(int i, int j);
    void stopLayer(int index);
    void clear() { layers.clear(); }
    int findLayer(const Animation* clip, int startBone) const;
    const Animation* getAnimation(int index) const;
    // The smallest index above i whose layer plays a clip; -1 when none.
    int nextLayer(int i) const;

    void setWeight(int index, float weight);
    float getWeight(int index) const { return layers[size_t(index)].weight; }
    void setSpeed(int index, float speed) { layers[size_t(index)].speed = speed; }
    float getSpeed(int index) const { return layers[size_t(index)].speed; }
    void setTime(int index, float frame);
    float getTime(int index) const { return layers[size_t(index)].time; }
    // Progress runs from 0 at frame 0 to 1 at frame count - 1. setProgress answers frame count - 1
    // (0 for a clip of one frame, whose time it sets to 0); getProgress measures a clip of one
    // frame against that frame so that progress stays finite.
    float setProgress(int index, float progress);
    float getProgress(int index) const;
    void setLoop(int index, bool loop) { layers[size_t(index)].loop = loop; }
    bool getLoop(int index) const { return layers[size_t(index)].loop; }
    BlendMode getBlendMode(int index) const { return layers[size_t(index)].blendMode; }
    int getLoopCount(int index) const { return layers[size_t(index)].loopCount; }
    const uint8_t* getLayerBoneMap(int index) const { return layers[size_t(index)].boneMap; }
    bool isFinished(int index) const;

    // True while weight + amount < 1 (fadeIn) or weight - amount > 0 (fadeOut).
    bool fadeIn(float amount, int index);
    bool fadeOut(float amount, int index);

    // Moves every layer on by dt seconds; true when any changed (or, with apply, what apply gives).
    bool advance(float dt, bool apply = true);
    void advanceFrames(float frames, int index);
    // Applies the layers to the skeleton; with update, true when the skeleton changed.
    bool apply(bool update = true);

private:
    void wrapOrClamp(Layer& layer);

    std::vector<Layer> layers;
    Skeleton* skeleton;
};

} // namespace lumtar
