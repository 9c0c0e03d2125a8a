#pragma once
// A character's side of a battle: the cells of its creatures on the arena, how it fields them when it
// arrives, and its turn. One per character, made empty with it.
//
// The turn draws one of its living creatures at random: it attacks the first player creature beside it in
// neighbour order, else it tries one random direction; a blocked direction starts the draw again. A board
// where the draws can hardly succeed (a stale list, creatures boxed in) does not hold the game up: after a
// bounded number of draws the turn picks among the moves that are possible, or passes. Random choices use
// the engine's rand.

#include "lumtar/core/math.h"

#include <vector>

class Arena;
class Creature;

class TeamPlacement {
public:
    // How many draws a turn makes before it looks for a possible move itself.
    static constexpr int MaxDraws = 64;

    // Fields up to three creatures of the team on column -2, preferring those whose whole rank is at
    // least the minimum; they leave the team for the arena's world. Cells already taken are left out.
    void placeTeam(Arena* arena, std::vector<Creature*>& team, int minimumRank);
    // One creature of the team onto the next placement cell (its index in the team).
    void placeOne(std::vector<Creature*>& team, size_t index);
    // The character's turn: an attack or a move of one of its living creatures, or nothing.
    void takeTurn();
    // Whether no listed cell holds a living creature of the character; false before placing.
    bool allDown() const;
    void clear();
    // The cells of the arena's team-2 creatures, in tile order, in place of the list.
    void collect(Arena* arena);

    Arena* arena = nullptr;
    std::vector<lumtar::Point> tiles;

private:
    // The creature of the character on a listed cell when it is living.
    Creature* livingAt(lumtar::Point c) const;
    // Attacks from the cell when a living player creature stands beside it.
    bool attackFrom(lumtar::Point p);
    void moveFrom(size_t listed, lumtar::Point to);
    // The turn when the draws kept failing: an attack, else one of the possible moves; false for none.
    bool chooseFeasible();

    int placed = 0;
};
