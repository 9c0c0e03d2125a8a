// The navigation mesh's registries, ids, copies, polygon editing, change log and queries.

#include "lumtar/navigation/navmesh.h"
#include "lumtar/core/random.h"

#include "navtestmesh.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace lumtar;
using lumtar::test::cell;
using lumtar::test::cells;

namespace {

// Ground coordinates come first and the height last, defaulting to 0, so p3(x, z) lies on y = 0
// and p3(1, 2, 3) is the vec3 {1, 3, 2}.
vec3 p3(float x, float z, float y = 0) { return {x, y, z}; }

// Made before main, so destroyed at exit after every function-local static the tests made.
std::unique_ptr<NavMesh> meshHeldToExit;

} // namespace

// The type registry is shared by every test in the program, so ids are checked relative to one
// another rather than as fixed numbers.
TEST(NavTypeRegistry, IdsPrioritiesAndNames) {
    int a = registerPolygonType("registry-a", 3);
    int b = registerPolygonType("registry-b", 4);
    EXPECT_EQ(b, a + 1);
    // Registering a known name again returns its existing id and replaces its priority:
    // registry-a's 3 becomes 5, as the next line checks.
    EXPECT_EQ(registerPolygonType("registry-a", 5), a);
    EXPECT_EQ(getPolygonTypePriority(a), 5);
    EXPECT_EQ(getPolygonTypePriority(b), 4);
    // Looking up an unknown name registers it, taking the next id with priority 0.
    int c = getPolygonType("registry-c");
    EXPECT_EQ(c, b + 1);
    EXPECT_EQ(getPolygonTypePriority(c), 0);
    EXPECT_STREQ(getPolygonTypeName(b), "registry-b");
    // Ids past the end, and negative ids, give a null name and priority 0 instead of failing.
    EXPECT_EQ(getPolygonTypeName(c + 1000), nullptr);
    EXPECT_EQ(getPolygonTypePriority(c + 1000), 0);
    EXPECT_EQ(getPolygonTypePriority(-1), 0);
}

TEST(NavMesh, InsertGivesIdsAndDuplicateIdsGetFreshOnes) {
    NavMesh mesh;
    NavPolygon* p = cell(mesh, 0, 0, 1, 1);
    NavPolygon* q = cell(mesh, 1, 0, 2, 1);
    EXPECT_EQ(p->id, 1u);
    EXPECT_EQ(q->id, 2u);
    // An explicit id 10 is kept, and later automatic ids continue past it: getLastId reads 11 and
    // the next cell gets 12.
    NavPolygon* r = mesh.insertPolygon(new NavPolygon(nullptr, 3, nullptr), 10);
    EXPECT_EQ(r->id, 10u);
    EXPECT_EQ(mesh.getLastId(), 11u);
    EXPECT_EQ(cell(mesh, 2, 0, 3, 1)->id, 12u);
    // An id already in the mesh would make two polygons answer to it.
    NavPolygon* dup = mesh.insertPolygon(new NavPolygon(nullptr, 3, nullptr), 2);
    EXPECT_EQ(dup->id, 13u);
    EXPECT_EQ(mesh.getPolygon(2), q);
    EXPECT_EQ(mesh.getPolygon(13), dup);
    // Removal hands ownership back to the caller, so the mesh no longer answers to id 2 and the
    // test deletes q itself.
    mesh.removePolygon(q);
    EXPECT_EQ(mesh.getPolygon(2), nullptr);
    // Four polygons remain: p, r, the cell with id 12 and dup.
    EXPECT_EQ(mesh.getPolygons().size(), 4u);
    delete q;
}

