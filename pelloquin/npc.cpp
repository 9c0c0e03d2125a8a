/*
 * Implements the non-player character. Construction dresses a human model, and talk decides
 * whether to accept a challenge, binding the character to the nearest idle arena. update walks it
 * there along the path follower, faces the board and hands the team to placement once it has
 * arrived. The arena reports back through onArenaState, which records results and sends the
 * character home when the arena goes idle. Each update also drives blinks, eye darts and a head
 * look that fades in and out. writeRecord and readRecord save and restore position, team, arena
 * binding (as an arena index) and record.
 */
#include "npc.h"

#include "lumtar/animation/animationcontroller.h"
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/core/geometry.h"
#include "lumtar/core/random.h"
#include "lumtar/gui/label.h"
#include "lumtar/navigation/navpath.h"
#include "lumtar/render/drawable.h"

#include "arena.h"
#include "creature.h"
#include "infoplate.h"
#include "motion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using lumtar::Quaternion;
using lumtar::randomUnit;
using lumtar::vec3;

namespace {

// ArrivalTolerance is the distance handed to hasArrived. SearchDistance is how far positions may
// be snapped onto the navigation mesh in setNavigation and readRecord.
constexpr float ArrivalTolerance = 0.05f;
constexpr float WalkingSpeed = 2;
constexpr float SearchDistance = 10;
// Where the character stands while its battle runs: one unit along -X from the arena.
const vec3 ArenaSeat(-1, 0, 0);

// Counters that stop at the ends of an int instead of wrapping.
int increment(int value) { return value < INT_MAX ? value + 1 : value; }
// wins, losses and streak go through these helpers, so repeated results never overflow.
int decrement(int value) { return value > INT_MIN ? value - 1 : value; }

// Dropping the height keeps facing turns about the vertical only; a target straight above or below
// gives a zero vector, and so no turn.
vec3 horizontal(const vec3& v) { return {v.x, 0, v.z}; }

} // namespace

// ---- Construction ----

NPC::NPC(InfoPlateManager* plates) : Object(script::Variable(), "NPC"), plates(plates) {
    // With a null model the loop finds no meshes, so wear is never called.
    lumtar::Model* model = createModelDrawables("human.lm", &controller, 1, "Human");
    std::vector<int> hair, hats;
    for (int i = 0; model && i < model->getMeshCount(); ++i) {
        const char* name = model->getMeshName(i);
        // The body mesh itself and unnamed meshes are neither hair nor hats.
        if (!name || std::strcmp(name, "Human") == 0) continue;
        const size_t length = std::strlen(name);
        if (length > 3 && std::strncmp(name, "Hair", 4) == 0)
            hair.push_back(i);
        else if (length >= 3 && std::strncmp(name, "Hat", 3) == 0)
            hats.push_back(i);
    }
    // Each worn mesh gets a skinned material for its weights-per-vertex count and poses by the
    // controller's skeleton when there is a controller.
    auto wear = [&](int index) {
        lumtar::Mesh* mesh = model->getMesh(index);
        lumtar::Material* material = lumtar::getSkinnedMaterial(
            model->getMaterialName(index), unsigned(mesh->getWeightsPerVertex()), nullptr);
        attachDrawable(
            new lumtar::DrawableMesh(mesh, controller ? controller->getSkeleton() : nullptr, material));
    };
    // One random hair mesh is always worn when any exist; a hat is added about one time in five.
    if (!hair.empty()) wear(hair[size_t(lumtar::rand()) % hair.size()]);
    if (randomUnit() < 0.2f && !hats.empty()) wear(hats[size_t(lumtar::rand()) % hats.size()]);
    setEnabled(true);
}

// The drawables pose by the controller's skeleton: they go before it.
NPC::~NPC() {
    // The speech plate goes first, then the team. A creature still held by a world goes through
    // that world's removeObject, and one with no world is deleted here.
    releaseSpeech();
    for (Creature* creature : team) {
        if (lumtar::ObjectWorld* world = creature->getWorld())
            world->removeObject(creature, true);
        else
            delete creature;
    }
    deleteDrawables(false);
    delete controller;
}

