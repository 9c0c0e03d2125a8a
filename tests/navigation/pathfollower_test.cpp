// The path follower on an L-shaped corridor of unit cells: along +x from (0, 0) to (3, 0), then up
// +z to (3, 3); a dead end (1, 1) branches off the second cell.

#include "lumtar/navigation/navpath.h"

#include "navtestmesh.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumtar;

namespace {

struct Corridor : ::testing::Test {
    NavMesh mesh;
    std::map<std::pair<int, int>, NavPolygon*> grid;
    void SetUp() override {
        grid = lumtar::test::cells(mesh, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {1, 1}});
        for (auto& [at, p] : grid) p->type = int16_t(getPolygonType("floor"));
        grid[{3, 1}]->type = int16_t(getPolygonType("grass"));
    }
    int id(int i, int j) { return int(grid[{i, j}]->id); }

    // Walks the follower to its goal, moving at most `speed` a frame towards the first steering point.
    // Answers the frames taken (or -1) and the smallest distance kept from the inner corner (3, 1).
    std::pair<int, float> walk(PathFollower& f, float speed) {
        float closest = 1e9f;
        for (int frame = 0; frame < 500; ++frame) {
            if (f.hasArrived(0.05f)) return {frame, closest};
            SteeringTarget t = f.steer();
            EXPECT_TRUE(std::isfinite(t.point.x) && std::isfinite(t.point.z) && std::isfinite(t.next.x));
            vec3 at = f.getPosition().position();
            vec3 d = t.point - at;
            float len = length(d);
            vec3 next = len > speed ? at + d * (speed / len) : t.point;
            f.setPosition(NavLocation(next));
            EXPECT_NE(mesh.findPolygon(NavLocation(next)), nullptr) << "frame " << frame;
            closest = std::min(closest, std::hypot(next.x - 3, next.z - 1));
        }
        return {-1, closest};
    }
};

} // namespace

TEST_F(Corridor, WalksRoundTheCornerAtItsRadius) {
    PathFollower f(&mesh);
    f.setRadius(0.2f);
    ASSERT_TRUE(f.resolvePosition(NavLocation(0.5f, 0, 0.5f), 10));
    EXPECT_EQ(f.getCurrentPolygon(), id(0, 0));
    ASSERT_TRUE(f.setGoal(NavLocation(3.5f, 0, 3.5f)));
    EXPECT_EQ(f.getStatus(), NavPath::Found);
    EXPECT_EQ(f.getSteps().size(), 6u);
    EXPECT_FALSE(f.hasArrived(0.05f));
    auto [frames, closest] = walk(f, 0.05f);
    EXPECT_GT(frames, 0);
    EXPECT_GT(closest, 0.19f); // rounds the corner no closer than its radius
    EXPECT_LT(closest, 0.35f); // and does not swing wide
    EXPECT_EQ(f.getCurrentPolygon(), id(3, 3));
}

TEST_F(Corridor, RadiusZeroGivesFinitePoints) {
    PathFollower f(&mesh); // radius 0, the default
    f.resolvePosition(NavLocation(0.5f, 0, 0.5f), 10);
    ASSERT_TRUE(f.setGoal(NavLocation(3.5f, 0, 3.5f)));
    SteeringTarget t = f.steer();
    EXPECT_EQ(t.point, vec3(3, 0, 1)); // heads straight for the inner corner
    EXPECT_TRUE(walk(f, 0.05f).first > 0);
}

// The first corner target lies on the tangent from the agent to the circle about the corner.
TEST_F(Corridor, CornerTargetIsOnTheTangent) {
    PathFollower f(&mesh);
    f.setRadius(0.2f);
    f.resolvePosition(NavLocation(2.5f, 0, 0.5f), 10);
    ASSERT_TRUE(f.setGoal(NavLocation(3.5f, 0, 3.5f)));
    SteeringTarget t = f.steer();
    vec3 c = f.getPosition().position();
    vec3 corner{3, 0, 1};
    EXPECT_NEAR(length(t.point - c), length(corner - c), 1e-4f);
    vec3 dir = normalise(t.point - c);
    float offLine = std::fabs(dir.x * (corner.z - c.z) - dir.z * (corner.x - c.x));
    EXPECT_NEAR(offLine, 0.2f, 1e-4f);
    // Within the radius of the goal the goal is the answer twice.
    f.setPosition(NavLocation(3.5f, 0, 3.4f));
    f.setGoal(NavLocation(3.5f, 0, 3.5f));
    t = f.steer();
    EXPECT_EQ(t.point, vec3(3.5f, 0, 3.5f));
    EXPECT_EQ(t.next, vec3(3.5f, 0, 3.5f));
}

