// Animation clips: sampling with every kind of hint, key insertion and removal, bone maps and
// their cache, extraction of a frame range and loop similarity.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace lumtar;

namespace {

// Keys at frames 0, 10 and 30 moving along x: (0, 0, 0), (10, 0, 0), (0, 0, 0).
Animation* makeClip() {
    // The caller owns the clip; the tests hold it in a unique_ptr.
    Animation* clip = new Animation();
    // A clip's first keyset gets index 0, which the tests below pass to the samplers directly.
    int k = clip->addKeyset("bone");
    clip->addPositionKey(k, 0, {0, 0, 0});
    clip->addPositionKey(k, 10, {10, 0, 0});
    clip->addPositionKey(k, 30, {0, 0, 0});
    return clip;
}

} // namespace

TEST(Animation, SamplingGivesTheSameValueForEveryHint) {
    std::unique_ptr<Animation> clip(makeClip());
    // Between keys x is linear: frame 2.5 is a quarter of the way from key 0 (x 0) to key 10 (x
    // 10), giving 2.5, and frame 20 is half way from 10 to 30, giving 5; frames outside take the
    // nearest end key. The index named is that of the key after the frame: 1, 2, and 3 past the
    // last.
    const struct {
        float frame;
        float x;
        int index; // key index returned between keys; -1 where a key frame leaves it open
    } cases[] = {{-1, 0, -1}, {0, 0, -1}, {2.5f, 2.5f, 1}, {10, 10, -1}, {20, 5, 2}, {30, 0, -1}, {31, 0, 3}};
    for (const auto& c : cases) {
        // Hints past either end, 57 and -4, must still give the right value.
        for (int hint : {0, 1, 2, 3, 57, -4}) {
            SCOPED_TRACE(testing::Message() << "frame " << c.frame << " hint " << hint);
            // p starts away from every expected value, so a sample that writes nothing fails.
            vec3 p{9, 9, 9};
            int returned = clip->samplePosition(0, c.frame, hint, p);
            EXPECT_FLOAT_EQ(p.x, c.x);
            EXPECT_EQ(p.y, 0);
            // The returned index brackets the frame, so passing it back gives the same value.
            vec3 again;
            clip->samplePosition(0, c.frame, returned, again);
            EXPECT_EQ(again, p);
            if (c.index >= 0) {
                EXPECT_EQ(returned, c.index);
            }
        }
    }
}

TEST(Animation, EmptyChannelsGiveDefaultsAndOneKeyIsConstant) {
    Animation clip;
    int k = clip.addKeyset("b");
    Quaternion q{0, 1, 0, 0};
    vec3 p, s;
    Quaternion r;
    // On a channel with no keys each sampler returns 0 and gives the neutral value: zero position,
    // unit scale, identity rotation.
    EXPECT_EQ(clip.samplePosition(k, 3, 0, p), 0);
    EXPECT_EQ(clip.sampleScale(k, 3, 0, s), 0);
    EXPECT_EQ(clip.sampleRotation(k, 3, 0, r), 0);
    EXPECT_EQ(p, vec3(0, 0, 0));
    EXPECT_EQ(s, vec3(1, 1, 1));
    EXPECT_EQ(r, Quaternion());
    // One key holds for every frame, even -3 before its frame 5.
    clip.addRotationKey(k, 5, q);
    clip.sampleRotation(k, -3, 0, r);
    EXPECT_EQ(r, q);
    EXPECT_EQ(clip.samplePosition(7, 0, 0, p), 0) << "a keyset index past the end samples defaults";
    EXPECT_EQ(p, vec3(0, 0, 0));
}

TEST(Animation, RotationsInterpolateSphericallyAndEqualKeysHold) {
    Animation clip;
    int k = clip.addKeyset("b");
    Quaternion a = Quaternion::fromAxisAngle({0, 1, 0}, 0), b = Quaternion::fromAxisAngle({0, 1, 0}, 1.0f);
    clip.addRotationKey(k, 0, a);
    clip.addRotationKey(k, 4, b);
    clip.addRotationKey(k, 8, b);
    Quaternion r;
    // Frame 1 is a quarter of the way from frame 0 to 4, so the expected turn about y is a quarter
    // of 1, 0.25; a dot near 1 between unit quaternions means the same rotation.
    clip.sampleRotation(k, 1, 0, r);
    Quaternion expected = Quaternion::fromAxisAngle({0, 1, 0}, 0.25f);
    EXPECT_NEAR(dot(r, expected), 1, 1e-6f);
    clip.sampleRotation(k, 6.5f, 0, r);
    EXPECT_NEAR(dot(r, b), 1, 1e-6f) << "equal keys take the linear path";
}

