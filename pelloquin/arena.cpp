/*
 * Runs the hexagonal battle board. Free functions in board turn (column, row) coordinates into
 * cell tests, neighbours, hex distances and positions, and Arena keeps one tile per list index,
 * each watching the creature on it. Player clicks arrive through clickTile, and the character's
 * turns come through update, which waits until every creature on the board stands still, tests the
 * outcome, passes the turn and runs settleAfterBattle once the battle is over. Markers are pooled
 * drawables: the first highlight of each frame hides them all, and they are then handed out in
 * list order. writeRecord and readRecord save and restore the state and the occupied tiles by list
 * index.
 */
#include "arena.h"

#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/render/drawable.h"

#include "creature.h"
#include "motion.h"
#include "npc.h"

#include <cmath>
#include <cstdio>

using lumtar::Matrix;
using lumtar::Point;
using lumtar::Quaternion;
using lumtar::vec3;

// ---- The board ----

namespace board {

// Cuts the 5 by 5 square down to 19 cells: the four corners fail ax + ay != 4, and (-1, -2) and
// (1, -2) fail the last test. For example (1, 2) is a cell, while (2, 2) and (1, -2) are not.
bool isCell(Point c) {
    const int ax = std::abs(c.x), ay = std::abs(c.y);
    return ax <= 2 && ay <= 2 && ax + ay != 4 && !(c.y == -2 && ax == 1);
}

// direction must be 0 to 5, since it indexes offsets. Side moves out of an odd column land one row
// lower because odd columns sit half a row towards -y: from (1, 0), direction 1 gives (2, 0) and
// then (2, -1). c.x & 1 is also 1 for odd negative columns such as -1.
Point neighbour(Point c, int direction) {
    static const Point offsets[6] = {{0, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    const Point o = offsets[direction];
    Point n(c.x + o.x, c.y + o.y);
    if (o.x != 0 && (c.x & 1)) --n.y;
    return n;
}

// Converts both cells to axial (q, r) with q = x and takes the cube distance, the largest of |dq|,
// |dr| and |dq + dr|. (c.x + (c.x > 0)) / 2 is ceil(x / 2) because integer division truncates
// toward zero: 3 gives 2 and -1 gives 0. From (0, 0) to (2, 0): dq = 2, dr = -1, distance 2.
int distance(Point a, Point b) {
    // Axial coordinates: r = y - ceil(x / 2).
    auto row = [](Point c) { return c.y - (c.x + (c.x > 0)) / 2; };
    const int dq = b.x - a.x, dr = row(b) - row(a);
    return std::max(std::max(std::abs(dq), std::abs(dr)), std::abs(dq + dr));
}

// Columns are 1.5 radii apart along x and rows √3 radii apart along z, and an odd column is
// shifted half a row towards -z. With CellRadius 0.12, (1, 0) sits at x = 0.18, z ≈ -0.104. The
// height becomes the y coordinate.
vec3 centre(Point c, float height) {
    const float z = float(c.y) * Sqrt3 * CellRadius - ((c.x & 1) ? Sqrt3 * CellRadius * 0.5f : 0.0f);
    return {float(c.x) * 1.5f * CellRadius, height, z};
}

} // namespace board

namespace {

// What getTile answers off the board. Nothing can change it: tiles are handed out read-only.
const ArenaTile invalidTile{};

// Markers sit this little above the board's plane at the cells' world centres.
constexpr float HighlightHeight = 0.001f;
constexpr float HighlightAlpha = 0.5f;

} // namespace

// ---- Construction ----

Arena::Arena(InfoPlateManager* plates) : Object(script::Variable(), "Arena"), plates(plates) {
    tiles.reserve(board::TileCount);
    // Rows are the outer loop, so cells arrive in increasing tileIndex order and the while loop
    // pads each gap with a default, invalid tile. Gaps fall at 1 and 2 for (1, -2) and (2, -2) and
    // at 18 for (-2, 2), so tiles[tileIndex(c)].coord == c for every cell, and the list ends at 22
    // entries with (1, 2) at index 21.
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
            const Point c(x, y);
            if (!board::isCell(c)) continue;
            while (int(tiles.size()) < board::tileIndex(c)) tiles.emplace_back();
            ArenaTile& tile = tiles.emplace_back();
            tile.coord = c;
            tile.valid = true;
        }
}

// The markers are drawables of the node and go with it; the creatures belong to the world.
Arena::~Arena() = default;

// Built on the first call and shared by every arena afterwards. It is a flat-topped hexagon in the
// xz plane: six triangles fan out from the centre, 3 vertices each, 18 in all. Each vertex is 5
// floats, with the position at byte 0 and the texture coordinate at byte 12. h is R√3/2, the
// distance from the centre to a flat edge, so neighbouring markers meet edge to edge at the
// spacing board::centre uses.
lumtar::Mesh* Arena::markerMesh() {
    static lumtar::Mesh* mesh = [] {
        const float r = board::CellRadius, h = board::CellRadius * board::Sqrt3 * 0.5f;
        const vec3 corners[7] = {{-r / 2, 0, h},  {r / 2, 0, h}, {r, 0, 0},     {r / 2, 0, -h},
                                 {-r / 2, 0, -h}, {-r, 0, 0},    {-r / 2, 0, h}};
        auto* vertices = new lumtar::HardwareVertexBuffer();
        vertices->format.addAttribute(lumtar::VertexAttribute::Position, 3, 0u, "vertex");
        vertices->format.addAttribute(lumtar::VertexAttribute::TexCoord, 2, 12u, "texCoord");
        vertices->vertexSize = 20;
        vertices->vertexCount = 18;
        auto* out = static_cast<float*>(vertices->allocate(18 * 20));
        auto put = [&](const vec3& p, float u, float v) {
            *out++ = p.x, *out++ = p.y, *out++ = p.z, *out++ = u, *out++ = v;
        };
        // corners[6] repeats corners[0] so the sixth triangle closes the fan. u goes round from 0
        // to 1, and v runs from 0 at the centre to 1 at the rim.
        for (int i = 0; i < 6; ++i) {
            put(vec3(0, 0, 0), (float(i) + 0.5f) / 6, 0);
            put(corners[i], float(i) / 6, 1);
            put(corners[i + 1], float(i + 1) / 6, 1);
        }
        auto* made = new lumtar::Mesh();
        made->addReference();
        made->setVertexBuffer(vertices);
        made->calculateBounds();
        return made;
    }();
    return mesh;
}

// ---- Tiles ----

const ArenaTile* Arena::getTile(Point c) const {
    // Off the board, the shared invalidTile answers with valid false, so callers can read
    // tile->valid without a null test.
    return board::isCell(c) ? &tiles[size_t(board::tileIndex(c))] : &invalidTile;
}

// Writable counterpart of getTile for the arena's own changes; it gives null off the board.
ArenaTile* Arena::tileAt(Point c) { return board::isCell(c) ? &tiles[size_t(board::tileIndex(c))] : nullptr; }

// Null for a null tile, an empty tile or a creature at 0 health or below.
Creature* Arena::living(const ArenaTile* tile) {
    Creature* creature = tile ? tile->creature.get() : nullptr;
    return creature && creature->health > 0 ? creature : nullptr;
}

vec3 Arena::worldCentre(Point c, float height) {
    return getWorldTransform().transformPoint(board::centre(c, height));
}

// Intersects the ray with the plane spanned by the world matrix's x and z axes, takes the hit
// point's local x and z, and rounds them to the nearest hexagon with the flat-topped axial formula
// and cube rounding. A ray starting more than 2 units from the arena's origin picks nothing.
const ArenaTile* Arena::pickTile(const vec3& origin, const vec3& direction) {
    const Matrix& m = getWorldTransform();
    const vec3 t = m.getTranslation();
    const vec3 fromArena = origin - t;
    if (dot(fromArena, fromArena) > 4) return &invalidTile;
    const vec3 axisX(m[0], m[1], m[2]), axisY(m[4], m[5], m[6]), axisZ(m[8], m[9], m[10]);
    const float den = dot(axisY, direction);
    const float along = -dot(axisY, fromArena) / den;
    // den < 0 means the ray heads against the arena's up axis, down onto it, and along >= 0 means
    // the plane lies ahead. A ray parallel to the plane has den 0 and fails; the negated form also
    // refuses a NaN along.
    if (!(along >= 0 && den < 0)) return &invalidTile;
    const float lx = dot(axisX, fromArena) + dot(axisX, direction) * along;
    const float lz = dot(axisZ, fromArena) + dot(axisZ, direction) * along;
    // A ray grazing the plane meets it far away (or nowhere a float can say): off the board, and kept
    // away from the rounding below, whose numbers must fit an int.
    if (!(std::fabs(lx) < 1 && std::fabs(lz) < 1)) return &invalidTile;
    const float q = float((2.0 / 3.0 * lx) / board::CellRadius);
    const float r = float((double(lz) * 0.57735026 - double(lx) / 3) / board::CellRadius);
    const float s = -q - r;
    // Rounds the cube coordinates (q, r, s), which satisfy q + r + s = 0, to the nearest hexagon.
    // For the centre of (1, 0), lx = 0.18 and lz ≈ -0.104 give q ≈ 1, r ≈ -1, s ≈ 0, and the floor
    // differences give qi = round((1 + 2) / 3) = 1 and ri = round((-2 - 1) / 3) = -1.
    const int qi = int(std::round((std::floor(q - s) - std::floor(r - q)) / 3));
    const int ri = int(std::round((std::floor(r - q) - std::floor(s - r)) / 3));
    // Converts back from axial to board coordinates with y = r + ceil(q / 2), the inverse of the
    // row in board::distance: qi = 1, ri = -1 gives (1, 0). A result off the board comes back as
    // the invalid tile through getTile.
    return getTile(Point(qi, ri + int(std::ceil(float(qi) * 0.5f))));
}

// ---- Creatures on the board ----

bool Arena::placeCreature(Point c, Creature* creature) {
    ArenaTile* tile = tileAt(c);
    // A null creature, a cell off the board or a taken cell changes nothing.
    if (!tile || tile->creature || !creature) return false;
    tile->creature = creature;
    // The position is the arena's position plus the cell's offset from board::centre. The info
    // plate comes from the arena's manager.
    creature->setPosition(getPosition() + board::centre(c));
    creature->createInfoPlate(plates);
    // The quaternion's x component flips sign between columns above 0 and the rest, so the two
    // sides get opposite orientations.
    const float m = c.x > 0 ? -0.707107f : 0.707107f;
    creature->setOrientation(getOrientation() * Quaternion(m, 0, 0.707107f, 0));
    return true;
}

bool Arena::moveCreature(const ArenaTile* from, Point to) {
    ArenaTile* target = tileAt(to);
    // from may be the read-only invalid tile or any const tile, so the writable tile is looked up
    // again by its coordinate.
    ArenaTile* source = from && from->valid ? tileAt(from->coord) : nullptr;
    Creature* creature = source ? living(source) : nullptr;
    // A move onto the creature's own cell fails here because the target is taken.
    if (!target || target->creature || !creature) return false;
    // actingCreature watches the mover until update next finds the board idle.
    actingCreature = creature;
    creature->moveTo(worldCentre(to, 0));
    // The tiles change hands as soon as the walk is ordered, while the creature is still on its
    // way.
    target->creature = creature;
    source->creature = nullptr;
    return true;
}

// Only the tile lets go: the creature stays in its world and is handed to the caller. A selection
// on that tile is dropped so it cannot point at an empty cell.
Creature* Arena::removeCreature(Point c) {
    ArenaTile* tile = tileAt(c);
    if (!tile) return nullptr;
    Creature* creature = tile->creature.get();
    tile->creature = nullptr;
    if (selected == tile) selected = nullptr;
    return creature;
}

// Downed creatures count too: only the team is compared.
int Arena::countCreatures(int team) const {
    int count = 0;
    for (const ArenaTile& tile : tiles)
        if (const Creature* creature = tile.creature.get()) count += creature->team == team;
    return count;
}

// Every creature on the board is checked, downed ones included; an empty board is idle.
bool Arena::isIdle() const {
    for (const ArenaTile& tile : tiles)
        if (const Creature* creature = tile.creature.get())
            if (creature->action != CreatureAction::Idle) return false;
    return true;
}

// During Battle the stored state changes only when the board settles, so the board is tested
// afresh here.
ArenaState Arena::getResult() const { return state == ArenaState::Battle ? testOutcome() : state; }

// ---- The player's orders ----

void Arena::clickTile(const ArenaTile* tile) {
    // Only Placing and Battle accept clicks, and only on real cells.
    if ((state != ArenaState::Placing && state != ArenaState::Battle) || !tile || !tile->valid) return;
    // While placing, orders wait for the character's creatures.
    const bool canAct = state == ArenaState::Battle || (npc && npc->placement.arena);
    Creature* clicked = tile->creature.get();
    // Clicking a living team-1 creature selects it even when no order can follow yet.
    if (clicked && clicked->team == 1 && clicked->health > 0) {
        selected = tile;
        std::printf("Select (%d %d) %s\n", tile->coord.x, tile->coord.y, clicked->getName());
    }
    // Orders need a selection, a character ready to play (canAct) and a settled board, so a click
    // while an order still plays out only changes the selection.
    if (!selected || !canAct || !settled) return;
    // Only the six neighbours qualify. Distance 0, the selection itself, holds the player's own
    // creature and stops at the team test below.
    if (board::distance(selected->coord, tile->coord) > 1) return;
    Creature* own = selected->creature.get();
    if (!own) return;
    if (clicked) {
        // Sides are judged by being team 1 or not, and a downed opponent cannot be attacked.
        if ((clicked->team == 1) == (own->team == 1) || clicked->health <= 0) return;
        own->attack(clicked);
        actingCreature = own;
    } else {
        // A refused move (a selection that went down meanwhile) is no order: the turn stays.
        if (!moveCreature(selected, tile->coord)) return;
        selected = tile;
        // The first move made during Placing starts the battle.
        if (state == ArenaState::Placing) state = ArenaState::Battle;
    }
    // An order ends the player's turn, and update hands the character its turn once the board
    // settles again.
    playerTurn = false;
    settled = false;
}

void Arena::setOpponent(NPC* character) {
    npc = character;
    // The player moves first. A null character makes the arena Idle and stops the world updating
    // it.
    playerTurn = true;
    state = character ? ArenaState::Placing : ArenaState::Idle;
    setEnabled(character != nullptr);
}

void Arena::tellCharacter() {
    if (npc) npc->onArenaState();
}

void Arena::settleAfterBattle(Creature* taken) {
    // Taking a non-player creature, the prize of PlayerWon, ends in Stalemate. In PlayerLost, a
    // single remaining player creature turns team 2. With two left, nothing happens until the
    // player lifts one; then the second is forfeited and team 1's count falls to 0. States other
    // than Stalemate and Finished, such as PlayerWon still waiting for its prize, return at once.
    // Finished comes only when no team-1 creature is left, and the character is told.
    if (taken && taken->team != 1) {
        state = ArenaState::Stalemate; // the prize is taken; the player collects its own creatures
    } else if (state == ArenaState::PlayerLost) {
        // The last player creature left on the board is forfeited.
        Creature* last = nullptr;
        int count = 0;
        for (ArenaTile& tile : tiles)
            if (Creature* creature = tile.creature.get(); creature && creature->team == 1) {
                last = creature;
                ++count;
            }
        if (count == 1) last->team = 2;
    } else if (state != ArenaState::Stalemate && state != ArenaState::Finished) {
        return;
    }
    if (countCreatures(1) == 0) {
        state = ArenaState::Finished;
        tellCharacter();
    }
}

void Arena::reset(NPC* character) {
    lumtar::ObjectWorld* world = getWorld();
    // Each creature on the board goes to the character, or out of its world when there is none.
    // The tile drops it first.
    for (ArenaTile& tile : tiles) {
        Creature* creature = tile.creature.get();
        if (!creature) continue;
        tile.creature = nullptr;
        if (character)
            character->takeCreature(creature);
        else if (creature->getWorld()) // nobody to take it: it goes
            creature->getWorld()->removeObject(creature, true);
    }
    selected = nullptr;
    state = ArenaState::Idle;
    if (character) character->placement.clear();
    // tellCharacter tells npc, so it must run while npc is still set; the bound character hears of
    // Idle before it is cleared.
    tellCharacter();
    npc = nullptr;
    // Every Creature in the world heals by 1, not only the ones that were on the board.
    if (world)
        for (lumtar::Object* object : world->getObjects())
            if (Creature* creature = cast<Creature>(object)) creature->heal(1);
}

// ---- Each update ----

void Arena::update(float) {
    // The board settles only once every creature stands still after an order, so the outcome is
    // tested only then. In a state past Battle, settleAfterBattle runs on each settling: it
    // forfeits the last creature of a lost battle or finishes a stalemate board with no player
    // creature left.
    if (!settled && isIdle()) {
        settled = true;
        if (state == ArenaState::Battle) {
            state = testOutcome();
            // Told once, when the battle ends: a board read back in a later state is not a new result.
            if (state != ArenaState::Battle) tellCharacter();
        }
        if (state > ArenaState::Battle) settleAfterBattle(nullptr);
        actingCreature = nullptr;
    }

    lumtar::ObjectWorld* world = getWorld();
    // A finished board resets when the camera is more than 2 units (squared distance 4) from the
    // arena. reset(npc) hands the remaining creatures to the bound character.
    if (state == ArenaState::Finished && world && world->getCamera()) {
        const vec3 away = world->getCamera()->getPosition() - getPosition();
        if (dot(away, away) > 4) reset(npc);
    }

    if (selected) {
        const Creature* creature = selected->creature.get();
        // A selection is dropped when its creature is gone or down, or when the battle has ended.
        if (!creature || creature->health <= 0 || state > ArenaState::Battle) selected = nullptr;
    }

    // The character's turn runs once the player's order has settled. Without a character the turn
    // simply returns to the player.
    if (!playerTurn && state == ArenaState::Battle && settled) {
        if (npc) npc->placement.takeTurn();
        playerTurn = true;
        settled = false; // the character's order plays out and settles later
    }

    highlightBoard();
    // If nothing was highlighted this frame, not even the hover, the shown markers are still last
    // frame's and get hidden. Setting markersStale afterwards makes the next frame's first
    // highlight hide them all before showing its own.
    if (markersStale) hideMarkers();
    markersStale = true;
}

// ---- Markers ----

void Arena::highlightBoard() {
    // Move and attack targets show only when the player could give an order now: a selection, a
    // started battle or a ready character, the player's turn and a settled board. Empty neighbours
    // get one colour and living opponents another; the player's own creatures and downed ones get
    // none.
    if (selected && (state >= ArenaState::Battle || (npc && npc->placement.arena)) && playerTurn && settled)
        for (int d = 0; d < 6; ++d) {
            const ArenaTile* tile = getTile(board::neighbour(selected->coord, d));
            if (!tile->valid) continue;
            const Creature* creature = tile->creature.get();
            if (!creature)
                highlightTile(tile, 0xA0FFA0, HighlightAlpha);
            else if (creature->team != 1 && creature->health > 0)
                highlightTile(tile, 0xFFA0A0, HighlightAlpha);
        }
    // Shown after the neighbours. A cell keeps its first colour, so a hover colour given earlier
    // in the frame wins.
    if (selected) highlightTile(selected, 0x40FF40, HighlightAlpha);
    // After the battle every occupied cell is marked: the player's creatures in one colour, the
    // others in one of two, depending on whether the player won.
    if (state > ArenaState::Battle)
        for (const ArenaTile& tile : tiles)
            if (const Creature* creature = tile.creature.get())
                highlightTile(&tile,
                              creature->team == 1              ? 0x80FF80
                              : state == ArenaState::PlayerWon ? 0xFFFF80
                                                               : 0xFF8080,
                              HighlightAlpha);
}

void Arena::highlightHover(const ArenaTile* tile) {
    if (!tile || !tile->valid) return;
    // During Placing, column 2, where the player drops creatures, is marked in one colour whatever
    // it holds.
    if (tile->coord.x == 2 && state == ArenaState::Placing) {
        highlightTile(tile, 0x00FF00, HighlightAlpha);
        return;
    }
    // Otherwise the pointer's cell is marked only in Battle or with a selection, in a colour
    // chosen by the cell's creature, its team, its health and the state.
    if (state != ArenaState::Battle && !selected) return;
    const Creature* creature = tile->creature.get();
    int colour;
    if (!creature)
        colour = 0xFFFF00;
    else if (creature->team == 1)
        colour = state < ArenaState::PlayerWon ? 0xFFFF00 : 0x00FF00;
    else if (state > ArenaState::PlayerWon)
        colour = 0xFF0000;
    else
        colour = creature->health <= 0 || state == ArenaState::PlayerWon ? 0xFFFF00 : 0xFF0000;
    highlightTile(tile, colour, HighlightAlpha);
}

void Arena::hideMarkers() {
    for (TileMarker& marker : markers) marker.drawable->setVisible(false);
}

void Arena::highlightTile(const ArenaTile* tile, int colour, float alpha) {
    // The first highlight of a frame hides every marker of the previous frame. The marker's
    // transform is in world space: the arena's orientation plus the cell's world centre lifted by
    // HighlightHeight.
    if (!tile || !tile->valid) return;
    if (markersStale) {
        hideMarkers();
        markersStale = false;
    }
    Matrix transform = Matrix::rotation(getOrientation());
    transform.setTranslation(worldCentre(tile->coord, HighlightHeight));
    // Splits 0xRRGGBB into channels from 0 to 1; for example 0xFF8000 gives 1, about 0.502 and 0.
    const float rgba[4] = {float((colour >> 16) & 0xff) / 255, float((colour >> 8) & 0xff) / 255,
                           float(colour & 0xff) / 255, alpha};
    auto show = [&](TileMarker& marker) {
        for (int i = 0; i < 4; ++i) marker.colour[i] = rgba[i];
        marker.drawable->setTransform(transform);
        marker.drawable->setVisible(true);
    };
    // After a hide-all, markers are shown in list order and new ones are appended, so the visible
    // markers form a prefix. By the time the loop meets a hidden marker, it has compared every
    // visible one with this cell.
    for (TileMarker& marker : markers) {
        if (!marker.drawable->isVisible()) {
            show(marker);
            return;
        }
        // A cell keeps the first colour it was given in a frame.
        if (marker.drawable->getTransform().getTranslation() == transform.getTranslation()) return;
    }
    // Every marker is in use, so the pool grows by one drawable on the arena's node, built on the
    // shared hexagon mesh.
    auto* drawable =
        new lumtar::DrawableMesh(markerMesh(), nullptr, lumtar::getSkinnedMaterial("hex.mat", 0, nullptr), 0);
    attachDrawable(drawable);
    drawable->setTransformSource(nullptr);
    markers.push_back({drawable, {}});
    show(markers.back());
    // The list may have moved: every drawable reads its own marker's colour again.
    for (TileMarker& marker : markers) marker.drawable->setCustom(marker.colour);
}

// ---- Saved state ----

script::Variable Arena::writeRecord() const {
    script::Variable record;
    record.makeObject();
    record.getOrCreateMember("state").setInt(int(state));
    const lumtar::ObjectWorld* world = getWorld();
    const script::Variable& definitions = world ? world->getDefinitions() : script::Variable::null();
    // index is the tile list position with fillers counted, so it equals the cell's tileIndex and
    // readRecord can check it against the list. Downed creatures are written too.
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Creature* creature = tiles[i].creature.get();
        if (!creature) continue;
        const float yaw = heading(creature->getOrientation());
        script::Variable element;
        element.makeObject();
        element.getOrCreateMember("creature") = Creature::writeRecord(creature, definitions);
        element.getOrCreateMember("index").setInt(int(i));
        element.getOrCreateMember("yaw").setFloat(yaw);
        element.getOrCreateMember("team").setInt(creature->team);
        // "tile" is created as an array only by the first occupied tile, so an empty board's
        // record holds just "state".
        script::Variable& list = record.getOrCreateMember("tile");
        if (!list.isArray()) list.setArraySize(0);
        list.append(element);
    }
    return record;
}

