// Drawing through the scene graph, the render queue and mesh drawables into a small offscreen
// target, read back: flat boxes on exact pixels, depth order, blending sorted back to front,
// quads, instancing, GPU skinning against the CPU's, skin matrix counts, custom attributes, and
// a perspective view against its golden image.
#include "lumtar/render/drawable.h"

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/meshshapes.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/shader.h"
#include "lumtar/resource/resources.h"
#include "support/capture.h"
#include "support/drawtarget.h"
#include "support/glcontext.h"
#include "support/resourcefolder.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace lumtar;
using test::Image;
using test::MeshPointer;
using test::packRGBA;

namespace {

// Edge of the square offscreen target, in pixels. With the orthographic camera it is also the
// world width and height.
constexpr int Size = 32;
// The clear colour, which is also what counts as an uncovered pixel in the checks below.
const Colour background = Colour::fromPacked(0xff102030);

// An orthographic camera over the target's pixels: world x and y are pixel coordinates, the
// camera at the origin looks down -z, and depth runs from z = 100 to z = -100.
struct Drawing : ::testing::Test {
    // Skips on machines without GL before anything GL is built, which leaves target null.
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        target = std::make_unique<test::DrawTarget>(Size, Size);
        flat = test::buildShader(test::flatShaderSource);
        camera.setProjection(Camera::Orthographic, 0, Size, Size, 0, -100, 100, 0, 0);
        queue.getState().setCamera(&camera);
    }
    // A skipped test never made the target or set the camera, so only a test that ran resets the
    // queue's state.
    void TearDown() override {
        if (target) queue.getState().reset();
    }

    // Clears the target, flushes every queue in the mode and reads the target back.
    Image draw(int mode = RenderQueue::SortNone) {
        // Clears to the background and flushes every queue from 0 to 255, so a drawable added with
        // any queue number is drawn.
        target->begin(queue.getState(), background);
        queue.flush(0, 255, mode);
        return target->read();
    }

    // The scene's visible drawables, drawn.
    Image drawScene(Scene& scene, int mode = RenderQueue::SortNone) {
        // Update runs before collect so node transforms are current. The queue is cleared so
        // drawables from an earlier draw are not drawn twice.
        scene.update();
        queue.clear();
        scene.collect(queue);
        return draw(mode);
    }

    // The background with the rectangle x0..x1, y0..y1 (exclusive ends) in the colour.
    static Image expectedRectangles(const std::vector<std::pair<std::array<int, 4>, uint32_t>>& rectangles) {
        // Later rectangles in the list win where they overlap, because the colour is overwritten
        // in list order; the depth tests list the far box first for this reason.
        Image image{Size, Size, std::vector<uint8_t>(Size * Size * 4)};
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                uint32_t colour = packRGBA(background);
                for (const auto& [r, c] : rectangles)
                    if (x >= r[0] && x < r[1] && y >= r[2] && y < r[3]) colour = c;
                uint8_t* p = &image.pixels[(size_t(y) * Size + size_t(x)) * 4];
                // Unpacks the colour high byte first into R, G, B, A. For example, 0x11223344
                // becomes the bytes 0x11, 0x22, 0x33, 0x44.
                for (int i = 0; i < 4; ++i) p[i] = uint8_t(colour >> (24 - 8 * i));
            }
        return image;
    }

    std::unique_ptr<test::DrawTarget> target;
    std::unique_ptr<Shader> flat;
    Camera camera;
    RenderQueue queue;
};

// Prints the rows of an image that differ, for a failure message.
std::string differences(const Image& actual, const Image& expected) {
    // Lists the coordinates of each pixel that differs, and stops adding new ones once the text
    // reaches 400 characters so a badly wrong image stays readable.
    std::string text;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (actual.rgba(x, y) != expected.rgba(x, y) && text.size() < 400)
                text += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    return text;
}

} // namespace

