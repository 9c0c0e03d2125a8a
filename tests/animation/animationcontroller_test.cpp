// The animation controller on a creature-like model: cross-fades, play modes at clip ends, gaits
// matched to speed, overlays, root pinning and root motion.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/animationbank.h"
#include "lumtar/animation/animationcontroller.h"
#include "lumtar/animation/animationstate.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/skeleton.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace lumtar;

namespace {

// A model with bones "root" and "head" and the clips a creature plays; "Walk" and "Run" move
// the root along -y by 4 and 12 over 20 frames at rate 10, 2 and 6 units per second, "Turn" turns it a
// quarter about z per cycle.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* skeleton = new Skeleton();
        Matrix up = Matrix::translation({0, 1, 0});
        // The inner call's result becomes the parent of "head", which is added with the
        // translation up.
        skeleton->addBone(skeleton->addBone(nullptr, "root"), "head", &up);
        // The rest pose is built only after every bone has been added.
        skeleton->createRestPose();
        model.setSkeleton(skeleton);
        idle = addClip("Idle", 10);
        attack = addClip("Attack", 11);
        flinch = addClip("Flinch", 10);
        down = addClip("Down", 10);
        blink = addClip("Blink", 10);
        // At rate 10 the 10-frame clips last 1 s and Attack 1.1 s, while Walk, Run and Turn last 2
        // s.
        walk = addClip("Walk", 20, {0, -4, 0});
        run = addClip("Run", 20, {0, -12, 0});
        turn = addClip("Turn", 20, {0, 0, 0}, Quaternion::fromAxisAngle({0, 0, 1}, 1.5707963f));
        controller.setModel(&model, &bank, true);
    }

    int addClip(const char* name, int frames, vec3 rootEnd = {0, 0, 0}, Quaternion rootTurn = Quaternion()) {
        auto* clip = new Animation();
        clip->setName(name);
        clip->setRate(10);
        int root = clip->addKeyset("root");
        clip->addPositionKey(root, 0, {0, 0, 0});
        clip->addPositionKey(root, frames, rootEnd);
        clip->addRotationKey(root, 0, Quaternion());
        clip->addRotationKey(root, frames, rootTurn);
        int head = clip->addKeyset("head");
        // The head keyset moves to z 1 in every clip, which RootIsPinnedWhilePosing uses to see
        // that bones other than the root still animate.
        clip->addPositionKey(head, 0, {0, 0, 0});
        clip->addPositionKey(head, frames, {0, 0, 1});
        model.addAnimation(clip);
        // The action id is registered under the clip's own name, so the model and the bank refer
        // to the same action.
        int id = getActionID(name);
        // Only clips whose root ends away from the origin enter the speed list: Walk and Run, but
        // not Turn, whose root only rotates.
        bool moving = !(rootEnd == vec3(0, 0, 0));
        bank.addAction(id, clip, -1, 1, moving);
        return id;
    }

    AnimationState& state() { return *controller.getState(); }
    float weight(int layer) { return state().getWeight(layer); }

    Model model;
    AnimationBank bank{"root", {0, -1, 0}};
    AnimationController controller;
    int idle, attack, flinch, down, blink, walk, run, turn;
};

} // namespace

TEST_F(ControllerTest, CrossFadeTimeline) {
    controller.setIdleAction(idle);
    EXPECT_EQ(weight(controller.getIdleLayer()), 1) << "the first idle action is at full weight at once";
    EXPECT_EQ(controller.getActionState(), 0);

    // Speed 0 keeps the attack's time still, so only the weights change in the steps below.
    controller.play(attack, ActionMode::End, 0, true);
    int attackLayer = controller.getCurrentLayer();
    // The fade takes 0.3 s here: after 0.15 s the attack is halfway up and idle halfway down, and
    // by 0.3 s the attack has full weight and keeps it.
    const struct {
        float dt;
        float attack;
        float idle;
    } steps[] = {{0.15f, 0.5f, 0.5f}, {0.15f, 1, 0}, {0.1f, 1, 0}};
    for (const auto& s : steps) {
        controller.update(s.dt);
        EXPECT_NEAR(weight(attackLayer), s.attack, 1e-5f);
        EXPECT_NEAR(weight(controller.getIdleLayer()), s.idle, 1e-5f);
    }
    EXPECT_EQ(controller.getIdleLayer(), 0) << "the idle layer stays in place at weight 0";
    EXPECT_EQ(controller.getActionState(), 2);
    EXPECT_NEAR(controller.getWeight(), 1, 1e-6f);

    // Playing the current action again only retunes it.
    float time = state().getTime(attackLayer);
    controller.play(attack, ActionMode::Hold, 2, true);
    EXPECT_EQ(controller.getCurrentLayer(), attackLayer);
    EXPECT_EQ(state().getTime(attackLayer), time);
    EXPECT_EQ(state().getSpeed(attackLayer), 2);
    EXPECT_EQ(controller.getLayerRecord(attackLayer)->mode, ActionMode::Hold);
}