TEST(Animation, KeysStaySortedAndFrameCountOnlyGrows) {
    Animation clip;
    int k = clip.addKeyset("b");
    // Keys arrive out of order and at frame 5 twice; they must come out sorted 0, 5, 10, 20.
    for (int frame : {20, 5, 10, 0, 5}) clip.addPositionKey(k, frame, {float(frame), 1, 0});
    const Keyset& keys = clip.getKeyset(k);
    ASSERT_EQ(keys.positions.size(), 4u) << "a key at an existing frame replaces the value";
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(keys.positions[i].frame, int(i == 0 ? 0 : i == 1 ? 5 : i == 2 ? 10 : 20));
    // The frame count follows the latest key frame, 20.
    EXPECT_EQ(clip.getFrameCount(), 20);

    clip.addScaleKey(k, 30, {2, 2, 2});
    EXPECT_EQ(clip.getFrameCount(), 30);
    // Removal reports true once and false after; the count stays at 30 once the key is gone.
    EXPECT_TRUE(clip.removeScaleKey(k, 30));
    EXPECT_FALSE(clip.removeScaleKey(k, 30));
    EXPECT_FALSE(clip.removePositionKey(3, 0)) << "keyset past the end";
    EXPECT_EQ(clip.getFrameCount(), 30);
}

TEST(Animation, BoneMapsFollowNamesAndAreCachedPerPose) {
    Skeleton skeleton;
    skeleton.addBone(nullptr, "hip");
    skeleton.addBone(skeleton.getBone(0), "head");
    skeleton.addBone(skeleton.getBone(0), "tail");
    skeleton.createRestPose();
    Animation clip;
    clip.addKeyset("head");
    clip.addKeyset("hip");
    clip.addKeyset("head"); // a second keyset for a target is never found

    // The map is indexed by bone and holds keyset indices: hip (bone 0) gets keyset 1, head (bone
    // 1) the first "head" keyset 0, tail none.
    const uint8_t* map = clip.getBoneMap(skeleton);
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], Animation::NoKeyset);

    Skeleton copy(skeleton);
    EXPECT_EQ(clip.getBoneMap(copy), map) << "copies share the rest pose and the map";

    // A clip without keysets maps every bone to none.
    Animation empty;
    const uint8_t* none = empty.getBoneMap(skeleton);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(none[i], Animation::NoKeyset);
}

// Two skeletons without rest pose and of equal bone count share a cache key; each still gets a
// map of its own bone names.
TEST(Animation, BoneMapsOfSkeletonsWithEqualKeysDoNotMix) {
    Skeleton a, b;
    a.addBone(nullptr, "left");
    b.addBone(nullptr, "right");
    ASSERT_EQ(a.getPoseKey(), b.getPoseKey());
    Animation clip;
    clip.addKeyset("right");
    // Had b reused the map cached for a, it would read none as well.
    EXPECT_EQ(clip.getBoneMap(a)[0], Animation::NoKeyset);
    EXPECT_EQ(clip.getBoneMap(b)[0], 0);

    // Rest poses never share keys, also when one is freed and another made in its place.
    Skeleton* first = new Skeleton();
    first->addBone(nullptr, "left");
    first->createRestPose();
    EXPECT_EQ(clip.getBoneMap(*first)[0], Animation::NoKeyset);
    // Freeing first before making second lets its memory come back for second's rest pose; the map
    // must still name "right" at keyset 0.
    delete first;
    Skeleton second;
    second.addBone(nullptr, "right");
    second.createRestPose();
    EXPECT_EQ(clip.getBoneMap(second)[0], 0);
}

