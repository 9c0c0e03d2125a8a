// Skeletons and bones: building, the shared rest pose, posing by animation layers and the
// incremental update of absolute and skin matrices.
//
// Sections: rotations, bones, building and rest pose, posing, update.

#include "lumtar/animation/skeleton.h"

#include "lumtar/animation/animation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace lumtar {

// ---- rotations ----

Quaternion matrixRotation(const Matrix& m) {
    // Each branch divides only by a term built from the largest of the trace or the diagonal, so
    // the divisor stays well away from zero. For the identity matrix, the trace is 3, w = sqrt(4)
    // * 0.5 = 1 and f = 0.25, and every other component is 0.
    float trace = m[0] + m[5] + m[10];
    if (trace > 0) {
        float w = std::sqrt(trace + 1) * 0.5f;
        float f = 0.25f / w;
        return {w, (m[6] - m[9]) * f, (m[8] - m[2]) * f, (m[1] - m[4]) * f};
    }
    if (m[0] >= m[5] && m[0] >= m[10]) {
        float s = std::sqrt(1 + m[0] - m[5] - m[10]) * 2;
        return {(m[6] - m[9]) / s, s * 0.25f, (m[4] + m[1]) / s, (m[8] + m[2]) / s};
    }
    if (m[5] >= m[10]) {
        float s = std::sqrt(1 + m[5] - m[0] - m[10]) * 2;
        return {(m[8] - m[2]) / s, (m[4] + m[1]) / s, s * 0.25f, (m[9] + m[6]) / s};
    }
    float s = std::sqrt(1 + m[10] - m[0] - m[5]) * 2;
    return {(m[1] - m[4]) / s, (m[8] + m[2]) / s, (m[9] + m[6]) / s, s * 0.25f};
}

namespace {

// The rest local matrix and inverse rest absolute of any bone that the rest pose does not cover.
const Matrix identityMatrix;

// The inverse of a matrix holding rotation and translation only.
Matrix rigidInverse(const Matrix& m) {
    // The 3x3 part is transposed, and the translation becomes minus the transposed rotation times
    // the old translation. A pure translation (1, 2, 3) gives (-1, -2, -3).
    Matrix r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r[4 * c + row] = m[4 * row + c];
    for (int row = 0; row < 3; ++row)
        r[12 + row] = -(r[row] * m[12] + r[4 + row] * m[13] + r[8 + row] * m[14]);
    r[3] = r[7] = r[11] = 0;
    r[15] = 1;
    return r;
}

// (absolute with its axis columns scaled) x inverse rest absolute.
void skinMatrix(const Matrix& absolute, const vec3& scale, const Matrix& inverseRest, Matrix& out) {
    // Absolute matrices carry no scale; it is kept apart in absoluteScale and only enters here. A
    // scale of (2, 1, 1) doubles the x axis column m[0..2].
    Matrix scaled = absolute;
    for (int i = 0; i < 3; ++i) {
        scaled[i] *= scale.x;
        scaled[4 + i] *= scale.y;
        scaled[8 + i] *= scale.z;
    }
    multiplyMatrices(scaled, inverseRest, out);
}

// Rest pose keys are negative so that they never equal the bone count of a skeleton without one,
// and never reused so that a freed record's cached bone maps cannot serve a new one.
std::atomic<int32_t> lastRestPoseKey{0};

} // namespace

// ---- bones ----

Bone* Bone::getParent() const { return parent >= 0 ? owner->getBone(parent) : nullptr; }

// The low three bits of state say which side is newer. When only the local matrix was set, the
// components are rebuilt from it before being read.
const vec3& Bone::getPosition() {
    if ((state & 7) == MatrixSet) synchronise();
    return position;
}

const vec3& Bone::getScale() {
    if ((state & 7) == MatrixSet) synchronise();
    return scale;
}

const Quaternion& Bone::getOrientation() {
    if ((state & 7) == MatrixSet) synchronise();
    return orientation;
}

