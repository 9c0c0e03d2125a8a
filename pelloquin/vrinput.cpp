// The player in the headset: one update of walking with the left stick, turning and teleporting
// with the right, and of the two tracked hands catching, carrying, storing, placing, letting go
// and passing creatures, giving battle orders, touching doors and posing the hand models.
// Sections: the head and the play space, one hand, both hands, teleport, the update.
//
// Everything tracked comes in play-space coordinates; the play space stands in the world at its
// position, turned by its rotation. Walking, turning and teleporting move the play space, never
// the tracked poses, so the head is recomputed in the world after each move.
#include "demo.h"

#include "arena.h"
#include "creature.h"
#include "door.h"
#include "inventory.h"
#include "menu.h"
#include "motion.h"
#include "npc.h"

#include "lumtar/animation/skeleton.h"
#include "lumtar/core/cast.h"
#include "lumtar/core/geometry.h"
#include "lumtar/core/joystick.h"
#include "lumtar/navigation/navpath.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/object.h"
#include "lumtar/render/scene.h"
#include "lumtar/vr/vrcomponent.h"

#include <algorithm>
#include <cmath>

using namespace lumtar;

namespace {

constexpr vec3 Up(0, 1, 0), Down(0, -1, 0), Ahead(0, 0, -1);
// Play-space movement in units a second, and the snap turn's step.
constexpr float WalkSpeed = 3, SnapAngle = 3.14159265f / 4;
// The snap turn fires past 0.8 and is armed again below 0.2.
constexpr float SnapFire = 0.8f, SnapArm = 0.2f;
// A trigger or grip counts as held from half way.
constexpr float Held = 0.5f;
// How near a hand must be to a slot, a creature, a door or the other hand.
constexpr float Reach = 0.2f;
constexpr float AgentRadius = 0.2f, NavSearch = 10, FloorSearch = 10;
// The teleport arc: step length and how much the direction drops each step; a bound on the steps
// for poses that are not finite.
constexpr float ArcStep = 0.4f, ArcDrop = 0.2f;
constexpr int ArcSteps = 1000;
// A character answers a head turned to it within this distance of its upright segment.
constexpr float TalkReach = 1.0f, TalkRange = 3, CharacterHeight = 1.5f;
// The right index fingertip presses the menu from this close to its plane; its ray starts this far
// in front of the tip.
constexpr int IndexTip = 10;
constexpr float PressDepth = 0.05f, FingerRayStart = 0.1f;

// The trigger and grip values of the previous update, left and right, and the snap turn's arming.
// They last as long as the process, across restarts of the game state.
struct ControllerMemory {
    float trigger[2] = {};
    float grip[2] = {};
    bool snapArmed = true;
};
ControllerMemory memory;

// One hand in one update, in the world.
struct HandInput {
    vec3 position;
    Quaternion orientation;
    vec3 pointing; // 45 degrees below the grip's forward axis
    float trigger = 0, grip = 0;
    bool triggerPressed = false, gripPressed = false, gripReleased = false;
};

// ---- The head and the play space ----

vec3 trackedPosition(const float* pose) { return vec3(pose[4], pose[5], pose[6]); }
Quaternion trackedRotation(const float* pose) { return Quaternion(pose[0], pose[1], pose[2], pose[3]); }

vec3 toWorld(const VRComponent& vr, const vec3& p) {
    return vr.playSpacePosition + rotate(vr.playSpaceRotation, p);
}

// Turns the play space about the vertical axis through a world point, which stays where it is.
void turnPlaySpace(VRComponent& vr, const vec3& pivot, float angle) {
    const Quaternion turn = Quaternion::fromAxisAngle(Up, angle);
    vr.playSpaceRotation = turn * vr.playSpaceRotation;
    vr.playSpacePosition = pivot + rotate(turn, vr.playSpacePosition - pivot);
}

float horizontalDistance(const vec3& a, const vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// ---- One hand ----

HandInput readHand(const VRComponent& vr, int hand) {
    HandInput in;
    const float* pose = vr.getPose(hand + 1);
    in.position = toWorld(vr, trackedPosition(pose));
    in.orientation = vr.playSpaceRotation * trackedRotation(pose);
    in.pointing = normalise(rotate(in.orientation, vec3(0, -1, -1)));
    const Joystick* controller = vr.getController(hand + 1);
    in.trigger = controller->getAxis(2);
    in.grip = controller->getAxis(3);
    in.triggerPressed = in.trigger >= Held && memory.trigger[hand] < Held;
    in.gripPressed = in.grip >= Held && memory.grip[hand] < Held;
    in.gripReleased = in.grip < Held && memory.grip[hand] >= Held;
    memory.trigger[hand] = in.trigger;
    memory.grip[hand] = in.grip;
    return in;
}

// Poses the hand model's bones from the tracked joints: each bone takes its joint's pose in the
// play space, which is the frame of "VRSpace" that the hand models hang on.
void poseHandModel(const VRComponent& vr, Demo::HandModel& model, int hand) {
    Skeleton* skeleton = model.skeleton;
    if (!skeleton) return;
    const int bones = std::min(skeleton->getBoneCount(), Demo::HandModel::JointMapSize);
    for (int i = 0; i < bones; ++i) {
        const VRComponent::Pose joint = vr.getHandJoint(hand + 1, model.jointMap[i]);
        // A joint never located reads a zero rotation: it stands as no turn.
        const Quaternion rotation = normalise(Quaternion(joint[0], joint[1], joint[2], joint[3]));
        Bone* bone = skeleton->getBone(i);
        bone->setTransform(Matrix::fromTransform(vec3(joint[4], joint[5], joint[6]), rotation, vec3(1, 1, 1)),
                           vec3(1, 1, 1));
        bone->setControlMode(BoneControl::External);
    }
    skeleton->update();
}

// ---- Both hands ----

// A creature comes into a hand: it is the player's and drawn with the inventory.
void holdCreature(Demo& demo, int hand, Creature* creature) {
    demo.getHand(hand).heldCreature = creature;
    creature->team = 1;
    creature->setRenderQueue(demo.getInventory()->getRenderQueue(), true);
}

// The inventory's slot at the hand: storing into it and taking out of it.
void exchangeAtSlot(Demo& demo, int hand, const HandInput& in) {
    Inventory* inventory = demo.getInventory();
    Watch<Creature>& held = demo.getHand(hand).heldCreature;
    const int slot = inventory->nearestSlot(in.position, Reach);
    inventory->highlight(slot);
    if (slot < 0) return;
    Creature* stored = inventory->get(slot);
    if (held && !stored) {
        const bool below = in.position.y < inventory->slotPosition(slot).y - 0.01f;
        if ((in.triggerPressed || in.gripReleased || (in.grip < 0.1f && below)) &&
            inventory->put(held.get(), slot))
            held = nullptr;
    } else if (!held && stored && (in.triggerPressed || in.gripPressed)) {
        holdCreature(demo, hand, inventory->take(slot));
    }
}

// The boards: placing the creature in hand, taking one off, or pointing and clicking.
void handleBoards(Demo& demo, int hand, const HandInput& in) {
    Watch<Creature>& hold = demo.getHand(hand).heldCreature;
    bool trigger = in.triggerPressed; // a click on one board is not a click on the next
    for (Arena* arena : demo.arenas) {
        Creature* held = hold.get();
        const ArenaState state = arena->state;
        const bool past = state > ArenaState::Battle;
        if (held && state == ArenaState::Placing) {
            const float above = in.position.y - arena->getWorldTransform().getTranslation().y;
            const ArenaTile* tile = arena->pickTile(in.position, Down);
            if (tile->valid && !tile->creature && tile->coord.x == 2 && std::fabs(above) < 0.1f) {
                arena->highlightHover(tile);
                if ((in.triggerPressed || in.gripReleased || (in.grip < 0.1f && above < 0.01f)) &&
                    arena->placeCreature(tile->coord, held)) {
                    held->setRenderQueue(0, true);
                    hold = nullptr;
                }
            }
        } else if (held && past) {
            // A finished board takes no more creatures.
        } else if (!held && in.gripPressed && (state == ArenaState::Placing || past)) {
            const ArenaTile* tile = arena->pickTile(in.position + vec3(0, 0.05f, 0), Down);
            Creature* onTile = tile->valid ? tile->creature.get() : nullptr;
            if (onTile && (onTile->team == 1 || state == ArenaState::PlayerWon)) {
                arena->removeCreature(tile->coord);
                arena->settleAfterBattle(onTile);
                holdCreature(demo, hand, onTile);
            }
        } else if (!held && !in.gripPressed && past) {
            // Nothing to order on a finished board.
        } else {
            const ArenaTile* tile = arena->pickTile(in.position, in.pointing);
            arena->highlightHover(tile);
            if (trigger) arena->clickTile(tile);
            if (tile->valid) trigger = false;
        }
    }
}

// Near the floor an open grip or a pulled trigger lets the creature go; else it rides the hand.
void carryCreature(Demo& demo, int hand, const HandInput& in) {
    Watch<Creature>& hold = demo.getHand(hand).heldCreature;
    Creature* held = hold.get();
    if (!held) return;
    const bool nearFloor = in.position.y - demo.vrComponent->playSpacePosition.y < Reach;
    if (nearFloor && (in.gripReleased || in.trigger > Held) &&
        demo.releaseCreature(held, Ray{in.position, Down})) {
        demo.thrownCreature = held;
        hold = nullptr;
        return;
    }
    held->setPose(in.position, verticalTurn(in.orientation));
}

// An empty hand closing on a wild creature catches it; the one just let go is not caught again.
void catchCreature(Demo& demo, int hand, const HandInput& in) {
    if (demo.getHand(hand).heldCreature || !(in.grip < Held || in.triggerPressed || in.gripPressed)) return;
    for (Object* object : demo.getWorld()->getObjects()) {
        auto* creature = cast<Creature>(object);
        if (!creature || creature->team != 0 || demo.thrownCreature == creature) continue;
        if (length(creature->getPosition() - in.position) >= Reach) continue;
        creature->createInfoPlate(demo.getPlates());
        holdCreature(demo, hand, creature);
        creature->stop();
        carryCreature(demo, hand, in);
        return;
    }
}

// A creature goes from one hand to the other, empty, one that closes on it while the giving hand
// opens.
void passBetweenHands(Demo& demo, const HandInput in[2]) {
    if (length(in[0].position - in[1].position) >= Reach) return;
    for (int giver = 0; giver < 2; ++giver) {
        Watch<Creature>& from = demo.getHand(giver).heldCreature;
        Watch<Creature>& to = demo.getHand(1 - giver).heldCreature;
        if (from && !to && in[1 - giver].gripPressed && in[giver].grip < Held) {
            to = from;
            from = nullptr;
            return;
        }
    }
}

// ---- Teleport ----

// Where the pointing hand's arc comes down: on the walk mesh, or where it falls through height 0.
bool traceArc(const Demo& demo, const HandInput& hand, vec3& landing) {
    vec3 from = hand.position, direction = hand.pointing;
    for (int i = 0; i < ArcSteps; ++i) {
        const vec3 step = direction * ArcStep;
        if (float along = 0; demo.castWalkMesh(from, step, 1, along)) {
            landing = from + step * along;
            return true;
        }
        if (from.y + step.y <= 0) {
            landing = from + step * (from.y > 0 ? from.y / -step.y : 0);
            return true;
        }
        from = from + step;
        direction.y -= ArcDrop;
    }
    return false;
}

// Where the arc lands, kept within the walkable distance along the pointing and snapped onto the
// navigation mesh, 0.01 over the walk mesh's ground there. False for no target.
bool findTeleportTarget(const Demo& demo, const HandInput& hand, vec3& target) {
    vec3 landing;
    if (!traceArc(demo, hand, landing)) return false;
    if (PathFollower* follower = demo.getFollower()) {
        // A straight walk along the pointing leaves the mesh here, at the hand's height.
        const vec3 o = hand.position, d = hand.pointing;
        const float walkable = follower->raycast(NavLocation(o), d, 1000000, -1, NavTypeMask(~uint64_t(0)));
        const vec3 end(o.x + d.x * walkable, o.y, o.z + d.z * walkable);
        if (horizontalDistance(landing, o) > horizontalDistance(end, o)) landing = end;
        NavLocation snapped;
        if (!follower->resolveLocation(snapped, NavLocation(landing), AgentRadius, NavSearch)) return false;
        landing = snapped.position();
    }
    // Without a walk mesh the ground is height 0, where the arc came down.
    if (demo.getWalkMesh()) {
        float ground = 0;
        if (!demo.castWalkMesh(vec3(landing.x, 2, landing.z), Down, FloorSearch, ground)) return false;
        landing.y = 2 - ground;
    }
    target = landing + vec3(0, 0.01f, 0);
    return true;
}

} // namespace

// ---- The update ----

void Demo::updateVRInput(float dt) {
    VRComponent& vr = *vrComponent;
    const Joystick* left = vr.getController(1);
    const Joystick* right = vr.getController(2);

    // The head in the world, again after each move of the play space, and the way it faces on
    // the level.
    const float* headPose = vr.getPose(0);
    vec3 head = toWorld(vr, trackedPosition(headPose));
    const auto headRotation = [&] { return vr.playSpaceRotation * trackedRotation(headPose); };
    const auto followHead = [&] { head = toWorld(vr, trackedPosition(headPose)); };

    // Walking: the left stick moves the play space where the head faces, and the head is held
    // over walkable ground.
    const float walkX = left->getAxis(0), walkY = left->getAxis(1);
    if (walkX != 0 || walkY != 0) {
        const vec3 move = rotate(verticalTurn(headRotation()), normalise(vec3(walkX, 0, -walkY)));
        vr.playSpacePosition = vr.playSpacePosition + move * (WalkSpeed * dt);
        NavLocation snapped;
        if (follower && follower->resolveLocation(snapped, NavLocation(head), AgentRadius, NavSearch)) {
            const vec3 shift = snapped.position() - head;
            vr.playSpacePosition = vr.playSpacePosition + vec3(shift.x, 0, shift.z);
        }
        followHead();
    }

    // The play space stands on the ground under the head.
    if (float ground = 0; castWalkMesh(head, Down, FloorSearch, ground)) {
        vr.playSpacePosition.y = head.y - ground;
        followHead();
    }

    // Turning about the head with the right stick.
    const float turnX = right->getAxis(0);
    if (smoothTurn) {
        if (turnX != 0) turnPlaySpace(vr, head, -turnX * turnSpeed * dt);
    } else {
        if (std::fabs(turnX) < SnapArm) memory.snapArmed = true;
        if (memory.snapArmed && std::fabs(turnX) > SnapFire) {
            turnPlaySpace(vr, head, turnX > 0 ? -SnapAngle : SnapAngle);
            memory.snapArmed = false;
        }
    }
    vrSpace->setPose(vr.playSpacePosition, vr.playSpaceRotation);

    HandInput in[2];
    for (int hand = 0; hand < 2; ++hand) {
        in[hand] = readHand(vr, hand);
        if (hand == 1) exchangeAtSlot(*this, hand, in[hand]);
        handleBoards(*this, hand, in[hand]);
        carryCreature(*this, hand, in[hand]);
        catchCreature(*this, hand, in[hand]);
        for (Object* object : world->getObjects())
            if (auto* door = cast<Door>(object)) door->touch(in[hand].position, Reach);
        poseHandModel(vr, hands[hand], hand);
    }
    passBetweenHands(*this, in);
    if (Creature* thrown = thrownCreature.get(); thrown &&
                                                 length(thrown->getPosition() - in[0].position) > Reach &&
                                                 length(thrown->getPosition() - in[1].position) > Reach)
        thrownCreature = nullptr;

    // Teleport: the right stick pulled back shows where the arc lands; the trigger goes there.
    teleportTarget->setVisible(false);
    if (vec3 target; right->getAxis(1) < -0.5f && findTeleportTarget(*this, in[1], target)) {
        teleportTarget->setPosition(target);
        teleportTarget->setVisible(true);
        if (in[1].triggerPressed) {
            vr.playSpacePosition = vr.playSpacePosition + vec3(target.x - head.x, 0, target.z - head.z);
            vr.playSpacePosition.y = target.y;
            vrSpace->setPose(vr.playSpacePosition, vr.playSpaceRotation);
            followHead();
        }
    }

    // Talking to the character the head is turned to.
    if (in[0].triggerPressed || in[1].triggerPressed) {
        const vec3 sight = head + rotate(verticalTurn(headRotation()), Ahead) * TalkRange;
        for (Object* object : world->getObjects()) {
            auto* character = cast<NPC>(object);
            if (!character) continue;
            const vec3 feet = character->getPosition();
            float s = 0, t = 0;
            const float squared = closestSegmentPoints(head, sight, feet, feet + Up * CharacterHeight, s, t);
            // Nearest on the sight line before its end, not beyond it.
            if (s < 1 && squared < TalkReach * TalkReach) {
                character->talk(inventory->countCreatures(), hands[1].heldCreature.get(),
                                inventory->highestRank());
                break;
            }
        }
    }

    // The right index fingertip works the menu: pressed from just in front of its plane or beyond.
    if (menu) {
        const VRComponent::Pose joint = vr.getHandJoint(2, IndexTip);
        const vec3 tip = toWorld(vr, vec3(joint[4], joint[5], joint[6]));
        const Matrix& frame = menu->getWorldTransform();
        const vec3 normal = normalise(vec3(frame[4], frame[5], frame[6]));
        const vec3 centre(frame[12], frame[13], frame[14]);
        const bool pressed = dot(centre - tip, normal) < PressDepth;
        menu->handlePointer(Ray{tip - normal * FingerRayStart, normal}, pressed ? 1 : 0, 0);
    }

    // The player camera follows the head: the listener, culling and the spawners look from there.
    camera->lookAt(head, head + rotate(headRotation(), Ahead), Up);
}
