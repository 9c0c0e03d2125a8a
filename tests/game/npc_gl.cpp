// Characters in the game's world: what they answer, how results change their record, the teams they
// generate, their saved records, and a challenge walked through the data pack's courtyard.

#include "lumtar/animation/animationcontroller.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/skin.h"
#include "lumtar/navigation/navpath.h"

#include "arena.h"
#include "creature.h"
#include "game/courtyard.h"
#include "infoplate.h"
#include "npc.h"
#include "support/capture.h"
#include "support/gameworld.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// Each test gets a new GameWorld built with 99, and TearDown releases it, so no test sees objects
// another left behind. Nothing here runs until LUMTAR_REQUIRE_GL has been passed.
struct Characters : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        game = std::make_unique<test::GameWorld>(99);
    }
    void TearDown() override { game.reset(); }

    // The object at the point, in the world.
    template <typename T> T* add(T* object, const vec3& at) {
        // The position is set before the object enters the world. The flush that follows, like the
        // one in remove, puts each change in place before the test's next step.
        object->setPosition(at);
        game->world.addObject(object);
        game->world.flush();
        return object;
    }
    // Both helpers build on game->plates, the shared plate list that WhatTheyAnswer later searches
    // to check that a removed character's speech plate is gone.
    NPC* makeNPC(const vec3& at = vec3(0, 0, 3)) { return add(new NPC(game->plates), at); }
    Arena* makeArena(const vec3& at = vec3(0, 0.8f, 0)) { return add(new Arena(game->plates), at); }

    void remove(Object* object) {
        game->world.removeObject(object, true);
        game->world.flush();
    }

    // Returns "" when there is no speech plate, no widget, no "text" label or no caption. A
    // character that said nothing therefore matches a case whose line is "".
    static std::string said(const NPC* npc) {
        if (!npc->speech || !npc->speech->widget) return "";
        auto* label = npc->speech->widget->getTemplateWidget<gui::Label>("text");
        return label && label->getCaption() ? label->getCaption() : "";
    }

    std::unique_ptr<test::GameWorld> game;
};