bool Arena::readRecord(const script::Variable& record) {
    const int value = record.getMember("state").asInt();
    // Idle and any value outside 1 to 6 are refused before anything changes.
    if (value < int(ArenaState::Placing) || value > int(ArenaState::Finished)) return false;
    getWorldTransform();
    state = ArenaState(value);
    lumtar::ObjectWorld* world = getWorld();
    const script::Variable& list = record.getMember("tile");
    // Without a world no creature is restored, yet the state is taken and true is returned. Cells
    // already holding a creature keep it.
    for (unsigned i = 0; world && i < list.size(); ++i) {
        const script::Variable& element = list.getElement(i);
        const int index = element.getMember("index").asInt();
        // Only cells, and only empty ones: fillers and numbers out of the list are skipped.
        if (index < 0 || index >= int(tiles.size()) || !tiles[size_t(index)].valid) continue;
        ArenaTile& tile = tiles[size_t(index)];
        // A board creature is the player's or the character's; any other owner is no board of ours.
        const int team = element.getMember("team").asInt();
        if (tile.creature || (team != 1 && team != 2)) continue;
        Creature* creature =
            Creature::createFromRecord(world->getDefinitions(), element.getMember("creature"));
        // A kind the definitions do not hold yields no creature, and the entry is skipped.
        if (!creature) continue;
        const float yaw = element.getMember("yaw").asFloat();
        // Placed at the cell's world centre. A yaw that is not finite leaves the new creature's
        // own orientation.
        creature->setPosition(worldCentre(tile.coord, 0));
        if (std::isfinite(yaw)) creature->setOrientation(headingRotation(yaw));
        creature->team = team;
        creature->createInfoPlate(plates);
        tile.creature = creature;
        world->addObject(creature);
    }
    selected = nullptr;
    // A character still on its way has fielded nothing yet: it places its team when it arrives.
    if (npc && (state != ArenaState::Placing || countCreatures(2) > 0)) npc->placement.collect(this);
    playerTurn = true;
    // settled false makes the next update test the board again once everything stands still. A
    // restored Battle gets its outcome that way, and a restored end state gets its
    // settleAfterBattle.
    settled = false;
    // A busy board plays on, also one that no character came back to.
    setEnabled(true);
    return true;
}
