// The player's hands in the headset, on a headset made in the test: poses, controllers and hand
// joints it is told, always focused. Demo finds it among its components when it begins, and the
// tests drive Demo::updateVRInput with it one update at a time, in a world of two floors.

#include "lumtar/animation/skeleton.h"
#include "lumtar/core/cast.h"
#include "lumtar/core/joystick.h"
#include "lumtar/gui/button.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/object.h"
#include "lumtar/render/scene.h"
#include "lumtar/vr/vrcomponent.h"

#include "arena.h"
#include "creature.h"
#include "door.h"
#include "inventory.h"
#include "motion.h"
#include "npc.h"
#include "support/gameharness.h"
#include "support/menuaim.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <memory>

using namespace lumtar;
namespace fs = std::filesystem;

namespace {

// One update lasts 1/60 s. The tests walk at 3 units a second, so a full step is 3 * Dt = 0.05 per
// update.
constexpr float Dt = 1.0f / 60, Pi = 3.14159265f;

// A walk mesh of two floors, 8 units wide: at height 0 from z 16 to 9, a ramp up to 0.5 at z 8
// and a raised floor on to z 2. An arena's board, a character and a door stand on the low floor.
const char* const TwoFloors = R"(<model version="2.0">
  <mesh name="Walk" size="8">
    <vertices>2 0 9  10 0 9  10 0 16  2 0 16  2 0.5 8  10 0.5 8  2 0.5 2  10 0.5 2</vertices>
    <polygons size="6">0 3 2  0 2 1  4 0 1  4 1 5  6 4 5  6 5 7</polygons>
  </mesh>
  <mesh name="Leaf" size="3">
    <vertices>0 0 0  0 2 0  0 0 -1</vertices>
    <polygons size="1">0 1 2</polygons>
  </mesh>
  <layout>%s</layout>
</model>)";

// The things all stand on the low floor, which spans x 2 to 10 and z 9 to 16. The character at z
// 10.5 is 2.5 north of a head at z 13, which is the distance the talking test relies on. The
// door's leaf uses the Leaf mesh, which lies in its local x = 0 plane, so its local x axis is the
// leaf's face normal.
const char* const Standing = R"(
    <node name="Navigation" mesh="Walk"/>
    <node name="Arena" position="4 0.8 14"/>
    <node instance="human" position="6 0 10.5"/>
    <node name="Door" mesh="Leaf" position="9 0 15"/>)";

// The world with its floors walkable and the things standing on them, or the bare floors.
auto writeWorld(bool navigation) {
    // Returned as the harness's preparation step, so the pack's siheyuan.lm is overwritten in the
    // data folder before the game reads it.
    return [navigation](const fs::path& data) {
        char model[2048];
        // The layout text fills the %s. With navigation false the layout is empty, so there is no
        // Navigation node, Arena, character or door; the tests for that case expect no navigation
        // mesh.
        std::snprintf(model, sizeof model, TwoFloors, navigation ? Standing : "");
        std::ofstream(data / "siheyuan.lm") << model;
    };
}

// A headset that reports what the test sets. Controllers read -1 to 1 without a dead zone.
class Headset : public VRComponent {
public:
    // Both controllers get six axes ranged -100000 to 100000, the same scale setAxis writes with.
    // A value of 1 therefore reads as full deflection.
    Headset() : VRComponent(-10, 10, 1) {
        for (auto& controller : controllers) {
            controller = std::make_unique<Joystick>(6, 6);
            const int32_t ranges[12] = {-100000, 100000, -100000, 100000, -100000, 100000,
                                        -100000, 100000, -100000, 100000, -100000, 100000};
            controller->setAxisRanges(6, ranges);
            // Without a dead zone, small deflections such as 0.15 or -0.19 reach the game exactly
            // as set; the turning tests depend on that.
            controller->deadZone = 0;
        }
        // Each pose is stored as w, x, y, z, then position x, y, z, which is the order setPose
        // writes. So {1, 0, 0, 0, 0, 0, 0} is no rotation at the origin.
        for (Pose& pose : poses) pose = {1, 0, 0, 0, 0, 0, 0};
    }
    void update() override {}
    void draw() override {}
    void setClipPlanes(float, float) override {}
    bool isFocused() const override { return true; }
    bool isAvailable() const override { return true; }
    const float* getPose(int n) const override {
        // Any index outside 0 to PoseCount - 1 reads pose 5 instead of going out of bounds.
        return poses[size_t(n >= 0 && n < PoseCount ? n : 5)].data();
    }
    // Hand 1 reads controller 0. Every other value, including 2, reads controller 1.
    Joystick* getController(int hand) const override { return controllers[hand == 1 ? 0 : 1].get(); }
    Pose getHandJoint(int hand, int joint) const override {
        // Only hands 1 and 2 with a valid joint index read the joints table, at row hand - 1.
        // Anything else gets a value-initialised Pose.
        return hand >= 1 && hand <= 2 && joint >= 0 && joint < HandJointCount
                   ? joints[size_t(hand - 1)][size_t(joint)]
                   : Pose{};
    }

