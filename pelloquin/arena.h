#pragma once
// An arena: the hexagonal battle board of radius 2 (19 cells) on which the player's creatures fight a
// character's. The character binds itself to a free arena, walks over and puts its creatures on column -2;
// the player drops up to three on column 2, selects one and orders moves to an adjacent empty cell or
// attacks on an adjacent opponent. Each order plays out; once every creature on the board stands still the
// outcome is tested and the character takes its turn (teamplacement.h). Coloured hexagon markers show the
// selection, where it may go and the pointer's cell. After the battle the winner's prize is settled, and
// when the player walks more than 2 units away from a finished board the character takes what is left on
// it, every creature in the world heals a little and the arena is free again.
//
// Board coordinates are (x column, y row): the cells with |x| <= 2, |y| <= 2, |x| + |y| != 4 and not
// (y = -2, |x| = 1). Columns are flat-topped hexagon columns; odd columns sit half a row towards -y. The
// tile list is indexed directly by 5 y + x + 10; three entries of it are fillers that are not cells.
//
// The arena does not own the creatures on its board: its object world does. Tiles watch them, so a
// creature deleted by its world leaves its tile empty.

#include "lumtar/core/math.h"
#include "lumtar/render/object.h"

#include "watch.h"

#include <vector>

namespace lumtar {
class DrawableMesh;
class Mesh;
} // namespace lumtar

class Creature;
class InfoPlateManager;
class NPC;

enum class ArenaState : int {
    Idle = 0,       // free, no character
    Placing = 1,    // the character walks over and places; the player drops creatures on column 2
    Battle = 2,     // turns alternate
    PlayerWon = 3,  // the player may take one opponent creature as its prize
    PlayerLost = 4, // the player takes its creatures back; the last one left is forfeited
    Stalemate = 5,  // no prize; the player takes its creatures back
    Finished = 6,   // the board holds only the character's creatures
};

struct ArenaTile {
    lumtar::Point coord;
    bool valid = false;
    Watch<Creature> creature;
};

// A highlight marker: a hexagon drawable on the arena's node and the colour its shader reads as "custom".
struct TileMarker {
    lumtar::DrawableMesh* drawable = nullptr;
    float colour[4] = {};
};

// The rules of the board itself.
namespace board {

constexpr int TileCount = 22;
constexpr float CellRadius = 0.12f;
constexpr float Sqrt3 = 1.7320508f;

// Whether (x, y) is one of the 19 cells.
bool isCell(lumtar::Point c);
// The index of a cell in the tile list: 5 y + x + 10.
inline int tileIndex(lumtar::Point c) { return 5 * c.y + c.x + 10; }
// The neighbour of a cell in direction 0 to 5, in the order (0, -1), (1, 0), (1, 1), (0, 1), (-1, 1),
// (-1, 0), one row less for the side neighbours of an odd column. Not necessarily a cell.
lumtar::Point neighbour(lumtar::Point c, int direction);
// Hex distance between two cells.
int distance(lumtar::Point a, lumtar::Point b);
// A cell's centre in the arena's frame, at the height given.
lumtar::vec3 centre(lumtar::Point c, float height = 0);

} // namespace board

class Arena : public lumtar::Object {
public:
    LUMTAR_OBJECT_TYPE(Arena, lumtar::Object)

    // Info plates of the creatures placed on it come from the manager. Not enabled: the world does not
    // update the arena until a character binds itself.
    explicit Arena(InfoPlateManager* plates);
    ~Arena() override;

    // The cell's tile, or a shared read-only invalid tile off the board.
    const ArenaTile* getTile(lumtar::Point c) const;
    // The tile under a pointer ray coming down onto the board from within 2 units, else the invalid tile.
    const ArenaTile* pickTile(const lumtar::vec3& origin, const lumtar::vec3& direction);

    // The pointer's cell, every frame before the world update, so its colour wins in that frame.
    void highlightHover(const ArenaTile* tile);
    // The player's click: selects an own creature, or orders the selection to move or attack.
    void clickTile(const ArenaTile* tile);
    // Puts the creature on an empty cell, facing the other side, with an info plate; the caller sets its
    // team and adds it to the world. False, changing nothing, for a cell off the board or taken.
    bool placeCreature(lumtar::Point c, Creature* creature);
    // Walks the creature of a tile to an empty cell. False, changing nothing, for a cell off the board or
    // taken, or a tile without a living creature.
    bool moveCreature(const ArenaTile* from, lumtar::Point to);
    // Empties a cell: the creature the player lifts off the board; null when the cell held none.
    Creature* removeCreature(lumtar::Point c);
    // After the creature (or none) was lifted off the board: the prize, the forfeit and the end.
    void settleAfterBattle(Creature* taken);
    // The character takes the creatures left on the board and walks home; every creature heals by 1.
    void reset(NPC* character);
    // Binds a character (Placing, enabled) or frees the arena (null: Idle, not enabled).
    void setOpponent(NPC* character);
    // The number of creatures of the team on the board.
    int countCreatures(int team) const;
    // Shows a marker in the colour (0xRRGGBB) over the tile for this frame.
    void highlightTile(const ArenaTile* tile, int colour, float alpha);
    // Whether no creature on the board moves or attacks.
    bool isIdle() const;
    // The outcome test while the battle runs, else the state.
    ArenaState getResult() const;
    // Battle, PlayerWon, PlayerLost or Stalemate for the board as it stands (teamplacement.cpp).
    ArenaState testOutcome() const;

    void update(float dt) override;

    // The record of a busy arena: "state" and, for each tile with a creature, an element of "tile".
    script::Variable writeRecord() const;
    // Restores a busy board and enables the arena; false (reading nothing) for a state outside Placing
    // to Finished. Entries off the board, on a taken cell or of an owner other than 1 or 2 are skipped.
    bool readRecord(const script::Variable& record);

    const std::vector<ArenaTile>& getTiles() const { return tiles; }
    const std::vector<TileMarker>& getMarkers() const { return markers; }
    // The hexagon shared by every arena's markers, made on first use.
    static lumtar::Mesh* markerMesh();

    const ArenaTile* selected = nullptr;
    bool playerTurn = true;
    InfoPlateManager* plates;
    NPC* npc = nullptr;
    Watch<Creature> actingCreature;
    ArenaState state = ArenaState::Idle;
    bool settled = false;

private:
    ArenaTile* tileAt(lumtar::Point c);
    // The creature on a tile when it is living.
    static Creature* living(const ArenaTile* tile);
    // The arena's world matrix applied to a cell's centre.
    lumtar::vec3 worldCentre(lumtar::Point c, float height);
    void tellCharacter();
    void hideMarkers();
    void highlightBoard();

    std::vector<ArenaTile> tiles;
    std::vector<TileMarker> markers;
    bool markersStale = true; // the shown markers belong to an earlier frame
};
