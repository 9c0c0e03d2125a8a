// Drawables: transforms, recording buffers into vertex array objects, and mesh drawables with
// shared vertex arrays, GPU skinning, quads as triangles and instancing.
//
// Sections: recording, Drawable, mesh vertex arrays, DrawableMesh.
#include "lumtar/render/drawable.h"

#include "lumtar/animation/model.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderstate.h"
#include "lumtar/render/shader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <unordered_map>

namespace lumtar {

// ---- Recording ---------------------------------------------------------------------------------

namespace {

// The source named in GL error lines of drawing.
constexpr const char* errorSource = "lumtar/src/scene/drawable";

// The shader attribute location of each semantic (position, normal, texture coordinate, colour,
// tangent, bone indices, bone weights); custom attributes are looked up by name.
constexpr int semanticLocations[7] = {0, 1, 3, 4, 2, 5, 6};

// The normalised byte colour formats.
bool isNormalised(int format) { return format == 17 || format == 18; }

// Where an attribute goes; -1, after the message, for a custom one that cannot be placed.
int attributeLocation(const VertexAttribute& attribute, const Material* material) {
    if (attribute.semantic != VertexAttribute::Custom)
        return attribute.semantic >= 0 && attribute.semantic < 7 ? semanticLocations[attribute.semantic] : 0;
    if (!material) {
        std::printf("Error: Custom shader attributes can't be bound before material is set.\n");
        return -1;
    }
    const Pass* pass = material->getPass(0);
    const Shader* shader = pass ? pass->getShader() : nullptr;
    const int location = shader && attribute.name ? shader->getAttributeLocation(attribute.name) : 0;
    // Location 0 is the position's, never a custom attribute's.
    if (location <= 0) {
        std::printf("Error: Custom shader attribute '%s' not found.\n", attribute.name ? attribute.name : "");
        return -1;
    }
    return location;
}

// Records the buffer's attributes in the bound vertex array object, making and filling its GL
// buffer first when it has none.
void recordVertexBuffer(HardwareVertexBuffer& buffer, const Material* material) {
    buffer.createBuffer();
    // The offsets count from the start of the bound GL buffer (0), or from the CPU copy where no
    // GL buffer could be made.
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer.bind());
    const VertexFormat& format = buffer.format;
    const GLsizei stride = GLsizei(format.getStride());
    for (int i = 0; i < format.getAttributeCount(); ++i) {
        const VertexAttribute& attribute = format.getAttribute(i);
        const int components = getAttributeComponents(attribute.format);
        if (components == 0) continue; // a format outside the table has nothing to read
        const int location = attributeLocation(attribute, material);
        if (location < 0) continue;
        const GLenum type = getAttributeType(attribute.format);
        const auto* pointer = reinterpret_cast<const void*>(start + attribute.offset);
        glEnableVertexAttribArray(GLuint(location));
        if (attribute.semantic == VertexAttribute::BoneIndices)
            glVertexAttribIPointer(GLuint(location), components, type, stride, pointer);
        else
            glVertexAttribPointer(GLuint(location), components, type, isNormalised(attribute.format), stride,
                                  pointer);
        if (attribute.divisor) glVertexAttribDivisor(GLuint(location), GLuint(attribute.divisor));
        checkGLErrors(errorSource, __LINE__);
    }
}

// Records the index buffer in the bound vertex array object.
void recordIndexBuffer(HardwareIndexBuffer& buffer) {
    buffer.createBuffer();
    buffer.bind();
}

// Binds the object to record into: always, as recording into one bound behind the engine's back
// would change another's.
void bindForRecording(uint32_t name) { GLState::bindVertexArray(name, true); }

void deleteVertexArrayObject(uint32_t name) { GLState::deleteVertexArrays(1, &name); }

} // namespace

// ---- Drawable ----------------------------------------------------------------------------------

Drawable::Drawable() = default;

Drawable::~Drawable() { deleteVertexArray(); }

void Drawable::setTransformSource(const Matrix* matrix) {
    if (matrix) {
        transform = matrix;
    } else if (hasExternalTransform()) {
        ownTransform = Matrix();
        transform = &ownTransform;
    }
}