    void setPose(int n, const vec3& position, const Quaternion& rotation = {}) {
        poses[size_t(n)] = {rotation.w, rotation.x, rotation.y, rotation.z,
                            position.x, position.y, position.z};
    }
    // Axis 0 stick x, 1 stick y, 2 trigger, 3 grip of hand 1 (left) or 2 (right).
    void setAxis(int hand, int axis, float value) {
        // Scaled to the controller's range and rounded. For example, 0.5 becomes 50000, which
        // reads back as 0.5 of the ±100000 range.
        controllers[hand == 1 ? 0 : 1]->values[size_t(axis)] = int32_t(std::lround(value * 100000));
    }

    std::array<Pose, PoseCount> poses;
    // Zero-initialised, so a joint the test never sets reports an all-zero pose.
    std::array<std::array<Pose, HandJointCount>, 2> joints{};

private:
    // Index 0 is the left controller and index 1 the right, matching getController and setAxis.
    std::unique_ptr<Joystick> controllers[2];
};

// The values match the headset's pose and controller hand numbers. Demo's hand models are indexed
// by hand - 1, so Left is getHand(0).
enum Hand { Left = 1, Right = 2 };
enum Axis { StickX = 0, StickY = 1, Trigger = 2, Grip = 3 };

// The game with the headset, begun: the play space stands at (6, 0, 13) facing north, the head
// 1.6 over its origin, the inventory at the left hand.
struct Player {
    // The headset is added after the harness has built the game. The single step lets Demo pick it
    // up among its components. Poses 1 and 2 put the hands 0.3 either side of the head, 0.5 below
    // it and 0.3 ahead.
    explicit Player(bool navigation = true) : game({}, writeWorld(navigation)) {
        demo = game.demo();
        headset = new Headset();
        headset->setPose(0, vec3(0, 1.6f, 0));
        headset->setPose(1, vec3(-0.3f, 1.1f, -0.3f));
        headset->setPose(2, vec3(0.3f, 1.1f, -0.3f));
        demo->addComponent(headset);
        game.step();
        // Clearing the axes and running one update leaves no stale grip or trigger state to be
        // read as an edge by a test's first update.
        release();
    }

    void update(int updates = 1) {
        // Drives only Demo::updateVRInput with a fixed Dt, not a whole game step. Each call is one
        // input update, so distances are exact multiples of 3 * Dt.
        for (int i = 0; i < updates; ++i) demo->updateVRInput(Dt);
    }
    // Sticks centred, triggers and grips open: the edges of what the hands did before are gone.
    void release() {
        for (Hand hand : {Left, Right})
            for (Axis axis : {StickX, StickY, Trigger, Grip}) headset->setAxis(hand, axis, 0);
        update();
    }

    vec3 toPlaySpace(const vec3& world) const {
        // The inverse of the play space transform: subtract its position, then undo its rotation
        // with the conjugate.
        return rotate(headset->playSpaceRotation.conjugate(), world - headset->playSpacePosition);
    }
    // A hand's grip in the world.
    void placeHand(Hand hand, const vec3& world, const Quaternion& rotation = {}) {
        // Both position and rotation go through the inverse play space transform. Once the play
        // space is applied again, the hand lands at the requested world pose, even after turning
        // or teleporting.
        headset->setPose(hand, toPlaySpace(world), headset->playSpaceRotation.conjugate() * rotation);
    }
    vec3 head() const {
        const float* pose = headset->getPose(0);
        // Position components of pose 0 are elements 4 to 6, carried into the world by the play
        // space's rotation and position.
        return headset->playSpacePosition +
               rotate(headset->playSpaceRotation, vec3(pose[4], pose[5], pose[6]));
    }
    Creature* creature(const vec3& at) {
        const script::Variable& kinds = demo->getWorld()->getDefinitions().getMember("creatures");
        // A Cinderpup is built from the world's "creatures" definitions and placed at the given
        // point. Flushing the world right after adding it lets the very next update find it.
        auto* made = new Creature(kinds.getMember("Cinderpup"), 0);
        made->setPosition(at);
        demo->getWorld()->addObject(made);
        demo->getWorld()->flush();
        return made;
    }
    Creature* held(Hand hand) const { return demo->getHand(hand - 1).heldCreature.get(); }
    void hold(Hand hand, Creature* creature) {
        // Team 1 is the team a creature takes once a hand holds it; a creature let go returns to
        // team 0. Setting it here matches what a real catch leaves.
        creature->team = 1;
        // Puts the creature straight into the hand model, without going through a catch, so each
        // case starts already holding it.
        demo->getHand(hand - 1).heldCreature = creature;
    }

    test::GameHarness game;
    Demo* demo = nullptr;
    Headset* headset = nullptr;
};

float yaw(const Quaternion& rotation) { return heading(rotation); }

} // namespace

