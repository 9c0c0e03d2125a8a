// Crossing records, clipping, merging and convex splitting of navigation polygons.

#include "lumtar/navigation/navpath.h"
#include "lumtar/core/random.h"

#include "navtestmesh.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace lumtar;
using lumtar::test::area;

namespace {

vec3 p3(float x, float z) { return {x, 0, z}; }

float meshArea(const NavMesh& mesh, int type = -1) {
    float sum = 0;
    for (const NavPolygon* p : mesh.getPolygons())
        if (type < 0 || p->type == type) sum += area(*p);
    return sum;
}

// Every polygon convex with positive area, every link between two polygons of the mesh.
void expectSound(const NavMesh& mesh) {
    std::set<const NavPolygon*> in(mesh.getPolygons().begin(), mesh.getPolygons().end());
    for (const NavPolygon* p : mesh.getPolygons()) {
        EXPECT_GE(p->size(), 3);
        EXPECT_TRUE(p->isConvex()) << "polygon " << p->id;
        EXPECT_GT(area(*p), 1e-6f) << "polygon " << p->id;
        for (int e = 0; e < p->size(); ++e) {
            const NavLink* link = p->links[size_t(e)];
            if (!link) continue;
            EXPECT_TRUE(in.count(link->polygonA) && in.count(link->polygonB)) << "polygon " << p->id;
            EXPECT_TRUE((link->polygonA == p && link->edgeA == e) ||
                        (link->polygonB == p && link->edgeB == e));
        }
    }
    EXPECT_TRUE(checkLinkRegistry());
}

NavPolygon shape(std::vector<vec3> points, const char* type = nullptr) {
    return NavPolygon(type, int(points.size()), points.data());
}

using InTempDir = lumtar::test::InTempDir<>;

} // namespace

// ---- Crossing records ----

TEST(NavIntersection, TwoTrianglesSharingAnEdge) {
    NavPolygon a = shape({p3(0, 0), p3(1, 0), p3(0, 1)});
    NavPolygon b = shape({p3(0, 1), p3(1, 0), p3(1, 1)});
    EXPECT_EQ(b.classifyOverlap(a), 4);
    std::vector<NavIntersection> records;
    EXPECT_EQ(a.findIntersections(&b, records), 2);
    ASSERT_EQ(records.size(), 2u);
    struct Expected {
        uint32_t flags;
        int edgeA, edgeB;
        vec3 point;
    };
    const Expected expected[] = {{1, 1, 1, p3(1, 0)}, {0, 2, 0, p3(0, 1)}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i].flags, expected[i].flags) << i;
        EXPECT_EQ(records[i].edgeA, expected[i].edgeA) << i;
        EXPECT_EQ(records[i].edgeB, expected[i].edgeB) << i;
        EXPECT_EQ(records[i].tA, 0) << i;
        EXPECT_EQ(records[i].tB, 0) << i;
        EXPECT_EQ(records[i].point, expected[i].point) << i;
        EXPECT_EQ(records[i].polygonA, &a);
        EXPECT_EQ(records[i].polygonB, &b);
    }
    EXPECT_TRUE(navIntersectionBefore(records[0], records[1]));
    EXPECT_FALSE(navIntersectionBefore(records[1], records[0]));
}