TEST(NavMesh, DeepCopyKeepsIdsAndLinksAndLeavesTheSourceIntact) {
    // The link registry is global, so counts are taken relative to its size on entry; the three
    // cells make two links, (0,0)-(1,0) and (1,0)-(1,1).
    size_t before = linkRegistry().size();
    NavMesh source;
    auto grid = cells(source, {{0, 0}, {1, 0}, {1, 1}});
    source.insertPolygon(new NavPolygon(nullptr, 3, nullptr), 20);
    EXPECT_EQ(linkRegistry().size(), before + 2);
    {
        NavMesh copy(source);
        // A deep copy makes its own two links, and its destructor removes only those, leaving the
        // source's two (checked after the block).
        EXPECT_EQ(linkRegistry().size(), before + 4);
        ASSERT_EQ(copy.getPolygons().size(), 4u);
        EXPECT_EQ(copy.getLastId(), source.getLastId());
        for (size_t i = 0; i < 4; ++i) {
            const NavPolygon* s = source.getPolygons()[i];
            // Copies keep the list order, the ids and the neighbour ids, but every polygon is a
            // new object.
            const NavPolygon* c = copy.getPolygons()[i];
            EXPECT_NE(s, c);
            EXPECT_EQ(s->id, c->id);
            for (int e = 0; e < s->size(); ++e) EXPECT_EQ(s->getNeighbourId(e), c->getNeighbourId(e));
        }
        EXPECT_TRUE(checkLinkRegistry());
    }
    EXPECT_EQ(linkRegistry().size(), before + 2);
    EXPECT_TRUE(checkLinkRegistry());
    EXPECT_EQ((grid[{0, 0}]->getNeighbour(1)), (grid[{1, 0}]));

    NavMesh moved(std::move(source));
    EXPECT_TRUE(source.getPolygons().empty());
    EXPECT_EQ(moved.getPolygons().size(), 4u);
    // clear() drops the polygons' links from the registry and resets the id counter to 0.
    moved.clear();
    EXPECT_EQ(linkRegistry().size(), before);
    EXPECT_EQ(moved.getLastId(), 0u);
}

TEST(NavPolygon, ShapeTests) {
    struct Case {
        const char* name;
        std::vector<vec3> points;
        bool convex, reversed;
    };
    // The clockwise square is reported reversed and not convex, so isConvex also demands the
    // winding used by the other outlines.
    const Case cases[] = {
        {"square", {p3(0, 0), p3(1, 0), p3(1, 1), p3(0, 1)}, true, false},
        {"clockwise square", {p3(0, 0), p3(0, 1), p3(1, 1), p3(1, 0)}, false, true},
        {"straight point", {p3(0, 0), p3(1, 0), p3(2, 0), p3(1, 1)}, true, false},
        {"L shape", {p3(0, 0), p3(2, 0), p3(2, 1), p3(1, 1), p3(1, 2), p3(0, 2)}, false, false},
    };
    for (const Case& c : cases) {
        NavPolygon p(nullptr, int(c.points.size()), c.points.data());
        EXPECT_EQ(p.isConvex(), c.convex) << c.name;
        EXPECT_EQ(p.isReversed(), c.reversed) << c.name;
    }
    NavPolygon straight(nullptr, 4, cases[2].points.data());
    // A straight point (1, 0) between (0, 0) and (2, 0) is not counted as a convex vertex, yet it
    // does not make the polygon non-convex.
    EXPECT_FALSE(straight.isConvexVertex(1));
    EXPECT_TRUE(straight.isConvexVertex(2));
}

TEST(NavPolygon, BoundsAreFiniteEvenWithoutWeights) {
    NavMesh mesh;
    NavPolygon* square = cell(mesh, -1, -2, 1, 2);
    // For a cell from (-1, -2) to (1, 2) the centre is the box's middle (0, 0) and the extents are
    // half its size, (1, 2).
    EXPECT_FLOAT_EQ(square->centre.x, 0);
    EXPECT_FLOAT_EQ(square->centre.z, 0);
    EXPECT_FLOAT_EQ(square->extents.x, 1);
    EXPECT_FLOAT_EQ(square->extents.z, 2);
    // Every point on one line through the origin: all weights are 0.
    vec3 line[3] = {p3(1, 1, 2), p3(2, 2, 2), p3(3, 3, 2)};
    NavPolygon flat(nullptr, 3, line);
    // With the weights all 0, updateBounds still gives the finite middle (2, 2, 2) and half-width
    // 1 from the points' range.
    flat.updateBounds();
    EXPECT_FLOAT_EQ(flat.centre.x, 2);
    EXPECT_FLOAT_EQ(flat.centre.y, 2);
    EXPECT_FLOAT_EQ(flat.centre.z, 2);
    EXPECT_FLOAT_EQ(flat.extents.x, 1);
}

