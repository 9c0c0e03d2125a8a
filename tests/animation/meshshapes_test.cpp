// Procedural shapes without OpenGL: counts over a grid of parameters, indices in range, faces
// outward, unit normals, the documented index orders, wide indices past 65,536 vertices and
// refused parameters.

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/meshshapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

struct MeshPtr {
    // The deleter releases the reference hold takes, instead of deleting the mesh.
    void operator()(Mesh* m) const { m->release(); }
};
using Shape = std::unique_ptr<Mesh, MeshPtr>;

// Builders hand back meshes that carry no reference of their own, so one is added here before the
// unique_ptr owns it.
Shape hold(Mesh* mesh) {
    mesh->addReference();
    return Shape(mesh);
}

// An indexed mesh gives its entries in order. A mesh without an index buffer gives 0 to
// vertexCount − 1, as if each vertex were its own entry.
std::vector<uint32_t> indicesOf(const Mesh& mesh) {
    std::vector<uint32_t> out;
    for (int i = 0; i < mesh.getIndexCount(); ++i) out.push_back(uint32_t(mesh.indexedVertex(i)));
    if (!mesh.getIndexBuffer())
        for (int v = 0; v < mesh.getVertexCount(); ++v) out.push_back(uint32_t(v));
    return out;
}

vec3 position(const Mesh& mesh, uint32_t v) {
    const float* p = mesh.getVertexPosition(int(v));
    return {p[0], p[1], p[2]};
}

// Every triangle of the mesh with its winding, strips unrolled with the usual alternation.
std::vector<std::array<uint32_t, 3>> triangles(const Mesh& mesh) {
    std::vector<uint32_t> s = indicesOf(mesh);
    std::vector<std::array<uint32_t, 3>> out;
    if (mesh.getPrimitiveType() == Mesh::Triangles) {
        // A triangle list is read as separate groups of three.
        for (size_t i = 0; i + 2 < s.size(); i += 3) out.push_back({s[i], s[i + 1], s[i + 2]});
    } else {
        // In a strip every window of three is a triangle, and odd windows swap their first two
        // entries to keep one winding. Strip 0,1,2,3 gives (0,1,2) and (2,1,3).
        for (size_t i = 0; i + 2 < s.size(); ++i)
            out.push_back(i % 2 ? std::array<uint32_t, 3>{s[i + 1], s[i], s[i + 2]}
                                : std::array<uint32_t, 3>{s[i], s[i + 1], s[i + 2]});
    }
    return out;
}

// Checks indices, unit normals and that every triangle with area faces away from the origin
// (closed shapes) or up (flat shapes). Returns the number of triangles with area.
int checkShape(const Mesh& mesh, bool flat) {
    int faces = 0;
    // Every index, including the implied ones of unindexed meshes, must name an existing vertex.
    for (uint32_t index : indicesOf(mesh)) EXPECT_LT(index, uint32_t(mesh.getVertexCount()));
    for (int v = 0; v < mesh.getVertexCount(); ++v) {
        const float* n = mesh.getVertexNormal(v);
        // Each normal must have length 1 within 1e-5.
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1, 1e-5f) << "normal of vertex " << v;
    }
    for (const auto& t : triangles(mesh)) {
        vec3 a = position(mesh, t[0]), b = position(mesh, t[1]), c = position(mesh, t[2]);
        vec3 n = cross(b - a, c - a);
        if (length(n) < 1e-5f) continue; // joins and the slivers at the poles
        ++faces;
        vec3 centre = (a + b + c) * (1.0f / 3);
        // Closed shapes surround the origin, so a positive dot product of the face normal with the
        // triangle centre means it faces outward. Flat shapes must have a face normal with
        // positive y.
        float facing = flat ? n.y : dot(n, centre);
        EXPECT_GT(facing, 0) << "triangle " << t[0] << " " << t[1] << " " << t[2];
    }
    return faces;
}

} // namespace

