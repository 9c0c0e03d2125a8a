// The saved state in the running game: the file a fresh game writes, the records of the player's
// creatures, saving and loading again, hostile files, a save cut short, start-up and F9 in the middle
// of a battle.

#include "lumtar/render/camera.h"
#include "lumtar/render/object.h"

#include "arena.h"
#include "creature.h"
#include "inventory.h"
#include "npc.h"
#include "spawner.h"
#include "support/capture.h"
#include "support/filelimit.h"
#include "support/gameharness.h"
#include "support/goldentext.h"
#include "support/textlines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace lumtar;
namespace fs = std::filesystem;

namespace {

using test::lineOf;
using test::readText;
using test::writeText;

// What the state writes now.
std::string saved(Demo& demo) {
    demo.saveState("now.save");
    return readText("now.save");
}

// The text without the line that starts with the prefix.
std::string withoutLine(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) != 0) out += line + "\n";
    return out;
}

Creature* makeCreature(Demo& demo, const char* kind, float rank = 0, float health = Creature::MaxHealth) {
    auto* creature =
        new Creature(demo.getWorld()->getDefinitions().getMember("creatures").getMember(kind), 0);
    creature->rank = rank;
    creature->health = health;
    creature->team = 1;
    demo.getWorld()->addObject(creature);
    return creature;
}

void store(Demo& demo, int slot, Creature* creature) {
    ASSERT_TRUE(demo.getInventory()->put(creature, slot));
}

// Empties the inventory and both hands.
void emptyPlayer(Demo& demo) {
    for (int i = 0; i < demo.getInventory()->getSlotCount(); ++i)
        if (Creature* creature = demo.getInventory()->take(i)) demo.getWorld()->removeObject(creature, true);
    for (int hand = 0; hand < 2; ++hand)
        if (Creature* creature = demo.getHand(hand).heldCreature.get()) {
            demo.getHand(hand).heldCreature = nullptr;
            demo.getWorld()->removeObject(creature, true);
        }
    demo.getWorld()->flush();
}

template <typename T> std::vector<T*> objectsOf(Demo& demo) {
    std::vector<T*> found;
    for (Object* object : demo.getWorld()->getObjects())
        if (T* typed = cast<T>(object)) found.push_back(typed);
    return found;
}

// A battle on the first arena against the first character: its team fielded on column -2, two of the
// player's creatures on column 2, one of them moved.
void startBattle(Demo& demo) {
    Arena* arena = demo.arenas.at(0);
    NPC* character = objectsOf<NPC>(demo).at(0);
    arena->setOpponent(character);
    character->arena = arena;
    character->placement.placeTeam(arena, character->team, 0);
    for (int row : {0, 1}) {
        Creature* own = makeCreature(demo, row ? "Sproutle" : "Cinderpup", 1.5f, 2);
        ASSERT_TRUE(arena->placeCreature(Point(2, row), own));
    }
    arena->state = ArenaState::Battle;
    demo.getWorld()->flush();
}

// Every creature of the world that somebody owns has exactly one place: an inventory slot, a hand or
// one board cell; the characters' teams stand outside the world; each character's placement lists the
// cells of its creatures on its board, each once.
void expectEveryCreatureInOnePlace(Demo& demo) {
    std::map<const Creature*, int> places;
    for (int i = 0; i < demo.getInventory()->getSlotCount(); ++i)
        if (const Creature* creature = demo.getInventory()->get(i)) ++places[creature];
    for (int hand = 0; hand < 2; ++hand)
        if (const Creature* creature = demo.getHand(hand).heldCreature.get()) ++places[creature];
    for (const Arena* arena : demo.arenas)
        for (const ArenaTile& tile : arena->getTiles())
            if (const Creature* creature = tile.creature.get()) ++places[creature];
    for (const auto& [creature, count] : places) {
        EXPECT_EQ(count, 1) << creature->getName() << " stands in " << count << " places";
        EXPECT_EQ(creature->getWorld(), demo.getWorld()) << creature->getName() << " is not in the world";
    }
    for (const Creature* creature : objectsOf<Creature>(demo))
        if (creature->team != 0) {
            EXPECT_EQ(places.count(creature), 1u) << creature->getName() << " has no place";
        }
    for (const NPC* character : objectsOf<NPC>(demo)) {
        for (const Creature* creature : character->team) EXPECT_EQ(creature->getWorld(), nullptr);
        if (!character->placement.arena) continue;
        const std::set<std::pair<int, int>> cells = [&] {
            std::set<std::pair<int, int>> listed;
            for (Point p : character->placement.tiles) listed.insert({p.x, p.y});
            return listed;
        }();
        EXPECT_EQ(cells.size(), character->placement.tiles.size()) << "a cell listed twice";
        EXPECT_EQ(int(cells.size()), character->placement.arena->countCreatures(2));
    }
}

} // namespace