// An 8-wide box centred at (12,12) covers pixels 8 to 15 on both axes. At z = -20 it lies inside
// the depth range.
TEST_F(Drawing, AFlatBoxLandsOnItsPixels) {
    const Colour colour = Colour::fromPacked(0xff3366cc);
    auto material = test::flatMaterial(*flat, colour);
    MeshPointer box = test::holdMesh(MeshShapes::createBox({8, 8, 8}));
    DrawableMesh drawable(box.get(), nullptr, material.get(), 0);
    Scene scene;
    scene.getRoot()->createChild("box", {12, 12, -20})->attachDrawable(&drawable);
    const Image image = drawScene(scene);
    const Image expected = expectedRectangles({{{8, 16, 8, 16}, packRGBA(colour)}});
    EXPECT_EQ(image, expected) << differences(image, expected);
    scene.getRoot()->deleteChildren(false);
}

// The near box at (10,10), 12 wide, covers 4 to 15. The far box at (18,18) covers 12 to 23. In the
// 12 to 15 overlap, the box at z = -20 must win over the one at -40 in both drawing orders.
TEST_F(Drawing, TheNearerBoxWinsWhateverTheDrawingOrder) {
    const Colour nearColour = Colour::fromPacked(0xffff0000), farColour = Colour::fromPacked(0xff00ff00);
    auto nearMaterial = test::flatMaterial(*flat, nearColour);
    auto farMaterial = test::flatMaterial(*flat, farColour);
    MeshPointer box = test::holdMesh(MeshShapes::createBox({12, 12, 4}));
    DrawableMesh nearBox(box.get(), nullptr, nearMaterial.get(), 0);
    DrawableMesh farBox(box.get(), nullptr, farMaterial.get(), 0);
    nearBox.setTransform(Matrix::translation({10, 10, -20}));
    farBox.setTransform(Matrix::translation({18, 18, -40}));
    const Image expected =
        expectedRectangles({{{12, 24, 12, 24}, packRGBA(farColour)}, {{4, 16, 4, 16}, packRGBA(nearColour)}});
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near first" : "far first");
        queue.clear();
        queue.add(nearFirst ? &nearBox : &farBox, 0);
        queue.add(nearFirst ? &farBox : &nearBox, 0);
        const Image image = draw();
        EXPECT_EQ(image, expected) << differences(image, expected);
    }
}

// Both boxes use queue 3. The near box covers x 12 to 27 and the far box x 4 to 19, so x = 16 is
// in the overlap, x = 6 is far only and x = 26 is near only.
TEST_F(Drawing, TranslucentBoxesBlendBackToFront) {
    const Colour nearColour(1, 0.2f, 0, 0.5f), farColour(0, 0.4f, 1, 0.5f);
    auto nearMaterial = test::flatMaterial(*flat, nearColour);
    auto farMaterial = test::flatMaterial(*flat, farColour);
    MeshPointer box = test::holdMesh(MeshShapes::createBox({16, 16, 4}));
    DrawableMesh nearBox(box.get(), nullptr, nearMaterial.get(), 3);
    DrawableMesh farBox(box.get(), nullptr, farMaterial.get(), 3);
    nearBox.setTransform(Matrix::translation({20, 16, -20}));
    farBox.setTransform(Matrix::translation({12, 16, -40}));
    // Added near first, so the sort itself has to move the far box ahead. This is checked through
    // getQueue(3) below.
    queue.add(&nearBox, 3); // the wrong order: sorting puts it right
    queue.add(&farBox, 3);

    // What the alpha preset makes of a colour over another, channel by channel, alpha included.
    auto over = [](const Colour& top, const Colour& below) {
        // Alpha is blended like the colour channels. For example, top alpha 0.5 over a below alpha
        // of 1 gives 0.5·0.5 + 1·0.5 = 0.75.
        auto mix = [&](float t, float b) { return t * top.a + b * (1 - top.a); };
        return Colour(mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), mix(top.a, below.a));
    };
    const Colour both = over(nearColour, over(farColour, background));

    Image image = draw(RenderQueue::SortBackToFront);
    test::expectPixelNear(image.rgba(16, 16), both, 1);
    test::expectPixelNear(image.rgba(6, 16), over(farColour, background), 1);
    test::expectPixelNear(image.rgba(26, 16), over(nearColour, background), 1);
    EXPECT_EQ(queue.getQueue(3)[0], &farBox);

    // Front to back, the near box's depth keeps the far one out of the overlap.
    image = draw(RenderQueue::SortFrontToBack);
    test::expectPixelNear(image.rgba(16, 16), over(nearColour, background), 1);
}