TEST_F(Characters, WhatTheyAnswer) {
    // The order matters: every value from Placing on binds the arena to the character. FreeNoArena
    // only leaves the one arena busy, without binding it.
    enum Bound { Free, FreeNoArena, Placing, PlacingWithMine, Battle, Finished, Won };
    struct Case {
        const char* name;
        Bound bound;
        int count;
        bool holding;
        int playerRank, rank, streak;
        bool emptyTeam;
        const char* line; // "" for no answer
        bool challenges;
    } cases[] = {
        {"placing, the player's creature on the board", PlacingWithMine, 1, false, 0, 0, 0, false,
         "Select a creature and give an order to start the battle", false},
        {"placing", Placing, 1, false, 0, 0, 0, false, "Place your creatures on your side of the board",
         false},
        {"in battle", Battle, 1, false, 0, 0, 0, false, "Lets do this", false},
        {"finished", Finished, 1, false, 0, 0, 0, false, "It was a good battle", false},
        {"won", Won, 1, false, 0, 0, 0, false, "", false},
        {"no creatures, one in hand", Free, 0, true, 0, 0, 0, false,
         "Very nice. You can store them in your inventory.\nBattles use up to three.", false},
        {"no creatures", Free, 0, false, 0, 0, 0, false, "Find some creatures if you want to play", false},
        {"its team is gone", Free, 1, false, 0, 0, 0, true,
         "You took all my creatures, What more do you want?", false},
        {"every arena busy", FreeNoArena, 1, false, 0, 0, 0, false, "Finish your current battle first",
         false},
        {"rank 4 against whole rank 0", Free, 1, false, 0, 4, 0, false,
         "You are too weak.\nGain more experience before challenging me", false},
        {"rank 3 against whole rank 0", Free, 1, false, 0, 3, 0, false, "Challenge Accepted!\nFollow me.",
         true},
        {"three losses, two ranks above", Free, 3, false, 4, 2, -3, false,
         "Your creatures are too tough. I'm not losing again", false},
        {"three losses, one rank above", Free, 3, false, 3, 2, -3, false, "Rematch! I'll get you this time",
         true},
        {"a winning streak", Free, 2, false, 1, 1, 2, false, "Challenge Accepted!\nFollow me.", true},
    };
    // Each case builds its own character and arena and removes both at its end, so cases share
    // nothing but the world.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NPC* npc = makeNPC();
        // An emptyTeam case skips generateTeam and leaves the team empty. The rank is then set
        // directly, so the case's rank stands either way.
        if (!c.emptyTeam) npc->generateTeam(game->definitions, c.rank, "fire");
        npc->rank = c.rank;
        npc->streak = c.streak;
        Arena* arena = makeArena();
        Creature* mine = nullptr;
        // The only arena in the world is put in Battle while still unbound, so the character finds
        // no free arena.
        if (c.bound == FreeNoArena) arena->state = ArenaState::Battle;
        if (c.bound >= Placing) {
            arena->setOpponent(npc);
            npc->arena = arena;
            const ArenaState states[] = {ArenaState::Placing, ArenaState::Placing, ArenaState::Battle,
                                         ArenaState::Finished, ArenaState::PlayerWon};
            // Indexed from Placing: for Battle, c.bound - Placing is 2, which picks
            // ArenaState::Battle; Won gives 4 and picks PlayerWon.
            arena->state = states[c.bound - Placing];
        }
        if (c.bound == PlacingWithMine) {
            // The player's creature is on team 1, placed on tile (2, 0) and also added to the
            // world, so it can be removed with the rest at the case's end.
            mine = new Creature(game->creatureDefinition("Cinderpup"), 0);
            mine->team = 1;
            arena->placeCreature(Point(2, 0), mine);
            game->world.addObject(mine);
        }
        // Kept so that every case that is not a challenge can check its arena's state is
        // unchanged.
        const ArenaState before = arena->state;
        // A held creature is made for every case but passed only when holding is set, and it is
        // deleted right after the call.
        auto* held = new Creature(game->creatureDefinition("Brookling"), 0);
        npc->talk(c.count, c.holding ? held : nullptr, c.playerRank);
        delete held;
        EXPECT_EQ(said(npc), c.line);
        // An accepted challenge puts the arena back to Placing, binds it and the character to each
        // other, and enables the arena after a flush.
        if (c.challenges) {
            EXPECT_EQ(arena->state, ArenaState::Placing);
            EXPECT_EQ(arena->npc, npc);
            EXPECT_EQ(npc->arena, arena);
            game->world.flush();
            EXPECT_TRUE(arena->isEnabled());
            // Without a navigation mesh it cannot walk: it fields its creatures where it stands.
            game->step();
            // Team 2 is the character's side, as the team checks in the later tests show: three of
            // its creatures are on the board after one step.
            EXPECT_EQ(arena->countCreatures(2), 3);
            EXPECT_EQ(said(npc), "Ready!");
        } else {
            EXPECT_EQ(arena->state, before);
        }
        arena->npc = nullptr;
        npc->arena = nullptr;
        if (mine) remove(mine);
        remove(arena);
        // Kept before removal and only compared by address afterwards, never dereferenced.
        const InfoPlate* speech = npc->speech;
        remove(npc);
        // A character's plate goes with it.
        for (const InfoPlate* plate : game->plates->getPlates()) EXPECT_NE(plate, speech);
    }
}

