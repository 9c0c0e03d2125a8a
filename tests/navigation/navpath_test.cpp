// Path search, straight walks, rays and swept circles on small hand-built meshes.

#include "lumtar/navigation/navpath.h"
#include "lumtar/core/geometry.h"
#include "lumtar/core/random.h"

#include "navtestmesh.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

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

// The search written out plainly: a node per link at the mid-point of its edge, the open nodes in
// a list in the order they were queued (a node goes to the back only when its cost drops), and the
// first of the cheapest taken next.
NavPath::Status referenceSearch(const NavMesh& mesh, const NavTypeMask& mask, const vec3& s, int startId,
                                const vec3& g, int goalId, std::vector<std::pair<int, int>>& steps) {
    steps.clear();
    if (startId == goalId) return NavPath::Found;
    struct Node {
        const NavLink* link;
        int parent;
        bool fromA, closed;
        vec3 point;
        float travelled, cost;
    };
    std::vector<Node> nodes{{nullptr, -1, false, true, s, 0, 0}};
    std::map<const NavLink*, int> nodeOf;
    std::vector<int> open;
    const NavPolygon* w = mesh.getPolygon(startId);
    int u = 0;
    for (;;) {
        if (mask.allows(w->type))
            for (int i = 0; i < w->size(); ++i) {
                const NavLink* link = w->links[size_t(i)];
                if (!link) continue;
                auto known = nodeOf.find(link);
                if (known != nodeOf.end() && nodes[size_t(known->second)].closed) continue;
                vec3 m = (link->polygonA->points[size_t(link->edgeA)] +
                          link->polygonB->points[size_t(link->edgeB)]) *
                         0.5f;
                float travelled = nodes[size_t(u)].travelled + length(m - nodes[size_t(u)].point);
                float cost = travelled + length(m - g);
                if (known == nodeOf.end()) {
                    nodeOf[link] = int(nodes.size());
                    open.push_back(int(nodes.size()));
                    nodes.push_back({link, u, link->polygonA == w, false, m, travelled, cost});
                    continue;
                }
                Node& node = nodes[size_t(known->second)];
                if (cost > node.cost) continue;
                if (cost < node.cost) {
                    open.erase(std::find(open.begin(), open.end(), known->second));
                    open.push_back(known->second);
                }
                node = {link, u, link->polygonA == w, false, node.point, travelled, cost};
            }
        if (open.empty()) return NavPath::NoPath;
        auto cheapest = open.begin();
        for (auto k = open.begin(); k != open.end(); ++k)
            if (nodes[size_t(*k)].cost < nodes[size_t(*cheapest)].cost) cheapest = k;
        u = *cheapest;
        open.erase(cheapest);
        Node& node = nodes[size_t(u)];
        node.closed = true;
        w = node.fromA ? node.link->polygonB : node.link->polygonA;
        if (int(w->id) == goalId) break;
    }
    for (int k = u; nodes[size_t(k)].link; k = nodes[size_t(k)].parent) {
        const Node& node = nodes[size_t(k)];
        const NavLink* link = node.link;
        steps.insert(steps.begin(), node.fromA ? std::pair{int(link->polygonA->id), int(link->edgeA)}
                                               : std::pair{int(link->polygonB->id), int(link->edgeB)});
    }
    return NavPath::Found;
}