// The reverse of the component getters: set components are turned into the local matrix first.
const Matrix& Bone::getLocalMatrix() {
    if ((state & 7) == ComponentsSet) synchronise();
    return local;
}

void Bone::setPosition(const vec3& p) {
    // Assigning state whole also clears the UpToDate bit, so the next update recomputes this bone
    // and, through its flag, its children.
    position = p;
    state = ComponentsSet;
}

void Bone::move(const vec3& d) {
    position += d;
    state = ComponentsSet;
}

void Bone::setScale(float s) { setScale(vec3(s, s, s)); }

void Bone::setScale(const vec3& s) {
    scale = s;
    state = ComponentsSet;
}

void Bone::setOrientation(const Quaternion& q) {
    orientation = q;
    state = ComponentsSet;
}

void Bone::rotate(const Quaternion& q) {
    // The composition order is orientation * q, the same order applyBoneKeys uses for additive
    // layers.
    orientation = orientation * q;
    state = ComponentsSet;
}

void Bone::setEulerAngles(const vec3& a) {
    // Each axis quaternion holds half its angle and they compose as y, x, z. getEulerAngles
    // returns the angles in the order y, x, z.
    Quaternion qx(std::cos(a.x / 2), std::sin(a.x / 2), 0, 0);
    Quaternion qy(std::cos(a.y / 2), 0, std::sin(a.y / 2), 0);
    Quaternion qz(std::cos(a.z / 2), 0, 0, std::sin(a.z / 2));
    orientation = qy * qx * qz;
    state = ComponentsSet;
}

vec3 Bone::getEulerAngles() const {
    const Quaternion& q = orientation;
    float fx = 2 * (q.x * q.z + q.w * q.y);
    float fy = 1 - 2 * (q.x * q.x + q.y * q.y);
    float first = std::atan2(fx, fy);
    float second = -std::atan2(2 * (q.y * q.z - q.w * q.x), std::sqrt(fx * fx + fy * fy));
    // When this term is negative, the other solution of the first two angles is taken.
    if (1 - 2 * (q.x * q.x + q.z * q.z) < 0) {
        first = float(double(first) - 3.14159265359);
        second = float(-3.14159265359 - double(second));
    }
    // Rounding can carry the sine a little past 1 near the poles; asin would give NaN there.
    float sine = 2 * (q.x * q.y + q.w * q.z) / std::cos(second);
    // If cos(second) is 0, a nonzero numerator gives an infinity that clamps to plus or minus 1,
    // and 0/0 gives NaN, which becomes 0.
    sine = std::isnan(sine) ? 0.0f : std::clamp(sine, -1.0f, 1.0f);
    return {first, second, std::asin(sine)};
}

void Bone::setLocalMatrix(const Matrix& m) {
    local = m;
    state = MatrixSet;
}

void Bone::setTransform(const Matrix& m, const vec3& s) {
    // A TransformSet bone bypasses local matrices. update uses it only for External bones, and
    // only while state equals TransformSet exactly, that is, until the next update sets UpToDate.
    absolute = m;
    absoluteScale = s;
    state = TransformSet;
}