// Every line a character says shows whole in its speech plate, whatever it said before: wrapped to
// the label's width in the plate's font, its lines fit the label, which lies inside the plate, and
// the plate is no taller than its lines need.
TEST_F(Characters, EveryLineFitsTheSpeechPlate) {
    NPC* npc = makeNPC();
    // This local vector hides the fixture's said() for the rest of the test.
    std::vector<const char*> said(std::begin(lines::All), std::end(lines::All));
    // The list is said forwards and then backwards: lines A, B, C become A B C C B A.
    said.insert(said.end(), said.rbegin(), said.rend()); // each line after a taller and a shorter one
    for (const char* line : said) {
        SCOPED_TRACE(line);
        npc->say(line, 1);
        ASSERT_TRUE(npc->speech && npc->speech->widget);
        const gui::Widget* plate = npc->speech->widget;
        auto* label = plate->getTemplateWidget<gui::Label>("text");
        ASSERT_TRUE(label && label->getSkin() && label->getSkin()->font);
        const gui::Font& font = *label->getSkin()->font;
        const int size = label->getSkin()->fontSize;

        std::string text = label->getCaption();
        // Each wrap position is turned into a newline, so the text splits exactly where the label
        // broke it. For example, "ab cd" wrapped at 2 becomes "ab\ncd".
        for (int at : label->getWrapPositions()) text[size_t(at)] = '\n';
        int count = 0;
        // The loop runs while start <= size, so text ending in '\n' counts a last, empty line.
        // With "ab\ncd" it measures "ab" (0 to 2) and "cd" (3 to 5), then stops at 6 with count 2.
        for (size_t start = 0; start <= text.size(); ++count) {
            const size_t end = std::min(text.find('\n', start), text.size());
            EXPECT_LE(font.measure(text.substr(start, end - start).c_str(), size).x, label->getWidth());
            start = end + 1;
        }
        const int lineHeight = font.getLineHeight(size);
        // The label is at least as tall as its lines but less than one line taller: two lines of
        // 20 allow a height from 40 to 59.
        EXPECT_GE(label->getHeight(), count * lineHeight);
        EXPECT_LT(label->getHeight(), (count + 1) * lineHeight);
        // The plate keeps the same width for every line; only its height follows the text.
        EXPECT_EQ(plate->getWidth(), 360);
        const gui::Rect inner = label->getAbsoluteRect(), outer = plate->getAbsoluteRect();
        EXPECT_TRUE(inner.x >= outer.x && inner.y >= outer.y &&
                    inner.x + inner.width <= outer.x + outer.width &&
                    inner.y + inner.height <= outer.y + outer.height);
    }
    remove(npc);
}

TEST_F(Characters, ResultsChangeTheRecord) {
    struct Case {
        const char* name;
        ArenaState state;
        int rank, streak, wins, losses;
        const char* line;
        int streakAfter, winsAfter, lossesAfter;
    } cases[] = {
        {"a win after two losses", ArenaState::PlayerLost, 1, -2, 0, 2,
         "Hah, you lose.\nI get to keep one of your creatures\nLeave one on the table for me", 1, 1, 2},
        {"a third win", ArenaState::PlayerLost, 1, 2, 2, 0,
         "Hah, you lose.\nI get to keep one of your creatures\nLeave one on the table for me", 3, 3, 0},
        {"a loss after four wins", ArenaState::PlayerWon, 1, 4, 4, 0,
         "Nooo. I guess you win one of my creatures", -1, 4, 1},
        {"a second loss", ArenaState::PlayerWon, 2, -1, 0, 1, "Nooo. I guess you win one of my creatures", -2,
         0, 2},
        {"the master's loss", ArenaState::PlayerWon, 5, 0, 0, 0, "You finally beat me.\nThanks for playing",
         -1, 0, 1},
        {"a stalemate", ArenaState::Stalemate, 1, -3, 1, 3, "Bah, Stalemate", 0, 1, 3},
        {"counts at their ends stay there", ArenaState::PlayerLost, 1, INT_MAX, INT_MAX, 0,
         "Hah, you lose.\nI get to keep one of your creatures\nLeave one on the table for me", INT_MAX,
         INT_MAX, 0},
        {"losses at their ends stay there", ArenaState::PlayerWon, 1, INT_MIN, 0, INT_MAX,
         "Nooo. I guess you win one of my creatures", INT_MIN, 0, INT_MAX},
        {"nothing while placing", ArenaState::Placing, 1, 2, 2, 0, "", 2, 2, 0},
    };
    // One character and one arena serve every case. Each case first sets the whole record, so no
    // case inherits another's counts.
    NPC* npc = makeNPC();
    Arena* arena = makeArena();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        npc->rank = c.rank;
        npc->streak = c.streak;
        npc->wins = c.wins;
        npc->losses = c.losses;
        npc->arena = arena;
        arena->state = c.state;
        // Clears the previous case's line, so a state that gives no reaction, as in Placing, reads
        // back as "".
        npc->say("", 1);
        // By the table: a PlayerLost after a streak of -2 sets it to 1 and adds a win. A PlayerWon
        // after 4 sets it to -1 and adds a loss. A Stalemate sets it to 0, and INT_MAX or INT_MIN
        // counts do not move.
        npc->onArenaState();
        EXPECT_EQ(said(npc), c.line);
        EXPECT_EQ(npc->streak, c.streakAfter);
        EXPECT_EQ(npc->wins, c.winsAfter);
        EXPECT_EQ(npc->losses, c.lossesAfter);
        // The speaking time of 20 is checked only where the case expects a line.
        if (c.line[0]) {
            EXPECT_EQ(npc->speechTime, 20);
        }
    }
    npc->arena = nullptr;
}