// Two meshes for random questions: a grid of equal cells with holes and some mud, where many
// routes cost the same so that the order among equal costs decides, and the mesh built from the
// jittered triangles of a grid.
struct TwoMeshes : lumtar::test::InTempDir<> {
    NavMesh grid, built;
    NavTypeMask noMud = DefaultNavTypeMask;
    void SetUp() override {
        InTempDir::SetUp();
        std::vector<std::pair<int, int>> at;
        for (int i = 0; i < 14; ++i)
            for (int j = 0; j < 14; ++j)
                if (!(i % 5 == 2 && j % 6 != 3)) at.push_back({i, j});
        for (auto& [key, p] : cells(grid, at))
            if ((key.first + 2 * key.second) % 9 == 4) p->type = int16_t(getPolygonType("plain-mud"));
        lumtar::srand(11);
        auto jitter = [] { return float(lumtar::rand() % 41 - 20) / 100; };
        std::vector<vec3> corners;
        for (int i = 0; i <= 12; ++i)
            for (int j = 0; j <= 12; ++j) corners.push_back({i + jitter(), 0, j + jitter()});
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j) {
                if (i % 4 == 1 && j % 5 != 2) continue;
                const vec3 &a = corners[size_t(i * 13 + j)], &b = corners[size_t((i + 1) * 13 + j)];
                const vec3 &c = corners[size_t((i + 1) * 13 + j + 1)], &d = corners[size_t(i * 13 + j + 1)];
                vec3 first[3] = {a, b, c}, second[3] = {a, c, d};
                built.addPolygon(NavPolygon(nullptr, 3, first), true);
                built.addPolygon(NavPolygon(nullptr, 3, second), true);
            }
        noMud.exclude("plain-mud");
    }
};

// The straight-line rules written out plainly. A line leaves a polygon by the edge it crosses
// from its right to its left, edge size - 1 tried first, then 0, 1, ..., never by the edge just
// entered.
int plainExit(const NavPolygon* p, const vec3& s, const vec3& d, int entered) {
    int n = p->size();
    for (int step = 0; step < n; ++step) {
        int j = (step + n - 1) % n;
        vec3 a = p->points[size_t(j)] - s, b = p->points[size_t((j + 1) % n)] - s;
        if (j != entered && d.x * a.z - d.z * a.x <= 0 && d.x * b.z - d.z * b.x >= 0) return j;
    }
    return -1;
}

const NavPolygon* plainStart(const NavMesh& mesh, const vec3& s, int startId) {
    const NavPolygon* p = mesh.getPolygon(startId);
    return NavLocation(s).isInside(p) ? p : mesh.findPolygon(NavLocation(s));
}

// How far the ray goes: up to the point of the line nearest to the edge it leaves by, when that
// edge is a wall or the polygon across is masked out.
float plainRaycast(const NavMesh& mesh, const vec3& s, const vec3& d, float distance, int startId,
                   const NavTypeMask& mask) {
    const NavPolygon* p = plainStart(mesh, s, startId);
    const vec3 e{s.x + d.x * distance, s.y, s.z + d.z * distance};
    int entered = -1;
    float reached = 0;
    for (size_t guard = 0; p && guard < 2 * mesh.getPolygons().size() + 2; ++guard) {
        int j = plainExit(p, s, d, entered);
        if (j < 0) return reached;
        vec3 a, b;
        NavPolygon::getEdgePoints(p, j, a, b);
        float t = 0, u = 0;
        closestSegmentPoints(s, e, a, b, t, u);
        if (t >= 1) return distance;
        entered = p->getNeighbourEdge(j);
        p = p->getNeighbour(j);
        if (!p || !mask.allows(p->type)) return distance * t;
        reached = distance * t;
    }
    return reached;
}

// Whether the line reaches a polygon holding the target, passing only polygons the mask allows.
bool plainCanWalk(const NavMesh& mesh, const vec3& s, const vec3& target, int startId,
                  const NavTypeMask& mask) {
    const NavPolygon* p = plainStart(mesh, s, startId);
    int entered = -1;
    for (size_t guard = 0; p && !NavLocation(target).isInside(p); ++guard) {
        int j = guard < 2 * mesh.getPolygons().size() + 2 ? plainExit(p, s, target - s, entered) : -1;
        if (j < 0) return false;
        entered = p->getNeighbourEdge(j);
        p = p->getNeighbour(j);
        if (p && !mask.allows(p->type)) return false;
    }
    return p != nullptr;
}

