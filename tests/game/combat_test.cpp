// The combat rules: one table of hits over elements, ranks, health, the three directions and
// critical hits, checking the damage, what is left of the defender, both ranks and the report
// word for word; the whole element table; and the rank gains.

#include "lumtar/core/random.h"
#include "lumtar/script/variable.h"

#include "combat.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumtar;

namespace {

// A seed whose first draw is (or is not) a critical hit.
uint32_t seedFor(bool critical) {
    // Counts seeds up from 1, reseeding and drawing once each time, until the first draw falls
    // under 0.05 exactly when a critical hit is wanted; the test takes such a draw as critical,
    // and the loop only ends once a matching seed turns up.
    for (uint32_t seed = 1;; ++seed) {
        lumtar::srand(seed);
        if ((randomUnit() < 0.05f) == critical) return seed;
    }
}

enum Approach { FromFront, FromSide, FromBehind };

// The defender stands at the origin facing +Z; the attacker two units away on that side.
vec3 attackerPosition(Approach approach) {
    // The defender faces +Z, so +Z is its front, +X its side and -Z its back; the final return is
    // reached only for a value outside the enum.
    switch (approach) {
    case FromFront:
        return {0, 0, 2};
    case FromSide:
        return {2, 0, 0};
    case FromBehind:
        return {0, 0, -2};
    }
    return {};
}

// Worked from the table: water against fire from the front is 1 × 2 × 1 × 1 = 2, leaving 3 - 2 = 1
// and a flinch. From behind the direction gives 2, so 4 damage leaves 0 rather than -1, the
// defender goes down and gets no XP line.
TEST(Combat, AHitScalesByDirectionElementRankAndCriticalAndReportsIt) {
    // The inputs of one hit come first, then what should follow it: the outcome, both ranks and
    // the printed report.
    struct Case {
        const char* name;
        const char* attackerElement;
        const char* defenderElement;
        float attackerRank, defenderRank, defenderHealth;
        Approach approach;
        bool critical;
        float health; // the defender's afterwards
        HitOutcome outcome;
        float attackerRankAfter, defenderRankAfter;
        const char* report;
    };
    const Case cases[] = {
        {"water beats fire from the front", "water", "fire", 0, 0, 3, FromFront, false, 1, HitOutcome::Flinch,
         0.1f, 0.02f,
         "Hit a.lm -> d.lm 2\n  water -> fire : 2\n  direction: 1\n  rank: 1\n"
         "XP a.lm 0.1 -> 0.1\nXP d.lm 0.02 -> 0.02\n"},
        {"the same from behind finishes it", "water", "fire", 0, 0, 3, FromBehind, false, 0, HitOutcome::Down,
         0.4f, 0, "Hit a.lm -> d.lm 4\n  water -> fire : 2\n  direction: 2\n  rank: 1\nXP a.lm 0.4 -> 0.4\n"},
        {"equal elements from the side", "earth", "earth", 0, 0, 3, FromSide, false, 1.5f, HitOutcome::Flinch,
         0.1f, 0.02f,
         "Hit a.lm -> d.lm 1.5\n  earth -> earth : 1\n  direction: 1.5\n  rank: 1\n"
         "XP a.lm 0.1 -> 0.1\nXP d.lm 0.02 -> 0.02\n"},
        {"earth against life halves", "earth", "life", 0, 0, 3, FromFront, false, 2.5f, HitOutcome::Flinch,
         0.1f, 0.02f,
         "Hit a.lm -> d.lm 0.5\n  earth -> life : 0.5\n  direction: 1\n  rank: 1\n"
         "XP a.lm 0.1 -> 0.1\nXP d.lm 0.02 -> 0.02\n"},
        // Whole ranks count: 0.9 against 1.0 is one rank down, 0.7 the damage and 1.3 the gain.
        {"a whole rank below", "earth", "earth", 0.9f, 1.0f, 3, FromFront, false, 2.3f, HitOutcome::Flinch,
         1.03f, 1.0049497f,
         "Hit a.lm -> d.lm 0.7\n  earth -> earth : 1\n  direction: 1\n  rank: 0.7\n"
         "XP a.lm 0.13 -> 1.03\nXP d.lm 0.014 -> 1.00495\n"},
        {"four ranks above takes nothing yet flinches", "fire", "earth", 0.5f, 4.2f, 3, FromBehind, false, 3,
         HitOutcome::Flinch, 0.72f, 4.2f,
         "Hit a.lm -> d.lm 0\n  fire -> earth : 0.8\n  direction: 2\n  rank: 0\n"
         "XP a.lm 0.22 -> 0.72\nXP d.lm 0 -> 4.2\n"},
        {"a critical hit", "water", "fire", 0, 0, 3, FromFront, true, 0, HitOutcome::Down, 0.4f, 0,
         "Hit a.lm -> d.lm 3\n  water -> fire : 2\n  direction: 1\n  rank: 1\n  critical hit: 1.5\n"
         "XP a.lm 0.4 -> 0.4\n"},
        {"a down creature goes down again", "life", "earth", 0, 0, 0, FromFront, false, 0, HitOutcome::Down,
         0.4f, 0, "Hit a.lm -> d.lm 2\n  life -> earth : 2\n  direction: 1\n  rank: 1\nXP a.lm 0.4 -> 0.4\n"},
        {"an unknown element fights neutrally", "plasma", "fire", 0, 0, 3, FromFront, false, 2,
         HitOutcome::Flinch, 0.1f, 0.02f,
         "Hit a.lm -> d.lm 1\n  plasma -> fire : 1\n  direction: 1\n  rank: 1\n"
         "XP a.lm 0.1 -> 0.1\nXP d.lm 0.02 -> 0.02\n"},
        {"so does a missing one", nullptr, "fire", 0, 0, 3, FromFront, false, 2, HitOutcome::Flinch, 0.1f,
         0.02f,
         "Hit a.lm -> d.lm 1\n   -> fire : 1\n  direction: 1\n  rank: 1\n"
         "XP a.lm 0.1 -> 0.1\nXP d.lm 0.02 -> 0.02\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no element name the attacker gets a null element pointer, and its name prints as
        // empty in the report.
        script::Variable attackerElement =
            c.attackerElement ? script::Variable::fromString(c.attackerElement) : script::Variable();
        script::Variable defenderElement = script::Variable::fromString(c.defenderElement);
        // The fighters are built over these locals, and the test reads strike's changes from them
        // afterwards.
        float attackerRank = c.attackerRank, attackerHealth = 3;
        float defenderRank = c.defenderRank, defenderHealth = c.defenderHealth;
        Fighter attacker{"a.lm",
                         c.attackerElement ? &attackerElement : nullptr,
                         attackerPosition(c.approach),
                         Quaternion(1, 0, 0, 0),
                         attackerRank,
                         attackerHealth};
        Fighter defender{"d.lm",       &defenderElement, vec3(0, 0, 0), Quaternion(1, 0, 0, 0),
                         defenderRank, defenderHealth};
        // seedFor draws while it searches, so the chosen seed is set again here; strike's first
        // draw is then the one seedFor found.
        lumtar::srand(seedFor(c.critical));
        test::CaptureStdout capture;
        // The base damage is 1, so each report's first number is the product of the factors listed
        // below it.
        const HitOutcome outcome = strike(1.0f, &attacker, defender);
        EXPECT_EQ(capture.stop(), c.report);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_FLOAT_EQ(defenderHealth, c.health);
        EXPECT_FLOAT_EQ(attackerRank, c.attackerRankAfter);
        EXPECT_FLOAT_EQ(defenderRank, c.defenderRankAfter);
        // A hit never costs the attacker health.
        EXPECT_EQ(attackerHealth, 3);
    }
}

// The defender's facing comes from its orientation: turned half round, "behind" is its front.
TEST(Combat, TheDirectionFollowsTheDefendersOrientation) {
    // The defender is turned half round, so an attacker at -Z stands at its front. Earth against
    // earth from the front does 1 damage and leaves 2; from behind it would do 2 and leave 1.
    script::Variable earth = script::Variable::fromString("earth");
    float ranks[2] = {0, 0}, health[2] = {3, 3};
    Fighter attacker{"a", &earth, vec3(0, 0, -2), Quaternion(1, 0, 0, 0), ranks[0], health[0]};
    Fighter defender{"d", &earth, vec3(0, 0, 0), Quaternion(0, 0, 1, 0), ranks[1], health[1]};
    lumtar::srand(seedFor(false));
    test::CaptureStdout capture;
    EXPECT_EQ(strike(1.0f, &attacker, defender), HitOutcome::Flinch);
    EXPECT_FLOAT_EQ(health[1], 2);
}

// Without an attacker there are no elements, no direction and no report. Health goes 3, then 2,
// then 0 rather than -0.5, and the rank is untouched.
TEST(Combat, WithoutAnAttackerTheDamageLandsUnscaledAndUnreported) {
    float rank = 2, health = 3;
    Fighter defender{"d", nullptr, vec3(), Quaternion(1, 0, 0, 0), rank, health};
    test::CaptureStdout capture;
    EXPECT_EQ(strike(1.0f, nullptr, defender), HitOutcome::Flinch);
    EXPECT_EQ(strike(2.5f, nullptr, defender), HitOutcome::Down);
    EXPECT_EQ(capture.stop(), "");
    EXPECT_EQ(health, 0);
    EXPECT_EQ(rank, 2);
}

// The table pairs each factor with its reciprocal across the diagonal: earth against wind is 2 and
// wind against earth is 0.5, earth against fire is 1.25 and fire against earth is 0.8. An element
// against itself is always 1.
TEST(Combat, EveryElementPairHasItsFactor) {
    const char* elements[] = {"earth", "fire", "wind", "water", "life"};
    // Row: attacker, column: defender.
    const float factors[5][5] = {{1.0f, 1.25f, 2.0f, 0.8f, 0.5f},
                                 {0.8f, 1.0f, 1.25f, 0.5f, 2.0f},
                                 {0.5f, 0.8f, 1.0f, 2.0f, 1.25f},
                                 {1.25f, 2.0f, 0.5f, 1.0f, 0.8f},
                                 {2.0f, 0.5f, 0.8f, 1.25f, 1.0f}};
    for (int a = 0; a < 5; ++a)
        for (int d = 0; d < 5; ++d)
            EXPECT_EQ(elementFactor(script::Variable::fromString(elements[a]),
                                    script::Variable::fromString(elements[d])),
                      factors[a][d])
                << elements[a] << " -> " << elements[d];
    // Element names match only in exact case, and a value that is not a string has no element. An
    // empty value also fights at a factor of 1.
    EXPECT_EQ(elementIndex(script::Variable::fromString("Fire")), -1);
    EXPECT_EQ(elementIndex(script::Variable::fromInt(3)), -1);
    EXPECT_EQ(elementFactor(script::Variable(), script::Variable::fromString("fire")), 1.0f);
}

// The expected values fit a gain of amount / (whole rank + 1)^1.5. At rank 1, an amount of 1 gains
// 1/2^1.5 = 0.35355; at rank 4 it gains 1/5^1.5 = 0.08944. At 4.5 an amount of 10 stops at 5, and
// negative ranks gain the full amount, as rank 0 does.
TEST(Combat, ExperienceCostsMoreForEachWholeRankAndStopsAtFive) {
    struct Case {
        float rank, amount, expected;
        const char* report;
    } cases[] = {
        {0, 0.5f, 0.5f, "XP c 0.5 -> 0.5\n"},
        {1, 1, 1.3535534f, "XP c 1 -> 1.35355\n"},
        {4, 1, 4.0894427f, "XP c 1 -> 4.08944\n"},
        {4.5f, 10, 5, "XP c 10 -> 5\n"},
        // Ranks below 0 come only from saved records; they gain as rank 0 does.
        {-0.5f, 1, 0.5f, "XP c 1 -> 0.5\n"},
        {-3, 1, -2, "XP c 1 -> -2\n"},
    };
    for (const Case& c : cases) {
        // The rank is copied, so each case starts from its own value.
        float rank = c.rank;
        test::CaptureStdout capture;
        gainExperience("c", rank, c.amount);
        EXPECT_EQ(capture.stop(), c.report) << c.rank;
        EXPECT_FLOAT_EQ(rank, c.expected) << c.rank;
    }
}

} // namespace