TEST(VRWalking, TheLeftStickWalksWhereTheHeadFacesAndStaysOnTheNavigationMesh) {
    struct Case {
        const char* name;
        float headYaw; // radians, positive turns the head left
        float x, y;    // the left stick
        vec3 step;     // the head's move in one update, while it is on the mesh
    };
    // 3 units a second for one update: 0.05. The "half way" case shows that deflection chooses the
    // direction but not the speed.
    const float d = 3 * Dt;
    const Case cases[] = {
        {"forward walks north", 0, 0, 1, vec3(0, 0, -d)},
        {"right walks east", 0, 1, 0, vec3(d, 0, 0)},
        {"half way forward walks as fast", 0, 0, 0.5f, vec3(0, 0, -d)},
        {"forward with the head turned left walks west", Pi / 2, 0, 1, vec3(-d, 0, 0)},
        {"back with the head turned round walks north", Pi, 0, -1, vec3(0, 0, -d)},
    };
    Player player;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.headset->playSpacePosition = vec3(6, 0, 13);
        // The head is set off the play space origin and turned by the case's yaw. The stick's
        // direction follows the head, not the play space.
        player.headset->setPose(0, vec3(0.1f, 1.6f, 0.2f),
                                Quaternion::fromAxisAngle(vec3(0, 1, 0), c.headYaw));
        player.headset->setAxis(Left, StickX, c.x);
        player.headset->setAxis(Left, StickY, c.y);
        for (int i = 0; i < 10; ++i) {
            const vec3 before = player.head();
            player.update();
            // Every one of the ten updates moves the head by exactly one step, so speed neither
            // ramps up nor lags.
            ASSERT_NEAR(length(player.head() - before - c.step), 0, 1e-4f) << i;
        }
        // The camera stands in the head and looks where it looks.
        EXPECT_NEAR(length(player.demo->getCamera()->getPosition() - player.head()), 0, 1e-5f);
        // With yaw positive to the left, yaw pi/2 turns the forward direction (0, 0, -1) into (-1,
        // 0, 0), which is west.
        const vec3 look = rotate(Quaternion::fromAxisAngle(vec3(0, 1, 0), c.headYaw), vec3(0, 0, -1));
        EXPECT_NEAR(length(player.demo->getCamera()->getDirection() - look), 0, 1e-4f);
        player.release();
    }

    // East into the mesh's edge at x = 10: the head is held 0.2 inside it, one update's step late.
    player.headset->playSpacePosition = vec3(9, 0, 13);
    player.headset->setPose(0, vec3(0, 1.6f, 0));
    player.headset->setAxis(Left, StickX, 1);
    for (int i = 0; i < 60; ++i) {
        player.update();
        // Starting at x 9 and walking 0.05 an update, the head would reach x 12 in 60 updates.
        // Instead it stops at 9.8 + 0.05 = 9.85, which is 0.2 inside the edge at x 10 plus one
        // step.
        ASSERT_LE(player.head().x, 9.8f + 3 * Dt + 1e-4f) << i;
    }
    EXPECT_NEAR(player.head().x, 9.8f + 3 * Dt, 1e-3f);
    EXPECT_NEAR(player.head().z, 13, 1e-4f);
    player.release();

    // North up the ramp onto the raised floor: the play space stands on the floor under the head.
    player.headset->playSpacePosition = vec3(6, 0, 8.6f);
    player.headset->setAxis(Left, StickY, 1);
    player.update(14);
    EXPECT_NEAR(player.head().z, 8.6f - 14 * 3 * Dt, 1e-3f);
    EXPECT_FLOAT_EQ(player.headset->playSpacePosition.y, 0.5f);
    EXPECT_NEAR(player.head().y, 2.1f, 1e-5f);
    player.release();
}

TEST(VRWalking, WithoutANavigationMeshTheStickWalksAnywhere) {
    Player player(false);
    player.headset->setAxis(Left, StickX, 1);
    player.update(120);
    // 120 updates at 0.05 go 6 units, from x 6 to 12. The play space height stays 0 because there
    // is no floor to follow.
    EXPECT_NEAR(player.head().x, 6 + 6, 1e-3f) << "two seconds at 3 units a second, off any floor";
    EXPECT_FLOAT_EQ(player.headset->playSpacePosition.y, 0);
}

TEST(VRTurning, TheRightStickSnapsOnceForEachReturnToTheMiddle) {
    struct Step {
        float x;
        float yawDegrees; // of the play space after the update
    };
    // A snap needs the stick past 0.8 in either direction, and the next one waits until it is back
    // within 0.2 of the middle. Trace: 0.9 snaps right to -45; 1, 0.5 and 0.9 add nothing; 0.1
    // re-arms; -0.85 snaps left to 0; -0.19 re-arms; -0.81 snaps to 45; 0 re-arms, but 0.8 is not
    // past 0.8.
    const Step steps[] = {
        {0.9f, -45}, {1, -45},                                       // held: once
        {0.5f, -45}, {0.9f, -45},                                    // not back below 0.2: still once
        {0.1f, -45}, {-0.85f, 0},                                    // back and to the left
        {-1, 0},     {-0.19f, 0}, {-0.81f, 45}, {0, 45}, {0.8f, 45}, // 0.8 is not past 0.8
    };
    Player player;
    // The head stands aside of the play space's origin: the play space turns about the head.
    player.headset->setPose(0, vec3(0.4f, 1.6f, -0.3f), Quaternion::fromAxisAngle(vec3(0, 1, 0), 0.3f));
    player.update();
    const vec3 head = player.head();
    for (size_t i = 0; i < std::size(steps); ++i) {
        player.headset->setAxis(Right, StickX, steps[i].x);
        player.update();
        EXPECT_NEAR(yaw(player.headset->playSpaceRotation) * 180 / Pi, steps[i].yawDegrees, 1e-3f) << i;
        EXPECT_NEAR(length(player.head() - head), 0, 1e-5f) << i;
    }
}

