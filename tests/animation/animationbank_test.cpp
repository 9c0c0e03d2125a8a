// Action ids and animation banks: weighted choice, groups, speed matching, root motion and
// movement cycles.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/animationbank.h"
#include "lumtar/core/random.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lumtar;

namespace {

// A clip whose "root" keyset moves from (0, 0, 0) at frame 0 to `end` at frame `frames`.
std::unique_ptr<Animation> movingClip(vec3 end, int frames = 20, float rate = 10) {
    auto clip = std::make_unique<Animation>();
    // addKeyset returns the index of the new keyset, and the two position keys go on that keyset;
    // a bank built with "root" looks for this keyset by name.
    int k = clip->addKeyset("root");
    clip->addPositionKey(k, 0, {0, 0, 0});
    clip->addPositionKey(k, frames, end);
    // With the default 20 frames at rate 10 the clip lasts 2 s, so an end of (0, -20, 0) gives a
    // speed of 10 along -y in the tests below.
    clip->setRate(rate);
    return clip;
}

} // namespace

TEST(ActionRegistry, IdsByNameInOrderOfFirstUse) {
    int first = getActionID("TestAction.First");
    int second = getActionID("TestAction.Second");
    // Consecutive ids hold because both names are new to the registry and nothing registers
    // another name between the two calls.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(getActionID("TestAction.First"), first);
    EXPECT_EQ(getActionID(""), -1);
    EXPECT_EQ(getActionID(nullptr), -1);
    EXPECT_STREQ(getActionName(second), "TestAction.Second");
    EXPECT_EQ(getActionName(-1), nullptr);
    EXPECT_EQ(getActionName(second + 1000), nullptr);
}

TEST(AnimationBank, WeightedChoiceFollowsTheWeights) {
    auto a = movingClip({0, 0, 0}), b = movingClip({0, 0, 0});
    AnimationBank bank("root", {0, -1, 0});
    // Weights 1 and 3 out of a total of 4 give expected shares of 0.25 and 0.75; over 10000 draws
    // the 0.02 tolerance is about four and a half standard deviations wide.
    bank.addAction(3, a.get(), -1, 1);
    bank.addAction(3, b.get(), -1, 3);
    // A fixed seed gives the same draws, and so the same counts, on every run.
    lumtar::srand(12345);
    int counts[2] = {0, 0};
    const int draws = 10000;
    for (int i = 0; i < draws; ++i) {
        const AnimationBank::Action* chosen = bank.getAction(3);
        ASSERT_NE(chosen, nullptr);
        ++counts[chosen->clip == a.get() ? 0 : 1];
    }
    EXPECT_NEAR(counts[0] / double(draws), 0.25, 0.02);
    EXPECT_NEAR(counts[1] / double(draws), 0.75, 0.02);
}

// Weights whose sum does not round back to zero when subtracted one by one: even the top draw
// finds an action.
TEST(AnimationBank, WeightedChoiceIsNeverEmptyWhenClipsExist) {
    auto clip = movingClip({0, 0, 0});
    AnimationBank bank(nullptr, {0, 0, 1});
    for (float w : {0.1f, 0.7f, 0.2f, 0.3f}) bank.addAction(0, clip.get(), -1, w);
    // Many seeds make some draws land near the top of the 1.3 weight total, where subtracting the
    // float weights in turn can leave a small remainder.
    for (uint32_t seed = 0; seed < 20000; ++seed) {
        lumtar::srand(seed);
        ASSERT_NE(bank.getAction(0), nullptr) << seed;
    }
}

TEST(AnimationBank, GroupsSelectActions) {
    auto clip = movingClip({0, 0, 0});
    AnimationBank bank("root", {0, 0, 1});
    bank.addAction(1, clip.get(), 2, 1);  // group 1 only
    bank.addAction(2, clip.get(), -1, 1); // every group
    // Group numbers wrap at 32, so 33 and -31 select the same group as 1, while group 0 does not
    // match action 1; ids 0, 7 and -1 have no actions at all.
    const struct {
        int id;
        int group;
        bool found;
    } cases[] = {{1, 1, true},  {1, 0, false},   {1, 33, true}, {1, -31, true}, {2, 0, true},
                 {2, 31, true}, {2, 1000, true}, {0, 0, false}, {7, 0, false},  {-1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " group " << c.group);
        EXPECT_EQ(bank.getAction(c.id, c.group) != nullptr, c.found);
    }
    // Action 2 was added for every group, yet after removeActions(2, 1) it is not found even for
    // group 0.
    bank.removeActions(2, 1);
    EXPECT_EQ(bank.getAction(2, 0), nullptr);
}

