/*
 * Runs one spawner's cycle on each update. A countdown, timer, either makes a creature of its kind
 * at a random point of the area (when the tried point is neither in view nor within 3 units of the
 * camera) or, while one is held, walks it to a new random point every 2 to 6 seconds. A second
 * countdown, clearTimer, takes the held creature out of the world once the spawner's own position
 * is out of view. The Watch and the holding flag together tell a creature the world deleted from
 * none released. writeRecord and readRecord carry the creature, its position and both timers
 * through a save.
 */
#include "spawner.h"

#include "lumtar/core/random.h"
#include "lumtar/render/camera.h"
#include "lumtar/script/variablename.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using lumtar::randomUnit;
using lumtar::vec3;

namespace {

// Cuts at the first dot: "fox.2" interns "fox", a name without a dot is taken whole, and null is
// read as the empty name.
int internKind(const char* text) {
    if (!text) text = "";
    const char* dot = std::strchr(text, '.');
    return script::VariableName::intern(dot ? std::string_view(text, size_t(dot - text))
                                            : std::string_view(text));
}

} // namespace

Spawner::Spawner(const char* kind, const vec3& position, const lumtar::Quaternion& orientation,
                 const vec3& scale, lumtar::Camera* camera)
    : Object(script::Variable(), nullptr), creatureName(internKind(kind)), timer(randomUnit() * 30),
      camera(camera) {
    setTransform(position, orientation, scale);
    setEnabled(true);
}

// u and v each lie in [-1, 1] at local height 0, so the node's X and Z scale are the half sizes of
// the rectangle the point falls in.
vec3 Spawner::randomPoint() {
    const float v = 2 * randomUnit() - 1;
    const float u = 2 * randomUnit() - 1;
    return getWorldTransform().transformPoint(vec3(u, 0, v));
}

bool Spawner::seen(const vec3& point) const {
    return camera && camera->testSphere(point, 1, lumtar::Camera::AllPlanes) != 0;
}

bool Spawner::nearCamera(const vec3& point) const {
    if (!camera) return false;
    const vec3 away = point - camera->getPosition();
    return dot(away, away) < 9;
}

// Only forgets the creature: it stays in the world, so a creature someone took is left with its
// new owner.
void Spawner::letGo(float wait) {
    creature = nullptr;
    holding = false;
    timer = wait;
}

void Spawner::update(float dt) {
    timer -= dt;
    clearTimer -= dt;
    lumtar::ObjectWorld* world = getWorld();
    // Deleted by its world (a creature that strayed) is as good as taken away.
    if (holding && !creature) letGo(30 + 60 * randomUnit());

    if (timer < 0) {
        if (Creature* released = creature.get()) {
            released->moveTo(randomPoint());
            timer = 2 + 4 * randomUnit();
        } else if (world) {
            // A kind missing from the "creatures" table sets the timer to 9999 seconds, so the
            // error line is printed once per 9999 seconds rather than on every update.
            const script::Variable& definition =
                world->getDefinitions().getMember("creatures").getElement(unsigned(creatureName));
            if (!definition.toBool()) {
                timer = 9999;
                std::printf("Error: Creature %s not found\n",
                            script::VariableName::getText(unsigned(creatureName)));
            } else {
                const vec3 point = randomPoint();
                if (seen(point) || nearCamera(point)) {
                    timer = 5 + 5 * randomUnit();
                } else {
                    auto* made = new Creature(definition, 0);
                    made->setPosition(randomPoint());
                    world->addObject(made);
                    creature = made;
                    holding = true;
                    clearTimer = 10 + 40 * randomUnit();
                }
            }
        }
    }

    Creature* released = creature.get();
    if (!released) return;
    // A team other than 0 means the player or a character took the creature; it is let go and the
    // next one comes after 60 to 180 seconds.
    if (released->team != 0) {
        letGo(60 + 120 * randomUnit());
        return;
    }
    if (clearTimer < 0) {
        // This tests the spawner's own position, not the creature's; while that is in view, the
        // removal is tried again every 2 to 5 seconds.
        if (seen(getPosition())) {
            clearTimer = 2 + 3 * randomUnit();
        } else {
            if (world) world->removeObject(released, true);
            letGo(30 + 60 * randomUnit());
        }
    }
}

script::Variable Spawner::writeRecord() const {
    script::Variable record;
    record.makeObject();
    const Creature* held = creature.get();
    if (held) {
        const lumtar::ObjectWorld* world = getWorld();
        record.getOrCreateMember("creature") =
            Creature::writeRecord(held, world ? world->getDefinitions() : script::Variable::null());
        const vec3 position = held->getPosition();
        record.getOrCreateMember("pos").setVec3(position.x, position.y, position.z);
    }
    record.getOrCreateMember("time").setFloat(timer);
    if (held) record.getOrCreateMember("clear").setFloat(clearTimer);
    return record;
}

void Spawner::readRecord(const script::Variable& record) {
    lumtar::ObjectWorld* world = getWorld();
    if (Creature* held = creature.get()) {
        if (held->getWorld())
            held->getWorld()->removeObject(held, true);
        else
            delete held;
    }
    creature = nullptr;
    holding = false;
    if (world) {
        if (Creature* made =
                Creature::createFromRecord(world->getDefinitions(), record.getMember("creature"))) {
            // A position out of reach is not taken: it comes back somewhere in its area.
            const vec3 saved = record.getMember("pos").toVec3();
            made->setPosition(Creature::isWithinReach(saved) ? saved : randomPoint());
            world->addObject(made);
            creature = made;
            holding = true;
        }
    }
    // A time that is not a number would stop the spawner for good: such a value is not taken.
    const float time = record.getMember("time").asFloat();
    if (std::isfinite(time)) timer = time;
    const float clear = record.getMember("clear").asFloat();
    // A missing or non-finite clear time becomes 0, so a held creature is due for removal on the
    // next update with a positive dt.
    clearTimer = std::isfinite(clear) ? clear : 0;
}
