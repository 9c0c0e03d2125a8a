// Animation clips: key insertion and removal, sampling with search hints, the per-pose bone-map
// cache, extraction of a frame range and the loop similarity measure.

#include "lumtar/animation/animation.h"

#include "lumtar/animation/skeleton.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace lumtar {

namespace {

// Guards appends to every clip's bone-map cache.
std::mutex boneMapLock;

template <class T> void insertKey(std::vector<AnimationKey<T>>& keys, int frame, const T& value) {
    if (keys.empty() || keys.back().frame < frame) {
        keys.push_back({frame, value});
        return;
    }
    auto it = std::lower_bound(keys.begin(), keys.end(), frame,
                               [](const AnimationKey<T>& k, int f) { return k.frame < f; });
    if (it->frame == frame)
        it->value = value;
    else
        keys.insert(it, {frame, value});
}

template <class T> bool removeKey(std::vector<AnimationKey<T>>& keys, int frame) {
    auto it = std::lower_bound(keys.begin(), keys.end(), frame,
                               [](const AnimationKey<T>& k, int f) { return k.frame < f; });
    if (it == keys.end() || it->frame != frame) return false;
    keys.erase(it);
    return true;
}

inline vec3 interpolate(const vec3& a, const vec3& b, float t) { return a + (b - a) * t; }
inline Quaternion interpolate(const Quaternion& a, const Quaternion& b, float t) { return slerp(a, b, t); }

// The channel's value at a frame: the hint is the key index a previous call returned; a hint
// that brackets the frame skips the search.
template <class T>
int sampleKeys(const std::vector<AnimationKey<T>>& keys, float frame, int hint, const T& fallback, T& out) {
    int n = int(keys.size());
    if (n == 0) {
        out = fallback;
        return 0;
    }
    if (n == 1) {
        out = keys[0].value;
        return 0;
    }
    int j;
    if (hint > 0 && hint < n && float(keys[size_t(hint - 1)].frame) <= frame &&
        frame <= float(keys[size_t(hint)].frame)) {
        j = hint;
    } else if (hint == 0 && frame <= float(keys[0].frame)) {
        out = keys[0].value;
        return 0;
    } else if (frame >= float(keys[size_t(n - 1)].frame)) {
        out = keys[size_t(n - 1)].value;
        return n;
    } else {
        auto it = std::upper_bound(keys.begin(), keys.end(), frame,
                                   [](float f, const AnimationKey<T>& k) { return f < float(k.frame); });
        j = int(it - keys.begin());
        if (j == 0) {
            out = keys[0].value;
            return 0;
        }
    }
    const AnimationKey<T>& a = keys[size_t(j - 1)];
    const AnimationKey<T>& b = keys[size_t(j)];
    float t = (frame - float(a.frame)) / float(b.frame - a.frame);
    out = interpolate(a.value, b.value, t);
    return j;
}

// Channel copy for extract: keys in [first, last] moved down by first, or one key at 0 holding
// the value at first when none lies in the range.
template <class T>
void extractKeys(const std::vector<AnimationKey<T>>& source, std::vector<AnimationKey<T>>& target, int first,
                 int last, const T& fallback) {
    for (const auto& key : source)
        if (key.frame >= first && key.frame <= last) target.push_back({key.frame - first, key.value});
    if (target.empty()) {
        T value;
        sampleKeys(source, float(first), 0, fallback, value);
        target.push_back({0, value});
    }
}

const Quaternion identityRotation;
const vec3 zeroPosition{0, 0, 0};
const vec3 unitScale{1, 1, 1};

} // namespace

Animation::~Animation() = default;

int Animation::getKeysetIndex(const char* target) const {
    if (!target) return -1;
    for (size_t i = 0; i < keysets.size(); ++i)
        // Targets keep 63 characters, so a longer name matches on those.
        if (std::strncmp(keysets[i].target, target, Keyset::MaxTarget) == 0) return int(i);
    return -1;
}

int Animation::addKeyset(const char* target) {
    keysets.emplace_back();
    if (target) std::strncpy(keysets.back().target, target, Keyset::MaxTarget);
    return int(keysets.size()) - 1;
}

void Animation::addRotationKey(int keyset, int frame, const Quaternion& value) {
    if (keyset < 0 || keyset >= getKeysetCount()) return;
    insertKey(keysets[size_t(keyset)].rotations, frame, value);
    frameCount = std::max(frameCount, frame);
}

void Animation::addPositionKey(int keyset, int frame, const vec3& value) {
    if (keyset < 0 || keyset >= getKeysetCount()) return;
    insertKey(keysets[size_t(keyset)].positions, frame, value);
    frameCount = std::max(frameCount, frame);
}

