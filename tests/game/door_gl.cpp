// Doors in the game's world: their closed poses by side, pairing, clicks on near and far doors, the swing
// back shut after four seconds, picking by ray and opening by touch.

#include "lumtar/animation/meshshapes.h"
#include "lumtar/animation/model.h"

#include "door.h"
#include "support/gameworld.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace lumtar;

namespace {

const Quaternion Identity(1, 0, 0, 0);

struct Doors : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        game = std::make_unique<test::GameWorld>();
        // A leaf 1 wide, 2 high and 0.1 thick around its node, and a mesh of another name.
        model.addMesh("Leaf", MeshShapes::createBox({1, 2, 0.1f}));
        model.addMesh("Wall", MeshShapes::createBox({4, 4, 4}));
    }
    void TearDown() override { game.reset(); }

    Door* make(const vec3& position, bool nearOrigin, const char* mesh = "Leaf") {
        auto* door = new Door(&model, mesh, position, Identity, vec3(1, 1, 1), nearOrigin);
        game->world.addObject(door);
        game->world.flush();
        return door;
    }

    // The door's facing: its local +Z in the world.
    static vec3 facing(const Door* door) { return lumtar::rotate(door->getOrientation(), vec3(0, 0, 1)); }

    Model model;
    std::unique_ptr<test::GameWorld> game;
};

TEST_F(Doors, AFarDoorRestsAQuarterTurnAwayByItsSide) {
    struct Case {
        float x;
        vec3 facing;
    } cases[] = {{3, {1, 0, 0}}, {-3, {-1, 0, 0}}, {0, {0, 0, 1}}};
    for (const Case& c : cases) {
        Door* door = make(vec3(c.x, 0, 12), false);
        EXPECT_NEAR(length(facing(door) - c.facing), 0, 1e-5f) << c.x;
        EXPECT_NEAR(length(door->closedPose), 1, 1e-5f) << c.x; // a rotation, drawn unscaled
        EXPECT_EQ(door->openPose, Identity);
        EXPECT_FALSE(door->isEnabled());
        EXPECT_STREQ(door->getName(), "Door");
        EXPECT_EQ(door->getDrawableCount(), 1);
        EXPECT_EQ(door->boundsMin, vec3(-0.5f, -1, -0.05f));
        EXPECT_EQ(door->boundsMax, vec3(0.5f, 1, 0.05f));
        game->world.removeObject(door, true);
        game->world.flush();
    }
}

TEST_F(Doors, AFarDoorClosesFourSecondsAndASwingAfterOpening) {
    Door* door = make(vec3(3, 0, 12), false);
    door->open();
    int updates = 0;
    do {
        game->step();
        ++updates;
    } while (door->isEnabled() && updates < 1000);
    // A quarter turn is pi / 4 of quaternion angle: 0.39 seconds at 2 a second.
    const float seconds = float(updates) * test::GameWorld::Dt;
    EXPECT_NEAR(seconds, 4 + float(M_PI) / 8, 0.05f);
    EXPECT_EQ(door->getOrientation(), door->closedPose);

    // A lone near door stands open and ignores clicks.
    Door* open = make(vec3(1, 0, 1), true);
    EXPECT_EQ(open->getOrientation(), Identity);
    open->open();
    game->world.flush();
    EXPECT_FALSE(open->isEnabled());
}

TEST_F(Doors, TwoDoorsCloseTogetherOpenTogether) {
    Door* left = make(vec3(10, 0, 0), false);
    Door* right = make(vec3(12, 0, 0), false);
    Door* apart = make(vec3(15, 0, 0), false); // 3 from the nearest: no pair
    EXPECT_EQ(left->partner.get(), right);
    EXPECT_EQ(right->partner.get(), left);
    EXPECT_EQ(apart->partner.get(), nullptr);
    // Closed, each leaf faces away from the other.
    EXPECT_NEAR(length(facing(left) - vec3(-1, 0, 0)), 0, 1e-5f);
    EXPECT_NEAR(length(facing(right) - vec3(1, 0, 0)), 0, 1e-5f);
    right->open();
    game->world.flush();
    EXPECT_TRUE(left->isEnabled());
    EXPECT_EQ(left->openTimer, Door::OpenTime);
    EXPECT_FALSE(apart->isEnabled());
}

TEST_F(Doors, PickingKeepsTheBestDistanceAndTouchingOpensWithinReach) {
    Door* door = make(vec3(0, 0, 0), true);
    const Ray ray{vec3(0, 0, -5), vec3(0, 0, 1)};
    float detail[3] = {};
    float best = 10;
    EXPECT_TRUE(door->intersect(ray, 0, best, detail));
    EXPECT_NEAR(best, 4.95f, 1e-5f);
    best = 3; // something nearer was hit already
    EXPECT_FALSE(door->intersect(ray, 0, best, detail));
    EXPECT_EQ(best, 3);

    Door* far = make(vec3(3, 0, 12), false);
    const Matrix toWorld = far->getWorldTransform();
    EXPECT_NEAR(far->touch(toWorld.transformPoint(vec3(0, 0, -0.3f)), 0.2f), 0.0625f, 1e-5f);
    game->world.flush();
    EXPECT_FALSE(far->isEnabled());
    EXPECT_EQ(far->touch(toWorld.transformPoint(vec3(0, 0, -0.2f)), 0.2f), 0);
    game->world.flush();
    EXPECT_TRUE(far->isEnabled());

    // Without meshes there is nothing to touch or pick.
    Door* bare = make(vec3(-3, 0, 12), false, "Nothing");
    EXPECT_FALSE(bare->hasBounds());
    EXPECT_EQ(bare->touch(bare->getPosition(), 0.2f), FLT_MAX);
    best = 100;
    EXPECT_FALSE(bare->intersect({vec3(-3, 0, 0), vec3(0, 0, 1)}, 0, best, detail));
}

} // namespace