// Each quad's corners go low corner, (x1,y0), high corner, (x0,y1). That order is
// counter-clockwise as seen from the camera, so both triangulations face front.
TEST_F(Drawing, QuadMeshesDrawAsTriangles) {
    // Two quads, counter-clockwise from the front: 8 x 8 and 14 x 8 pixels.
    const vec2 corners[2][2] = {{{2, 2}, {10, 10}}, {{16, 4}, {30, 12}}};
    std::vector<ShapeVertex> vertices;
    for (const auto& quad : corners)
        for (const vec2& p : {quad[0], vec2(quad[1].x, quad[0].y), quad[1], vec2(quad[0].x, quad[1].y)})
            vertices.push_back({{p.x, p.y, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0}});
    // The quads' corners in a scrambled vertex order, as an index list must allow.
    std::vector<ShapeVertex> scrambled(vertices.rbegin(), vertices.rend());
    // The scrambled list is reversed, so index 7 there is vertex 0 here. These indices name the
    // quads' corners in their original order.
    const std::vector<uint32_t> quadIndices = {7, 6, 5, 4, 3, 2, 1, 0};
    // The reference splits each quad into the triangles (0,1,2) and (0,2,3) by hand. Both quad
    // meshes have to match it pixel for pixel.
    const std::vector<uint32_t> triangles = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};

    const Colour colour = Colour::fromPacked(0xffffcc00);
    auto material = test::flatMaterial(*flat, colour);
    MeshPointer reference =
        test::holdMesh(MeshShapes::createMesh(8, vertices.data(), 12, triangles.data(), Mesh::Triangles));
    DrawableMesh referenceDrawable(reference.get(), nullptr, material.get(), 0);
    referenceDrawable.setTransform(Matrix::translation({0, 0, -10}));
    queue.add(&referenceDrawable, 0);
    const Image expected = draw();
    // 8 × 8 + 14 × 8 pixels. The check stops the test here so the cases are never compared against
    // a reference that is itself wrong.
    ASSERT_EQ(expected.count(packRGBA(colour)), 64 + 112);

    struct Case {
        const char* name;
        MeshPointer mesh;
    } cases[] = {
        {"not indexed", test::holdMesh(MeshShapes::createMesh(8, vertices.data(), 0, nullptr, Mesh::Quads))},
        {"indexed",
         test::holdMesh(MeshShapes::createMesh(8, scrambled.data(), 8, quadIndices.data(), Mesh::Quads))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawableMesh quads(c.mesh.get(), nullptr, material.get(), 0);
        quads.setTransform(Matrix::translation({0, 0, -10}));
        queue.clear();
        queue.add(&quads, 0);
        test::CaptureStdout capture;
        const Image image = draw();
        // The engine reports GL errors on stdout, so empty output means the quad path raised none.
        EXPECT_EQ(capture.stop(), "") << "no GL errors";
        EXPECT_EQ(image, expected) << differences(image, expected);
    }
}

namespace {

// Counts the instanced indexed draws GL is asked for.
int instancedDraws = 0;
// Keeps the loader's function pointer so the hook can pass each call on to it.
PFNGLDRAWELEMENTSINSTANCEDPROC driverDrawElementsInstanced = nullptr;
// Counts every instanced indexed draw, then forwards the call unchanged, so the image is still
// drawn.
void APIENTRY countDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                         GLsizei instances) {
    ++instancedDraws;
    driverDrawElementsInstanced(mode, count, type, indices, instances);
}

