/*
 * Rotation helpers for turning things over successive updates. turnTowards moves an orientation a
 * bounded angle towards a target. facingOrientation builds such a target from a direction,
 * returning all zeros when there is none, which both turnTowards overloads treat as already
 * arrived. heading and headingRotation convert between an orientation and a single yaw angle about
 * the vertical.
 */
#include "motion.h"

#include "lumtar/animation/skeleton.h"
#include "lumtar/render/scene.h"

#include <cmath>

using lumtar::Quaternion;
using lumtar::vec3;

bool turnTowards(Quaternion& orientation, const Quaternion& target, float rate, float dt) {
    if (orientation == target || target == Quaternion(0, 0, 0, 0)) return true;
    const float d = dot(orientation, target);
    const float c = std::fabs(d);
    const float step = rate * dt;
    // acos(c) is the quaternion angle left; with c = 0.878 it is 0.5, and rate 8 with dt 0.016
    // steps 0.128, so slerp covers 0.256 of the way. Negating the target when d < 0 keeps the
    // shorter arc.
    if (c >= 1 || step > std::acos(c))
        orientation = target;
    else
        orientation = slerp(orientation, d < 0 ? -target : target, step / std::acos(c));
    return orientation == target;
}

bool turnTowards(lumtar::SceneNode& node, const Quaternion& target, float rate, float dt) {
    Quaternion orientation = node.getOrientation();
    // Returning early leaves the node untouched when there is nothing to turn.
    if (orientation == target || target == Quaternion(0, 0, 0, 0)) return true;
    const bool arrived = turnTowards(orientation, target, rate, dt);
    node.setOrientation(orientation);
    return arrived;
}

Quaternion facingOrientation(const vec3& direction) {
    const vec3 side = cross(vec3(0, 1, 0), direction);
    // A squared side length under 1e-12 means the direction is vertical or zero, so there is no
    // level X axis.
    if (dot(side, side) < 1e-12f) return Quaternion(0, 0, 0, 0);
    const vec3 z = normalise(direction);
    const vec3 x = normalise(side);
    const vec3 y = cross(z, x);
    lumtar::Matrix m;
    const vec3 axes[3] = {x, y, z};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) m.m[4 * c + r] = axes[c][r];
    return lumtar::matrixRotation(m);
}

Quaternion verticalTurn(const Quaternion& o) { return normalise(Quaternion(o.w, 0, o.y, 0)); }

float heading(const Quaternion& o) {
    float yaw = std::atan2(2 * (o.x * o.z + o.w * o.y), 1 - 2 * (o.x * o.x + o.y * o.y));
    // This is the Y component of the rotated up axis; below zero the body is inverted, so the yaw
    // is shifted by pi.
    if (1 - 2 * (o.x * o.x + o.z * o.z) < 0) yaw -= 3.14159265f; // upside down
    return yaw;
}

Quaternion headingRotation(float yaw) { return Quaternion(std::cos(yaw / 2), 0, std::sin(yaw / 2), 0); }
