#pragma once
// A door: a hinged piece of the world model that swings open when clicked or touched and shut again four
// seconds later. Its node is the hinge; its meshes are the world model's meshes of its name, and the
// orientation the layout gives it is its open pose. Doors near the middle of the world (within 8 units of
// the origin) start open and do not close by themselves. Two doors less than the square root of 5 apart
// are the two leaves of one door and open together.
//
// A door is updated only while it swings: it enables itself when opened and disables itself when a swing
// ends.

#include "lumtar/core/math.h"
#include "lumtar/render/object.h"

#include "watch.h"

namespace lumtar {
class Model;
}

class Door : public lumtar::Object, public Watchable {
public:
    LUMTAR_OBJECT_TYPE(Door, lumtar::Object)

    // Seconds a door stays open.
    static constexpr float OpenTime = 4;

    Door(lumtar::Model* model, const char* meshName, const lumtar::vec3& position,
         const lumtar::Quaternion& orientation, const lumtar::vec3& scale, bool nearOrigin);

    void addedToWorld() override { pairDoors(); }
    // Pairs the door with every other door of its world less than the square root of 5 away (the last one
    // found stays), each leaf closing away from the other.
    void pairDoors();
    void update(float dt) override;
    // A ray hitting the door's box nearer than the best distance so far, which it then becomes.
    bool intersect(const lumtar::Ray& ray, float radius, float& distance, float detail[3]) override;

    void open();
    // Opens the door when the point is within reach of its box: 0 then, else the squared distance from
    // the point to the box (in the door's frame). A door without meshes is out of reach.
    float touch(const lumtar::vec3& point, float reach);

    bool hasBounds() const {
        return boundsMin.x <= boundsMax.x && boundsMin.y <= boundsMax.y && boundsMin.z <= boundsMax.z;
    }

    lumtar::vec3 boundsMin{1e37f, 1e37f, 1e37f};
    lumtar::vec3 boundsMax{-1e37f, -1e37f, -1e37f};
    Watch<Door> partner;
    lumtar::Quaternion closedPose{1, 0, 0, 0};
    lumtar::Quaternion openPose{1, 0, 0, 0};
    float openTimer = 0;
    bool autoClose = true;

private:
    // The inverse of the door's world transform; false when it has none.
    bool toDoorFrame(lumtar::Matrix& inverse);
};