// Each instance moves the box by its own offset attribute. The tint uniform gives the flat colour.
const char* const instancedSource = R"(#version 330
uniform mat4 modelviewprojection_matrix;
uniform vec4 tint;
#pragma vertex_shader
in vec3 vertex;
in vec3 offset;
void main() { gl_Position = modelviewprojection_matrix * vec4(vertex + offset, 1.0); }
#pragma fragment_shader
out vec4 buf0;
void main() { buf0 = tint; }
)";

// A per-instance buffer of one custom vec3 attribute.
HardwareVertexBuffer* instanceOffsets(const char* attribute, const std::vector<vec3>& offsets) {
    // One vec3 of three floats per instance, 12 bytes each. The raw buffer is handed to
    // setCustomBuffer by the caller.
    auto* buffer = new HardwareVertexBuffer();
    buffer->format.addAttribute(VertexAttribute::Custom, 3, attribute, 1);
    buffer->vertexSize = 12;
    buffer->vertexCount = int64_t(offsets.size());
    std::memcpy(buffer->allocate(int64_t(offsets.size() * sizeof(vec3))), offsets.data(),
                offsets.size() * 12);
    return buffer;
}

} // namespace

// Instance i is centred at (2 + 3i, 8) when i is even and (2 + 3i, 18) when i is odd, and covers 2
// × 2 pixels. For example, i = 1 covers x 4 to 5 and y 17 to 18, and ten instances make 40 pixels.
TEST_F(Drawing, TenInstancesDrawTenBoxesInOneCall) {
    auto shader = test::buildShader(instancedSource);
    const Colour colour = Colour::fromPacked(0xff00ffff);
    auto material = test::flatMaterial(*shader, colour);
    MeshPointer box = test::holdMesh(MeshShapes::createBox({2, 2, 2}));
    std::vector<vec3> offsets;
    for (int i = 0; i < 10; ++i) offsets.push_back({float(3 * i), float(i % 2) * 10, 0});
    DrawableMesh boxes(box.get(), nullptr, material.get(), 0);
    boxes.setCustomBuffer(instanceOffsets("offset", offsets));
    boxes.setInstanceCount(10);
    boxes.setTransform(Matrix::translation({2, 8, -10}));
    queue.add(&boxes, 0);

    // The hook is swapped into the global GL pointer around the draw only. It is put back before
    // the checks so later draws call the driver directly.
    driverDrawElementsInstanced = glDrawElementsInstanced;
    glDrawElementsInstanced = countDrawElementsInstanced;
    instancedDraws = 0;
    const Image image = draw();
    glDrawElementsInstanced = driverDrawElementsInstanced;
    EXPECT_EQ(instancedDraws, 1);

    std::vector<std::pair<std::array<int, 4>, uint32_t>> squares;
    for (const vec3& o : offsets) {
        const int x = 2 + int(o.x), y = 8 + int(o.y);
        squares.push_back({{x - 1, x + 1, y - 1, y + 1}, packRGBA(colour)});
    }
    const Image expected = expectedRectangles(squares);
    EXPECT_EQ(image, expected) << differences(image, expected);
    EXPECT_EQ(image.count(packRGBA(colour)), 40);
}

