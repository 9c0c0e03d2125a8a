// Vertex formats and the CPU side of hardware buffers (no GL loaded in this binary).
#include "lumtar/core/hardwarebuffer.h"

#include <GL/glcorearb.h>
#include <cstdlib>
#include <gtest/gtest.h>

using lumtar::HardwareBuffer;
using lumtar::HardwareIndexBuffer;
using lumtar::HardwareVertexBuffer;
using lumtar::VertexAttribute;
using lumtar::VertexFormat;

// Formats 1–4 are floats with 1 to 4 components, 5–8 shorts, 9–12 ints and 13–16 unsigned bytes;
// 17 is four bytes and 18 three. Bytes are components times type size, as format 3 gives 3 × 4 =
// 12. Format 0, 19 and −1 give zero for all three.
TEST(VertexFormatTables, TypeComponentsAndBytes) {
    struct Case {
        int format;
        uint32_t type;
        int components, bytes;
    } cases[] = {
        {0, 0, 0, 0},
        {1, GL_FLOAT, 1, 4},
        {3, GL_FLOAT, 3, 12},
        {4, GL_FLOAT, 4, 16},
        {5, GL_SHORT, 1, 2},
        {8, GL_SHORT, 4, 8},
        {9, GL_INT, 1, 4},
        {12, GL_INT, 4, 16},
        {13, GL_UNSIGNED_BYTE, 1, 1},
        {16, GL_UNSIGNED_BYTE, 4, 4},
        {17, GL_UNSIGNED_BYTE, 4, 4},
        {18, GL_UNSIGNED_BYTE, 3, 3},
        {19, 0, 0, 0},
        {-1, 0, 0, 0},
    };
    // The format is streamed so a failure names its case.
    for (const Case& c : cases) {
        EXPECT_EQ(lumtar::getAttributeType(c.format), c.type) << c.format;
        EXPECT_EQ(lumtar::getAttributeComponents(c.format), c.components) << c.format;
        EXPECT_EQ(lumtar::getAttributeSize(c.format), c.bytes) << c.format;
    }
}

namespace {
// Position (3 floats), normal (3 floats), texture coordinates (2 floats), each after the last.
VertexFormat positionNormalTexCoord() {
    VertexFormat format;
    format.addAttribute(VertexAttribute::Position, 3);
    format.addAttribute(VertexAttribute::Normal, 3);
    format.addAttribute(VertexAttribute::TexCoord, 2);
    return format;
}
} // namespace

// Appended attributes start where the last ended: Position 0, Normal 12 after three floats,
// TexCoord 24, and the stride is 24 + 2 × 4 = 32.
TEST(VertexFormat, AppendedAttributesFollowEachOther) {
    VertexFormat format = positionNormalTexCoord();
    EXPECT_EQ(format.getAttributeCount(), 3);
    EXPECT_EQ(format.getAttribute(0).offset, 0u);
    EXPECT_EQ(format.getAttribute(1).offset, 12u);
    EXPECT_EQ(format.getAttribute(2).offset, 24u);
    EXPECT_EQ(format.getStride(), 32u);
    // An explicit offset inside the vertex leaves the stride alone; one past it grows it.
    format.addAttribute(VertexAttribute::Colour, 17, 0u);
    // Format 17 is 4 bytes at offset 0, ending at 4 inside the 32-byte vertex.
    EXPECT_EQ(format.getStride(), 32u);
    // Format 4 is 16 bytes at offset 40, ending at 56, which becomes the stride; the extra
    // arguments set the name and divisor read back below.
    format.addAttribute(VertexAttribute::Custom, 4, 40u, "weights", 1);
    EXPECT_EQ(format.getStride(), 56u);
    // Recomputing the stride from the attributes agrees with the one kept as they were added.
    EXPECT_EQ(format.computeStride(), 56u);
    EXPECT_STREQ(format.findAttribute(VertexAttribute::Custom).name, "weights");
    EXPECT_EQ(format.findAttribute(VertexAttribute::Custom).divisor, 1);
}

// Removing Normal with compacting pulls TexCoord down by its 12 bytes, 24 to 12, and the stride to
// 20; without it the gap stays, and so do offset 24 and stride 32.
TEST(VertexFormat, RemoveAttributes) {
    struct Case {
        const char* name;
        bool compact;
        uint32_t texCoordOffset, stride;
    } cases[] = {{"compact", true, 12, 20}, {"keep offsets", false, 24, 32}};
    for (const Case& c : cases) {
        VertexFormat format = positionNormalTexCoord();
        EXPECT_EQ(format.removeAttributes(VertexAttribute::Normal, c.compact), 1) << c.name;
        EXPECT_EQ(format.getAttributeCount(), 2) << c.name;
        EXPECT_EQ(format.findAttribute(VertexAttribute::TexCoord).offset, c.texCoordOffset) << c.name;
        EXPECT_EQ(format.getStride(), c.stride) << c.name;
        // Removing an absent semantic reports 0 and changes nothing.
        EXPECT_EQ(format.removeAttributes(VertexAttribute::Tangent, c.compact), 0) << c.name;
    }
}

