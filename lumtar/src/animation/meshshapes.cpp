// Procedural shapes. Each builder fills its vertex and index arrays at their final size and hands
// them to createMesh, which makes the buffers. Triangle strips follow the usual alternation
// (odd triangles swap their first two vertices); repeated indices join strips with empty
// triangles.
//
// Sections: assembly, flat shapes, round shapes, icosphere.

#include "lumtar/animation/meshshapes.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/animation/mesh.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace lumtar::MeshShapes {

// createMesh writes vertices with a fixed 44-byte stride and attribute offsets 0, 12, 24 and 36
// (three floats each of position, normal and tangent, then two of texture coordinate). The struct
// must keep exactly that size for the copy of vertexCount * 44 bytes to line up.
static_assert(sizeof(ShapeVertex) == 44, "shape vertices are 44 bytes");

namespace {

// Rim point k of n: (sin(-k a), 0, cos(-k a)) with a = 2 pi / n rounded to float and k a formed
// in float; point n repeats point 0.
vec3 rimPoint(int k, int n) {
    // Taking k % n makes k = n compute the same float angle as k = 0, so a ring's closing vertex
    // lands exactly on its first. For n = 4, alpha is about 1.5708 and k = 1 gives about (-1, 0,
    // 0), so rising k runs from +z toward -x.
    float alpha = float(6.28318530717 / n);
    float angle = float(k % n) * alpha;
    return {std::sin(-angle), 0, std::cos(-angle)};
}

void upload(HardwareBuffer* buffer) {
    // Without OpenGL loaded there is nothing to upload to yet.
    if (glGenBuffers) buffer->createBuffer();
}

Mesh* emptyMesh() { return new Mesh(); }

// Callers form their counts in 64 bits before calling, so a product of large int arguments is
// compared here rather than wrapping first.
bool tooMany(int64_t vertices) { return vertices > MaxVertices; }

// The run of a strip between two rings of n + 1 vertices starting at r and r + n + 1.
void ringRun(std::vector<uint32_t>& indices, uint32_t r, int n) {
    // Pushes 2(n + 1) indices, alternating the next ring and this ring; for r = 0 and n = 2 that
    // is 3 0 4 1 5 2. The even count leaves a following run on the same strip parity.
    for (int k = 0; k <= n; ++k) {
        indices.push_back(r + uint32_t(n + 1 + k));
        indices.push_back(r + uint32_t(k));
    }
}

// A cap polygon as a strip: v0 v0 v1 joins, then v1 v0 v2 v(n-1) v3 v(n-2) ... zigzags across.
void capStrip(std::vector<uint32_t>& indices, uint32_t first, int n) {
    // Adds n + 3 indices. For n = 4 and first f the result is f f f+1 f+1 f f+2 f+3; the leading f
    // f f+1 make only empty triangles that join from whatever strip came before.
    indices.push_back(first);
    indices.push_back(first);
    indices.push_back(first + 1);
    int low = 1, high = n; // next from the front, next from the back (n wraps to 0)
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0)
            indices.push_back(first + uint32_t(low++));
        else
            indices.push_back(first + uint32_t(high-- % n));
    }
}

} // namespace

// ---- assembly ----

