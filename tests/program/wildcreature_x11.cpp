// What a new player meets in the first minute, played through the X server with the game's default
// settings: from the start pose the player walks to the nearest spawn area and looks around, and a
// wild creature comes out within a minute of game time. Standing over it, it is out of the
// pointer's reach; crouching, a click catches it; and a creature in hand is let go only onto
// ground within reach, crouching too.

#include "lumtar/render/drawable.h"
#include "lumtar/render/object.h"

#include "creature.h"
#include "inventory.h"
#include "spawner.h"
#include "support/navwalk.h"
#include "support/xplayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

using namespace lumtar;

namespace {

// The point of a spawner's area nearest to a point, `inside` units in from the area's edges.
vec3 nearestInArea(const Spawner& spawner, const vec3& from, float inside) {
    const vec3 centre = spawner.getPosition(), half = spawner.getScale();
    return vec3(std::clamp(from.x, centre.x - half.x + inside, centre.x + half.x - inside), 0,
                std::clamp(from.z, centre.z - half.z + inside, centre.z + half.z - inside));
}

int queueOf(const SceneNode* node) {
    return node->getDrawableCount() ? node->getDrawable(0)->getRenderQueue() : -1;
}

// The walk, the look around, the catch and the letting go, in a game whose random numbers start
// from the seed.
void meetCatchAndLetGo(unsigned seed) {
    test::XPlayer player(seed);
    ASSERT_TRUE(player.hand.isReady());
    Demo& demo = *player.demo;
    player.step();
    const vec3 start = player.eye();

    // The nearest spawn area on foot (the spawners whose boxes are that one), and the way into it.
    const std::vector<Spawner*> spawners = test::objectsOf<Spawner>(demo);
    ASSERT_FALSE(spawners.empty());
    ASSERT_NE(demo.getNavMesh(), nullptr);
    const auto stepsTo = [&](const Spawner* spawner) {
        const int steps = test::walkSteps(*demo.getNavMesh(), start, nearestInArea(*spawner, start, 0.5f));
        return steps < 0 ? INT_MAX : steps;
    };
    const Spawner* nearest = *std::min_element(spawners.begin(), spawners.end(),
                                               [&](auto* a, auto* b) { return stepsTo(a) < stepsTo(b); });
    std::vector<Spawner*> area;
    for (Spawner* spawner : spawners)
        if (length(spawner->getPosition() - nearest->getPosition()) < 1e-4f) area.push_back(spawner);
    ASSERT_TRUE(player.walkTo(nearestInArea(*nearest, start, 0.5f), 0.3f));

    // Looking around, a full turn in about four seconds, until one of the area's creatures is out.
    Creature* wild = nullptr;
    Spawner* source = nullptr;
    while (!wild && player.gameTime() < 60) {
        player.step(6, 0);
        for (Spawner* spawner : area)
            if (Creature* creature = spawner->creature.get(); creature && creature->team == 0) {
                wild = creature;
                source = spawner;
            }
    }
    ASSERT_NE(wild, nullptr) << "no creature came out in the first minute";

    // Standing over it, the creature is 1.6 below the eye along the ray: out of reach.
    Watch<Creature> watched(wild);
    ASSERT_TRUE(player.walkTo(wild->getPosition(), 0.45f));
    ASSERT_TRUE(watched.get()) << "the creature went before the player reached it";
    ASSERT_TRUE(player.aimAt(wild->getPosition()));
    player.click();
    EXPECT_EQ(player.held(), nullptr);
    EXPECT_EQ(wild->team, 0);

    // Crouching, the view's centre on it, a click catches it; it may wander off in between.
    ASSERT_TRUE(player.catchCreature(wild));
    EXPECT_EQ(wild->team, 1);
    EXPECT_NE(wild->plate, nullptr);
    EXPECT_EQ(wild->action, CreatureAction::Idle);
    EXPECT_EQ(queueOf(wild), Inventory::RenderQueue);
    EXPECT_FALSE(source->creature) << "its spawner let it go";
    // The hand shows, and carries it.
    EXPECT_TRUE(demo.handNode->isVisible());
    EXPECT_NEAR(length(wild->getPosition() - demo.handNode->getPosition()), 0, 1e-5f);

    // Ground a third of a unit ahead: 1.6 below a standing eye it is out of reach, the creature
    // stays in the hand; crouching, a click there lets it go.
    const vec3 eye = player.eye();
    vec3 ahead = player.camera().getDirection();
    ahead.y = 0;
    const vec3 ground = vec3(eye.x, demo.getFloorHeight(), eye.z) + normalise(ahead) * 0.3f;
    player.crouch(false);
    ASSERT_TRUE(player.aimAt(ground));
    player.click();
    EXPECT_EQ(player.held(), wild);
    EXPECT_EQ(wild->team, 1);

    player.crouch(true);
    ASSERT_TRUE(player.aimAt(ground));
    player.click();
    EXPECT_EQ(player.held(), nullptr);
    EXPECT_FALSE(demo.handNode->isVisible());
    EXPECT_EQ(wild->team, 0);
    EXPECT_EQ(wild->plate, nullptr);
    EXPECT_EQ(queueOf(wild), 0);
    EXPECT_NEAR(wild->getPosition().y, demo.getFloorHeight(), 1e-3f);
    ASSERT_EQ(wild->action, CreatureAction::Moving);
    // It runs off away from the world's centre, away from the eye.
    const vec3 away = normalise(vec3(eye.x, 0, eye.z));
    EXPECT_NEAR(length(wild->moveTarget - vec3(100 * away.x, wild->moveTarget.y, 100 * away.z)), 0, 0.1f);
    const float before = length(vec3(wild->getPosition().x, 0, wild->getPosition().z));
    player.game.step(120);
    EXPECT_GT(length(vec3(wild->getPosition().x, 0, wild->getPosition().z)), before + 0.05f);
}

} // namespace

// Two starts of the game: with one spawner in the front yard's area, the second waited more than a
// minute.
TEST(WildCreatures, OneComesOutWithinAMinuteNearTheStartAndACrouchBringsItWithinReach) {
    for (unsigned seed : {1u, 13u}) {
        SCOPED_TRACE(seed);
        meetCatchAndLetGo(seed);
    }
}