void Drawable::setTransform(const Matrix& matrix) {
    ownTransform = matrix;
    transform = &ownTransform;
}

void Drawable::createVertexArray() {
    if (vertexArray) return;
    glGenVertexArrays(1, &vertexArray);
    ownsVertexArray = true;
}

void Drawable::bindVertexArray() {
    createVertexArray();
    GLState::bindVertexArray(vertexArray);
}

void Drawable::deleteVertexArray() {
    if (vertexArray && ownsVertexArray) deleteVertexArrayObject(vertexArray);
    vertexArray = 0;
    ownsVertexArray = true;
}

void Drawable::shareVertexArray(uint32_t name) {
    deleteVertexArray();
    vertexArray = name;
    ownsVertexArray = false;
}

void Drawable::bindBuffer(HardwareVertexBuffer* buffer) {
    if (!buffer) return;
    createVertexArray();
    bindForRecording(vertexArray);
    recordVertexBuffer(*buffer, material);
}

void Drawable::bindIndexBuffer(HardwareIndexBuffer* buffer) {
    if (!buffer) return;
    createVertexArray();
    bindForRecording(vertexArray);
    recordIndexBuffer(*buffer);
}

// ---- Mesh vertex arrays ------------------------------------------------------------------------

namespace {

constexpr GLenum primitiveModes[6] = {GL_TRIANGLES, GL_TRIANGLES,      GL_LINES,
                                      GL_POINTS,    GL_TRIANGLE_STRIP, GL_LINE_STRIP};

// Index i of an index buffer's CPU copy, whatever its width.
uint32_t indexAt(const HardwareIndexBuffer& buffer, int64_t i) {
    switch (buffer.indexType) {
    case 0:
        return static_cast<const uint8_t*>(buffer.data)[i];
    case 1:
        return static_cast<const uint16_t*>(buffer.data)[i];
    default:
        return static_cast<const uint32_t*>(buffer.data)[i];
    }
}

// Drops a held reference; the last one deletes the buffer, as meshes do with theirs. Typed, as
// buffers are deleted by their own class.
template <class Buffer> void dropReference(Buffer* buffer) {
    if (buffer && buffer->release() <= 0) delete buffer;
}

// The triangle list of a quad mesh: two triangles per four corners, with one reference held.
HardwareIndexBuffer* makeQuadIndices(const Mesh& mesh, int32_t& count) {
    const HardwareIndexBuffer* source = mesh.getIndexBuffer();
    // Without a CPU copy of the indices there is nothing to turn into triangles.
    const int64_t corners = source ? (source->data ? mesh.getIndexCount() : 0) : mesh.getVertexCount();
    const int64_t quads = corners / 4;
    auto* list = static_cast<HardwareIndexBuffer*>((new HardwareIndexBuffer(2))->addReference());
    count = int32_t(quads * 6);
    if (quads == 0) return list;
    auto* triangles = static_cast<uint32_t*>(list->allocate(quads * 6 * int64_t(sizeof(uint32_t))));
    static constexpr int corner[6] = {0, 1, 2, 0, 2, 3};
    for (int64_t q = 0; q < quads; ++q)
        for (int i = 0; i < 6; ++i) {
            const int64_t index = q * 4 + corner[i];
            triangles[q * 6 + i] = source ? indexAt(*source, index) : uint32_t(index);
        }
    return list;
}

// Whether a mesh's vertex array can serve every drawable: custom attributes take their locations
// from each drawable's material.
bool isShareable(const Mesh& mesh) {
    for (const HardwareVertexBuffer* buffer : {mesh.getVertexBuffer(), mesh.getSkinBuffer()})
        if (buffer && buffer->format.countAttributes(VertexAttribute::Custom) > 0) return false;
    return true;
}

} // namespace

