#pragma once
// How the game's things turn: the turning rule that creatures, characters and doors share, and
// the facing orientation of a direction.

#include "lumtar/core/math.h"

namespace lumtar {
class SceneNode;
}

// Turns an orientation towards a target by at most rate x dt of quaternion angle (half the
// rotation angle), along the shorter arc, snapping to the target when closer. A target of all
// zeros means no turn. True when the orientation now equals the target exactly.
bool turnTowards(lumtar::Quaternion& orientation, const lumtar::Quaternion& target, float rate, float dt);
// The rule on a node's orientation.
bool turnTowards(lumtar::SceneNode& node, const lumtar::Quaternion& target, float rate, float dt);

// The orientation whose local +Z axis points along the direction (of any length), its X axis the cross
// product of world up and the direction. A direction along the vertical (or zero) has no such orientation:
// the result is all zeros, which turnTowards takes as no turn.
lumtar::Quaternion facingOrientation(const lumtar::vec3& direction);

// The turn of an orientation about the vertical axis alone: (w, 0, y, 0) normalised, the identity
// when that is zero (an orientation turned upside down about a level axis).
lumtar::Quaternion verticalTurn(const lumtar::Quaternion& orientation);

// The heading of an orientation about the vertical, in radians, as the saved state keeps it.
float heading(const lumtar::Quaternion& orientation);
// The rotation by a heading about the vertical.
lumtar::Quaternion headingRotation(float heading);