TEST(AnimationBank, FindBySpeedPicksTheNearestGait) {
    auto slow = movingClip({0, -10, 0}), mid = movingClip({0, -20, 0}), fast = movingClip({0, -40, 0});
    AnimationBank bank("root", {0, -1, 0});
    // Added out of order; the speed list sorts them: 5, 10, 20 units per second.
    bank.addAction(0, fast.get(), -1, 1, true);
    bank.addAction(0, slow.get(), -1, 1, true);
    // mid is under action id 1 but joins the same speed list, so findBySpeed chooses among all
    // three clips whatever their ids.
    bank.addAction(1, mid.get(), -1, 1, true);
    // 7 is 2 from 5 and 3 from 10, so slow wins; 7.5 and 15 lie halfway between two gaits and go
    // to the faster one; 50 takes the fastest; 0 finds nothing, while -3 still gets the slowest.
    const struct {
        float speed;
        const Animation* clip;
    } cases[] = {{7, slow.get()},  {7.5f, mid.get()}, {15, fast.get()}, {2.5f, slow.get()},
                 {50, fast.get()}, {0, nullptr},      {-3, slow.get()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        const AnimationBank::Action* a = bank.findBySpeed(c.speed);
        EXPECT_EQ(a ? a->clip : nullptr, c.clip);
    }
    EXPECT_EQ(bank.getMaxSpeed(), 20);
    // This removes slow and fast, both under id 0, so mid at 10 becomes the fastest and even a
    // request for 50 now returns it.
    bank.removeActions(0, -1);
    EXPECT_EQ(bank.getMaxSpeed(), 10) << "removed actions leave the speed list";
    EXPECT_EQ(bank.findBySpeed(50)->clip, mid.get());
}

TEST(AnimationBank, RootMotionIsMeasuredOverTheClip) {
    auto clip = movingClip({0, -20, 0});
    Quaternion turn = Quaternion::fromAxisAngle({0, 0, 1}, 1.0f);
    clip->addRotationKey(0, 0, Quaternion());
    // Keyset 0 is the "root" keyset that movingClip added first, so the clip both moves and turns
    // by 1 radian about z.
    clip->addRotationKey(0, 20, turn);
    AnimationBank bank("root", {0, -1, 0});
    bank.addAction(0, clip.get());
    const AnimationBank::Action* a = bank.getAction(0);
    // 20 units over 20 frames at rate 10 is 20 units in 2 s, hence speed 10.
    EXPECT_FLOAT_EQ(a->speed, 10);
    EXPECT_EQ(a->rootOffset, vec3(0, -20, 0));
    // For unit quaternions a dot product of 1 means the same rotation as turn.
    EXPECT_NEAR(dot(a->rootRotation, turn), 1, 1e-6f);

    AnimationBank unrooted("pelvis", {0, -1, 0});
    unrooted.addAction(0, clip.get());
    EXPECT_EQ(unrooted.getAction(0)->speed, 0) << "no keyset for the root bone";
    EXPECT_EQ(unrooted.getAction(0)->rootOffset, vec3(0, 0, 0));
}

TEST(AnimationBank, MovementCycles) {
    AnimationBank bank("root", {0, -1, 0});
    auto straight = movingClip({0, -20, 0});
    auto sideways = movingClip({5, -20, 0});
    auto still = movingClip({0, 0, 0});
    auto twisting = movingClip({0, -20, 0});
    // The arm keyset ends 0.5 radian about x away from where it starts, while the root moves
    // exactly like straight's.
    int arm = twisting->addKeyset("arm");
    twisting->addRotationKey(arm, 0, Quaternion());
    twisting->addRotationKey(arm, 20, Quaternion::fromAxisAngle({1, 0, 0}, 0.5f));
    // Only straight passes: sideways drifts 5 along x and still has no root motion at all.
    EXPECT_TRUE(bank.isMovementCycle(straight.get()));
    EXPECT_FALSE(bank.isMovementCycle(sideways.get()));
    EXPECT_FALSE(bank.isMovementCycle(still.get()));
    EXPECT_FALSE(bank.isMovementCycle(twisting.get()));
    EXPECT_FALSE(bank.isMovementCycle(nullptr));
}
