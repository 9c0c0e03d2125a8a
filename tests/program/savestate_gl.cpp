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
#include "support/creatureplaces.h"
#include "support/filelimit.h"
#include "support/gameharness.h"
#include "support/goldentext.h"
#include "support/playeraccess.h"
#include "support/textlines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

void expectEveryCreatureInOnePlace(Demo& demo) {
    EXPECT_EQ(test::misplacedCreatures(demo), std::vector<std::string>());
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
        test::CaptureStdout capture;
        demo.saveState("state.save");
        EXPECT_EQ(capture.stop(), "Error: Could not write state.save; the game was not saved\n");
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

// A character's team holds what battles give it and no more: a full team leaves a creature it
// would take on the ground, wild, and a save naming 300,001 creatures in one team (in fewer bytes
// than a save may hold) gives the team its first ones, saying so. With every character's team full
// of the longest records, what the game writes is within what a load reads, and loads back whole.
TEST(SavedState, TeamsHoldWhatTheGameCanSaveAndLoadBack) {
    test::GameHarness game;
    Demo& demo = *game.demo();
    game.step();
    const std::vector<NPC*> characters = objectsOf<NPC>(demo);

    std::string file = "r = [\"Cinderpup\", 4.33333, 2.66667]\nt = [r";
    for (int i = 0; i < 300000; ++i) file += ", r";
    writeText("big.save", file + "]\nnpc[0] = { team = t }\n");
    ASSERT_LT(fs::file_size("big.save"), 1u << 20);
    test::CaptureStdout capture;
    demo.loadState("big.save");
    EXPECT_EQ(capture.stop(), "Warning: A character's saved team of 300001 creatures is cut to its first " +
                                  std::to_string(NPC::MaxTeam) + "\n");
    ASSERT_EQ(characters.at(0)->team.size(), NPC::MaxTeam);
    EXPECT_STREQ(characters[0]->team.back()->getName(), "cinderpup.lm");

    Creature* forfeited = makeCreature(demo, "Sproutle");
    characters[0]->takeCreature(forfeited);
    game.step();
    EXPECT_EQ(characters[0]->team.size(), NPC::MaxTeam);
    EXPECT_EQ(forfeited->team, 0);
    EXPECT_EQ(forfeited->getWorld(), demo.getWorld());

    for (NPC* character : characters)
        while (character->team.size() < NPC::MaxTeam)
            character->takeCreature(makeCreature(demo, "Pebbleback", 4.33333f, 2.66667f));
    game.step();
    const std::string full = saved(demo);
    EXPECT_LT(full.size(), 1u << 20);
    demo.loadState("now.save");
    for (const NPC* character : characters) EXPECT_EQ(character->team.size(), NPC::MaxTeam);
    EXPECT_EQ(saved(demo), full);
    expectEveryCreatureInOnePlace(demo);
}

// A save that cannot be read to its end, too large to be one, or whose script runs far longer than
// any save the game writes, is reported (with the line where reading stopped, as an editor numbers
// it); it is moved aside beside the save, never over an earlier one, and nothing of it is taken; the
// next save then writes a new file.
TEST(SavedState, ADamagedSaveIsReportedAndKeptAside) {
    test::GameHarness game;
    Demo& demo = *game.demo();
    game.step();
    store(demo, 2, makeCreature(demo, "Pebbleback", 1));
    const std::string baseline = saved(demo);
    const size_t playerLine =
        1 + size_t(std::count(baseline.begin(), baseline.begin() + baseline.find("player = "), '\n'));
    const std::string cut = baseline.substr(0, baseline.find("look = ", baseline.find("player = ")) + 12);
    const std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::string pad(1u << 20, ' ');
    std::string calls = "f0 = function() { x = 1 }\n";
    for (int level = 1; level <= 6; ++level) {
        calls += "f" + std::to_string(level) + " = function() {";
        for (int i = 0; i < 50; ++i) calls += " f" + std::to_string(level - 1) + "()";
        calls += " }\n";
    }
    calls += "f6()\nplayer = { team = [] }\n";
    const struct {
        const char* name;
        std::string file;
        std::string damage;
    } cases[] = {
        {"cut short in the player's line", cut, "is damaged at line " + std::to_string(playerLine)},
        {"random bytes", bytes, "is damaged at line 1"},
        {"a broken first line", "volume = 0.5 )\nplayer = { team = [] }\n", "is damaged at line 1"},
        {"a blank first line, then a broken one", "\nvolume = 0.5 )\nplayer = { team = [] }\n",
         "is damaged at line 2"},
        {"the eighth line broken", "a = 1\nb = 2\nc = 3\nd = 4\ne = 5\nf = 6\ng = 7\nh = 8 )\ni = 9\n",
         "is damaged at line 8"},
        {"a zero byte after the settings",
         baseline.substr(0, baseline.find("player = ")) + '\0' + "player = {}\n",
         "is damaged at line " + std::to_string(playerLine)},
        {"200,000 unclosed brackets", "player = " + std::string(200000, '['), "is damaged at line 1"},
        {"functions calling one another 50^6 times", calls, "runs longer than a save may"},
        {"larger than a save may be", baseline + pad,
         "is larger than a save may be (" + std::to_string(baseline.size() + pad.size()) + " bytes)"},
    };
    int damaged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText("state.save", c.file);
        test::CaptureStdout capture;
        demo.loadState("state.save");
        const std::string output = capture.stop();
        const std::string aside = "state.save.damaged" + (damaged++ ? "-" + std::to_string(damaged) : "");
        EXPECT_EQ(output.substr(output.rfind("Error: state.save")),
                  "Error: state.save " + c.damage + " and was not loaded; it is kept as " + aside + "\n");
        EXPECT_FALSE(fs::exists("state.save"));
        EXPECT_EQ(readText(aside), c.file);
        EXPECT_EQ(saved(demo), baseline);
    }
    demo.saveState("state.save");
    EXPECT_EQ(readText("state.save"), baseline);
    EXPECT_EQ(readText("state.save.damaged"), cases[0].file);
}

