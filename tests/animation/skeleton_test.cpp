// Skeletons: transforms against glm, scale propagation, incremental updates, resets, layer masks,
// blend modes, Euler angles and the rest-pose key.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/skeleton.h"

#include "support/capture.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lumtar;

namespace {

// glm::quat's constructor takes w first, so the components are passed in w, x, y, z order.
glm::quat toGlm(const Quaternion& q) { return glm::quat(q.w, q.x, q.y, q.z); }

void expectMatrixNear(const Matrix& m, const glm::mat4& expected, const char* what) {
    // Matrix element 4 * c + row is compared with glm column c, row row; that is, Matrix is read
    // as column-major, with a tolerance of 1e-5.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(m[4 * c + row], expected[c][row], 1e-5f) << what << " element " << 4 * c + row;
}

Matrix restMatrix(const Quaternion& rotation, const vec3& translation) {
    // Unit scale makes this equal to glm's translate(translation) * mat4_cast(rotation), which is
    // how the chain test builds each rest matrix.
    return Matrix::fromTransform(translation, rotation, {1, 1, 1});
}

Quaternion axisAngle(float x, float y, float z, float angle) {
    // The axis is normalised first, so non-unit axes such as (0 1 1) can be passed.
    return Quaternion::fromAxisAngle(normalise(vec3(x, y, z)), angle);
}

} // namespace

TEST(Skeleton, RootPositionBecomesAbsoluteAndSkinTranslation) {
    Skeleton skeleton;
    Bone* root = skeleton.addBone(nullptr, "root");
    skeleton.createRestPose();
    root->setPosition({1, 2, 3});
    // update reports true when it recomputed a bone, and false when nothing has changed since the
    // last call.
    EXPECT_TRUE(skeleton.update());
    EXPECT_EQ(root->getAbsoluteMatrix(), Matrix::translation({1, 2, 3}));
    EXPECT_EQ(skeleton.getSkinMatrices()[0], Matrix::translation({1, 2, 3}));
    EXPECT_FALSE(skeleton.update()) << "nothing changed since the last update";
}

// A three-bone chain with rotated rest matrices, posed on every bone, compared with the same
// transforms composed in glm: local = rest x T(position) x R(orientation), skin = absolute x
// inverse(rest absolute).
TEST(Skeleton, PosedChainMatchesGlm) {
    // The chain test uses per-bone rest rotations, rest offsets, posed positions and posed
    // orientations; the middle bone keeps an identity orientation.
    const Quaternion rests[3] = {axisAngle(0, 0, 1, 0.3f), axisAngle(1, 0, 0, -0.7f),
                                 axisAngle(0, 1, 1, 1.1f)};
    const vec3 offsets[3] = {{0, 1, 0}, {0, 2, 0.5f}, {1, 0, 0}};
    const vec3 positions[3] = {{0.5f, 0, 0}, {0, -0.25f, 0}, {0, 0, 0}};
    const Quaternion orientations[3] = {axisAngle(0, 1, 0, 0.4f), Quaternion(), axisAngle(1, 1, 0, -0.9f)};

    Skeleton skeleton;
    Bone* parent = nullptr;
    // Each new bone takes the previous one as its parent, giving the chain a -> b -> c.
    for (int i = 0; i < 3; ++i) {
        Matrix rest = restMatrix(rests[i], offsets[i]);
        parent = skeleton.addBone(parent, i == 0 ? "a" : i == 1 ? "b" : "c", &rest);
    }
    // The rest pose is captured before posing, so the skin matrices below compare against the rest
    // absolutes.
    skeleton.createRestPose();
    for (int i = 0; i < 3; ++i) {
        skeleton.getBone(i)->setPosition(positions[i]);
        skeleton.getBone(i)->setOrientation(orientations[i]);
    }
    ASSERT_TRUE(skeleton.update());

    glm::mat4 absolute(1), restAbsolute(1);
    for (int i = 0; i < 3; ++i) {
        glm::mat4 rest = glm::translate(glm::mat4(1), glm::vec3(offsets[i].x, offsets[i].y, offsets[i].z)) *
                         glm::mat4_cast(toGlm(rests[i]));
        glm::mat4 local =
            rest * glm::translate(glm::mat4(1), glm::vec3(positions[i].x, positions[i].y, positions[i].z)) *
            glm::mat4_cast(toGlm(orientations[i]));
        // absolute accumulates the posed local matrices, while restAbsolute accumulates only the
        // rest matrices, whose inverse turns a posed absolute into a skin matrix.
        absolute = absolute * local;
        restAbsolute = restAbsolute * rest;
        SCOPED_TRACE(i);
        expectMatrixNear(skeleton.getBone(i)->getAbsoluteMatrix(), absolute, "absolute");
        expectMatrixNear(skeleton.getSkinMatrices()[i], absolute * glm::inverse(restAbsolute), "skin");
    }
}