TEST(NavIntersection, ClassifyOverlap) {
    const NavPolygon square = shape({p3(0, 0), p3(2, 0), p3(2, 2), p3(0, 2)});
    struct Case {
        const char* name;
        std::vector<vec3> other;
        int expected; // square.classifyOverlap(other)
    };
    const Case cases[] = {
        {"apart", {p3(5, 0), p3(6, 0), p3(6, 1)}, 0},
        {"crossing", {p3(1, 1), p3(3, 1), p3(3, 3), p3(1, 3)}, 1},
        {"square inside the other", {p3(-1, -1), p3(3, -1), p3(3, 3), p3(-1, 3)}, 2},
        {"other inside the square", {p3(0.5f, 0.5f), p3(1.5f, 0.5f), p3(1, 1.5f)}, 3},
        {"shared edge", {p3(2, 2), p3(2, 0), p3(3, 1)}, 4},
        {"one shared corner", {p3(2, 2), p3(3, 2), p3(3, 3)}, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(square.classifyOverlap(shape(c.other)), c.expected) << c.name;
}

TEST(NavIntersection, EdgeAlongAnEdgeRecordsNothing) {
    NavPolygon a = shape({p3(0, 0), p3(4, 0), p3(4, 1), p3(0, 1)});
    // b's top edge runs within 0.01 of a's bottom edge, crossing its line at x = 1.5.
    NavPolygon b = shape({p3(1, -0.004f), p3(2, 0.004f), p3(2, -1), p3(1, -1)});
    std::vector<NavIntersection> records;
    a.findIntersections(&b, records);
    for (const NavIntersection& r : records)
        EXPECT_FALSE(r.point.x > 1.01f && r.point.x < 1.99f) << r.point.x;
}

TEST(NavIntersection, LeavingRecordsSortFirstAndAnglesWrap) {
    NavIntersection entering{1, nullptr, nullptr, 2, 0, 0.5f, 0, {}};
    NavIntersection leaving{0, nullptr, nullptr, 2, 0, 0.5f + 5e-7f, 0, {}};
    EXPECT_TRUE(navIntersectionBefore(leaving, entering));
    EXPECT_FALSE(navIntersectionBefore(entering, leaving));
    NavIntersection later{0, nullptr, nullptr, 3, 0, 0, 0, {}};
    EXPECT_TRUE(navIntersectionBefore(entering, later));
    EXPECT_NEAR(angleTo(p3(1, 0), p3(0, 1)), float(M_PI / 2), 1e-6f);
    EXPECT_NEAR(angleTo(p3(1, 0), p3(0, -1)), float(3 * M_PI / 2), 1e-5f);
    EXPECT_NEAR(angleTo(p3(1, 0), p3(1, 0)), 0, 1e-6f);
}

// ---- Merging and splitting ----

TEST(NavSplit, MergeLinkedJoinsOneTypeOnly) {
    for (bool sameType : {true, false}) {
        NavMesh mesh;
        NavPolygon* a = lumtar::test::polygon(mesh, {p3(0, 0), p3(1, 0), p3(0, 1)}, "merge-a");
        NavPolygon* b =
            lumtar::test::polygon(mesh, {p3(0, 1), p3(1, 0), p3(1, 1)}, sameType ? "merge-a" : "merge-b");
        createLink(a, 1, b, 0);
        mesh.removePolygon(a);
        mesh.removePolygon(b);
        std::vector<NavPolygon*> list{a, b};
        EXPECT_EQ(mergeLinked(list), sameType ? 1 : 2);
        std::vector<NavPolygon*> live;
        for (NavPolygon* p : list)
            if (p) live.push_back(p);
        ASSERT_EQ(live.size(), sameType ? 1u : 2u);
        if (sameType) {
            EXPECT_EQ(live[0]->size(), 4);
            EXPECT_FLOAT_EQ(area(*live[0]), 1);
            EXPECT_TRUE(live[0]->isConvex());
        }
        for (NavPolygon* p : live) delete p;
        EXPECT_TRUE(checkLinkRegistry());
    }
}

TEST(NavSplit, Simplify) {
    struct Case {
        const char* name;
        std::vector<vec3> points;
        int removed;
        int size;
    };
    const Case cases[] = {
        {"last repeats the first", {p3(0, 0), p3(1, 0), p3(1, 1), p3(0, 0)}, 1, 3},
        {"straight point", {p3(0, 0), p3(1, 0), p3(2, 0), p3(2, 2)}, 1, 3},
        {"repeated point", {p3(0, 0), p3(1, 0), p3(1, 0), p3(1, 1)}, 1, 3},
        {"nothing to do", {p3(0, 0), p3(1, 0), p3(1, 1), p3(0, 1)}, 0, 4},
    };
    for (const Case& c : cases) {
        NavPolygon p = shape(c.points);
        EXPECT_EQ(p.simplify(), c.removed) << c.name;
        EXPECT_EQ(p.size(), c.size) << c.name;
    }
    // A straight point between two edges linked to the same neighbour goes on both sides.
    NavMesh mesh;
    NavPolygon* left = lumtar::test::polygon(mesh, {p3(0, 0), p3(1, 0), p3(1, 1), p3(1, 2), p3(0, 2)});
    NavPolygon* right = lumtar::test::polygon(mesh, {p3(1, 0), p3(2, 0), p3(2, 2), p3(1, 2), p3(1, 1)});
    createLink(left, 1, right, 4);
    createLink(left, 2, right, 3);
    EXPECT_EQ(left->simplify(), 1);
    EXPECT_EQ(left->size(), 4);
    EXPECT_EQ(right->size(), 4);
    EXPECT_EQ(left->getNeighbour(1), right);
    EXPECT_EQ(right->getNeighbour(left->getNeighbourEdge(1)), left);
    EXPECT_TRUE(checkLinkRegistry());
}

TEST(NavSplit, LShapeIsCutOnceAndKeepsItsLinks) {
    NavMesh mesh;
    // An L of one reflex point (1, 1), and a cell beside its foot linked to the L's edge 1.
    NavPolygon* l = lumtar::test::polygon(mesh, {p3(0, 0), p3(2, 0), p3(2, 1), p3(1, 1), p3(1, 2), p3(0, 2)});
    NavPolygon* beside = lumtar::test::cell(mesh, 2, 0, 3, 1);
    createLink(l, 1, beside, 3);
    mesh.removePolygon(l);
    std::vector<NavPolygon*> list{l};
    EXPECT_EQ(splitNonConvex(list), 2);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], nullptr);
    NavPolygon* a = list[1];
    NavPolygon* b = list[2];
    EXPECT_TRUE(a->isConvex());
    EXPECT_TRUE(b->isConvex());
    EXPECT_FLOAT_EQ(area(*a) + area(*b), 3);
    int shared = 0;
    for (int e = 0; e < a->size(); ++e) shared += a->getNeighbour(e) == b;
    EXPECT_EQ(shared, 1);
    NavPolygon* foot = beside->getNeighbour(3);
    ASSERT_TRUE(foot == a || foot == b);
    EXPECT_EQ(foot->getNeighbour(beside->getNeighbourEdge(3)), beside);
    EXPECT_TRUE(checkLinkRegistry());
    delete a;
    delete b;
    // A convex polygon stays as it is.
    NavPolygon* square = new NavPolygon(nullptr, 4, beside->points.data());
    std::vector<NavPolygon*> one{square};
    EXPECT_EQ(splitNonConvex(one), 0);
    EXPECT_EQ(one[0], square);
    delete square;
}

