// The arena's board without drawing: the cells and their geometry, picking a cell with a pointer ray, the
// outcome test on boards drawn as text, and the character's placement and turn.

#include "lumtar/core/random.h"
#include "lumtar/render/object.h"

#include "arena.h"
#include "creature.h"
#include "game/allocationcount.h"
#include "support/capture.h"
#include "teamplacement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// ---- The cells ----

TEST(Board, CellsIndicesCentresNeighboursAndDistances) {
    // Scans the 7x7 square around the origin; 19 cells is 1 + 6 + 12, the origin with two full
    // rings.
    int cells = 0;
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x) cells += board::isCell(Point(x, y));
    EXPECT_EQ(cells, 19);
    for (Point off : {Point(1, -2), Point(-1, -2), Point(2, 2), Point(-2, 2), Point(2, -2), Point(-2, -2),
                      Point(3, 0), Point(0, 3)})
        EXPECT_FALSE(board::isCell(off)) << off.x << "," << off.y;
    for (Point on : {Point(1, 2), Point(-1, 2), Point(0, -2), Point(0, 2), Point(2, 1), Point(-2, -1)})
        EXPECT_TRUE(board::isCell(on)) << on.x << "," << on.y;

    // Every cell at its own index; the three fillers and every coordinate off the board are invalid.
    Arena arena(nullptr);
    // The 19 cells and the three invalid fillers make the 22 entries.
    ASSERT_EQ(arena.getTiles().size(), 22u);
    for (size_t i = 0; i < 22; ++i) {
        const ArenaTile& tile = arena.getTiles()[i];
        EXPECT_EQ(tile.valid, i != 1 && i != 2 && i != 18) << i;
        if (!tile.valid) continue;
        // A valid tile's own coordinate maps back to its index, and getTile returns that same
        // object, not a copy.
        EXPECT_EQ(board::tileIndex(tile.coord), int(i));
        EXPECT_EQ(arena.getTile(tile.coord), &tile);
    }
    // Every off-board coordinate, whether next to the board or far away, returns one shared
    // invalid tile rather than null, so callers can always dereference and test valid.
    const ArenaTile* invalid = arena.getTile(Point(1, -2));
    EXPECT_FALSE(invalid->valid);
    EXPECT_EQ(arena.getTile(Point(-2, 2)), invalid);
    EXPECT_EQ(arena.getTile(Point(40, -7)), invalid);

    // The expected centres fit x = 0.18 * column and z = 0.2078 * row, with odd columns moved
    // 0.1039 toward negative z; for example, (-1,2) gives 2 * 0.2078 - 0.1039 = 0.3118.
    struct Centre {
        Point cell;
        vec3 at;
    } centres[] = {{{1, 0}, {0.18f, 0, -0.10392305f}},
                   {{0, 2}, {0, 0, 0.41569219f}},
                   {{-1, 2}, {-0.18f, 0, 0.31176915f}},
                   {{-2, -1}, {-0.36f, 0, -0.20784610f}}};
    for (const Centre& c : centres) {
        const vec3 at = board::centre(c.cell);
        EXPECT_NEAR(at.x, c.at.x, 1e-6f);
        EXPECT_EQ(at.y, 0);
        EXPECT_NEAR(at.z, c.at.z, 1e-6f);
    }
    // The second argument sets only the height of the centre.
    EXPECT_EQ(board::centre(Point(0, 0), 0.001f).y, 0.001f);

    // The neighbour order depends on column parity: from even x = 0 the side cells are at y and
    // y+1, while from odd x = 1 they are at y-1 and y.
    struct Neighbours {
        Point cell;
        Point around[6];
    } neighbours[] = {
        {{0, 0}, {{0, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}},
        {{1, 0}, {{1, -1}, {2, -1}, {2, 0}, {1, 1}, {0, 0}, {0, -1}}},
    };
    // Each neighbour must come back in direction order 0 to 5 and lie at distance 1.
    for (const Neighbours& n : neighbours)
        for (int d = 0; d < 6; ++d) {
            const Point got = board::neighbour(n.cell, d);
            EXPECT_TRUE(got.x == n.around[d].x && got.y == n.around[d].y)
                << n.cell.x << "," << n.cell.y << " " << d;
            EXPECT_EQ(board::distance(n.cell, got), 1);
        }

    struct Distance {
        Point a, b;
        int distance;
    } distances[] = {{{0, 0}, {0, 0}, 0},   {{0, 0}, {0, 2}, 2},  {{-2, 0}, {2, 0}, 4},
                     {{-2, -1}, {2, 1}, 4}, {{0, -2}, {0, 2}, 4}, {{1, 0}, {-1, 0}, 2},
                     {{2, -1}, {-2, 1}, 4}, {{-1, -1}, {1, 0}, 2}};
    // Each distance is also checked with its ends swapped, so the measure must be symmetric.
    for (const Distance& d : distances) {
        EXPECT_EQ(board::distance(d.a, d.b), d.distance)
            << d.a.x << "," << d.a.y << " " << d.b.x << "," << d.b.y;
        EXPECT_EQ(board::distance(d.b, d.a), d.distance);
    }
}

