#pragma once
// OpenGL buffer objects with their CPU copy, and the vertex layouts that describe them.
//
// A buffer is shared by reference count between meshes and drawables; the last release deletes
// the GL buffer and frees owned data. A buffer without a GL name keeps working from its CPU copy:
// `bind` streams the copy through a scratch GL buffer (core profiles accept no client-side arrays),
// or, with no GL loaded at all, simply hands back the copy.

#include <cstdint>
#include <vector>

namespace lumtar {

// Attribute formats 1 to 18: GL component type, component count and bytes; 0 for any other value.
uint32_t getAttributeType(int format);
int getAttributeComponents(int format);
int getAttributeSize(int format);

struct VertexAttribute {
    enum Semantic : int32_t {
        Position = 0,
        Normal = 1,
        TexCoord = 2,
        Colour = 3,
        Tangent = 4,
        BoneIndices = 5,
        BoneWeights = 6,
        Custom = 7,
    };
    uint32_t offset = 0; // byte offset within the vertex
    int32_t semantic = 0;
    int32_t format = 0;         // 1 to 18, see the format tables
    const char* name = nullptr; // shader attribute of a custom attribute; not owned
    int32_t divisor = 0;        // instance divisor, 0 for per-vertex data
};

// The ordered attributes of a vertex; the stride always equals the largest attribute end.
class VertexFormat {
public:
    int getAttributeCount() const { return int(attributes.size()); }
    uint32_t getStride() const { return stride; }

    // Out of range lookups answer a shared, all-zero attribute.
    VertexAttribute& getAttribute(int index);
    const VertexAttribute& getAttribute(int index) const;
    // The n-th (from 0) attribute with the semantic, or the shared empty one.
    VertexAttribute& findAttribute(int semantic, int n = 0);
    const VertexAttribute& findAttribute(int semantic, int n = 0) const;
    int countAttributes(int semantic) const;

    VertexAttribute& addAttribute(int semantic, int format, uint32_t offset, const char* name = nullptr,
                                  int divisor = 0);
    // Places the attribute right after the others (at the current stride).
    VertexAttribute& addAttribute(int semantic, int format, const char* name = nullptr, int divisor = 0);
    // Removes every attribute with the semantic; with compact, later attributes close the gaps.
    int removeAttributes(int semantic, bool compact);
    // Consecutive offsets from 0 in attribute order; returns the new stride.
    uint32_t packAttributes();
    uint32_t computeStride() const;

    // Same layout: offsets, semantics, formats and divisors (names are not compared).
    bool operator==(const VertexFormat& other) const;
    bool operator!=(const VertexFormat& other) const { return !(*this == other); }

private:
    std::vector<VertexAttribute> attributes;
    uint32_t stride = 0;
};

class HardwareBuffer {
public:
    static constexpr uint32_t NoName = 0xffffffffu;

    explicit HardwareBuffer(int usage = 0);
    HardwareBuffer(const HardwareBuffer&) = delete;
    HardwareBuffer& operator=(const HardwareBuffer&) = delete;
    ~HardwareBuffer() = default; // the GL name and the data go with release

    HardwareBuffer* addReference() {
        ++references;
        return this;
    }
    // Drops one reference; the last one deletes the GL buffer and frees owned data.
    int release();

    bool isCreated() const { return buffer != NoName; }
    // Makes the GL buffer when there is none and uploads the data, if any.
    void createBuffer();
    // Sends the data to the GL buffer again; nothing without a GL name.
    void upload();
    void destroyBuffer();
    // Binds the buffer to its target. Answers the base that attribute and index offsets are taken
    // from: null when a GL buffer holds the data, the CPU copy when no GL is loaded.
    void* bind() const;

    // Replaces the data: frees owned data, stores the new, and uploads when a GL name exists.
    // Owned data is allocated with std::malloc (see allocate) and freed with std::free.
    void setData(void* data, int64_t size, bool owns);
    // Owned, uninitialised storage of size bytes in place of the old data; not uploaded.
    void* allocate(int64_t size);

    int32_t references = 0;
    uint32_t buffer = NoName;
    uint32_t target = 0;
    int32_t usage = 0;
    int64_t size = 0;
    void* data = nullptr;
    bool ownsData = false;

protected:
    HardwareBuffer(uint32_t target, int usage);

private:
    void freeData();
};

class HardwareVertexBuffer : public HardwareBuffer {
public:
    explicit HardwareVertexBuffer(int usage = 0);

    VertexFormat format;
    int64_t vertexCount = 0;
    int64_t vertexSize = 0; // bytes per vertex
};

class HardwareIndexBuffer : public HardwareBuffer {
public:
    explicit HardwareIndexBuffer(int indexType);

    // GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT or GL_UNSIGNED_INT for index types 0, 1, 2.
    uint32_t getDataType() const;

    int8_t indexType = 1; // 0 8-bit, 1 16-bit, 2 32-bit indices
};

} // namespace lumtar