TEST(SavedState, AFreshGameWritesTheSettingsThePlayerTheCharactersAndTheSpawners) {
    std::string text;
    {
        test::GameHarness game;
        text = saved(*game.demo());
        game.step(); // the state becomes current, and goes with the game
    }
    // No creature in the inventory or a hand, every arena idle.
    EXPECT_NE(text.find("team = [] }\n"), std::string::npos);
    EXPECT_EQ(text.find("held"), std::string::npos);
    EXPECT_EQ(text.find("arena["), std::string::npos);
    test::expectMatchesGoldenText(text, "fresh_game.save");
}

TEST(SavedState, ThePlayersCreaturesAreWrittenAsShortRecordsAndReadBack) {
    struct Case {
        const char* name;
        std::function<void(Demo&)> setUp;
        const char* team;
        const char* held; // null: not written
    };
    const Case cases[] = {
        {"rank 0 and full health: the name alone", [](Demo& d) { store(d, 0, makeCreature(d, "Cinderpup")); },
         R"([["Cinderpup"]])", nullptr},
        {"rank 0 and health 1.5: the name, null and 1.5",
         [](Demo& d) { store(d, 0, makeCreature(d, "Cinderpup", 0, 1.5f)); }, R"([["Cinderpup", null, 1.5]])",
         nullptr},
        {"slots 1 and 3: null at 0 and 2",
         [](Demo& d) {
             store(d, 1, makeCreature(d, "Brookling"));
             store(d, 3, makeCreature(d, "Pebbleback", 2.5f));
         },
         R"([null, ["Brookling"], null, ["Pebbleback", 2.5]])", nullptr},
        {"the left hand only: null first",
         [](Demo& d) { d.getHand(0).heldCreature = makeCreature(d, "Sproutle"); }, "[]",
         R"([null, ["Sproutle"]])"},
        {"the right hand only", [](Demo& d) { d.getHand(1).heldCreature = makeCreature(d, "Zephyrkit", 3); },
         "[]", R"([["Zephyrkit", 3], null])"},
    };
    test::GameHarness game;
    Demo& demo = *game.demo();
    game.step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyPlayer(demo);
        c.setUp(demo);
        const std::string player = lineOf(saved(demo), "player = ");
        EXPECT_NE(player.find(std::string("team = ") + c.team + " }"), std::string::npos) << player;
        if (c.held)
            EXPECT_NE(player.find(std::string("held = ") + c.held + " look = "), std::string::npos) << player;
        else
            EXPECT_EQ(player.find("held"), std::string::npos) << player;

        // Read back into an empty inventory and empty hands, the same line comes out.
        demo.saveState("case.save");
        emptyPlayer(demo);
        demo.loadState("case.save");
        EXPECT_EQ(lineOf(saved(demo), "player = "), player);
        expectEveryCreatureInOnePlace(demo);
    }
}