// glIsVertexArray is loaded by name so the test can see whether the shared array still exists
// after its holders go.
TEST_F(Drawing, DrawablesOfAMeshShareOneVertexArrayUnlessTheyAddBuffers) {
    auto isVertexArray = reinterpret_cast<PFNGLISVERTEXARRAYPROC>(test::glProcAddress("glIsVertexArray"));
    auto shader = test::buildShader(instancedSource);
    auto material = test::flatMaterial(*shader, Colour(1, 1, 1));
    MeshPointer box = test::holdMesh(MeshShapes::createBox({2, 2, 2}));
    auto first = std::make_unique<DrawableMesh>(box.get(), nullptr, material.get(), 0);
    auto second = std::make_unique<DrawableMesh>(box.get(), nullptr, material.get(), 0);
    DrawableMesh withOffsets(box.get(), nullptr, material.get(), 0);
    const uint32_t shared = first->getVertexArray();
    EXPECT_NE(shared, 0u);
    EXPECT_EQ(second->getVertexArray(), shared);
    // With a buffer of its own the drawable records a separate array; clearing the buffer returns
    // it to the mesh's shared one.
    withOffsets.setCustomBuffer(instanceOffsets("offset", {{0, 0, 0}}));
    EXPECT_NE(withOffsets.getVertexArray(), shared) << "a buffer of its own needs an array of its own";
    withOffsets.setCustomBuffer(nullptr);
    EXPECT_EQ(withOffsets.getVertexArray(), shared);

    // A mesh given other buffers is recorded anew for the drawables that set it from then on.
    MeshPointer other = test::holdMesh(MeshShapes::createBox({4, 4, 4}));
    // The new buffers change the mesh, so a drawable that sets it afterwards records a new array.
    // The old one stays alive for first and second.
    box->setVertexBuffer(other->getVertexBuffer());
    box->setIndexBuffer(other->getIndexBuffer());
    DrawableMesh later(box.get(), nullptr, material.get(), 0);
    EXPECT_NE(later.getVertexArray(), shared);
    EXPECT_TRUE(isVertexArray(shared)) << "still drawn by the drawables that hold it";

    // withOffsets holds the shared array again, so it has to let go too before the array is
    // deleted with the last of the three.
    withOffsets.setMesh(nullptr);
    first.reset();
    second.reset();
    EXPECT_FALSE(isVertexArray(shared)) << "deleted with the last drawable holding it";
}

TEST_F(Drawing, RecordingGoesIntoTheDrawablesOwnVertexArray) {
    // A mesh with a custom attribute cannot share its vertex array; a vertex array bound behind
    // the engine's back must not receive what is recorded later.
    auto getVertexAttribiv =
        reinterpret_cast<PFNGLGETVERTEXATTRIBIVPROC>(test::glProcAddress("glGetVertexAttribiv"));
    auto shader = test::buildShader(instancedSource);
    auto material = test::flatMaterial(*shader, Colour(1, 1, 1));
    const int location = shader->getAttributeLocation("offset");
    MeshPointer box = test::holdMesh(MeshShapes::createBox({2, 2, 2}));
    // The custom attribute is placed in the mesh's own vertex format at byte 24, which keeps this
    // drawable from sharing an array.
    box->getVertexBuffer()->format.addAttribute(VertexAttribute::Custom, 3, 24u, "offset");
    DrawableMesh drawable(box.get(), nullptr, material.get(), 0);
    ASSERT_NE(drawable.getVertexArray(), 0u);
    GLuint foreign = 0;
    glGenVertexArrays(1, &foreign);
    glBindVertexArray(foreign);
    // A foreign array is bound when the custom buffer is set, so recording must bind the
    // drawable's own array. The checks then confirm the foreign one's offset attribute stayed
    // disabled.
    drawable.setCustomBuffer(instanceOffsets("offset", {{0, 0, 0}}));
    EXPECT_EQ(test::glInteger(GL_VERTEX_ARRAY_BINDING), int(drawable.getVertexArray()));
    GLint enabled = -1;
    glBindVertexArray(foreign);
    getVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &foreign);
    // Called after binding and deleting a vertex array directly through GL, outside the engine.
    GLState::forget();
}