// In ComponentsSet, orientation applies after the rest rotation, and position is an offset carried
// through the rest local matrix. For example, rest translation (0, 1, 0) with no rotation and
// position (1, 0, 0) give a local translation of (1, 1, 0). Scale is not written into local;
// update applies it. In MatrixSet, scale is the length of each axis column.
void Bone::synchronise() {
    const Skeleton::RestPose* rest = owner ? owner->getRestPose() : nullptr;
    bool hasRest = rest && index < rest->boneCount;
    const Matrix& restLocal = hasRest ? rest->localMatrices[size_t(index)] : identityMatrix;
    switch (state & 7) {
    case ComponentsSet: {
        Quaternion restRotation = hasRest ? rest->localRotations[size_t(index)] : Quaternion();
        Matrix r = Matrix::rotation(restRotation * orientation);
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row) local[4 * c + row] = r[4 * c + row];
        local[3] = local[7] = local[11] = 0;
        vec3 t = restLocal.transformPoint(position);
        local.setTranslation(t);
        // The bits above the low three, such as UpToDate, are kept.
        state = (state & ~7) | InStep;
        break;
    }
    case MatrixSet:
        orientation = matrixRotation(local);
        position = local.getTranslation() - restLocal.getTranslation();
        scale = {lumtar::length(vec3(local[0], local[1], local[2])),
                 lumtar::length(vec3(local[4], local[5], local[6])),
                 lumtar::length(vec3(local[8], local[9], local[10]))};
        state = (state & ~7) | InStep;
        break;
    default:
        break;
    }
}

// ---- building and rest pose ----

Skeleton::Skeleton() = default;

// Each bone is copied and repointed at this skeleton, so getParent and synchronise reach the
// copy's bones. The key hints and flags start fresh. The rest pose is shared, with its reference
// count raised.
Skeleton::Skeleton(const Skeleton& other) {
    bones.reserve(other.bones.size());
    for (const auto& source : other.bones) {
        bones.push_back(std::unique_ptr<Bone>(new Bone(*source)));
        bones.back()->owner = this;
    }
    keyHints.assign(bones.size() * 3, 0);
    flags.assign(bones.size(), 0);
    skinMatrices = other.skinMatrices;
    restPose = other.restPose;
    if (restPose) ++restPose->references;
}

Skeleton::~Skeleton() { releaseRestPose(); }

// A bone's index is its position in the list, and a parent must already be a bone of this
// skeleton. Parents therefore always come before children, which the single forward passes of
// applyAnimation and update depend on. A foreign parent is dropped, and the bone becomes a root.
Bone* Skeleton::addBone(Bone* parent, const char* name, const Matrix* restLocal, float length) {
    if (parent && parent->owner != this) {
        std::printf("Warning: Parent '%s' for bone '%s' is invalid\n", parent->getName(), name ? name : "");
        parent = nullptr;
    }
    auto bone = std::unique_ptr<Bone>(new Bone());
    bone->owner = this;
    bone->index = int32_t(bones.size());
    bone->parent = parent ? parent->index : -1;
    bone->length = length;
    if (name) bone->name = name;
    if (restLocal) bone->local = *restLocal;
    bone->absolute = parent ? parent->absolute * bone->local : bone->local;
    bones.push_back(std::move(bone));
    // Hints only shorten key searches, so the old ones may stay; new bones start at 0.
    keyHints.resize(bones.size() * 3, 0);
    flags.resize(bones.size(), 0);
    // The bone count changed, so the old rest pose no longer fits; getPoseKey then returns the
    // bone count until a new rest pose is created.
    releaseRestPose();
    return bones.back().get();
}

void Skeleton::createRestPose() {
    // This snapshots the current local values. inverseAbsolute comes from each bone's absolute,
    // which addBone or update must already hold in the rest pose.
    releaseRestPose();
    restPose = new RestPose();
    restPose->key = --lastRestPoseKey;
    restPose->boneCount = int32_t(bones.size());
    for (const auto& bone : bones) {
        restPose->localMatrices.push_back(bone->local);
        restPose->orientations.push_back(bone->orientation);
        restPose->scales.push_back(bone->scale);
        restPose->inverseAbsolute.push_back(rigidInverse(bone->absolute));
        restPose->localRotations.push_back(matrixRotation(bone->local));
    }
}

void Skeleton::releaseRestPose() {
    // Afterwards, getPoseKey falls back to the bone count.
    if (restPose && --restPose->references == 0) delete restPose;
    restPose = nullptr;
}

int Skeleton::getBoneIndex(const char* name) const {
    // Null and empty names never match. With duplicate names, the first bone wins.
    if (!name || !*name) return -1;
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i]->name == name) return int(i);
    return -1;
}

