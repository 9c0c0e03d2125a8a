// The whole game played as a player plays it on the desktop, through a real X server (xvfb, SDL's
// x11 driver) with the game's default settings: the XTest hand walks the keys, turns the view with
// the mouse and clicks. The player walks from the front yard through the court and the hall into
// the back yard, catches two wild creatures crouching and stores them, challenges the fire master,
// fields them, fights the battle to its end, takes back what the rules give, walks away, saves and
// quits; a second start loads what was saved. The game's state is read only to aim (how far to move
// the mouse to look at a point or to bring the pointer mark onto it) and to assert.

#include "lumtar/render/object.h"

#include "arena.h"
#include "creature.h"
#include "inventory.h"
#include "npc.h"
#include "spawner.h"
#include "support/capture.h"
#include "support/textlines.h"
#include "support/xplayer.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace lumtar;
namespace fs = std::filesystem;

namespace {

using test::lineOf;
using test::objectsOf;
using test::readText;
using test::speech;
using test::writeText;

int occurrences(const std::string& text, const std::string& word) {
    int count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

// What a slot of the inventory holds: the creature's model, rank and health.
struct Stored {
    std::string model;
    float rank, health;
    bool operator==(const Stored& other) const {
        // The file keeps six significant digits.
        return model == other.model && std::fabs(rank - other.rank) < 1e-5f &&
               std::fabs(health - other.health) < 1e-5f;
    }
};
std::vector<Stored> inventoryOf(const Demo& demo) {
    std::vector<Stored> slots;
    const Inventory& inventory = *demo.getInventory();
    for (int i = 0; i < inventory.getSlotCount(); ++i)
        if (const Creature* creature = inventory.get(i))
            slots.push_back({creature->getName(), creature->rank, creature->health});
        else
            slots.push_back({"", 0, 0});
    return slots;
}

// The board's cells in the world.
vec3 cellAt(Arena& arena, Point cell) {
    const Matrix board = arena.getWorldTransform();
    return board.transformPoint(board::centre(cell));
}

std::vector<const ArenaTile*> tilesOf(const Arena& arena, int team, bool living) {
    std::vector<const ArenaTile*> found;
    for (const ArenaTile& tile : arena.getTiles())
        if (const Creature* creature = tile.creature.get();
            tile.valid && creature && creature->team == team && (!living || creature->health > 0))
            found.push_back(&tile);
    return found;
}

// The player's order for its turn: an attack of a living own creature on a neighbouring opponent, else
// the move of one towards the nearest opponent. {from, to}; from is null when no order is left.
std::pair<const ArenaTile*, Point> chooseOrder(const Arena& arena) {
    const auto own = tilesOf(arena, 1, true), opponents = tilesOf(arena, 2, true);
    for (const ArenaTile* mine : own)
        for (const ArenaTile* theirs : opponents)
            if (board::distance(mine->coord, theirs->coord) == 1) return {mine, theirs->coord};
    const ArenaTile* best = nullptr;
    Point bestCell;
    int bestDistance = 1000;
    for (const ArenaTile* mine : own)
        for (int direction = 0; direction < 6; ++direction) {
            const Point next = board::neighbour(mine->coord, direction);
            const ArenaTile* tile = arena.getTile(next);
            if (!tile->valid || tile->creature) continue;
            for (const ArenaTile* theirs : opponents)
                if (const int d = board::distance(next, theirs->coord); d < bestDistance) {
                    best = mine;
                    bestCell = next;
                    bestDistance = d;
                }
        }
    return {best, bestCell};
}

// The route from the front yard through the gate, across the court past the table, through the hall's
// doors and its back passage into the back yard.
const std::vector<vec3> ToBackYard = {{6, 0, 7.5f},  {4, 0, 6.5f},   {2, 0, -3},
                                      {0, 0, -4.5f}, {0, 0, -10.5f}, {0, 0, -12.5f}};
// From the back yard to the court, beside the fire master.
const std::vector<vec3> ToCourt = {{0, 0, -10.5f}, {0, 0, -4.5f}, {-2.5f, 0, -0.5f}};

} // namespace

TEST(PlayThrough, CatchChallengeFightSettleSaveAndLoadAgain) {
    std::string save;
    std::vector<Stored> finalInventory;
    {
        test::XPlayer player;
        ASSERT_TRUE(player.hand.isReady());
        test::GameHarness& game = player.game;
        Demo& demo = *player.demo;

        // ---- Into the back yard, and two creatures caught there ----
        ASSERT_TRUE(player.walk(ToBackYard, 0.3f));
        const std::vector<Spawner*> spawners = objectsOf<Spawner>(demo);
        ASSERT_EQ(spawners.size(), 7u);
        std::vector<Spawner*> yard; // the back yard's two spawn areas, north of the hall
        for (Spawner* spawner : spawners)
            if (spawner->getPosition().z < -10) yard.push_back(spawner);
        ASSERT_EQ(yard.size(), 2u);

        std::vector<Creature*> caught;
        std::vector<Spawner*> caughtFrom;
        for (int round = 0; round < 2; ++round) {
            // Facing the hall (south), away from the spawn areas, until one releases a creature.
            ASSERT_TRUE(player.turnTo(test::XPlayer::Pi, 0));
            Spawner* source = nullptr;
            for (int i = 0; i < 60 * 120 && !source; ++i) {
                game.step();
                for (Spawner* spawner : yard)
                    if (spawner->creature &&
                        std::find(caughtFrom.begin(), caughtFrom.end(), spawner) == caughtFrom.end())
                        source = spawner;
            }
            ASSERT_NE(source, nullptr) << "no creature came out in the back yard";
            Creature* wild = source->creature.get();
            ASSERT_TRUE(player.catchCreature(wild));
            player.crouch(false);
            EXPECT_EQ(wild->team, 1);
            ASSERT_TRUE(player.store());
            caught.push_back(wild);
            caughtFrom.push_back(source);
        }
        EXPECT_EQ(demo.getInventory()->countCreatures(), 2);

        // ---- The challenge ----
        ASSERT_TRUE(player.walk(ToCourt, 0.3f));
        NPC* master = nullptr;
        for (NPC* character : objectsOf<NPC>(demo))
            if (character->rank == 0) master = character;
        ASSERT_NE(master, nullptr);
        const vec3 chest = master->getPosition() + vec3(0, 1, 0);
        ASSERT_TRUE(player.clickOn(chest));
        EXPECT_EQ(speech(*master), "Challenge Accepted!\nFollow me.");
        ASSERT_EQ(master->arena, demo.arenas.at(0)) << "the challenge was not taken";
        Arena& arena = *master->arena;
        EXPECT_EQ(arena.state, ArenaState::Placing);

        // Round the table's north-east corner to the player's side while the master walks to its seat
        // and fields its team.
        const vec3 table = arena.getPosition();
        ASSERT_TRUE(player.walkTo(vec3(table.x + 1, 0, table.z - 1), 0.3f));
        ASSERT_TRUE(player.walkTo(vec3(table.x + 1.5f, 0, table.z), 0.2f));
        for (int i = 0; i < 60 * 30 && !master->placement.arena; ++i) game.step();
        ASSERT_EQ(master->placement.arena, &arena) << "the master did not field its team";

        // ---- Fielding and the battle, the log captured ----
        test::CaptureStdout log;
        std::string failure;
        const int rows[2] = {0, 1};
        for (int n = 0; n < 2 && failure.empty(); ++n) {
            const int slot = demo.getInventory()->get(0) ? 0 : 1;
            if (!player.takeFrom(slot)) {
                failure = "no creature from the inventory";
                break;
            }
            if (!player.clickOn(cellAt(arena, Point(2, rows[n]))))
                failure = "the pointer did not reach the cell";
            else if (player.held())
                failure = "the board did not take the creature";
            game.step(150); // the camera frames the board
        }
        int orders = 0;
        for (; orders < 200 && failure.empty() &&
               (arena.state == ArenaState::Placing || arena.state == ArenaState::Battle);) {
            if (!arena.playerTurn || !arena.settled) {
                game.step();
                continue;
            }
            const auto [from, to] = chooseOrder(arena);
            if (!from) {
                failure = "no order left for the player";
                break;
            }
            if (!player.clickOn(cellAt(arena, from->coord)) || !player.clickOn(cellAt(arena, to))) {
                failure = "the pointer did not reach the order's cells";
                break;
            }
            if (arena.playerTurn &&
                (arena.state == ArenaState::Placing || arena.state == ArenaState::Battle)) {
                failure = "an order was not taken";
                break;
            }
            ++orders;
        }
        game.step(60);
        const std::string printed = log.stop();
        ASSERT_EQ(failure, "") << printed;
        const ArenaState outcome = arena.state;
        ASSERT_TRUE(outcome == ArenaState::PlayerWon || outcome == ArenaState::PlayerLost ||
                    outcome == ArenaState::Stalemate || outcome == ArenaState::Finished)
            << int(outcome);
        EXPECT_NE(printed.find("Select (2 "), std::string::npos) << printed;
        EXPECT_NE(printed.find("Hit "), std::string::npos) << printed;
        EXPECT_NE(printed.find("AI "), std::string::npos) << printed;

        // ---- Settling the board: the prize first after a win, then the player's own ----
        std::map<Creature*, std::string> expected; // the creatures the player ends with, by kind
        for (size_t i = 0; i < caught.size(); ++i)
            expected[caught[i]] = script::VariableName::getText(unsigned(caughtFrom[i]->creatureName));
        if (outcome == ArenaState::PlayerWon) {
            const auto opponents = tilesOf(arena, 2, false);
            ASSERT_FALSE(opponents.empty());
            Creature* prize = opponents[0]->creature.get();
            ASSERT_TRUE(player.clickOn(cellAt(arena, opponents[0]->coord)));
            ASSERT_EQ(player.held(), prize) << "the prize";
            ASSERT_TRUE(player.store());
            expected[prize] = "Cinderpup";
        }
        for (int i = 0; i < 5 && !tilesOf(arena, 1, false).empty(); ++i) {
            const ArenaTile* own = tilesOf(arena, 1, false)[0];
            Creature* creature = own->creature.get();
            ASSERT_TRUE(player.clickOn(cellAt(arena, own->coord)));
            ASSERT_EQ(player.held(), creature);
            ASSERT_TRUE(player.store());
        }
        EXPECT_EQ(arena.state, ArenaState::Finished);
        for (Creature* creature : caught)
            if (creature->team == 2) expected.erase(creature); // forfeited after a loss
        std::set<Creature*> stored, kept;
        for (int i = 0; i < demo.getInventory()->getSlotCount(); ++i)
            if (Creature* creature = demo.getInventory()->get(i)) stored.insert(creature);
        for (const auto& entry : expected) kept.insert(entry.first);
        EXPECT_EQ(stored, kept);

        // ---- Away from the table: the master takes what is left and goes home ----
        ASSERT_TRUE(player.walkTo(vec3(4, 0, 4), 0.3f));
        game.step(30);
        EXPECT_EQ(arena.state, ArenaState::Idle);
        EXPECT_EQ(master->arena, nullptr);

        // ---- F5, then Esc ----
        player.press(XK_F5);
        finalInventory = inventoryOf(demo);
        const int wins = master->wins, losses = master->losses, streak = master->streak;
        switch (outcome) {
        case ArenaState::PlayerWon:
            EXPECT_EQ(std::vector<int>({wins, losses, streak}), std::vector<int>({0, 1, -1}));
            break;
        case ArenaState::PlayerLost:
            EXPECT_EQ(std::vector<int>({wins, losses, streak}), std::vector<int>({1, 0, 1}));
            break;
        default:
            EXPECT_EQ(std::vector<int>({wins, losses, streak}), std::vector<int>({0, 0, 0}));
        }
        const std::string masterLine = [&] {
            const std::vector<NPC*> characters = objectsOf<NPC>(demo);
            const size_t index =
                size_t(std::find(characters.begin(), characters.end(), master) - characters.begin());
            return lineOf(readText(game.folder() / "state.save"), "npc[" + std::to_string(index) + "] = ");
        }();
        const auto field = [](const char* name, int value) {
            return value ? std::string(name) + " = " + std::to_string(value) : std::string();
        };
        for (const auto& [name, value] :
             {std::pair("wins", wins), std::pair("losses", losses), std::pair("streak", streak)}) {
            if (value) {
                EXPECT_NE(masterLine.find(field(name, value)), std::string::npos) << masterLine;
            } else {
                EXPECT_EQ(masterLine.find(name), std::string::npos) << masterLine;
            }
        }
        player.key(XK_Escape, true);
        game.finish(3);
        save = readText(game.folder() / "state.save");

        // The player's team: the caught creatures and the prize, without the forfeit.
        const std::string team = lineOf(save, "player = ");
        std::map<std::string, int> kinds;
        for (const auto& entry : expected) ++kinds[entry.second];
        for (const auto& [kind, count] : kinds)
            EXPECT_EQ(occurrences(team, "[\"" + kind + "\""), count) << team;
        EXPECT_EQ(occurrences(team, "[\""), int(expected.size())) << team;
        // The spawners the player caught from wait; none holds a creature for a minute after.
        for (size_t i = 0; i < spawners.size(); ++i) {
            const std::string line = lineOf(save, "spawner[" + std::to_string(i) + "] = ");
            EXPECT_NE(line.find("time = "), std::string::npos) << save;
            if (std::find(caughtFrom.begin(), caughtFrom.end(), spawners[i]) != caughtFrom.end()) {
                EXPECT_EQ(line.find("creature"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(save.find("arena"), std::string::npos) << save;
    }

    // ---- A second start loads the same inventory ----
    test::GameHarness again(
        {}, [&](const fs::path& data) { writeText(data.parent_path() / "state.save", save); });
    EXPECT_EQ(inventoryOf(*again.demo()), finalInventory);
    again.step();
}