Mesh* createMesh(int vertexCount, const ShapeVertex* vertices, int indexCount, const uint32_t* indices,
                 uint8_t primitiveType) {
    auto* buffer = new HardwareVertexBuffer();
    buffer->format.addAttribute(VertexAttribute::Position, 3, 0u);
    buffer->format.addAttribute(VertexAttribute::Normal, 3, 12u);
    buffer->format.addAttribute(VertexAttribute::Tangent, 3, 24u);
    buffer->format.addAttribute(VertexAttribute::TexCoord, 2, 36u);
    buffer->vertexSize = 44;
    buffer->vertexCount = vertexCount;
    // With zero vertices nothing is allocated and the buffer holds no data.
    if (vertexCount > 0)
        std::memcpy(buffer->allocate(int64_t(vertexCount) * 44), vertices, size_t(vertexCount) * 44);
    upload(buffer);

    Mesh* mesh = new Mesh();
    mesh->setVertexBuffer(buffer);
    // A null index array gives a mesh without an index buffer, which is how createDisc's unindexed
    // strip is built.
    if (indices) {
        // Sixteen-bit indices reach 65535, the last vertex when there are 65536, so only larger
        // meshes need 32-bit indices. The constructor is given 2 when the data copied below is
        // 32-bit and 1 when it is 16-bit.
        bool wide = vertexCount > 65536;
        auto* indexBuffer = new HardwareIndexBuffer(wide ? 2 : 1);
        if (indexCount > 0) {
            if (wide) {
                std::memcpy(indexBuffer->allocate(int64_t(indexCount) * 4), indices, size_t(indexCount) * 4);
            } else {
                auto* narrow = static_cast<uint16_t*>(indexBuffer->allocate(int64_t(indexCount) * 2));
                // Each index is narrowed to 16 bits; it keeps its value only because every index
                // is below vertexCount, which is at most 65536 here.
                for (int i = 0; i < indexCount; ++i) narrow[i] = uint16_t(indices[i]);
            }
        }
        upload(indexBuffer);
        mesh->setIndexBuffer(indexBuffer);
    }
    // Bounds are taken from the vertex data, so this must come after setVertexBuffer.
    mesh->calculateBounds();
    mesh->setPrimitiveType(primitiveType);
    return mesh;
}

namespace {

// A null index vector passes count 0 and a null pointer, which makes createMesh skip the index
// buffer.
Mesh* assemble(const std::vector<ShapeVertex>& vertices, const std::vector<uint32_t>* indices, uint8_t type) {
    return createMesh(int(vertices.size()), vertices.data(), indices ? int(indices->size()) : 0,
                      indices ? indices->data() : nullptr, type);
}

} // namespace

// ---- flat shapes ----

Mesh* createQuad(const vec2& size) { return createPlane(size, 0); }

// m is the number of cells per side, giving (m + 1)^2 vertices in rows of m + 1 and six indices
// per cell; subdivisions = 1 gives m = 2, 9 vertices and 24 indices. Positions run from -w/2 to
// w/2 in x and from -d/2 to d/2 in z, with texture coordinates from 0 to 1.
Mesh* createPlane(const vec2& size, int subdivisions) {
    if (subdivisions < 0) return emptyMesh();
    int64_t m = int64_t(subdivisions) + 1;
    // Checked before the reserve, so a huge subdivision count never allocates.
    if (tooMany((m + 1) * (m + 1))) return emptyMesh();
    float w = size.x, d = size.y;
    float stepX = w / float(m), stepZ = d / float(m), stepUV = 1.0f / float(m);
    std::vector<ShapeVertex> vertices;
    vertices.reserve(size_t((m + 1) * (m + 1)));
    for (int64_t i = 0; i <= m; ++i)
        for (int64_t j = 0; j <= m; ++j)
            vertices.push_back({{stepX * float(j) - w / 2, 0, stepZ * float(i) - d / 2},
                                {0, 1, 0},
                                {1, 0, 0},
                                {stepUV * float(j), stepUV * float(i)}});
    std::vector<uint32_t> indices;
    indices.reserve(size_t(6 * m * m));
    uint32_t k = uint32_t(m + 1);
    for (int64_t i = 0; i < m; ++i) {
        for (int64_t j = 0; j < m; ++j) {
            uint32_t t = uint32_t(i * (m + 1) + j);
            // Vertex (i, j) has index i * (m + 1) + j and k is the row stride, so each cell splits
            // into t, t+k, t+1 and t+1, t+k, t+k+1; with m = 1 that is 0 2 1 1 2 3.
            for (uint32_t index : {t, t + k, t + 1, t + 1, t + k, t + k + 1}) indices.push_back(index);
        }
    }
    return assemble(vertices, &indices, Mesh::Triangles);
}

