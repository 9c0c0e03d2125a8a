#pragma once
// Hand-built navigation meshes for the tests: axis-aligned cells on the XZ plane, linked edge to
// edge. A cell runs (x0, z0), (x1, z0), (x1, z1), (x0, z1): edge 0 faces -z, 1 +x, 2 +z, 3 -x.

#include "lumtar/navigation/navmesh.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

namespace lumtar::test {

inline NavPolygon* cell(NavMesh& mesh, float x0, float z0, float x1, float z1, const char* type = nullptr,
                        float y = 0) {
    vec3 points[4] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
    NavPolygon* p = new NavPolygon(type, 4, points);
    p->updateBounds();
    return mesh.insertPolygon(p, 0);
}

inline NavPolygon* polygon(NavMesh& mesh, std::vector<vec3> points, const char* type = nullptr) {
    NavPolygon* p = new NavPolygon(type, int(points.size()), points.data());
    p->updateBounds();
    return mesh.insertPolygon(p, 0);
}

// Unit cells at the given integer positions, linked wherever two of them are side by side.
inline std::map<std::pair<int, int>, NavPolygon*>
cells(NavMesh& mesh, const std::vector<std::pair<int, int>>& at, float size = 1) {
    std::map<std::pair<int, int>, NavPolygon*> grid;
    for (auto [i, j] : at) grid[{i, j}] = cell(mesh, i * size, j * size, (i + 1) * size, (j + 1) * size);
    for (auto [key, p] : grid) {
        auto right = grid.find({key.first + 1, key.second});
        if (right != grid.end()) createLink(p, 1, right->second, 3);
        auto up = grid.find({key.first, key.second + 1});
        if (up != grid.end()) createLink(p, 2, up->second, 0);
    }
    return grid;
}

// The polygon's signed area on the XZ plane: positive for the mesh's winding.
inline float area(const NavPolygon& p) {
    float sum = 0;
    for (int i = 0; i < p.size(); ++i) {
        const vec3& a = p.points[size_t(i)];
        const vec3& b = p.points[size_t((i + 1) % p.size())];
        sum += a.x * b.z - a.z * b.x;
    }
    return sum / 2;
}

// A fixture that runs each test in a fresh working folder, where adding to a mesh writes
// "navmesh-log".
template <class Base = ::testing::Test> struct InTempDir : Base {
    TempDir dir;
    std::filesystem::path saved = std::filesystem::current_path();
    void SetUp() override { std::filesystem::current_path(dir.path()); }
    void TearDown() override { std::filesystem::current_path(saved); }
};

inline float pathLength(const std::vector<vec3>& points) {
    float sum = 0;
    for (size_t i = 1; i < points.size(); ++i) sum += length(points[i] - points[i - 1]);
    return sum;
}

} // namespace lumtar::test