TEST_F(Characters, TeamsOfOneElementAtTheirRank) {
    struct Case {
        const char* element;
        int rank;
        int lowest, highest, size;
    } cases[] = {{"water", 2, 2, 3, 5}, {"fire", 5, 5, 5, 5}, {"life", 0, 0, 1, 5},
                 {nullptr, 1, 1, 2, 5}, {"lava", 1, 0, 0, 0}, {"earth", 9, 5, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element ? c.element : "any element");
        // Four seeds give four different draws, and each expectation must hold for every one of
        // them.
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            lumtar::srand(seed);
            NPC npc(game->plates);
            npc.generateTeam(game->definitions, c.rank, c.element);
            EXPECT_EQ(npc.rank, std::min(c.rank, 5));
            ASSERT_EQ(int(npc.team.size()), c.size);
            for (const Creature* creature : npc.team) {
                EXPECT_GE(creature->rank, c.lowest);
                EXPECT_LE(creature->rank, c.highest);
                EXPECT_EQ(creature->team, 2);
                if (c.element) {
                    EXPECT_TRUE(creature->getElement().stringEquals(c.element));
                }
            }
        }
    }
    struct Rank {
        const char* text;
        int rank;
    } ranks[] = {{"3", 3}, {nullptr, 0}, {"", 0}, {"-4", 0}, {"7", 5}, {"99999999999999999999", 5},
                 {"2x", 2}};
    for (const Rank& r : ranks) EXPECT_EQ(NPC::parseRank(r.text), r.rank) << (r.text ? r.text : "null");
}

