#pragma once
// Meshes of simple shapes built in code, centred on the origin with +Y up: quads, planes, boxes,
// capsules and spheres, discs, cylinders and icospheres. Vertices are 44 bytes (position,
// normal, tangent, texture coordinate; the icosphere has position and normal only); indices are
// 16-bit, or 32-bit for shapes of more than 65,536 vertices, whose 16-bit numbers would wrap.
// When OpenGL is loaded the buffers are created and uploaded at once; without it the meshes keep
// their data on the CPU and whoever draws them creates the buffers.

#include "lumtar/core/math.h"

#include <cstdint>

namespace lumtar {

class Mesh;

struct ShapeVertex {
    vec3 position;
    vec3 normal;
    vec3 tangent;
    vec2 uv;
};

namespace MeshShapes {

// Shapes whose vertex count would pass this are refused (an empty mesh), like counts below a
// shape's minimum (segments below 2 or 3, rings or sizes below 1).
constexpr int64_t MaxVertices = 1 << 22;

Mesh* createMesh(int vertexCount, const ShapeVertex* vertices, int indexCount, const uint32_t* indices,
                 uint8_t primitiveType);
Mesh* createQuad(const vec2& size);
Mesh* createPlane(const vec2& size, int subdivisions);
Mesh* createBox(const vec3& size);
Mesh* createCapsule(float radius, float height, int segments, int rings);
Mesh* createSphere(float radius, int segments, int rings);
Mesh* createDisc(float radius, int segments);
Mesh* createCylinder(float radius, float height, int segments);
// At most 6 subdivisions.
Mesh* createIcosphere(float radius, int subdivisions);

} // namespace MeshShapes

} // namespace lumtar