// ---- A board with creatures ----

// An arena in an object world, with creatures laid out as text: rows y = -2 to 2, five characters for
// x = -2 to 2 (blank off the board); P and p a living and a down player creature, O and o the character's,
// '.' an empty cell. The creatures have no model: nothing here draws.
struct BoardWorld {
    // The arena becomes a world object before any creature is laid, and the flush lets the world's
    // object list show it.
    BoardWorld() {
        world.addObject(arena);
        world.flush();
    }
    ~BoardWorld() {
        // The loop walks a copy because removeObject changes the world's list while it runs.
        for (Object* object : std::vector<Object*>(world.getObjects())) world.removeObject(object, true);
        world.flush();
        // Creatures the world doesn't hold, whether never added or removed with false, are kept in
        // spare and deleted here.
        for (Creature* creature : spare) delete creature;
    }

    Creature* make(int team, float health, float rank = 0) {
        auto* creature = new Creature(definitions.getMember("creatures").getMember("pup"), 0);
        creature->team = team;
        creature->health = health;
        creature->rank = rank;
        return creature;
    }

    void lay(const std::vector<std::string>& rows) {
        for (int y = -2; y <= 2; ++y)
            for (int x = -2; x <= 2; ++x) {
                // Row strings are indexed by y + 2 and characters by x + 2; for example, "  .  "
                // is row y = -2, where only x = 0 is a cell.
                const char c = rows[size_t(y + 2)][size_t(x + 2)];
                // A layout whose blanks don't match the board's shape fails here, before any
                // creature is placed.
                ASSERT_EQ(board::isCell(Point(x, y)), c != ' ') << x << "," << y;
                if (c == ' ' || c == '.') continue;
                // P and p go to team 1 and O and o to team 2; capitals get health 3 and lowercase
                // letters health 0, which is what makes a creature down.
                Creature* creature = make(c == 'P' || c == 'p' ? 1 : 2, c == 'P' || c == 'O' ? 3.0f : 0.0f);
                ASSERT_TRUE(arena->placeCreature(Point(x, y), creature));
                world.addObject(creature);
                // The character's cells are listed in the order they are laid, row by row from y =
                // -2 and then x from -2.
                if (creature->team == 2) placement.tiles.push_back(Point(x, y));
            }
        world.flush();
        placement.arena = arena;
    }

    // Gives null for an empty cell; an off-board coordinate reads the shared invalid tile.
    Creature* at(int x, int y) const { return arena->getTile(Point(x, y))->creature.get(); }

    // One kind of creature, "pup".
    static script::Variable pups() {
        script::Variable root;
        root.getOrCreateMember("creatures")
            .getOrCreateMember("pup")
            .getOrCreateMember("model")
            .setString("pup.lm");
        return root;
    }

    // Declaration order matters because the world is built from root and definitions, so both must
    // exist first.
    script::Variable definitions = pups();
    SceneNode root{"World"};
    ObjectWorld world{&root, nullptr, definitions};
    // The arena is handed to the world in the constructor and removed with true in the destructor.
    Arena* arena = new Arena(nullptr);
    TeamPlacement placement;
    std::vector<Creature*> spare; // made and not on the board
};