TEST(VRTurning, SmoothTurningFollowsTheStickAtTheTurnSpeed) {
    Player player;
    player.demo->smoothTurn = true;
    player.demo->turnSpeed = 3;
    player.headset->setPose(0, vec3(0.4f, 1.6f, -0.3f));
    player.update();
    const vec3 head = player.head();
    struct Step {
        float x;
        int updates;
    };
    float expected = 0;
    for (const Step& step : {Step{0.5f, 20}, Step{0, 5}, Step{-1, 10}, Step{0.15f, 30}}) {
        player.headset->setAxis(Right, StickX, step.x);
        player.update(step.updates);
        // Yaw changes by -x * turnSpeed * Dt each update. For example, 0.5 for 20 updates gives
        // -0.5 rad, -1 for 10 brings it back to 0, and 0.15 for 30 gives -0.225; a small
        // deflection still turns.
        expected -= step.x * 3 * Dt * float(step.updates);
        EXPECT_NEAR(yaw(player.headset->playSpaceRotation), expected, 1e-4f) << step.x;
        EXPECT_NEAR(length(player.head() - head), 0, 1e-5f) << step.x;
    }
    // The turning mode is set back to snapping once the checks are done.
    player.demo->smoothTurn = false;
}

TEST(VRHands, TheRightHandStoresAtASlotAndTakesOut) {
    struct Case {
        const char* name;
        float gripBefore, grip, trigger;
        float below; // how far under the slot the hand is
        bool stored;
    };
    // Storing needs a trigger pull, a grip going from closed to open, or an open hand pushed down.
    // "Open" excludes a grip of 0.2. The push must go deeper than 0.005 below the slot; 0.02 is
    // enough.
    const Case storing[] = {
        {"the trigger pulled", 0, 0, 1, 0, true},
        {"the grip let go", 1, 0, 0, 0, true},
        {"an open hand pushed down onto it", 0, 0, 0, 0.02f, true},
        {"an open hand resting on it", 0, 0, 0, 0, false},
        {"an open hand barely under it", 0, 0, 0, 0.005f, false},
        {"a closed hand pushed down onto it", 1, 1, 0, 0.02f, false},
        {"a half open hand pushed down onto it", 0.2f, 0.2f, 0, 0.02f, false},
    };
    Player player;
    Inventory* inventory = player.demo->getInventory();
    ASSERT_GT(inventory->getSlotCount(), 1);
    const vec3 slot = inventory->slotPosition(1);
    const vec3 away = slot + vec3(0.6f, 0.3f, 0);
    Creature* creature = player.creature(away);
    for (const Case& c : storing) {
        SCOPED_TRACE(c.name);
        // Slot 1 is emptied first, so each case starts with the creature in the right hand and a
        // free slot.
        inventory->take(1);
        player.hold(Right, creature);
        player.placeHand(Right, away);
        player.headset->setAxis(Right, Grip, c.gripBefore);
        // The first update, with the hand away, records gripBefore. The second update, at the
        // slot, then sees the change from gripBefore to grip as an edge or as no edge.
        player.update();
        player.placeHand(Right, slot - vec3(0, c.below, 0));
        player.headset->setAxis(Right, Grip, c.grip);
        player.headset->setAxis(Right, Trigger, c.trigger);
        player.update();
        EXPECT_EQ(inventory->get(1) == creature, c.stored);
        EXPECT_EQ(player.held(Right) == nullptr, c.stored);
        EXPECT_TRUE(inventory->getHighlight()->isVisible()) << "the slot at the hand is lit";
        player.release();
    }

    // Taking out needs a trigger pull or a grip that closes at the slot. A grip already closed
    // before the hand arrives takes nothing.
    const Case taking[] = {
        {"the trigger pulled", 0, 0, 1, 0, false},
        {"the grip closed", 0, 1, 0, 0, false},
        {"the hand only there", 0, 0, 0, 0, true},
        {"the grip held closed from before", 1, 1, 0, 0, true},
    };
    for (const Case& c : taking) {
        SCOPED_TRACE(c.name);
        // getHand(1) is the right hand. It is emptied and the creature is put back in slot 1, so
        // each case starts from the same state.
        player.demo->getHand(1).heldCreature = nullptr;
        inventory->take(1);
        inventory->put(creature, 1);
        player.placeHand(Right, away);
        player.headset->setAxis(Right, Grip, c.gripBefore);
        player.update();
        player.placeHand(Right, slot);
        player.headset->setAxis(Right, Grip, c.grip);
        player.headset->setAxis(Right, Trigger, c.trigger);
        player.update();
        EXPECT_EQ(inventory->get(1) == creature, c.stored);
        EXPECT_EQ(player.held(Right) == creature, !c.stored);
        if (!c.stored) {
            EXPECT_EQ(creature->team, 1);
            // A creature taken out keeps the inventory's render queue while it rides the right
            // hand at the slot's position.
            EXPECT_EQ(creature->getDrawable(0)->getRenderQueue(), inventory->getRenderQueue());
            EXPECT_EQ(creature->getPosition(), slot) << "it rides the hand";
        }
        player.release();
    }
}

