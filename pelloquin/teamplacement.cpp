/*
 * Decides how a battle stands and plays the character's side of it. Arena::testOutcome counts
 * creatures by team and, once three or more are down, searches the board for an open path from a
 * player creature to an opponent. TeamPlacement puts up to three of a team on the cells (-2, -1),
 * (-2, 0) and (-2, 1) and lists each placed cell in tiles. takeTurn draws from those cells,
 * attacking a neighbouring player creature or stepping to a free cell. moveFrom keeps tiles in
 * step with the board, and collect rebuilds tiles from the team-2 creatures on a board.
 */
#include "teamplacement.h"

#include "lumtar/core/random.h"

#include "arena.h"
#include "creature.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

using lumtar::Point;

namespace {

bool isLiving(const Creature* creature) { return creature && creature->health > 0; }

} // namespace

// ---- The outcome ----

ArenaState Arena::testOutcome() const {
    // A board without tiles counts as lost for the player.
    if (tiles.empty()) return ArenaState::PlayerLost;
    int down = 0, players = 0, others = 0;
    for (const ArenaTile& tile : tiles) {
        const Creature* creature = tile.creature.get();
        if (!creature) continue;
        if (creature->health <= 0)
            ++down;
        else if (creature->team == 1)
            ++players;
        else
            ++others;
    }
    // Example: 2 living player creatures and 0 living others give PlayerWon; 1 living other with
    // only 2 down stays Battle without any search.
    if (players == 0) return ArenaState::PlayerLost;
    if (others == 0) return ArenaState::PlayerWon;
    if (down < 3) return ArenaState::Battle;

    // Can any living player creature reach a living opponent through empty cells? Down creatures and
    // the player's own block the way.
    Point queue[board::TileCount];
    for (const ArenaTile& start : tiles) {
        const Creature* creature = start.creature.get();
        if (!isLiving(creature) || creature->team != 1) continue;
        // The visited set is a bitmask of tile indices, so the search needs every index below 32;
        // each starting creature gets a fresh mask.
        uint32_t visited = 1u << board::tileIndex(start.coord);
        int head = 0, count = 0;
        queue[count++] = start.coord;
        while (head < count) {
            const Point p = queue[head++];
            for (int d = 0; d < 6; ++d) {
                const Point n = board::neighbour(p, d);
                if (!board::isCell(n)) continue;
                const int index = board::tileIndex(n);
                const Creature* there = tiles[size_t(index)].creature.get();
                // An opponent next to any reached cell ends the search at once; occupied cells are
                // marked but only empty ones are queued, so paths run through empty cells alone.
                if (isLiving(there) && there->team != 1) return ArenaState::Battle;
                if (visited & (1u << index)) continue;
                visited |= 1u << index;
                if (!there) queue[count++] = n; // each cell once: never more than the board
            }
        }
    }
    return ArenaState::Stalemate;
}

// ---- Placing ----

void TeamPlacement::placeTeam(Arena* onto, std::vector<Creature*>& team, int minimumRank) {
    arena = onto;
    tiles.clear();
    placed = 0;
    // placed and tiles are reset before this check, so a call without an arena or a world places
    // nothing.
    if (!arena || !arena->getWorld()) return;
    std::vector<Creature*> candidates;
    for (Creature* creature : team)
        if (std::floor(creature->rank) >= float(minimumRank)) candidates.push_back(creature);
    while (placed < 3 && !team.empty()) {
        // A cell somebody already took is left out; nothing is drawn for it.
        if (arena->getTile(Point(-2, placed - 1))->creature) {
            // placed counts cells handled, not creatures placed, so the loop stops after three
            // cells even when cells were taken or a placement failed.
            ++placed;
            continue;
        }
        size_t index;
        if (!candidates.empty()) {
            const size_t drawn = size_t(lumtar::rand()) % candidates.size();
            Creature* chosen = candidates[drawn];
            // The drawn candidate is removed by moving the last one into its place, and its index
            // in team is searched for, because placeOne reorders team.
            candidates[drawn] = candidates.back();
            candidates.pop_back();
            index = 0;
            while (team[index] != chosen) ++index;
        } else {
            index = size_t(lumtar::rand()) % team.size();
        }
        placeOne(team, index);
    }
}