TEST(NavSplit, ValidDiagonals) {
    NavPolygon l = shape({p3(0, 0), p3(2, 0), p3(2, 1), p3(1, 1), p3(1, 2), p3(0, 2)});
    EXPECT_EQ(l.isValidDiagonal(3, 0), 1);
    EXPECT_EQ(l.isValidDiagonal(1, 4), 2); // outside the corner at (1, 2)
    NavPolygon c = shape({p3(0, 0), p3(4, 0), p3(4, 1), p3(1, 1), p3(1, 2), p3(4, 2), p3(3, 3), p3(0, 3)});
    EXPECT_EQ(c.isValidDiagonal(1, 6), 3); // inside both corners, across the notch
    EXPECT_EQ(l.isValidCut(3, p3(0.5f, 0.5f)), 1);
    EXPECT_EQ(l.isValidCut(3, p3(1.5f, 1.5f)), 2);
}

// A diagonal through another point of the outline would leave a piece of no width along it.
TEST(NavSplit, DiagonalsThroughAnOutlinePointAreRefused) {
    const std::vector<vec3> outline{p3(0, 1), p3(1, 1), p3(2, 0), p3(3, 0), p3(1, 2),
                                    p3(2, 2), p3(1, 3), p3(0, 5), p3(0, 2)};
    NavPolygon p = shape(outline);
    EXPECT_EQ(p.isValidDiagonal(1, 6), 3); // (1, 1) to (1, 3) runs through (1, 2)
    std::vector<NavPolygon*> pieces{new NavPolygon(nullptr, int(outline.size()), outline.data())};
    splitNonConvex(pieces);
    float sum = 0;
    for (NavPolygon* piece : pieces) {
        if (!piece) continue;
        EXPECT_TRUE(piece->isConvex());
        EXPECT_GT(area(*piece), 1e-6f);
        sum += area(*piece);
        delete piece;
    }
    EXPECT_NEAR(sum, area(p), 1e-4f);
}

