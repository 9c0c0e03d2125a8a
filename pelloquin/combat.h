#pragma once
// The combat rules: how hard one creature hits another and how creatures gain rank.
//
// A hit's damage is scaled by the direction it comes from (1 from the front, 2 from behind), by
// the advantage of the attacker's element over the defender's, by the difference of their whole
// ranks and, one time in twenty, by a critical 1.5. Every hit between two creatures is reported
// on standard output, and both sides gain experience from it. The rules work on a Fighter, a view
// of what they read and change of a creature, so they hold for anything that fights.

#include "lumtar/core/math.h"

namespace script {
class Variable;
}

// The five elements in the order of the advantage table.
enum class Element : int { Earth = 0, Fire = 1, Wind = 2, Water = 3, Life = 4 };
constexpr int ElementCount = 5;

// The index of an element's text ("earth", "fire", "wind", "water", "life"); -1 for anything else.
int elementIndex(const script::Variable& text);

// The factor an attacking element deals against a defending one: 0.5 to 2. A side whose element
// is missing or unknown fights neutrally (1).
float elementFactor(const script::Variable& attacker, const script::Variable& defender);

// What the rules read and change of one side of a hit.
struct Fighter {
    const char* name;                // printed in the reports
    const script::Variable* element; // its element text, null when it has none
    lumtar::vec3 position;
    lumtar::Quaternion orientation; // its local +Z axis is the way it faces
    float& rank;
    float& health;
};

// How a defender ends a hit.
enum class HitOutcome { Flinch, Down };

// Applies a hit of damage to the defender. With an attacker the damage is scaled by the rules
// (drawing the critical chance from the engine's rand), the report is printed and both gain
// experience; without one the damage is applied as it is. The defender's health ends at 0 or
// above.
HitOutcome strike(float damage, Fighter* attacker, Fighter& defender);

// Raises a rank by experience: each whole rank divides the gain by (rank + 1)^1.5, and the rank
// stops at 5. Prints "XP <name> <amount> -> <rank>".
void gainExperience(const char* name, float& rank, float amount);
