#pragma once
// Renderable geometry: up to three hardware buffers (interleaved float vertices, skin weights and
// bone indices, indices) with what drawing, picking, skinning and morphing need to know about
// them. Meshes and their buffers are shared by plain reference counts; a mesh deletes a buffer
// when it drops the buffer's last reference. CPU work (picking, skinning, morphing) reads and
// writes the buffers' CPU copies.

#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/core/math.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumtar {

class Skeleton;

struct BoundingBox {
    vec3 min{0, 0, 0};
    vec3 max{0, 0, 0};
};

// A shape variation: target positions and normals for some vertices of a mesh.
struct MorphTarget {
    int32_t size = 0;
    std::string name;
    std::vector<uint16_t> indices; // size vertex numbers
    std::vector<float> positions;  // 3 x size
    std::vector<float> normals;    // 3 x size
};

class Mesh {
public:
    // Offset of an attribute the vertex format does not have.
    static constexpr uint32_t NoAttribute = 0xffffffffu;

    enum PrimitiveType : uint8_t {
        Triangles = 0,
        Quads = 1,
        Lines = 2,
        Points = 3,
        TriangleStrip = 4,
        LineStrip = 5,
    };

    Mesh() = default;
    // Shares the other's buffers and keeps its attribute offsets, skin groups and morph targets.
    Mesh(const Mesh& other);
    // Takes the other's buffers and everything else it holds; the other is left empty.
    Mesh(Mesh&& other) noexcept;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    Mesh* addReference() {
        ++references;
        return this;
    }
    // Drops a reference; the last one destroys the mesh and answers 0.
    int release();
    int getReferenceCount() const { return references; }

    void setPrimitiveType(uint8_t type) { primitiveType = type; }
    uint8_t getPrimitiveType() const { return primitiveType; }

    void setVertexBuffer(HardwareVertexBuffer* buffer);
    void setSkinBuffer(HardwareVertexBuffer* buffer);
    void setIndexBuffer(HardwareIndexBuffer* buffer);
    HardwareVertexBuffer* getVertexBuffer() const { return vertexBuffer; }
    HardwareVertexBuffer* getSkinBuffer() const { return skinBuffer; }
    HardwareIndexBuffer* getIndexBuffer() const { return indexBuffer; }
    int getVertexCount() const;
    int getIndexCount() const;
    // Float offsets of position, normal and tangent inside a vertex, NoAttribute when absent.
    uint32_t getPositionOffset() const { return positionOffset; }
    uint32_t getNormalOffset() const { return normalOffset; }
    uint32_t getTangentOffset() const { return tangentOffset; }

    void setSkinGroups(int count, int weightsPerVertex);
    void setSkinGroupName(int group, const char* name);
    const char* getSkinGroupName(int group) const;
    int getSkinGroupCount() const { return int(skinGroups.size()); }
    int getWeightsPerVertex() const { return weightsPerVertex; }

    void setMorphTargets(std::vector<MorphTarget> targets) { morphTargets = std::move(targets); }
    int getMorphTargetCount() const { return int(morphTargets.size()); }
    const MorphTarget& getMorphTarget(int index) const { return morphTargets[size_t(index)]; }

    // Pointers into the vertex data; null for a vertex or index number out of range, or when the
    // attribute or a buffer is missing.
    float* getVertexPosition(int vertex) const { return vertexAttribute(vertex, positionOffset); }
    float* getVertexNormal(int vertex) const { return vertexAttribute(vertex, normalOffset); }
    float* getIndexedPosition(int index) const {
        return vertexAttribute(indexedVertex(index), positionOffset);
    }
    float* getIndexedNormal(int index) const { return vertexAttribute(indexedVertex(index), normalOffset); }
    // The vertex number stored at an index position; -1 out of range.
    int64_t indexedVertex(int index) const;

    const BoundingBox& calculateBounds();
    const BoundingBox& getBounds() const { return bounds; }

    // A copy for CPU skinning: own vertex data, shared index buffer, nothing else.
    Mesh* clone() const;
    // Writes this mesh's positions skinned by the skeleton's current pose into the target.
    void applySkin(const Skeleton& skeleton, const int32_t* skinMap, Mesh& target) const;
    // Copies the source's vertex data over this mesh's, as far as both hold.
    void copyVertexData(const Mesh& source);
    // Moves the vertices a morph target of the morph mesh lists towards it by the weight.
    void applyMorph(const Mesh& morph, int target, float weight);

private:
    float* vertexAttribute(int64_t vertex, uint32_t offset) const;

    int32_t references = 0;
    uint8_t primitiveType = Triangles;
    BoundingBox bounds;
    HardwareVertexBuffer* vertexBuffer = nullptr;
    HardwareVertexBuffer* skinBuffer = nullptr;
    HardwareIndexBuffer* indexBuffer = nullptr;
    uint32_t positionOffset = NoAttribute;
    uint32_t normalOffset = NoAttribute;
    uint32_t tangentOffset = NoAttribute;
    int32_t weightsPerVertex = 0;
    std::vector<std::optional<std::string>> skinGroups;
    std::vector<MorphTarget> morphTargets;
};

} // namespace lumtar