// A parent's scale reaches the child's translation and absolute scale, but the absolute matrix
// stays unscaled; only the skin matrix carries the scale.
TEST(Skeleton, ParentScaleReachesChildTranslationAndSkinOnly) {
    Skeleton skeleton;
    Matrix offset = Matrix::translation({0, 1, 0});
    Bone* parent = skeleton.addBone(nullptr, "parent");
    // The child's rest offset is (0 1 0); the parent has no rest matrix.
    Bone* child = skeleton.addBone(parent, "child", &offset);
    skeleton.createRestPose();
    parent->setScale(2.0f);
    skeleton.update();

    EXPECT_EQ(child->getAbsoluteScale(), vec3(2, 2, 2));
    // Scale 2 doubles the offset to (0 2 0) in the absolute translation, but it adds no scale to
    // the absolute matrix itself.
    EXPECT_EQ(child->getAbsoluteMatrix(), Matrix::translation({0, 2, 0}));
    // A rest-pose point at (0 1 0) maps to the origin, is scaled, and is moved to (0 2 0).
    expectMatrixNear(skeleton.getSkinMatrices()[1],
                     glm::translate(glm::mat4(1), glm::vec3(0, 2, 0)) *
                         glm::scale(glm::mat4(1), glm::vec3(2)) *
                         glm::translate(glm::mat4(1), glm::vec3(0, -1, 0)),
                     "child skin");
}

TEST(Skeleton, UpdateRecomputesOnlyChangedBranches) {
    Skeleton skeleton;
    Bone* root = skeleton.addBone(nullptr, "root");
    Bone* left = skeleton.addBone(root, "left");
    Bone* right = skeleton.addBone(root, "right");
    skeleton.createRestPose();
    skeleton.update();
    // Once the first update has cleared every bone, a second update finds nothing to do.
    EXPECT_FALSE(skeleton.update());

    left->setPosition({1, 0, 0});
    EXPECT_TRUE(skeleton.update());
    EXPECT_EQ(left->getAbsoluteMatrix().getTranslation(), vec3(1, 0, 0));
    // Moving only left recomputes it; right is untouched.
    EXPECT_FALSE(skeleton.update());

    root->setPosition({0, 5, 0});
    EXPECT_TRUE(skeleton.update());
    // Moving the root marks its whole subtree, so both children pick up the (0 5 0) offset.
    EXPECT_EQ(left->getAbsoluteMatrix().getTranslation(), vec3(1, 5, 0)) << "descendant of a moved bone";
    EXPECT_EQ(right->getAbsoluteMatrix().getTranslation(), vec3(0, 5, 0));
}