TEST(Board, PickingACellWithAPointerRay) {
    BoardWorld board;
    Arena* arena = board.arena;
    // The arena is moved and turned so picking has to undo its world transform rather than assume
    // the identity.
    arena->setPosition(vec3(3, 0.8f, -2));
    arena->setOrientation(Quaternion(0.8660254f, 0, 0.5f, 0)); // turned 60 degrees about the vertical
    const Matrix& m = arena->getWorldTransform();
    auto world = [&](const vec3& local) { return m.transformPoint(local); };
    auto pick = [&](const vec3& origin, const vec3& direction) { return arena->pickTile(origin, direction); };

    // Down onto every cell near its centre, straight and slanted.
    const vec3 jitters[] = {{0, 0, 0}, {0.05f, 0, 0.03f}, {-0.04f, 0, 0.06f}, {0.02f, 0, -0.07f}};
    // Rays come from straight above (0.6 up) and from a slant (about 1.3 away); each direction is
    // target minus origin and is left unnormalised.
    for (const ArenaTile& tile : arena->getTiles()) {
        if (!tile.valid) continue;
        for (const vec3& jitter : jitters) {
            const vec3 target = world(board::centre(tile.coord) + jitter);
            for (const vec3& from : {vec3(0, 0.6f, 0), vec3(0.3f, 1.2f, -0.4f)})
                EXPECT_EQ(pick(target + from, target - (target + from)), &tile)
                    << tile.coord.x << "," << tile.coord.y << " jitter " << jitter.x << "," << jitter.z;
        }
    }
    // This point is near the centre of cell (1,0) at local (0.18, -0.1039), so the straight-down
    // pick below finds that cell.
    const vec3 nearCell = world(vec3(0.18f, 0, -0.1f));
    EXPECT_EQ(pick(nearCell + vec3(0, 1, 0), vec3(0, -1, 0))->coord.x, 1);
    EXPECT_EQ(pick(nearCell + vec3(0, 1, 0), vec3(0, -1, 0))->coord.y, 0);

    // Each miss must give the invalid tile: rays from below, rays pointing away from the plane,
    // rays that meet the plane far off or never, and a ray too far away.
    struct Miss {
        const char* name;
        vec3 origin, direction;
    } misses[] = {
        {"from below, pointing up", nearCell - vec3(0, 1, 0), vec3(0, 1, 0)},
        {"from above, pointing up", nearCell + vec3(0, 1, 0), vec3(0, 1, 0)},
        {"from below, pointing down", nearCell - vec3(0, 1, 0), vec3(0, -1, 0)},
        {"grazing the plane", nearCell + vec3(0, 1e-3f, 0), vec3(1, -1e-30f, 0)},
        {"along the plane", nearCell + vec3(0, 1e-3f, 0), vec3(1, 0, 0)},
        {"past the rim", nearCell + vec3(0, 0.5f, 0), vec3(1, -0.5f, 0)},
        {"from more than 2 units away", nearCell + vec3(0, 2.1f, 0), vec3(0, -1, 0)},
    };
    // The result is dereferenced without a null check, which relies on pickTile returning the
    // invalid tile on a miss.
    for (const Miss& miss : misses) EXPECT_FALSE(pick(miss.origin, miss.direction)->valid) << miss.name;
}

