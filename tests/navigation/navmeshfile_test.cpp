// Navigation mesh files: record sizes, round trips, appending, and damaged files refused whole.

#include "lumtar/core/file.h"
#include "lumtar/navigation/navmesh.h"

#include "navtestmesh.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumtar;

namespace {

// The inner block ends the File's life before the saved bytes are read back from the same path.
std::string saved(const NavMesh& mesh, const lumtar::test::TempDir& dir) {
    {
        File file(dir.file("mesh.nav").c_str(), File::Write);
        EXPECT_TRUE(mesh.save(file));
    }
    return dir.read("mesh.nav");
}

// Writes the given bytes to their own file and returns whatever load reports for them, so tests
// can feed in altered or cut-short copies of a saved mesh.
bool loadText(NavMesh& mesh, const lumtar::test::TempDir& dir, const std::string& bytes) {
    dir.write("in.nav", bytes);
    File file(dir.file("in.nav").c_str(), File::Read);
    return mesh.load(file);
}

// Cells (0,0) (1,0) (1,1) linked, and a lone triangle; ids made not to run 1..N.
void build(NavMesh& mesh) {
    // The triangle is inserted first under id 7, so the saved order and ids differ from those of
    // the three cells that follow.
    mesh.insertPolygon(new NavPolygon(nullptr, 3, nullptr), 7)->points = {{5, 0, 5}, {6, 0, 5}, {5, 0, 6}};
    lumtar::test::cells(mesh, {{0, 0}, {1, 0}, {1, 1}});
    // Index 1 is the first of the cells; a non-zero flags value lets the round trip show that
    // flags are carried.
    mesh.getPolygons()[1]->flags = 3;
}

// Overwrites sizeof(T) bytes at the offset with the value's raw bytes in host byte order.
template <class T> void poke(std::string& bytes, size_t at, T value) {
    std::memcpy(&bytes[at], &value, sizeof value);
}

} // namespace

TEST(NavMeshFile, RecordSizes) {
    lumtar::test::TempDir dir;
    NavMesh mesh;
    // An empty mesh is just two 4-byte counts, polygons then links.
    EXPECT_EQ(saved(mesh, dir).size(), 8u);
    vec3 points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    mesh.insertPolygon(new NavPolygon(nullptr, 3, points), 0);
    // 4 + (25 + 3 × 12) + 4 = 69: each polygon takes 25 bytes plus 12 per point, which is three
    // 4-byte floats.
    EXPECT_EQ(saved(mesh, dir).size(), 69u);
    NavMesh linked;
    lumtar::test::cells(linked, {{0, 0}, {1, 0}});
    // Two 4-point cells at 73 bytes each, then one 28-byte link record.
    EXPECT_EQ(saved(linked, dir).size(), 4 + 2 * (12 * 4 + 25) + 4 + 28u);
}

TEST(NavMeshFile, RoundTripKeepsAdjacencyAndAppends) {
    lumtar::test::TempDir dir;
    NavMesh source;
    build(source);
    std::string bytes = saved(source, dir);

    NavMesh loaded;
    ASSERT_TRUE(loadText(loaded, dir, bytes));
    ASSERT_EQ(loaded.getPolygons().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const NavPolygon* s = source.getPolygons()[i];
        const NavPolygon* l = loaded.getPolygons()[i];
        // Loaded ids run 1..N in list order, whatever ids the source held, such as the 7 given to
        // the triangle.
        EXPECT_EQ(l->id, i + 1);
        EXPECT_EQ(l->points, s->points);
        EXPECT_EQ(l->flags, s->flags);
        EXPECT_EQ(l->type, s->type);
        for (int e = 0; e < s->size(); ++e) {
            const NavPolygon* sn = s->getNeighbour(e);
            const NavPolygon* ln = l->getNeighbour(e);
            ASSERT_EQ(sn == nullptr, ln == nullptr);
            if (sn) {
                EXPECT_EQ(ln->points, sn->points);
            }
        }
        EXPECT_GT(l->extents.x, 0); // bounds are worked out on loading
    }
    EXPECT_TRUE(checkLinkRegistry());

    // Loading into a mesh that holds polygons appends, with ids after its own.
    ASSERT_TRUE(loadText(loaded, dir, bytes));
    // The second load appends: 4 + 4 polygons.
    ASSERT_EQ(loaded.getPolygons().size(), 8u);
    EXPECT_EQ(loaded.getPolygons()[4]->id, 5u);
    // The appended cell (0,0) copy links to the appended (1,0) copy, not to the first load's
    // polygons.
    EXPECT_EQ(loaded.getPolygons()[5]->getNeighbour(1), loaded.getPolygons()[6]);
    // The first load's adjacency is left as it was.
    EXPECT_EQ(loaded.getPolygons()[1]->getNeighbour(1), loaded.getPolygons()[2]);
    EXPECT_TRUE(checkLinkRegistry());
}

