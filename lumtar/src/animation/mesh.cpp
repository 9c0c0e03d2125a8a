// Meshes: buffer ownership, attribute offsets, bounds, checked vertex access, and the CPU work on
// vertex data (cloning, skinning, copying, morphing).
//
// Sections: buffers and copies, vertex access, CPU skinning and morphing.

#include "lumtar/animation/mesh.h"

#include "lumtar/animation/skeleton.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace lumtar {

namespace {

// Releases one reference and deletes the buffer when release reports none left. The slot is null
// afterwards in every case.
template <class Buffer> void dropBuffer(Buffer*& buffer) {
    if (buffer && buffer->release() <= 0) delete buffer;
    buffer = nullptr;
}

// The new reference is taken before the old one is dropped. Passing the buffer the slot already
// holds therefore never deletes it in between.
template <class Buffer> void holdBuffer(Buffer*& slot, Buffer* buffer) {
    if (buffer) buffer->addReference();
    dropBuffer(slot);
    slot = buffer;
}

// Turns the attribute's byte offset into a float index; byte offset 12 gives 3. A format of 0
// marks a missing attribute and yields NoAttribute.
uint32_t floatOffset(const VertexFormat& format, int semantic) {
    const VertexAttribute& a = format.findAttribute(semantic);
    return a.format != 0 ? a.offset / 4 : Mesh::NoAttribute;
}

// Index types 0, 1 and 2 use 1, 2 and 4 bytes. Any other type gives 0, and getIndexCount then
// reports no indices.
int indexSize(int indexType) { return indexType == 0 ? 1 : indexType == 1 ? 2 : indexType == 2 ? 4 : 0; }

// Uses memcpy so the read works at any alignment.
float readFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

} // namespace

// ---- buffers and copies ----

Mesh::Mesh(const Mesh& other)
    : primitiveType(other.primitiveType), positionOffset(other.positionOffset),
      normalOffset(other.normalOffset), tangentOffset(other.tangentOffset),
      weightsPerVertex(other.weightsPerVertex), skinGroups(other.skinGroups),
      morphTargets(other.morphTargets) {
    // The copy shares the source's buffers, each gaining one reference. Skin group names and morph
    // targets are copied by value.
    holdBuffer(vertexBuffer, other.vertexBuffer);
    holdBuffer(skinBuffer, other.skinBuffer);
    holdBuffer(indexBuffer, other.indexBuffer);
}

// The buffers move over without any reference change. The source is left with no buffers,
// NoAttribute offsets and zero weights.
Mesh::Mesh(Mesh&& other) noexcept
    : primitiveType(other.primitiveType), vertexBuffer(std::exchange(other.vertexBuffer, nullptr)),
      skinBuffer(std::exchange(other.skinBuffer, nullptr)),
      indexBuffer(std::exchange(other.indexBuffer, nullptr)),
      positionOffset(std::exchange(other.positionOffset, NoAttribute)),
      normalOffset(std::exchange(other.normalOffset, NoAttribute)),
      tangentOffset(std::exchange(other.tangentOffset, NoAttribute)),
      weightsPerVertex(std::exchange(other.weightsPerVertex, 0)), skinGroups(std::move(other.skinGroups)),
      morphTargets(std::move(other.morphTargets)) {
    // Cleared explicitly, because a moved-from vector is only valid, not guaranteed empty.
    other.skinGroups.clear();
    other.morphTargets.clear();
}

Mesh::~Mesh() {
    dropBuffer(vertexBuffer);
    dropBuffer(skinBuffer);
    dropBuffer(indexBuffer);
}

// Deletes the mesh when the last reference goes. After a return of 0 the caller's pointer is
// dangling.
int Mesh::release() {
    if (--references > 0) return references;
    delete this;
    return 0;
}