void Animation::addScaleKey(int keyset, int frame, const vec3& value) {
    if (keyset < 0 || keyset >= getKeysetCount()) return;
    insertKey(keysets[size_t(keyset)].scales, frame, value);
    frameCount = std::max(frameCount, frame);
}

bool Animation::removeRotationKey(int keyset, int frame) {
    return keyset >= 0 && keyset < getKeysetCount() && removeKey(keysets[size_t(keyset)].rotations, frame);
}

bool Animation::removePositionKey(int keyset, int frame) {
    return keyset >= 0 && keyset < getKeysetCount() && removeKey(keysets[size_t(keyset)].positions, frame);
}

bool Animation::removeScaleKey(int keyset, int frame) {
    return keyset >= 0 && keyset < getKeysetCount() && removeKey(keysets[size_t(keyset)].scales, frame);
}

int Animation::sampleRotation(int keyset, float frame, int hint, Quaternion& out) const {
    if (keyset < 0 || keyset >= getKeysetCount()) {
        out = identityRotation;
        return 0;
    }
    return sampleKeys(keysets[size_t(keyset)].rotations, frame, hint, identityRotation, out);
}

int Animation::samplePosition(int keyset, float frame, int hint, vec3& out) const {
    if (keyset < 0 || keyset >= getKeysetCount()) {
        out = zeroPosition;
        return 0;
    }
    return sampleKeys(keysets[size_t(keyset)].positions, frame, hint, zeroPosition, out);
}

int Animation::sampleScale(int keyset, float frame, int hint, vec3& out) const {
    if (keyset < 0 || keyset >= getKeysetCount()) {
        out = unitScale;
        return 0;
    }
    return sampleKeys(keysets[size_t(keyset)].scales, frame, hint, unitScale, out);
}

const uint8_t* Animation::getBoneMap(const Skeleton& skeleton) const {
    int32_t key = skeleton.getPoseKey();
    int boneCount = skeleton.getBoneCount();
    // Skeletons without a rest pose all key by their bone count, so such a map is only reused
    // when it matches this skeleton's bone names.
    bool verify = skeleton.getRestPose() == nullptr;
    auto build = [&](uint8_t* map) {
        for (int i = 0; i < boneCount; ++i) {
            int index = getKeysetIndex(skeleton.getBone(i)->getName());
            // Keysets past 254 cannot be told apart from "none" in a byte: they drive no bone.
            map[i] = index < 0 || index >= NoKeyset ? NoKeyset : uint8_t(index);
        }
    };
    std::unique_ptr<uint8_t[]> fresh;
    if (verify) {
        fresh.reset(new uint8_t[size_t(std::max(boneCount, 1))]);
        build(fresh.get());
    }
    std::lock_guard<std::mutex> lock(boneMapLock);
    for (const BoneMap& entry : boneMaps) {
        if (entry.poseKey != key || entry.boneCount != boneCount) continue;
        if (!verify || std::memcmp(entry.map.get(), fresh.get(), size_t(boneCount)) == 0)
            return entry.map.get();
    }
    if (!fresh) {
        fresh.reset(new uint8_t[size_t(std::max(boneCount, 1))]);
        build(fresh.get());
    }
    boneMaps.push_back({std::move(fresh), boneCount, key});
    return boneMaps.back().map.get();
}

Animation* Animation::extract(const Animation* source, int first, int last) {
    if (!source) return nullptr;
    Animation* clip = new Animation();
    clip->rate = source->rate;
    // A range that ends before it starts is empty: a clip of one frame, not a negative length.
    clip->frameCount = last > first ? last - first : 0;
    for (const Keyset& keyset : source->keysets) {
        clip->keysets.emplace_back();
        Keyset& copy = clip->keysets.back();
        std::memcpy(copy.target, keyset.target, sizeof(copy.target));
        extractKeys(keyset.rotations, copy.rotations, first, last, identityRotation);
        extractKeys(keyset.positions, copy.positions, first, last, zeroPosition);
        extractKeys(keyset.scales, copy.scales, first, last, unitScale);
    }
    return clip;
}

float Animation::getLoopSimilarity() const {
    float similarity = 1.0f;
    for (int i = 0; i < getKeysetCount(); ++i) {
        Quaternion a, b;
        sampleRotation(i, 0.0f, 0, a);
        sampleRotation(i, float(frameCount), 0, b);
        similarity *= dot(normalise(a), normalise(b));
    }
    return similarity;
}

} // namespace lumtar