// A vertex array object recording a mesh's own buffers (with the triangle list of a quad mesh),
// shared by the mesh drawables that draw the mesh as it is: drawing many of them binds it once.
// The registry finds it by mesh while a drawable holds it; one recorded before the mesh changed
// its buffers is not handed out again.
struct DrawableMesh::MeshArray {
    const Mesh* mesh;
    const HardwareVertexBuffer* vertices;
    const HardwareVertexBuffer* skin;
    const HardwareIndexBuffer* indices;
    uint8_t primitiveType;
    uint32_t vertexArray = 0;
    HardwareIndexBuffer* quadIndices = nullptr;
    int32_t quadIndexCount = 0;

    explicit MeshArray(Mesh& recorded)
        : mesh(&recorded), vertices(recorded.getVertexBuffer()), skin(recorded.getSkinBuffer()),
          indices(recorded.getIndexBuffer()), primitiveType(recorded.getPrimitiveType()) {
        glGenVertexArrays(1, &vertexArray);
        bindForRecording(vertexArray);
        if (recorded.getVertexBuffer()) recordVertexBuffer(*recorded.getVertexBuffer(), nullptr);
        if (recorded.getSkinBuffer()) recordVertexBuffer(*recorded.getSkinBuffer(), nullptr);
        if (primitiveType == Mesh::Quads) quadIndices = makeQuadIndices(recorded, quadIndexCount);
        if (HardwareIndexBuffer* list = quadIndices ? quadIndices : recorded.getIndexBuffer())
            recordIndexBuffer(*list);
    }
    ~MeshArray() {
        deleteVertexArrayObject(vertexArray);
        dropReference(quadIndices);
        auto& arrays = registry();
        if (auto found = arrays.find(mesh); found != arrays.end() && found->second.expired())
            arrays.erase(found);
    }

    bool records(const Mesh& other) const {
        return vertices == other.getVertexBuffer() && skin == other.getSkinBuffer() &&
               indices == other.getIndexBuffer() && primitiveType == other.getPrimitiveType();
    }

    static std::shared_ptr<MeshArray> get(Mesh& mesh) {
        std::weak_ptr<MeshArray>& entry = registry()[&mesh];
        std::shared_ptr<MeshArray> array = entry.lock();
        if (!array || !array->records(mesh)) entry = array = std::make_shared<MeshArray>(mesh);
        return array;
    }

    // Never destroyed, so drawables that outlive the other file-scope objects can still let go.
    static std::unordered_map<const Mesh*, std::weak_ptr<MeshArray>>& registry() {
        static auto* arrays = new std::unordered_map<const Mesh*, std::weak_ptr<MeshArray>>;
        return *arrays;
    }
};

// ---- DrawableMesh ------------------------------------------------------------------------------

DrawableMesh::DrawableMesh(Mesh* newMesh, Skeleton* newSkeleton, Material* material, int queue) {
    Drawable::setMaterial(material);
    setRenderQueue(queue);
    if (newMesh) setMesh(newMesh);
    if (newSkeleton) setSkeleton(newSkeleton);
}

DrawableMesh::~DrawableMesh() {
    dropReference(customBuffer);
    releaseQuadIndices();
    deleteVertexArray();
    meshArray.reset();
}

const Matrix* DrawableMesh::identitySkin() {
    static const std::array<Matrix, IdentitySkinSize> identities{};
    return identities.data();
}

void DrawableMesh::setMesh(Mesh* newMesh) {
    mesh = newMesh;
    deleteVertexArray();
    meshArray.reset();
    releaseQuadIndices();
    if (skeleton) boneMap = Model::createSkinMap(skeleton, mesh);
    if (!mesh) return;
    if (!customBuffer && isShareable(*mesh)) {
        meshArray = MeshArray::get(*mesh);
        shareVertexArray(meshArray->vertexArray);
        return;
    }
    bindBuffer(mesh->getVertexBuffer());
    bindBuffer(mesh->getSkinBuffer());
    if (mesh->getPrimitiveType() == Mesh::Quads) {
        quadIndices = makeQuadIndices(*mesh, quadIndexCount);
        bindIndexBuffer(quadIndices);
    } else {
        bindIndexBuffer(mesh->getIndexBuffer());
    }
    bindBuffer(customBuffer);
}