TEST(VRHands, ACreatureLetGoIsNotCaughtAgainUntilBothHandsAreAway) {
    Player player;
    const vec3 air(6, 1, 12);
    Creature* creature = player.creature(air);
    // The left hand is parked 2 units away, so only the right hand can reach the creature.
    player.placeHand(Left, vec3(4, 1, 12));

    // A closed hand does not catch; an open one does.
    player.headset->setAxis(Right, Grip, 1);
    player.update();
    // 0.05 from the creature is close enough to catch with. The closed grip set in the previous
    // update is what keeps it from catching.
    player.placeHand(Right, air + vec3(0.05f, 0, 0));
    player.update();
    EXPECT_EQ(player.held(Right), nullptr);
    player.headset->setAxis(Right, Grip, 0);
    player.update();
    ASSERT_EQ(player.held(Right), creature);
    EXPECT_EQ(creature->team, 1);
    EXPECT_NE(creature->plate, nullptr);

    // Carried down to the floor and let go there.
    player.headset->setAxis(Right, Grip, 1);
    player.placeHand(Right, vec3(6, 0.1f, 12));
    player.update();
    EXPECT_EQ(creature->getPosition(), vec3(6, 0.1f, 12));
    player.headset->setAxis(Right, Grip, 0);
    player.update();
    ASSERT_EQ(player.held(Right), nullptr);
    EXPECT_EQ(player.demo->thrownCreature.get(), creature);
    EXPECT_EQ(creature->team, 0);
    // Let go 0.1 above the floor, the creature lands at the floor height 0 and drops back to team
    // 0.
    EXPECT_EQ(creature->getPosition(), vec3(6, 0, 12));

    struct Step {
        const char* name;
        vec3 left, right;
        bool thrown;  // still the thrown creature after the update
        Hand catcher; // 0: nobody holds it
    };
    const vec3 near = vec3(6, 0.1f, 12), far = vec3(6, 1, 10);
    // The creature stays the thrown one, safe from catching, while either hand is near. It is
    // released only after an update with both hands away, and then the open left hand can catch it
    // again.
    const Step steps[] = {
        {"the hand that let go stays", far, near, true, Hand(0)},
        {"the other hand comes", near, far, true, Hand(0)},
        {"both hands at it", near + vec3(0.1f, 0, 0), near, true, Hand(0)},
        {"both away", far, far + vec3(1, 0, 0), false, Hand(0)},
        {"the left hand comes back", near, far, false, Left},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        player.placeHand(Left, step.left);
        player.placeHand(Right, step.right);
        player.update();
        EXPECT_EQ(player.demo->thrownCreature.get() == creature, step.thrown);
        EXPECT_EQ(player.held(Left) == creature, step.catcher == Left);
        EXPECT_EQ(player.held(Right), nullptr);
    }
}

TEST(VRHands, ACreaturePassesToTheOtherHandThatClosesWhileTheGiverOpens) {
    struct Case {
        const char* name;
        float apart;
        float takerGripBefore, takerGrip, giverGrip;
        bool passed;
    };
    // The taker must close its grip, going from open to closed in the second update, within 0.15
    // of the giver; 0.25 is too far. The giver counts as open at 0.4 but still holds at 0.6.
    const Case cases[] = {
        {"the empty hand closes on the open one", 0.15f, 0, 1, 0, true},
        {"the giver still holds on", 0.15f, 0, 1, 0.6f, false},
        {"the giver half open", 0.15f, 0, 1, 0.4f, true},
        {"too far apart", 0.25f, 0, 1, 0, false},
        {"the taker closed already", 0.15f, 1, 1, 0, false},
    };
    Player player;
    Creature* creature = player.creature(vec3(6, 1.2f, 11));
    for (Hand giver : {Right, Left}) {
        const Hand taker = giver == Right ? Left : Right;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (giver == Right ? ", right to left" : ", left to right"));
            player.demo->getHand(taker - 1).heldCreature = nullptr;
            player.hold(giver, creature);
            player.placeHand(giver, vec3(6, 1.2f, 11));
            // The taker starts 1 away, so the first update records its grip before it comes close.
            player.placeHand(taker, vec3(7, 1.2f, 11));
            player.headset->setAxis(giver, Grip, c.giverGrip);
            player.headset->setAxis(taker, Grip, c.takerGripBefore);
            player.update();
            player.placeHand(taker, vec3(6 + c.apart, 1.2f, 11));
            player.headset->setAxis(taker, Grip, c.takerGrip);
            player.update();
            EXPECT_EQ(player.held(taker) == creature, c.passed);
            EXPECT_EQ(player.held(giver) == creature, !c.passed);
            player.release();
        }
    }
}