// Each case holds the expected vertex and index counts, and checkShape must find at least one
// triangle with area.
TEST(MeshShapes, CountsAndFacingOverAGridOfParameters) {
    struct Case {
        std::string name;
        std::function<Mesh*()> make;
        int vertices, indices;
        bool flat;
    };
    std::vector<Case> cases = {
        {"quad",
         [] {
             return MeshShapes::createQuad({2, 3});
         },
         4, 6, true},
        {"box",
         [] {
             return MeshShapes::createBox({1, 2, 3});
         },
         24, 36, false},
    };
    for (int s : {0, 1, 2, 5})
        cases.push_back({"plane " + std::to_string(s),
                         [s] {
                             return MeshShapes::createPlane({4, 2}, s);
                         },
                         (s + 2) * (s + 2), 6 * (s + 1) * (s + 1), true});
    for (int n : {3, 4, 7, 16}) {
        cases.push_back(
            {"disc " + std::to_string(n), [n] { return MeshShapes::createDisc(1.5f, n); }, n, 0, true});
        cases.push_back({"cylinder " + std::to_string(n), [n] { return MeshShapes::createCylinder(1, 2, n); },
                         4 * n + 2, 4 * n + 9 + n % 2, false});
        for (int r : {2, 3, 8}) { // one ring is only the two poles
            cases.push_back({"sphere " + std::to_string(n) + "x" + std::to_string(r),
                             [n, r] { return MeshShapes::createSphere(2, n, r); }, (n + 1) * (r + 1),
                             r * (2 * n + 4) - 2, false});
            cases.push_back({"capsule " + std::to_string(n) + "x" + std::to_string(r),
                             [n, r] { return MeshShapes::createCapsule(1, 3, n, r); }, (n + 1) * (r + 2),
                             (r + 1) * (2 * n + 4) - 2, false});
        }
    }
    for (int d : {0, 1, 2, 3})
        cases.push_back({"icosphere " + std::to_string(d), [d] { return MeshShapes::createIcosphere(1, d); },
                         10 * (1 << (2 * d)) + 2, 60 * (1 << (2 * d)), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shape mesh = hold(c.make());
        EXPECT_EQ(mesh->getVertexCount(), c.vertices);
        EXPECT_EQ(mesh->getIndexCount(), c.indices);
        EXPECT_GT(checkShape(*mesh, c.flat), 0);
    }
}

TEST(MeshShapes, DocumentedIndexOrders) {
    const struct {
        const char* name;
        Mesh* mesh;
        std::vector<uint32_t> order;
    } cases[] = {
        {"plane 1", MeshShapes::createPlane({2, 2}, 1), {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5,
                                                         3, 6, 4, 4, 6, 7, 4, 7, 5, 5, 7, 8}},
        {"quad", MeshShapes::createQuad({1, 1}), {0, 2, 1, 1, 2, 3}},
        {"sphere 4x2", MeshShapes::createSphere(1, 4, 2), {5, 0,  6, 1,  7, 2,  8, 3,  9, 4,  5,
                                                           5, 10, 5, 11, 6, 12, 7, 13, 8, 14, 9}},
        {"cylinder 4",
         MeshShapes::createCylinder(1, 1, 4),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11, 11, 10, 12, 13, 13, 14, 14, 15, 15, 14, 16, 17}},
    };
    for (const auto& c : cases) {
        Shape mesh = hold(c.mesh);
        EXPECT_EQ(indicesOf(*mesh), c.order) << c.name;
    }
}