// ---- Clipping ----

namespace {

// What findOverlapping lists, read from the mesh's list in order: each polygon whose bounds come
// near the new outline's box and that crosses, holds, lies in or shares an edge with it; then,
// until nothing changes, those that only touch it and are linked to a listed one.
std::vector<NavPolygon*> scanForOverlaps(const NavMesh& mesh, const NavPolygon& a) {
    vec3 lo = a.points[0], hi = a.points[0];
    for (const vec3& p : a.points)
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = std::min(lo[axis], p[axis]);
            hi[axis] = std::max(hi[axis], p[axis]);
        }
    const vec3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    std::vector<NavPolygon*> overlapped, touching;
    for (NavPolygon* q : mesh.getPolygons()) {
        bool apart = false;
        for (int axis = 0; axis < 3; ++axis)
            apart =
                apart || std::fabs(q->centre[axis] - centre[axis]) > half[axis] + 1e-4f + q->extents[axis];
        if (apart) continue;
        int k = q->classifyOverlap(a);
        if (k >= 1 && k <= 4) overlapped.push_back(q);
        if (k == 5) touching.push_back(q);
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (NavPolygon*& t : touching) {
            bool linked = false;
            for (int e = 0; t && e < t->size(); ++e)
                linked = linked || std::count(overlapped.begin(), overlapped.end(), t->getNeighbour(e));
            if (!linked) continue;
            overlapped.push_back(t);
            t = nullptr;
            changed = true;
        }
    }
    return overlapped;
}

} // namespace

// A floor of triangles and squares of another type laid over it (polygons of many sizes, linked),
// taken apart and put back in places; outlines tried against it share its edges and corners.
TEST_F(InTempDir, FindOverlappingListsAsAScanOfTheList) {
    registerPolygonType("overlap-stone", 1);
    NavMesh mesh;
    lumtar::srand(5);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            float x = float(i), z = float(j);
            mesh.addPolygon(shape({p3(x, z), p3(x + 1, z), p3(x + 1, z + 1)}), true);
            mesh.addPolygon(shape({p3(x, z), p3(x + 1, z + 1), p3(x, z + 1)}), true);
            if (lumtar::rand() % 9 == 0) {
                float size = 0.5f + float(lumtar::rand() % 5) / 2;
                mesh.addPolygon(shape({p3(x, z), p3(x + size, z), p3(x + size, z + size), p3(x, z + size)},
                                      "overlap-stone"),
                                true);
            }
        }
    for (size_t k = 0; k < mesh.getPolygons().size(); k += 4) {
        NavPolygon* p = mesh.getPolygons()[k];
        mesh.removePolygon(p);
        mesh.insertPolygon(p, 0);
    }
    for (int k = 0; k < 300; ++k) {
        float x = float(lumtar::rand() % 14) / 2 - 0.5f, z = float(lumtar::rand() % 14) / 2 - 0.5f;
        float size = k % 25 == 0 ? 8 : float(1 + lumtar::rand() % 6) / 2;
        NavPolygon a = k % 2 ? shape({p3(x, z), p3(x + size, z), p3(x, z + size)})
                             : shape({p3(x, z), p3(x + size, z), p3(x + size, z + size), p3(x, z + size)});
        std::vector<NavPolygon*> listed;
        mesh.findOverlapping(a, listed);
        ASSERT_EQ(listed, scanForOverlaps(mesh, a)) << x << ", " << z << ", " << size;
    }
}