// Bone maps hold keyset indices in a byte with 255 for none: keysets from 255 on drive no bone
// rather than wrapping onto keyset 0.
TEST(Animation, KeysetsPastTheByteRangeDriveNoBone) {
    Animation clip;
    for (int i = 0; i < 300; ++i) clip.addKeyset(("k" + std::to_string(i)).c_str());
    Skeleton skeleton;
    for (const char* name : {"k0", "k254", "k255", "k256", "k299"}) skeleton.addBone(nullptr, name);
    skeleton.createRestPose();
    const uint8_t* map = clip.getBoneMap(skeleton);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 254);
    // Cut to a byte, k256 would read as keyset 0 and k299 as keyset 43.
    for (int i = 2; i < 5; ++i) EXPECT_EQ(map[i], Animation::NoKeyset) << skeleton.getBone(i)->getName();
}

TEST(Animation, LongTargetsAreCutAndStillFound) {
    std::string longName(70, 'b');
    Animation clip;
    // The target is stored cut to 63 characters, yet the full 70-character name still finds keyset
    // 0 while the short "b" does not.
    clip.addKeyset(longName.c_str());
    EXPECT_EQ(std::string(clip.getKeyset(0).target), longName.substr(0, 63));
    EXPECT_EQ(clip.getKeysetIndex(longName.c_str()), 0);
    EXPECT_EQ(clip.getKeysetIndex("b"), -1);
}

TEST(Animation, ExtractCopiesTheRangeAndSamplesEmptyChannels) {
    std::unique_ptr<Animation> source(makeClip());
    source->setRate(25);
    source->addRotationKey(0, 0, Quaternion::fromAxisAngle({1, 0, 0}, 0));
    source->addRotationKey(0, 30, Quaternion::fromAxisAngle({1, 0, 0}, 1.5f));
    // Frames 5 to 20 give a 15-frame clip whose keys move down by 5.
    std::unique_ptr<Animation> part(Animation::extract(source.get(), 5, 20));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->getFrameCount(), 15);
    EXPECT_EQ(part->getRate(), 25);
    EXPECT_TRUE(part->getLoop());
    EXPECT_STREQ(part->getName(), "");
    const Keyset& k = part->getKeyset(0);
    EXPECT_STREQ(k.target, "bone");
    // Of the position keys at 0, 10 and 30 only 10 lies in the range, and no sampled key is added
    // beside it.
    ASSERT_EQ(k.positions.size(), 1u);
    EXPECT_EQ(k.positions[0].frame, 5) << "the key at 10 moved down by 5";
    ASSERT_EQ(k.rotations.size(), 1u) << "no rotation key in range: one sampled at the first frame";
    Quaternion expected;
    source->sampleRotation(0, 5, 0, expected);
    EXPECT_EQ(k.rotations[0].frame, 0);
    EXPECT_EQ(k.rotations[0].value, expected);
    // The source has no scale keys, so the part gets one key with the default unit scale.
    ASSERT_EQ(k.scales.size(), 1u);
    EXPECT_EQ(k.scales[0].value, vec3(1, 1, 1));

    // A range that ends before it starts gives a clip of no length, not a negative one.
    std::unique_ptr<Animation> reversed(Animation::extract(source.get(), 20, 5));
    EXPECT_EQ(reversed->getFrameCount(), 0);
    vec3 p;
    // Frame 20 is half way between the keys at 10 (x 10) and 30 (x 0), hence 5.
    reversed->samplePosition(0, 0, 0, p);
    EXPECT_FLOAT_EQ(p.x, 5) << "the value at frame 20";
    // Extracting from no source gives no clip.
    EXPECT_EQ(Animation::extract(nullptr, 0, 1), nullptr);
}

TEST(Animation, LoopSimilarity) {
    Animation clip;
    int a = clip.addKeyset("a");
    int b = clip.addKeyset("b");
    clip.addRotationKey(a, 0, Quaternion::fromAxisAngle({0, 0, 1}, 0.3f));
    clip.addRotationKey(a, 10, Quaternion::fromAxisAngle({0, 0, 1}, 0.3f));
    EXPECT_NEAR(clip.getLoopSimilarity(), 1, 1e-6f);
    // Keyset b's ends differ by a turn of 1 about y, whose quaternion dot with the identity is
    // cos(0.5); keyset a, at 1, leaves the result at that value.
    clip.addRotationKey(b, 0, Quaternion());
    clip.addRotationKey(b, 10, Quaternion::fromAxisAngle({0, 1, 0}, 1.0f));
    EXPECT_NEAR(clip.getLoopSimilarity(), std::cos(0.5f), 1e-6f);
}