TEST_F(Characters, RecordsWithAndWithoutPositionAndArena) {
    test::Courtyard courtyard;
    ASSERT_NE(courtyard.walkMesh, nullptr);
    const test::Courtyard::Character& home = courtyard.characters[0];
    // Two arenas are used, so a binding to the second one is recorded as index 1.
    std::vector<Arena*> arenas = {makeArena(vec3(-5, 0, -5)), makeArena(courtyard.arena)};
    auto character = [&] {
        NPC* npc = makeNPC(home.home);
        npc->setOrientation(home.orientation);
        npc->setNavigation(&courtyard.navMesh, courtyard.walkMesh);
        return npc;
    };

    // At home, free, with a team and nothing else to tell.
    NPC* npc = character();
    npc->generateTeam(game->definitions, 1, "fire");
    // A fractional rank checks that creature ranks survive the record without being rounded.
    npc->team[0]->rank = 2.5f;
    script::Variable record = npc->writeRecord(arenas);
    // At home, free and with no results, the record leaves out position, yaw, arena and every
    // count, yet still holds all five creatures.
    EXPECT_FALSE(record.hasMember("pos"));
    EXPECT_FALSE(record.hasMember("yaw"));
    EXPECT_FALSE(record.hasMember("arena"));
    EXPECT_FALSE(record.hasMember("wins") || record.hasMember("losses") || record.hasMember("streak"));
    EXPECT_EQ(record.getMember("team").size(), 5u);

    // Away from home, bound to the second arena, with a record of results.
    const vec3 away = home.home + vec3(0.5f, 0, 0.5f);
    // (cos 0.6, 0, sin 0.6, 0) is a turn of 2 × 0.6 = 1.2 radians about the vertical, which the
    // record stores as yaw 1.2.
    npc->setPose(away, Quaternion(std::cos(0.6f), 0, std::sin(0.6f), 0));
    npc->arena = arenas[1];
    npc->wins = 2;
    npc->losses = 1;
    npc->streak = -1;
    record = npc->writeRecord(arenas);
    EXPECT_EQ(record.getMember("pos").toVec3(), away);
    EXPECT_NEAR(record.getMember("yaw").asFloat(), 1.2f, 1e-5f);
    EXPECT_EQ(record.getMember("arena").asInt(), 1);
    npc->arena = nullptr;

    NPC* copy = character();
    // Reading the record places the character, binds it to the arena both ways and returns that
    // arena to Placing. It also sets its follower's goal within 0.2 of the seat, one unit along -x
    // from the arena.
    copy->readRecord(record, arenas);
    EXPECT_EQ(copy->getPosition(), away);
    // Compared as |dot|, since q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(dot(copy->getOrientation(), npc->getOrientation())), 1, 1e-6f);
    EXPECT_EQ(copy->arena, arenas[1]);
    EXPECT_EQ(arenas[1]->npc, copy);
    EXPECT_EQ(arenas[1]->state, ArenaState::Placing);
    EXPECT_LT(length(copy->follower->getGoal().position() - (courtyard.arena + vec3(-1, 0, 0))), 0.2f);
    ASSERT_EQ(copy->team.size(), 5u);
    EXPECT_EQ(copy->team[0]->rank, 2.5f);
    EXPECT_EQ(copy->team[0]->team, 2);
    EXPECT_EQ(copy->wins, 2);
    EXPECT_EQ(copy->losses, 1);
    EXPECT_EQ(copy->streak, -1);

    // Neither "pos" nor "arena" (nor a usable one): at home, free, walking home; the team as given.
    const char* noArena[] = {nullptr, "5", "-1"};
    // Null leaves "arena" out, 5 is past the end of the two arenas, and -1 is below the start;
    // each reads as no arena. The copy is reused, so each read must also clear the team and counts
    // from the read before it.
    for (const char* index : noArena) {
        SCOPED_TRACE(index ? index : "none");
        script::Variable plain;
        plain.makeObject();
        if (index) plain.getOrCreateMember("arena").setInt(std::atoi(index));
        copy->readRecord(plain, arenas);
        EXPECT_EQ(copy->getPosition(), home.home);
        EXPECT_EQ(copy->arena, nullptr);
        EXPECT_TRUE(copy->team.empty());
        EXPECT_EQ(copy->wins, 0);
        EXPECT_LT(length(copy->follower->getGoal().position() - home.home), 0.2f);
    }
    // The second arena's side of the bond is cleared here.
    arenas[1]->setOpponent(nullptr);
}

