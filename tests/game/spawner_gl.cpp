// Spawners in the game's world with a seeded rand: releasing only out of sight and away from the camera,
// waiting after a capture, reporting a missing kind once, and their saved records.

#include "lumtar/core/random.h"
#include "lumtar/script/variablename.h"

#include "creature.h"
#include "spawner.h"
#include "support/capture.h"
#include "support/gameworld.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

using namespace lumtar;

namespace {

struct Spawners : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        game = std::make_unique<test::GameWorld>(12345);
    }
    void TearDown() override { game.reset(); }

    // A spawner of the kind over a 2 x 2 area around the point, in the world.
    Spawner* make(const char* kind, const vec3& centre) {
        auto* spawner = new Spawner(kind, centre, Quaternion(1, 0, 0, 0), vec3(1, 1, 1), &game->camera);
        game->world.addObject(spawner);
        game->world.flush();
        return spawner;
    }

    // Looks from the point towards (or away from) the target.
    void look(const vec3& from, const vec3& target, bool towards) {
        const vec3 direction = target - from;
        game->camera.lookAt(from, towards ? target : from - direction, vec3(0, 1, 0));
        game->camera.updateFrustum();
    }

    // A spawner of the kind over the area, the camera looking away, after its first try.
    Spawner* tried(const char* kind, const vec3& area) {
        look(vec3(0, 1.6f, 0), area, false);
        Spawner* spawner = make(kind, area);
        spawner->timer = 0;
        game->step();
        return spawner;
    }

    std::unique_ptr<test::GameWorld> game;
};

TEST_F(Spawners, TheKindIsTheNameUpToItsFirstDot) {
    struct Case {
        const char* text;
        const char* kind;
    } cases[] = {{"fox", "fox"}, {"fox.2", "fox"}, {"", ""}, {".fox", ""}};
    for (const Case& c : cases) {
        Spawner spawner(c.text, vec3(), Quaternion(1, 0, 0, 0), vec3(1, 1, 1), nullptr);
        EXPECT_STREQ(script::VariableName::getText(unsigned(spawner.creatureName)), c.kind) << c.text;
        EXPECT_GE(spawner.timer, 0);
        EXPECT_LE(spawner.timer, 30);
    }
}