void Mesh::setVertexBuffer(HardwareVertexBuffer* buffer) {
    holdBuffer(vertexBuffer, buffer);
    // A null buffer derives all three offsets from a default format instead of the old buffer's.
    const VertexFormat empty;
    const VertexFormat& format = buffer ? buffer->format : empty;
    positionOffset = floatOffset(format, VertexAttribute::Position);
    normalOffset = floatOffset(format, VertexAttribute::Normal);
    tangentOffset = floatOffset(format, VertexAttribute::Tangent);
}

void Mesh::setSkinBuffer(HardwareVertexBuffer* buffer) { holdBuffer(skinBuffer, buffer); }

void Mesh::setIndexBuffer(HardwareIndexBuffer* buffer) { holdBuffer(indexBuffer, buffer); }

int Mesh::getVertexCount() const { return vertexBuffer ? int(vertexBuffer->vertexCount) : 0; }

int Mesh::getIndexCount() const {
    if (!indexBuffer) return 0;
    int bytes = indexSize(indexBuffer->indexType);
    // Converts byte size to a count; 600 bytes of 2-byte indices gives 300.
    return bytes ? int(indexBuffer->size / bytes) : 0;
}

void Mesh::setSkinGroups(int count, int weights) {
    // Every group name is reset. A negative count leaves no groups.
    skinGroups.assign(size_t(std::max(count, 0)), std::nullopt);
    weightsPerVertex = weights;
}

void Mesh::setSkinGroupName(int group, const char* name) {
    // An out-of-range group is ignored, and a null name clears the slot.
    if (group < 0 || group >= getSkinGroupCount()) return;
    if (name)
        skinGroups[size_t(group)] = name;
    else
        skinGroups[size_t(group)].reset();
}

const char* Mesh::getSkinGroupName(int group) const {
    if (group < 0 || group >= getSkinGroupCount() || !skinGroups[size_t(group)]) return nullptr;
    return skinGroups[size_t(group)]->c_str();
}

// ---- vertex access ----

float* Mesh::vertexAttribute(int64_t vertex, uint32_t offset) const {
    // Returns the three floats of one attribute of one vertex, or null when the buffer, attribute,
    // vertex or bytes are missing.
    if (!vertexBuffer || !vertexBuffer->data || offset == NoAttribute) return nullptr;
    if (vertex < 0 || vertex >= vertexBuffer->vertexCount) return nullptr;
    // Computed in 64 bits. With vertexSize 32 and float offset 3, vertex 2 starts at byte 76.
    int64_t byte = vertex * vertexBuffer->vertexSize + int64_t(offset) * 4;
    if (byte + 12 > vertexBuffer->size) return nullptr; // three floats must lie inside the data
    return reinterpret_cast<float*>(static_cast<uint8_t*>(vertexBuffer->data) + byte);
}

int64_t Mesh::indexedVertex(int index) const {
    // Returns -1 for a missing index buffer or an out-of-range index.
    if (!indexBuffer || !indexBuffer->data || index < 0 || index >= getIndexCount()) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(indexBuffer->data);
    switch (indexBuffer->indexType) {
    case 0:
        return p[index];
    case 1: {
        uint16_t v;
        std::memcpy(&v, p + size_t(index) * 2, 2);
        return v;
    }
    // Type 2 lands here. Any other type already returned -1, because getIndexCount is 0 for it.
    default: {
        uint32_t v;
        std::memcpy(&v, p + size_t(index) * 4, 4);
        return v;
    }
    }
}

const BoundingBox& Mesh::calculateBounds() {
    // Starting from extremes lets the first vertex set both corners. A mesh without positions
    // returns min above max.
    bounds.min = {1e37f, 1e37f, 1e37f};
    bounds.max = {-1e37f, -1e37f, -1e37f};
    for (int v = 0; v < getVertexCount(); ++v) {
        const float* p = getVertexPosition(v);
        // Scanning stops at the first vertex whose position cannot be read.
        if (!p) break;
        for (int i = 0; i < 3; ++i) {
            bounds.min[i] = std::min(bounds.min[i], p[i]);
            bounds.max[i] = std::max(bounds.max[i], p[i]);
        }
    }
    return bounds;
}

