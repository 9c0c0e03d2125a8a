#pragma once
// Animation clips: per-bone keysets of rotation, position and scale keys at integer frames, sampled
// at fractional frames. Keysets bind to bones by name; the binding for one skeleton pose is built
// once and cached in the clip as a bone map (one keyset index per bone, 255 for none).

#include "lumtar/core/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumtar {

class Skeleton;

template <class T> struct AnimationKey {
    int32_t frame;
    T value;
};

struct Keyset {
    static constexpr int MaxTarget = 63;
    char target[MaxTarget + 1] = {}; // bone name; longer names are cut to 63 characters
    std::vector<AnimationKey<Quaternion>> rotations;
    std::vector<AnimationKey<vec3>> positions;
    std::vector<AnimationKey<vec3>> scales;
};

class Animation {
public:
    // Bone maps hold keyset indices in one byte; this marks a bone the clip does not drive.
    static constexpr uint8_t NoKeyset = 255;

    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;
    ~Animation();

    int getKeysetCount() const { return int(keysets.size()); }
    const Keyset& getKeyset(int index) const { return keysets[size_t(index)]; }
    const char* getName() const { return name.c_str(); }
    void setName(const char* text) { name = text ? text : ""; }
    int getFrameCount() const { return frameCount; }
    float getRate() const { return rate; }
    void setRate(float r) { rate = r; }
    bool getLoop() const { return loop; }
    void setLoop(bool l) { loop = l; }

    int getKeysetIndex(const char* target) const;
    int addKeyset(const char* target);
    void addRotationKey(int keyset, int frame, const Quaternion& value);
    void addPositionKey(int keyset, int frame, const vec3& value);
    void addScaleKey(int keyset, int frame, const vec3& value);
    bool removeRotationKey(int keyset, int frame);
    bool removePositionKey(int keyset, int frame);
    bool removeScaleKey(int keyset, int frame);

    // Value of a channel at a frame; the hint (returned for the next call) only shortens the search.
    int sampleRotation(int keyset, float frame, int hint, Quaternion& out) const;
    int samplePosition(int keyset, float frame, int hint, vec3& out) const;
    int sampleScale(int keyset, float frame, int hint, vec3& out) const;

    // The map from the bones of a skeleton to keyset indices, cached per skeleton pose.
    const uint8_t* getBoneMap(const Skeleton& skeleton) const;
    // A new clip with the keys of frames first to last, moved to start at frame 0.
    static Animation* extract(const Animation* source, int first, int last);
    // Product over the keysets of how well the rotation at the last frame matches frame 0.
    float getLoopSimilarity() const;

private:
    struct BoneMap {
        std::unique_ptr<uint8_t[]> map;
        int32_t boneCount;
        int32_t poseKey;
    };

    std::vector<Keyset> keysets;
    std::string name;
    int32_t frameCount = 0;
    float rate = 0.0f;
    bool loop = true;
    mutable std::vector<BoneMap> boneMaps;
};

} // namespace lumtar
