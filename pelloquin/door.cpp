/*
 * Doors are world objects drawn from the meshes of a model that carry one name. Each swings
 * between an open pose (the orientation it was placed with) and a closed pose, and opens together
 * with one nearby partner. pairDoors runs once the door is in a world and may turn the closed
 * poses of a pair to face each other. open() wakes the door and its partner and sets their timers;
 * update() then swings them and sleeps each door once it rests. Touches and ray picks are measured
 * against the door's local bounding box.
 */
#include "door.h"

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/core/geometry.h"
#include "lumtar/render/drawable.h"

#include "motion.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

using lumtar::Quaternion;
using lumtar::vec3;

namespace {

// Doors swing at 2 of quaternion angle a second.
constexpr float SwingRate = 2;
// Doors closer than the square root of this are a pair.
constexpr float PairDistanceSquared = 5;

vec3 minimum(const vec3& a, const vec3& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
vec3 maximum(const vec3& a, const vec3& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

} // namespace

Door::Door(lumtar::Model* model, const char* meshName, const vec3& position, const Quaternion& orientation,
           const vec3& scale, bool nearOrigin)
    : Object(script::Variable(), nullptr) {
    // Every mesh with the given name adds a drawable, but only meshes whose bounds are not
    // inverted widen the box, so an empty mesh leaves it as it was.
    for (int i = 0; model && meshName && i < model->getMeshCount(); ++i) {
        const char* name = model->getMeshName(i);
        if (!name || std::strcmp(name, meshName) != 0) continue;
        lumtar::Mesh* mesh = model->getMesh(i);
        lumtar::Material* material = lumtar::getSkinnedMaterial(model->getMaterialName(i), 0, nullptr);
        attachDrawable(new lumtar::DrawableMesh(mesh, nullptr, material, 0));
        const lumtar::BoundingBox& bounds = mesh->getBounds();
        if (bounds.min.x <= bounds.max.x && bounds.min.y <= bounds.max.y && bounds.min.z <= bounds.max.z) {
            boundsMin = minimum(boundsMin, bounds.min);
            boundsMax = maximum(boundsMax, bounds.max);
        }
    }
    setTransform(position, orientation, scale);
    setName("Door");
    openPose = orientation;
    // A quarter turn about the vertical, its sense by the side of the X = 0 plane the door is on; a door
    // on the plane itself rests unturned (half the quarter turn would not be a rotation).
    const float side = position.x < 0 ? -1.0f : position.x > 0 ? 1.0f : 0.0f;
    // A door at x = 3 gets w = y = 0.707107, and a door at x = -3 gets y = -0.707107, so the two
    // turn opposite ways.
    closedPose = side != 0 ? Quaternion(0.707107f, 0, side * 0.707107f, 0) : Quaternion(1, 0, 0, 0);
    // Doors away from the origin start closed and swing shut again after every opening;
    // near-origin doors stay open once opened.
    autoClose = !nearOrigin;
    if (autoClose) setOrientation(closedPose);
}

void Door::pairDoors() {
    lumtar::ObjectWorld* world = getWorld();
    // Without a world there is nothing to pair with, so call this only after the door was added.
    if (!world) return;
    for (lumtar::Object* object : world->getObjects()) {
        Door* other = cast<Door>(object);
        if (!other || other == this) continue;
        const vec3 offset = other->getPosition() - getPosition();
        // An offset of (2, 0, 1) squares to 5, which is not a pair; (2, 0, 0) squares to 4, which
        // is. The loop goes on after a match, so the last door in reach is kept as partner.
        if (dot(offset, offset) >= PairDistanceSquared) continue;
        partner = other;
        other->partner = this;
        // Leaves one above the other have no facing: they keep the poses they have.
        const Quaternion facing = facingOrientation(offset);
        if (facing != Quaternion(0, 0, 0, 0)) {
            other->closedPose = facing;
            closedPose = facingOrientation(-offset);
        }
        if (autoClose) {
            setOrientation(closedPose);
            other->setOrientation(other->closedPose);
        }
    }
}

void Door::update(float dt) {
    // The timer runs down even while the door stands open; below zero the door swings shut and
    // sleeps once it is exactly closed.
    openTimer -= dt;
    Quaternion orientation = getOrientation();
    if (openTimer < 0) {
        turnTowards(orientation, closedPose, SwingRate, dt);
        setOrientation(orientation);
        if (orientation == closedPose) setEnabled(false);
        return;
    }
    if (orientation == openPose) return;
    turnTowards(orientation, openPose, SwingRate, dt);
    setOrientation(orientation);
    // A door that does not close again sleeps once it is fully open.
    if (!autoClose && orientation == openPose) setEnabled(false);
}

void Door::open() {
    // A fully open door that never closes has nothing to do, so it stays asleep.
    if (!autoClose && getOrientation() == openPose) return;
    setEnabled(true);
    openTimer = OpenTime;
    if (Door* other = partner.get()) {
        other->setEnabled(true);
        other->openTimer = OpenTime;
    }
}

bool Door::toDoorFrame(lumtar::Matrix& inverse) { return lumtar::invertMatrix(getWorldTransform(), inverse); }

float Door::touch(const vec3& point, float reach) {
    lumtar::Matrix inverse;
    // FLT_MAX, rather than a distance, means the door has no box or its transform has no inverse.
    if (!hasBounds() || !toDoorFrame(inverse)) return FLT_MAX;
    const vec3 local = inverse.transformPoint(point);
    // Clamping the point into the box gives the box's nearest point: local (2, 0, 0) in a box from
    // -1 to 1 gives (1, 0, 0), a squared distance of 1, which a reach of 1.5 covers.
    const vec3 nearest = minimum(maximum(local, boundsMin), boundsMax);
    const vec3 offset = local - nearest;
    const float distanceSquared = dot(offset, offset);
    if (reach * reach > distanceSquared) {
        open();
        return 0;
    }
    return distanceSquared;
}

bool Door::intersect(const lumtar::Ray& ray, float radius, float& distance, float detail[3]) {
    (void)radius, (void)detail;
    lumtar::Matrix inverse;
    if (!hasBounds() || !toDoorFrame(inverse)) return false;
    // The direction is not normalised again, so the ray's parameter is the same in both frames.
    const vec3 origin = inverse.transformPoint(ray.origin);
    const vec3 direction = inverse.transformDirection(ray.direction);
    float t = 0;
    if (!lumtar::intersectRayBox(origin, direction, (boundsMin + boundsMax) * 0.5f,
                                 (boundsMax - boundsMin) * 0.5f, t))
        return false;
    // Only a hit nearer than the caller's distance counts, so the distance passed in limits the
    // search and comes back shortened.
    if (t >= distance) return false;
    distance = t;
    return true;
}