// Each case prints either nothing or one error line. The vertex attribute does exist in the
// shader, yet it is reported as not found.
TEST_F(Drawing, CustomAttributesTheShaderCannotPlaceAreReported) {
    auto shader = test::buildShader(instancedSource);
    auto material = test::flatMaterial(*shader, Colour(1, 1, 1));
    MeshPointer box = test::holdMesh(MeshShapes::createBox({2, 2, 2}));
    struct Case {
        const char* name;
        const char* attribute;
        bool withMaterial;
        const char* message;
    } cases[] = {
        {"placed", "offset", true, ""},
        {"no material yet", "offset", false,
         "Error: Custom shader attributes can't be bound before material is set.\n"},
        {"not in the shader", "missing", true, "Error: Custom shader attribute 'missing' not found.\n"},
        {"at location 0", "vertex", true, "Error: Custom shader attribute 'vertex' not found.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawableMesh drawable(box.get(), nullptr, c.withMaterial ? material.get() : nullptr, 0);
        test::CaptureStdout capture;
        drawable.setCustomBuffer(instanceOffsets(c.attribute, {{0, 0, 0}}));
        EXPECT_EQ(capture.stop(), c.message);
    }
}

// A drawable with no mesh, and a pass with no shader, both draw nothing and print nothing. The
// whole target stays background and no shader is left current.
TEST_F(Drawing, NothingIsDrawnWithoutAMeshOrALinkedShader) {
    auto material = test::flatMaterial(*flat, Colour(1, 1, 1));
    Material shaderless;
    shaderless.addPass(nullptr);
    MeshPointer box = test::holdMesh(MeshShapes::createBox({8, 8, 8}));
    DrawableMesh empty(nullptr, nullptr, material.get(), 0);
    DrawableMesh unshaded(box.get(), nullptr, &shaderless, 0);
    empty.setTransform(Matrix::translation({16, 16, -10}));
    unshaded.setTransform(Matrix::translation({16, 16, -10}));
    queue.add(&empty, 0);
    queue.add(&unshaded, 0);
    test::CaptureStdout capture;
    const Image image = draw();
    EXPECT_EQ(capture.stop(), "");
    EXPECT_EQ(image.count(packRGBA(background)), Size * Size);
    EXPECT_EQ(Shader::current, &Shader::nullShader);
}

// Without a skeleton, the skin matrices uploaded are identities: one per group, capped at
// IdentitySkinSize. An unskinned mesh uploads none.
TEST_F(Drawing, SkinnedMeshesWithoutASkeletonGetIdentityMatrices) {
    auto material = test::flatMaterial(*flat, Colour(1, 1, 1));
    struct Case {
        const char* name;
        int groups;
        int uploaded;
    } cases[] = {
        {"not skinned", 0, 0},
        {"three groups", 3, 3},
        {"more groups than identity matrices", 150, DrawableMesh::IdentitySkinSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshPointer box = test::holdMesh(MeshShapes::createBox({8, 8, 8}));
        if (c.groups) box->setSkinGroups(c.groups, 2);
        DrawableMesh drawable(box.get(), nullptr, material.get(), 0);
        queue.clear();
        queue.add(&drawable, 0);
        draw();
        // count starts at -1 so a getValue that writes nothing cannot pass as zero.
        int elements = 0, count = -1;
        const void* data = nullptr;
        queue.getState().getAutoVariables()->getValue(AutoSkinMatrices, elements, count, data);
        EXPECT_EQ(count, c.uploaded);
        if (c.groups) {
            EXPECT_EQ(data, DrawableMesh::identitySkin());
        }
    }
}

namespace {

// A square of 16 pixels on a chain of three bones: the lower corners follow "spine", the upper
// ones half "spine", half "neck".
const char* const skinnedModel = R"(<?xml version="1.0"?>
<model version="2.0">
  <mesh name="body" size="4">
    <vertices>8 8 0  24 8 0  8 24 0  24 24 0</vertices>
    <normals>0 0 1 0 0 1 0 0 1 0 0 1</normals>
    <polygons size="2">0 1 2 2 1 3</polygons>
    <skin size="2" weightspervertex="2">
      <group name="spine"/>
      <group name="neck"/>
      <weights>1 0 1 0 0.5 0.5 0.5 0.5</weights>
      <indices>0 0 0 0 0 1 0 1</indices>
    </skin>
  </mesh>
  <skeleton>
    <bone name="root">
      <matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>
      <bone name="spine">
        <matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 4 0 1</matrix>
        <bone name="neck">
          <matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 8 0 1</matrix>
        </bone>
      </bone>
    </bone>
  </skeleton>
</model>
)";

// Each vertex blends two skin matrices by its two weights. The array of 4 covers the two mapped
// bones.
const char* const skinnedSource = R"(#version 330
uniform mat4 modelviewprojection_matrix;
uniform mat4 skin_matrices[4];
uniform vec4 tint;
#pragma vertex_shader
in vec3 vertex;
in ivec2 indices;
in vec2 weights;
void main() {
    mat4 skin = skin_matrices[indices.x] * weights.x + skin_matrices[indices.y] * weights.y;
    gl_Position = modelviewprojection_matrix * (skin * vec4(vertex, 1.0));
}
#pragma fragment_shader
out vec4 buf0;
void main() { buf0 = tint; }
)";

} // namespace