TEST_F(InTempDir, TwoTrianglesMergeIntoTheQuad) {
    NavMesh mesh;
    mesh.addPolygon(shape({p3(0, 1), p3(1, 0), p3(1, 1)}), true);
    mesh.addPolygon(shape({p3(0, 0), p3(1, 0), p3(0, 1)}), true);
    ASSERT_EQ(mesh.getPolygons().size(), 1u);
    const NavPolygon* quad = mesh.getPolygons()[0];
    EXPECT_EQ(quad->points, (std::vector<vec3>{p3(1, 0), p3(1, 1), p3(0, 1), p3(0, 0)}));
    expectSound(mesh);
}

TEST_F(InTempDir, PointContactAndShortPolygons) {
    NavMesh mesh;
    mesh.addPolygon(shape({p3(0, 0), p3(1, 0), p3(0, 1)}), true);
    mesh.addPolygon(shape({p3(1, 0), p3(2, 0), p3(2, 1)}), true); // touches at (1, 0) only
    ASSERT_EQ(mesh.getPolygons().size(), 2u);
    for (const NavPolygon* p : mesh.getPolygons())
        for (const NavLink* link : p->links) EXPECT_EQ(link, nullptr);
    std::string log = dir.read("navmesh-log");
    mesh.addPolygon(shape({p3(5, 5), p3(6, 6)}), true);
    EXPECT_EQ(mesh.getPolygons().size(), 2u);
    EXPECT_EQ(dir.read("navmesh-log"), log);
}

TEST_F(InTempDir, RemovingASquareLeavesABridgedHoleCutIntoConvexPieces) {
    NavMesh mesh;
    mesh.addPolygon(shape({p3(0, 0), p3(4, 0), p3(4, 4), p3(0, 4)}), true);
    mesh.addPolygon(shape({p3(1, 1), p3(2, 1), p3(2, 2), p3(1, 2)}), false);
    EXPECT_GT(mesh.getPolygons().size(), 1u);
    EXPECT_NEAR(meshArea(mesh), 15, 1e-4f);
    EXPECT_EQ(mesh.findPolygon(NavLocation(1.5f, 0, 1.5f)), nullptr);
    expectSound(mesh);
    NavPath path(&mesh);
    EXPECT_EQ(path.search(NavLocation(0.5f, 0, 0.5f), NavLocation(3.5f, 0, 3.5f)), NavPath::Found);
}

// A triangle that closes the mesh round an uncovered corner leaves a hole that touches the outline
// at one point. The hole stays uncovered and is counted once.
TEST_F(InTempDir, ClosingARingRoundAnUncoveredCorner) {
    struct Case {
        const char* what;
        std::vector<std::vector<vec3>> added;
        vec3 inHole;
    } cases[] = {
        {"hole touching the outline where two polygons meet",
         {{p3(2, 1), p3(2, 3), p3(0, 4), p3(0, 0), p3(4, 0), p3(4, 2), p3(3, 2), p3(3, 1)},
          {p3(3, 3), p3(2, 2), p3(3, 2), p3(4, 3)},
          {p3(3, 1), p3(3, 2), p3(2, 2)}},
         p3(2.3f, 1.3f)},
        {"hole touching the outline at a corner of the new triangle",
         {{p3(2, 1), p3(0, 1), p3(0, 0), p3(3, 0), p3(3, 3), p3(1, 3), p3(1, 2), p3(2, 2)},
          {p3(1, 1), p3(2, 2), p3(1, 2)}},
         p3(1.7f, 1.3f)},
    };
    for (const Case& c : cases) {
        NavMesh mesh;
        float expected = 0;
        for (const auto& points : c.added) {
            NavPolygon added = shape(points);
            expected += area(added);
            mesh.addPolygon(added, true);
        }
        EXPECT_NEAR(meshArea(mesh), expected, 1e-4f) << c.what;
        EXPECT_EQ(mesh.findPolygon(NavLocation(c.inHole)), nullptr) << c.what;
        expectSound(mesh);
        NavPath path(&mesh);
        EXPECT_EQ(path.search(NavLocation(0.5f, 0, 0.5f), NavLocation(2.8f, 0, 2.6f)), NavPath::Found)
            << c.what;
    }
}