// ---- CPU skinning and morphing ----

Mesh* Mesh::clone() const {
    // The index buffer is shared, but vertex bytes are copied into a new buffer, so writes to the
    // clone leave the source untouched. The skin buffer, skin groups and morph targets are not
    // carried over.
    Mesh* copy = new Mesh();
    copy->setIndexBuffer(indexBuffer);
    if (vertexBuffer) {
        auto* buffer = new HardwareVertexBuffer(vertexBuffer->usage);
        buffer->format = vertexBuffer->format;
        buffer->vertexSize = vertexBuffer->vertexSize;
        buffer->vertexCount = vertexBuffer->vertexCount;
        // Never reads past the source buffer's stated size.
        int64_t bytes = std::min(vertexBuffer->vertexCount * vertexBuffer->vertexSize, vertexBuffer->size);
        if (bytes > 0 && vertexBuffer->data) {
            void* data = buffer->allocate(bytes);
            std::memcpy(data, vertexBuffer->data, size_t(bytes));
        }
        copy->setVertexBuffer(buffer);
    }
    return copy;
}

// Reads positions from this mesh and writes skinned positions into target at the same offset and
// stride. skinMap gives a bone index for each skin group, and target must share this layout.
void Mesh::applySkin(const Skeleton& skeleton, const int32_t* skinMap, Mesh& target) const {
    int n = weightsPerVertex;
    if (!skinMap || !skinBuffer || !skinBuffer->data || !vertexBuffer || !vertexBuffer->data || n <= 0)
        return;
    if (!target.vertexBuffer || !target.vertexBuffer->data) return;
    const VertexAttribute& weights = skinBuffer->format.findAttribute(VertexAttribute::BoneWeights);
    const VertexAttribute& bones = skinBuffer->format.findAttribute(VertexAttribute::BoneIndices);
    int64_t skinStride = skinBuffer->vertexSize;
    // Weights and bone indices of a vertex must lie inside its skin record.
    if (weights.format == 0 || bones.format == 0 || weights.offset + 4 * uint32_t(n) > skinStride ||
        bones.offset + 2 * uint32_t(n) > skinStride)
        return;

    const Skeleton::RestPose* rest = skeleton.getRestPose();
    // Each group matrix is bone absolute × inverse rest. A group with an invalid bone keeps a
    // default-constructed Matrix.
    std::vector<Matrix> groupMatrices(skinGroups.size());
    for (size_t g = 0; g < skinGroups.size(); ++g) {
        int b = skinMap[g];
        if (b < 0 || b >= skeleton.getBoneCount()) continue; // identity
        // Without a rest pose entry for the bone, a default Matrix stands in for the inverse.
        const Matrix& inverseRest = rest && b < rest->boneCount ? rest->inverseAbsolute[size_t(b)] : Matrix();
        multiplyMatrices(skeleton.getBone(b)->getAbsoluteMatrix(), inverseRest, groupMatrices[g]);
    }

    // Position is taken as attribute 0. One stride serves both this mesh and target.
    uint32_t offset = vertexBuffer->format.getAttribute(0).offset;
    int64_t stride = vertexBuffer->vertexSize;
    // Only vertices present in all three buffers are skinned.
    int64_t count =
        std::min({vertexBuffer->vertexCount, target.vertexBuffer->vertexCount, skinBuffer->vertexCount});
    // Only vertices whose position (in both meshes) and skin record lie inside the data.
    auto fit = [&](int64_t size, int64_t step, int64_t end) {
        // Counts the records of length step that fit in size, each needing end bytes. Size 100,
        // step 32 and end 12 give (100-12)/32+1 = 3. A step of 0 gives no limit.
        if (size < end) return int64_t(0);
        return step > 0 ? (size - end) / step + 1 : count;
    };
    count = std::min({count, fit(vertexBuffer->size, stride, offset + 12),
                      fit(target.vertexBuffer->size, stride, offset + 12),
                      fit(skinBuffer->size, skinStride, skinStride)});
    const uint8_t* source = static_cast<const uint8_t*>(vertexBuffer->data) + offset;
    uint8_t* out = static_cast<uint8_t*>(target.vertexBuffer->data) + offset;
    const uint8_t* skin = static_cast<const uint8_t*>(skinBuffer->data);
    size_t groups = groupMatrices.size();
    for (int64_t v = 0; v < count; ++v) {
        float p[3];
        std::memcpy(p, source + v * stride, 12);
        // Weights are not normalized. Weights summing to 0.5 halve the transformed position, and a
        // vertex with no usable weight is written as the origin.
        float sum[3] = {0, 0, 0};
        const uint8_t* record = skin + v * skinStride;
        for (int k = 0; k < n; ++k) {
            float w = readFloat(record + weights.offset + 4 * k);
            // The first weight that is not positive, including NaN, ends the vertex's list.
            if (!(w > 0)) break;
            uint16_t group;
            std::memcpy(&group, record + bones.offset + 2 * k, 2);
            if (group >= groups) continue; // a group number the mesh does not have
            const float* m = groupMatrices[group].m;
            // Elements 12 to 14 act as translation, and rows r run down columns of four.
            for (int r = 0; r < 3; ++r)
                sum[r] += w * (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
        }
        std::memcpy(out + v * stride, sum, 12);
    }
}

// Copies raw bytes up to the smaller buffer size, with no check that the two layouts match.
void Mesh::copyVertexData(const Mesh& source) {
    if (!vertexBuffer || !vertexBuffer->data || !source.vertexBuffer || !source.vertexBuffer->data) return;
    int64_t bytes = std::min(source.vertexBuffer->size, vertexBuffer->size);
    if (bytes > 0) std::memcpy(vertexBuffer->data, source.vertexBuffer->data, size_t(bytes));
}

// Blends listed vertices toward morph's target by x. With value 2, goal 4 and x 0.25 the result is
// 2.5; x = 0 changes nothing and x = 1 reaches the goal.
void Mesh::applyMorph(const Mesh& morph, int target, float x) {
    if (target < 0 || target >= morph.getMorphTargetCount() || !vertexBuffer || !vertexBuffer->data) return;
    const MorphTarget& t = morph.morphTargets[size_t(target)];
    const VertexAttribute& position = vertexBuffer->format.getAttribute(0);
    const VertexAttribute& normal = vertexBuffer->format.getAttribute(1);
    if (position.format == 0) return;
    int64_t stride = vertexBuffer->vertexSize;
    uint8_t* data = static_cast<uint8_t*>(vertexBuffer->data);
    // The entry count is bounded by the declared size and by every array. This includes normals
    // even when this mesh has no normal attribute.
    size_t entries = std::min(
        {size_t(std::max(t.size, 0)), t.indices.size(), t.positions.size() / 3, t.normals.size() / 3});
    auto blend = [&](int64_t at, const float* goal) {
        // Each attribute write is skipped independently when its three floats fall outside the
        // data.
        if (at < 0 || at + 12 > vertexBuffer->size) return;
        for (int i = 0; i < 3; ++i) {
            float value = readFloat(data + at + 4 * i) * (1 - x) + goal[i] * x;
            std::memcpy(data + at + 4 * i, &value, 4);
        }
    };
    for (size_t j = 0; j < entries; ++j) {
        int64_t d = t.indices[j];
        // An index past the vertex count is skipped, but a negative index reaches blend's own
        // range check.
        if (d >= vertexBuffer->vertexCount) continue; // a vertex the mesh does not have
        blend(d * stride + position.offset, &t.positions[3 * j]);
        if (normal.format != 0) blend(d * stride + normal.offset, &t.normals[3 * j]);
    }
}

} // namespace lumtar
