// Creatures in the game's world: what construction, records, walking, healing, the plate and the stray
// rule make of them, and a generated creature's attack landing on its target.

#include "lumtar/animation/animationbank.h"
#include "lumtar/animation/animationcontroller.h"
#include "lumtar/gui/progressbar.h"
#include "lumtar/script/expression.h"

#include "creature.h"
#include "infoplate.h"
#include "support/capture.h"
#include "support/gameworld.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace lumtar;

namespace {

// A record written as script text, as the saved state holds it.
script::Variable parseRecord(const char* text) {
    script::Variable value;
    script::Block* block = nullptr;
    const std::string source = std::string("r = ") + text;
    script::parseScript(block, source.c_str());
    script::runScript(block, value);
    script::deleteScript(block);
    return value.getMember("r");
}

struct Creatures : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        game = std::make_unique<test::GameWorld>();
    }
    void TearDown() override { game.reset(); }

    // A creature of the kind added to the world, the queue applied.
    Creature* make(const char* kind, int rank = 0) {
        auto* creature = new Creature(game->creatureDefinition(kind), rank);
        game->world.addObject(creature);
        game->world.flush();
        return creature;
    }

    std::unique_ptr<test::GameWorld> game;
};

int currentAction(const Creature* creature) { return creature->controller->getCurrentAction(); }

TEST_F(Creatures, ConstructionAndRecords) {
    // Ranks are limited when made, taken as they are from records.
    struct Case {
        const char* name;
        const char* record; // script text, or null to make the creature with the rank
        int rank;
        float expectedRank, expectedHealth;
        bool down;
    } cases[] = {
        {"rank 7 is 5", nullptr, 7, 5, 3, false},
        {"rank -1 is 0", nullptr, -1, 0, 3, false},
        {"a kind alone", "[\"Cinderpup\"]", 0, 0, 3, false},
        {"down in the record", "[\"Cinderpup\", null, 0]", 0, 0, 0, true},
        {"a rank above 5 stays", "[\"Cinderpup\", 6.5]", 0, 6.5f, 3, false},
        {"a rank that is no number is refused", "[\"Cinderpup\", 1.0 / 0.0, 2]", 0, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Creature* creature = c.record ? Creature::createFromRecord(game->definitions, parseRecord(c.record))
                                      : new Creature(game->creatureDefinition("Cinderpup"), c.rank);
        ASSERT_NE(creature, nullptr);
        EXPECT_EQ(creature->rank, c.expectedRank);
        EXPECT_EQ(creature->health, c.expectedHealth);
        EXPECT_STREQ(creature->getName(), "cinderpup.lm");
        EXPECT_EQ(creature->getScale(), vec3(0.05f, 0.05f, 0.05f));
        EXPECT_TRUE(creature->isEnabled());
        ASSERT_NE(creature->controller, nullptr);
        EXPECT_EQ(currentAction(creature) == getActionID("Down"), c.down);
        delete creature;
    }
    for (const char* bad : {"[]", "[\"\"]", "[\"Nobody\"]", "[3]"})
        EXPECT_EQ(Creature::createFromRecord(game->definitions, parseRecord(bad)), nullptr) << bad;

    struct Written {
        float rank, health;
        const char* text;
    } written[] = {{0, 3, "[\"Brookling\"]"},
                   {2.5f, 1.5f, "[\"Brookling\", 2.5, 1.5]"},
                   {0, 1, "[\"Brookling\", null, 1]"},
                   {4, 3, "[\"Brookling\", 4]"}};
    for (const Written& w : written) {
        Creature creature(game->creatureDefinition("Brookling"), 0);
        creature.rank = w.rank;
        creature.health = w.health;
        const script::Variable record = Creature::writeRecord(&creature, game->definitions);
        EXPECT_EQ(record.plainText(), w.text);
        Creature* again = Creature::createFromRecord(game->definitions, record);
        EXPECT_EQ(again->rank, w.rank);
        EXPECT_EQ(again->health, w.health);
        delete again;
    }
}

TEST_F(Creatures, WalkingHealingAndThePlate) {
    Creature* creature = make("Zephyrkit");
    script::Variable& speed = game->creatureDefinition("Zephyrkit").getOrCreateMember("speed");
    struct SpeedCase {
        float factor, expected;
    } speeds[] = {{2, 0.3f}, {-1, 0.15f}, {0, 0.15f}};
    for (const SpeedCase& s : speeds) {
        speed.setFloat(s.factor);
        creature->moveTo(vec3(1, 0, 0));
        EXPECT_FLOAT_EQ(creature->speed, s.expected) << s.factor;
    }
    // Already there: arrives at once and stops the walking animation.
    creature->setPosition(vec3(1, 0, 0));
    EXPECT_TRUE(creature->walkTowards(vec3(1, 0, 0), 0.3f, test::GameWorld::Dt));
    EXPECT_EQ(creature->controller->getAnimatedSpeed(), 0);

    // A down creature comes back unless death is permanent.
    struct HealCase {
        bool death;
        float health, amount, expected;
    } heals[] = {{false, 0, 1, 1}, {true, 0, 1, 0}, {true, 2, 5, 3}};
    for (const HealCase& h : heals) {
        game->definitions.getOrCreateMember("death").setBool(h.death); // the world shares the value
        creature->health = h.health;
        creature->heal(h.amount);
        EXPECT_EQ(creature->health, h.expected) << h.death << " " << h.health;
    }

    // Stars by whole ranks; the bar falls 2 a second and rises 0.5 towards the health.
    creature->createInfoPlate(game->plates);
    ASSERT_NE(creature->plate, nullptr);
    gui::Widget* stars = creature->plate->widget->getTemplateWidget("stars");
    auto* bar = creature->plate->widget->getTemplateWidget<gui::ProgressBar>("health");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getValue(), 3);
    for (auto [rank, shown] : {std::pair{2.99f, 2}, std::pair{3.0f, 3}, std::pair{0.5f, 0}}) {
        creature->rank = rank;
        creature->updateInfoPlate(0);
        int visible = 0;
        for (gui::Widget* star : stars->getChildren()) visible += star->isVisible();
        EXPECT_EQ(visible, shown) << rank;
    }
    creature->health = 1;
    creature->updateInfoPlate(0.25f);
    EXPECT_FLOAT_EQ(bar->getValue(), 2.5f);
    creature->updateInfoPlate(1);
    EXPECT_FLOAT_EQ(bar->getValue(), 1);
    creature->health = 3;
    creature->updateInfoPlate(1);
    EXPECT_FLOAT_EQ(bar->getValue(), 1.5f);
    EXPECT_EQ(creature->plate->position, creature->getPosition() + vec3(0, 0.14f, 0));
}

