// The turning rule, the facing orientation, and watches that learn of a deletion.

#include "motion.h"
#include "watch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lumtar;

namespace {

const Quaternion Identity(1, 0, 0, 0);

// A quarter turn about the vertical is half a quarter of quaternion angle: pi / 4.
TEST(Turning, TurnsByRateTimesDtAndSnapsWhenClose) {
    const Quaternion quarter = Quaternion::fromAxisAngle(vec3(0, 1, 0), float(M_PI) / 2);
    struct Case {
        const char* name;
        Quaternion start, target;
        float rate, dt;
        bool arrived;
        Quaternion expected;
    } cases[] = {
        {"already there", quarter, quarter, 8, 0.1f, true, quarter},
        {"no target", quarter, Quaternion(0, 0, 0, 0), 8, 0.1f, true, quarter},
        {"a step short", Identity, quarter, 1, float(M_PI) / 8, false,
         Quaternion::fromAxisAngle(vec3(0, 1, 0), float(M_PI) / 4)},
        {"a step beyond", Identity, quarter, 1, float(M_PI) / 4 + 0.01f, true, quarter},
        // The negated target is the same rotation: the turn takes the shorter way to it.
        {"the shorter arc", Identity, -quarter, 1, float(M_PI) / 8, false,
         Quaternion::fromAxisAngle(vec3(0, 1, 0), float(M_PI) / 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q = c.start;
        EXPECT_EQ(turnTowards(q, c.target, c.rate, c.dt), c.arrived);
        if (c.arrived) {
            EXPECT_EQ(q, c.expected);
        } else {
            // The same rotation, of either sign.
            EXPECT_NEAR(std::fabs(dot(q, c.expected)), 1, 1e-5f);
        }
    }
}

TEST(Turning, FacingPointsLocalZAlongTheDirection) {
    for (const vec3& direction : {vec3(1, 0, 0), vec3(0, 0, -3), vec3(-1, 0, 1), vec3(2, 1, 0.5f)}) {
        const Quaternion q = facingOrientation(direction);
        const vec3 z = rotate(q, vec3(0, 0, 1)), x = rotate(q, vec3(1, 0, 0));
        const vec3 expected = normalise(direction);
        EXPECT_NEAR(length(z - expected), 0, 1e-5f);
        EXPECT_NEAR(x.y, 0, 1e-5f); // no roll
        EXPECT_NEAR(length(q), 1, 1e-5f);
    }
    // +X is a quarter turn about the vertical.
    const Quaternion right = facingOrientation(vec3(1, 0, 0));
    EXPECT_NEAR(right.w, 0.7071068f, 1e-6f);
    EXPECT_NEAR(right.y, 0.7071068f, 1e-6f);
    // Straight up or down there is no facing: no turn rather than a division by zero.
    for (const vec3& vertical : {vec3(0, 2, 0), vec3(0, -1, 0), vec3(0, 0, 0)}) {
        EXPECT_EQ(facingOrientation(vertical), Quaternion(0, 0, 0, 0));
        Quaternion q = Identity;
        EXPECT_TRUE(turnTowards(q, facingOrientation(vertical), 8, 1));
        EXPECT_EQ(q, Identity);
    }
}

struct Thing : Watchable {
    int value = 0;
};

TEST(Watch, WatchesEmptyWhenTheirObjectIsDeletedInAnyOrder) {
    auto* a = new Thing();
    auto* b = new Thing();
    std::vector<Watch<Thing>> watches(4, Watch<Thing>(a));
    Watch<Thing> other = b;
    Watch<Thing> copied = watches[1];
    watches[2] = b;
    { Watch<Thing> shortLived = a; } // leaves the list without a trace
    watches.erase(watches.begin());  // copies relink
    EXPECT_EQ(copied.get(), a);
    delete a;
    EXPECT_EQ(copied.get(), nullptr);
    EXPECT_FALSE(watches[0]);
    EXPECT_EQ(watches[1].get(), b);
    EXPECT_FALSE(watches[2]);
    EXPECT_EQ(other->value, 0);
    watches[1] = nullptr;
    delete b;
    EXPECT_EQ(other.get(), nullptr);
    EXPECT_EQ(watches[1].get(), nullptr);
    other = nullptr;
}

} // namespace