int NPC::parseRank(const char* text) {
    if (!text) return 0;
    // Text that is not a number parses to 0; the clamp turns "9" into 5 and "-2" into 0.
    const long value = std::strtol(text, nullptr, 10);
    return int(std::clamp<long>(value, 0, MaxRank));
}

void NPC::generateTeam(const script::Variable& definitions, int rankGiven, const char* element) {
    rank = std::clamp(rankGiven, 0, MaxRank);
    std::vector<const script::Variable*> candidates;
    // A null element accepts every creature kind.
    for (auto [id, kind] : definitions.getMember("creatures")) {
        (void)id;
        if (!element || kind.getMember("element").stringEquals(element)) candidates.push_back(&kind);
    }
    // With no candidates the team is left as it was; otherwise five creatures are appended to it
    // without clearing it.
    if (candidates.empty()) return;
    for (int i = 0; i < 5; ++i) {
        const script::Variable& kind = *candidates[size_t(lumtar::rand()) % candidates.size()];
        // The level is rank or rank + 1 at random, so rank 5 can give level 6. Team 2 is the side
        // every creature of this character carries.
        auto* creature = new Creature(kind, rank + (lumtar::rand() & 1));
        creature->team = 2;
        team.push_back(creature);
    }
}

void NPC::setNavigation(const lumtar::NavMesh* navMesh, const lumtar::Mesh* walk) {
    // Resetting first means a null navMesh leaves no follower: goTo then does nothing, and update
    // treats the character as arrived.
    follower.reset();
    if (navMesh) {
        follower = std::make_unique<lumtar::PathFollower>(navMesh);
        follower->setRadius(0.2f);
        // The follower is snapped onto the mesh at the current position, then any goal is dropped.
        follower->resolvePosition(getPosition(), SearchDistance);
        follower->clear();
    }
    // Home is the current pose, so the node must already be placed when this is called.
    homePosition = getPosition();
    homeOrientation = getOrientation();
    walkMesh = walk;
}

// ---- Talking ----

void NPC::say(const char* text, float seconds) {
    // The plate is made on first use. Without a plate manager nothing is shown, but speechTime
    // still runs.
    if (!speech && plates) speech = plates->addPlate("speech", 4, 2);
    if (speech && speech->widget)
        if (auto* label = speech->widget->getTemplateWidget<gui::Label>("text")) {
            label->setCaption(text);
            // The label stretches with the plate, which keeps its width and its margins around the
            // text; its bottom stays on the point above the head.
            gui::Widget* plate = speech->widget;
            // For example, a plate 60 high around a label 40 high has margins of 20, so three
            // lines of text 72 high make the plate 92 high.
            const int margins = plate->getHeight() - label->getHeight();
            plate->setSize(plate->getWidth(), label->getTextSize().y + margins);
        }
    speechTime = seconds;
}

void NPC::releaseSpeech() {
    if (!speech) return;
    speech->release();
    delete speech;
    // Nulling the record stops update and the destructor from releasing it twice.
    speech = nullptr;
}

