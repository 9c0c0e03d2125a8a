// The world model "siheyuan.lm", The Courtyard: a walled compound of 30 x 30 units drawn from the
// plan below, one character per 1 x 1 cell. Column c covers x from c - 15 to c - 14, row r covers
// z from r - 15 to r - 14 (row 0 is the north wall, -z).
//
// From the front yard (south), where the player starts at (6, 13) facing north, the gate leads
// into the central court with the arena's table; the main hall north of it opens through its door
// pair into the court and through a passage into the back yard, from which the two side yards
// run south. Every walkable cell is floor of the "Navigation" mesh.

#include "content.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace gencontent {

namespace {

// # wall   H hall wall   B building   . paving   " grass   , hall floor   o tree
// g gate opening   h hall door opening   p passage through the hall's back wall
// T the arena's table   1-5 spawn areas (grass)   F W the masters' homes   M the menu board
const char* const Plan[30] = {
    "##############################",               // 0
    "#\"\"1111111\"\"\"\"\"\"\"\"\"\"2222222\"\"#", // 1
    "#\"\"1111111\"\"\"\"\"\"\"\"\"\"2222222\"\"#", // 2
    "#\"\"1111111\"\"\"\"\"\"\"\"\"\"2222222\"\"#", // 3
    "#\"\"\"BBBBBHHHHHppHHHHHBBBBB\"\"\"#",         // 4
    "#\"\"\"BBBBBH,,,,,,,,,,HBBBBB\"\"\"#",         // 5
    "#\"\"\"BBBBBH,,,,,,,W,,HBBBBB\"\"\"#",         // 6
    "#\"\"\"BBBBBH,,,,,,,,,,HBBBBB\"\"\"#",         // 7
    "#\"\"\"BBBBBH,,,,,,,,,,HBBBBB\"\"\"#",         // 8
    "#\"\"\"BBBBBHHHHHhhHHHHHBBBBB\"\"\"#",         // 9
    "#\"\"\"BBBB..............BBBB\"\"\"#",         // 10
    "#333BBBB.o..........o.BBBB444#",               // 11
    "#333BBBB..............BBBB444#",               // 12
    "#333BBBB..............BBBB444#",               // 13
    "#333BBBB..............BBBB444#",               // 14
    "#333BBBB...F..TT......BBBB444#",               // 15
    "#333BBBB......TT......BBBB444#",               // 16
    "#333BBBB..............BBBB444#",               // 17
    "#333BBBB..............BBBB444#",               // 18
    "#\"\"\"BBBB..............BBBB\"\"\"#",         // 19
    "#\"\"\"BBBB.o..........o.BBBB\"\"\"#",         // 20
    "#\"\"\"BBBB..............BBBB\"\"\"#",         // 21
    "####################gg########",               // 22
    "#............................#",               // 23
    "#.55555555...................#",               // 24
    "#.55555555....o..............#",               // 25
    "#.55555555...................#",               // 26
    "#.55555555............M......#",               // 27
    "#............................#",               // 28
    "##############################",               // 29
};
constexpr int Size = 30;

// What lives in the spawn areas, by digit.
const char* const SpawnKinds[5] = {"Sproutle", "Zephyrkit", "Pebbleback", "Brookling", "Cinderpup"};
// More spawners over the whole of an area, each with a creature of its own. The front yard's area
// is the one nearest the start: a spawner releases only out of the player's sight and more than 3
// units away, so with one alone a new player looking around there could wait a minute or more;
// with three, one comes out within the first minute. They follow the five above in the layout, so
// that those keep their numbers in saved games.
struct ExtraSpawner {
    char area;
    const char* name; // after "Spawn.": the kind, and ".2" where the kind has a spawner already
};
const ExtraSpawner ExtraSpawners[] = {{'5', "Sproutle.2"}, {'5', "Brookling.2"}};

// Materials of the scenery.
const char* const Paving = "paving.mat";
const char* const Grass = "grass.mat";
const char* const HallFloor = "floorboards.mat";
const char* const Brick = "brick.mat";
const char* const Tiles = "rooftiles.mat";
// The trees are round: their materials light them per pixel, in these colours.
const char* const Bark = "bark.mat";
const char* const Leaves = "leaves.mat";
const char* const BarkColour = "#5a3d26";
const char* const LeavesColour = "#3f7d3a";
const char* const Timber = "#6e4a2c";
const char* const Lacquer = "#8e2b22";
const char* const BoardPlain = "#e8dcc0";
const char* const BoardPlayer = "#a8c4e8";
const char* const BoardOpponent = "#e8b0a8";

constexpr float WallHeight = 2.6f, HallHeight = 3.2f, BuildingHeight = 3.0f;
constexpr float DoorHeight = 2.25f;

char at(int col, int row) {
    if (col < 0 || row < 0 || col >= Size || row >= Size) return '#';
    return Plan[row][col];
}

bool isWall(char c) { return c == '#' || c == 'H' || c == 'B'; }
bool isWalkable(char c) { return !isWall(c) && c != 'o'; }

float cellX(int col) { return float(col - 15); }
float cellZ(int row) { return float(row - 15); }

struct Rect {
    int col0, row0, col1, row1; // inclusive
    float x0() const { return cellX(col0); }
    float x1() const { return cellX(col1 + 1); }
    float z0() const { return cellZ(row0); }
    float z1() const { return cellZ(row1 + 1); }
    vec3 centre(float y = 0) const { return {(x0() + x1()) / 2, y, (z0() + z1()) / 2}; }
};

// Cells of one class merged greedily into rectangles, row by row from the north-west.
std::vector<Rect> rectangles(const std::function<bool(int col, int row)>& member) {
    bool used[Size][Size] = {};
    std::vector<Rect> result;
    for (int row = 0; row < Size; ++row)
        for (int col = 0; col < Size; ++col) {
            if (used[row][col] || !member(col, row)) continue;
            int end = col;
            while (end + 1 < Size && !used[row][end + 1] && member(end + 1, row)) ++end;
            int bottom = row;
            auto rowFits = [&](int r) {
                for (int c = col; c <= end; ++c)
                    if (used[r][c] || !member(c, r)) return false;
                return true;
            };
            while (bottom + 1 < Size && rowFits(bottom + 1)) ++bottom;
            for (int r = row; r <= bottom; ++r)
                for (int c = col; c <= end; ++c) used[r][c] = true;
            result.push_back({col, row, end, bottom});
        }
    return result;
}

// The one rectangle around every cell of a character.
Rect bounds(char c) {
    Rect r{Size, Size, -1, -1};
    for (int row = 0; row < Size; ++row)
        for (int col = 0; col < Size; ++col)
            if (at(col, row) == c)
                r = {std::min(r.col0, col), std::min(r.row0, row), std::max(r.col1, col),
                     std::max(r.row1, row)};
    return r;
}

// The table under the arena: a square of 1.2 units on the centre of the "T" block.
struct Table {
    vec3 centre;
    float half = 0.6f;
    bool covers(float x, float z) const {
        return std::fabs(x - centre.x) < half && std::fabs(z - centre.z) < half;
    }
};

// The ground each walkable cell shows.
const char* groundOf(int col, int row) {
    switch (at(col, row)) {
    case '"':
    case 'o':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
        return Grass;
    case ',':
    case 'h':
    case 'p':
    case 'W':
        return HallFloor;
    default:
        return Paving;
    }
}

// Meshes of the scenery by material; all of them are named "Courtyard".
class Scenery {
public:
    MeshBuilder& operator[](const char* material) { return meshes[material]; }
    void write(ModelFile& file) {
        for (auto& [material, mesh] : meshes) file.addMesh("Courtyard", material.c_str(), mesh, nullptr);
    }

private:
    std::map<std::string, MeshBuilder> meshes;
};

// A quad wound to face `outside`.
void panel(MeshBuilder& mesh, const vec3& a, const vec3& b, const vec3& c, const vec3& d, const vec3& outside,
           float uvScale) {
    if (lumtar::dot(lumtar::cross(b - a, d - a), outside) < 0)
        mesh.face(a, d, c, b, uvScale);
    else
        mesh.face(a, b, c, d, uvScale);
}

void triangleFacing(MeshBuilder& mesh, const vec3& a, const vec3& b, const vec3& c, const vec3& outside) {
    vec3 n = lumtar::normalise(lumtar::cross(b - a, c - a));
    if (lumtar::dot(n, outside) < 0) return triangleFacing(mesh, a, c, b, outside);
    // Mapped like the walls: 2 units to the texture along the ground and up.
    auto uv = [](const vec3& p) { return vec2((p.x + p.z) / 2, p.y / 2); };
    int ia = mesh.vertex(a, n, uv(a)), ib = mesh.vertex(b, n, uv(b)), ic = mesh.vertex(c, n, uv(c));
    mesh.triangle(ia, ib, ic);
}

// A gable roof over a rectangle of the plan, its ridge along the longer side, seen from above
// and from below the eaves.
void roof(MeshBuilder& tiles, MeshBuilder& brick, float x0, float z0, float x1, float z1, float base) {
    const float eave = 0.35f, rise = 1.4f;
    bool alongX = x1 - x0 >= z1 - z0;
    // Work in (along, across) and map back to (x, z).
    float a0 = alongX ? x0 : z0, a1 = alongX ? x1 : z1, c0 = alongX ? z0 : x0, c1 = alongX ? z1 : x1;
    auto p = [&](float along, float y, float across) {
        return alongX ? vec3(along, y, across) : vec3(across, y, along);
    };
    float mid = (c0 + c1) / 2, top = base + rise;
    float drop = rise * eave / ((c1 - c0) / 2);
    for (int side = 0; side < 2; ++side) {
        float edge = side ? c1 + eave : c0 - eave;
        vec3 outward = p(0, 1, side ? 1.0f : -1.0f);
        vec3 a = p(a0 - eave, base - drop, edge), b = p(a1 + eave, base - drop, edge);
        vec3 c = p(a1 + eave, top, mid), d = p(a0 - eave, top, mid);
        panel(tiles, a, b, c, d, outward, 2);
        panel(tiles, a, b, c, d, -outward, 2);
    }
    for (int end = 0; end < 2; ++end) {
        float along = end ? a1 : a0;
        triangleFacing(brick, p(along, base, c0), p(along, base, c1), p(along, top, mid),
                       p(end ? 1.0f : -1.0f, 0, 0));
    }
}

void writeTextures(Pack& pack) {
    const int n = 64;
    auto shade = [](uint32_t rgb, float f) {
        auto channel = [&](int shift) {
            return uint32_t(std::clamp(float((rgb >> shift) & 255) * f, 0.0f, 255.0f)) << shift;
        };
        return channel(16) | channel(8) | channel(0);
    };
    Picture paving(n, n), grass(n, n), brick(n, n), tiles(n, n), floor(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float fine = noise(x, y, 2, 32, 1), coarse = noise(x, y, 16, 4, 2);
            // Square slabs of 32 pixels with a dark joint.
            bool joint = x % 32 == 0 || y % 32 == 0;
            float slab = 0.85f + 0.15f * float((x / 32 + 2 * (y / 32)) % 3) / 2;
            paving.set(x, y, shade(0xa8a090, joint ? 0.55f : slab * (0.88f + 0.2f * fine)));
            grass.set(x, y, shade(0x5f9a45, 0.75f + 0.25f * coarse + 0.2f * fine));
            // Bricks of 16 x 8 pixels, every other course shifted by half a brick.
            int shifted = x + (y / 8 % 2) * 8;
            bool mortar = y % 8 == 0 || shifted % 16 == 0;
            float tone = 0.85f + 0.15f * noise(shifted / 16, y / 8, 1, 64, 3);
            brick.set(x, y, mortar ? 0xc8c2b8 : shade(0x8a8c90, tone * (0.9f + 0.15f * fine)));
            // Rows of round tiles: a rib every 8 pixels, each course darker at its lower edge.
            float rib = 0.75f + 0.25f * std::sin(Pi * float(x % 8) / 8);
            float course = 0.8f + 0.2f * float(y % 16) / 16;
            tiles.set(x, y, shade(0x4c5560, rib * course * (0.92f + 0.12f * fine)));
            // Boards of 16 pixels with grain along v.
            float grain = noise(x, y, 1, 64, 4) * 0.5f + noise(x * 4, y, 4, 64, 5) * 0.5f;
            floor.set(x, y, shade(0x9a6b3f, x % 16 == 0 ? 0.6f : 0.8f + 0.25f * grain));
        }
    pack.writeTextured("paving", paving, 0);
    pack.writeTextured("grass", grass, 0);
    pack.writeTextured("brick", brick, 0);
    pack.writeTextured("rooftiles", tiles, 0);
    pack.writeTextured("floorboards", floor, 0);
}

// The walkable floor, split along every line where walkability changes so that the triangles
// meet edge to edge. Triangles face up.
MeshBuilder navigation(const Table& table) {
    std::set<float> xs = {cellX(0), cellX(Size)}, zs = {cellZ(0), cellZ(Size)};
    for (int row = 0; row < Size; ++row)
        for (int col = 1; col < Size; ++col)
            if (isWalkable(at(col - 1, row)) != isWalkable(at(col, row))) xs.insert(cellX(col));
    for (int col = 0; col < Size; ++col)
        for (int row = 1; row < Size; ++row)
            if (isWalkable(at(col, row - 1)) != isWalkable(at(col, row))) zs.insert(cellZ(row));
    xs.insert({table.centre.x - table.half, table.centre.x + table.half});
    zs.insert({table.centre.z - table.half, table.centre.z + table.half});

    std::vector<float> gx(xs.begin(), xs.end()), gz(zs.begin(), zs.end());
    MeshBuilder mesh;
    std::map<std::pair<size_t, size_t>, int> corners;
    auto corner = [&](size_t i, size_t j) {
        auto [it, added] = corners.try_emplace({i, j}, 0);
        if (added) it->second = mesh.vertex({gx[i], 0, gz[j]}, {0, 1, 0});
        return it->second;
    };
    for (size_t j = 0; j + 1 < gz.size(); ++j)
        for (size_t i = 0; i + 1 < gx.size(); ++i) {
            float x = (gx[i] + gx[i + 1]) / 2, z = (gz[j] + gz[j + 1]) / 2;
            if (!isWalkable(at(int(std::floor(x)) + 15, int(std::floor(z)) + 15)) || table.covers(x, z))
                continue;
            int a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
            // Counter-clockwise seen from above (+y): a, d, c then a, c, b.
            mesh.triangle(a, d, c);
            mesh.triangle(a, c, b);
        }
    return mesh;
}

// A door leaf hinged at its local origin, reaching `width` along local -Z.
MeshBuilder doorLeaf(float width) {
    MeshBuilder leaf;
    leaf.box({-0.05f, 0, -width}, {0.05f, DoorHeight, 0}, 0);
    // Cross rails on both faces.
    for (float y : {0.45f, 1.8f}) leaf.box({-0.07f, y, -width + 0.06f}, {0.07f, y + 0.1f, -0.06f}, 0);
    return leaf;
}

void tree(Scenery& scenery, const vec3& foot) {
    scenery[Bark].cylinder({foot, {0.15f, 1.9f, 0.15f}}, 8);
    scenery[Leaves].ellipsoid({foot + vec3(0, 2.3f, 0), {0.95f, 0.75f, 0.95f}}, 6, 10);
    scenery[Leaves].ellipsoid({foot + vec3(0.35f, 2.85f, -0.2f), {0.6f, 0.5f, 0.6f}}, 5, 8);
    scenery[Brick].box(foot + vec3(-0.45f, 0, -0.45f), foot + vec3(0.45f, 0.12f, 0.45f), 1);
}

void arenaTable(Scenery& scenery, const Table& table) {
    const vec3 c = table.centre;
    const float h = table.half;
    scenery[Timber].box(c + vec3(-h, 0.74f, -h), c + vec3(h, 0.8f, h), 0);
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) {
            vec3 leg = c + vec3(sx * (h - 0.08f), 0, sz * (h - 0.08f));
            scenery[Timber].box(leg - vec3(0.04f, 0, 0.04f), leg + vec3(0.04f, 0.74f, 0.04f), 0);
        }
    // The board's 19 cells, flat-topped hexagons where the arena puts its creatures.
    const float root3 = 1.7320508f, radius = 0.12f;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
            if (std::abs(x) + std::abs(y) == 4 || (y == -2 && std::abs(x) == 1)) continue;
            float z = float(y) * root3 * radius - ((x & 1) ? root3 * radius * 0.5f : 0);
            const char* colour = x == 2 ? BoardPlayer : x == -2 ? BoardOpponent : BoardPlain;
            scenery[colour].disc({c + vec3(float(x) * 1.5f * radius, 0.8005f, z), {0.105f, 1, 0.105f}}, 6);
        }
}