// Each case names why it gets its outcome: down creatures walling living ones apart give
// Stalemate, while any gap or side-by-side contact keeps the Battle going.
TEST(Board, OutcomeOfBoardsDrawnAsText) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        ArenaState outcome;
    } cases[] = {
        {"two living a side and one down: no search",
         {"  .  ", "O...P", "O.o.P", ".....", " ... "},
         ArenaState::Battle},
        {"three down wall the corner in",
         {"  .  ", "O..oP", "O..oo", ".....", " ... "},
         ArenaState::Stalemate},
        {"a gap of one cell", {"  .  ", "O..oP", "O..o.", "....o", " ... "}, ArenaState::Battle},
        {"a wall across the board", {"  o  ", "O.o.P", "..o..", "..o..", " .o. "}, ArenaState::Stalemate},
        {"side by side behind a wall", {"  .  ", "...oP", "o..OO", ".....", " .o. "}, ArenaState::Battle},
        {"all player creatures down", {"  .  ", "O...p", "o...p", ".....", " ... "}, ArenaState::PlayerLost},
        {"all opponents down", {"  .  ", "o...P", "o...p", ".....", " ... "}, ArenaState::PlayerWon},
        {"an empty board", {"  .  ", ".....", ".....", ".....", " ... "}, ArenaState::PlayerLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardWorld board;
        board.lay(c.rows);
        EXPECT_EQ(board.arena->testOutcome(), c.outcome);
        // getResult reports the tested outcome only while the state is Battle; in Placing it
        // returns Placing unchanged.
        board.arena->state = ArenaState::Battle;
        EXPECT_EQ(board.arena->getResult(), c.outcome);
        board.arena->state = ArenaState::Placing;
        EXPECT_EQ(board.arena->getResult(), ArenaState::Placing);
    }
}

// ---- The character's side ----

TEST(Board, PlacementPrefersCreaturesOfTheCharactersRankAndSkipsTakenCells) {
    // The character's side fills column x = -2, which has exactly three cells (y = -1, 0, 1), so
    // at most three of the five creatures are placed.
    struct Case {
        const char* name;
        int minimumRank;
        bool middleTaken;
        int placed;
    } cases[] = {
        {"two of rank 2 or more", 2, false, 3},
        {"none of rank 4", 4, false, 3},
        {"the middle cell taken", 2, true, 2},
    };
    for (const Case& c : cases)
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            BoardWorld board;
            lumtar::srand(seed);
            std::vector<Creature*> team;
            // Two of these ranks (2.5 and 3.0) reach 2 and none reaches 4, yet rank 4 still places
            // three.
            for (float rank : {0.0f, 2.5f, 1.0f, 3.0f, 1.9f}) team.push_back(board.make(2, 3, rank));
            Creature* blocker = nullptr;
            if (c.middleTaken) {
                blocker = board.make(1, 3);
                // The player's blocker takes the middle cell (-2,0), so only two cells are left.
                board.arena->placeCreature(Point(-2, 0), blocker);
                board.world.addObject(blocker);
            }
            board.placement.placeTeam(board.arena, team, c.minimumRank);
            board.world.flush();
            // placeTeam removes the creatures it fields from team, so what is left is handed to
            // spare for deletion.
            board.spare = team; // what stays off the board is deleted with the board
            EXPECT_EQ(int(team.size()), 5 - c.placed);
            EXPECT_EQ(int(board.placement.tiles.size()), c.placed);
            std::vector<Creature*> fielded;
            for (const Point& p : board.placement.tiles) {
                EXPECT_EQ(p.x, -2);
                Creature* creature = board.at(p.x, p.y);
                ASSERT_NE(creature, nullptr);
                EXPECT_EQ(creature->team, 2);
                // placeTeam adds each fielded creature to the world itself.
                EXPECT_EQ(creature->getWorld(), &board.world);
                fielded.push_back(creature);
            }
            if (blocker) {
                EXPECT_EQ(board.at(-2, 0), blocker);
            }
            // Those of the rank come first.
            if (c.minimumRank == 2) {
                EXPECT_GE(fielded[0]->rank, 2);
                EXPECT_GE(fielded[1]->rank, 2);
                if (c.placed == 3) {
                    EXPECT_LT(fielded[2]->rank, 2);
                }
            }
        }
}