TEST(Skeleton, ExternalBoneTakesItsTransformFromOutside) {
    Skeleton skeleton;
    Bone* wrist = skeleton.addBone(nullptr, "wrist");
    Matrix offset = Matrix::translation({0, 0, 1});
    Bone* finger = skeleton.addBone(wrist, "finger", &offset);
    skeleton.createRestPose();
    skeleton.update();
    // The control mode is switched after a first update so that setTransform drives an already
    // computed bone.
    wrist->setControlMode(BoneControl::External);
    wrist->setTransform(Matrix::translation({3, 0, 0}), {1, 1, 1});
    EXPECT_TRUE(skeleton.update());
    EXPECT_EQ(skeleton.getSkinMatrices()[0], Matrix::translation({3, 0, 0}));
    // The child's rest offset (0 0 1) is applied on top of the external (3 0 0).
    EXPECT_EQ(finger->getAbsoluteMatrix().getTranslation(), vec3(3, 0, 1)) << "children follow";
    // Setting the transform once does not keep the bone dirty on later updates.
    EXPECT_FALSE(skeleton.update());
}

TEST(Skeleton, ResetPoseLeavesHeldAndExternalBones) {
    Skeleton skeleton;
    Matrix rest = Matrix::translation({0, 1, 0});
    // Every bone is a root with rest offset (0 1 0); the rest pose carries that offset, so a reset
    // local position is zero.
    for (const char* name : {"animated", "held", "external", "include"})
        skeleton.addBone(nullptr, name, &rest);
    skeleton.createRestPose();
    skeleton.getBone(1)->setControlMode(BoneControl::Held);
    skeleton.getBone(2)->setControlMode(BoneControl::External);
    skeleton.getBone(3)->setControlMode(BoneControl::Include);
    for (int i = 0; i < 4; ++i) skeleton.getBone(i)->setPosition({7, 7, 7});
    skeleton.resetPose();

    const struct {
        int bone;
        vec3 position;
        int state;
    } cases[] = {{0, {0, 0, 0}, Bone::InStep},
                 {1, {7, 7, 7}, Bone::ComponentsSet},
                 {2, {7, 7, 7}, Bone::ComponentsSet},
                 {3, {0, 0, 0}, Bone::InStep}};
    for (const auto& c : cases) {
        SCOPED_TRACE(skeleton.getBone(c.bone)->getName());
        EXPECT_EQ(skeleton.getBone(c.bone)->getState(), c.state);
        EXPECT_EQ(skeleton.getBone(c.bone)->getPosition(), c.position);
    }
    EXPECT_TRUE(skeleton.update()) << "reset bones are recomputed";
}

// root(0) -> a(1) -> x(2, Exclude) -> {animated(3), include(4)}; root -> side(5).
class SkeletonMasks : public ::testing::Test {
protected:
    // The bone order below fixes indices 0 to 5, which the cases and the written() helper rely on.
    void SetUp() override {
        Bone* root = skeleton.addBone(nullptr, "root");
        Bone* a = skeleton.addBone(root, "a");
        Bone* x = skeleton.addBone(a, "x");
        skeleton.addBone(x, "animated");
        skeleton.addBone(x, "include");
        skeleton.addBone(root, "side");
        skeleton.createRestPose();
        skeleton.getBone(2)->setControlMode(BoneControl::Exclude);
        skeleton.getBone(4)->setControlMode(BoneControl::Include);
        for (int i = 0; i < skeleton.getBoneCount(); ++i)
            clip.addPositionKey(clip.addKeyset(skeleton.getBone(i)->getName()), 0, {1, 0, 0});
    }

    // Marks each bone whose position now equals the key value, in bone index order.
    std::vector<bool> written() {
        std::vector<bool> result;
        for (int i = 0; i < skeleton.getBoneCount(); ++i)
            result.push_back(skeleton.getBone(i)->getPosition() == vec3(1, 0, 0));
        return result;
    }

    Skeleton skeleton;
    Animation clip;
};