void menuBoard(Scenery& scenery, const vec3& centre) {
    // The menu is a 1 x 1 quad read from +z; the board stands just behind it.
    scenery[Timber].box(centre + vec3(-0.56f, -0.56f, -0.07f), centre + vec3(0.56f, 0.56f, -0.03f), 0);
    for (float side : {-0.52f, 0.52f})
        scenery[Timber].box({centre.x + side - 0.04f, 0, centre.z - 0.08f},
                            {centre.x + side + 0.04f, centre.y - 0.5f, centre.z - 0.02f}, 0);
}

} // namespace

void writeCourtyard(Pack& pack) {
    writeTextures(pack);
    ModelFile file;
    Scenery scenery;

    // Ground: one quad per rectangle of cells with the same ground.
    for (const char* ground : {Paving, Grass, HallFloor})
        for (const Rect& r : rectangles(
                 [&](int col, int row) { return !isWall(at(col, row)) && groundOf(col, row) == ground; }))
            scenery[ground].face({r.x0(), 0, r.z1()}, {r.x1(), 0, r.z1()}, {r.x1(), 0, r.z0()},
                                 {r.x0(), 0, r.z0()}, 2);

    // Walls and buildings as boxes; building blocks get gable roofs, the hall one over its walls.
    for (const Rect& r : rectangles([](int c, int r) { return at(c, r) == '#'; }))
        scenery[Brick].box({r.x0(), 0, r.z0()}, {r.x1(), WallHeight, r.z1()}, 2);
    for (const Rect& r : rectangles([](int c, int r) { return at(c, r) == 'H'; }))
        scenery[Brick].box({r.x0(), 0, r.z0()}, {r.x1(), HallHeight, r.z1()}, 2);
    for (const Rect& r : rectangles([](int c, int r) { return at(c, r) == 'B'; })) {
        scenery[Brick].box({r.x0(), 0, r.z0()}, {r.x1(), BuildingHeight, r.z1()}, 2);
        roof(scenery[Tiles], scenery[Brick], r.x0(), r.z0(), r.x1(), r.z1(), BuildingHeight);
    }
    Rect hall = bounds('H');
    roof(scenery[Tiles], scenery[Brick], hall.x0(), hall.z0(), hall.x1(), hall.z1(), HallHeight);

    // Lintels over the openings in the walls.
    for (char opening : {'g', 'h', 'p'}) {
        Rect r = bounds(opening);
        float top = opening == 'g' ? WallHeight : HallHeight;
        scenery[Brick].box({r.x0(), DoorHeight + 0.05f, r.z0()}, {r.x1(), top, r.z1()}, 2);
    }

    for (int row = 0; row < Size; ++row)
        for (int col = 0; col < Size; ++col)
            if (at(col, row) == 'o') tree(scenery, {cellX(col) + 0.5f, 0, cellZ(row) + 0.5f});

    Table table{bounds('T').centre()};
    arenaTable(scenery, table);
    vec3 menu = bounds('M').centre(1.5f);
    menuBoard(scenery, menu);

    scenery.write(file);
    MeshBuilder floor = navigation(table);
    file.addMesh("Navigation", nullptr, floor, nullptr, false, false);

    // Door pairs: the leaves of an opening two cells wide are hinged at its two ends, on the
    // wall's centre line, and stand open (swung north) in their layout pose.
    MeshBuilder leaf = doorLeaf(0.99f);
    file.addMesh("GateLeaf", Lacquer, leaf, nullptr, false);
    file.addMesh("HallLeaf", Lacquer, leaf, nullptr, false);

    lumtar::XMLElement& layout = file.layout();
    ModelFile::addNode(layout, "Courtyard", {0, 0, 0}).setAttribute("mesh", "Courtyard");
    ModelFile::addNode(layout, "Navigation", {0, 0, 0}).setAttribute("mesh", "Navigation");
    ModelFile::addNode(layout, "Arena", table.centre + vec3(0, 0.8f, 0));
    // The menu's page reads from the side its up axis points away from (where a fingertip's ray
    // comes from), so that axis points -z, into the board, and the page stands upright.
    ModelFile::addNode(layout, "Menu", menu, turn({0, 1, 0}, 180) * turn({1, 0, 0}, 90));

    const auto addSpawner = [&](char area, const std::string& name) {
        Rect r = bounds(area);
        // Kept 0.3 units clear of the area's edges.
        vec3 half((r.x1() - r.x0()) / 2 - 0.3f, 1, (r.z1() - r.z0()) / 2 - 0.3f);
        lumtar::XMLElement& node = ModelFile::addNode(layout, ("Spawn." + name).c_str(), r.centre());
        node.setAttribute("shape", "box");
        node.setAttribute("scale", vectorText(half).c_str());
    };
    for (int digit = 0; digit < 5; ++digit) addSpawner(char('1' + digit), SpawnKinds[digit]);
    for (const ExtraSpawner& extra : ExtraSpawners) addSpawner(extra.area, extra.name);

    struct Opening {
        char cell;
        const char* mesh;
        const char* west;
        const char* east;
    };
    for (const Opening& o : {Opening{'g', "GateLeaf", "Door.Gate.West", "Door.Gate.East"},
                             Opening{'h', "HallLeaf", "Door.Hall.West", "Door.Hall.East"}}) {
        Rect r = bounds(o.cell);
        float z = (r.z0() + r.z1()) / 2;
        ModelFile::addNode(layout, o.west, {r.x0(), 0, z}).setAttribute("mesh", o.mesh);
        ModelFile::addNode(layout, o.east, {r.x1(), 0, z}).setAttribute("mesh", o.mesh);
    }

    // The masters: fire (rank 0) in the court facing the table, water (rank 2) in the hall facing
    // its door.
    struct Master {
        char cell;
        const char* name;
        const char* rank;
        const char* element;
        float yaw;
    };
    for (const Master& m :
         {Master{'F', "Master.Fire", "0", "fire", 90}, Master{'W', "Master.Water", "2", "water", 0}}) {
        lumtar::XMLElement& node =
            ModelFile::addNode(layout, m.name, bounds(m.cell).centre(), turn({0, 1, 0}, m.yaw));
        node.setAttribute("instance", "human");
        node.setAttribute("rank", m.rank);
        node.setAttribute("element", m.element);
    }

    pack.write("siheyuan.lm", file.text());
    pack.write(Bark, curvedColourMaterial(BarkColour));
    pack.write(Leaves, curvedColourMaterial(LeavesColour));
}

} // namespace gencontent