TEST(NavPolygon, RemovePointReverseAndVerifyLinks) {
    NavMesh mesh;
    auto grid = cells(mesh, {{0, 0}, {1, 0}, {0, 1}});
    NavPolygon* a = grid[{0, 0}];
    NavPolygon* right = grid[{1, 0}];
    NavPolygon* up = grid[{0, 1}];
    a->reverse(); // points 0, 3, 2, 1: the old edge k is now edge 3 - k
    EXPECT_EQ(a->getNeighbour(2), right);
    EXPECT_EQ(a->getNeighbour(1), up);
    EXPECT_EQ(right->getNeighbour(3), a);
    EXPECT_EQ(right->getNeighbourEdge(3), 2);
    // Three more reversals make four in all, an even count, so the first order and edge numbering
    // return and edge 1 again leads to the right cell.
    a->reverse();
    a->reverse();
    a->reverse();
    EXPECT_EQ(a->getNeighbour(1), right);
    a->removePoint(1); // drops edge 1 (the link to the right cell); edge 2 becomes edge 1
    EXPECT_EQ(a->size(), 3);
    EXPECT_EQ(right->getNeighbour(3), nullptr);
    EXPECT_EQ(a->getNeighbour(1), up);
    // The neighbour's side is renumbered too: up's edge 0 now names a's new edge 1.
    EXPECT_EQ(up->getNeighbourEdge(0), 1);
    EXPECT_TRUE(a->verifyLinks(false));
    EXPECT_TRUE(checkLinkRegistry());
    a->links[0] = up->links[0]; // a slot holding a link that does not name it there
    // With true, verifyLinks reports the bad slot and also clears it, as the next line checks.
    EXPECT_FALSE(a->verifyLinks(true));
    EXPECT_EQ(a->links[0], nullptr);
    // The static form accepts a null polygon and reports it as valid.
    EXPECT_TRUE(NavPolygon::verifyLinks(nullptr, true));
}

TEST(NavLink, MetricsAndRegistry) {
    NavMesh mesh;
    // A 1-wide corridor cell beside a 3-wide room: the passage is as wide as the shared edge.
    NavPolygon* a = cell(mesh, 0, 0, 2, 1);
    NavPolygon* b = cell(mesh, 2, 0, 4, 1);
    // The link joins a's edge 1 (x = 2) to b's edge 3, the same segment from (2, 0) to (2, 1).
    NavLink* link = createLink(a, 1, b, 3);
    a->centre = {1, 0, 0.5f};
    b->centre = {3, 0, 0.5f};
    // Both metrics are recomputed from the centres set just above: the distance is |3 - 1| = 2 and
    // the width is the shared edge's length, 1.
    updateMetrics(link);
    EXPECT_FLOAT_EQ(link->distance, 2);
    EXPECT_FLOAT_EQ(link->width, 1);
    EXPECT_TRUE(checkLinkRegistry());
    // detach clears both polygons' slots but leaves the link allocated, so the caller deletes it.
    detach(link);
    EXPECT_EQ(a->links[1], nullptr);
    EXPECT_EQ(b->links[3], nullptr);
    delete link;
}

