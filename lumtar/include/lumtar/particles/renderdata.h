#pragma once
// Render data: how the particles of the emitters that share it are drawn. It fixes the vertex
// layout and how many vertices each particle makes, and writes them; the host drawable of an
// instance uploads and draws the result with the named material (and, for instances, mesh).

#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/particles/particle.h"

#include <string>

namespace particle {

class RenderData : public Object {
public:
    enum Mode : int32_t { Triangles = 0, Quads = 1, Strip = 2, Points = 3, Instances = 4 };

    explicit RenderData(int32_t mode);

    // The material resource name; null until set.
    virtual const char* getMaterial() const { return material.empty() ? nullptr : material.c_str(); }
    // The model resource drawn once per particle; null but for the instance renderer.
    virtual const char* getMesh() const { return nullptr; }
    // Writes particle p's vertices at out.
    virtual void build(uint8_t* out, const Particle& p, const Matrix& camera) const = 0;

    // Sizes the instance's buffer of this render data for n particles.
    void prepare(Instance& instance, size_t n, int threads);
    // Writes the vertices of the live particles of one emitter that thread t of n handles.
    void buildEmitter(int t, int threads, Instance& instance, int emitterIndex, const Matrix& camera) const;
    // Writes the vertices of the slice's particles, which belong to the emitter at emitterIndex.
    void buildSlice(Instance& instance, int emitterIndex, const ParticleSlice& slice,
                    const Matrix& camera) const;

    // Bytes one particle takes: stride x vertices per particle.
    size_t particleSize() const { return size_t(format.getStride()) * size_t(verticesPerParticle); }

    lumtar::VertexFormat format;
    int32_t mode;
    int32_t verticesPerParticle;
    std::string material;
};

// Camera-facing quads as 6 vertices (two triangles).
class SpriteRenderer : public RenderData {
public:
    SpriteRenderer();
    const char* typeName() const override { return "SpriteRenderer"; }
    void build(uint8_t* out, const Particle& p, const Matrix& camera) const override;
};

// Camera-facing quads as 4 vertices.
class SpriteRendererQuads : public RenderData {
public:
    SpriteRendererQuads();
    const char* typeName() const override { return "SpriteRendererQuads"; }
    void build(uint8_t* out, const Particle& p, const Matrix& camera) const override;
};

// Quads oriented by the particle's own rotation, 6 vertices.
class QuadRenderer : public RenderData {
public:
    QuadRenderer();
    const char* typeName() const override { return "QuadRenderer"; }
    void build(uint8_t* out, const Particle& p, const Matrix& camera) const override;
};

// Ribbons are drawn by the host from the particles themselves: no vertices here.
class RibbonRenderer : public RenderData {
public:
    RibbonRenderer() : RenderData(Strip) {}
    const char* typeName() const override { return "RibbonRenderer"; }
    void build(uint8_t*, const Particle&, const Matrix&) const override {}
};

// One instance record per particle: "loc", "scale", "rot", "col".
class InstanceRenderer : public RenderData {
public:
    InstanceRenderer();
    const char* typeName() const override { return "InstanceRenderer"; }
    const char* getMesh() const override { return mesh.empty() ? nullptr : mesh.c_str(); }
    void build(uint8_t* out, const Particle& p, const Matrix& camera) const override;
    std::string mesh;
};

// The vertices one render data makes in one instance in one update.
struct RenderBuffer {
    RenderData* renderData = nullptr;
    std::vector<uint8_t> data; // capacity bytes; the first count x particle size hold vertices
    size_t count = 0;          // particles to draw this update
    size_t capacity = 0;       // bytes
    // Where each emitter's particles start and how many it has, in particles, indexed by emitter
    // position: emitters sharing the render data follow one another without gaps, whatever the
    // thread count, and no emitter writes past its share.
    std::vector<size_t> emitterStart;
    std::vector<size_t> emitterCount;

    const uint8_t* vertices() const { return data.data(); }
};

} // namespace particle
