// The inventory on the generated tray: its slots, the store's operations, its pose at the camera and the
// hand, and picking a slot with a ray.

#include "creature.h"
#include "inventory.h"
#include "support/gameworld.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// Each test gets a fresh game world holding one Inventory built over the game's plate manager;
// creatures made by a test are kept in a list so that TearDown can delete them.
struct Inventories : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        game = std::make_unique<test::GameWorld>();
        // The world takes the inventory as an object, and the flush makes it part of the world
        // before any test touches its slots.
        inventory = new Inventory(game->plates);
        game->world.addObject(inventory);
        game->world.flush();
    }
    void TearDown() override {
        // Creatures are deleted before the game world is reset. A test that deletes a creature
        // itself must first drop it from the list, as ADeletedCreatureLeavesItsSlot does, or it
        // would be deleted twice.
        for (Creature* creature : creatures) delete creature;
        game.reset();
    }

    Creature* make(float rank = 0) {
        // Every creature here is a "Cinderpup" with only its rank changed, hung under the world
        // node so it has a place in the scene.
        auto* creature = new Creature(game->creatureDefinition("Cinderpup"), 0);
        creature->rank = rank;
        game->worldNode->addChild(creature);
        creatures.push_back(creature);
        return creature;
    }

    std::unique_ptr<test::GameWorld> game;
    Inventory* inventory = nullptr;
    std::vector<Creature*> creatures;
};