TEST(SavedState, SavingALoadedGameWritesTheSameText) {
    test::GameHarness game;
    Demo& demo = *game.demo();
    store(demo, 1, makeCreature(demo, "Brookling", 2.25f, 1));
    store(demo, 4, makeCreature(demo, "Pebbleback"));
    demo.getHand(0).heldCreature = makeCreature(demo, "Sproutle", 0, 0.5f);
    // Along an axis: a look point of six digits gives back the same view direction.
    demo.getCamera()->lookAt(vec3(5.5f, 1.6f, 11), vec3(4.5f, 1.6f, 11), vec3(0, 1, 0));
    script::Variable out;
    out.makeObject();
    out.getOrCreateMember("creature").setArraySize(0);
    out.getOrCreateMember("creature").append(script::Variable::fromString("Zephyrkit"));
    out.getOrCreateMember("pos").setVec3(4, 0, 9);
    out.getOrCreateMember("time").setFloat(3.5f);
    out.getOrCreateMember("clear").setFloat(12);
    objectsOf<Spawner>(demo).at(0)->readRecord(out);
    objectsOf<NPC>(demo).at(1)->wins = 3;
    startBattle(demo);
    game.step(3);

    const std::string first = saved(demo);
    ASSERT_NE(first.find("arena[0] = { state = 2 tile = ["), std::string::npos) << first;
    demo.loadState("now.save");
    EXPECT_EQ(saved(demo), first);
    expectEveryCreatureInOnePlace(demo);
}

TEST(SavedState, AHostileFileRestoresWhatIsSoundAndNothingElse) {
    struct Case {
        const char* name;
        // The file from the baseline's text.
        std::function<std::string(const std::string&)> file;
        // What saving after the load writes, from the baseline's text.
        std::function<std::string(const std::string&)> expected;
    };
    const auto same = [](const std::string& baseline) { return baseline; };
    const auto plus = [](const char* lines) {
        return [lines](const std::string& baseline) { return baseline + lines; };
    };
    const std::string pad(2u << 20, ' ');
    const Case cases[] = {
        {"an arena past the list",
         plus("arena[99] = { state = 2 tile = [{ creature = [\"Cinderpup\"] index = 0 "
              "team = 1 yaw = 0 }] }\n"),
         same},
        {"tile index 2, a filler",
         plus("arena[0] = { state = 2 tile = [{ creature = [\"Cinderpup\"] index = 2 team = 1 yaw = 0 }] "
              "}\n"),
         plus("arena[0] = { state = 2 }\n")},
        {"tile index 18, a filler",
         plus("arena[0] = { state = 2 tile = [{ creature = [\"Cinderpup\"] index = 18 team = 1 yaw = 0 "
              "}] }\n"),
         plus("arena[0] = { state = 2 }\n")},
        {"tile index 22, past the board",
         plus("arena[0] = { state = 2 tile = [{ creature = [\"Cinderpup\"] index = 22 team = 1 yaw = 0 "
              "}] }\n"),
         plus("arena[0] = { state = 2 }\n")},
        {"team 7 on a board",
         plus("arena[0] = { state = 2 tile = [{ creature = [\"Cinderpup\"] index = 10 team = 7 yaw = 0 "
              "}] }\n"),
         plus("arena[0] = { state = 2 }\n")},
        {"an array index of 10^8",
         plus("npc[100000000] = { team = [] }\nspawner[100000000] = { time = 1 }\n"), same},
        {"a file of 2 MB",
         [&](const std::string& baseline) {
             return withoutLine(baseline, "player = ") + "player = { team = [] }\n" + pad;
         },
         same},
        {"records of the wrong type",
         plus("player = 5\nnpc = \"x\"\nspawner = [1, 2]\narena = 3\nvolume = \"loud\"\n"), same},
        {"members of the wrong type",
         plus("player = { pos = \"here\" look = 7 team = { a = 1 } held = 7 }\nnpc[0] = 5\nspawner[0] = "
              "\"x\"\narena[0] = [1]\n"),
         same},
        {"NaN and huge ranks and timers",
         plus("player = { team = [[\"Cinderpup\", 0.0 / 0.0, 0.0 / 0.0], [\"Brookling\", 1e30, 2]] }\n"
              "spawner[0] = { time = 0.0 / 0.0 }\nspawner[1] = { time = 1e30 }\n"),
         [](const std::string& baseline) {
             std::string text = baseline;
             const std::string player = lineOf(text, "player = ");
             text.replace(text.find(player), player.size(),
                          player.substr(0, player.find("team = ")) +
                              "team = [[\"Cinderpup\"], [\"Brookling\", 1e+30, 2]] }");
             const std::string spawner = lineOf(text, "spawner[1] = ");
             text.replace(text.find(spawner), spawner.size(), "spawner[1] = { time = 1e+30 }");
             return text;
         }},
        {"no player, and settings missing",
         [](const std::string& baseline) {
             return withoutLine(withoutLine(withoutLine(baseline, "player = "), "volume = "), "cursor = ");
         },
         same},
    };
    test::GameHarness game;
    Demo& demo = *game.demo();
    store(demo, 2, makeCreature(demo, "Pebbleback", 1));
    demo.getCamera()->lookAt(vec3(5, 1.6f, 12), vec3(4, 1.6f, 12), vec3(0, 1, 0));
    demo.saveState("baseline.save");
    const std::string baseline = readText("baseline.save");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        demo.loadState("baseline.save");
        ASSERT_EQ(saved(demo), baseline);
        writeText("hostile.save", c.file(baseline));
        {
            test::CaptureStdout quiet;
            demo.loadState("hostile.save");
        }
        EXPECT_EQ(saved(demo), c.expected(baseline));
        expectEveryCreatureInOnePlace(demo);
        game.step(3);
        saved(demo);
    }
}

