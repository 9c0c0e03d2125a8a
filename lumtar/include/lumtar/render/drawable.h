#pragma once
// Drawables: what the render queue draws. A Drawable has a transform, a bounding box, a material,
// a render queue index, a visible flag, an optional four-float value for the "custom" automatic
// variable, and a GL vertex array object that records its vertex and index buffers once, so that
// drawing binds one object and issues one draw call. Drawing binds vertex array objects through
// GLState, which skips binding the one bound already; recording into one always binds it.
//
// The transform is either the drawable's own matrix (identity at first) or a matrix it reads from
// elsewhere: a scene node points its drawables at its world matrix while they are attached.
//
// A DrawableMesh draws one Mesh, optionally skinned on the GPU by a Skeleton (its pose goes to
// the "skin_matrices" automatic variable through a map from the mesh's skin groups to bones),
// with an optional extra vertex buffer of custom attributes (per vertex or, with a divisor, per
// instance) and an instance count. Vertex attributes go to the locations the engine's shaders bind
// ("vertex" 0, "normal" 1, "tangent" 2, "texCoord" 3, "colour" 4, "indices" 5, "weights" 6);
// custom ones to the location their name has in the shader of the material's pass 0, so the
// material is set before such a buffer is recorded. Quad meshes are drawn as two triangles per
// quad through an index list made for them, since core contexts have no quads. Mesh drawables that
// draw a mesh as it is (no custom buffer, no custom attributes in the mesh) share one vertex array
// object per mesh, so drawing many of them binds it once.
//
// A skinned mesh drawn without a skeleton gets identity matrices for at most IdentitySkinSize
// skin groups.
//
// Main thread only, with the GL context current.

#include "lumtar/animation/mesh.h"
#include "lumtar/core/math.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumtar {

class Material;
class RenderState;
class Skeleton;

class Drawable {
public:
    // Visible, zero bounds, an own identity transform, no material, no custom value, queue 0.
    Drawable();
    // Deletes the vertex array object.
    virtual ~Drawable();
    Drawable(const Drawable&) = delete;
    Drawable& operator=(const Drawable&) = delete;

    // Draws with the render state; the render queue has set the transform and custom value.
    virtual void draw(RenderState& state) = 0;
    virtual void setMaterial(Material* newMaterial) { material = newMaterial; }
    // Recomputes the bounds from what is drawn (nothing here).
    virtual void updateBounds() {}

    Material* getMaterial() const { return material; }

    // Reads the transform from the matrix from now on; null goes back to an own identity
    // transform when the drawable was reading another's (and changes nothing otherwise).
    void setTransformSource(const Matrix* matrix);
    // Writes the own transform and goes back to it.
    void setTransform(const Matrix& matrix);
    const Matrix& getTransform() const { return *transform; }
    // The matrix the transform is read from: the own one or another's.
    const Matrix* getTransformSource() const { return transform; }
    bool hasExternalTransform() const { return transform != &ownTransform; }

    void setVisible(bool value) { visible = value; }
    bool isVisible() const { return visible; }
    // Only the low 8 bits select the queue.
    void setRenderQueue(int queue) { renderQueue = queue; }
    int getRenderQueue() const { return renderQueue; }
    // Four floats (not owned) for the "custom" automatic variable; null reads as zeros.
    void setCustom(const float* values) { custom = values; }
    const float* getCustom() const { return custom; }
    const BoundingBox& getBounds() const { return bounds; }
    uint32_t getVertexArray() const { return vertexArray; }

    // Makes the vertex array object on first use and binds it for drawing.
    void bindVertexArray();

protected:
    // Records the attributes of the buffer's vertex format in the vertex array object, creating
    // and uploading the GL buffer when it has none. Custom attributes the material's shader does
    // not have are reported and left disabled.
    void bindBuffer(HardwareVertexBuffer* buffer);
    // Records the index buffer in the vertex array object, creating its GL buffer when needed.
    void bindIndexBuffer(HardwareIndexBuffer* buffer);
    // Makes the vertex array object when there is none yet.
    void createVertexArray();
    // Deletes the vertex array object when it is the drawable's own, and forgets it.
    void deleteVertexArray();
    // Draws with a vertex array object someone else records and deletes; nothing may be recorded
    // into it through this drawable.
    void shareVertexArray(uint32_t name);

    BoundingBox bounds;

private:
    Matrix ownTransform;
    const Matrix* transform = &ownTransform;
    Material* material = nullptr;
    const float* custom = nullptr;
    int32_t renderQueue = 0;
    uint32_t vertexArray = 0;
    bool ownsVertexArray = true;
    bool visible = true;
};

class DrawableMesh : public Drawable {
public:
    static constexpr int IdentitySkinSize = 100;

    DrawableMesh(Mesh* mesh = nullptr, Skeleton* skeleton = nullptr, Material* material = nullptr,
                 int queue = 0);
    // Drops the reference on the custom buffer (the last one deletes it, as a mesh does).
    ~DrawableMesh() override;

    // Records the mesh's vertex, skin and index buffers and the custom buffer in a new vertex
    // array object, or takes the mesh's shared one when there is no custom buffer (none without
    // a mesh). The mesh is not owned. With a skeleton set, the skin groups of the new mesh are
    // mapped to its bones again.
    void setMesh(Mesh* mesh);
    // Skins by the skeleton (not owned) when the mesh has skin groups; otherwise the drawable
    // has no skeleton. Groups without a bone of their name are reported and take bone 0.
    void setSkeleton(Skeleton* skeleton);
    void setInstanceCount(int count) { instanceCount = count; }
    int getInstanceCount() const { return instanceCount; }
    // Holds a reference on the buffer and records it; null removes the current one. Dropping the
    // last reference deletes a buffer.
    void setCustomBuffer(HardwareVertexBuffer* buffer);

    Mesh* getMesh() const { return mesh; }
    Skeleton* getSkeleton() const { return skeleton; }
    HardwareVertexBuffer* getCustomBuffer() const { return customBuffer; }
    const std::vector<int32_t>& getBoneMap() const { return boneMap; }

    // Skin matrices, material pass, then the mesh; nothing without a mesh or a linked shader.
    void draw(RenderState& state) override;
    // The box around the mesh's bounding box under the transform; unchanged without a mesh.
    void updateBounds() override;

    // IdentitySkinSize identity matrices, shared by every drawable.
    static const Matrix* identitySkin();

protected:
    // Hands the skin matrices of this draw to the render state's automatic variables.
    void updateSkinMatrices(RenderState& state);
    // The draw call for the bound vertex array object.
    void drawMesh();

private:
    struct MeshArray;

    void releaseQuadIndices();

    Mesh* mesh = nullptr;
    Skeleton* skeleton = nullptr;
    std::vector<int32_t> boneMap;
    int32_t instanceCount = 1;
    HardwareVertexBuffer* customBuffer = nullptr;
    std::shared_ptr<MeshArray> meshArray; // the mesh's shared vertex array, when drawn as it is
    // The triangle list standing in for a quad mesh's quads, with a vertex array of the drawable's own.
    HardwareIndexBuffer* quadIndices = nullptr;
    int32_t quadIndexCount = 0;
};

} // namespace lumtar
