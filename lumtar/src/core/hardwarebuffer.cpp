// Hardware buffers and vertex formats.
//
// Sections: attribute format tables, VertexFormat, HardwareBuffer (with the scratch buffers that
// carry CPU-only data to GL), vertex and index buffers.
#include "lumtar/core/hardwarebuffer.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"

#include <algorithm>
#include <cstdlib>

namespace lumtar {

// ---- Attribute format tables ----

namespace {
// One attribute format's GL component type, component count and total byte size. Format 0 and any
// number outside the table read as the all-zero entry.
struct AttributeFormat {
    uint32_t type;
    int components;
    int bytes;
};
// Indexed directly by format number, so entry 0 must stay the all-zero fallback. Formats 17 and 18
// have the same type, count and size as 16 and 15; nothing in this table records the normalisation
// their notes mention.
constexpr AttributeFormat attributeFormats[19] = {
    {0, 0, 0},
    {GL_FLOAT, 1, 4},
    {GL_FLOAT, 2, 8},
    {GL_FLOAT, 3, 12},
    {GL_FLOAT, 4, 16},
    {GL_SHORT, 1, 2},
    {GL_SHORT, 2, 4},
    {GL_SHORT, 3, 6},
    {GL_SHORT, 4, 8},
    {GL_INT, 1, 4},
    {GL_INT, 2, 8},
    {GL_INT, 3, 12},
    {GL_INT, 4, 16},
    {GL_UNSIGNED_BYTE, 1, 1},
    {GL_UNSIGNED_BYTE, 2, 2},
    {GL_UNSIGNED_BYTE, 3, 3},
    {GL_UNSIGNED_BYTE, 4, 4},
    {GL_UNSIGNED_BYTE, 4, 4}, // RGBA colour, normalised
    {GL_UNSIGNED_BYTE, 3, 3}, // RGB colour, normalised
};
// Any format outside 1 to 18 maps to entry 0, so its size is 0 and it adds nothing to a stride or
// to packed offsets. For example, format 3 gives GL_FLOAT, 3 components, 12 bytes.
const AttributeFormat& attributeFormat(int format) {
    return attributeFormats[format >= 1 && format <= 18 ? format : 0];
}
} // namespace

uint32_t getAttributeType(int format) { return attributeFormat(format).type; }
int getAttributeComponents(int format) { return attributeFormat(format).components; }
int getAttributeSize(int format) { return attributeFormat(format).bytes; }

// ---- VertexFormat ----

namespace {
VertexAttribute emptyAttribute;
const VertexAttribute constEmptyAttribute;

// The writable empty attribute is handed out cleared, so a caller that wrote into it cannot
// change what later failed lookups see.
VertexAttribute& writableEmpty() {
    emptyAttribute = VertexAttribute();
    return emptyAttribute;
}
} // namespace

// An out-of-range index returns the shared writable empty attribute. It is reset on every failed
// lookup, so a reference kept from an earlier failure sees that reset as well.
VertexAttribute& VertexFormat::getAttribute(int index) {
    return index >= 0 && index < getAttributeCount() ? attributes[index] : writableEmpty();
}

const VertexAttribute& VertexFormat::getAttribute(int index) const {
    return index >= 0 && index < getAttributeCount() ? attributes[index] : constEmptyAttribute;
}

// n picks the n-th attribute with the semantic, counting from 0 in list order. n is decremented
// only on matches, so with two attributes of one semantic, n = 1 returns the second of them.
VertexAttribute& VertexFormat::findAttribute(int semantic, int n) {
    for (VertexAttribute& a : attributes)
        if (a.semantic == semantic && n-- == 0) return a;
    return writableEmpty();
}

const VertexAttribute& VertexFormat::findAttribute(int semantic, int n) const {
    for (const VertexAttribute& a : attributes)
        if (a.semantic == semantic && n-- == 0) return a;
    return constEmptyAttribute;
}

int VertexFormat::countAttributes(int semantic) const {
    return int(std::count_if(attributes.begin(), attributes.end(),
                             [semantic](const VertexAttribute& a) { return a.semantic == semantic; }));
}

// The stride becomes the furthest end of any attribute, not the sum of sizes. An explicit offset
// that leaves a gap widens the stride, and one that overlaps earlier attributes may leave it
// unchanged.
VertexAttribute& VertexFormat::addAttribute(int semantic, int format, uint32_t offset, const char* name,
                                            int divisor) {
    attributes.push_back({offset, semantic, format, name, divisor});
    stride = computeStride();
    return attributes.back();
}

// Places the new attribute at the current stride, just past the furthest attribute. For example,
// after a FLOAT3 at 0 (12 bytes), a format-17 colour lands at 12 and the stride becomes 16.
VertexAttribute& VertexFormat::addAttribute(int semantic, int format, const char* name, int divisor) {
    return addAttribute(semantic, format, computeStride(), name, divisor);
}

// Filters in place and keeps the order of the survivors. With compact, each kept attribute's
// offset drops by the bytes of removed attributes that came before it in the list, clamped at 0.
// For example, with FLOAT3 at 0, FLOAT3 at 12 and FLOAT2 at 24, removing the middle one moves the
// last to 12, and the stride becomes 20. Returns the number removed.
int VertexFormat::removeAttributes(int semantic, bool compact) {
    uint32_t removedBytes = 0;
    size_t kept = 0;
    for (const VertexAttribute& a : attributes) {
        if (a.semantic == semantic) {
            removedBytes += uint32_t(getAttributeSize(a.format));
            continue;
        }
        // kept never runs ahead of the loop's position, so this write only overwrites an element
        // the loop has already read.
        VertexAttribute& moved = attributes[kept++];
        moved = a;
        if (compact) moved.offset -= std::min(moved.offset, removedBytes);
    }
    const int removed = int(attributes.size() - kept);
    attributes.resize(kept);
    stride = computeStride();
    return removed;
}

// Lays the attributes back to back in list order, dropping any gaps, and returns the new stride.
uint32_t VertexFormat::packAttributes() {
    uint32_t offset = 0;
    for (VertexAttribute& a : attributes) {
        a.offset = offset;
        offset += uint32_t(getAttributeSize(a.format));
    }
    return stride = offset;
}

uint32_t VertexFormat::computeStride() const {
    uint32_t end = 0;
    for (const VertexAttribute& a : attributes)
        end = std::max(end, a.offset + uint32_t(getAttributeSize(a.format)));
    return end;
}

// Compares counts and, in order, each attribute's offset, semantic, format and divisor. Names are
// ignored, and stride needs no check because it follows from offsets and formats.
bool VertexFormat::operator==(const VertexFormat& other) const {
    return std::equal(attributes.begin(), attributes.end(), other.attributes.begin(), other.attributes.end(),
                      [](const VertexAttribute& a, const VertexAttribute& b) {
                          return a.offset == b.offset && a.semantic == b.semantic && a.format == b.format &&
                                 a.divisor == b.divisor;
                      });
}

// ---- HardwareBuffer ----

namespace {
// Indexed by the usage number. upload falls back to entry 0 (GL_STATIC_DRAW) for any usage outside
// 0 to 8.
constexpr GLenum usages[9] = {GL_STATIC_DRAW,  GL_STATIC_READ,  GL_STATIC_COPY,
                              GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY,
                              GL_STREAM_DRAW,  GL_STREAM_READ,  GL_STREAM_COPY};

// CPU-only data is drawn from a small ring of scratch buffers per target, so the vertex, instance
// and index data of one draw never share a scratch buffer.
constexpr int scratchCount = 8;
struct ScratchRing {
    GLuint names[scratchCount] = {};
    int next = 0;
};
// Ring 1 serves GL_ELEMENT_ARRAY_BUFFER; ring 0 serves every other target.
ScratchRing scratchRings[2];

// A ring's eight names are generated together on first use, detected by names[0] still being 0.
// After that each name comes back every eighth call for its ring, and the next glBufferData
// replaces what it held.
GLuint nextScratchBuffer(GLenum target) {
    ScratchRing& ring = scratchRings[target == GL_ELEMENT_ARRAY_BUFFER ? 1 : 0];
    if (!ring.names[0]) glGenBuffers(scratchCount, ring.names);
    const GLuint name = ring.names[ring.next];
    ring.next = (ring.next + 1) % scratchCount;
    return name;
}
} // namespace

HardwareBuffer::HardwareBuffer(int usage) : usage(usage) {}

HardwareBuffer::HardwareBuffer(uint32_t target, int usage) : target(target), usage(usage) {}

// Reaching zero releases the GL buffer and any owned data but leaves the object itself alive.
// Returns the count that remains.
int HardwareBuffer::release() {
    if (--references == 0) {
        destroyBuffer();
        freeData();
    }
    return references;
}

// Does nothing once created. CPU data already present is uploaded right away, so setData before
// createBuffer is not lost.
void HardwareBuffer::createBuffer() {
    if (isCreated()) return;
    glGenBuffers(1, &buffer);
    if (data) upload();
}

// Before createBuffer this does nothing, and the CPU copy is instead streamed on each bind.
// Afterwards the target is left bound to 0.
void HardwareBuffer::upload() {
    if (!isCreated()) return;
    GLState::bindBuffer(target, buffer, true); // the name may be a deleted buffer's, made again
    glBufferData(target, size, data, usages[usage >= 0 && usage < 9 ? usage : 0]);
    GLState::bindBuffer(target, 0);
    LUMTAR_CHECK_GL();
}

// Deleting through GLState lets its record of bound buffers drop this name.
void HardwareBuffer::destroyBuffer() {
    if (!isCreated()) return;
    GLState::deleteBuffers(1, &buffer);
    buffer = NoName; // a later release must not delete the name again
}

// Returns null whenever the data now sits in a GL buffer, whether its own or a scratch one.
// Returns the CPU pointer when no GL binding is possible, because glBindBuffer is not loaded or
// the target is 0. With no data or a size of 0 or less, it binds 0 and returns data unchanged.
void* HardwareBuffer::bind() const {
    if (isCreated()) {
        GLState::bindBuffer(target, buffer);
        return nullptr;
    }
    if (!glBindBuffer || !target) return data;
    if (!data || size <= 0) {
        GLState::bindBuffer(target, 0);
        return data;
    }
    // The whole CPU copy is re-sent on every bind of an uncreated buffer.
    GLState::bindBuffer(target, nextScratchBuffer(target));
    glBufferData(target, size, data, GL_STREAM_DRAW);
    return nullptr;
}

// Old data is freed only when the pointer changes, so passing the same pointer with a new size
// keeps it. With owns set, freeData later releases it with std::free. The upload happens only if
// the GL buffer exists.
void HardwareBuffer::setData(void* newData, int64_t newSize, bool owns) {
    if (newData != data) freeData();
    data = newData;
    size = newSize;
    ownsData = owns;
    upload();
}

// The new block is uninitialised and not uploaded. A size of 0 or less, or a failed malloc, leaves
// data null and size 0.
void* HardwareBuffer::allocate(int64_t newSize) {
    freeData();
    data = newSize > 0 ? std::malloc(size_t(newSize)) : nullptr;
    size = data ? newSize : 0;
    ownsData = data != nullptr;
    return data;
}

// Frees only owned memory, but always drops the pointer; size is left unchanged.
void HardwareBuffer::freeData() {
    if (ownsData) std::free(data);
    data = nullptr;
    ownsData = false;
}

// ---- Vertex and index buffers ----

HardwareVertexBuffer::HardwareVertexBuffer(int usage) : HardwareBuffer(uint32_t(GL_ARRAY_BUFFER), usage) {}

// Index buffers always use usage 0, which is GL_STATIC_DRAW.
HardwareIndexBuffer::HardwareIndexBuffer(int indexType)
    : HardwareBuffer(uint32_t(GL_ELEMENT_ARRAY_BUFFER), 0), indexType(int8_t(indexType)) {}

// indexType 0, 1 and 2 give byte, short and int indices; any other value gives 0.
uint32_t HardwareIndexBuffer::getDataType() const {
    constexpr GLenum types[3] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT};
    return indexType >= 0 && indexType <= 2 ? types[indexType] : 0;
}

} // namespace lumtar
