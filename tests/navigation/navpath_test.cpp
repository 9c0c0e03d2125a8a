// Path search, straight walks, rays and swept circles on small hand-built meshes.

#include "lumtar/navigation/navpath.h"
#include "lumtar/core/random.h"

#include "navtestmesh.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumtar;
using lumtar::test::cell;
using lumtar::test::cells;

namespace {

std::vector<std::pair<int, int>> stepsOf(const NavPath& path) {
    std::vector<std::pair<int, int>> out;
    for (const NavPath::Step& s : path.getSteps()) out.push_back({s.polygon, s.edge});
    return out;
}

// Three cells in a row, A-B-C, the middle one of type "mud".
struct Row : ::testing::Test {
    NavMesh mesh;
    NavPolygon *a, *b, *c;
    void SetUp() override {
        a = cell(mesh, 0, 0, 1, 1, "ground");
        b = cell(mesh, 1, 0, 2, 1, "mud");
        c = cell(mesh, 2, 0, 3, 1, "ground");
        createLink(a, 1, b, 3);
        createLink(b, 1, c, 3);
    }
};

} // namespace

TEST(NavTypeMask, AllowExcludeAndTypesPast31) {
    NavTypeMask mask;
    int t = mask.allow("mask-t");
    EXPECT_TRUE(mask.isAllowed("mask-t"));
    EXPECT_EQ(mask.exclude("mask-t"), t);
    EXPECT_FALSE(mask.isAllowed("mask-t"));
    EXPECT_EQ(DefaultNavTypeMask.bits, 0xffffffffull);
    EXPECT_EQ(EmptyNavTypeMask.bits, 0ull);
    // Each type has its own bit: 31 does not spill into 32..63 and 32 is not 0.
    NavTypeMask only31(uint64_t(1) << 31);
    EXPECT_TRUE(only31.allows(31));
    EXPECT_FALSE(only31.allows(32));
    EXPECT_FALSE(only31.allows(63));
    EXPECT_FALSE(NavTypeMask(1).allows(32));
    EXPECT_TRUE(NavTypeMask(uint64_t(1) << 40).allows(40));
    EXPECT_FALSE(NavTypeMask(~uint64_t(0)).allows(64));
    EXPECT_FALSE(NavTypeMask(~uint64_t(0)).allows(-1));
}

TEST_F(Row, SearchesAcrossTheRow) {
    NavPath path(&mesh);
    EXPECT_EQ(path.search(int(a->id), int(c->id)), NavPath::Found);
    EXPECT_EQ(stepsOf(path), (std::vector<std::pair<int, int>>{{int(a->id), 1}, {int(b->id), 1}}));
    EXPECT_EQ(path.search(int(a->id), int(a->id)), NavPath::Found);
    EXPECT_TRUE(path.getSteps().empty());
    EXPECT_EQ(path.search(NavLocation(0.5f, 0, 0.5f), int(a->id), NavLocation(2.5f, 0, 0.5f), -1),
              NavPath::InvalidEnds);
    EXPECT_EQ(path.getStatus(), NavPath::None);
    EXPECT_EQ(path.search(int(a->id), 99), NavPath::InvalidEnds);
    EXPECT_EQ(path.search(NavLocation(0.5f, 0, 0.5f), NavLocation(5, 0, 0.5f)), NavPath::InvalidEnds);
    EXPECT_EQ(path.search(NavLocation(0.5f, 0, 0.5f), NavLocation(2.5f, 0, 0.5f)), NavPath::Found);
    EXPECT_EQ(path.getSteps().size(), 2u);
}

TEST_F(Row, MaskedPolygonIsNotPassedThrough) {
    NavPath path(&mesh);
    NavTypeMask mask = DefaultNavTypeMask;
    mask.exclude("mud");
    path.setMask(mask);
    EXPECT_EQ(path.search(int(a->id), int(c->id)), NavPath::NoPath);
    EXPECT_EQ(path.getStatus(), NavPath::NoPath);
    EXPECT_EQ(path.search(int(a->id), int(b->id)), NavPath::Found);  // the goal's own type is not tested
    EXPECT_EQ(path.search(int(b->id), int(c->id)), NavPath::NoPath); // nor is the start left when masked
}