// Each face has its own four vertices, so normals and tangents are never shared across an edge,
// giving 24 vertices and 36 indices. Corners are listed so that 0 1 2 and 2 1 3 make the face's
// two triangles, and uvs maps corner 0 to (1, 1) and corner 3 to (0, 0).
Mesh* createBox(const vec3& size) {
    float X = size.x / 2, Y = size.y / 2, Z = size.z / 2;
    struct Face {
        vec3 corners[4];
        vec3 normal, tangent;
    };
    const Face faces[6] = {
        {{{X, -Y, Z}, {X, Y, Z}, {-X, -Y, Z}, {-X, Y, Z}}, {0, 0, 1}, {1, 0, 0}},
        {{{-X, -Y, -Z}, {-X, Y, -Z}, {X, -Y, -Z}, {X, Y, -Z}}, {0, 0, -1}, {-1, 0, 0}},
        {{{X, Y, Z}, {X, Y, -Z}, {-X, Y, Z}, {-X, Y, -Z}}, {0, 1, 0}, {1, 0, 0}},
        {{{X, -Y, -Z}, {X, -Y, Z}, {-X, -Y, -Z}, {-X, -Y, Z}}, {0, -1, 0}, {1, 0, 0}},
        {{{X, -Y, -Z}, {X, Y, -Z}, {X, -Y, Z}, {X, Y, Z}}, {1, 0, 0}, {0, 0, -1}},
        {{{-X, -Y, Z}, {-X, Y, Z}, {-X, -Y, -Z}, {-X, Y, -Z}}, {-1, 0, 0}, {0, 0, 1}},
    };
    const vec2 uvs[4] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    std::vector<ShapeVertex> vertices;
    std::vector<uint32_t> indices;
    for (const Face& face : faces) {
        uint32_t f = uint32_t(vertices.size());
        for (int c = 0; c < 4; ++c) vertices.push_back({face.corners[c], face.normal, face.tangent, uvs[c]});
        for (uint32_t index : {f, f + 1, f + 2, f + 2, f + 1, f + 3}) indices.push_back(index);
    }
    return assemble(vertices, &indices, Mesh::Triangles);
}

Mesh* createDisc(float radius, int n) {
    if (n < 3 || tooMany(n)) return emptyMesh();
    std::vector<ShapeVertex> vertices;
    vertices.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        // The zigzag order lets a plain strip with no indices cover the polygon; for n = 5 the rim
        // points taken are 0, 4, 1, 3, 2. Texture coordinates map the rim's x and z from [-1, 1]
        // onto [0, 1].
        int k = i % 2 == 0 ? i / 2 : n - 1 - i / 2; // 0, n-1, 1, n-2, ...
        vec3 p = rimPoint(k, n);
        vertices.push_back({p * radius,
                            {0, 1, 0},
                            {1, 0, 0},
                            {float(double(p.x) * 0.5 + 0.5), float(double(p.z) * 0.5 + 0.5)}});
    }
    return assemble(vertices, nullptr, Mesh::TriangleStrip);
}

// ---- round shapes ----

