// Procedural shapes on a real OpenGL context: the builders create and upload their buffers, and
// what OpenGL holds is what the CPU copies hold.

#include "lumtar/core/gl.h"
#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/meshshapes.h"

#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace lumtar;

namespace {

// Binds the buffer on its own target, reads its bytes back from offset 0, then binds 0 so no
// buffer stays bound.
std::vector<uint8_t> readBack(const HardwareBuffer& buffer) {
    std::vector<uint8_t> bytes(size_t(buffer.size));
    glBindBuffer(buffer.target, buffer.buffer);
    glGetBufferSubData(buffer.target, 0, GLsizeiptr(buffer.size), bytes.data());
    glBindBuffer(buffer.target, 0);
    return bytes;
}

} // namespace

TEST(MeshShapesGL, BuildersUploadTheirBuffers) {
    LUMTAR_REQUIRE_GL();
    const struct {
        const char* name;
        std::function<Mesh*()> make;
    } cases[] = {{"box",
                  [] {
                      return MeshShapes::createBox({1, 2, 3});
                  }},
                 {"sphere", [] { return MeshShapes::createSphere(1, 12, 6); }},
                 {"disc", [] { return MeshShapes::createDisc(1, 16); }},
                 {"wide plane", [] {
                      // 300 subdivisions give 302 · 302 vertices, more than 16-bit indices reach,
                      // so a 32-bit index buffer is uploaded too.
                      return MeshShapes::createPlane({1, 1}, 300);
                  }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra reference is paired with the release at the end of the loop.
        Mesh* mesh = c.make()->addReference();
        HardwareVertexBuffer* vertices = mesh->getVertexBuffer();
        ASSERT_TRUE(vertices->isCreated());
        std::vector<uint8_t> cpu(static_cast<uint8_t*>(vertices->data),
                                 static_cast<uint8_t*>(vertices->data) + vertices->size);
        // OpenGL's copy must match the CPU copy byte for byte.
        EXPECT_EQ(readBack(*vertices), cpu);
        // The disc has no index buffer, so only its vertices are checked.
        if (HardwareIndexBuffer* indices = mesh->getIndexBuffer()) {
            ASSERT_TRUE(indices->isCreated());
            std::vector<uint8_t> cpuIndices(static_cast<uint8_t*>(indices->data),
                                            static_cast<uint8_t*>(indices->data) + indices->size);
            EXPECT_EQ(readBack(*indices), cpuIndices);
        }
        // Neither the builders' uploads nor the read-backs may leave a pending OpenGL error.
        EXPECT_EQ(glGetError(), 0u);
        mesh->release();
    }
}