bool finite(const Quaternion& q) {
    // Used to catch NaN or infinity in any of the four components.
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// Challenged at home: it walks to its seat beside the arena, says it is ready and fields three creatures
// on column -2; its head and eyes stay finite throughout, also with the camera right at its head.
TEST_F(Characters, AChallengeWalksToTheArenaAndFieldsThree) {
    test::Courtyard courtyard;
    ASSERT_NE(courtyard.walkMesh, nullptr);
    const test::Courtyard::Character& home = courtyard.characters[0];
    Arena* arena = makeArena(courtyard.arena);
    NPC* npc = makeNPC(home.home);
    npc->setOrientation(home.orientation);
    npc->generateTeam(game->definitions, home.rank, home.element.c_str());
    npc->setNavigation(&courtyard.navMesh, courtyard.walkMesh);
    Skeleton* skeleton = npc->controller->getSkeleton();
    ASSERT_NE(skeleton, nullptr);
    Bone* head = skeleton->getBone("head");
    ASSERT_NE(head, nullptr);

    // A count of 1 and the character's own rank as the player's rank make it accept the challenge.
    npc->talk(1, nullptr, home.rank);
    EXPECT_EQ(said(npc), "Challenge Accepted!\nFollow me.");
    // The same seat the record test expects: one unit along -x from the arena.
    const vec3 seat = courtyard.arena + vec3(-1, 0, 0);
    // Stdout is captured for the whole walk, which must print nothing.
    test::CaptureStdout capture;
    int updates = 0;
    bool lookedAtTheHead = false;
    // Runs until the character has taken its place at the arena, giving up after 3600 updates.
    while (!npc->placement.arena && updates < 60 * 60) {
        game->step();
        ++updates;
        // Halfway, the camera sits right on the head's origin.
        if (!lookedAtTheHead && length(npc->getPosition() - seat) < 2) {
            const vec3 headAt =
                npc->getWorldTransform().transformPoint(head->getAbsoluteMatrix().getTranslation());
            game->camera.setPosition(headAt);
            game->step(10);
            lookedAtTheHead = true;
            game->camera.setPosition(vec3(0, 1.6f, 0));
        }
        // Checked after every update; the streamed count names the update that failed.
        ASSERT_TRUE(finite(npc->lookRotation)) << updates;
        ASSERT_TRUE(finite(head->getOrientation())) << updates;
        ASSERT_TRUE(finite(skeleton->getBone("eye.L")->getOrientation())) << updates;
        ASSERT_TRUE(std::isfinite(npc->getPosition().y)) << updates;
    }
    EXPECT_EQ(capture.stop(), "");
    EXPECT_TRUE(lookedAtTheHead);
    ASSERT_NE(npc->placement.arena, nullptr);
    // More than 60 updates shows the character walked, rather than being placed at the seat at
    // once.
    EXPECT_GT(updates, 60); // a walk, not a jump
    EXPECT_EQ(said(npc), "Ready!");
    // Only the horizontal distance is checked; the height is left out.
    EXPECT_LT(length(vec3(npc->getPosition().x - seat.x, 0, npc->getPosition().z - seat.z)), 0.1f);
    // Three of its five creatures left the team for the board: 5 - 3 = 2.
    EXPECT_EQ(npc->team.size(), 2u);
    // Rows -1 to 1 of column -2 each hold one of its team-2 creatures, each with a plate.
    for (int y = -1; y <= 1; ++y) {
        const Creature* creature = arena->getTile(Point(-2, y))->creature.get();
        ASSERT_NE(creature, nullptr) << y;
        EXPECT_EQ(creature->team, 2);
        EXPECT_NE(creature->plate, nullptr);
    }

    // Seated, it turns to face the arena; the plate goes when its time is up.
    game->step(180);
    const vec3 forward = rotate(npc->getOrientation(), vec3(0, 0, 1));
    const vec3 toArena = normalise(
        vec3(courtyard.arena.x - npc->getPosition().x, 0, courtyard.arena.z - npc->getPosition().z));
    // A dot product above 0.999 means its forward axis is within about 2.6 degrees of the arena,
    // measured in the horizontal plane.
    EXPECT_GT(dot(forward, toArena), 0.999f);
    // After 180 more steps its speech plate is gone.
    EXPECT_EQ(npc->speech, nullptr);
}

} // namespace