// Filling a hole in a floor of convex pieces linked wherever two share an edge. The pieces round
// the hole merge into outlines that touch themselves where the hole's corners meet them: cleaning
// such an outline must not take a corner off a neighbour whose edges only touch there, a walk left
// with no way round fills the hole as a fan of triangles instead, and a new edge passing through a
// corner of the floor that only touches it is no crossing.
TEST_F(InTempDir, FillingAHoleInAFloor) {
    struct Case {
        const char* what;
        std::vector<std::vector<vec3>> floor;
        std::vector<vec3> hole;
        float overlap = 0; // of the added polygon with the floor
    } cases[] = {
        {"enclosed hole",
         {{p3(6, 6), p3(5, 5), p3(6, 3)},
          {p3(5, 5), p3(6, 6), p3(1, 6), p3(4, 5)},
          {p3(4, 4), p3(6, 3), p3(5, 5)},
          {p3(4, 4), p3(5, 3), p3(6, 3)},
          {p3(2, 5), p3(4, 4), p3(4, 5), p3(1, 6)},
          {p3(4, 4), p3(2, 5), p3(1, 5), p3(1, 4)},
          {p3(1, 4), p3(1, 1), p3(2, 0), p3(3, 1), p3(4, 4)},
          {p3(5, 2), p3(4, 4), p3(3, 1)},
          {p3(4, 4), p3(5, 2), p3(5, 3)}},
         {p3(4, 4), p3(5, 5), p3(4, 5)}},
        {"hole touching the floor's outline at two corners",
         {{p3(3, 3), p3(2, 2), p3(4, 3)},
          {p3(2, 2), p3(3, 3), p3(3, 5), p3(2, 4)},
          {p3(2, 2), p3(5, 3), p3(4, 3)},
          {p3(4, 3), p3(5, 3), p3(5, 4), p3(4, 4)},
          {p3(5, 4), p3(4, 5), p3(4, 4)},
          {p3(4, 4), p3(4, 5), p3(3, 4)}},
         {p3(4, 3), p3(4, 4), p3(3, 4)}},
        {"a rectangle over a hole whose corner touches the rectangle's edge from inside the floor",
         {{p3(3, 4), p3(4, 5), p3(4, 6), p3(3, 6)},
          {p3(6, 5), p3(4, 4), p3(3, 3), p3(6, 3)},
          {p3(4, 4), p3(6, 5), p3(4, 5), p3(3, 4)}},
         {p3(3, 3), p3(4, 3), p3(4, 5), p3(3, 5)},
         1.5f},
    };
    for (const Case& c : cases) {
        NavMesh mesh;
        std::vector<NavPolygon*> pieces;
        float expected = area(shape(c.hole)) - c.overlap;
        for (const auto& points : c.floor) {
            pieces.push_back(lumtar::test::polygon(mesh, points));
            expected += area(*pieces.back());
        }
        for (size_t x = 0; x < pieces.size(); ++x)
            for (size_t y = x + 1; y < pieces.size(); ++y)
                for (int e = 0; e < pieces[x]->size(); ++e)
                    for (int f = 0; f < pieces[y]->size(); ++f) {
                        vec3 xs, xe, ys, ye;
                        NavPolygon::getEdgePoints(pieces[x], e, xs, xe);
                        NavPolygon::getEdgePoints(pieces[y], f, ys, ye);
                        if (xs == ye && xe == ys) createLink(pieces[x], e, pieces[y], f);
                    }
        lumtar::test::CaptureStdout capture;
        mesh.addPolygon(shape(c.hole), true);
        EXPECT_EQ(capture.stop(), "") << c.what;
        EXPECT_NEAR(meshArea(mesh), expected, 1e-4f) << c.what;
        expectSound(mesh);
    }
}