Mesh* createCapsule(float radius, float height, int n, int r) {
    if (n < 2 || r < 1) return emptyMesh();
    bool straight = height > 0;
    // Rings sit at polar angles q * pi / r for q = 0 to r; a straight part adds a second copy of
    // ring middle. For r = 4 with a straight part, rows = 6 and middle = 2: rows 0 to 2 use q = 0,
    // 1, 2 raised by b, and rows 3 to 5 use q = 2, 3, 4 lowered by b, so the two copies of the q =
    // 2 ring at y = +b and -b bound the straight side.
    int64_t rows = straight ? int64_t(r) + 2 : int64_t(r) + 1;
    if (tooMany((int64_t(n) + 1) * rows)) return emptyMesh();
    float b = straight ? height / 2 : 0;
    float step = float(3.14159265359 / r);
    int middle = (r + 1) / 2;
    std::vector<ShapeVertex> vertices;
    vertices.reserve(size_t((n + 1) * rows));
    for (int64_t row = 0; row < rows; ++row) {
        // With a straight part the middle ring comes twice: ending the upper half, starting the lower.
        bool upper = !straight || row <= middle;
        int q = int(straight && row > middle ? row - 1 : row);
        float lambda = float(q) * step;
        float s = std::sin(lambda), c = std::cos(lambda);
        float y = straight ? (upper ? radius * c + b : radius * c - b) : radius * c;
        // Each ring has n + 1 vertices whose last repeats the first position, giving the texture
        // seam its own vertex. The normal (s p.x, c, s p.z) has unit length because p.x and p.z
        // lie on the unit circle, and the tangent (p.z, 0, -p.x) is horizontal and perpendicular
        // to it.
        for (int k = 0; k <= n; ++k) {
            vec3 p = rimPoint(k, n);
            vertices.push_back({{radius * s * p.x, y, radius * s * p.z},
                                {s * p.x, c, s * p.z},
                                {p.z, 0, -p.x},
                                {1 - float(k) / float(n + 1), float(q) / float(r)}});
        }
    }
    std::vector<uint32_t> indices;
    for (int64_t run = 0; run + 1 < rows; ++run) {
        uint32_t first = uint32_t(run * (n + 1));
        // Runs after the first begin by repeating their first index twice, joining the previous
        // run with empty triangles. With 2(n + 1) indices per run and 2 per join, every run starts
        // on an even strip position and so keeps the same winding.
        if (run > 0) {
            indices.push_back(first);
            indices.push_back(first);
        }
        ringRun(indices, first, n);
    }
    return assemble(vertices, &indices, Mesh::TriangleStrip);
}

Mesh* createSphere(float radius, int segments, int rings) {
    // A height of 0 turns off the straight part, so rows = rings + 1 and no ring is duplicated.
    return createCapsule(radius, 0, segments, rings);
}

Mesh* createCylinder(float radius, float height, int n) {
    // The vertices are 2(n + 1) for the side, bottom and top interleaved for each k, then n for
    // the top cap and n for the bottom cap: 4n + 2 in all. Each cap carries its own up or down
    // normal instead of the side's outward one.
    if (n < 3 || tooMany(4 * int64_t(n) + 2)) return emptyMesh();
    float b = height / 2;
    std::vector<ShapeVertex> vertices;
    vertices.reserve(size_t(4 * n + 2));
    for (int k = 0; k <= n; ++k) {
        vec3 p = rimPoint(k, n);
        float u = 1 - float(k) / float(n + 1);
        vertices.push_back({{radius * p.x, -b, radius * p.z}, {p.x, 0, p.z}, {p.z, 0, -p.x}, {u, 1}});
        vertices.push_back({{radius * p.x, b, radius * p.z}, {p.x, 0, p.z}, {p.z, 0, -p.x}, {u, 0}});
    }
    auto capUV = [&](int k) {
        vec3 p = rimPoint(k, n);
        // The top cap's point k is rim point n - k, whose x has the opposite sign of rim point k,
        // so for the top this maps position x and z straight onto [0, 1]. The bottom cap reuses
        // the same coordinates at the same k, so its u runs opposite to its x.
        return vec2(float(-double(p.x) * 0.5 + 0.5), float(double(p.z) * 0.5 + 0.5));
    };
    for (int k = 0; k < n; ++k) {
        // Taking the top rim in reverse (point 0, then n - 1 down to 1) makes the same zigzag from
        // capStrip wind the opposite way from the bottom cap.
        vec3 q = rimPoint(n - k, n);
        vertices.push_back({{radius * q.x, b, radius * q.z}, {0, 1, 0}, {1, 0, 0}, capUV(k)});
    }
    for (int k = 0; k < n; ++k) {
        vec3 p = rimPoint(k, n);
        vertices.push_back({{radius * p.x, -b, radius * p.z}, {0, -1, 0}, {1, 0, 0}, capUV(k)});
    }
    std::vector<uint32_t> indices;
    // The side gives 2n + 2 indices, each cap n + 3, and the joins one or two more, so 4n + 10 is
    // the most this can hold.
    indices.reserve(size_t(4 * n + 10));
    // The side is one strip of its vertices in stored order: bottom 0, top 0, bottom 1, top 1, and
    // so on, ending with the seam pair at k = n.
    for (uint32_t i = 0; i < uint32_t(2 * n + 2); ++i) indices.push_back(i);
    capStrip(indices, uint32_t(2 * n + 2), n);
    // Join to the bottom cap so that it starts on an even strip position, as the top did; an odd
    // count needs one more repeat to keep the bottom facing down.
    indices.push_back(indices.back());
    if (n % 2) indices.push_back(indices.back());
    capStrip(indices, uint32_t(3 * n + 2), n);
    return assemble(vertices, &indices, Mesh::TriangleStrip);
}