Bone* Skeleton::getBone(const char* name) const {
    int index = getBoneIndex(name);
    return index < 0 ? nullptr : bones[size_t(index)].get();
}

int32_t Skeleton::getPoseKey() const { return restPose ? restPose->key : int32_t(bones.size()); }

void Skeleton::setControlMode(BoneControl mode) {
    for (auto& bone : bones) bone->control = mode;
}

// ---- posing ----

void Skeleton::resetBone(int index) {
    Bone& bone = *bones[size_t(index)];
    // Held and External bones keep whatever pose they have.
    if (bone.control == BoneControl::Held || bone.control == BoneControl::External) return;
    if (restPose && index < restPose->boneCount) {
        bone.local = restPose->localMatrices[size_t(index)];
        bone.scale = restPose->scales[size_t(index)];
        bone.orientation = restPose->orientations[size_t(index)];
    } else {
        bone.local = Matrix();
        bone.scale = {1, 1, 1};
        bone.orientation = Quaternion();
    }
    // Positions are offsets from the rest pose, so zero is rest. InStep without UpToDate makes
    // update recompute the bone.
    bone.position = {0, 0, 0};
    bone.state = Bone::InStep;
}

void Skeleton::resetPose() {
    for (size_t i = 0; i < bones.size(); ++i) resetBone(int(i));
}

int Skeleton::applyBoneKeys(Bone* bone, const Animation* animation, int keyset, float frame, BlendMode mode,
                            float weight) {
    // This depends on the enum order: every control declared after Include is never keyed.
    if (int(bone->control) > int(BoneControl::Include)) return 0;
    // Each bone has three hints, for rotation, position and scale. Each sample returns the key it
    // found, which starts the next search there.
    uint16_t* hints = &keyHints[size_t(bone->index) * 3];
    Quaternion r;
    vec3 p, s;
    hints[0] = uint16_t(animation->sampleRotation(keyset, frame, hints[0], r));
    hints[1] = uint16_t(animation->samplePosition(keyset, frame, hints[1], p));
    hints[2] = uint16_t(animation->sampleScale(keyset, frame, hints[2], s));

    bool compose = mode == BlendMode::Additive;
    // Blend moves from the current pose toward the sample. Other modes weight the sample against
    // the rest pose, so with weight 0.25, rest scale 1 and sampled scale 2, s = 1.25. Position is
    // scaled toward zero because zero is its rest.
    if (weight != 1.0f) {
        if (mode == BlendMode::Blend) {
            if ((bone->state & 7) == Bone::MatrixSet) bone->synchronise();
            r = slerp(bone->orientation, r, weight);
            p = bone->position + (p - bone->position) * weight;
            s = bone->scale + (s - bone->scale) * weight;
            compose = false;
        } else {
            bool hasRest = restPose && bone->index < restPose->boneCount;
            Quaternion restOrientation = hasRest ? restPose->orientations[size_t(bone->index)] : Quaternion();
            vec3 restScale = hasRest ? restPose->scales[size_t(bone->index)] : vec3(1, 1, 1);
            r = slerp(restOrientation, r, weight);
            s = restScale + (s - restScale) * weight;
            p = p * weight;
        }
    }
    // The additive layer lands on the current pose: rotations multiply, positions add and scales
    // multiply. A current scale of 2 with s = 1.25 gives 2.5.
    if (compose) {
        if ((bone->state & 7) == Bone::MatrixSet) bone->synchronise();
        r = bone->orientation * r;
        p = bone->position + p;
        s = bone->scale * s;
    }
    bone->position = p;
    bone->orientation = r;
    bone->scale = s;
    bone->state = Bone::ComponentsSet;
    return 1;
}