TEST(NavMeshFile, DamagedFilesAreRefusedWhole) {
    lumtar::test::TempDir dir;
    NavMesh source;
    build(source);
    const std::string good = saved(source, dir);
    // From the end: two 28-byte link records and the 4-byte link count before them.
    const size_t links = good.size() - 2 * 28 - 4; // the link count; two links follow
    // The first polygon record follows the 4-byte polygon count, and its first byte is the point
    // count.
    const size_t firstPolygon = 4;
    struct Case {
        const char* name;
        size_t at;
        int32_t value;
    };
    const Case cases[] = {
        {"link position 0", links + 4, 0},         {"link position past the end", links + 8, 5},
        {"negative link position", links + 4, -1}, {"edge past the polygon", links + 4 + 8, 4},
        {"negative edge", links + 4 + 12, -1},     {"slot claimed twice", links + 4 + 28 + 8, 3},
        {"negative polygon count", 0, -1},         {"huge link count", links, 0x7fffffff},
    };
    // The mesh already holds one cell, so a refused load must leave exactly that cell and an
    // unchanged registry size, with nothing partly appended.
    auto expectRefused = [&](const std::string& bytes, const std::string& name) {
        NavMesh mesh;
        lumtar::test::cells(mesh, {{5, 5}});
        size_t registry = linkRegistry().size();
        EXPECT_FALSE(loadText(mesh, dir, bytes)) << name;
        EXPECT_EQ(mesh.getPolygons().size(), 1u) << name;
        EXPECT_EQ(linkRegistry().size(), registry) << name;
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        poke(bytes, c.at, c.value);
        expectRefused(bytes, c.name);
    }
    std::string twoPoints = good;
    twoPoints[firstPolygon] = 2;
    expectRefused(twoPoints, "a polygon of two points");
    // Every strict prefix, the empty one included, must be refused.
    for (size_t length = 0; length < good.size(); ++length)
        expectRefused(good.substr(0, length), "truncated");
}

TEST(NavMeshFile, WriteFailureIsReported) {
    NavMesh mesh;
    lumtar::test::cells(mesh, {{0, 0}});
    File closed; // no file behind it
    EXPECT_FALSE(mesh.save(closed));
    // A polygon of 300 points cannot be saved, because 300 is more than the 255 that a one-byte
    // point count can hold.
    NavPolygon* big = new NavPolygon(nullptr, 300, nullptr);
    mesh.insertPolygon(big, 0);
    lumtar::test::TempDir dir;
    File file(dir.file("big.nav").c_str(), File::Write);
    EXPECT_FALSE(mesh.save(file)); // a point count of more than 255 does not fit its byte
}

// A link whose two sides are one polygon (a bridge) is written once and reads back as one link.
TEST(NavMeshFile, BridgeLinkIsWrittenOnce) {
    lumtar::test::TempDir dir;
    NavMesh mesh;
    NavPolygon* p = lumtar::test::cell(mesh, 0, 0, 1, 1);
    createLink(p, 0, p, 2);
    std::string bytes = saved(mesh, dir);
    // A single 73-byte polygon and a single 28-byte link record, even though the link fills two of
    // the polygon's slots.
    EXPECT_EQ(bytes.size(), 4 + 73 + 4 + 28u);
    NavMesh loaded;
    ASSERT_TRUE(loadText(loaded, dir, bytes));
    const NavPolygon* q = loaded.getPolygons()[0];
    // After loading, slots 0 and 2 hold the same link object.
    EXPECT_EQ(q->links[0], q->links[2]);
    EXPECT_EQ(q->getNeighbourEdge(0), 2);
}
