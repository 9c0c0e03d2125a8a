/*
 * Checks how each particle renderer lays out and fills vertex data: formats and sizes, the corners
 * of sprites and fixed quads, the per-instance record, and how a running instance fills shared
 * render buffers. Helpers build one particle through RenderData::build into particleSize bytes and
 * reread them as Vertex records. Positions are compared within a tolerance, texture coordinates
 * and colour exactly.
 */
#include "fixture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace particle;
using particle::test::TestInstance;

namespace {

// Matches the 24-byte sprite layout checked in Layouts: position at 0, texture coordinates at 12
// and packed colour at 20.
struct Vertex {
    float x, y, z, u, v;
    uint32_t colour;
};

// Copies particleSize bytes into verticesPerParticle records, so it expects particleSize to equal
// verticesPerParticle * 24, as for sprites and quads (6 * 24 = 144).
std::vector<Vertex> vertices(const RenderData& r, const Particle& p, const Matrix& camera) {
    std::vector<uint8_t> bytes(r.particleSize());
    r.build(bytes.data(), p, camera);
    std::vector<Vertex> out(size_t(r.verticesPerParticle));
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

void expectCorners(const std::vector<Vertex>& got, const std::vector<Vertex>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-5);
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-5);
        EXPECT_NEAR(got[i].z, expected[i].z, 1e-5);
        EXPECT_EQ(got[i].u, expected[i].u);
        EXPECT_EQ(got[i].v, expected[i].v);
        EXPECT_EQ(got[i].colour, expected[i].colour);
    }
}

// Scale (2, 1, 1) makes the right and up vectors 2 and 1 long, giving the ±2 and ±1 corners in
// WideCorners.
Particle wideParticle() {
    Particle p;
    p.scale = {2, 1, 1};
    p.colour = 0xAABBCCDD;
    return p;
}

// Two triangles for a particle at the origin under an identity camera: (-R-U), (R-U), (-R+U), then
// (-R+U), (R-U), (R+U). Texture coordinates run from 0 to 1 along R and U.
const std::vector<Vertex> WideCorners = {{-2, -1, 0, 0, 0, 0xAABBCCDD}, {2, -1, 0, 1, 0, 0xAABBCCDD},
                                         {-2, 1, 0, 0, 1, 0xAABBCCDD},  {-2, 1, 0, 0, 1, 0xAABBCCDD},
                                         {2, -1, 0, 1, 0, 0xAABBCCDD},  {2, 1, 0, 1, 1, 0xAABBCCDD}};

} // namespace

TEST(RenderData, Layouts) {
    SpriteRenderer sprite;
    EXPECT_EQ(sprite.format.getStride(), 24u);
    EXPECT_EQ(sprite.verticesPerParticle, 6);
    EXPECT_EQ(sprite.format.getAttributeCount(), 3);
    EXPECT_EQ(sprite.format.getAttribute(1).offset, 12u);
    EXPECT_EQ(sprite.format.getAttribute(2).offset, 20u);
    // The quad renderer's 144 bytes per particle are six 24-byte vertices. A ribbon counts two
    // vertices per particle yet reserves no bytes per particle.
    EXPECT_EQ(SpriteRendererQuads().verticesPerParticle, 4);
    EXPECT_EQ(QuadRenderer().particleSize(), 144u);
    RibbonRenderer ribbon;
    EXPECT_EQ(ribbon.verticesPerParticle, 2);
    EXPECT_EQ(ribbon.particleSize(), 0u);
    InstanceRenderer instances;
    EXPECT_EQ(instances.format.getStride(), 44u);
    EXPECT_EQ(instances.verticesPerParticle, 1);
    const char* names[] = {"loc", "scale", "rot", "col"};
    // All four instance attributes advance once per instance (divisor 1) and are custom
    // attributes, in the order loc, scale, rot, col.
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(instances.format.getAttribute(i).name, names[i]);
        EXPECT_EQ(instances.format.getAttribute(i).divisor, 1);
        EXPECT_EQ(instances.format.getAttribute(i).semantic, lumtar::VertexAttribute::Custom);
    }
    EXPECT_EQ(sprite.getMesh(), nullptr);
    instances.mesh = "rock";
    EXPECT_STREQ(instances.getMesh(), "rock");
}

