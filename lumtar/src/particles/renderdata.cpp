// Particle renderers: vertex layouts, buffer sizing and the vertices of each kind.
#include "lumtar/particles/renderdata.h"

#include "lumtar/particles/instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace particle {

namespace {
using lumtar::VertexAttribute;

constexpr int Float2 = 2, Float3 = 3, Float4 = 4, ColourBytes = 17;
// Vertex counts indexed by mode. The RenderData constructor gives 0 for any mode outside 0..4.
const int VerticesPerMode[5] = {6, 4, 2, 1, 1};

void addSpriteFormat(lumtar::VertexFormat& format) {
    format.addAttribute(VertexAttribute::Position, Float3);
    format.addAttribute(VertexAttribute::TexCoord, Float2);
    format.addAttribute(VertexAttribute::Colour, ColourBytes);
}

// Five floats and a packed colour, 24 bytes. The static_assert keeps the memcpy in writeVertex
// matching this layout.
struct QuadVertex {
    float x, y, z, u, v;
    uint32_t colour;
};
static_assert(sizeof(QuadVertex) == 24);

// Advances out past the vertex it wrote, so successive calls fill the buffer in order.
void writeVertex(uint8_t*& out, const vec3& p, float u, float v, uint32_t colour) {
    QuadVertex vertex{p.x, p.y, p.z, u, v, colour};
    std::memcpy(out, &vertex, sizeof vertex);
    out += sizeof vertex;
}

// Two triangles sharing the diagonal: (-r-u, +r-u, -r+u) and (-r+u, +r-u, +r+u) around p, with
// texture coordinates 0 or 1 at each corner.
void writeQuad6(uint8_t* out, const vec3& p, const vec3& r, const vec3& u, uint32_t c) {
    writeVertex(out, p - r - u, 0, 0, c);
    writeVertex(out, p + r - u, 1, 0, c);
    writeVertex(out, p - r + u, 0, 1, c);
    writeVertex(out, p - r + u, 0, 1, c);
    writeVertex(out, p + r - u, 1, 0, c);
    writeVertex(out, p + r + u, 1, 1, c);
}

// The same four corners written once each, going around the quad.
void writeQuad4(uint8_t* out, const vec3& p, const vec3& r, const vec3& u, uint32_t c) {
    writeVertex(out, p - r - u, 0, 0, c);
    writeVertex(out, p + r - u, 1, 0, c);
    writeVertex(out, p + r + u, 1, 1, c);
    writeVertex(out, p - r + u, 0, 1, c);
}

// The right and up half-extents of a camera-facing sprite.
void spriteAxes(const Particle& p, const Matrix& camera, vec3& right, vec3& up) {
    // The first two columns of the camera matrix, elements 0-2 and 4-6, serve as the screen right
    // and up directions.
    vec3 r{camera[0], camera[1], camera[2]};
    vec3 u{camera[4], camera[5], camera[6]};
    // rotation.x is used as a roll angle in radians, and zero skips the trigonometry. For example,
    // at pi/2 right becomes u times scale.x and up becomes -r times scale.y.
    float alpha = p.rotation.x;
    if (alpha == 0) {
        right = r * p.scale.x;
        up = u * p.scale.y;
    } else {
        float c = std::cos(alpha), s = std::sin(alpha);
        right = (r * c + u * s) * p.scale.x;
        up = (u * c - r * s) * p.scale.y;
    }
}
} // namespace

RenderData::RenderData(int32_t mode)
    : mode(mode), verticesPerParticle(mode >= 0 && mode < 5 ? VerticesPerMode[mode] : 0) {}

// Grows the buffer only when n particles of b bytes no longer fit, leaving room for 16 more. For
// example, b = 144 and n = 100 gives 16704 bytes. Growing zeroes the whole buffer. count is set to
// n even when no growth was needed, and nothing happens without a buffer.
void RenderData::prepare(Instance& instance, size_t n, int threads) {
    (void)threads; // every emitter's share is fixed by its start, whatever the thread count
    RenderBuffer* buffer = instance.findRenderBuffer(this);
    if (!buffer) return;
    size_t b = particleSize();
    if (b * n > buffer->capacity) {
        buffer->capacity = b * n + 16 * b;
        buffer->data.assign(buffer->capacity, 0);
    }
    buffer->count = n;
}

