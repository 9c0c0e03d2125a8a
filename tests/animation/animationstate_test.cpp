// Animation layers: advancing with clamp and wrap, finishing, fades, free layers, the order in
// which layers are applied, and steps that are not numbers.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/animationstate.h"
#include "lumtar/animation/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumtar;

namespace {

// One bone "b" and a clip of frame count 20 at rate 10 moving it from x 0 to x 20.
class AnimationStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        skeleton.addBone(nullptr, "b");
        skeleton.createRestPose();
        int k = clip.addKeyset("b");
        clip.addPositionKey(k, 0, {0, 0, 0});
        clip.addPositionKey(k, 20, {20, 0, 0});
        // 20 frames at rate 10 last 2 s, and the bone's x equals the frame, so positions read back
        // as times.
        clip.setRate(10);
    }

    Skeleton skeleton;
    Animation clip;
    // Declared after skeleton, so the skeleton it points at is built first.
    AnimationState state{&skeleton};
};

} // namespace

TEST_F(AnimationStateTest, AdvanceClampsOrWrapsAtTheEnds) {
    // Frames move by speed × dt × 10: 19 + 2 wraps at 20 to 1 with one loop; 1 - 2 wraps to 19
    // with loop count -1; speed 2 for 5 s is 100 frames, five whole cycles back to 0; 30 frames
    // without looping clamp at 20.
    const struct {
        const char* name;
        bool loop;
        float speed;
        float start;
        float dt;
        float time;
        int loopCount;
        bool finished;
    } cases[] = {
        {"forward", false, 1, 0, 1.5f, 15, 0, false},
        {"clamped at the end", false, 1, 0, 3, 20, 0, true},
        {"looping past the end", true, 1, 19, 0.2f, 1, 1, false},
        {"looping backwards", true, -1, 1, 0.2f, 19, -1, false},
        {"several cycles", true, 2, 0, 5, 0, 5, false},
        {"backwards clamped at 0", false, -1, 0, 0, 0, 0, true},
        {"half speed", false, 0.5f, 4, 1, 9, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.clear();
        // The loop argument is 1 or 0 here; -1 takes the clip's own setting, as
        // FreeLayersAreSkippedAndReused shows.
        int layer = state.play(&clip, c.speed, BlendMode::Replace, 1, c.loop ? 1 : 0);
        state.setTime(layer, c.start);
        state.advance(c.dt, false);
        EXPECT_FLOAT_EQ(state.getTime(layer), c.time);
        EXPECT_EQ(state.getLoopCount(layer), c.loopCount);
        EXPECT_EQ(state.isFinished(layer), c.finished);
    }
}

TEST_F(AnimationStateTest, AdvanceAppliesToTheSkeleton) {
    int layer = state.play(&clip, 1, BlendMode::Replace, 1, 0);
    EXPECT_TRUE(state.advance(0.5f));
    // 0.5 s at rate 10 is frame 5, where the bone's x is 5.
    EXPECT_EQ(state.getTime(layer), 5);
    EXPECT_FLOAT_EQ(skeleton.getBone(0)->getAbsoluteMatrix().getTranslation().x, 5);

    state.setSpeed(layer, 0);
    EXPECT_FALSE(state.advance(0.5f)) << "speed 0 and nothing changed";
    // A hand-set position shows whether the next advance writes the skeleton.
    skeleton.getBone(0)->setPosition({-1, 0, 0});
    EXPECT_FALSE(state.advance(0.5f));
    EXPECT_EQ(skeleton.getBone(0)->getPosition(), vec3(-1, 0, 0)) << "the skeleton is not touched";
    EXPECT_FALSE(AnimationState(&skeleton).advance(1)) << "no layers";
}

TEST_F(AnimationStateTest, StepsThatAreNotNumbersMoveNothing) {
    int layer = state.play(&clip, 1, BlendMode::Replace, 1, 1);
    state.setTime(layer, 7);
    for (float dt : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        state.advance(dt, false);
        EXPECT_EQ(state.getTime(layer), 7);
        EXPECT_EQ(state.getLoopCount(layer), 0);
    }
    // The product of speed and step overflows float, yet the time must stay finite.
    state.setSpeed(layer, 1e30f);
    state.advance(1e30f, false);
    EXPECT_TRUE(std::isfinite(state.getTime(layer)));
}

TEST_F(AnimationStateTest, ProgressIsFiniteForEveryClipLength) {
    int layer = state.play(&clip, 1);
    // Progress spans the 19 frame steps of a 20-frame clip: 0.5 gives time 9.5, and the call
    // returns 19.
    EXPECT_EQ(state.setProgress(layer, 0.5f), 19);
    EXPECT_FLOAT_EQ(state.getTime(layer), 9.5f);
    state.setTime(layer, 20);
    EXPECT_FLOAT_EQ(state.getProgress(layer), 20.0f / 19.0f) << "a finished layer reports above 1";

    Animation oneFrame, noFrames;
    // A single key at frame 1 makes a one-frame clip; noFrames has a keyset but no keys.
    oneFrame.addPositionKey(oneFrame.addKeyset("b"), 1, {1, 0, 0});
    oneFrame.setRate(10);
    noFrames.addKeyset("b");
    int one = state.play(&oneFrame, 1, BlendMode::Replace, 1, 0);
    int none = state.play(&noFrames, 1, BlendMode::Replace, 1, 0);
    // 0.05 s is half a frame, so the one-frame layer is at time and progress 0.5; one more second
    // clamps it at progress 1.
    state.advance(0.05f, false);
    EXPECT_FLOAT_EQ(state.getProgress(one), 0.5f);
    EXPECT_EQ(state.getProgress(none), 0);
    state.advance(1, false);
    EXPECT_FLOAT_EQ(state.getProgress(one), 1);
    EXPECT_TRUE(state.isFinished(one));

    // Setting a progress places the time on the frames from 0 to the last one: a single frame
    // leaves no room, so the time is 0 whatever the progress.
    EXPECT_EQ(state.setProgress(one, 0.5f), 0);
    EXPECT_EQ(state.getTime(one), 0);
    EXPECT_EQ(state.getProgress(one), 0);
    EXPECT_EQ(state.setProgress(none, 0.5f), 0);
    EXPECT_EQ(state.getTime(none), 0);
}

TEST_F(AnimationStateTest, FadesClampAndReportWhetherMoreIsToCome) {
    int layer = state.play(&clip, 1, BlendMode::Blend, 0.8f);
    // Weight 0.8 plus 0.5 is clamped to 1, and false means the fade is complete.
    EXPECT_FALSE(state.fadeIn(0.5f, layer));
    EXPECT_EQ(state.getWeight(layer), 1);
    state.setWeight(layer, 0.2f);
    // 0.2 + 0.5 = 0.7 still leaves room, so true; 0.3 - 0.5 then clamps to 0 and returns false.
    EXPECT_TRUE(state.fadeIn(0.5f, layer));
    EXPECT_FLOAT_EQ(state.getWeight(layer), 0.7f);
    state.setWeight(layer, 0.3f);
    EXPECT_FALSE(state.fadeOut(0.5f, layer));
    EXPECT_EQ(state.getWeight(layer), 0);
}

TEST_F(AnimationStateTest, FreeLayersAreSkippedAndReused) {
    EXPECT_EQ(state.play(nullptr), -1);
    EXPECT_EQ(state.getLayerCount(), 0);
    // The last argument is the layer index: these fill layers 0 and 3 and leave 1 and 2 free, so
    // the count is 4.
    state.play(&clip, 1, BlendMode::Replace, 1, -1, -1, 0);
    state.play(&clip, 1, BlendMode::Replace, 1, -1, 0, 3);
    EXPECT_EQ(state.getLayerCount(), 4);
    EXPECT_EQ(state.nextLayer(-1), 0);
    EXPECT_EQ(state.nextLayer(0), 3);
    EXPECT_EQ(state.nextLayer(3), -1);
    EXPECT_TRUE(state.getLoop(0)) << "loop taken from the clip";
    // The 0 matches the argument given to the second play, which only the layer at 3 has.
    EXPECT_EQ(state.findLayer(&clip, 0), 3);
    EXPECT_EQ(state.firstFreeLayer(), 1);
    EXPECT_EQ(state.play(&clip), 1);
    state.stopLayer(0);
    // An index past the end is ignored.
    state.stopLayer(99);
    EXPECT_EQ(state.getAnimation(0), nullptr);
    EXPECT_EQ(state.getAnimation(-1), nullptr);
    // Swapping with 5 grows the layer count to 6 and leaves layer 1 free.
    state.swapLayers(1, 5);
    EXPECT_EQ(state.getAnimation(5), &clip);
    EXPECT_EQ(state.getAnimation(1), nullptr);
    EXPECT_EQ(state.getLayerCount(), 6);
}

// Layers apply lowest index first: a Blend layer mixes towards what the layers below produced.
TEST_F(AnimationStateTest, LayersApplyInIndexOrder) {
    Animation still;
    still.addPositionKey(still.addKeyset("b"), 0, {100, 0, 0});
    state.play(&clip, 1, BlendMode::Replace, 1, 0);
    // still always puts the bone at x 100; weight 0.25 moves 10 a quarter of the way to 100,
    // giving 32.5.
    state.play(&still, 1, BlendMode::Blend, 0.25f, 0);
    state.setTime(0, 10);
    EXPECT_TRUE(state.apply(true));
    EXPECT_FLOAT_EQ(skeleton.getBone(0)->getPosition().x, 10 + (100 - 10) * 0.25f);

    state.swapLayers(0, 1);
    // resetPose clears the earlier result, so the second apply starts from rest.
    skeleton.resetPose();
    state.apply(true);
    EXPECT_FLOAT_EQ(skeleton.getBone(0)->getPosition().x, 10) << "the Replace layer on top overrides";
}

TEST_F(AnimationStateTest, ApplySkipsWeightlessBlendLayersButNotReplace) {
    state.play(&clip, 1, BlendMode::Blend, 0, 0);
    skeleton.getBone(0)->setPosition({3, 0, 0});
    EXPECT_FALSE(state.apply(false));
    EXPECT_EQ(skeleton.getBone(0)->getPosition(), vec3(3, 0, 0));
    // The final 0 places this Replace layer at index 0, where the weightless Blend layer was.
    state.play(&clip, 1, BlendMode::Replace, 0, 0, -1, 0);
    state.setTime(0, 10);
    EXPECT_TRUE(state.apply(false));
    EXPECT_EQ(skeleton.getBone(0)->getPosition(), vec3(0, 0, 0)) << "weight 0 Replace puts bones to rest";
}