TEST(NavPath, NoRouteAndBrokenLinks) {
    NavMesh mesh;
    NavPolygon* a = cell(mesh, 0, 0, 1, 1);
    NavPolygon* island = cell(mesh, 5, 0, 6, 1);
    NavPath path(&mesh);
    EXPECT_EQ(path.search(int(a->id), int(island->id)), NavPath::NoPath);
    EXPECT_EQ(path.search(NavLocation(9, 0, 9), int(a->id), NavLocation(5.5f, 0, 0.5f), int(island->id)),
              NavPath::NoPath);
    NavLink* broken = createLink(a, 1, nullptr, 0);
    lumtar::test::CaptureStdout capture;
    EXPECT_EQ(path.search(int(a->id), int(island->id)), NavPath::NoPath);
    EXPECT_EQ(capture.text(), "Path Error: Messed up link detected\n");
    detach(broken);
    delete broken;
}

// Two routes from S to G: a short one through thirty narrow cells and a long one round three big
// polygons. Summing the goal distance of every step would prefer the route with fewer steps.
TEST(NavPath, FindsTheShorterOfTwoRoutes) {
    NavMesh mesh;
    NavPolygon* s = cell(mesh, 0, 0, 1, 1);
    NavPolygon* g = cell(mesh, 4, 0, 5, 1);
    NavPolygon* previous = s;
    int previousEdge = 1;
    std::vector<int> shortRoute{int(s->id)};
    for (int i = 0; i < 30; ++i) {
        NavPolygon* narrow = cell(mesh, 1 + i * 0.1f, 0, 1 + (i + 1) * 0.1f, 1);
        createLink(previous, previousEdge, narrow, 3);
        shortRoute.push_back(int(narrow->id));
        previous = narrow;
        previousEdge = 1;
    }
    createLink(previous, 1, g, 3);
    NavPolygon* up = cell(mesh, 0, 1, 1, 6);
    NavPolygon* over =
        lumtar::test::polygon(mesh, {{0, 0, 6}, {1, 0, 6}, {4, 0, 6}, {5, 0, 6}, {5, 0, 7}, {0, 0, 7}});
    NavPolygon* down = cell(mesh, 4, 1, 5, 6);
    createLink(s, 2, up, 0);
    createLink(up, 2, over, 0);
    createLink(over, 2, down, 2);
    createLink(down, 0, g, 2);

    NavPath path(&mesh);
    ASSERT_EQ(path.search(NavLocation(0.5f, 0, 0.5f), int(s->id), NavLocation(4.5f, 0, 0.5f), int(g->id)),
              NavPath::Found);
    std::vector<int> route;
    for (const NavPath::Step& step : path.getSteps()) route.push_back(step.polygon);
    EXPECT_EQ(route, shortRoute);
    // The same question gives the same answer.
    std::vector<std::pair<int, int>> first = stepsOf(path);
    path.search(NavLocation(0.5f, 0, 0.5f), int(s->id), NavLocation(4.5f, 0, 0.5f), int(g->id));
    EXPECT_EQ(stepsOf(path), first);
}