TEST_F(Corridor, TracksStepsAndReplans) {
    PathFollower f(&mesh);
    f.resolvePosition(NavLocation(0.5f, 0, 0.5f), 10);
    ASSERT_TRUE(f.setGoal(NavLocation(3.5f, 0, 3.5f)));
    lumtar::test::CaptureStdout capture;
    f.setPosition(NavLocation(2.5f, 0, 0.5f)); // two cells along the path
    EXPECT_EQ(f.getStepIndex(), 2u);
    EXPECT_EQ(f.getCurrentPolygon(), id(2, 0));
    EXPECT_EQ(capture.text(), "");

    f.setPosition(NavLocation(1.5f, 0, 1.5f)); // the dead end, off the path
    EXPECT_EQ(capture.take(), "Position (1.5, 1.5) not on path\n");
    EXPECT_EQ(f.getCurrentPolygon(), id(1, 1));
    EXPECT_EQ(f.getStatus(), NavPath::Found);
    EXPECT_EQ(f.getStepIndex(), 0u);
    ASSERT_FALSE(f.getSteps().empty());
    EXPECT_EQ(f.getSteps()[0].polygon, id(1, 1));

    f.setPosition(NavLocation(9, 0, 9));
    EXPECT_EQ(capture.take(), "Position (9, 9) not on path\nError: Positon not on navmesh\n");
    EXPECT_EQ(f.getCurrentPolygon(), -1);

    f.setPosition(NavLocation(3.5f, 0, 3.5f));
    EXPECT_TRUE(f.hasArrived(0.05f));
}

TEST_F(Corridor, SetGoalEdgeCases) {
    PathFollower f(&mesh);
    f.resolvePosition(NavLocation(0.5f, 0, 0.5f), 10);
    f.clear();
    {
        lumtar::test::CaptureStdout capture;
        EXPECT_FALSE(f.setGoal(NavLocation(0.5f, 0, -2)));
        EXPECT_EQ(capture.text(), "Failed to resolve navmesh location (0.5, -2)\n");
    }
    EXPECT_EQ(f.getStatus(), NavPath::None);
    EXPECT_EQ(f.getGoalPolygon(), f.getCurrentPolygon());
    EXPECT_TRUE(f.setGoal(NavLocation(0.5f, 0, 0.5f))); // where it stands: no planning
    EXPECT_EQ(f.getStatus(), NavPath::None);
    // Near the goal, in another polygon, it has not arrived however close.
    f.setPosition(NavLocation(0.99f, 0, 0.5f));
    f.setGoal(NavLocation(1.01f, 0, 0.5f));
    EXPECT_FALSE(f.hasArrived(0.05f));
}

TEST_F(Corridor, ResolveKeepsOffWalls) {
    PathFollower f(&mesh);
    struct Case {
        const char* name;
        NavLocation in;
        float radius, search;
        bool ok;
        float x, z;
    };
    const Case cases[] = {
        {"clear of walls", {0.5f, 0, 0.5f}, 0.2f, 1, true, 0.5f, 0.5f},
        {"0.1 from a wall", {0.5f, 0, 0.1f}, 0.2f, 1, true, 0.5f, 0.2f},
        {"0.1 behind a wall", {0.5f, 0, -0.1f}, 0.2f, 1, true, 0.5f, 0.2f},
        {"in a corner", {0.05f, 0, 0.1f}, 0.2f, 1, true, 0.2f, 0.2f},
        {"radius 0 off the mesh", {0.5f, 0, -0.1f}, 0, 1, true, 0.5f, 0},
        {"beyond the search distance", {0.5f, 0, -3}, 0.2f, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        NavLocation out;
        EXPECT_EQ(f.resolveLocation(out, c.in, c.radius, c.search), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_NEAR(out.x, c.x, 1e-5f) << c.name;
        EXPECT_NEAR(out.z, c.z, 1e-5f) << c.name;
    }
}

TEST_F(Corridor, LooksAheadForPolygonTypes) {
    PathFollower f(&mesh);
    f.resolvePosition(NavLocation(0.5f, 0, 0.5f), 10);
    ASSERT_TRUE(f.setGoal(NavLocation(3.5f, 0, 3.5f)));
    int grass = getPolygonType("grass");
    int sand = getPolygonType("sand");
    EXPECT_EQ(f.getNextPolygonOfType(grass, 0), id(3, 1));
    EXPECT_EQ(f.getNextPolygonOfType(grass, 1), id(3, 1));
    EXPECT_EQ(f.getNextPolygonOfType(sand, 0), -1);
    grid[{3, 2}]->type = int16_t(sand); // remembered until the next plan
    EXPECT_EQ(f.getNextPolygonOfType(sand, 0), -1);
    f.replan();
    EXPECT_EQ(f.getNextPolygonOfType(sand, 0), id(3, 2));
    EXPECT_EQ(f.getNextPolygonOfType(-1, 0), -1);
    EXPECT_EQ(f.getNextPolygonOfType(70000, 0), -1);
    EXPECT_EQ(f.getNextPolygonOfType(grass, 100), -1);
}