TEST(SavedState, ASaveCutShortLeavesTheOldFileWhole) {
    test::GameHarness game;
    Demo& demo = *game.demo();
    game.step();
    const std::string old = "volume = 0.5\n";
    writeText("state.save", old);
    {
        test::FileSizeLimit limit(64);
        demo.saveState("state.save");
    }
    EXPECT_EQ(readText("state.save"), old);
    EXPECT_FALSE(fs::exists("state.save.tmp"));
    demo.saveState("state.save");
    EXPECT_EQ(readText("state.save"), saved(demo));
}

TEST(SavedState, StartUpLoadsTheSaveAndQuittingWritesIt) {
    const auto prepare = [](const fs::path& data) {
        writeText(data.parent_path() / "state.save",
                  "turnspeed = 2.5\nvolume = 0.3\nplayer = { look = (5, 1.6, 11) pos = (5, 1.6, 12) team = "
                  "[[\"Sproutle\", 2]] }\n");
    };
    test::GameHarness game({}, prepare);
    Demo& demo = *game.demo();
    EXPECT_EQ(demo.getCamera()->getPosition(), vec3(5, 1.6f, 12));
    EXPECT_NEAR(demo.getCamera()->getDirection().z, -1, 1e-6f);
    ASSERT_NE(demo.getInventory()->get(0), nullptr);
    EXPECT_STREQ(demo.getInventory()->get(0)->getName(), "sproutle.lm");
    EXPECT_EQ(demo.getInventory()->get(0)->rank, 2);
    EXPECT_FLOAT_EQ(game.program().getDefinitions().getMember("turnspeed").asFloat(), 2.5f);

    fs::remove(game.folder() / "state.save");
    game.key(SDL_SCANCODE_ESCAPE, true);
    game.finish(3);
    const std::string written = readText(game.folder() / "state.save");
    EXPECT_NE(written.find("volume = 0.3\n"), std::string::npos) << written;
    EXPECT_NE(lineOf(written, "player = ").find("team = [[\"Sproutle\", 2]] }"), std::string::npos)
        << written;
}