// Random questions on both meshes, with and without a mask.
TEST_F(TwoMeshes, SearchAnswersAsThePlainSearch) {
    int found = 0, noPath = 0;
    std::vector<std::pair<int, int>> expected;
    for (const NavMesh* mesh : {&grid, &built}) {
        const std::vector<NavPolygon*>& polygons = mesh->getPolygons();
        NavPath path(mesh);
        for (int round = 0; round < 400; ++round) {
            const NavTypeMask& mask = round % 4 == 3 ? noMud : DefaultNavTypeMask;
            path.setMask(mask);
            const NavPolygon* a = polygons[size_t(lumtar::rand()) % polygons.size()];
            const NavPolygon* b = polygons[size_t(lumtar::rand()) % polygons.size()];
            // Centres for the grid (ties), a point inside the start polygon for the built mesh.
            vec3 s = (a->points[0] + a->points[1] + a->points[2]) / 3.0f, g = b->points[0];
            if (mesh == &grid) s = a->centre, g = b->centre;
            int status = path.search(NavLocation(s), int(a->id), NavLocation(g), int(b->id));
            ASSERT_EQ(status, referenceSearch(*mesh, mask, s, int(a->id), g, int(b->id), expected)) << round;
            ASSERT_EQ(stepsOf(path), expected) << round;
            found += status == NavPath::Found && !expected.empty();
            noPath += status == NavPath::NoPath;
        }
    }
    // Both outcomes are exercised.
    EXPECT_GT(found, 400);
    EXPECT_GT(noPath, 10);
}

// Random lines on both meshes, some through corners of the grid, with and without a mask: walks
// and rays end where the plain walk ends.
TEST_F(TwoMeshes, WalksAndRaysEndAsThePlainWalk) {
    const float pi = 3.14159265f;
    int stopped = 0, reachedGoal = 0;
    for (const NavMesh* mesh : {&grid, &built}) {
        const std::vector<NavPolygon*>& polygons = mesh->getPolygons();
        NavPath path(mesh);
        for (int round = 0; round < 400; ++round) {
            const NavTypeMask& mask = round % 4 == 3 ? noMud : DefaultNavTypeMask;
            const NavPolygon* start = polygons[size_t(lumtar::rand()) % polygons.size()];
            vec3 s = (start->points[0] + start->points[1] + start->points[2]) / 3.0f;
            if (mesh == &grid) s = start->centre;
            // Every other line runs along a grid axis or diagonal; a diagonal from a cell centre
            // passes exactly through corners, where two edges meet the line.
            const float angle = lumtar::randomUnit() * 2 * pi;
            const vec2 axes[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
            const vec2 axis = axes[lumtar::rand() % 8];
            const vec3 d =
                round % 2 ? normalise(vec3{axis.x, 0, axis.y}) : vec3{std::cos(angle), 0, std::sin(angle)};
            const float distance = 0.5f + lumtar::randomUnit() * 12;
            const vec3 target = s + d * distance;
            const int startId = round % 3 ? int(start->id) : -1;

            const float ray = plainRaycast(*mesh, s, d, distance, startId, mask);
            const bool walk = plainCanWalk(*mesh, s, target, startId, mask);
            EXPECT_EQ(path.raycast(NavLocation(s), d, distance, startId, mask), ray) << round;
            EXPECT_EQ(path.canWalk(NavLocation(s), NavLocation(target), startId, mask), walk) << round;
            stopped += ray < distance;
            reachedGoal += walk;
        }
    }
    // Lines that stop and lines that arrive are both exercised.
    EXPECT_GT(stopped, 100);
    EXPECT_GT(reachedGoal, 100);
}

// A link that names no polygon on the far side (a damaged mesh) stops a line as a wall does.
TEST_F(Row, ALinkWithoutAFarPolygonStopsLines) {
    NavLink* broken = createLink(a, 0, nullptr, 0);
    NavPath path(&mesh);
    EXPECT_FALSE(path.canWalk({0.5f, 0, 0.5f}, {0.5f, 0, -1}, -1, DefaultNavTypeMask));
    EXPECT_NEAR(path.raycast({0.5f, 0, 0.5f}, {0, 0, -1}, 1.25f, -1, DefaultNavTypeMask), 0.5f, 1e-5f);
    detach(broken);
    delete broken;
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