// The new square's lower edge runs along an edge of the mesh and past its corner, where the mesh's
// outline turns up into the square: the square beyond that corner is added, whichever way rounding
// moved the corner off the square's edge (as it may for a computed crossing point).
TEST_F(InTempDir, EdgesRunningAlongEachOther) {
    const float low = 2.67f;
    for (float corner : {std::nextafter(low, 0.0f), std::nextafter(low, 10.0f)}) {
        NavMesh mesh;
        const std::vector<vec3> floor{p3(7.73f, corner), p3(7.73f, 4.37f), p3(7, 4.37f), p3(0, 7),
                                      p3(0, 0),          p3(7, 0),         p3(7, low)};
        const std::vector<vec3> square{p3(6.73f, low), p3(8.03f, low), p3(8.03f, 3.97f), p3(6.73f, 3.97f)};
        mesh.addPolygon(shape(floor), true);
        mesh.addPolygon(shape(square), true);
        EXPECT_NEAR(meshArea(mesh), area(shape(floor)) + (8.03f - 7.73f) * (3.97f - low), 1e-3f) << corner;
        expectSound(mesh);
    }
}

// Outlines that coincide, or a new outline whose points repeat: a covered polygon is replaced or
// cut out whole, and no polygon without area reaches the mesh.
TEST_F(InTempDir, CoincidingAndRepeatedOutlines) {
    const int low = registerPolygonType("cover-low", 1);
    const int high = registerPolygonType("cover-high", 5);
    const std::vector<vec3> triangle{p3(6, 3.5f), p3(0, 0), p3(2.5f, 0)};
    NavMesh replaced;
    replaced.addPolygon(shape(triangle, "cover-low"), true);
    replaced.addPolygon(shape(triangle, "cover-high"), true);
    ASSERT_EQ(replaced.getPolygons().size(), 1u);
    EXPECT_EQ(replaced.getPolygons()[0]->type, high);
    EXPECT_NEAR(meshArea(replaced), area(shape(triangle)), 1e-4f);
    expectSound(replaced);

    NavMesh cut;
    cut.addPolygon(shape(triangle, "cover-low"), true);
    cut.addPolygon(shape(triangle, "cover-low"), false);
    EXPECT_TRUE(cut.getPolygons().empty());

    // The higher priority shares an edge with the lower one, running the same way.
    NavMesh shared;
    shared.addPolygon(shape({p3(0, 2), p3(0, 0), p3(5, 1.5f)}, "cover-low"), true);
    shared.addPolygon(shape({p3(0, 0), p3(5, 1.5f), p3(1, 5)}, "cover-high"), true);
    EXPECT_NEAR(meshArea(shared, low), 0.392157f, 1e-4f);
    expectSound(shared);

    NavMesh repeated;
    repeated.addPolygon(shape({p3(7.5f, 7.5f), p3(7.5f, 7.5f), p3(7.5f, 7.5f), p3(1, 2), p3(4, 1)}), true);
    ASSERT_EQ(repeated.getPolygons().size(), 1u);
    EXPECT_EQ(repeated.getPolygons()[0]->size(), 3);
    EXPECT_NEAR(meshArea(repeated), area(shape({p3(7.5f, 7.5f), p3(1, 2), p3(4, 1)})), 1e-4f);
}

// Polygons whose outlines run along each other or meet at corners: beside each other along part of
// an edge, one holding the other with a corner and two sides in common, a polygon inside the new
// one touching its outline twice, overlapping where every pair of edges meets at a corner, a
// corner touching the new edge from outside.
TEST_F(InTempDir, OutlinesAlongEachOther) {
    struct Case {
        const char* what;
        std::vector<std::vector<vec3>> added;
        float area;
    } cases[] = {
        {"sharing part of an edge",
         {{p3(5, 6), p3(8, 6), p3(8, 7), p3(5, 7)}, {p3(3, 3), p3(6, 3), p3(6, 6), p3(3, 6)}},
         12},
        {"a rectangle over a triangle in its corner",
         {{p3(3, 2), p3(4, 2), p3(3, 3)}, {p3(3, 2), p3(5, 2), p3(5, 5), p3(3, 5)}},
         6},
        {"a triangle inside touching two sides",
         {{p3(2, 1), p3(3, 1), p3(3, 2)},
          {p3(0, 0), p3(2, 0), p3(2, 2), p3(0, 2)},
          {p3(2, 0), p3(4, 0), p3(4, 2), p3(2, 2)}},
         8},
        {"a square over a polygon whose edge runs along the square's diagonal",
         {{p3(3, 4), p3(2, 3), p3(2, 2), p3(3, 3)}, {p3(2, 2), p3(3, 2), p3(3, 3), p3(2, 3)}},
         1.5f},
        {"a corner on the new edge from outside",
         {{p3(4, 5), p3(6, 5), p3(6, 6), p3(4, 6)},
          {p3(7, 7), p3(8, 8), p3(7, 8)},
          {p3(6, 5), p3(8, 5), p3(8, 7), p3(6, 7)}},
         6.5f},
    };
    for (const Case& c : cases) {
        NavMesh mesh;
        lumtar::test::CaptureStdout capture;
        for (const auto& points : c.added) mesh.addPolygon(shape(points), true);
        EXPECT_EQ(capture.stop(), "") << c.what;
        EXPECT_NEAR(meshArea(mesh), c.area, 1e-4f) << c.what;
        expectSound(mesh);
    }
}