TEST(SavedState, F9InABattleRestoresTheSavedBoardWhoseBattleStillEnds) {
    test::GameHarness game;
    Demo& demo = *game.demo();
    startBattle(demo);
    Arena* arena = demo.arenas.at(0);
    NPC* character = arena->npc;
    game.step();
    const std::string board = lineOf(saved(demo), "arena[0] = ");
    const std::string record = lineOf(saved(demo), "npc[0] = ");
    ASSERT_NE(board.find("state = 2"), std::string::npos) << board;
    game.key(SDL_SCANCODE_F5, true);
    game.step();
    game.key(SDL_SCANCODE_F5, false);
    game.step();

    // The battle goes on: a player creature moves, another joins, an opponent goes down.
    arena->moveCreature(arena->getTile(Point(2, 0)), Point(1, 0));
    Creature* extra = makeCreature(demo, "Brookling");
    ASSERT_TRUE(arena->placeCreature(Point(2, -1), extra));
    for (const ArenaTile& tile : arena->getTiles())
        if (Creature* creature = tile.creature.get(); creature && creature->team == 2) {
            creature->health = 0;
            break;
        }
    game.step(30);

    game.key(SDL_SCANCODE_F9, true);
    game.step();
    game.key(SDL_SCANCODE_F9, false);
    EXPECT_EQ(lineOf(saved(demo), "arena[0] = "), board);
    EXPECT_EQ(lineOf(saved(demo), "npc[0] = "), record);
    EXPECT_EQ(arena->npc, character);
    EXPECT_EQ(character->arena, arena);
    expectEveryCreatureInOnePlace(demo);

    // Every opponent down: the player wins, and the character counts its loss.
    for (const ArenaTile& tile : arena->getTiles())
        if (Creature* creature = tile.creature.get(); creature && creature->team == 2) creature->health = 0;
    for (int i = 0; i < 120 && arena->state == ArenaState::Battle; ++i) game.step();
    EXPECT_EQ(arena->state, ArenaState::PlayerWon);
    EXPECT_EQ(character->losses, 1);
    expectEveryCreatureInOnePlace(demo);
}

TEST(SavedState, TheInventoryIsSavedAndLoadedOverTheSlotsItHas) {
    struct Case {
        const char* name;
        int slots;
        const char* file;  // the team loaded
        const char* saved; // the team then saved
        int stored;
    };
    const Case cases[] = {
        {"seven slots", 7, R"([null, null, null, null, null, null, ["Sproutle"]])",
         R"([null, null, null, null, null, null, ["Sproutle"]])", 1},
        {"three slots, five creatures", 3,
         R"([["Sproutle"], ["Brookling"], ["Cinderpup"], ["Zephyrkit"], ["Pebbleback"]])",
         R"([["Sproutle"], ["Brookling"], ["Cinderpup"]])", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tray's slots are the empty nodes of its layout: as many as the case asks.
        const auto prepare = [&](const fs::path& data) {
            std::string model = readText(data / "inventory.lm");
            const size_t first = model.find("<node position=");
            const size_t end = model.find("</layout>");
            std::string slots;
            for (int i = 0; i < c.slots; ++i)
                slots += "<node position=\"" + std::to_string(0.2 * i - 0.6) + " -0.38 -1.16\" name=\"Slot" +
                         std::to_string(i + 1) + "\"/>\n";
            writeText(data / "inventory.lm", model.substr(0, first) + slots + model.substr(end));
        };
        test::GameHarness game({}, prepare);
        Demo& demo = *game.demo();
        game.step();
        ASSERT_EQ(demo.getInventory()->getSlotCount(), c.slots);
        writeText("slots.save", std::string("player = { team = ") + c.file + " }\n");
        demo.loadState("slots.save");
        EXPECT_EQ(demo.getInventory()->countCreatures(), c.stored);
        EXPECT_NE(lineOf(saved(demo), "player = ").find(std::string("team = ") + c.saved + " }"),
                  std::string::npos)
            << lineOf(saved(demo), "player = ");
        expectEveryCreatureInOnePlace(demo);
    }
}

TEST(SavedState, ACharacterStillOnItsWayFieldsItsTeamAfterALoad) {
    test::GameHarness game;
    Demo& demo = *game.demo();
    game.step();
    NPC* character = objectsOf<NPC>(demo).at(0);
    character->talk(1, nullptr, NPC::MaxRank); // a challenge: it walks to the free arena
    Arena* arena = character->arena;
    ASSERT_NE(arena, nullptr);
    game.step(2);
    ASSERT_EQ(arena->countCreatures(2), 0);
    demo.saveState("walking.save");
    demo.loadState("walking.save");
    EXPECT_EQ(arena->state, ArenaState::Placing);
    EXPECT_EQ(character->arena, arena);
    for (int i = 0; i < 1200 && arena->countCreatures(2) == 0; ++i) game.step();
    EXPECT_EQ(arena->countCreatures(2), 3);
    expectEveryCreatureInOnePlace(demo);
}