// The hit lands on the update in which "Attack" passes 90 %; the target flinches.
TEST_F(Creatures, AnAttackLandsAsItsAnimationPassesNinetyPercent) {
    Creature* attacker = make("Brookling");
    Creature* target = make("Cinderpup");
    // In front of the target, which faces +Z: water on fire deals 2 and leaves 1.
    attacker->setPosition(vec3(0, 0, 0));
    target->setPosition(vec3(0, 0, -0.2f));
    lumtar::srand(12345); // no critical hit: small seeds start with a small draw
    attacker->attack(target);
    test::CaptureStdout capture;
    float lastProgress = 0;
    int updates = 0;
    while (target->health == 3 && updates < 600) {
        lastProgress = attacker->controller->getProgress();
        game->step();
        ++updates;
    }
    const std::string report = capture.stop();
    ASSERT_LT(target->health, 3) << "no hit after " << updates << " updates";
    EXPECT_EQ(attacker->action, CreatureAction::Idle);
    EXPECT_EQ(attacker->attackTarget.get(), nullptr);
    EXPECT_LE(lastProgress, 0.9f);
    EXPECT_GT(attacker->controller->getProgress(), 0.9f);
    EXPECT_EQ(target->health, 1) << report;
    EXPECT_EQ(currentAction(target), getActionID("Flinch"));
    EXPECT_EQ(report.rfind("Hit brookling.lm -> cinderpup.lm ", 0), 0u) << report;
    // It turned to face the target first.
    EXPECT_NEAR(length(lumtar::rotate(attacker->getOrientation(), vec3(0, 0, 1)) - vec3(0, 0, -1)), 0, 1e-4f);
}

// Without "Attack" (here: without a model at all) the hit lands at once instead of never.
TEST_F(Creatures, WithoutTheAnimationTheHitLandsAtOnce) {
    script::Variable definition;
    definition.getOrCreateMember("model").setString("missing.lm");
    definition.getOrCreateMember("element").setString("fire");
    test::CaptureStdout capture;
    auto* attacker = new Creature(definition, 0);
    capture.stop();
    game->world.addObject(attacker);
    Creature* target = make("Sproutle");
    target->setPosition(vec3(0, 0, 0.2f));
    attacker->attack(target);
    lumtar::srand(7);
    game->step();
    EXPECT_EQ(attacker->action, CreatureAction::Idle);
    EXPECT_LT(target->health, 3);
}

// A walking creature that strays beyond 20 units is deleted by its world; those who watch it learn of it.
TEST_F(Creatures, AStrayIsDeletedAndItsWatchersLearnOfIt) {
    Creature* near = make("Pebbleback");
    Creature* stray = make("Pebbleback");
    Watch<Creature> watch = stray;
    near->attack(stray);
    stray->createInfoPlate(game->plates);
    stray->setPosition(vec3(20, 0, 0.5f));
    stray->moveTo(vec3(30, 0, 0));
    game->step();
    EXPECT_EQ(watch.get(), nullptr);
    EXPECT_EQ(near->attackTarget.get(), nullptr);
    EXPECT_EQ(game->world.getObjects(), (std::vector<Object*>{near}));
    EXPECT_TRUE(game->plates->getPlates().empty());
}

} // namespace
