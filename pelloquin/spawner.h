#pragma once
// A spawner releases wild creatures of one kind into a rectangle of the world, out of the player's sight,
// lets each wander inside it, takes it away again after a while when nobody looks, and notices when the
// player or a character took it. It holds at most one creature.
//
// The area is the spawner's world transform applied to (u, 0, v) for u and v in [-1, 1]: the node's X and
// Z scale are its half sizes. Every timer counts down in seconds; the random draws are the engine's
// rand() / 32767.

#include "lumtar/core/math.h"
#include "lumtar/render/object.h"

#include "creature.h"
#include "watch.h"

namespace lumtar {
class Camera;
}

class Spawner : public lumtar::Object {
public:
    LUMTAR_OBJECT_TYPE(Spawner, lumtar::Object)

    // The kind is the text up to its first "." (a layout name "Spawn.fox.2" gives "fox.2", so "fox"). The
    // first try comes within 30 seconds.
    Spawner(const char* kind, const lumtar::vec3& position, const lumtar::Quaternion& orientation,
            const lumtar::vec3& scale, lumtar::Camera* camera);

    void update(float dt) override;
    // A random world point of the area.
    lumtar::vec3 randomPoint();

    // The saved state: "creature" (its record) and "pos" while it holds one, "time", and "clear" while it
    // holds one.
    script::Variable writeRecord() const;
    // Replaces the creature it holds by the one of the record, if that can be made.
    void readRecord(const script::Variable& record);

    int creatureName;         // interned kind name, a key of the "creatures" table
    Watch<Creature> creature; // the creature it released and still watches
    float timer;
    float clearTimer = 0;
    lumtar::Camera* camera;

private:
    // Whether the camera sees a sphere of radius 1 around the point.
    bool seen(const lumtar::vec3& point) const;
    // Whether the camera is within 3 units of the point.
    bool nearCamera(const lumtar::vec3& point) const;
    // The creature is no more the spawner's: forgets it and waits that long.
    void letGo(float wait);

    // Whether a creature was released and has not been let go of: a creature the world deleted meanwhile
    // counts as taken away.
    bool holding = false;
};