TEST(RenderData, SpriteCorners) {
    SpriteRenderer sprite;
    Particle p = wideParticle();
    expectCorners(vertices(sprite, p, Matrix()), WideCorners);

    // Turned by a quarter: R = (0, 2, 0), U = (-1, 0, 0).
    p.rotation.x = 3.14159265f / 2;
    // With rotation.x as the angle π/2, the first vertex is -R-U = (0,-2,0) + (1,0,0) = (1,-2),
    // and the last is R+U = (-1, 2).
    std::vector<Vertex> turned = vertices(sprite, p, Matrix());
    EXPECT_NEAR(turned[0].x, 1, 1e-5); // P - R - U
    EXPECT_NEAR(turned[0].y, -2, 1e-5);
    EXPECT_NEAR(turned[5].x, -1, 1e-5); // P + R + U
    EXPECT_NEAR(turned[5].y, 2, 1e-5);

    // Four-vertex quads: (-R-U), (R-U), (R+U), (-R+U).
    SpriteRendererQuads quads;
    Particle q = wideParticle();
    // Moving the particle to (1, 1, 1) shifts every corner by it: -R-U = (-2,-1,0) + (1,1,1) =
    // (-1, 0, 1).
    q.position = {1, 1, 1};
    expectCorners(vertices(quads, q, Matrix()), {{-1, 0, 1, 0, 0, 0xAABBCCDD},
                                                 {3, 0, 1, 1, 0, 0xAABBCCDD},
                                                 {3, 2, 1, 1, 1, 0xAABBCCDD},
                                                 {-1, 2, 1, 0, 1, 0xAABBCCDD}});
}

TEST(RenderData, QuadsIgnoreTheCamera) {
    // The camera is rotated, yet the quad corners equal the identity-camera sprite corners, so
    // this renderer does not turn particles toward the camera.
    Matrix camera = Matrix::rotation({std::cos(0.4f), 0, std::sin(0.4f), 0});
    QuadRenderer quad;
    expectCorners(vertices(quad, wideParticle(), camera), WideCorners);
}

TEST(RenderData, InstanceRecord) {
    InstanceRenderer renderer;
    Particle p;
    p.position = {1, 2, 3};
    p.scale = {4, 5, 6};
    p.rotation = {7, 8, 9, 10};
    p.colour = 0x01020304;
    // The 44-byte record holds position, scale and rotation as ten floats, then colour at byte 40.
    // The inputs are numbered 1 to 10 so that any reordering shows.
    uint8_t record[44];
    renderer.build(record, p, Matrix());
    float floats[10];
    std::memcpy(floats, record, sizeof floats);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(floats[i], float(i + 1));
    uint32_t colour;
    std::memcpy(&colour, record + 40, 4);
    EXPECT_EQ(colour, 0x01020304u);
}

TEST(RenderData, BufferSizesAndSharedRenderData) {
    System system;
    auto* sprite = new SpriteRenderer;
    auto* a = new PointEmitter;
    auto* b = new BoxEmitter;
    b->size = {0, 0, 0};
    auto* ribbonEmitter = new PointEmitter;
    a->setRenderData(sprite);
    b->setRenderData(sprite);
    auto* ribbon = new RibbonRenderer;
    ribbonEmitter->setRenderData(ribbon);
    // start = false stops emitters from emitting on their own, so only trigger makes particles,
    // and a life of 100 keeps them alive across both updates. a and b share one sprite, so the
    // system holds two render data entries, not three.
    for (Emitter* e :
         {static_cast<Emitter*>(a), static_cast<Emitter*>(b), static_cast<Emitter*>(ribbonEmitter)}) {
        e->start = false;
        e->life = Value(100);
        system.addEmitter(e);
    }
    ASSERT_EQ(system.getRenderData().size(), 2u);

    // Each pass uses a fresh, reset instance, and updateParticles is called once for every thread
    // index. One and three threads must give the same buffers.
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        TestInstance instance(&system);
        instance.reset();
        instance.setThreadCount(threads);
        Particle source;
        a->count = 10;
        a->trigger(instance, source);
        instance.update(0.1f);
        for (int t = 0; t < threads; ++t) instance.updateParticles(t, threads, 0.1f, Matrix());
        // Buffer 0 follows the sprite, the first render data entry; buffer 1 follows the ribbon.
        const RenderBuffer& buffer = instance.getRenderBuffers()[0];
        EXPECT_EQ(buffer.count, 10u);
        EXPECT_EQ(buffer.capacity, 26u * 144); // room for 16 more particles

        // Emitters sharing the buffer follow one another: b's particles after a's.
        source.position = {5, 0, 0};
        b->count = 7;
        // b's box has zero size, so all its particles sit at (5, 0, 0), and their first corner x
        // is 5 - 1 = 4, against -1 for a's particles at the origin.
        b->trigger(instance, source);
        ribbonEmitter->trigger(instance, source);
        instance.update(0.1f);
        for (int t = 0; t < threads; ++t) instance.updateParticles(t, threads, 0.1f, Matrix());
        const RenderBuffer& shared = instance.getRenderBuffers()[0];
        EXPECT_EQ(shared.count, 17u);
        for (size_t i = 0; i < 17; ++i) {
            Vertex first;
            std::memcpy(&first, shared.vertices() + i * 144, sizeof first);
            EXPECT_NEAR(first.x, i < 10 ? -1.0f : 4.0f, 1e-5) << i; // P - R - U of each particle
        }
        EXPECT_EQ(instance.getRenderBuffers()[1].count, 1u); // the ribbon counts, writes nothing
    }
}