TEST_F(SkeletonMasks, StartBoneAndExcludeSelectWrittenBones) {
    const struct {
        int start;
        int count;
        std::vector<bool> written;
    } cases[] = {
        {-1, 4, {true, true, false, false, true, true}},   {1, 2, {false, true, false, false, true, false}},
        {2, 2, {false, false, false, true, true, false}}, // an Exclude start bone opens its own subtree
        {5, 1, {false, false, false, false, false, true}}, {6, 0, {false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // Reset between cases returns written bones to zero, so one case's values cannot satisfy
        // the next case's checks.
        skeleton.resetPose();
        // The arguments are clip, frame, start bone, blend mode and weight; the return value is
        // the number of bones written.
        EXPECT_EQ(skeleton.applyAnimation(&clip, 0, c.start, BlendMode::Replace, 1), c.count);
        EXPECT_EQ(written(), c.written);
    }
}

TEST_F(SkeletonMasks, WeightZeroResetsWithReplaceOnly) {
    const struct {
        BlendMode mode;
        int count;
        vec3 position;
    } cases[] = {{BlendMode::Replace, 4, {0, 0, 0}},
                 {BlendMode::Blend, 0, {5, 5, 5}},
                 {BlendMode::Additive, 0, {5, 5, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        for (int i = 0; i < skeleton.getBoneCount(); ++i) skeleton.getBone(i)->setPosition({5, 5, 5});
        EXPECT_EQ(skeleton.applyAnimation(&clip, 0, -1, c.mode, 0), c.count);
        EXPECT_EQ(skeleton.getBone(0)->getPosition(), c.position);
    }
}

TEST(Skeleton, BlendModesCombineKeysWithCurrentValues) {
    Skeleton skeleton;
    Bone* bone = skeleton.addBone(nullptr, "b");
    skeleton.createRestPose();
    Animation clip;
    int k = clip.addKeyset("b");
    Quaternion keyRotation = axisAngle(0, 1, 0, 0.5f);
    Quaternion current = axisAngle(1, 0, 0, 0.25f);
    // The bone starts each case at position (1 2 0), rotation current and scale 1, against keys of
    // (2 0 0), keyRotation and 2.
    clip.addPositionKey(k, 0, {2, 0, 0});
    clip.addRotationKey(k, 0, keyRotation);
    clip.addScaleKey(k, 0, {2, 2, 2});

    const struct {
        BlendMode mode;
        float weight;
        vec3 position;
        Quaternion orientation;
        vec3 scale;
    } cases[] = {
        {BlendMode::Blend, 1, {2, 0, 0}, keyRotation, {2, 2, 2}},
        {BlendMode::Blend, 0.5f, {1.5f, 1, 0}, slerp(current, keyRotation, 0.5f), {1.5f, 1.5f, 1.5f}},
        {BlendMode::Additive, 1, {3, 2, 0}, current * keyRotation, {2, 2, 2}},
        {BlendMode::Additive,
         0.5f,
         {2, 2, 0},
         current * slerp(Quaternion(), keyRotation, 0.5f),
         {1.5f, 1.5f, 1.5f}},
        {BlendMode::Replace, 0.5f, {1, 0, 0}, slerp(Quaternion(), keyRotation, 0.5f), {1.5f, 1.5f, 1.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " at " << c.weight);
        // The pose is restored before each case because applyAnimation overwrites the bone's
        // position, rotation and scale.
        bone->setPosition({1, 2, 0});
        bone->setOrientation(current);
        bone->setScale(1.0f);
        EXPECT_EQ(skeleton.applyAnimation(&clip, 0, -1, c.mode, c.weight), 1);
        vec3 p = bone->getPosition(), s = bone->getScale();
        Quaternion q = bone->getOrientation();
        EXPECT_NEAR(length(p - c.position), 0, 1e-5f);
        EXPECT_NEAR(length(s - c.scale), 0, 1e-5f);
        // q and -q are the same rotation, but the dot check still expects the sign that matches
        // c.orientation.
        EXPECT_NEAR(dot(q, c.orientation), 1, 1e-5f);
    }
}

TEST(Skeleton, EulerAnglesComeBackWithYFirst) {
    const vec3 cases[] = {{0.1f, 0.2f, 0.3f}, {-0.2f, 0.05f, 0.1f}, {0, 0, 0.4f}, {0.3f, -0.3f, 0}};
    Skeleton skeleton;
    Bone* bone = skeleton.addBone(nullptr, "b");
    for (const vec3& a : cases) {
        // No rest pose is created here; the Euler round trip needs only the bone.
        bone->setEulerAngles(a);
        vec3 e = bone->getEulerAngles();
        // getEulerAngles returns the first two angles swapped: e.x matches a.y and e.y matches
        // a.x.
        EXPECT_NEAR(e.x, a.y, 1e-5f);
        EXPECT_NEAR(e.y, a.x, 1e-5f);
        EXPECT_NEAR(e.z, a.z, 1e-5f);
    }
}

TEST(Skeleton, EulerAnglesStayFiniteWhenTheSineRoundsPastOne) {
    Skeleton skeleton;
    Bone* bone = skeleton.addBone(nullptr, "b");
    // Nearly a quarter turn about z, slightly off unit length as accumulated products are:
    // 2wz comes to 1.0007.
    bone->setOrientation(Quaternion(0.7085f, 0, 0, 0.7062f));
    vec3 e = bone->getEulerAngles();
    // asin of a value above one is NaN, so finite results show the rounded sine is handled; z must
    // still come out near a quarter turn within 1e-3.
    EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
    EXPECT_NEAR(e.z, 1.5707963f, 1e-3f);
}

TEST(Skeleton, ForeignParentWarnsAndMakesARoot) {
    Skeleton other, skeleton;
    Bone* foreign = other.addBone(nullptr, "hip");
    test::CaptureStdout capture;
    // The parent belongs to another skeleton, so addBone warns and adds the knee as a root instead
    // of failing.
    Bone* bone = skeleton.addBone(foreign, "knee");
    EXPECT_EQ(capture.stop(), "Warning: Parent 'hip' for bone 'knee' is invalid\n");
    EXPECT_EQ(bone->getParentIndex(), -1);
    // The rejected parent is not copied in, so only the knee is counted.
    EXPECT_EQ(skeleton.getBoneCount(), 1);
}

TEST(Skeleton, BonesAddedAfterAnUpdateGetSkinMatrices) {
    Skeleton skeleton;
    Bone* root = skeleton.addBone(nullptr, "root");
    skeleton.createRestPose();
    skeleton.update();
    Matrix offset = Matrix::translation({0, 1, 0});
    // Calling createRestPose again after adding a bone extends the rest pose, and the skin
    // matrices, to the new bone.
    skeleton.addBone(root, "late", &offset);
    skeleton.createRestPose();
    EXPECT_TRUE(skeleton.update());
    // The new bone is still at rest, so its posed absolute cancels its inverse rest absolute.
    EXPECT_EQ(skeleton.getSkinMatrices()[1], Matrix()) << "a bone at rest skins to identity";
}

TEST(Skeleton, LookupsAndPoseKeys) {
    Skeleton a;
    a.addBone(nullptr, "root");
    a.addBone(a.getBone(0), "spine");
    EXPECT_EQ(a.getBoneIndex("spine"), 1);
    // Empty and null names both return -1, and an unknown name returns a null bone.
    EXPECT_EQ(a.getBoneIndex(""), -1);
    EXPECT_EQ(a.getBoneIndex(nullptr), -1);
    EXPECT_EQ(a.getBone("tail"), nullptr);
    EXPECT_EQ(a.getPoseKey(), 2) << "without a rest pose the key is the bone count";

    a.createRestPose();
    // A copy keeps the pose key but rebinds its bones to itself, not to the original.
    Skeleton copy(a);
    EXPECT_EQ(copy.getPoseKey(), a.getPoseKey());
    EXPECT_EQ(copy.getBone(1)->getSkeleton(), &copy);

    Skeleton b;
    b.addBone(nullptr, "root");
    b.addBone(b.getBone(0), "spine");
    b.createRestPose();
    // Skeletons with equal bone counts but separately created rest poses get different keys,
    // neither of which equals the bone count.
    EXPECT_NE(b.getPoseKey(), a.getPoseKey()) << "separate rest poses of equal bone count";
    EXPECT_NE(b.getPoseKey(), 2);
}