Arena* NPC::findFreeArena() const {
    lumtar::ObjectWorld* world = getWorld();
    if (!world) return nullptr;
    Arena* nearest = nullptr;
    // Distances are compared squared, so 1e8 ignores arenas more than 10000 units away.
    float best = 1e8f;
    for (lumtar::Object* object : world->getObjects()) {
        Arena* candidate = cast<Arena>(object);
        if (!candidate || candidate->state != ArenaState::Idle) continue;
        const vec3 away = candidate->getPosition() - getPosition();
        const float distance = dot(away, away);
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

void NPC::talk(int count, Creature* held, int playerRank) {
    // A bound character only comments on its arena's state and never rebinds.
    if (arena) {
        switch (arena->state) {
        case ArenaState::Placing:
            if (arena->countCreatures(1) > 0)
                say(lines::PlacingStarted, 3);
            else
                say(lines::Placing, 3);
            break;
        case ArenaState::Battle:
            say(lines::Battle, 2);
            break;
        case ArenaState::Finished:
            say(lines::Finished, 2);
            break;
        default:
            break;
        }
        return;
    }
    Arena* free = nullptr;
    // The checks run in order. No creatures; an empty team; no idle arena; a player rank more than
    // 3 below its own (rank 5 refuses 1 but accepts 2); or three or more losses in a row against a
    // player more than one rank above.
    if (count == 0)
        say(held ? lines::FirstCreature : lines::NoCreatures, 4);
    else if (team.empty())
        say(lines::TeamGone, 5);
    else if (!(free = findFreeArena()))
        say(lines::NoFreeArena, 3);
    else if (playerRank < rank - 3)
        say(lines::TooWeak, 5);
    else if (streak < -2 && playerRank > rank + 1)
        say(lines::TooTough, 5);
    else {
        // A negative streak means it lost its last battle.
        if (streak < 0)
            say(lines::Rematch, 5);
        else
            say(lines::Accepted, 3);
        // The else-if chain filled free with a non-null arena before reaching here.
        challenge(free);
    }
}

void NPC::challenge(Arena* free) {
    goTo(free->getPosition() + ArenaSeat);
    free->setOpponent(this);
    arena = free;
}

void NPC::goTo(const vec3& point) {
    // Without a follower the goal is dropped and the character stays where it is.
    if (follower) follower->setGoal(point);
}

void NPC::onArenaState() {
    if (!arena) return;
    switch (arena->state) {
    // An idle arena has been reset: the character thanks the player, unbinds and walks home.
    case ArenaState::Idle:
        say(lines::Thanks, 2);
        goTo(homePosition);
        arena = nullptr;
        break;
    case ArenaState::PlayerWon:
        say(rank == 5 ? lines::LastLoss : lines::Loss, 20);
        losses = increment(losses);
        // A loss after a winning streak of 2 makes it -1; a loss from -1 makes it -2.
        streak = streak <= 0 ? decrement(streak) : -1;
        break;
    case ArenaState::PlayerLost:
        say(lines::Win, 20);
        wins = increment(wins);
        // A win after losses restarts the streak at 1.
        streak = streak >= 0 ? increment(streak) : 1;
        break;
    case ArenaState::Stalemate:
        say(lines::Stalemate, 20);
        // A stalemate counts as neither a win nor a loss and clears the streak.
        streak = 0;
        break;
    default:
        break;
    }
}

void NPC::leaveArena() {
    // Clearing the placement lets placeWhenArrived place the team again at the next binding.
    placement.clear();
    arena = nullptr;
    goTo(homePosition);
}

void NPC::takeCreature(Creature* creature) {
    creature->removeInfoPlate();
    creature->heal(3);
    // With the team full, the creature is marked team 0 and stays in the world.
    if (team.size() >= MaxTeam) {
        creature->team = 0;
        return;
    }
    creature->team = 2;
    team.push_back(creature);
    // A creature that joins leaves the world but stays alive, owned through team.
    if (lumtar::ObjectWorld* world = creature->getWorld()) world->removeObject(creature, false);
}

// ---- Each update ----

void NPC::update(float dt) {
    if (controller) controller->update(dt, false);

    if (speech) {
        // The plate follows the character at 1.75 above its origin and is released once its time
        // runs out.
        speech->position = getPosition() + vec3(0, 1.75f, 0);
        speechTime -= dt;
        if (speechTime < 0) releaseSpeech();
    }

    // The character is standing still, having no follower or having arrived. It turns to face the
    // arena when bound, and otherwise back to its home orientation.
    if (!follower || follower->hasArrived(ArrivalTolerance)) {
        if (arena)
            turnTowards(facingOrientation(horizontal(arena->getPosition() - getPosition())), 8, dt);
        else
            turnTowards(homeOrientation, 8, dt);
        placeWhenArrived(); // also when challenged where it stands, or unable to walk
    } else {
        const vec3 steer = follower->steer().point;
        // Steering at its own height keeps the step level; walkTowards then sets the height from
        // the walk mesh.
        walkTowards(vec3(steer.x, getPosition().y, steer.z), WalkingSpeed, dt);
        // Checking again after the step stops the walking animation and places the team in the
        // same update it arrives.
        if (follower->hasArrived(ArrivalTolerance)) {
            setMovementSpeed(0);
            placeWhenArrived();
        }
    }

    blinkTimer -= dt;
    if (blinkTimer < 0) {
        if (controller) controller->playOverlay(lumtar::getActionID("Blink"), lumtar::ActionMode::End, 1);
        // The next blink comes after 3 to 6 seconds.
        blinkTimer = 3 + 3 * randomUnit();
    }
    eyeTimer -= dt;
    if (eyeTimer < 0) moveEyes();

    chooseLookTarget(dt);
    lookAt(lookTarget, dt);
    // The skeleton is updated last, after the eye and head bones have been set.
    if (controller && controller->getSkeleton()) controller->getSkeleton()->update();
}

void NPC::placeWhenArrived() {
    // A placement that already holds an arena means the team was placed for this binding.
    if (!arena || placement.arena) return;
    say(lines::Ready, 2);
    placement.placeTeam(arena, team, rank);
}

void NPC::setMovementSpeed(float speed) {
    if (controller) controller->setMovementSpeed(speed);
}

void NPC::moveEyes() {
    const float u1 = randomUnit(), u2 = randomUnit(), u3 = randomUnit();
    // This is a small random rotation about the X and Y axes, normalised to unit length, with the
    // identity if the length were zero.
    Quaternion gaze(1 - 0.1f * u3, 0.1f * (u2 - 0.5f), 0.1f * (u1 - 0.5f), 0);
    const float size = length(gaze);
    gaze = size > 0 ? gaze * (1 / size) : Quaternion(1, 0, 0, 0);
    lumtar::Skeleton* skeleton = controller ? controller->getSkeleton() : nullptr;
    for (const char* name : {"eye.L", "eye.R"})
        if (lumtar::Bone* eye = skeleton ? skeleton->getBone(name) : nullptr) {
            // In held mode the eye keeps the gaze set here; both eyes get the same gaze for 0.3 to
            // 0.8 seconds.
            eye->setControlMode(lumtar::BoneControl::Held);
            eye->setOrientation(gaze);
        }
    eyeTimer = 0.3f + 0.5f * randomUnit();
}

void NPC::chooseLookTarget(float dt) {
    lumtar::ObjectWorld* world = getWorld();
    const lumtar::CameraBase* camera = world ? world->getCamera() : nullptr;
    const vec3 toCamera = camera ? camera->getPosition() - getPosition() : vec3();
    // Looks go in order of priority: the acting creature of its battle, then the camera within 3
    // units (9 squared), then a new idle point whenever lookTimer has run out.
    if (Creature* acting = arena ? arena->actingCreature.get() : nullptr) {
        lookTarget = acting->getPosition();
    } else if (camera && dot(toCamera, toCamera) < 9) {
        lookTarget = camera->getPosition();
    } else if (lookTimer < 0) {
        const float u1 = randomUnit(), u2 = randomUnit();
        // The idle point lies 1.6 above the origin and one unit ahead along local +Z, up to 0.5 to
        // either side and 0.3 up or down.
        lookTarget = getPosition() + vec3(0, 1.6f, 0) +
                     lumtar::rotate(getOrientation(), vec3(u2 - 0.5f, 0.6f * (u1 - 0.5f), 1));
        lookTimer = 1 + 2 * randomUnit();
    }
    // lookTimer counts down even while the creature or camera holds the look, so an idle point can
    // follow at once.
    lookTimer -= dt;
}

void NPC::lookAt(const vec3& point, float dt) {
    lumtar::Skeleton* skeleton = controller ? controller->getSkeleton() : nullptr;
    lumtar::Bone* head = skeleton ? skeleton->getBone("head") : nullptr;
    const lumtar::Skeleton::RestPose* rest = skeleton ? skeleton->getRestPose() : nullptr;
    if (!head || !rest || head->getIndex() >= rest->boneCount) return;
    // The point is moved into model space, then into the head's rest-pose space.
    const vec3 inModel = lumtar::rotate(getOrientation().conjugate(), point - getPosition());
    const vec3 local = rest->inverseAbsolute[size_t(head->getIndex())].transformPoint(inModel);
    const float size = length(local);
    // A point at the head's own origin has no direction: the look fades as for a point out of reach.
    const vec3 d = size > 1e-6f ? local * (1 / size) : vec3(0, 0, 0);
    // In its rest space the head faces along -Y.
    const vec3 forward(0, -1, 0);
    const vec3 axis = cross(forward, d);
    // (1 + f.d, f x d) is the unnormalised rotation from f to d; it vanishes when d is opposite f,
    // which the d.y test below excludes.
    Quaternion q(1 + dot(forward, d), axis.x, axis.y, axis.z);
    bool reachable = size > 1e-6f && -d.y >= -0.9999f && std::fabs(d.z) < 0.7f;
    if (reachable) {
        q = normalise(q);
        // After normalising, w > 0.75 limits the turn to about 83 degrees (2 acos 0.75).
        reachable = q.w > 0.75f;
    }
    if (!reachable) {
        if (lookWeight > 0) {
            // Out of reach, the weight falls by dt each update, so a full look fades out over one
            // second.
            lookWeight = std::max(0.0f, lookWeight - dt);
            head->setOrientation(slerp(head->getOrientation(), lookRotation, lookWeight));
        }
        return;
    }
    // The weight rises to 1 over a second, while lookRotation turns towards q at 0.8 of quaternion
    // angle per second.
    lookWeight = std::min(1.0f, lookWeight + dt);
    ::turnTowards(lookRotation, q, 0.8f, dt);
    head->setOrientation(lookWeight == 1 ? lookRotation
                                         : slerp(head->getOrientation(), lookRotation, lookWeight));
}

bool NPC::turnTowards(const Quaternion& target, float rate, float dt) {
    // The leading :: calls the free function on this node, not this method.
    return ::turnTowards(*this, target, rate, dt);
}

bool NPC::walkTowards(const vec3& point, float speed, float dt) {
    vec3 position = getPosition();
    // Already at the point, it neither moves nor turns, and the walking animation stops.
    if (position != point) {
        turnTowards(facingOrientation(horizontal(point - position)), 6, dt);
        const vec3 way = point - position;
        const float step = speed * dt;
        // The step snaps onto the point once within reach; at speed 2 and dt 0.016 that is 0.032.
        position = length(way) <= step ? point : position + normalise(way) * step;
        if (walkMesh) {
            // A ray cast down from 1 unit above tests every triangle of the walk mesh; the nearest
            // hit within 10 units sets the height, and with no hit the height is kept.
            const vec3 from = position + vec3(0, 1, 0), down(0, -1, 0);
            float nearest = 10;
            for (int i = 0; i + 2 < walkMesh->getIndexCount(); i += 3) {
                const float *a = walkMesh->getIndexedPosition(i), *b = walkMesh->getIndexedPosition(i + 1),
                            *c = walkMesh->getIndexedPosition(i + 2);
                float t;
                if (a && b && c &&
                    lumtar::intersectRayTriangle(from, down, vec3(a[0], a[1], a[2]), vec3(b[0], b[1], b[2]),
                                                 vec3(c[0], c[1], c[2]), t) &&
                    t < nearest)
                    nearest = t;
            }
            if (nearest < 10) position = from + down * nearest;
        }
        setPosition(position);
        // The follower is told the new position so that steering continues from there.
        if (follower) follower->setPosition(position);
        setMovementSpeed(speed);
    }
    if (getPosition() != point) return false;
    setMovementSpeed(0);
    return true;
}

// ---- Saved state ----

script::Variable NPC::writeRecord(const std::vector<Arena*>& arenas) const {
    script::Variable record;
    record.makeObject();
    const vec3 position = getPosition();
    // At home, "pos" and "yaw" are left out, and readRecord then puts the character at home.
    if (position != homePosition) {
        record.getOrCreateMember("pos").setVec3(position.x, position.y, position.z);
        record.getOrCreateMember("yaw").setFloat(heading(getOrientation()));
    }
    if (!team.empty()) {
        const lumtar::ObjectWorld* world = getWorld();
        const script::Variable& definitions = world ? world->getDefinitions() : script::Variable::null();
        script::Variable& list = record.getOrCreateMember("team");
        list.setArraySize(0);
        for (const Creature* creature : team) list.append(Creature::writeRecord(creature, definitions));
    }
    if (arena) {
        const auto found = std::find(arenas.begin(), arenas.end(), arena);
        // The arena is saved as its index in the list; an arena missing from the list is not
        // saved, so the character loads unbound.
        if (found != arenas.end()) record.getOrCreateMember("arena").setInt(int(found - arenas.begin()));
    }
    if (wins) record.getOrCreateMember("wins").setInt(wins);
    if (losses) record.getOrCreateMember("losses").setInt(losses);
    if (streak) record.getOrCreateMember("streak").setInt(streak);
    return record;
}

void NPC::readRecord(const script::Variable& record, const std::vector<Arena*>& arenas) {
    // Without "pos", or with one off the world, it was at home.
    const vec3 saved = record.getMember("pos").toVec3();
    lumtar::NavLocation reached;
    // The saved position counts only if "pos" exists, is finite and, when there is a follower,
    // resolves onto the navigation mesh within SearchDistance.
    const bool away = record.hasMember("pos") && std::isfinite(saved.x) && std::isfinite(saved.y) &&
                      std::isfinite(saved.z) &&
                      (!follower || follower->resolveLocation(reached, lumtar::NavLocation(saved),
                                                              follower->getRadius(), SearchDistance));
    if (away) {
        const float yaw = record.getMember("yaw").asFloat();
        // A yaw that is not finite falls back to the home orientation.
        setOrientation(std::isfinite(yaw) ? headingRotation(yaw) : homeOrientation);
        setPosition(saved);
    } else {
        setPosition(homePosition);
        setOrientation(homeOrientation);
    }
    // The follower is moved to wherever the character now stands.
    if (follower) follower->resolvePosition(getPosition(), SearchDistance);

    // The old team is deleted even when the record has none. A new team is read only when the
    // character is in a world.
    for (Creature* creature : team) delete creature;
    team.clear();
    if (const lumtar::ObjectWorld* world = getWorld()) {
        const script::Variable& list = record.getMember("team");
        if (list.size() > MaxTeam)
            std::printf("Warning: A character's saved team of %u creatures is cut to its first %zu\n",
                        list.size(), MaxTeam);
        // Reading stops at MaxTeam, and records that produce no creature are skipped.
        for (unsigned i = 0; i < list.size() && team.size() < MaxTeam; ++i)
            if (Creature* creature =
                    Creature::createFromRecord(world->getDefinitions(), list.getElement(i))) {
                creature->team = 2;
                team.push_back(creature);
            }
    }

    const int index = record.hasMember("arena") ? record.getMember("arena").asInt() : -1;
    // A valid index with a non-null arena rebinds the character and sends it to the seat;
    // otherwise it walks home unbound.
    if (index >= 0 && size_t(index) < arenas.size() && arenas[size_t(index)]) {
        arena = arenas[size_t(index)];
        arena->setOpponent(this);
        goTo(arena->getPosition() + ArenaSeat);
    } else {
        arena = nullptr;
        goTo(homePosition);
    }

    wins = record.getMember("wins").asInt();
    losses = record.getMember("losses").asInt();
    streak = record.getMember("streak").asInt();
}