// In the first case the O at (0,0) has players at (1,1), direction 2, and (-1,0), direction 5, so
// it hits (1,1) whatever the seed. In the second case, from (-2,-1) only (-1,-1) is open; every
// other neighbour is off the board or holds a down creature.
TEST(Board, TheCharacterAttacksTheFirstNeighbourElseMovesWhereItCan) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        const char* printed;
        Point listed; // the character's creature's cell afterwards
    } cases[] = {
        {"two player creatures beside it",
         {"  .  ", ".....", ".PO..", "...P.", " ... "},
         "AI hit (0,0) - (1,1)\n",
         {0, 0}},
        {"boxed in but for one cell",
         {"  .  ", "O..P.", "op...", ".....", " ... "},
         "AI move (-2,-1) - (-1,-1)\n",
         {-1, -1}},
    };
    for (const Case& c : cases)
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            BoardWorld board;
            board.lay(c.rows);
            lumtar::srand(seed);
            test::CaptureStdout capture;
            board.placement.takeTurn();
            EXPECT_EQ(capture.stop(), c.printed);
            // The list entry follows the creature to the cell it moved to.
            ASSERT_FALSE(board.placement.tiles.empty()); // the creature that acted is listed first
            EXPECT_EQ(board.placement.tiles[0].x, c.listed.x);
            EXPECT_EQ(board.placement.tiles[0].y, c.listed.y);
            EXPECT_NE(board.at(c.listed.x, c.listed.y), nullptr);
        }
}

// Three of the character's creatures at x = -2; with seed 7 it is the one at (-2,1) that keeps
// moving, and the expected text pins the exact sequence of draws.
TEST(Board, SeededTurnsFollowTheDraws) {
    BoardWorld board;
    Arena* arena = board.arena;
    board.lay({"  .  ", "O...P", "O...P", "O...P", " ... "});
    lumtar::srand(7);
    test::CaptureStdout capture;
    for (int turn = 0; turn < 4; ++turn) {
        board.placement.takeTurn();
        for (const ArenaTile& tile : arena->getTiles())
            if (Creature* creature = tile.creature.get()) creature->stop(); // the walk is not stepped here
    }
    EXPECT_EQ(capture.stop(), "AI move (-2,1) - (-1,2)\n"
                              "AI move (-1,2) - (-1,1)\n"
                              "AI move (-1,1) - (-2,1)\n"
                              "AI move (-2,1) - (-1,2)\n");
    // The mover's entry, third in the laid order, ends at its last cell (-1,2).
    EXPECT_EQ(board.placement.tiles[2].x, -1);
    EXPECT_EQ(board.placement.tiles[2].y, 2);
    EXPECT_NE(board.at(-1, 2), nullptr);
}

// A list gone stale (cells emptied, a cell the player took) around a creature boxed in by down creatures:
// the turn ends at once, with nothing to do, and neither the search nor a turn allocates.
TEST(Board, AStaleBoxedInListPassesQuicklyWithoutAllocating) {
    BoardWorld board;
    Arena* arena = board.arena;
    TeamPlacement& placement = board.placement;
    // The O at (-2,-1) has only down creatures at (-1,-1), (-1,0) and (-2,0), and its other
    // neighbours are off the board; the list also gets an empty cell and the player's cell (2,1).
    board.lay({"  .  ", "Oo..P", "oo...", "....P", " ... "});
    placement.tiles.push_back(Point(0, 0));
    placement.tiles.push_back(Point(2, 1));
    // The living O still counts, so the side is not all down.
    EXPECT_FALSE(placement.allDown());
    arena->state = ArenaState::Battle;
    test::CaptureStdout capture;
    // The counter starts after the capture is set up, and its value is read before stop() builds
    // the captured string, so neither is counted.
    test::AllocationCount allocations;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        lumtar::srand(seed);
        placement.takeTurn();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(arena->testOutcome(), ArenaState::Stalemate);
    EXPECT_EQ(allocations.value(), 0u);
    EXPECT_EQ(capture.stop(), "");
    EXPECT_LT(elapsed, std::chrono::milliseconds(10)); // ten turns
    EXPECT_NE(board.at(-2, -1), nullptr);

    // Drowned in stale entries, the draws run out: the turn takes the one move there is.
    Creature* wall = board.arena->removeCreature(Point(-1, 0));
    board.spare.push_back(wall);
    board.world.removeObject(wall, false);
    board.world.flush();
    // The 2000 stale entries of an empty cell come ahead of nothing useful, yet the turn still
    // finds the move.
    placement.tiles.insert(placement.tiles.end(), 2000, Point(0, 0));
    lumtar::srand(1);
    test::CaptureStdout moved;
    placement.takeTurn();
    EXPECT_EQ(moved.stop(), "AI move (-2,-1) - (-1,0)\n");
    EXPECT_NE(board.at(-1, 0), nullptr);

    // With the only living creature down, everything listed is down.
    board.at(-1, 0)->health = 0;
    EXPECT_TRUE(placement.allDown());
}