TEST_F(InTempDir, LowerPriorityLeavesTheOtherWhole) {
    int high = registerPolygonType("clip-high", 5);
    int low = registerPolygonType("clip-low", 1);
    NavMesh mesh;
    mesh.addPolygon(shape({p3(0, 0), p3(2, 0), p3(2, 2), p3(0, 2)}, "clip-high"), true);
    mesh.addPolygon(shape({p3(1, 1), p3(3, 1), p3(3, 3), p3(1, 3)}, "clip-low"), true);
    EXPECT_NEAR(meshArea(mesh, high), 4, 1e-4f);
    EXPECT_NEAR(meshArea(mesh, low), 0, 1e-4f); // the walk builds only the crossed polygons' types
    expectSound(mesh);
    // The other way round the higher priority cuts its area out of the lower one.
    NavMesh other;
    other.addPolygon(shape({p3(0, 0), p3(2, 0), p3(2, 2), p3(0, 2)}, "clip-low"), true);
    other.addPolygon(shape({p3(1, 1), p3(3, 1), p3(3, 3), p3(1, 3)}, "clip-high"), true);
    EXPECT_NEAR(meshArea(other, low), 3, 1e-4f);
    expectSound(other);
}

// Cutting a comb out of a rectangle it crosses eighty times makes a walk too long to finish: the mesh
// stays as it was.
TEST_F(InTempDir, FailedClipLeavesTheMeshAsItWas) {
    NavMesh mesh;
    mesh.addPolygon(shape({p3(0, 0), p3(10, 0), p3(10, 2), p3(0, 2)}), true);
    mesh.addPolygon(shape({p3(0, 2), p3(10, 2), p3(10, 4), p3(0, 4)}), true);
    mesh.addPolygon(shape({p3(10, 0), p3(12, 0), p3(12, 4), p3(10, 4)}), true);
    NavMesh before(mesh);
    std::vector<vec3> comb;
    for (int k = 0; k < 40; ++k) {
        comb.push_back(p3(0.2f + 0.24f * k, 3));
        comb.push_back(p3(0.3f + 0.24f * k, 5));
    }
    comb.push_back(p3(9.9f, 6));
    comb.push_back(p3(0.1f, 6));
    std::reverse(comb.begin(), comb.end());
    NavPolygon teeth = shape(comb);
    if (teeth.isReversed()) teeth.reverse();
    lumtar::test::CaptureStdout capture;
    mesh.addPolygon(teeth, false);
    std::string said = capture.stop();
    ASSERT_EQ(said, "Warning: Navigation polygon could not be clipped; the mesh is unchanged\n");
    EXPECT_NEAR(meshArea(mesh), meshArea(before), 1e-4f);
    ASSERT_EQ(mesh.getPolygons().size(), before.getPolygons().size());
    for (const NavPolygon* p : before.getPolygons()) {
        const NavPolygon* q = mesh.getPolygon(int(p->id));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->points, p->points);
        for (int e = 0; e < p->size(); ++e) EXPECT_EQ(q->getNeighbourId(e), p->getNeighbourId(e));
    }
    expectSound(mesh);
}