void RenderData::buildEmitter(int t, int threads, Instance& instance, int emitterIndex,
                              const Matrix& camera) const {
    if (threads <= 0 || t < 0 || emitterIndex < 0 ||
        size_t(emitterIndex) >= instance.getEmitterStates().size())
        return;
    const std::vector<uint32_t>& live = instance.getEmitterState(emitterIndex).live;
    // Thread t takes live entries t, t + threads, t + 2*threads and so on. With 4 threads, thread
    // 1 builds entries 1, 5, 9 and onward.
    ParticleSlice slice{instance.getPool().data(), live.data(), size_t(t), live.size(), size_t(threads)};
    buildSlice(instance, emitterIndex, slice, camera);
}

void RenderData::buildSlice(Instance& instance, int emitterIndex, const ParticleSlice& slice,
                            const Matrix& camera) const {
    RenderBuffer* buffer = instance.findRenderBuffer(this);
    size_t b = particleSize();
    if (!buffer || b == 0 || slice.step == 0 || emitterIndex < 0) return;
    if (size_t(emitterIndex) >= buffer->emitterStart.size()) return;
    size_t start = buffer->emitterStart[size_t(emitterIndex)];
    // The end is clamped to the emitter's particle count, and each particle lands at its emitter's
    // start offset plus its live index.
    size_t end = std::min(slice.end, buffer->emitterCount[size_t(emitterIndex)]);
    for (size_t j = slice.begin; j < end; j += slice.step) {
        size_t place = start + j;
        // Stops before any write that would run past capacity.
        if ((place + 1) * b > buffer->capacity) break;
        build(buffer->data.data() + place * b, slice.pool[slice.live[j]], camera);
    }
}

// Camera-facing sprites as two triangles each.
SpriteRenderer::SpriteRenderer() : RenderData(Triangles) { addSpriteFormat(format); }

void SpriteRenderer::build(uint8_t* out, const Particle& p, const Matrix& camera) const {
    vec3 r, u;
    spriteAxes(p, camera, r, u);
    writeQuad6(out, p.position, r, u, p.colour);
}

// Camera-facing sprites as four corners each.
SpriteRendererQuads::SpriteRendererQuads() : RenderData(Quads) { addSpriteFormat(format); }

void SpriteRendererQuads::build(uint8_t* out, const Particle& p, const Matrix& camera) const {
    vec3 r, u;
    spriteAxes(p, camera, r, u);
    writeQuad4(out, p.position, r, u, p.colour);
}

QuadRenderer::QuadRenderer() : RenderData(Triangles) { addSpriteFormat(format); }

// Ignores the camera and orients the quad by the particle's own rotation quaternion.
void QuadRenderer::build(uint8_t* out, const Particle& p, const Matrix&) const {
    vec3 r = lumtar::rotate(p.rotation, {1, 0, 0}) * p.scale.x;
    vec3 u = lumtar::rotate(p.rotation, {0, 1, 0}) * p.scale.y;
    writeQuad6(out, p.position, r, u, p.colour);
}

InstanceRenderer::InstanceRenderer() : RenderData(Instances) {
    format.addAttribute(VertexAttribute::Custom, Float3, "loc", 1);
    format.addAttribute(VertexAttribute::Custom, Float3, "scale", 1);
    format.addAttribute(VertexAttribute::Custom, Float4, "rot", 1);
    format.addAttribute(VertexAttribute::Custom, ColourBytes, "col", 1);
}

// Writes 40 bytes of floats (position, scale, then rotation with w first) followed by the colour.
void InstanceRenderer::build(uint8_t* out, const Particle& p, const Matrix&) const {
    const float record[10] = {p.position.x, p.position.y, p.position.z, p.scale.x,    p.scale.y,
                              p.scale.z,    p.rotation.w, p.rotation.x, p.rotation.y, p.rotation.z};
    std::memcpy(out, record, sizeof record);
    std::memcpy(out + sizeof record, &p.colour, sizeof p.colour);
}

} // namespace particle