// A path keeps its search scratch from one search to the next, across meshes, masks and edits
// that add links: every answer must match that of a path that never searched before.
TEST(NavPath, ReusedPathAnswersAsAFreshOne) {
    std::vector<std::pair<int, int>> at, otherAt;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            if (!((i % 4 == 2 && j % 5 != 1) || (i == 7 && j == 3))) at.push_back({i, j});
            if (i < 4) otherAt.push_back({i, j});
        }
    NavMesh mesh, other;
    auto grid = cells(mesh, at);
    cells(other, otherAt);
    for (int j = 0; j < 12; ++j) grid.at({9, j})->type = int16_t(getPolygonType("reuse-mud")); // a mud wall
    NavTypeMask noMud = DefaultNavTypeMask;
    noMud.exclude("reuse-mud");

    NavPath reused(&mesh);
    auto compare = [&](const NavMesh& m, const NavTypeMask& mask, int start, int goal, int round) {
        reused.setMesh(&m);
        reused.setMask(mask);
        NavPath fresh(&m);
        fresh.setMask(mask);
        int expected = fresh.search(start, goal);
        EXPECT_EQ(reused.search(start, goal), expected) << round;
        EXPECT_EQ(stepsOf(reused), stepsOf(fresh)) << round;
        return expected;
    };
    lumtar::srand(7);
    int found = 0, noPath = 0;
    for (int round = 0; round < 300; ++round) {
        if (round == 150) {
            // An island joined by a new link: the registry grows between searches.
            NavPolygon* island = lumtar::test::cell(mesh, 12, 0, 13, 1);
            createLink(grid.at({11, 0}), 1, island, 3);
            lumtar::test::cell(mesh, 14, 0, 15, 1); // and one that stays apart
        }
        const std::vector<NavPolygon*>& polygons = mesh.getPolygons();
        int start = int(polygons[size_t(lumtar::rand()) % polygons.size()]->id);
        int goal = int(polygons[size_t(lumtar::rand()) % polygons.size()]->id);
        int status = compare(mesh, round % 3 == 2 ? noMud : DefaultNavTypeMask, start, goal, round);
        found += status == NavPath::Found;
        noPath += status == NavPath::NoPath;
        if (round % 10 == 0) compare(other, DefaultNavTypeMask, 1, int(other.getPolygons().size()), round);
    }
    // Both outcomes are exercised.
    EXPECT_GT(found, 200);
    EXPECT_GT(noPath, 5);
}

// A link that is no longer in the registry but still sits in its polygons' slots is followed.
TEST_F(Row, SearchesOverALinkOutsideTheRegistry) {
    NavLink* link = b->links[1];
    detach(link);
    b->links[1] = link;
    c->links[3] = link;
    NavPath path(&mesh);
    EXPECT_EQ(path.search(int(a->id), int(c->id)), NavPath::Found);
    EXPECT_EQ(stepsOf(path), (std::vector<std::pair<int, int>>{{int(a->id), 1}, {int(b->id), 1}}));
    b->links[1] = nullptr;
    c->links[3] = nullptr;
    delete link;
}

TEST_F(Row, CanWalkAndRaycast) {
    NavPath path(&mesh);
    NavTypeMask noMud = DefaultNavTypeMask;
    noMud.exclude("mud");
    struct Walk {
        const char* name;
        NavLocation from, to;
        int startId;
        const NavTypeMask* mask;
        bool expected;
    };
    const Walk walks[] = {
        {"within one cell", {0.2f, 0, 0.2f}, {0.8f, 0, 0.8f}, -1, &DefaultNavTypeMask, true},
        {"along the row", {0.5f, 0, 0.5f}, {2.5f, 0, 0.9f}, int(a->id), &DefaultNavTypeMask, true},
        {"wrong start id", {0.5f, 0, 0.5f}, {2.5f, 0, 0.5f}, int(c->id), &DefaultNavTypeMask, true},
        {"through the mud", {0.5f, 0, 0.5f}, {2.5f, 0, 0.5f}, -1, &noMud, false},
        {"into a wall", {0.5f, 0, 0.5f}, {0.5f, 0, 3}, -1, &DefaultNavTypeMask, false},
        {"from off the mesh", {-1, 0, 0.5f}, {0.5f, 0, 0.5f}, -1, &DefaultNavTypeMask, false},
    };
    for (const Walk& w : walks)
        EXPECT_EQ(path.canWalk(w.from, w.to, w.startId, *w.mask), w.expected) << w.name;

    struct Ray {
        const char* name;
        NavLocation origin;
        vec3 direction;
        float distance;
        const NavTypeMask* mask;
        float expected;
    };
    const Ray rays[] = {
        {"stays inside", {0.5f, 0, 0.5f}, {1, 0, 0}, 0.3f, &DefaultNavTypeMask, 0.3f},
        {"wall at 40%", {0.5f, 0, 0.5f}, {0, 0, 1}, 1.25f, &DefaultNavTypeMask, 0.5f},
        {"along the row into the end wall", {0.5f, 0, 0.5f}, {1, 0, 0}, 5, &DefaultNavTypeMask, 2.5f},
        {"stopped by the mask", {0.5f, 0, 0.5f}, {1, 0, 0}, 5, &noMud, 0.5f},
        {"off the mesh", {-1, 0, 0.5f}, {1, 0, 0}, 5, &DefaultNavTypeMask, 0},
    };
    for (const Ray& r : rays)
        EXPECT_NEAR(path.raycast(r.origin, r.direction, r.distance, -1, *r.mask), r.expected, 1e-5f)
            << r.name;
}

