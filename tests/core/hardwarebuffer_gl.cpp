// Hardware buffers on a real context: uploads read back, releases delete, CPU-only data streams.
#include "lumtar/core/gl.h"
#include "lumtar/core/hardwarebuffer.h"
#include "support/capture.h"
#include "support/glcontext.h"

#include <cstring>
#include <vector>

using namespace lumtar;

namespace {
std::vector<unsigned char> readBound(GLenum target, size_t size) {
    std::vector<unsigned char> bytes(size);
    glGetBufferSubData(target, 0, GLsizeiptr(size), bytes.data());
    return bytes;
}
} // namespace

TEST(HardwareBufferGL, UploadReadsBack) {
    LUMTAR_REQUIRE_GL();
    struct Case {
        int usage;
        GLint glUsage;
    } cases[] = {{0, GL_STATIC_DRAW}, {3, GL_DYNAMIC_DRAW}, {8, GL_STREAM_COPY}};
    for (const Case& c : cases) {
        HardwareVertexBuffer buffer(c.usage);
        float* v = static_cast<float*>(buffer.allocate(6 * sizeof(float)));
        for (int i = 0; i < 6; ++i) v[i] = float(i) * 1.5f + float(c.usage);
        buffer.addReference();
        buffer.createBuffer();
        ASSERT_TRUE(buffer.isCreated());
        EXPECT_EQ(buffer.bind(), nullptr);
        std::vector<unsigned char> back = readBound(GL_ARRAY_BUFFER, 6 * sizeof(float));
        EXPECT_EQ(std::memcmp(back.data(), v, back.size()), 0) << c.usage;
        GLint usage = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
        EXPECT_EQ(usage, c.glUsage);

        // A change of the data goes up with upload.
        v[2] = -7.0f;
        buffer.upload();
        buffer.bind();
        back = readBound(GL_ARRAY_BUFFER, 6 * sizeof(float));
        EXPECT_EQ(std::memcmp(back.data(), v, back.size()), 0) << c.usage;
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        buffer.release();
    }
}

TEST(HardwareBufferGL, ReleaseDeletesOnlyAtZero) {
    LUMTAR_REQUIRE_GL();
    HardwareIndexBuffer buffer(1);
    unsigned short* indices = static_cast<unsigned short*>(buffer.allocate(3 * sizeof(unsigned short)));
    indices[0] = 0, indices[1] = 1, indices[2] = 2;
    buffer.addReference()->addReference();
    buffer.createBuffer();
    const GLuint name = buffer.buffer;
    EXPECT_TRUE(glIsBuffer(name));
    EXPECT_EQ(buffer.release(), 1);
    EXPECT_TRUE(glIsBuffer(name));
    EXPECT_NE(buffer.data, nullptr);
    EXPECT_EQ(buffer.release(), 0);
    EXPECT_FALSE(glIsBuffer(name));
    EXPECT_FALSE(buffer.isCreated());
    EXPECT_EQ(buffer.data, nullptr);
}

// A destroyed buffer forgets its name, so its last release cannot delete a buffer that has since
// been given the same name.
TEST(HardwareBufferGL, DestroyedNameIsNotDeletedAgain) {
    LUMTAR_REQUIRE_GL();
    HardwareVertexBuffer first, second;
    first.addReference();
    second.addReference();
    first.createBuffer();
    first.destroyBuffer();
    EXPECT_FALSE(first.isCreated());
    second.allocate(64);
    second.createBuffer(); // GL hands out the freed name again
    first.release();
    EXPECT_TRUE(glIsBuffer(second.buffer));
    second.release();
}

// Core profiles refuse client-side arrays: a buffer without a GL name is drawn from a scratch
// buffer that holds a copy of its data, and the offset base is then null.
TEST(HardwareBufferGL, CpuDataIsStreamed) {
    LUMTAR_REQUIRE_GL();
    HardwareVertexBuffer vertices;
    HardwareIndexBuffer indices(2);
    float* v = static_cast<float*>(vertices.allocate(9 * sizeof(float)));
    for (int i = 0; i < 9; ++i) v[i] = float(i) / 4.0f;
    uint32_t* idx = static_cast<uint32_t*>(indices.allocate(3 * sizeof(uint32_t)));
    idx[0] = 2, idx[1] = 0, idx[2] = 1;

    EXPECT_EQ(vertices.bind(), nullptr);
    EXPECT_EQ(indices.bind(), nullptr);
    GLint arrayBinding = 0, elementBinding = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBinding);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBinding);
    EXPECT_NE(arrayBinding, 0);
    EXPECT_NE(elementBinding, 0);
    EXPECT_NE(arrayBinding, elementBinding);
    std::vector<unsigned char> back = readBound(GL_ARRAY_BUFFER, 9 * sizeof(float));
    EXPECT_EQ(std::memcmp(back.data(), v, back.size()), 0);
    back = readBound(GL_ELEMENT_ARRAY_BUFFER, 3 * sizeof(uint32_t));
    EXPECT_EQ(std::memcmp(back.data(), idx, back.size()), 0);

    // A second CPU-only buffer of the same draw gets a scratch buffer of its own.
    HardwareVertexBuffer instances;
    instances.allocate(16);
    instances.bind();
    GLint instanceBinding = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &instanceBinding);
    EXPECT_NE(instanceBinding, arrayBinding);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (HardwareBuffer* b : {static_cast<HardwareBuffer*>(&vertices), static_cast<HardwareBuffer*>(&indices),
                              static_cast<HardwareBuffer*>(&instances)}) {
        b->addReference();
        b->release();
    }
}