TEST(VertexFormat, LookupsAndMisses) {
    VertexFormat format = positionNormalTexCoord();
    format.addAttribute(VertexAttribute::TexCoord, 2);
    EXPECT_EQ(format.countAttributes(VertexAttribute::TexCoord), 2);
    EXPECT_EQ(format.countAttributes(VertexAttribute::Tangent), 0);
    // The second TexCoord follows the first at 32 and is reached with index 1.
    EXPECT_EQ(format.findAttribute(VertexAttribute::TexCoord, 1).offset, 32u);

    // Misses give the shared empty attribute; writing into it does not leak into later misses.
    VertexAttribute& miss = format.findAttribute(VertexAttribute::TexCoord, 2);
    EXPECT_EQ(miss.format, 0);
    miss.format = 3;
    EXPECT_EQ(format.getAttribute(7).format, 0);
    // Indices past the end or below zero miss too, on the const overloads as well.
    EXPECT_EQ(format.getAttribute(-1).format, 0);
    const VertexFormat& constant = format;
    EXPECT_EQ(constant.getAttribute(9).semantic, 0);
    EXPECT_EQ(constant.findAttribute(VertexAttribute::Tangent).offset, 0u);
}

TEST(VertexFormat, PackAndCompare) {
    VertexFormat scattered;
    // Position at 16 runs to 28, which sets the stride; Colour sits before it at 0.
    scattered.addAttribute(VertexAttribute::Position, 3, 16u);
    scattered.addAttribute(VertexAttribute::Colour, 17, 0u);
    EXPECT_EQ(scattered.getStride(), 28u);
    // Packing lays attributes out in order without gaps, Position 0–12 then Colour 12–16, and
    // returns the new stride 16.
    EXPECT_EQ(scattered.packAttributes(), 16u);
    EXPECT_EQ(scattered.getAttribute(1).offset, 12u);

    // Equality compares layout and divisor but not names, and assignment copies the stride too.
    VertexFormat a = positionNormalTexCoord(), b = positionNormalTexCoord();
    EXPECT_TRUE(a == b);
    b.getAttribute(2).name = "other name"; // names do not count
    EXPECT_TRUE(a == b);
    b.getAttribute(2).divisor = 1;
    EXPECT_TRUE(a != b);
    VertexFormat c = a;
    c.removeAttributes(VertexAttribute::TexCoord, false);
    EXPECT_TRUE(a != c);
    c = a;
    EXPECT_TRUE(a == c);
    EXPECT_EQ(c.getStride(), 32u);
}

// The base buffer has no target; the index buffer's argument is its index type, not usage, so
// usage stays 0.
TEST(HardwareBuffer, KindsAndTables) {
    HardwareBuffer plain(3);
    EXPECT_EQ(plain.target, 0u);
    EXPECT_EQ(plain.usage, 3);
    EXPECT_FALSE(plain.isCreated());
    HardwareVertexBuffer vertices(6);
    EXPECT_EQ(vertices.target, uint32_t(GL_ARRAY_BUFFER));
    EXPECT_EQ(vertices.usage, 6);
    struct Case {
        int indexType;
        uint32_t glType;
    } cases[] = {{0, GL_UNSIGNED_BYTE}, {1, GL_UNSIGNED_SHORT}, {2, GL_UNSIGNED_INT}, {3, 0}};
    for (const Case& c : cases) {
        HardwareIndexBuffer indices(c.indexType);
        EXPECT_EQ(indices.target, uint32_t(GL_ELEMENT_ARRAY_BUFFER));
        EXPECT_EQ(indices.usage, 0);
        EXPECT_EQ(indices.getDataType(), c.glType) << c.indexType;
    }
}

// Without GL the buffer is only its CPU copy: bind hands it back, release frees what is owned.
TEST(HardwareBuffer, CpuCopyWithoutGL) {
    HardwareVertexBuffer buffer;
    float* vertices = static_cast<float*>(buffer.allocate(12 * sizeof(float)));
    ASSERT_NE(vertices, nullptr);
    EXPECT_TRUE(buffer.ownsData);
    // size holds bytes, 12 × 4 = 48.
    EXPECT_EQ(buffer.size, int64_t(12 * sizeof(float)));
    EXPECT_EQ(buffer.bind(), vertices);

    // addReference returns the buffer, so calls chain to a count of 2; release returns the count
    // left.
    buffer.addReference()->addReference();
    EXPECT_EQ(buffer.release(), 1);
    EXPECT_EQ(buffer.data, vertices); // still shared
    EXPECT_EQ(buffer.release(), 0);
    EXPECT_EQ(buffer.data, nullptr); // freed (ASan reports a leak otherwise)
    EXPECT_FALSE(buffer.ownsData);
}

TEST(HardwareBuffer, ReleaseLeavesBorrowedData) {
    static unsigned short indices[6] = {0, 1, 2, 2, 1, 3};
    HardwareIndexBuffer buffer(1);
    // false marks the array as borrowed, so release drops the pointer without freeing it.
    buffer.setData(indices, sizeof indices, false);
    buffer.addReference();
    EXPECT_EQ(buffer.release(), 0);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(indices[5], 3); // untouched, and not freed (ASan would report a bad free)

    // Replacing owned data frees the old block.
    void* first = std::malloc(16);
    buffer.setData(first, 16, true);
    buffer.setData(std::malloc(32), 32, true);
    EXPECT_NE(buffer.data, first);
    // Bringing the count to zero frees the second owned block, so the test leaks nothing.
    buffer.addReference();
    buffer.release();
}