void DrawableMesh::setSkeleton(Skeleton* newSkeleton) {
    boneMap.clear();
    skeleton = nullptr;
    if (!newSkeleton || !mesh || mesh->getSkinGroupCount() == 0) return;
    skeleton = newSkeleton;
    boneMap = Model::createSkinMap(skeleton, mesh);
}

void DrawableMesh::setCustomBuffer(HardwareVertexBuffer* buffer) {
    if (buffer == customBuffer) return;
    HardwareVertexBuffer* previous = customBuffer;
    customBuffer = buffer ? static_cast<HardwareVertexBuffer*>(buffer->addReference()) : nullptr;
    dropReference(previous);
    if (!mesh) return;
    // A buffer added to a vertex array of the drawable's own is recorded into it; otherwise the
    // recorded buffers change, so they are recorded anew (a shared array is left alone).
    if (previous || meshArray)
        setMesh(mesh);
    else
        bindBuffer(customBuffer);
}

void DrawableMesh::releaseQuadIndices() {
    dropReference(quadIndices);
    quadIndices = nullptr;
    quadIndexCount = 0;
}

void DrawableMesh::updateSkinMatrices(RenderState& state) {
    AutoVariableSource* source = state.getAutoVariables();
    if (!source) return;
    const Matrix* pose = skeleton ? skeleton->getSkinMatrices() : nullptr;
    const int groups = mesh ? mesh->getSkinGroupCount() : 0;
    if (pose)
        source->setSkinMatrices(int(boneMap.size()), pose, boneMap.data());
    else if (groups > 0)
        source->setSkinMatrices(std::min(groups, int(IdentitySkinSize)), identitySkin(), nullptr);
    else
        source->setSkinMatrices(0, nullptr, nullptr);
}

void DrawableMesh::draw(RenderState& state) {
    if (!getVertexArray()) return;
    checkGLErrors(errorSource, __LINE__);
    updateSkinMatrices(state);
    state.setMaterial(getMaterial());
    checkGLErrors(errorSource, __LINE__);
    if (!Shader::current || !Shader::current->isLinked()) return;
    bindVertexArray();
    checkGLErrors(errorSource, __LINE__);
    drawMesh();
    checkGLErrors(errorSource, __LINE__);
}

void DrawableMesh::drawMesh() {
    const uint8_t type = mesh->getPrimitiveType();
    const GLenum mode = type < 6 ? primitiveModes[type] : GL_POINTS;
    // A mesh's lines are one pixel wide, whatever width the GL was last left with.
    if (mode == GL_LINES || mode == GL_LINE_STRIP) GLState::lineWidth(1);
    HardwareIndexBuffer* quads = meshArray ? meshArray->quadIndices : quadIndices;
    HardwareIndexBuffer* indices = quads ? quads : mesh->getIndexBuffer();
    const GLsizei count =
        quads ? (meshArray ? meshArray->quadIndexCount : quadIndexCount) : GLsizei(mesh->getIndexCount());
    // Binding the index buffer the vertex array holds already makes no GL call (GLState).
    const void* offset = indices ? indices->bind() : nullptr;
    if (instanceCount <= 1) {
        if (!indices)
            glDrawArrays(mode, 0, mesh->getVertexCount());
        else
            glDrawElements(mode, count, indices->getDataType(), offset);
    } else {
        if (!indices)
            glDrawArraysInstanced(mode, 0, mesh->getVertexCount(), instanceCount);
        else
            glDrawElementsInstanced(mode, count, indices->getDataType(), offset, instanceCount);
    }
}

void DrawableMesh::updateBounds() {
    if (!mesh) return;
    const BoundingBox& box = mesh->getBounds();
    const Matrix& m = getTransform();
    bounds.min = vec3(1e37f, 1e37f, 1e37f);
    bounds.max = vec3(-1e37f, -1e37f, -1e37f);
    for (int i = 0; i < 8; ++i) {
        const vec3 corner(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                          i & 4 ? box.max.z : box.min.z);
        const vec3 p = m.transformPoint(corner);
        bounds.min =
            vec3(std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y), std::min(bounds.min.z, p.z));
        bounds.max =
            vec3(std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y), std::max(bounds.max.z, p.z));
    }
}

} // namespace lumtar