TEST(NavLinkDeathTest, AMeshHeldByAStaticObjectUnlinksCleanlyAtExit) {
    // The child exits through std::exit, which destroys meshHeldToExit during static teardown; the
    // test passes only if that teardown ends with code 0, and any stderr output is accepted.
    EXPECT_EXIT(
        {
            meshHeldToExit = std::make_unique<NavMesh>();
            cells(*meshHeldToExit, {{0, 0}, {1, 0}, {1, 1}});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(NavPolygon, ChangeLogRecordsByteForByte) {
    lumtar::test::TempDir dir;
    test::WorkingFolder here(dir.path());
    int type = registerPolygonType("logged", 2);
    vec3 points[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    NavPolygon typed("logged", 3, points);
    NavPolygon untyped(nullptr, 3, points);
    // An id 100 past the registered one has no name, which the log writes as "(null)".
    untyped.type = int16_t(type + 100);
    // Builds the expected bytes: the text head, the count as a raw 4-byte int32 in host byte
    // order, the 36 raw bytes of three points of three floats each, then "]\n".
    auto record = [&](const char* head) {
        std::string r = head;
        int32_t n = 3;
        r.append(reinterpret_cast<const char*>(&n), 4);
        r.append(reinterpret_cast<const char*>(points), 36);
        return r + "]\n";
    };
    // A third argument of true starts the file afresh and false appends, as the three records of
    // the next check and the single record after the second true call show.
    ASSERT_TRUE(typed.logChange(2, true, true));
    EXPECT_EQ(dir.read("navmesh-log"), record("ADD logged 2 ["));
    ASSERT_TRUE(untyped.logChange(7, true, false));
    ASSERT_TRUE(typed.logChange(-1, false, false));
    EXPECT_EQ(dir.read("navmesh-log"),
              record("ADD logged 2 [") + record("ADD (null) 7 [") + record("DEL -1 ["));
    ASSERT_TRUE(typed.logChange(2, true, true));
    EXPECT_EQ(dir.read("navmesh-log"), record("ADD logged 2 ["));
    // The log moved away, or the working folder changed, between two records: the next record
    // goes where the name now leads.
    std::filesystem::rename(dir.path() / "navmesh-log", dir.path() / "moved");
    // The log is opened by name on each call, so after the rename a new file is made and the moved
    // one keeps only what it already held.
    ASSERT_TRUE(untyped.logChange(7, true, false));
    EXPECT_EQ(dir.read("navmesh-log"), record("ADD (null) 7 ["));
    EXPECT_EQ(dir.read("moved"), record("ADD logged 2 ["));
    {
        lumtar::test::TempDir other;
        test::WorkingFolder there(other.path());
        ASSERT_TRUE(typed.logChange(-1, false, false));
        EXPECT_EQ(other.read("navmesh-log"), record("DEL -1 ["));
    }
    ASSERT_TRUE(typed.logChange(-1, false, false));
    EXPECT_EQ(dir.read("navmesh-log"), record("ADD (null) 7 [") + record("DEL -1 ["));
    // A log that cannot be opened (a folder stands in its place) is reported and left alone.
    std::filesystem::remove(dir.path() / "navmesh-log");
    std::filesystem::create_directory(dir.path() / "navmesh-log");
    // Both the truncating and the appending call return false, and the folder in the log's place
    // is left where it is.
    EXPECT_FALSE(typed.logChange(2, true, true));
    EXPECT_FALSE(typed.logChange(2, true, false));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "navmesh-log"));
}

// ---- Queries ----

TEST(NavPolygon, Contains) {
    const vec3 square[4] = {p3(0, 0), p3(2, 0), p3(2, 2), p3(0, 2)};
    // The ray from (1, 1) towards (4, 6) passes exactly through the vertex (4, 6).
    const vec3 pentagon[5] = {p3(0, 0), p3(6, 0), p3(6, 5), p3(4, 6), p3(0, 5)};
    struct Case {
        const char* name;
        const vec3* points;
        int size;
        float x, z;
        int expected;
    };
    // contains answers 0 outside, 1 inside and 2 on an edge or vertex; with no points it answers
    // 0.
    const Case cases[] = {
        {"inside", square, 4, 1, 1, 1},
        {"outside", square, 4, 3, 1, 0},
        {"behind", square, 4, -1, -1, 0},
        {"on an edge", square, 4, 2, 1, 2},
        {"on a vertex", square, 4, 2, 2, 2},
        {"on the first vertex", square, 4, 0, 0, 2},
        {"ray through a vertex", pentagon, 5, 1, 1, 1},
        {"outside, ray through a vertex", pentagon, 5, -2, -4.f, 0},
        {"no points", square, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        NavPolygon p(nullptr, c.size, c.points);
        EXPECT_EQ(p.contains(c.x, c.z), c.expected) << c.name;
        // containsConvex gives only inside or outside, so it is compared only off the boundary and
        // only when there are points.
        if (c.expected != 2 && c.size) {
            EXPECT_EQ(p.containsConvex(c.x, c.z), c.expected == 1) << c.name;
        }
    }
}

TEST(NavMesh, FindPolygonPrefersTheNearestHeight) {
    NavMesh mesh;
    // The last argument of cell is the height; low and high cover the same square, and beside
    // shares its edge x = 2.
    NavPolygon* low = cell(mesh, 0, 0, 2, 2, nullptr, 0);
    NavPolygon* high = cell(mesh, 0, 0, 2, 2, nullptr, 2);
    NavPolygon* beside = cell(mesh, 2, 0, 4, 2, nullptr, 1);
    struct Case {
        const char* name;
        NavLocation at;
        NavPolygon* expected;
    };
    // At (2, 1, 1) all three polygons hold the point, low and high are each 1 away in height, and
    // beside's exact height wins over list order.
    const Case cases[] = {
        {"nearer the upper floor", {1, 1.8f, 1}, high},
        {"nearer the lower floor", {1, 0.5f, 1}, low},
        {"half way: the earlier one", {1, 1, 1}, low},
        {"on the shared edge, exact height", {2, 1, 1}, beside},
        {"on the shared edge, upper", {2, 2, 1}, high},
        {"off the mesh", {5, 0, 1}, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mesh.findPolygon(c.at), c.expected) << c.name;
        EXPECT_EQ(mesh.findPolygonId(c.at), c.expected ? int(c.expected->id) : -1) << c.name;
    }
    // Every candidate is about 2e8 away in height, beyond the 1e8 limit, so nothing is found.
    EXPECT_EQ(mesh.findPolygon(NavLocation(1, 2e8f, 1)), nullptr);
}

namespace {

// What findPolygon answers, read from the list in order: the first polygon holding the point at
// its exact height, else the nearest in height (below 1e8), the earlier on a tie.
const NavPolygon* scanForPolygon(const NavMesh& mesh, const NavLocation& at) {
    // The search starts with a bound of 1e8, so polygons 1e8 or more away in height are never
    // picked.
    const NavPolygon* best = nullptr;
    float bestHeight = 1e8f;
    for (const NavPolygon* p : mesh.getPolygons()) {
        if (!p->contains(at.x, at.z)) continue;
        if (p->centre.y == at.y) return p;
        float h = std::fabs(p->centre.y - at.y);
        // The strict comparison keeps the earlier polygon on a tie in height.
        if (h < bestHeight) {
            bestHeight = h;
            best = p;
        }
    }
    return best;
}

} // namespace

// Floors of every size laid over one another and over cells that share edges and corners, at
// heights that tie; some polygons taken out and put back (to the end of the list), one far out,
// one without points, one with a point that is not finite.
TEST(NavMesh, FindPolygonAnswersAsAScanOfTheList) {
    NavMesh mesh;
    std::vector<std::pair<int, int>> at;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) at.push_back({i, j});
    auto grid = cells(mesh, at);
    const float heights[] = {0, 1, 2, -1, 0.5f};
    lumtar::srand(11);
    for (int k = 0; k < 60; ++k) {
        float x = float(lumtar::rand() % 16) / 2, z = float(lumtar::rand() % 16) / 2;
        float size = k % 10 == 0 ? 7.5f : float(1 + lumtar::rand() % 8) / 4;
        float y = heights[k % 5];
        if (k % 3)
            cell(mesh, x, z, x + size, z + size, nullptr, y);
        else
            lumtar::test::polygon(mesh, {p3(x, z, y), p3(x + size, z, y), p3(x, z + size, y)});
    }
    // A tiny cell at height 3, a far cell, an empty polygon and one with a NaN point test
    // degenerate entries in the list.
    cell(mesh, 0.25f, 0.25f, 0.25f + 1e-3f, 0.25f + 1e-3f, nullptr, 3);
    cell(mesh, 1e6f, 1e6f, 1e6f + 1, 1e6f + 1);
    mesh.insertPolygon(new NavPolygon(nullptr, 0, nullptr), 0);
    lumtar::test::polygon(mesh, {p3(0, 0), p3(std::nanf(""), 2), p3(0, 2)});
    // Every fifth grid cell is taken out; odd k are put back at the end of the list and even k are
    // deleted, leaving gaps.
    for (int k = 0; k < 64; k += 5) {
        NavPolygon* p = grid[{k / 8, k % 8}];
        mesh.removePolygon(p);
        if (k % 2)
            mesh.insertPolygon(p, 0);
        else
            delete p;
    }

    const float spots[] = {0, 0.25f, 0.5f, 1, 2.25f, 3.5f, 7.5f, 8, 1 - 2e-6f, 2 + 3e-6f};
    for (int k = 0; k < 4000; ++k) {
        float x = -0.5f + 9 * lumtar::randomUnit(), z = -0.5f + 9 * lumtar::randomUnit();
        // Points on edges and corners of the cells and floors, at heights that tie or match.
        if (k % 3 == 0) x = spots[lumtar::rand() % 10];
        if (k % 4 == 0) z = spots[lumtar::rand() % 10];
        // Every fiftieth probe lands inside the far cell at (1e6, 1e6).
        if (k % 50 == 0) x = z = 1e6f + 0.5f;
        // Odd k use the listed heights, which match or tie the polygons' heights exactly; even k
        // use a random height between -1.5 and 2.5.
        float y = k % 2 ? heights[lumtar::rand() % 5] : 4 * lumtar::randomUnit() - 1.5f;
        const NavLocation location(x, y, z);
        ASSERT_EQ(mesh.findPolygon(location), scanForPolygon(mesh, location)) << x << ", " << y << ", " << z;
    }
}

TEST(NavMesh, FindNearest) {
    NavMesh mesh;
    NavPolygon* floor = cell(mesh, 0, 0, 2, 2);
    vec3 point{9, 9, 9};
    // Height counts in the distance: a point 0.5 above the floor is found within 1, the returned
    // point keeps its height 0.5, and it is missed within 0.4.
    EXPECT_EQ(mesh.findNearest(NavLocation(1, 0.5f, 1), 1, &point), floor);
    EXPECT_EQ(point, vec3(1, 0.5f, 1));
    EXPECT_EQ(mesh.findNearest(NavLocation(1, 0.5f, 1), 0.4f, &point), nullptr);
    // Off the floor the nearest point is on its edge: (5, 0, 1) gives (2, 0, 1), 3 away.
    EXPECT_EQ(mesh.findNearest(NavLocation(5, 0, 1), 1e38f, &point), floor);
    EXPECT_EQ(point, vec3(2, 0, 1));
    // The id form answers -1 when nothing is in range: (3, 0, 1) is 1 from the floor, beyond 0.5,
    // while (2.5, 0, 1) is 0.5 away, within 0.6.
    EXPECT_EQ(mesh.findNearestId(NavLocation(3, 0, 1), 0.5f, nullptr), -1);
    EXPECT_EQ(mesh.findNearestId(NavLocation(2.5f, 0, 1), 0.6f, nullptr), int(floor->id));
}

TEST(NavMesh, FindNearestWall) {
    NavMesh mesh;
    NavPolygon* left = cell(mesh, 0, 0, 1, 4);
    NavPolygon* right = cell(mesh, 1, 0, 1.5f, 4);
    createLink(left, 1, right, 3);
    vec3 point;
    int polygon = -1, edge = -1;
    // From the left cell the search crosses the link to find the nearer wall of the right cell.
    ASSERT_EQ(mesh.findNearestWall(NavLocation(0.9f, 0, 2), -1, 1.2f, &point, &polygon, &edge), 1);
    EXPECT_EQ(polygon, int(right->id));
    EXPECT_EQ(edge, 1);
    EXPECT_FLOAT_EQ(point.x, 1.5f);
    EXPECT_FLOAT_EQ(point.z, 2);
    // From (1.2, 0, 0.1) the bottom edge z = 0 is 0.1 away, nearer than x = 1.5 at 0.3, so edge 0
    // is chosen.
    ASSERT_EQ(mesh.findNearestWall(NavLocation(1.2f, 0, 0.1f), -1, 0.5f, &point, &polygon, &edge), 1);
    EXPECT_EQ(polygon, int(right->id));
    EXPECT_EQ(edge, 0);
    EXPECT_FLOAT_EQ(point.z, 0);
    // A point off the mesh, or one whose nearest wall lies beyond the radius (0.5 against 0.2),
    // gives 0.
    EXPECT_EQ(mesh.findNearestWall(NavLocation(5, 0, 0.5f), -1, 10, &point, nullptr, nullptr), 0);
    EXPECT_EQ(mesh.findNearestWall(NavLocation(0.5f, 0, 2), -1, 0.2f, &point, nullptr, nullptr), 0);
    // A zero-length edge (a repeated point) is measured from its point.
    NavMesh spiky;
    NavPolygon* p = lumtar::test::polygon(spiky, {p3(0, 0), p3(2, 0), p3(2, 0), p3(2, 2), p3(0, 2)});
    // At (1.9, 0.5) the wall x = 2 is 0.1 away, so the answer comes from it and stays finite.
    ASSERT_EQ(spiky.findNearestWall(NavLocation(1.9f, 0, 0.5f), int(p->id), 0.5f, &point, &polygon, &edge),
              1);
    EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.z));
    EXPECT_FLOAT_EQ(point.x, 2);
}