TEST_F(ControllerTest, PlayDuringACrossFadeRenormalises) {
    controller.setIdleAction(idle);
    controller.play(attack, ActionMode::Loop, 1, true);
    controller.update(0.09f); // attack 0.3, idle 0.7
    int attackLayer = controller.getCurrentLayer();
    // Flinch starts while attack and idle are mid-fade: after 0.06 s flinch has 0.06 / 0.3 = 0.2,
    // and the other two are scaled by the remaining 0.8, from 0.7 and 0.3 to 0.56 and 0.24.
    controller.play(flinch, ActionMode::End, 1, true);
    controller.update(0.06f);
    EXPECT_NEAR(weight(controller.getCurrentLayer()), 0.2f, 1e-5f);
    EXPECT_NEAR(weight(controller.getIdleLayer()), 0.56f, 1e-5f);
    EXPECT_NEAR(weight(attackLayer), 0.24f, 1e-5f);
}

TEST_F(ControllerTest, PlayWithoutFadeRetiresTheOthersAtOnce) {
    controller.setIdleAction(idle);
    controller.play(attack, ActionMode::Loop, 1, true);
    controller.update(0.1f);
    // Without a fade, down has full weight at once and the layers it displaces are cleared rather
    // than faded; after the next update down sits at index 1, directly above idle.
    controller.play(down, ActionMode::Hold, 1, false);
    controller.update(0.01f);
    EXPECT_EQ(weight(controller.getIdleLayer()), 0);
    EXPECT_EQ(controller.getIdleLayer(), 0);
    EXPECT_EQ(state().getAnimation(0), model.getAnimation("Idle"));
    EXPECT_EQ(state().getAnimation(1), model.getAnimation("Down"))
        << "the retired attack layer was compacted away";
    EXPECT_EQ(controller.getCurrentLayer(), 1);
    EXPECT_EQ(state().nextLayer(1), -1);
}