TEST(VRTeleport, TheArcLandsOnTheGroundWithinTheWalkableDistance) {
    struct Case {
        const char* name;
        bool navigation;
        vec3 hand;
        float handYaw; // radians; the hand pitched up 45 degrees points level
        bool level;
        vec3 target;
    };
    // Cases without the pitch point the hand level; a level arc from height 1 lands 2.2 ahead.
    // Targets sit 0.01 over the floor. With the mesh, landings beyond an edge are pulled to 0.2
    // inside it: 17.2 becomes 15.8 at the z 16 edge, and west of x 2 becomes 2.2.
    const Case cases[] = {
        {"a steep arc meets the floor at once", true, vec3(6, 0.2f, 12), 0, false, vec3(6, 0.01f, 11.8f)},
        {"a level arc comes down 2.2 ahead", true, vec3(6, 1, 12), 0, true, vec3(6, 0.01f, 9.8f)},
        {"on the raised floor", true, vec3(6, 1.5f, 6), 0, true, vec3(6, 0.51f, 3.8f)},
        {"beyond the mesh it is held at the edge", true, vec3(6, 1, 15), Pi, true, vec3(6, 0.01f, 15.8f)},
        {"past the west edge", true, vec3(2.5f, 1, 12), Pi / 2, true, vec3(2.2f, 0.01f, 12)},
        {"without a navigation mesh it lands where it falls", false, vec3(6, 1, 15), Pi, true,
         vec3(6, 0.01f, 17.2f)},
    };
    for (bool navigation : {true, false}) {
        // A new player is made for each world, one with the navigation mesh and one without.
        Player player(navigation);
        for (const Case& c : cases) {
            if (c.navigation != navigation) continue;
            SCOPED_TRACE(c.name);
            player.headset->playSpacePosition = vec3(6, 0, 13);
            // The left hand is parked east, out of the way of the right hand's arc.
            player.placeHand(Left, vec3(9, 1, 13));
            const Quaternion rotation = Quaternion::fromAxisAngle(vec3(0, 1, 0), c.handYaw) *
                                        Quaternion::fromAxisAngle(vec3(1, 0, 0), c.level ? Pi / 4 : 0);
            player.placeHand(Right, c.hand, rotation);
            player.update();
            EXPECT_FALSE(player.demo->teleportTarget->isVisible()) << "the stick in the middle";

            // The right stick's y at -1 is what brings up the arc and its target.
            player.headset->setAxis(Right, StickY, -1);
            player.update();
            ASSERT_TRUE(player.demo->teleportTarget->isVisible());
            EXPECT_NEAR(length(player.demo->teleportTarget->getPosition() - c.target), 0, 1e-3f)
                << player.demo->teleportTarget->getPosition().x << " "
                << player.demo->teleportTarget->getPosition().y << " "
                << player.demo->teleportTarget->getPosition().z;

            // The trigger takes the head there, the play space onto the target's height.
            player.headset->setAxis(Right, Trigger, 1);
            player.update();
            EXPECT_NEAR(player.head().x, c.target.x, 1e-3f);
            EXPECT_NEAR(player.head().z, c.target.z, 1e-3f);
            // The play space height takes the target's y, including its 0.01 above the floor.
            EXPECT_NEAR(player.headset->playSpacePosition.y, c.target.y, 1e-4f);
            EXPECT_EQ(player.demo->vrSpace->getPosition(), player.headset->playSpacePosition);
            player.release();
        }
    }
}

TEST(VRHands, TheHandModelsTakeTheTrackedJoints) {
    Player player;
    for (int hand = 0; hand < 2; ++hand)
        for (int joint = 0; joint < VRComponent::HandJointCount; ++joint) {
            const Quaternion q =
                Quaternion::fromAxisAngle(normalise(vec3(1, 2, 3)), 0.1f * float(joint + hand));
            // Each joint gets a different rotation and position from its hand and index, so a bone
            // mapped to the wrong joint would fail the check.
            player.headset->joints[size_t(hand)][size_t(joint)] = {
                q.w, q.x, q.y, q.z, 0.1f * float(hand), 0.01f * float(joint), 0.5f};
        }
    // A skeleton of three bones in the left hand's place; its fourth joint was never tracked.
    Skeleton small;
    Bone* wrist = small.addBone(nullptr, "wrist");
    small.addBone(small.addBone(wrist, "thumb1"), "thumb2");
    // The left hand's model skeleton is checked to have 20 bones.
    Skeleton* model = player.demo->getHand(0).skeleton;
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->getBoneCount(), 20);

    const auto check = [&](int hand, Skeleton& skeleton) {
        const Demo::HandModel& handModel = player.demo->getHand(hand);
        for (int i = 0; i < skeleton.getBoneCount(); ++i) {
            const Bone* bone = skeleton.getBone(i);
            // jointMap gives the tracked joint for each bone, so the check follows whatever
            // mapping mapJoints chose.
            const VRComponent::Pose joint = player.headset->getHandJoint(hand + 1, handModel.jointMap[i]);
            const Matrix& m = bone->getAbsoluteMatrix();
            EXPECT_EQ(bone->getControlMode(), BoneControl::External) << i;
            EXPECT_NEAR(length(m.getTranslation() - vec3(joint[4], joint[5], joint[6])), 0, 1e-6f) << i;
            const Quaternion q = normalise(Quaternion(joint[0], joint[1], joint[2], joint[3]));
            // A rotation and its negation are the same turn, so the absolute value of the dot
            // product is compared with 1 instead of the sign.
            EXPECT_NEAR(std::fabs(dot(matrixRotation(m), q)), 1, 1e-5f) << i;
        }
    };
    player.update();
    for (int hand = 0; hand < 2; ++hand) check(hand, *player.demo->getHand(hand).skeleton);
    // The right hand's first bone reads tracked joint 1.
    EXPECT_EQ(player.demo->getHand(1).jointMap[0], 1);

    player.demo->getHand(0).skeleton = &small;
    player.demo->getHand(0).mapJoints(small);
    // Zeroing left joint 3 gives the small skeleton's last bone an untracked, all-zero joint. That
    // bone must end up with the identity matrix.
    player.headset->joints[0][3] = {};
    player.update();
    check(0, small);
    EXPECT_EQ(small.getBone(2)->getAbsoluteMatrix(), Matrix()) << "an untracked joint stands at the origin";
    // The model's skeleton and map go back before the test ends. Locals are destroyed in reverse
    // order, so `small` dies before `player` and would otherwise leave the hand pointing at a
    // destroyed skeleton.
    player.demo->getHand(0).skeleton = model;
    player.demo->getHand(0).mapJoints(*model);
}

