#include "motion.h"

#include "lumtar/animation/skeleton.h"

#include <cmath>

using lumtar::Quaternion;
using lumtar::vec3;

bool turnTowards(Quaternion& orientation, const Quaternion& target, float rate, float dt) {
    if (orientation == target || target == Quaternion(0, 0, 0, 0)) return true;
    const float d = dot(orientation, target);
    const float c = std::fabs(d);
    const float step = rate * dt;
    if (c >= 1 || step > std::acos(c))
        orientation = target;
    else
        orientation = slerp(orientation, d < 0 ? -target : target, step / std::acos(c));
    return orientation == target;
}

Quaternion facingOrientation(const vec3& direction) {
    const vec3 side = cross(vec3(0, 1, 0), direction);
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