// Started over a damaged save, the game starts as without one, says why in its log, and its save at
// the end leaves the damaged file where the player finds it.
TEST(SavedState, StartingOverADamagedSave) {
    const std::string damaged = "volume = 0.3\nplayer = { pos = (5, 1.6, 12) team = [[\"Sproutle\", 2";
    test::GameHarness game(
        {}, [&](const fs::path& data) { writeText(data.parent_path() / "state.save", damaged); });
    EXPECT_NE(game.output().find("Error: state.save is damaged at line 2 and was not loaded; it is kept as "
                                 "state.save.damaged\n"),
              std::string::npos)
        << game.output();
    EXPECT_EQ(game.demo()->getInventory()->countCreatures(), 0);
    EXPECT_NE(game.demo()->getCamera()->getPosition(), vec3(5, 1.6f, 12));
    game.key(SDL_SCANCODE_ESCAPE, true);
    game.finish(3);
    EXPECT_EQ(readText(game.folder() / "state.save.damaged"), damaged);
    EXPECT_NE(readText(game.folder() / "state.save").find("volume = 0.2\n"), std::string::npos);
}

// A save that is there but cannot be read at all (no read permission for the player, a folder in
// its place) may hold the player's progress whole: it is reported with the system's reason, nothing
// of it is taken, it is not moved, and no save writes over it, so it stays byte for byte as it was.
// Once it can be read again, a load takes it and saving writes again.
TEST(SavedState, AnUnreadableSaveIsKeptAsItIsAndNotSavedOver) {
    test::GameHarness game;
    Demo& demo = *game.demo();
    game.step();
    const std::string baseline = saved(demo);
    const std::string progress = "volume = 0.25\nplayer = { team = [[\"Sproutle\", 2]] }\n";
    const fs::perms writeOnly = fs::perms::owner_write;
    const struct {
        const char* name;
        std::function<void()> makeUnreadable;
        std::function<std::string()> kept; // what the player's save holds
        std::function<void()> makeReadable;
        const char* reason;
    } cases[] = {
        {"no read permission",
         [&] {
             writeText("state.save", progress);
             fs::permissions("state.save", writeOnly);
         },
         [&] {
             EXPECT_EQ(fs::status("state.save").permissions(), writeOnly);
             // Read as its owner could once they gave the permission back.
             fs::permissions("state.save", writeOnly | fs::perms::owner_read);
             const std::string text = readText("state.save");
             fs::permissions("state.save", writeOnly);
             return text;
         },
         [] {
             fs::permissions("state.save", fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
         },
         "Permission denied"},
        {"a folder named state.save",
         [&] {
             fs::create_directory("state.save");
             writeText("state.save/progress", progress);
         },
         [] {
             EXPECT_TRUE(fs::is_directory("state.save"));
             return readText("state.save/progress");
         },
         [&] {
             fs::remove_all("state.save");
             writeText("state.save", progress);
         },
         "Is a directory"},
    };
    const auto printed = [](const std::function<void()>& run) {
        test::CaptureStdout capture;
        run();
        return capture.stop();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.makeUnreadable();
        EXPECT_EQ(printed([&] {
                      test::PlayerAccess player;
                      demo.loadState("state.save");
                  }),
                  std::string("Error: state.save could not be read (") + c.reason +
                      ") and was not loaded; it is kept where it is, and the game will not save over it\n");
        EXPECT_EQ(saved(demo), baseline);
        EXPECT_EQ(printed([&] { demo.saveState("state.save"); }),
                  "Error: state.save could not be loaded and is kept; the game was not saved\n");
        EXPECT_EQ(c.kept(), progress);
        EXPECT_FALSE(fs::exists("state.save.damaged"));
        EXPECT_FALSE(fs::exists("state.save.tmp"));

        c.makeReadable();
        printed([&] {
            test::PlayerAccess player;
            demo.loadState("state.save");
        });
        EXPECT_FLOAT_EQ(game.program().getDefinitions().getMember("volume").asFloat(), 0.25f);
        ASSERT_NE(demo.getInventory()->get(0), nullptr);
        EXPECT_EQ(demo.getInventory()->get(0)->rank, 2);
        EXPECT_EQ(printed([&] { demo.saveState("state.save"); }), "");
        EXPECT_EQ(readText("state.save"), saved(demo));

        // The next case starts from the game as it was.
        writeText("state.save", baseline);
        demo.loadState("state.save");
        fs::remove("state.save");
    }
}

// Started over a save it cannot read, the game starts as without one and says why in its log; at
// its end it saves nothing over the player's file, and says so.
TEST(SavedState, StartingOverAnUnreadableSave) {
    const std::string progress = "volume = 0.25\nplayer = { team = [[\"Sproutle\", 2]] }\n";
    test::GameHarness game({}, [&](const fs::path& data) {
        fs::create_directory(data.parent_path() / "state.save");
        writeText(data.parent_path() / "state.save" / "progress", progress);
    });
    EXPECT_NE(
        game.output().find("Error: state.save could not be read (Is a directory) and was not loaded; it "
                           "is kept where it is, and the game will not save over it\n"),
        std::string::npos)
        << game.output();
    EXPECT_FLOAT_EQ(game.program().getDefinitions().getMember("volume").asFloat(), 0.2f);
    game.key(SDL_SCANCODE_ESCAPE, true);
    test::CaptureStdout capture;
    game.finish(3);
    EXPECT_NE(
        capture.stop().find("Error: state.save could not be loaded and is kept; the game was not saved\n"),
        std::string::npos);
    EXPECT_TRUE(fs::is_directory(game.folder() / "state.save"));
    EXPECT_EQ(readText(game.folder() / "state.save" / "progress"), progress);
    EXPECT_FALSE(fs::exists(game.folder() / "state.save.damaged"));
    EXPECT_FALSE(fs::exists(game.folder() / "state.save.tmp"));
}

// Saving is blocked for exactly as long as a file the game could not load stands at the path: a
// later load that takes the file or moves it aside lifts the block, and so does the file's going;
// the next such file blocks it again.
TEST(SavedState, SavingIsBlockedOnlyWhileAFileTheGameCouldNotLoadIsThere) {
    test::GameHarness game;
    Demo& demo = *game.demo();
    game.step();
    const std::string progress = "volume = 0.25\n", damaged = "volume = 0.5 )\n";
    // Every file and folder of the working folder whose name starts with the prefix.
    const auto removeStartingWith = [](const std::string& prefix) {
        std::vector<fs::path> found;
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
        for (const fs::path& path : found) fs::remove_all(path);
    };
    // What stands at state.save before a load; Gone takes it away without one.
    enum Step { Unreadable, Damaged, DamagedStuck, Sound, Gone };
    const auto put = [&](Step step) {
        fs::remove_all("state.save");
        if (step == Unreadable) {
            fs::create_directory("state.save");
            writeText("state.save/progress", progress);
        } else if (step == Damaged || step == DamagedStuck) {
            // Free to be moved aside, or stuck: every name it could be moved aside to is taken.
            removeStartingWith("state.save.damaged");
            for (int n = 1; step == DamagedStuck && n < 100; ++n)
                writeText("state.save.damaged" + (n > 1 ? "-" + std::to_string(n) : ""), "");
            writeText("state.save", damaged);
        } else if (step == Sound) {
            writeText("state.save", progress);
        }
        if (step == Gone) return;
        test::CaptureStdout quiet;
        demo.loadState("state.save");
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool saves;
    } cases[] = {
        {"unreadable, then damaged and moved aside", {Unreadable, Damaged}, true},
        {"unreadable, then readable and sound", {Unreadable, Sound}, true},
        {"damaged and not movable, then movable", {DamagedStuck, Damaged}, true},
        {"unreadable, then gone", {Unreadable, Gone}, true},
        {"damaged and moved aside, then unreadable", {Damaged, Unreadable}, false},
        {"unreadable, then damaged and not movable", {Unreadable, DamagedStuck}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (Step step : c.steps) put(step);
        test::CaptureStdout capture;
        demo.saveState("state.save");
        const std::string printed = capture.stop();
        if (c.saves) {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(readText("state.save"), saved(demo));
        } else {
            EXPECT_EQ(printed, "Error: state.save could not be loaded and is kept; the game was not saved\n");
            const bool folder = c.steps.back() == Unreadable;
            EXPECT_EQ(fs::is_directory("state.save"), folder);
            EXPECT_EQ(readText(folder ? "state.save/progress" : "state.save"), folder ? progress : damaged);
        }
        // The next case starts without a save and without a block.
        removeStartingWith("state.save");
        demo.loadState("state.save");
    }
}

// A save the player made read-only is not replaced, also when the game runs as root, whom the system
// would let write; a save that cannot be written (a folder in the way of its temporary file) says so.
// The old file stays as it was, and the game goes on.
TEST(SavedState, AProtectedSaveIsNotReplacedAndAFailedSaveSaysSo) {
    test::GameHarness game;
    Demo& demo = *game.demo();
    game.step();
    const std::string old = "volume = 0.5\n";
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const struct {
        const char* name;
        std::function<void()> setUp;
        const char* message;
    } cases[] = {
        {"read-only", [&] { fs::permissions("state.save", readOnly); },
         "Error: state.save is read-only; the game was not saved\n"},
        {"a folder named state.save.tmp", [] { fs::create_directory("state.save.tmp"); },
         "Error: Could not write state.save; the game was not saved\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText("state.save", old);
        const fs::perms before = fs::status("state.save").permissions();
        c.setUp();
        const fs::perms expected = fs::status("state.save").permissions();
        test::CaptureStdout capture;
        demo.saveState("state.save");
        EXPECT_EQ(capture.stop(), c.message);
        EXPECT_EQ(readText("state.save"), old);
        EXPECT_EQ(fs::status("state.save").permissions(), expected);
        game.step(3);
        fs::permissions("state.save", before);
        fs::remove_all("state.save.tmp");
    }
    demo.saveState("state.save");
    EXPECT_EQ(readText("state.save"), saved(demo));
}

// A character's or a spawned creature's saved position is taken only where it can stand: a
// position that is not finite (1e39 is infinite as a float) or out of the world leaves the
// character at home and brings the creature back within its spawner's area.
TEST(SavedState, PositionsOutOfTheWorldAreNotTaken) {
    test::GameHarness game;
    Demo& demo = *game.demo();
    game.step();
    NPC* character = objectsOf<NPC>(demo).at(0);
    Spawner* spawner = objectsOf<Spawner>(demo).at(0);
    Matrix area;
    ASSERT_TRUE(invertMatrix(spawner->getWorldTransform(), area));
    const vec3 inside = spawner->getPosition();
    const struct {
        const char* name;
        std::string position;
        bool taken;
    } cases[] = {
        {"1e39", "(1e39, 0, 0)", false},
        {"not a number", "(nan, 0, 0)", false},
        {"far off the floor", "(1000, 0, 0)", false},
        {"in the courtyard",
         "(" + std::to_string(inside.x) + ", " + std::to_string(inside.y) + ", " + std::to_string(inside.z) +
             ")",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText("far.save", "npc[0] = { pos = " + c.position +
                                  " yaw = 1 }\nspawner[0] = { creature = [\"Sproutle\"] pos = " + c.position +
                                  " time = 30 clear = 30 }\n");
        demo.loadState("far.save");
        const Creature* creature = spawner->creature.get();
        ASSERT_NE(creature, nullptr);
        if (c.taken) {
            EXPECT_NEAR(length(character->getPosition() - inside), 0, 1e-4f);
            EXPECT_NEAR(length(creature->getPosition() - inside), 0, 1e-4f);
            continue;
        }
        EXPECT_EQ(character->getPosition(), character->homePosition);
        const vec3 local = area.transformPoint(creature->getPosition());
        EXPECT_LE(std::fabs(local.x), 1.0f);
        EXPECT_LE(std::fabs(local.z), 1.0f);
        game.step(3);
        EXPECT_EQ(character->getPosition(), character->homePosition);
        EXPECT_TRUE(Creature::isWithinReach(creature->getPosition()));
    }
}