// Each play mode at the end of a 10-frame clip at rate 10 (one second).
TEST_F(ControllerTest, PlayModesAtTheClipsEnd) {
    // 21 steps of 0.05 s reach 1.05 s, just past frame 10, and the later check is at 2.05 s: Loop
    // wraps 10.5 to 0.5; PingPong turns at 10, is at 9.5, then passes 0 and turns again to 0.5;
    // the Return modes run back from 10 and stop at 0, ending with state 0 or holding with state
    // 3.
    const struct {
        ActionMode mode;
        int actionState; // after 1.05 s
        float time;      // after 1.05 s
        float timeLater; // after another 1 s
        int stateLater;
    } cases[] = {
        {ActionMode::Hold, 3, 10, 10, 3},       {ActionMode::Loop, 2, 0.5f, 0.5f, 2},
        {ActionMode::End, 0, 10, 10, 0},        {ActionMode::PingPong, 2, 9.5f, 0.5f, 2}, // turned at 1 s
        {ActionMode::ReturnEnd, 2, 9.5f, 0, 0}, {ActionMode::ReturnHold, 2, 9.5f, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        controller.setModel(&model, &bank, false);
        controller.setIdleAction(idle);
        // No fade, so flinch plays at full weight from its first step.
        controller.play(flinch, c.mode, 1, false);
        int layer = controller.getCurrentLayer();
        for (int i = 0; i < 21; ++i) controller.update(0.05f);
        EXPECT_EQ(controller.getActionState(), c.actionState);
        EXPECT_NEAR(state().getTime(layer), c.time, 1e-4f);
        for (int i = 0; i < 20; ++i) controller.update(0.05f);
        EXPECT_NEAR(state().getTime(layer), c.timeLater, 1e-4f);
        EXPECT_EQ(controller.getActionState(), c.stateLater);
    }
}

TEST_F(ControllerTest, FinishedActionsGiveWayToIdle) {
    controller.setIdleAction(idle);
    controller.play(flinch, ActionMode::End, 1, false);
    for (int i = 0; i < 22; ++i) controller.update(0.05f);
    EXPECT_EQ(controller.getActionState(), 0);
    EXPECT_NEAR(weight(controller.getIdleLayer()), 0.5f, 1e-5f) << "fading back in since the end at 1 s";
    // Five more steps of 0.05 s complete the fade back to idle.
    for (int i = 0; i < 5; ++i) controller.update(0.05f);
    EXPECT_EQ(weight(controller.getIdleLayer()), 1);
    EXPECT_EQ(state().nextLayer(controller.getIdleLayer()), -1) << "the ended action was retired";

    controller.play(down, ActionMode::Hold, 1, false);
    // 30 steps are 1.5 s, well past the 1 s clip, yet Hold keeps down at full weight over idle.
    for (int i = 0; i < 30; ++i) controller.update(0.05f);
    EXPECT_EQ(controller.getActionState(), 3);
    EXPECT_EQ(weight(controller.getIdleLayer()), 0);
    // Idle fades back only after clearFinishedAction: 0.15 s is half of the 0.3 s fade.
    controller.clearFinishedAction();
    controller.update(0.15f);
    EXPECT_NEAR(weight(controller.getIdleLayer()), 0.5f, 1e-5f);
}

TEST_F(ControllerTest, AttackProgressReachesNinetyPercent) {
    controller.setIdleAction(idle);
    controller.play(attack, ActionMode::End, 0, true);
    controller.update(0.3f);
    EXPECT_EQ(controller.getProgress(), 0) << "speed 0 until the weight is up";
    // Playing the same action again keeps its layer and time and only sets the speed to 1.
    controller.play(attack, ActionMode::End, 1, true);
    // With 11 frames the progress is the time over 10 frame steps: 0.9 s is frame 9, giving 0.9,
    // and 0.2 s more reach frame 11, giving 1.1.
    for (int i = 0; i < 9; ++i) controller.update(0.1f);
    EXPECT_NEAR(controller.getProgress(), 0.9f, 1e-5f);
    controller.update(0.2f);
    EXPECT_NEAR(controller.getProgress(), 1.1f, 1e-5f);
}

TEST_F(ControllerTest, MovementSpeedPicksAndTunesTheGait) {
    controller.setIdleAction(idle);
    // 3 is 1 from Walk's 2 and 3 from Run's 6, so Walk is chosen and played at 3 / 2 = 1.5 times
    // its own speed.
    controller.setMovementSpeed(3);
    int layer = controller.getCurrentLayer();
    EXPECT_EQ(state().getAnimation(layer), model.getAnimation("Walk"));
    EXPECT_EQ(state().getSpeed(layer), 1.5f);
    EXPECT_EQ(controller.getActionState(), 1);
    // Once the 0.3 s fade is over, the animated speed is Walk's 2 times 1.5.
    controller.update(0.3f);
    EXPECT_NEAR(controller.getAnimatedSpeed(), 3, 1e-5f);

    // 5 is 1 from Run's 6 and 3 from Walk's 2, so Run takes over at the progress Walk had reached.
    controller.setMovementSpeed(5);
    int runLayer = controller.getCurrentLayer();
    EXPECT_EQ(state().getAnimation(runLayer), model.getAnimation("Run"));
    EXPECT_NEAR(state().getProgress(runLayer), state().getProgress(layer), 1e-6f)
        << "the new gait starts in step";
    int layers = state().getLayerCount();
    controller.setMovementSpeed(5);
    EXPECT_EQ(state().getLayerCount(), layers) << "the same speed again does nothing";

    controller.play(attack, ActionMode::Loop, 1, false);
    controller.setMovementSpeed(5);
    EXPECT_EQ(state().getAnimation(controller.getCurrentLayer()), model.getAnimation("Run"))
        << "after play the same speed chooses the gait again";

    // Speed 0 leaves no current action, and six steps of 0.05 s complete the 0.3 s fade back to
    // idle.
    controller.setMovementSpeed(0);
    EXPECT_EQ(controller.getCurrentLayer(), -1);
    for (int i = 0; i < 6; ++i) controller.update(0.05f);
    EXPECT_FLOAT_EQ(weight(controller.getIdleLayer()), 1);
}

TEST_F(ControllerTest, OverlaysFadeOutAtTheirEndAndRetire) {
    controller.setIdleAction(idle);
    // No fade, so the blink overlay has full weight on its own layer at once.
    controller.playOverlay(blink, ActionMode::End, 1, false, false);
    int layer = controller.findOverlay(blink);
    ASSERT_GE(layer, 0);
    EXPECT_EQ(weight(layer), 1);
    EXPECT_TRUE(controller.isOverlayPlaying(blink));
    EXPECT_EQ(controller.findOverlay(-1), -1);
    // 20 steps reach the end of the 1 s clip, where the overlay starts fading out instead of
    // stopping.
    for (int i = 0; i < 20; ++i) controller.update(0.05f);
    EXPECT_EQ(controller.getLayerRecord(layer)->kind, AnimationController::LayerKind::FadingOverlay);
    // Seven more steps, 0.35 s, outlast the 0.3 s fade, after which the layer is freed.
    for (int i = 0; i < 7; ++i) controller.update(0.05f);
    EXPECT_FALSE(controller.isOverlayPlaying(blink));
    EXPECT_EQ(state().getAnimation(layer), nullptr);
}

TEST_F(ControllerTest, PosesStayAboveThePrimaryLayers) {
    controller.setIdleAction(idle);
    // The third argument is a progress: 0.5 of Down's 9 frame steps puts the time at 4.5.
    controller.setPose(down, 0, 0.5f, 0.7f);
    // A pose goes in the first layer above the primary ones.
    int layer = controller.getPrimaryLayerCount();
    EXPECT_EQ(state().getAnimation(layer), model.getAnimation("Down"));
    EXPECT_FLOAT_EQ(state().getTime(layer), 4.5f);
    // Slots -3 and 1 << 30 are out of range: neither adds a layer nor replaces one.
    controller.setPose(down, -3, 0.5f, 0.7f);
    controller.setPose(down, 1 << 30, 0.5f, 0.7f);
    EXPECT_EQ(state().getAnimation(controller.getIdleLayer()), model.getAnimation("Idle"))
        << "a negative slot must not replace the idle layer";
    EXPECT_EQ(state().getLayerCount(), layer + 1);
    // Each play adds a primary layer, and the pose is expected directly above them afterwards.
    controller.play(attack, ActionMode::Loop, 1, true);
    controller.play(flinch, ActionMode::Loop, 1, true);
    EXPECT_EQ(state().getAnimation(controller.getPrimaryLayerCount()), model.getAnimation("Down"))
        << "the pose moved up when the primary layers grew";
}

TEST_F(ControllerTest, RootIsPinnedWhilePosing) {
    controller.setMovementSpeed(2);
    // Even 0.7 s into Walk, whose root keys move along -y, the root bone stays at the origin with
    // an identity matrix.
    for (int i = 0; i < 7; ++i) controller.update(0.1f);
    Bone* root = controller.getSkeleton()->getBone(0);
    EXPECT_EQ(root->getPosition(), vec3(0, 0, 0));
    EXPECT_EQ(root->getAbsoluteMatrix(), Matrix());
    EXPECT_GT(controller.getSkeleton()->getBone(1)->getPosition().z, 0) << "other bones animate";
}

TEST_F(ControllerTest, MissingActionsAndNoSkeleton) {
    test::CaptureStdout capture;
    controller.setIdleAction(idle);
    // Dance gets a registered id but has no clip, which prints one message; 12345 has no
    // registered name and prints nothing, so the capture holds exactly one line.
    controller.play(getActionID("Dance"), ActionMode::End, 1, true);
    controller.play(12345, ActionMode::End, 1, true);
    EXPECT_EQ(capture.stop(), "Missing animation Dance\n");

    Model bare;
    AnimationController empty;
    // A model without a skeleton: each call below must return without effect.
    empty.setModel(&bare, &bank, true);
    EXPECT_EQ(empty.getSkeleton(), nullptr);
    empty.setIdleAction(idle);
    empty.play(attack, ActionMode::End, 1, true);
    empty.setMovementSpeed(3);
    empty.playOverlay(blink, ActionMode::End);
    empty.setPose(down, 0, 1, 1);
    empty.update(0.1f);
    empty.stopAll();
    EXPECT_EQ(empty.getActionState(), 0);
    EXPECT_EQ(empty.getProgress(), 0);
}

TEST_F(ControllerTest, StepsThatAreNotNumbersAndZeroFadeTimes) {
    controller.setIdleAction(idle);
    // With fade time 0, a faded play reaches full weight on an update of 0 s.
    controller.setFadeTime(0);
    controller.play(attack, ActionMode::Loop, 1, true);
    controller.update(0);
    EXPECT_EQ(weight(controller.getCurrentLayer()), 1);
    controller.update(NAN);
    EXPECT_EQ(weight(controller.getCurrentLayer()), 1);
    EXPECT_TRUE(std::isfinite(controller.getRootPositionDelta().y));
}

// ---- root motion ----

TEST_F(ControllerTest, RootMotionOfAGaitAcrossAWrap) {
    // A fade this long keeps the fades from changing the weights that the cases set by hand.
    controller.setFadeTime(1e9f);
    controller.setMovementSpeed(2); // Walk at layer speed 1: a cycle takes 2 s
    int layer = controller.getCurrentLayer();
    // Walk moves 4 over 20 frames, 0.2 per frame: 0.5 s is 5 frames, -1; from frame 18, 0.4 s runs
    // 2 frames to the end and 2 after the wrap, -0.4 each, -0.8; weight 0.5 halves both.
    const struct {
        float weight;
        float start; // frame
        float dt;
        float dy;
    } cases[] = {{1, 0, 0.5f, -1}, {1, 18, 0.4f, -0.8f}, {0.5f, 0, 0.5f, -0.5f}, {0.5f, 18, 0.4f, -0.4f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weight << " from " << c.start);
        state().setWeight(layer, c.weight);
        state().setTime(layer, c.start);
        // Called between setTime and update, so the update measures from c.start.
        controller.applyRootMotion(false);
        controller.update(c.dt);
        EXPECT_NEAR(controller.getRootPositionDelta().y, c.dy, 1e-5f);
        EXPECT_NEAR(controller.getRootPositionDelta().x, 0, 1e-6f);
    }
    vec3 kept = controller.getRootPositionDelta();
    controller.applyRootMotion(false);
    controller.applyRootMotion(false);
    EXPECT_EQ(controller.getRootPositionDelta(), kept) << "reference passes keep the last measurement";
}

TEST_F(ControllerTest, ActionRootMotionIsNotWeightedButItsWrapIs) {
    controller.setFadeTime(1e9f);
    controller.play(walk, ActionMode::Loop, 1, false);
    int layer = controller.getCurrentLayer();
    state().setWeight(layer, 0.5f);
    state().setTime(layer, 0);
    controller.applyRootMotion(false);
    controller.update(0.5f);
    // Weight 0.5 does not halve a played action's motion: 5 of 20 frames of -4 give the full -1.
    EXPECT_NEAR(controller.getRootPositionDelta().y, -1, 1e-5f);
    state().setTime(layer, 18);
    controller.applyRootMotion(false);
    controller.update(0.4f);
    // +3.2 as measured from frame 18 to frame 2, unweighted, then half of the cycle's -4.
    EXPECT_NEAR(controller.getRootPositionDelta().y, 3.2f - 4 * 0.5f, 1e-5f);
}

// Rotation deltas over a whole cycle compose to the clip's turn, forwards and backwards.
TEST_F(ControllerTest, RootRotationOverACycleInBothDirections) {
    for (float speed : {1.0f, -1.0f}) {
        SCOPED_TRACE(speed);
        controller.setModel(&model, &bank, true);
        controller.setFadeTime(1e9f);
        // At speed -1 Turn runs backwards, so its root turns the other way about z.
        controller.play(turn, ActionMode::Loop, speed, false);
        int layer = controller.getCurrentLayer();
        // Starting at frame 3 puts the cycle's wrap inside the eight steps.
        state().setTime(layer, 3);
        controller.applyRootMotion(false);
        Quaternion total;
        for (int i = 0; i < 8; ++i) { // 8 x 0.25 s = one 2 s cycle, crossing the wrap once
            controller.update(0.25f);
            total = total * controller.getRootRotationDelta();
        }
        Quaternion expected = Quaternion::fromAxisAngle({0, 0, 1}, 1.5707963f * speed);
        // q and -q are the same rotation, so the absolute dot is compared, after normalising the
        // product of eight deltas.
        EXPECT_NEAR(std::fabs(dot(normalise(total), expected)), 1, 1e-4f);
    }
}