// Compares each axis on its own with an absolute tolerance, 1e-4 unless a caller passes another.
void expectNear(const vec3& actual, const vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(Inventories, FiveSlotsOnTheTrayInQueueSix) {
    // The layout's root is the tray's frame, not a sixth slot at its origin.
    ASSERT_EQ(inventory->getSlotCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_NE(inventory->getSlot(i).position, vec3()) << i;
    EXPECT_EQ(inventory->getRenderQueue(), Inventory::RenderQueue);
    EXPECT_STREQ(inventory->getName(), "Inventory");
    ASSERT_NE(inventory->getHighlight(), nullptr);
    EXPECT_FALSE(inventory->getHighlight()->isVisible());
    EXPECT_EQ(inventory->getHighlight()->getDrawable(0)->getRenderQueue(), Inventory::RenderQueue);
}

// highestAfter follows the shown cases: ranks 2.7 and 1.2 give 2, -2.5 and 1 give 2, and 1e30
// gives 2147483647. In a take case a succeeds of false means the index was empty, out of range or
// -1.
TEST_F(Inventories, Operations) {
    // Each case starts from the slots given as ranks (E: empty) and does one put or take.
    enum Op { Put, Take };
    // E is a rank no real case uses; it is compared exactly and marks a slot that is left empty.
    constexpr float E = -100;
    struct Case {
        const char* name;
        std::vector<float> ranks;
        Op op;
        int index;
        bool succeeds;
        // For a take, slotAfter also picks the creature that take is expected to return from
        // stored.
        int slotAfter; // where the new creature is (put) or the slot emptied (take); -1 none
        int countAfter, highestAfter;
    } cases[] = {
        {"put with -1 fills the first empty slot", {0, E, 0, E, E}, Put, -1, true, 1, 3, 0},
        {"put with 7 does the same", {E, E, E, E, E}, Put, 7, true, 0, 1, 0},
        {"put into a full tray", {1, 1, 1, 1, 1}, Put, -1, false, -1, 5, 1},
        {"put into an occupied slot", {E, 3, E, E, E}, Put, 1, false, -1, 1, 3},
        {"put into a free slot", {E, E, E, E, E}, Put, 4, true, 4, 1, 0},
        {"take from an empty slot", {2, E, E, E, E}, Take, 1, false, -1, 1, 2},
        {"take from an unknown slot", {2, E, E, E, E}, Take, 5, false, -1, 1, 2},
        {"take a stored creature", {2.7f, 1.2f, E, E, E}, Take, 0, true, 0, 1, 1},
        {"highest of 2.7 and 1.2", {2.7f, 1.2f, E, E, E}, Take, -1, false, -1, 2, 2},
        {"three of rank 0", {0, 0, 0, E, E}, Take, 3, false, -1, 3, 0},
        {"a negative rank counts by its size", {-2.5f, 1, E, E, E}, Take, 4, false, -1, 2, 2},
        {"a huge rank saturates", {1e30f, E, E, E, E}, Take, -1, false, -1, 1, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own tray from the ranks, and every put made during this setup must
        // succeed.
        std::vector<Creature*> stored(5, nullptr);
        for (int i = 0; i < 5; ++i) {
            if (c.ranks[size_t(i)] == E) continue;
            stored[size_t(i)] = make(c.ranks[size_t(i)]);
            ASSERT_TRUE(inventory->put(stored[size_t(i)], i));
        }
        Creature* subject = c.op == Put ? make() : inventory->get(c.index);
        if (c.op == Put) {
            EXPECT_EQ(inventory->put(subject, c.index), c.succeeds);
            for (int i = 0; i < 5; ++i) {
                Creature* expected = i == c.slotAfter ? subject : stored[size_t(i)];
                EXPECT_EQ(inventory->get(i), expected) << i;
            }
            // A creature that goes into the tray draws in the inventory's render queue. A refused
            // put leaves it in queue 0.
            EXPECT_EQ(subject->getDrawable(0)->getRenderQueue(), c.succeeds ? Inventory::RenderQueue : 0);
        } else {
            Creature* taken = inventory->take(c.index);
            EXPECT_EQ(taken, c.succeeds ? stored[size_t(c.slotAfter)] : nullptr);
            if (taken) {
                EXPECT_EQ(inventory->get(c.slotAfter), nullptr);
                // A taken creature goes back to queue 0, so it draws with the world again.
                EXPECT_EQ(taken->getDrawable(0)->getRenderQueue(), 0);
            }
        }
        EXPECT_EQ(inventory->countCreatures(), c.countAfter);
        EXPECT_EQ(inventory->highestRank(), c.highestAfter);
        // Emptying all five slots lets the next case start from an empty tray. take on an empty
        // slot returns null and does nothing, and the creatures taken here are still deleted by
        // TearDown.
        for (int i = 0; i < 5; ++i) inventory->take(i);
    }
}

TEST_F(Inventories, ADeletedCreatureLeavesItsSlot) {
    Creature* creature = make(2);
    ASSERT_TRUE(inventory->put(creature, 3));
    // Clearing the list keeps TearDown from deleting this creature a second time; it is the only
    // one made.
    creatures.clear();
    delete creature;
    EXPECT_EQ(inventory->get(3), nullptr);
    EXPECT_EQ(inventory->countCreatures(), 0);
    // Once the stored creature is deleted, its slot takes a new creature.
    EXPECT_TRUE(inventory->put(make(), 3));
}

TEST_F(Inventories, SlotsFollowThePose) {
    const Quaternion turn = Quaternion::fromAxisAngle(vec3(0, 1, 0), 1.0f);
    inventory->setTransform(vec3(1, 2, 3), turn, vec3(2, 2, 2));
    for (int i = 0; i < 5; ++i) {
        // A slot's world place is the tray's position plus the turned slot offset times the scale.
        // With scale 2 an offset of (0.1, 0, 0) lies 0.2 from (1, 2, 3) along the turned x axis.
        const vec3 world = vec3(1, 2, 3) + rotate(turn, inventory->getSlot(i).position * 2.0f);
        expectNear(inventory->slotPosition(i), world);
        // A point 0.01 from slot i, within the radius of 0.1, finds that slot. A point 50 above
        // the tray finds none and gives -1.
        EXPECT_EQ(inventory->nearestSlot(world + vec3(0.01f, 0, 0), 0.1f), i);
    }
    EXPECT_EQ(inventory->nearestSlot(vec3(1, 2, 3) + vec3(0, 50, 0), 0.1f), -1);

    // Stored creatures stand on their slots, shown with plates only while the tray is shown.
    Creature* creature = make();
    ASSERT_TRUE(inventory->put(creature, 2));
    inventory->setVisible(false);
    // updateSlots moves stored creatures onto their slots and sets their visibility and plates
    // from the tray's own visibility.
    inventory->updateSlots();
    expectNear(creature->getPosition(), inventory->slotPosition(2));
    EXPECT_FALSE(creature->isVisible());
    EXPECT_EQ(creature->plate, nullptr);
    inventory->setVisible(true);
    inventory->updateSlots();
    EXPECT_TRUE(creature->isVisible());
    EXPECT_NE(creature->plate, nullptr);
    const Quaternion expected = turn * inventory->getSlot(2).orientation;
    // q and -q are the same rotation, so the test checks the size of the dot product and not its
    // sign.
    EXPECT_NEAR(std::fabs(dot(creature->getOrientation(), expected)), 1, 1e-5f);
}

TEST_F(Inventories, FollowsTheCameraAndTheHand) {
    game->camera.setPosition(vec3(4, 1.6f, -2));
    game->camera.setEulerAngles(0, 0.5f, 0);
    game->camera.updateFrustum();
    inventory->followCamera(game->camera);
    expectNear(inventory->getPosition(), vec3(4, 1.6f, -2));
    // The tray's local +Z points along the camera's back vector.
    expectNear(rotate(inventory->getOrientation(), vec3(0, 0, 1)), game->camera.getBack());

    // The head straight behind the hand along +z, looking along it: the tray faces the head.
    inventory->followHand(vec3(0, 1, 0), vec3(0, 1.5f, 2), vec3(0, 0, 1));
    expectNear(inventory->getScale(), vec3(0.6f, 0.6f, 0.6f));
    expectNear(inventory->getPosition(), vec3(0.09f, 1 + 0.228f, 0.696f));
    // A head turned away pushes it aside by at most 0.1 in its own frame.
    inventory->followHand(vec3(0, 1, 0), vec3(0, 1.5f, 2), vec3(1, 0, 0));
    // Only the head direction changed from the call above, so the differences (0.1, 0.05, -0.1)
    // are the sideways push.
    expectNear(inventory->getPosition(), vec3(0.09f + 0.1f, 1 + 0.228f + 0.05f, 0.696f - 0.1f));
}

TEST_F(Inventories, PickAShownTrayOnly) {
    inventory->setPosition(vec3(0, 1, 0));
    game->scene.update();
    const vec3 slot = inventory->slotPosition(1);
    // The ray starts one unit above slot 1 and points straight down onto it.
    const Ray down{slot + vec3(0, 1, 0), vec3(0, -1, 0)};
    inventory->setVisible(false);
    EXPECT_EQ(inventory->pick(down), -1);
    EXPECT_FALSE(inventory->getHighlight()->isVisible());

    inventory->setVisible(true);
    EXPECT_EQ(inventory->pick(down), 1);
    EXPECT_TRUE(inventory->getHighlight()->isVisible());
    // The highlight is placed in the tray's own frame: slot 1's local position, raised 0.003 along
    // y.
    expectNear(inventory->getHighlight()->getPosition(), inventory->getSlot(1).position + vec3(0, 0.003f, 0));

    // Hidden again, the highlight stays as it was.
    inventory->setVisible(false);
    // A hidden tray returns -1 but leaves the highlight as it was.
    EXPECT_EQ(inventory->pick(Ray{vec3(50, 50, 50), vec3(0, 1, 0)}), -1);
    EXPECT_TRUE(inventory->getHighlight()->isVisible());

    // Missing the tray: only an occupied slot takes a ray passing close by.
    inventory->setVisible(true);
    // Along the tray's width, above its rims.
    const vec3 trayUp = rotate(inventory->getSlot(4).orientation, vec3(0, 1, 0));
    // The ray runs along world +x from 5 units to the left, raised 0.06 along the slot's up
    // direction, and passes beside slot 4 without touching the tray.
    const Ray beside{inventory->slotPosition(4) + trayUp * 0.06f - vec3(5, 0, 0), vec3(1, 0, 0)};
    EXPECT_EQ(inventory->pick(beside), -1);
    EXPECT_FALSE(inventory->getHighlight()->isVisible());
    ASSERT_TRUE(inventory->put(make(), 4));
    // The same ray now picks slot 4, because that slot holds a creature.
    EXPECT_EQ(inventory->pick(beside), 4);
}

} // namespace