TEST(VRHands, AHandPlacesOnTheBoardAndTakesBack) {
    struct Case {
        const char* name;
        ArenaState state;
        Point cell;
        float above; // the hand over the board
        float grip, trigger;
        bool placed;
    };
    // Placing works only while the arena is in Placing and only on the player's side, with cells
    // in column 2. A trigger counts at 0.05 above the cell but not at 0.15. An open hand places
    // only when set down, at 0.005 above but not 0.05.
    const Case placing[] = {
        {"the trigger over the player's column", ArenaState::Placing, Point(2, 0), 0.05f, 1, 1, true},
        {"an open hand set down on it", ArenaState::Placing, Point(2, 1), 0.005f, 0, 0, true},
        {"an open hand over it", ArenaState::Placing, Point(2, 1), 0.05f, 0, 0, false},
        {"the trigger too high over it", ArenaState::Placing, Point(2, 0), 0.15f, 1, 1, false},
        {"the trigger over the character's side", ArenaState::Placing, Point(0, 0), 0.05f, 1, 1, false},
        {"the trigger during the battle", ArenaState::Battle, Point(2, 0), 0.05f, 1, 1, false},
    };
    Player player;
    ASSERT_EQ(player.demo->arenas.size(), 1u);
    Arena* arena = player.demo->arenas[0];
    const vec3 board = arena->getPosition();
    const vec3 away = board + vec3(1, 0.5f, 0);
    Creature* creature = player.creature(away);
    for (const Case& c : placing) {
        SCOPED_TRACE(c.name);
        arena->state = c.state;
        arena->removeCreature(c.cell);
        player.hold(Right, creature);
        player.placeHand(Right, away);
        player.headset->setAxis(Right, Grip, c.grip);
        player.update();
        // board::centre gives the cell's centre relative to the board, raised by `above`. Adding
        // the arena's position gives the world point.
        player.placeHand(Right, board + board::centre(c.cell, c.above));
        player.headset->setAxis(Right, Trigger, c.trigger);
        player.update();
        EXPECT_EQ(arena->getTile(c.cell)->creature == creature, c.placed);
        EXPECT_EQ(player.held(Right) == nullptr, c.placed);
        if (c.placed) {
            // Once placed, the creature leaves the inventory's render queue for queue 0 and sits
            // on the cell centre.
            EXPECT_EQ(creature->getDrawable(0)->getRenderQueue(), 0);
            EXPECT_EQ(creature->getPosition(), board + board::centre(c.cell));
        }
        player.release();
    }

    struct Take {
        const char* name;
        ArenaState state;
        int team;
        bool taken;
        ArenaState after;
    };
    // Taking back is allowed for the player's own creature while placing, and for the prize once
    // the player has won. Taking the last creature on the board then finishes the arena.
    const Take taking[] = {
        {"the player's own while placing", ArenaState::Placing, 1, true, ArenaState::Placing},
        {"the player's own during the battle", ArenaState::Battle, 1, false, ArenaState::Battle},
        {"the character's while placing", ArenaState::Placing, 2, false, ArenaState::Placing},
        {"the prize, the last on the board", ArenaState::PlayerWon, 2, true, ArenaState::Finished},
    };
    const Point cell(2, 0);
    for (const Take& c : taking) {
        SCOPED_TRACE(c.name);
        player.demo->getHand(1).heldCreature = nullptr;
        // Both cells the placing cases may have used are cleared, so the creature sits only at (2,
        // 0).
        arena->removeCreature(Point(2, 1));
        arena->removeCreature(cell);
        arena->placeCreature(cell, creature);
        creature->team = c.team;
        arena->state = c.state;
        player.placeHand(Right, board + board::centre(cell, 0.02f));
        // One update with the grip open, then one with it closed, gives the closing edge that
        // takes.
        player.update();
        player.headset->setAxis(Right, Grip, 1);
        player.update();
        EXPECT_EQ(player.held(Right) == creature, c.taken);
        EXPECT_EQ(arena->getTile(cell)->creature == nullptr, c.taken);
        EXPECT_EQ(arena->state, c.after);
        if (c.taken) {
            EXPECT_EQ(creature->team, 1);
        }
        player.release();
    }
    // The arena is left idle.
    arena->state = ArenaState::Idle;
}