// Eight triangles round the vertex (0, 0): lines through that vertex must still end.
TEST(NavPath, WalksThroughAFanVertexEnd) {
    NavMesh mesh;
    std::vector<NavPolygon*> fan;
    for (int k = 0; k < 8; ++k) {
        float a0 = float(M_PI) / 4 * k, a1 = float(M_PI) / 4 * (k + 1);
        fan.push_back(lumtar::test::polygon(
            mesh,
            {{0, 0, 0}, {2 * std::cos(a0), 0, 2 * std::sin(a0)}, {2 * std::cos(a1), 0, 2 * std::sin(a1)}}));
    }
    for (int k = 0; k < 8; ++k) createLink(fan[size_t(k)], 2, fan[size_t((k + 1) % 8)], 0);
    NavPath path(&mesh);
    for (int k = 0; k < 8; ++k) {
        float a = float(M_PI) / 4 * k + float(M_PI) / 8;
        NavLocation from(-std::cos(a), 0, -std::sin(a));
        NavLocation to(std::cos(a), 0, std::sin(a));
        EXPECT_TRUE(path.canWalk(from, to, -1, DefaultNavTypeMask)) << k;
        float reached = path.raycast(from, vec3(std::cos(a), 0, std::sin(a)), 10, -1, DefaultNavTypeMask);
        EXPECT_GT(reached, 1.0f) << k;
        EXPECT_LE(reached, 10.0f) << k;
    }
}

TEST(NavPath, SweepCircleStopsAtWalls) {
    NavMesh mesh;
    cells(mesh, {{0, 0}, {1, 0}, {2, 0}});
    NavPath path(&mesh);
    vec3 slide{5, 0, 5};
    EXPECT_EQ(path.sweepCircle(NavLocation(0.5f, 0, 0.5f), vec3(0, 1, 0), 0.2f, slide), 1);
    EXPECT_EQ(slide, vec3(5, 0, 5));
    EXPECT_EQ(path.sweepCircle(NavLocation(9, 0, 9), vec3(1, 0, 0), 0.2f, slide), 1);
    // Heading for the far end wall at x = 3 from x = 0.5: the circle touches it after 2.3 of 4.6.
    float f = path.sweepCircle(NavLocation(0.5f, 0, 0.5f), vec3(4.6f, 0, 0), 0.2f, slide);
    EXPECT_NEAR(f, 0.5f, 1e-4f);
    EXPECT_NEAR(std::fabs(slide.z), 1, 1e-5f);
    EXPECT_NEAR(slide.x, 0, 1e-5f);
    // Moving along the corridor clear of the walls goes all the way.
    EXPECT_EQ(path.sweepCircle(NavLocation(0.5f, 0, 0.5f), vec3(1.5f, 0, 0), 0.2f, slide), 1);
}