// Seen or within 3 units: no release, another try 5 to 10 seconds later. Unseen and away: a creature of
// the kind in the area, taken away 10 to 50 seconds later.
TEST_F(Spawners, ReleasesOnlyUnseenAndAwayFromTheCamera) {
    const vec3 area(0, 0, -10);
    struct Case {
        const char* name;
        vec3 eye;
        bool towards, released;
    } cases[] = {
        {"looking at the area", vec3(0, 1.6f, 0), true, false},
        {"looking away but close", vec3(0, 1.6f, -8.5f), false, false},
        {"looking away and far", vec3(0, 1.6f, 0), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        look(c.eye, area, c.towards);
        Spawner* spawner = make("Cinderpup", area);
        spawner->timer = 0.001f;
        game->step();
        Creature* creature = spawner->creature.get();
        EXPECT_EQ(creature != nullptr, c.released);
        if (creature) {
            EXPECT_GE(spawner->clearTimer, 10 - test::GameWorld::Dt);
            EXPECT_LE(spawner->clearTimer, 50);
            game->world.flush();
            EXPECT_EQ(creature->getWorld(), &game->world);
            const vec3 at = creature->getPosition();
            EXPECT_LE(std::fabs(at.x - area.x), 1);
            EXPECT_LE(std::fabs(at.z - area.z), 1);
            EXPECT_EQ(creature->team, 0);
        } else {
            EXPECT_GE(spawner->timer, 5);
            EXPECT_LE(spawner->timer, 10);
        }
        game->world.removeObject(spawner, true);
        if (creature) game->world.removeObject(creature, true);
        game->world.flush();
    }
}

TEST_F(Spawners, ACaptureWaitsAndARemovalWaitsForTheSpawnerToBeUnseen) {
    const vec3 area(0, 0, -10);
    Spawner* spawner = tried("Brookling", area);
    Creature* creature = spawner->creature.get();
    ASSERT_NE(creature, nullptr);

    // While the spawner's position is in view its creature stays, 2 to 5 seconds at a time.
    look(vec3(0, 1.6f, 0), area, true);
    spawner->clearTimer = 0.001f;
    spawner->timer = 100;
    game->step();
    EXPECT_EQ(spawner->creature.get(), creature);
    EXPECT_GE(spawner->clearTimer, 2 - test::GameWorld::Dt);
    EXPECT_LE(spawner->clearTimer, 5);

    // Picked up: forgotten, and the next release 60 to 180 seconds later.
    creature->team = 1;
    game->step();
    EXPECT_EQ(spawner->creature.get(), nullptr);
    EXPECT_GE(spawner->timer, 60);
    EXPECT_LE(spawner->timer, 180);
    EXPECT_EQ(creature->getWorld(), &game->world);
}

// A released creature that strays and is deleted by its world counts as taken away.
TEST_F(Spawners, ACreatureTheWorldDeletedCountsAsTakenAway) {
    const vec3 area(0, 0, -10);
    Spawner* spawner = tried("Zephyrkit", area);
    Creature* creature = spawner->creature.get();
    ASSERT_NE(creature, nullptr);
    creature->setPosition(vec3(0, 0, -21));
    creature->moveTo(vec3(0, 0, -30));
    spawner->timer = 100;
    game->step();
    EXPECT_EQ(game->world.getObjects(), (std::vector<Object*>{spawner}));
    game->step();
    EXPECT_EQ(spawner->creature.get(), nullptr);
    EXPECT_GE(spawner->timer, 30 - test::GameWorld::Dt);
    EXPECT_LE(spawner->timer, 90);
}

TEST_F(Spawners, AMissingKindIsReportedOnce) {
    look(vec3(0, 1.6f, 0), vec3(0, 0, -10), false);
    Spawner* spawner = make("Unicorn.3", vec3(0, 0, -10));
    spawner->timer = 0;
    test::CaptureStdout capture;
    game->step(120);
    EXPECT_EQ(capture.stop(), "Error: Creature Unicorn not found\n");
    EXPECT_GT(spawner->timer, 9990);
}

TEST_F(Spawners, RecordsRoundTrip) {
    Spawner* spawner = tried("Sproutle", vec3(0, 0, -10));
    Creature* creature = spawner->creature.get();
    ASSERT_NE(creature, nullptr);
    creature->rank = 1.5f;
    const script::Variable record = spawner->writeRecord();
    EXPECT_EQ(record.getMember("creature").plainText(), "[\"Sproutle\", 1.5]");
    EXPECT_EQ(record.getMember("time").asFloat(), spawner->timer);
    EXPECT_EQ(record.getMember("clear").asFloat(), spawner->clearTimer);

    Spawner* other = make("Sproutle", vec3(0, 0, -10));
    other->readRecord(record);
    game->world.flush();
    Creature* copy = other->creature.get();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPosition(), creature->getPosition());
    EXPECT_EQ(copy->rank, 1.5f);
    EXPECT_EQ(other->timer, spawner->timer);
    EXPECT_EQ(other->clearTimer, spawner->clearTimer);

    // Read again: the creature it held goes; a time that is no number is not taken.
    script::Variable empty;
    empty.getOrCreateMember("time").setFloat(std::nanf(""));
    other->readRecord(empty);
    game->world.flush();
    EXPECT_EQ(other->creature.get(), nullptr);
    EXPECT_EQ(other->timer, spawner->timer);
    EXPECT_EQ(other->clearTimer, 0);
    const script::Variable idle = other->writeRecord();
    EXPECT_FALSE(idle.hasMember("creature"));
    EXPECT_FALSE(idle.hasMember("clear"));
}

} // namespace
