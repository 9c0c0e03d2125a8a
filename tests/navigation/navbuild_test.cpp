// Building meshes the way the world build does: many triangles added one by one in any order, with
// overlapping squares on top. The mesh must cover exactly the union of what was added (Clipper is
// the oracle), in convex pieces with consistent links, and stay connected.

#include "lumtar/navigation/navpath.h"
#include "lumtar/core/random.h"

#include "navtestmesh.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>

using namespace lumtar;
using lumtar::test::area;

namespace {

constexpr double Scale = 1e5;

ClipperLib::Path toPath(const std::vector<vec3>& points) {
    ClipperLib::Path path;
    for (const vec3& p : points)
        path.push_back(
            {ClipperLib::cInt(std::llround(p.x * Scale)), ClipperLib::cInt(std::llround(p.z * Scale))});
    return path;
}

double unionArea(const std::vector<std::vector<vec3>>& shapes) {
    ClipperLib::Clipper clipper;
    for (const auto& s : shapes) clipper.AddPath(toPath(s), ClipperLib::ptSubject, true);
    ClipperLib::Paths solution;
    clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double sum = 0;
    for (const auto& path : solution) sum += ClipperLib::Area(path);
    return sum / (Scale * Scale);
}

int randomInt(int n) { return lumtar::rand() % n; }

struct Build {
    int n;
    std::vector<std::vector<vec3>> shapes; // in the order they are added
};

// The two triangles of every cell of an n x n grid (each cell cut along a random diagonal), in a
// random order, and a few squares laid over them at random.
Build makeBuild(unsigned seed) {
    lumtar::srand(seed);
    Build b{2 + int(seed % 7), {}};
    for (int i = 0; i < b.n; ++i)
        for (int j = 0; j < b.n; ++j) {
            vec3 p00{float(i), 0, float(j)}, p10{float(i + 1), 0, float(j)};
            vec3 p11{float(i + 1), 0, float(j + 1)}, p01{float(i), 0, float(j + 1)};
            if (randomInt(2)) {
                b.shapes.push_back({p00, p10, p11});
                b.shapes.push_back({p00, p11, p01});
            } else {
                b.shapes.push_back({p00, p10, p01});
                b.shapes.push_back({p10, p11, p01});
            }
        }
    for (size_t k = b.shapes.size(); k > 1; --k)
        std::swap(b.shapes[k - 1], b.shapes[size_t(randomInt(int(k)))]);
    int squares = 1 + randomInt(2);
    for (int s = 0; s < squares; ++s) {
        float x = float(randomInt(b.n * 10)) / 10 + 0.03f, z = float(randomInt(b.n * 10)) / 10 + 0.07f;
        float size = 0.5f + float(randomInt(15)) / 10;
        b.shapes.push_back({{x, 0, z}, {x + size, 0, z}, {x + size, 0, z + size}, {x, 0, z + size}});
    }
    return b;
}

using NavBuild = lumtar::test::InTempDir<::testing::TestWithParam<unsigned>>;

} // namespace

TEST_P(NavBuild, CoversTheUnionInConvexLinkedPieces) {
    const Build b = makeBuild(GetParam());
    NavMesh mesh;
    for (const auto& s : b.shapes) mesh.addPolygon(NavPolygon(nullptr, int(s.size()), s.data()), true);

    double expected = unionArea(b.shapes);
    double actual = 0;
    for (const NavPolygon* p : mesh.getPolygons()) {
        actual += area(*p);
        EXPECT_GE(p->size(), 3);
        EXPECT_TRUE(p->isConvex()) << "polygon " << p->id;
        EXPECT_GT(area(*p), 1e-6f) << "polygon " << p->id;
    }
    EXPECT_NEAR(actual, expected, 1e-3 * expected) << "n = " << b.n;
    EXPECT_TRUE(checkLinkRegistry());
    for (const NavPolygon* p : mesh.getPolygons())
        for (int e = 0; e < p->size(); ++e) {
            const NavPolygon* other = p->getNeighbour(e);
            if (!other) continue;
            EXPECT_EQ(mesh.getPolygon(int(other->id)), other) << "a link to a polygon outside the mesh";
            EXPECT_EQ(other->getNeighbour(p->getNeighbourEdge(e)), p);
        }

    // Every cell reaches every other: all of them reach the first.
    NavPath path(&mesh);
    const NavLocation first(0.5f, 0, 0.5f);
    for (int i = 0; i < b.n; ++i)
        for (int j = 0; j < b.n; ++j) {
            NavLocation centre(i + 0.5f, 0, j + 0.5f);
            EXPECT_NE(mesh.findPolygon(centre), nullptr) << i << ", " << j;
            EXPECT_EQ(path.search(first, centre), NavPath::Found) << i << ", " << j;
        }
}

INSTANTIATE_TEST_SUITE_P(Seeds, NavBuild, ::testing::Range(1u, 101u));
