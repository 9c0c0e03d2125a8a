// Builds a navigation mesh from arbitrary bytes the way the world build does: the floor triangles of
// an 8 x 8 grid (each cell cut along its own diagonal) added one by one, in any order, any of them
// any number of times. Every link must stay consistent, every polygon must keep at least three
// points and a positive area, and the mesh must cover exactly what was added.
#include "lumtar/navigation/navmesh.h"
#include "scratch.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

float area(const std::vector<lumtar::vec3>& p) {
    float sum = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const lumtar::vec3& a = p[i];
        const lumtar::vec3& b = p[(i + 1) % p.size()];
        sum += a.x * b.z - a.z * b.x;
    }
    return sum / 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ScratchFile log("navmesh-log"); // every addition is appended to it
    lumtar::NavMesh mesh;
    // What was added, as quarters of cells cut by both diagonals (bit 1 -z, 2 +x, 4 +z, 8 -x).
    uint8_t quarters[8][8] = {};
    static const uint8_t covers[4] = {1 | 2, 4 | 8, 1 | 8, 2 | 4};
    for (size_t at = 0; at + 2 <= size && at < 200; at += 2) {
        // Two bytes: the cell, and which of its two triangles.
        const int x = data[at] & 7, z = data[at] >> 3 & 7;
        const int half = ((x * 37 + z * 11) >> 2 & 2) | (data[at + 1] & 1);
        const lumtar::vec3 p00{float(x), 0, float(z)}, p10{float(x + 1), 0, float(z)};
        const lumtar::vec3 p11{float(x + 1), 0, float(z + 1)}, p01{float(x), 0, float(z + 1)};
        const lumtar::vec3 triangles[4][3] = {
            {p00, p10, p11}, {p00, p11, p01}, {p00, p10, p01}, {p10, p11, p01}};
        quarters[x][z] |= covers[half];
        mesh.addPolygon(lumtar::NavPolygon(nullptr, 3, triangles[half]), true);
        if (!lumtar::checkLinkRegistry()) std::abort();
    }
    float expected = 0, actual = 0;
    for (const auto& row : quarters)
        for (uint8_t q : row) expected += float(__builtin_popcount(q)) / 4;
    for (const lumtar::NavPolygon* p : mesh.getPolygons()) {
        if (p->size() < 3 || area(p->points) <= 0) std::abort();
        actual += area(p->points);
    }
    if (std::fabs(actual - expected) > 1e-3f) std::abort();
    return 0;
}
