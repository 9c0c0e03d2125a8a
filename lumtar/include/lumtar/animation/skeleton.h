#pragma once
// Bone hierarchies of models. A skeleton is an ordered list of bones (parents before children), a
// rest pose shared with every copy of the skeleton, and one skin matrix per bone for drawing.
// Each bone holds its local transform twice, as a matrix and as components (position, orientation,
// scale relative to its rest matrix), and brings the stale view up to date only when it is read.
// `update` recomputes the absolute and skin matrices of changed bones and their descendants only.

#include "lumtar/core/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumtar {

class Animation;
class Skeleton;

// Who drives a bone.
enum class BoneControl : int32_t {
    Animated = 0, // written by a layer when the layer's mask reaches it directly
    Include = 1,  // written by a layer whenever its mask reaches it, also below an Exclude bone
    Exclude = 2,  // never written; cuts Animated descendants out of layers starting above it
    Held = 3,     // never written, not reset: game code steers it
    External = 4, // never written, not reset: its absolute transform is set from outside
};

// How sampled keys combine with what a bone already holds.
enum class BlendMode : int32_t {
    Replace = 0,  // keys blended from the rest pose by the weight
    Blend = 1,    // keys blended from the bone's current values by the weight
    Additive = 2, // keys blended from the rest pose, then composed with the current values
};

// The rotation of the 3x3 part of a matrix that holds a pure rotation (trace method).
Quaternion matrixRotation(const Matrix& m);

class Bone {
public:
    // Which view of the local transform is current (low three bits of the state).
    enum State : int32_t {
        Fresh = 0,         // from addBone: the local matrix is authoritative
        ComponentsSet = 1, // the local matrix must be rebuilt from the components
        MatrixSet = 2,     // the components must be worked out from the local matrix
        InStep = 3,        // both views agree
        TransformSet = 4,  // absolute matrix and scale were set from outside
        UpToDate = 8,      // absolute and skin matrices are current
    };

    Skeleton* getSkeleton() const { return owner; }
    int getIndex() const { return index; }
    int getParentIndex() const { return parent; }
    Bone* getParent() const;
    const char* getName() const { return name.c_str(); }
    float getLength() const { return length; }
    BoneControl getControlMode() const { return control; }
    void setControlMode(BoneControl mode) { control = mode; }
    int getState() const { return state; }

    // Component views; a bone whose local matrix was set works its components out first.
    const vec3& getPosition();
    const vec3& getScale();
    const Quaternion& getOrientation();
    // The local matrix; a bone whose components were set rebuilds it first.
    const Matrix& getLocalMatrix();
    const Matrix& getAbsoluteMatrix() const { return absolute; }
    const vec3& getAbsoluteScale() const { return absoluteScale; }

    void setPosition(const vec3& p);
    void move(const vec3& d);
    void setScale(float s);
    void setScale(const vec3& s);
    void setOrientation(const Quaternion& q);
    void rotate(const Quaternion& q);
    // Angles in radians about x, y and z; the orientation becomes qy x qx x qz.
    void setEulerAngles(const vec3& angles);
    // (angle about y, angle about x, angle about z): the y angle comes first.
    vec3 getEulerAngles() const;
    void setLocalMatrix(const Matrix& m);
    // Absolute transform from outside (tracked hands); the caller also sets control External.
    void setTransform(const Matrix& m, const vec3& scale);
    // Brings the stale view of the local transform up to date.
    void synchronise();

private:
    friend class Skeleton;
    Bone() = default;

    Skeleton* owner = nullptr;
    int32_t index = 0;
    int32_t parent = -1;
    std::string name;
    float length = 1.0f;
    BoneControl control = BoneControl::Animated;
    int32_t state = Fresh;
    Matrix local;
    Matrix absolute;
    vec3 position{0, 0, 0};
    vec3 scale{1, 1, 1};
    vec3 absoluteScale{1, 1, 1};
    Quaternion orientation{1, 0, 0, 0};
};

class Skeleton {
public:
    // The rest pose, shared by a skeleton and its copies through a plain reference count.
    struct RestPose {
        int32_t references = 1;
        int32_t boneCount = 0;
        int32_t key = 0; // unique per record, never reused: the key of bone-map caches
        std::vector<Matrix> localMatrices;
        std::vector<Quaternion> orientations;
        std::vector<vec3> scales;
        std::vector<Matrix> inverseAbsolute;
        std::vector<Quaternion> localRotations; // rotation of each rest local matrix, for synchronise
    };

    Skeleton();
    // Copies every bone; shares the source's rest pose.
    Skeleton(const Skeleton& other);
    Skeleton& operator=(const Skeleton&) = delete;
    ~Skeleton();

    Bone* addBone(Bone* parent, const char* name, const Matrix* restLocal = nullptr, float length = 1.0f);
    void createRestPose();
    void releaseRestPose();
    const RestPose* getRestPose() const { return restPose; }

    int getBoneIndex(const char* name) const;
    Bone* getBone(const char* name) const;
    int getBoneCount() const { return int(bones.size()); }
    Bone* getBone(int index) const { return bones[size_t(index)].get(); }
    // One per bone; empty until the first update.
    const Matrix* getSkinMatrices() const { return skinMatrices.empty() ? nullptr : skinMatrices.data(); }

    void setControlMode(BoneControl mode);
    void resetBone(int index);
    void resetPose();

    // Samples a clip at a frame into the bones below the start bone (-1 = all) that the layer
    // reaches; a bone map of one keyset index per bone (255 = none) or null for the clip's own.
    // Returns the number of bones written.
    int applyAnimation(const Animation* animation, float frame, int startBone = -1,
                       BlendMode mode = BlendMode::Replace, float weight = 1.0f,
                       const uint8_t* boneMap = nullptr);
    // Samples one keyset into one bone; 0 for Held and External bones (left alone), else 1.
    int applyBoneKeys(Bone* bone, const Animation* animation, int keyset, float frame, BlendMode mode,
                      float weight);
    // Recomputes the absolute and skin matrices of changed bones; true when any was recomputed.
    bool update();
    // Key of bone-map caches: equal for skeletons sharing a rest pose; the bone count without one.
    int32_t getPoseKey() const;

private:
    std::vector<std::unique_ptr<Bone>> bones;
    std::vector<uint16_t> keyHints;
    std::vector<uint8_t> flags;
    std::vector<Matrix> skinMatrices;
    RestPose* restPose = nullptr;
};

} // namespace lumtar