// A busy board's record: its state and, per creature, the tile, heading and team. Reading takes only empty
// cells of the board and states of a busy arena; with no character bound the board is read all the same,
// and a reset with nobody to take the creatures clears it.
TEST(Board, RecordsOfABusyBoard) {
    BoardWorld board;
    board.lay({"  .  ", "O...P", "o....", "O...p", " ... "});
    board.arena->state = ArenaState::PlayerWon;
    // The quaternion (cos 0.4, 0, sin 0.4, 0) turns 2 * 0.4 = 0.8 radians about the vertical,
    // which is the yaw read back below.
    board.at(-2, -1)->setOrientation(Quaternion(std::cos(0.4f), 0, std::sin(0.4f), 0));
    const script::Variable record = board.arena->writeRecord();
    // A PlayerWon state is written as 3.
    EXPECT_EQ(record.getMember("state").asInt(), 3);
    const script::Variable& list = record.getMember("tile");
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.getElement(0).getMember("index").asInt(), board::tileIndex(Point(-2, -1)));
    EXPECT_NEAR(list.getElement(0).getMember("yaw").asFloat(), 0.8f, 1e-5f);
    EXPECT_EQ(list.getElement(0).getMember("team").asInt(), 2);
    EXPECT_EQ(list.getElement(1).getMember("team").asInt(), 1);
    // A creature at full health is recorded by name alone; the down o in element 2 carries a
    // trailing 0.
    EXPECT_EQ(list.getElement(0).getMember("creature").plainText(), "[\"pup\"]");
    EXPECT_EQ(list.getElement(2).getMember("creature").plainText(), "[\"pup\", null, 0]");

    BoardWorld other;
    // Out-of-range states make readRecord fail and leave the other arena Idle.
    for (int bad : {0, 7, -1}) {
        script::Variable wrong = script::Variable::copy(record, 8);
        wrong.getOrCreateMember("state").setInt(bad);
        EXPECT_FALSE(other.arena->readRecord(wrong)) << bad;
        EXPECT_EQ(other.arena->state, ArenaState::Idle);
    }
    script::Variable extra = script::Variable::copy(record, 8);
    // The appended entries point at fillers, past the end, at -1 and at a cell already in the
    // record; the read still succeeds, and none of them adds a creature.
    for (int index : {1, 2, 18, 22, -1, board::tileIndex(Point(-2, -1))}) {
        script::Variable element = script::Variable::copy(list.getElement(0), 4);
        element.getOrCreateMember("index").setInt(index);
        extra.getMember("tile").append(element);
    }
    ASSERT_TRUE(other.arena->readRecord(extra));
    other.world.flush();
    EXPECT_EQ(other.arena->state, ArenaState::PlayerWon);
    EXPECT_EQ(other.world.getObjects().size(), 6u); // the arena and five creatures
    for (const ArenaTile& tile : board.arena->getTiles()) {
        const Creature* was = tile.creature.get();
        const Creature* is = other.arena->getTile(tile.coord)->creature.get();
        ASSERT_EQ(was == nullptr, is == nullptr) << tile.coord.x << "," << tile.coord.y;
        if (!was) continue;
        EXPECT_EQ(is->team, was->team);
        EXPECT_EQ(is->health, was->health);
        // The absolute dot product is taken because q and -q are the same rotation.
        EXPECT_NEAR(std::fabs(dot(is->getOrientation(), was->getOrientation())), 1, 1e-6f);
    }

    // Collected twice, each creature of the character is listed once.
    other.placement.collect(other.arena);
    other.placement.collect(other.arena);
    EXPECT_EQ(other.placement.tiles.size(), 3u);

    // Resetting with nobody to take the creatures removes them all, leaving only the arena in the
    // world.
    other.arena->reset(nullptr);
    other.world.flush();
    EXPECT_EQ(other.arena->state, ArenaState::Idle);
    EXPECT_EQ(other.world.getObjects().size(), 1u);
    EXPECT_EQ(other.arena->countCreatures(2), 0);
}

} // namespace