int Skeleton::applyAnimation(const Animation* animation, float frame, int startBone, BlendMode mode,
                             float weight, const uint8_t* boneMap) {
    if (!animation) return 0;
    // Other modes still apply at weight 0, which sets keyed bones to their rest values.
    if (weight == 0.0f && (mode == BlendMode::Blend || mode == BlendMode::Additive)) return 0;
    if (!boneMap) boneMap = animation->getBoneMap(*this);
    size_t count = bones.size();
    size_t start = size_t(std::max(startBone, 0));
    if (start >= count) return 0;
    uint8_t* mask = flags.data();
    // Parents before the start bone count as outside the subtree.
    std::fill(mask, mask + start, uint8_t(0));
    int written = 0;
    for (size_t i = start; i < count; ++i) {
        Bone& bone = *bones[i];
        // In the mask, bit 1 means inside the chosen subtree and bit 2 means below an Exclude
        // bone; a child ORs in its parent's bits. With startBone 3, a child of bone 3 gets 1. A
        // negative startBone puts every bone in.
        uint8_t m = (startBone < 0 || i == size_t(startBone)) ? 1 : 0;
        if (bone.parent >= 0) m |= mask[bone.parent];
        bool write = false;
        switch (bone.control) {
        case BoneControl::Include:
            write = m != 0;
            break;
        case BoneControl::Exclude:
            if (i != size_t(startBone)) m = 2;
            break;
        case BoneControl::Animated:
            // Animated bones under an Exclude bone hold 3 and are skipped, while Include bones are
            // still written.
            write = m == 1;
            break;
        default:
            break;
        }
        mask[i] = m;
        // NoKeyset marks bones that the animation has no track for. The return value counts the
        // bones actually written.
        if (write && boneMap[i] != Animation::NoKeyset)
            written += applyBoneKeys(&bone, animation, boneMap[i], frame, mode, weight);
    }
    return written;
}

// ---- update ----

bool Skeleton::update() {
    // flags now marks the bones whose absolute changes in this pass, so that their children
    // recompute as well.
    std::fill(flags.begin(), flags.end(), uint8_t(0));
    // Sized to the bone list, not once: bones added after an update get identity skin matrices.
    if (skinMatrices.size() != bones.size()) skinMatrices.resize(bones.size(), Matrix());
    bool any = false;
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone& bone = *bones[i];
        const Matrix& inverseRest =
            restPose && int(i) < restPose->boneCount ? restPose->inverseAbsolute[i] : identityMatrix;
        if (bone.control == BoneControl::External) {
            // An External bone's children follow it through its flag.
            if (bone.state == Bone::TransformSet) {
                flags[i] = 1;
                any = true;
                skinMatrix(bone.absolute, bone.absoluteScale, inverseRest, skinMatrices[i]);
            }
        } else if (!(bone.state & Bone::UpToDate) || (bone.parent >= 0 && flags[size_t(bone.parent)])) {
            flags[i] = 1;
            any = true;
            if ((bone.state & 7) == Bone::ComponentsSet) bone.synchronise();
            const Bone* parent = bone.parent >= 0 ? bones[size_t(bone.parent)].get() : nullptr;
            vec3 parentScale = parent ? parent->absoluteScale : vec3(1, 1, 1);
            // Scale is inherited by multiplying, not baked into the matrix; the parent's scale
            // only stretches the child's offset. With parent scale (2, 2, 2), a local translation
            // of (0, 1, 0) becomes (0, 2, 0) in the parent's frame.
            bone.absoluteScale = parentScale * bone.scale;
            Matrix local = bone.local;
            local[12] *= parentScale.x;
            local[13] *= parentScale.y;
            local[14] *= parentScale.z;
            if (parent)
                multiplyMatrices(parent->absolute, local, bone.absolute);
            else
                bone.absolute = local;
            skinMatrix(bone.absolute, bone.absoluteScale, inverseRest, skinMatrices[i]);
        }
        // External bones get this bit too, so a transform set once is skinned only once.
        bone.state |= Bone::UpToDate;
    }
    return any;
}

} // namespace lumtar