// The model loads from an in-memory folder. Loader output is captured and dropped so it cannot mix
// with the results.
TEST_F(Drawing, GpuSkinningMatchesTheBindPoseAndTheCpuSkin) {
    test::ResourceFolder folder;
    folder.index({{"skinned.lm", skinnedModel}});
    test::CaptureStdout capture;
    Model* model = folder.resources->models.get("skinned.lm");
    capture.stop();
    ASSERT_NE(model, nullptr);
    Mesh* mesh = model->getMesh(0);
    Skeleton* skeleton = model->getSkeleton();
    ASSERT_NE(skeleton, nullptr);
    // Bone matrices are computed before the first draw, so the bind pose is what the GPU skin
    // gets.
    skeleton->update();

    const Colour colour = Colour::fromPacked(0xffff8040);
    auto skinShader = test::buildShader(skinnedSource);
    auto skinMaterial = test::flatMaterial(*skinShader, colour);
    // skin_matrices is fed from AutoSkinMatrices, and the pass is compiled again after the change.
    skinMaterial->getPass(0)->getVariables().setAuto("skin_matrices", AutoSkinMatrices);
    ASSERT_TRUE(compilePass(*skinMaterial->getPass(0), "skinned"));
    auto flatMaterial = test::flatMaterial(*flat, colour);

    DrawableMesh skinned(mesh, skeleton, skinMaterial.get(), 0);
    // The mesh's groups spine and neck map to skeleton bones 1 and 2; root is bone 0.
    EXPECT_EQ(skinned.getBoneMap(), (std::vector<int32_t>{1, 2}));
    skinned.setTransform(Matrix::translation({0, 0, -10}));
    queue.add(&skinned, 0);
    const Image bindPose = draw();

    DrawableMesh unskinned(mesh, nullptr, flatMaterial.get(), 0);
    unskinned.setTransform(Matrix::translation({0, 0, -10}));
    queue.clear();
    queue.add(&unskinned, 0);
    const Image plain = draw();
    // The square spans 8 to 23 on both axes, 16 × 16 pixels. Unposed, the skinned draw must equal
    // it exactly.
    EXPECT_EQ(plain.count(packRGBA(colour)), 16 * 16);
    EXPECT_EQ(bindPose, plain) << differences(bindPose, plain);

    // The neck moved: the upper corners go half the way, as the CPU skin of the mesh says.
    skeleton->getBone(2)->setPosition({4, 0, 0});
    skeleton->update();
    MeshPointer cpuSkinned = test::holdMesh(mesh->clone());
    // The clone receives the CPU skin, while the original mesh stays unskinned for the GPU
    // drawable.
    mesh->applySkin(*skeleton, model->getSkinMap(0).data(), *cpuSkinned);
    DrawableMesh cpuDrawable(cpuSkinned.get(), nullptr, flatMaterial.get(), 0);
    cpuDrawable.setTransform(Matrix::translation({0, 0, -10}));
    queue.clear();
    queue.add(&cpuDrawable, 0);
    const Image cpu = draw();
    EXPECT_NE(cpu, plain) << "the pose moved nothing";
    queue.clear();
    queue.add(&skinned, 0);
    const Image gpu = draw();
    EXPECT_EQ(gpu, cpu) << differences(gpu, cpu);
}