void TeamPlacement::placeOne(std::vector<Creature*>& team, size_t index) {
    Creature* creature = team[index];
    const Point cell(-2, placed - 1);
    ++placed;
    // A failed placement still uses up the cell, since placed was raised before it.
    if (!arena->placeCreature(cell, creature)) return; // it stays in the team
    // Removes the creature by moving the last team member into its slot; the team's order is not
    // kept.
    team[index] = team.back();
    team.pop_back();
    creature->team = 2;
    arena->getWorld()->addObject(creature);
    tiles.push_back(cell);
}

// ---- The turn ----

Creature* TeamPlacement::livingAt(Point c) const {
    Creature* creature = arena->getTile(c)->creature.get();
    return isLiving(creature) && creature->team == 2 ? creature : nullptr;
}

bool TeamPlacement::allDown() const {
    if (!arena) return false;
    for (const Point& p : tiles)
        if (livingAt(p)) return false;
    return true;
}

bool TeamPlacement::attackFrom(Point p) {
    for (int d = 0; d < 6; ++d) {
        const Point n = board::neighbour(p, d);
        Creature* target = arena->getTile(n)->creature.get();
        if (!isLiving(target) || target->team != 1) continue;
        std::printf("AI hit (%d,%d) - (%d,%d)\n", p.x, p.y, n.x, n.y);
        // livingAt(p) is not null here: both callers pass only cells they have already checked
        // with livingAt.
        livingAt(p)->attack(target);
        return true;
    }
    return false;
}

void TeamPlacement::moveFrom(size_t listed, Point to) {
    const Point from = tiles[listed];
    std::printf("AI move (%d,%d) - (%d,%d)\n", from.x, from.y, to.x, to.y);
    // tiles takes the new cell before the board move, so the listed index keeps pointing at the
    // same creature.
    tiles[listed] = to;
    arena->moveCreature(arena->getTile(from), to);
}

void TeamPlacement::takeTurn() {
    if (allDown()) return;
    // A try is spent on a cell without a living team-2 creature, or on a step to an invalid or
    // occupied tile; an attack or a move ends the turn. If all MaxDraws tries fail, chooseFeasible
    // looks at every option.
    for (int draw = 0; draw < MaxDraws; ++draw) {
        const size_t listed = size_t(lumtar::rand()) % tiles.size();
        const Point p = tiles[listed];
        if (!livingAt(p)) continue;
        if (attackFrom(p)) return;
        const Point n = board::neighbour(p, lumtar::rand() % 6);
        const ArenaTile* tile = arena->getTile(n);
        if (!tile->valid || tile->creature) continue;
        moveFrom(listed, n);
        return;
    }
    chooseFeasible();
}

bool TeamPlacement::chooseFeasible() {
    struct Move {
        uint8_t listed, direction;
    };
    Move moves[board::TileCount * 6];
    int count = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Point p = tiles[i];
        if (!livingAt(p)) continue;
        if (attackFrom(p)) return true;
        // Stopping at TileCount keeps i within uint8_t and count within the moves array, which has
        // room for six moves per tile.
        for (int d = 0; d < 6 && i < board::TileCount; ++d) {
            const ArenaTile* tile = arena->getTile(board::neighbour(p, d));
            if (tile->valid && !tile->creature) moves[count++] = {uint8_t(i), uint8_t(d)};
        }
    }
    if (count == 0) return false; // nothing can act: the character passes
    // Each free step of each living creature is equally likely to be chosen.
    const Move chosen = moves[lumtar::rand() % count];
    moveFrom(chosen.listed, board::neighbour(tiles[chosen.listed], chosen.direction));
    return true;
}

void TeamPlacement::clear() {
    arena = nullptr;
    tiles.clear();
    placed = 0;
}

void TeamPlacement::collect(Arena* from) {
    arena = from;
    tiles.clear();
    // The list follows the board's tile order, whatever cells the creatures were placed on; placed
    // is left as it was.
    for (const ArenaTile& tile : from->getTiles())
        if (const Creature* creature = tile.creature.get(); creature && creature->team == 2)
            tiles.push_back(tile.coord);
}
