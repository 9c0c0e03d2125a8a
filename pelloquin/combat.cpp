/*
 * Implements the combat rules. An element's text becomes an index into the advantage table, whose
 * level picks a damage factor, and strike combines that factor with the hit's direction, the rank
 * difference and a random critical before it takes health off the defender. gainExperience hands
 * out experience with diminishing returns per whole rank. Both sides of a hit are Fighter views
 * whose rank and health are references, so strike writes straight into the values they point at.
 */
#include "combat.h"

#include "lumtar/core/random.h"
#include "lumtar/script/variable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using lumtar::vec3;

namespace {

// Row: attacking element, column: defending element; advantage levels -2 to 2.
constexpr int elementAdvantage[ElementCount][ElementCount] = {{0, 1, 2, -1, -2},  // earth
                                                              {-1, 0, 1, -2, 2},  // fire
                                                              {-2, -1, 0, 2, 1},  // wind
                                                              {1, 2, -2, 0, -1},  // water
                                                              {2, -2, -1, 1, 0}}; // life

// By advantage level + 2.
constexpr float advantageFactors[5] = {0.5f, 0.8f, 1.0f, 1.25f, 2.0f};

// Same order as Element and as the advantage table's rows and columns.
constexpr const char* elementNames[ElementCount] = {"earth", "fire", "wind", "water", "life"};

const char* elementText(const script::Variable* element) {
    const char* text = element ? element->getString() : nullptr;
    return text ? text : "";
}

// A missing element gives -1, which factorOf treats as neutral.
int elementIndexOf(const script::Variable* element) { return element ? elementIndex(*element) : -1; }

// The table is antisymmetric and factors at opposite levels are reciprocal (0.5 with 2, 0.8 with
// 1.25), so factorOf(a, d) * factorOf(d, a) is 1. Earth against wind deals 2, and wind against
// earth deals 0.5.
float factorOf(int attacker, int defender) {
    if (attacker < 0 || defender < 0) return 1.0f;
    return advantageFactors[elementAdvantage[attacker][defender] + 2];
}

} // namespace

int elementIndex(const script::Variable& text) {
    for (int i = 0; i < ElementCount; ++i)
        if (text.stringEquals(elementNames[i])) return i;
    return -1;
}

float elementFactor(const script::Variable& attacker, const script::Variable& defender) {
    return factorOf(elementIndex(attacker), elementIndex(defender));
}

void gainExperience(const char* name, float& rank, float amount) {
    // A rank below 0 (only a saved record can hold one) gains as rank 0 does, instead of dividing
    // by zero or by the power of a negative number.
    const double wholeRanks = std::max(std::floor(double(rank) + 1), 1.0);
    // Example: rank 2.3 divides the gain by 3^1.5 ≈ 5.2, so 0.4 adds about 0.077 and gives about
    // 2.377. A result above 5 is cut to 5.
    rank = std::min(float(rank + amount / std::pow(wholeRanks, 1.5)), 5.0f);
    std::printf("XP %s %g -> %g\n", name, amount, rank);
}

HitOutcome strike(float damage, Fighter* attacker, Fighter& defender) {
    float x = damage;
    if (attacker) {
        // From straight in front 1, from the side 1.5, from straight behind 2.
        const vec3 facing = rotate(defender.orientation, vec3(0, 0, 1));
        const vec3 towardsAttacker = normalise(attacker->position - defender.position);
        const float direction = 1 + (0.5f - 0.5f * dot(facing, towardsAttacker));
        x *= direction;

        const float element = factorOf(elementIndexOf(attacker->element), elementIndexOf(defender.element));
        x *= element;

        // Each whole rank the attacker stands above the defender adds 0.3, and each rank below
        // takes 0.3 off, never going under 0. Ranks 3 against 0 give 1.9; ranks 0 against 4 give
        // 0, and the hit then does no damage.
        const double offset = 0.3 * (std::floor(attacker->rank) - std::floor(defender.rank));
        const double rankFactor = std::max(0.0, 1 + offset);
        x = float(x * rankFactor);

        const bool critical = lumtar::randomUnit() < 0.05f;
        if (critical) x *= 1.5f;

        std::printf("Hit %s -> %s %g\n", attacker->name, defender.name, x);
        std::printf("  %s -> %s : %g\n", elementText(attacker->element), elementText(defender.element),
                    element);
        std::printf("  direction: %g\n", direction);
        std::printf("  rank: %g\n", rankFactor);
        if (critical) std::printf("  critical hit: 1.5\n");

        // The attacker's experience weight shrinks as its rank lead grows and is 0 from a lead of
        // 4 whole ranks (offset 1.2 gives max(0, -0.2)). A trailing attacker gets more than 1.
        const float weight = float(std::max(0.0, 1 - offset));
        // x is compared with health before it is subtracted. A hit that takes all remaining health
        // gives 0.4 to the attacker only; any other hit gives the attacker 0.1 and the defender
        // 0.02 scaled by rankFactor.
        if (x >= defender.health) {
            gainExperience(attacker->name, attacker->rank, 0.4f * weight);
        } else {
            gainExperience(attacker->name, attacker->rank, 0.1f * weight);
            gainExperience(defender.name, defender.rank, float(0.02 * rankFactor));
        }
    }
    // Without an attacker the damage is taken as given. Health is clamped at 0, and a defender at
    // 0 is Down.
    defender.health -= x;
    if (defender.health <= 0) {
        defender.health = 0;
        return HitOutcome::Down;
    }
    return HitOutcome::Flinch;
}