TEST(MeshShapes, DiscRimOrderAndShapeGeometry) {
    for (int n : {5, 6}) {
        // The rim is listed zigzagging between the two ends of the circle, so the unindexed strip
        // crosses the disc.
        Shape disc = hold(MeshShapes::createDisc(1, n));
        const std::vector<int> order =
            n == 6 ? std::vector<int>{0, 5, 1, 4, 2, 3} : std::vector<int>{0, 4, 1, 3, 2};
        for (int v = 0; v < n; ++v) {
            // For n = 6, vertex 1 is rim step 5, at angle −5 · 2π/6, with x = sin and z = cos.
            float angle = -float(order[size_t(v)]) * float(6.28318530717 / n);
            EXPECT_NEAR(disc->getVertexPosition(v)[0], std::sin(angle), 1e-6f) << n << " vertex " << v;
            EXPECT_NEAR(disc->getVertexPosition(v)[2], std::cos(angle), 1e-6f);
        }
        EXPECT_EQ(disc->getIndexBuffer(), nullptr);
        EXPECT_EQ(disc->getPrimitiveType(), Mesh::TriangleStrip);
    }

    Shape box = hold(MeshShapes::createBox({2, 4, 6}));
    // The box is centred on the origin, so its bounds are half of each size, with signs.
    EXPECT_EQ(box->getBounds().min, vec3(-1, -2, -3));
    EXPECT_EQ(box->getBounds().max, vec3(1, 2, 3));

    Shape capsule = hold(MeshShapes::createCapsule(1, 1, 4, 2));
    for (int k = 0; k < 5; ++k) {
        // With 4 segments each ring has 5 vertices. Rings 5–9 and 10–14 are the same middle ring
        // at the two ends of the straight part.
        const float* upper = capsule->getVertexPosition(5 + k);
        const float* lower = capsule->getVertexPosition(10 + k);
        EXPECT_FLOAT_EQ(upper[1] - lower[1], 1) << "the middle ring twice, one unit apart";
        EXPECT_FLOAT_EQ(upper[0], lower[0]);
        EXPECT_FLOAT_EQ(upper[2], lower[2]);
    }

    Shape six = hold(MeshShapes::createIcosphere(2, 6));
    Shape nine = hold(MeshShapes::createIcosphere(2, 9));
    ASSERT_EQ(six->getVertexCount(), nine->getVertexCount());
    // Detail 9 builds exactly the vertices and indices that detail 6 does.
    EXPECT_EQ(std::memcmp(six->getVertexBuffer()->data, nine->getVertexBuffer()->data,
                          size_t(six->getVertexBuffer()->size)),
              0);
    EXPECT_EQ(indicesOf(*six), indicesOf(*nine));
    // 24 bytes, or six floats, per vertex.
    EXPECT_EQ(six->getVertexBuffer()->vertexSize, 24);
    EXPECT_EQ(six->getBounds().max, vec3(0, 0, 0)) << "the icosphere computes no bounds";
    // Detail 6 gives 10 · 4096 + 2 = 40962 vertices, so vertex 40000 exists and lies on the radius
    // of 2.
    EXPECT_NEAR(length(vec3(six->getVertexPosition(40000)[0], six->getVertexPosition(40000)[1],
                            six->getVertexPosition(40000)[2])),
                2, 1e-5f);
}

// Shapes of more than 65,536 vertices get 32-bit indices instead of wrapping 16-bit ones.
TEST(MeshShapes, LargeShapesGetWideIndices) {
    const struct {
        const char* name;
        Mesh* mesh;
        bool flat;
    } cases[] = {{"plane 300", MeshShapes::createPlane({10, 10}, 300), true},
                 {"sphere 400x200", MeshShapes::createSphere(1, 400, 200), false},
                 {"capsule 256x255", MeshShapes::createCapsule(1, 1, 256, 255), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shape mesh = hold(c.mesh);
        // The counts are 302², 401 · 201 and 257 · 257, all above 65536.
        ASSERT_GT(mesh->getVertexCount(), 65536);
        // Type 2 is the 32-bit width, as the index count test shows.
        EXPECT_EQ(mesh->getIndexBuffer()->indexType, 2);
        uint32_t highest = 0;
        for (uint32_t index : indicesOf(*mesh)) highest = std::max(highest, index);
        // The highest entry is the last vertex, so no index has wrapped.
        EXPECT_EQ(highest, uint32_t(mesh->getVertexCount() - 1));
    }
    Shape small = hold(MeshShapes::createPlane({1, 1}, 254)); // 256 x 256 vertices: 16 bits still do
    // Type 1 is the 16-bit width, and 65535 is the highest index needed.
    EXPECT_EQ(small->getIndexBuffer()->indexType, 1);
}

TEST(MeshShapes, ParametersBelowTheMinimumGiveEmptyMeshes) {
    // Too few segments or rings, negative counts and the 1 << 20 sizes all give meshes without
    // vertices or indices.
    Mesh* cases[] = {MeshShapes::createDisc(1, 2),
                     MeshShapes::createDisc(1, -4),
                     MeshShapes::createCylinder(1, 1, 2),
                     MeshShapes::createSphere(1, 1, 4),
                     MeshShapes::createSphere(1, 8, 0),
                     MeshShapes::createCapsule(1, 1, 8, -1),
                     MeshShapes::createPlane({1, 1}, -1),
                     MeshShapes::createIcosphere(1, -1),
                     MeshShapes::createSphere(1, 1 << 20, 1 << 20),
                     MeshShapes::createPlane({1, 1}, 1 << 20)};
    for (Mesh* m : cases) {
        // The empty meshes still need a held reference so the deleter can release them.
        Shape mesh = hold(m);
        EXPECT_EQ(mesh->getVertexCount(), 0);
        EXPECT_EQ(mesh->getIndexCount(), 0);
    }
}