// A unit cube turned 45° about y reaches half its diagonal, √2/2, in x and z. Raised by 5, its y
// runs 4.5 to 5.5.
TEST_F(Drawing, BoundsFollowTheTransform) {
    MeshPointer cube = test::holdMesh(MeshShapes::createBox({1, 1, 1}));
    DrawableMesh drawable(cube.get());
    drawable.setTransform(Matrix::translation({0, 5, 0}) *
                          Matrix::rotation(Quaternion::fromAxisAngle({0, 1, 0}, float(M_PI / 4))));
    drawable.updateBounds();
    const float half = std::sqrt(2.0f) / 2;
    EXPECT_NEAR(drawable.getBounds().min.x, -half, 1e-6f);
    EXPECT_NEAR(drawable.getBounds().max.z, half, 1e-6f);
    EXPECT_NEAR(drawable.getBounds().min.y, 4.5f, 1e-6f);
    EXPECT_NEAR(drawable.getBounds().max.y, 5.5f, 1e-6f);

    // A drawable without a mesh gets zero bounds.
    DrawableMesh meshless;
    meshless.updateBounds();
    EXPECT_EQ(meshless.getBounds().max, vec3(0, 0, 0));
}

namespace {

// Each face coloured by its world normal, so rotations show.
const char* const normalSource = R"(#version 330
uniform mat4 modelviewprojection_matrix;
uniform mat4 model_matrix;
#pragma vertex_shader
in vec3 vertex;
in vec3 normal;
out vec3 worldNormal;
void main() {
    worldNormal = mat3(model_matrix) * normal;
    gl_Position = modelviewprojection_matrix * vec4(vertex, 1.0);
}
#pragma fragment_shader
in vec3 worldNormal;
out vec4 buf0;
void main() { buf0 = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0); }
)";

} // namespace

// Faces are coloured by their world normal, so a wrong rotation or parent transform changes the
// colours, not just the outline.
TEST_F(Drawing, APerspectiveSceneMatchesItsGoldenImage) {
    auto shader = test::buildShader(normalSource);
    Material material;
    Pass* pass = material.addPass(nullptr);
    pass->setShader(shader.get());
    pass->getVariables().setAuto("modelviewprojection_matrix", AutoModelViewProjectionMatrix);
    pass->getVariables().setAuto("model_matrix", AutoModelMatrix);
    ASSERT_TRUE(compilePass(*pass, "normals"));
    MeshPointer box = test::holdMesh(MeshShapes::createBox({1, 1, 1}));
    DrawableMesh parentBox(box.get(), nullptr, &material, 0), childBox(box.get(), nullptr, &material, 0);

    // A turned box with a smaller one orbiting it, seen from above and to the side.
    Scene scene;
    SceneNode* parent = scene.getRoot()->createChild("parent", {0, 0, 0});
    parent->setOrientation(Quaternion::fromAxisAngle({0, 1, 0}, 0.6f));
    SceneNode* child = parent->createChild("child", {1.4f, 0.3f, 0});
    child->setUniformScale(0.5f);
    child->rotate(Quaternion::fromAxisAngle({1, 0, 0}, 0.8f));
    parent->attachDrawable(&parentBox);
    child->attachDrawable(&childBox);
    camera.setPerspective(50, 1, 0.5f, 20);
    camera.lookAt({1, 1.4f, 2.4f}, {0.6f, 0, 0}, {0, 1, 0});
    queue.getState().setCamera(&camera);

    // Front to back, so nearer faces fill depth first.
    const Image image = drawScene(scene, RenderQueue::SortFrontToBack);
    // Between a quarter and three quarters of the pixels uncovered, which catches an empty or
    // fully covered image even when the golden image is off.
    const int uncovered = image.count(packRGBA(background));
    EXPECT_GT(uncovered, Size * Size / 4);
    EXPECT_LT(uncovered, Size * Size * 3 / 4);
    // Compared with the stored image within a per-channel tolerance of 2.
    test::expectMatchesGolden(image, "render_orbiting_boxes", 2);
    scene.getRoot()->deleteChildren(false);
}