// ---- icosphere ----

Mesh* createIcosphere(float radius, int subdivisions) {
    if (subdivisions < 0) return emptyMesh();
    // After d rounds there are 10 * 4^d + 2 vertices: 42 for d = 1 and 40962 for d = 6, which
    // still fits the 16-bit indices used below, while d = 7 would need 163842.
    int d = subdivisions > 6 ? 6 : subdivisions;
    // A² + B² is about 1, so each of the twelve starting directions has unit length.
    const float A = 0.5257311f, B = 0.8506508f;
    std::vector<vec3> directions = {{-A, B, 0}, {A, B, 0}, {-A, -B, 0}, {A, -B, 0},
                                    {0, -A, B}, {0, A, B}, {0, -A, -B}, {0, A, -B},
                                    {B, 0, -A}, {B, 0, A}, {-B, 0, -A}, {-B, 0, A}};
    std::vector<uint16_t> triangles = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                                       4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                                       6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    std::unordered_map<uint32_t, uint16_t> midpoints;
    // The key packs the smaller index into the low 16 bits and the larger into the high, so edges
    // a-b and b-a share one key. Each edge shared by two triangles therefore gets a single new
    // vertex, normalised back onto the unit sphere.
    auto midpoint = [&](uint16_t a, uint16_t b) {
        uint32_t key = a < b ? (uint32_t(a) | uint32_t(b) << 16) : (uint32_t(b) | uint32_t(a) << 16);
        auto found = midpoints.find(key);
        if (found != midpoints.end()) return found->second;
        vec3 m = (directions[a] + directions[b]) * 0.5f;
        directions.push_back(normalise(m));
        uint16_t index = uint16_t(directions.size() - 1);
        midpoints.emplace(key, index);
        return index;
    };
    for (int round = 0; round < d; ++round) {
        std::vector<uint16_t> next;
        next.reserve(triangles.size() * 4);
        for (size_t t = 0; t < triangles.size(); t += 3) {
            uint16_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
            uint16_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // Each triangle a b c becomes four, a ab ca, b bc ab, c ca bc and the centre ab bc ca,
            // all in the winding of the original, so the index list grows fourfold per round.
            for (uint16_t index : {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca}) next.push_back(index);
        }
        triangles.swap(next);
    }

    // Unlike createMesh, each vertex is 24 bytes of position then normal, with no tangent or
    // texture coordinate, and the normal is the unit direction itself.
    auto* buffer = new HardwareVertexBuffer();
    buffer->format.addAttribute(VertexAttribute::Position, 3, 0u);
    buffer->format.addAttribute(VertexAttribute::Normal, 3, 12u);
    buffer->vertexSize = 24;
    buffer->vertexCount = int64_t(directions.size());
    auto* data = static_cast<float*>(buffer->allocate(int64_t(directions.size()) * 24));
    for (size_t i = 0; i < directions.size(); ++i) {
        vec3 p = directions[i] * radius;
        const float values[6] = {p.x, p.y, p.z, directions[i].x, directions[i].y, directions[i].z};
        std::memcpy(data + 6 * i, values, sizeof(values));
    }
    auto* indexBuffer = new HardwareIndexBuffer(1);
    std::memcpy(indexBuffer->allocate(int64_t(triangles.size()) * 2), triangles.data(), triangles.size() * 2);
    Mesh* mesh = new Mesh();
    mesh->setVertexBuffer(buffer);
    mesh->setIndexBuffer(indexBuffer);
    mesh->setPrimitiveType(Mesh::Triangles);
    return mesh;
}

} // namespace lumtar::MeshShapes