TEST(NavPolygon, NeighboursAndEdgeIndices) {
    NavMesh mesh;
    auto grid = cells(mesh, {{0, 0}, {1, 0}});
    NavPolygon* a = grid[{0, 0}];
    struct Case {
        int edge;
        int id;
        int otherEdge;
    };
    // Only edge 1 is linked, to the other cell's edge 3; an unlinked edge and out-of-range edges
    // (4, -1, 1000) all give id -1 and edge 0.
    const Case cases[] = {{1, int(grid[{1, 0}]->id), 3}, {0, -1, 0}, {4, -1, 0}, {-1, -1, 0}, {1000, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(a->getNeighbourId(c.edge), c.id) << c.edge;
        EXPECT_EQ(a->getNeighbourEdge(c.edge), c.otherEdge) << c.edge;
    }
    vec3 s{7, 7, 7}, e{7, 7, 7};
    // Edge 4 is out of range for a four-point cell, so the outputs keep their earlier values.
    NavPolygon::getEdgePoints(a, 4, s, e);
    EXPECT_EQ(s, vec3(7, 7, 7));
    // The last edge wraps round: it runs from point 3, (0, 0, 1), back to point 0.
    NavPolygon::getEdgePoints(a, 3, s, e);
    EXPECT_EQ(s, vec3(0, 0, 1));
    EXPECT_EQ(e, vec3(0, 0, 0));
    // An id with no polygon gives flags 0.
    EXPECT_EQ(mesh.getPolygonFlags(99), 0);
}