TEST(VRWorld, ATriggerTalksToTheCharacterTheHeadFacesAndAHandOpensADoor) {
    struct Case {
        const char* name;
        float headZ, headYaw;
        float leftTrigger, rightTrigger;
        bool talks;
    };
    // The character stands 2.5 north of the head.
    const Case cases[] = {
        {"the left trigger, facing it", 13, 0, 1, 0, true},
        {"the right trigger, facing it", 13, 0, 0, 1, true},
        {"the head turned a little", 13, 0.3f, 1, 0, true},
        {"no trigger", 13, 0, 0, 0, false},
        {"the head turned away", 13, Pi / 2, 1, 0, false},
        {"more than 3 away", 14.2f, 0, 1, 0, false},
    };
    Player player;
    NPC* character = nullptr;
    Door* door = nullptr;
    for (Object* object : player.demo->getWorld()->getObjects()) {
        if (!character) character = cast<NPC>(object);
        if (!door) door = cast<Door>(object);
    }
    ASSERT_NE(character, nullptr);
    ASSERT_NE(door, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.headset->playSpacePosition = vec3(6, 0, c.headZ);
        player.headset->setPose(0, vec3(0, 1.6f, 0), Quaternion::fromAxisAngle(vec3(0, 1, 0), c.headYaw));
        player.placeHand(Left, vec3(5, 1, 13));
        player.placeHand(Right, vec3(7, 1, 13));
        // speechTime is zeroed, so any value above 0 after the update means this trigger started
        // the speech.
        character->speechTime = 0;
        player.headset->setAxis(Left, Trigger, c.leftTrigger);
        player.headset->setAxis(Right, Trigger, c.rightTrigger);
        player.update();
        EXPECT_EQ(character->speechTime > 0, c.talks);
        player.release();
    }

    // A hand beside the middle of the door's leaf, off its face.
    const Matrix& frame = door->getWorldTransform();
    // The leaf's middle is the midpoint of the door's bounds, carried into the world by its
    // transform.
    const vec3 leaf = frame.transformPoint((door->boundsMin + door->boundsMax) * 0.5f);
    // The leaf's local x axis in the world, which is its face normal.
    const vec3 off = normalise(frame.transformDirection(vec3(1, 0, 0)));
    door->openTimer = 0;
    player.placeHand(Right, leaf + off * 0.25f);
    player.update();
    // 0.25 off the face is too far, while 0.15 on the other side is close enough. Either hand
    // opens the door from either side.
    EXPECT_EQ(door->openTimer, 0) << "out of reach";
    player.placeHand(Left, leaf - off * 0.15f);
    player.update();
    EXPECT_EQ(door->openTimer, Door::OpenTime);
}

TEST(VRWorld, TheRightIndexFingertipPressesTheMenu) {
    Player player;
    Menu* menu = player.demo->getMenu();
    ASSERT_NE(menu, nullptr);
    auto* box = menu->getRoot()->getWidget<gui::Checkbox>("death");
    ASSERT_NE(box, nullptr);
    // The point on the menu's page at the checkbox's centre, and the page's normal.
    const vec3 target = test::pointOf(*menu, test::centreOf(*menu, "death"));
    const vec3 normal = test::axesOf(*menu).normal;
    const auto fingertip = [&](float before) {
        // The tip stands `before` back from the page against the normal; negative values put it
        // through the page. The position is set in play space because hand joints are read there.
        const vec3 tip = player.toPlaySpace(target - normal * before);
        // Row 1 of the joints table is the right hand. Joint 10 is the one the menu takes as the
        // fingertip.
        player.headset->joints[1][10] = {1, 0, 0, 0, tip.x, tip.y, tip.z};
        player.update();
    };
    // The tip comes near (hovering), pushes into the page, beyond it, and leaves: one press.
    struct Step {
        float before; // the tip's distance before the page
        bool death;
    };
    // The box changes when the tip goes back to 0.3 after coming to 0.04 or closer, not while the
    // tip is down. The first press turns death on and the second, from 0.04, turns it off. Demo's
    // death flag follows the box every time.
    const Step steps[] = {{0.3f, false}, {0.06f, false}, {0.04f, false}, {-0.02f, false},
                          {0.3f, true},  {0.04f, true},  {0.3f, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.before);
        fingertip(step.before);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(box->isSelected(), step.death);
        EXPECT_EQ(player.demo->death, step.death);
    }
}
