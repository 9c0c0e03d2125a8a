#pragma once
// A walk over a navigation mesh as the player's camera keeps to it: a follower of radius 0.2 goes
// from one point to another in steps of 0.1 along its path.
//
//     const int steps = test::walkSteps(nav, start, goal); // -1: it does not get there

#include "lumtar/navigation/navmesh.h"
#include "lumtar/navigation/navpath.h"

#include <cmath>

namespace lumtar::test {

// The steps the walk takes to arrive within 0.05 of `to`; -1 when it cannot start, has no path or
// takes more than 2000 steps.
inline int walkSteps(const NavMesh& nav, const vec3& from, const vec3& to) {
    PathFollower follower(&nav);
    follower.setRadius(0.2f);
    if (!follower.resolvePosition(from, 10) || !follower.setGoal(to)) return -1;
    vec3 at = follower.getPosition().position();
    for (int step = 0; step < 2000; ++step) {
        if (follower.hasArrived(0.05f)) return step;
        vec3 target = follower.steer().point;
        vec3 d = vec3(target.x - at.x, 0, target.z - at.z);
        float distance = length(d);
        at = distance < 0.1f ? vec3(target.x, at.y, target.z) : at + d * (0.1f / distance);
        follower.setPosition(at);
    }
    return -1;
}

} // namespace lumtar::test
