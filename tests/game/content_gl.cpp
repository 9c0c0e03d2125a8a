// The data pack's materials, shaders and compositor graphs on a real context. Every material the
// game asks for resolves through the resources over the game's search paths and compiles without
// a word, in the skinned form where the game skins the meshes that use it; the shaders draw what
// their materials promise, with the attribute locations and automatic variables the engine binds;
// "Main" and "VR" compile and draw the render queues in the order the game puts things in them.

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/meshshapes.h"
#include "lumtar/animation/model.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/math.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/compositorchain.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/debuggeometry.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/object.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scenecomponent.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/shadervars.h"
#include "lumtar/render/skydome.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/resources.h"
#include "lumtar/script/variable.h"
#include "lumtar/script/variablename.h"

#include "game/pack.h"
#include "support/capture.h"
#include "support/drawtarget.h"
#include "support/glcontext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace lumtar;
namespace fs = std::filesystem;

namespace {

using test::DataDir;

// Resources as the game makes them: working in the folder that holds "data", with the search
// paths "data" and "data/compositor".
struct PackResources : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        here = std::make_unique<test::WorkingFolder>(DataDir.parent_path());
        resources = std::make_unique<Resources>();
        resources->addPath("data", true, nullptr);
        resources->addPath("data/compositor", true, nullptr);
    }
    void TearDown() override {
        resources.reset();
        here.reset();
    }

    Material* material(const char* name) {
        Material* found = resources->materials.get(name);
        if (found) resources->materials.release(found);
        return found;
    }

    // The shared material the engine derives from "object.mat" for meshes skinned with that many
    // weights and no material of their own.
    Material* skinnedDefault(int weights) { return getSkinnedMaterial(nullptr, unsigned(weights), nullptr); }

    std::unique_ptr<test::WorkingFolder> here;
    std::unique_ptr<Resources> resources;
};

struct Use {
    std::string material;
    int weights; // skin weights per vertex of the meshes the game draws with it
    std::string where;
};

// Every material name the game hands the engine: those of the models' meshes, drawn skinned
// exactly when the mesh has a skin, and those of the creature kinds, given to every mesh of the
// kind's model.
std::vector<Use> materialUses() {
    std::vector<Use> uses;
    auto weightsOf = [](const Mesh& mesh) { return mesh.getSkinBuffer() ? mesh.getWeightsPerVertex() : 0; };
    for (const auto& entry : fs::directory_iterator(DataDir)) {
        if (entry.path().extension() != ".lm") continue;
        std::unique_ptr<Model> model = test::loadPackModel(entry.path().filename().string());
        if (!model) {
            ADD_FAILURE() << entry.path();
            continue;
        }
        for (int m = 0; m < model->getMeshCount(); ++m)
            if (*model->getMaterialName(m))
                uses.push_back({model->getMaterialName(m), weightsOf(*model->getMesh(m)),
                                entry.path().filename().string() + " " + model->getMeshName(m)});
    }
    script::Variable root = test::packDefinitions();
    for (auto [id, kind] : root.getMember("creatures")) {
        std::unique_ptr<Model> model = test::loadPackModel(kind.getMember("model").getString());
        if (!model) {
            ADD_FAILURE() << kind.getMember("model").getString();
            continue;
        }
        for (int m = 0; m < model->getMeshCount(); ++m)
            uses.push_back({kind.getMember("material").getString(), weightsOf(*model->getMesh(m)),
                            std::string("creatures.def ") + script::VariableName::getText(id)});
    }
    return uses;
}

} // namespace

TEST_F(PackResources, EveryMaterialResolvesAndCompilesWithoutAWordSkinnedWhereTheGameSkinsIt) {
    std::vector<Use> uses = materialUses();
    // The arena's markers and the default material are asked for by name; every material file of
    // the pack must load too.
    uses.push_back({"hex.mat", 0, "the arena's markers"});
    uses.push_back({"object.mat", 0, "the default material"});
    for (const auto& entry : fs::directory_iterator(DataDir))
        if (entry.path().extension() == ".mat")
            uses.push_back({entry.path().filename().string(), -1, "the pack"});
    ASSERT_GT(uses.size(), 20u);

    test::CaptureStdout capture;
    std::set<int> skinnedColours;
    for (const Use& use : uses) {
        SCOPED_TRACE(use.where + ": " + use.material);
        if (use.material[0] == '#') {
            // A colour: the engine makes a one-pixel texture of it, and for skinned meshes the
            // skinned default material below.
            EXPECT_NE(resources->textures.get(use.material.c_str()), nullptr);
            if (use.weights > 0) skinnedColours.insert(use.weights);
            continue;
        }
        // Any other name is a material file: the engine hands it to skinned meshes as it is.
        ASSERT_EQ(fs::path(use.material).extension(), ".mat");
        Material* found = material(use.material.c_str());
        ASSERT_NE(found, nullptr);
        ASSERT_GT(found->getPassCount(), 0);
        for (int p = 0; p < found->getPassCount(); ++p) {
            EXPECT_TRUE(found->getPass(p)->isShaderLinked());
            EXPECT_FALSE(found->getPass(p)->needsCompiling());
        }
        if (use.weights >= 0) {
            EXPECT_EQ(test::skinnedWeights(*found->getPass(0)), use.weights);
        }
    }
    EXPECT_EQ(skinnedColours, (std::set<int>{1})) << "weights of the skinned meshes drawn in a colour";
    // The skinned default for every weight count a mesh may have.
    for (int weights = 1; weights <= 4; ++weights) {
        Material* derived = skinnedDefault(weights);
        ASSERT_NE(derived, nullptr);
        EXPECT_TRUE(derived->getPass(0)->isShaderLinked()) << weights;
        EXPECT_EQ(capture.take(), "Creating base material for " + std::to_string(weights) + " weights\n");
    }
    EXPECT_EQ(capture.stop(), "");
}

// ---- Drawing ----

namespace {

constexpr int Size = 8;

// Draws into an 8 x 8 target cleared to blue and reads it back, RGBA, bottom row first.
template <typename Draw> std::vector<uint8_t> drawn(Draw&& draw) {
    std::vector<uint8_t> pixels(Size * Size * 4);
    FrameBuffer target(Size, Size);
    target.addColour(Texture::RGBA8);
    target.bind();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLint saved = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    std::vector<GLuint> buffers;
    draw(buffers);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindVertexArray(GLuint(saved));
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    Shader::nullShader.bind();
    glDisable(GL_BLEND);
    FrameBuffer::screen.bind();
    Texture colour = target.colour[0].texture;
    colour.destroy();
    return pixels;
}

// A buffer of the bytes bound to GL_ARRAY_BUFFER, kept for deletion.
template <typename T> void arrayBuffer(std::vector<GLuint>& buffers, const std::vector<T>& data) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(T)), data.data(), GL_STATIC_DRAW);
    buffers.push_back(buffer);
}

const uint8_t* pixel(const std::vector<uint8_t>& pixels, int x, int y) {
    return &pixels[size_t((y * Size + x) * 4)];
}

// The bottom row: '#' where the drawing covers the blue background, '.' where it does not.
std::string bottomRow(const std::vector<uint8_t>& pixels) {
    std::string row;
    for (int x = 0; x < Size; ++x)
        row += pixel(pixels, x, 0)[2] == 255 && pixel(pixels, x, 0)[0] == 0 ? '.' : '#';
    return row;
}

// A vertex of a model's mesh and its skin record, laid out as the model reader lays them out:
// position, normal and texture coordinate; then the skin's weights (floats) and skin group
// indices (shorts), as many of each as the mesh has weights per vertex.
struct MeshVertex {
    float position[3], normal[3], uv[2];
};

// Loads the vertices into a buffer bound as the engine's position (0), normal (1) and texture
// coordinate (3) attributes.
void bindMeshVertices(std::vector<GLuint>& buffers, const std::vector<MeshVertex>& vertices) {
    arrayBuffer(buffers, vertices);
    const GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
}

} // namespace

TEST_F(PackResources, ObjectShaderLightsItsDiffuseMapAndFollowsEveryWeightOfItsBones) {
    struct Case {
        const char* name;
        int weights; // 0: "object.mat" itself
        std::vector<int16_t> indices;
        std::vector<float> weightsOfVertex;
        const char* row;
        const char* file = nullptr; // a material file of the pack instead
    } cases[] = {
        {"unskinned", 0, {}, {}, "########"},
        {"unskinned and curved, lit per pixel", 0, {}, {}, "########", "curved.mat"},
        {"one weight on a bone moved one unit right", 1, {1}, {1}, "....####"},
        {"two half weights, one on the moved bone", 2, {0, 1}, {0.5f, 0.5f}, "..######"},
        {"the last of four weights", 4, {0, 0, 0, 1}, {0, 0, 0, 1}, "....####"},
        {"three weights all on the bone in place", 3, {1, 0, 0}, {0, 0.5f, 0.5f}, "########"},
    };
    const Matrix bones[2] = {Matrix(), Matrix::translation({1, 0, 0})};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CaptureStdout capture;
        Material* material = c.file           ? this->material(c.file)
                             : c.weights == 0 ? this->material("object.mat")
                                              : skinnedDefault(c.weights);
        ASSERT_NE(material, nullptr);
        const Pass& pass = *material->getPass(0);
        // A triangle covering the target, facing the viewer, in clip space.
        const std::vector<MeshVertex> vertices = {{{-1, -1, 0}, {0, 0, 1}, {0.5f, 0.5f}},
                                                  {{3, -1, 0}, {0, 0, 1}, {0.5f, 0.5f}},
                                                  {{-1, 3, 0}, {0, 0, 1}, {0.5f, 0.5f}}};
        std::vector<uint8_t> skin;
        for (int v = 0; v < 3 && c.weights > 0; ++v) {
            size_t at = skin.size();
            skin.resize(at + 6 * c.indices.size());
            std::memcpy(&skin[at], c.weightsOfVertex.data(), 4 * c.indices.size());
            std::memcpy(&skin[at + 4 * c.indices.size()], c.indices.data(), 2 * c.indices.size());
        }
        std::vector<uint8_t> pixels = drawn([&](std::vector<GLuint>& buffers) {
            bindMeshVertices(buffers, vertices);
            if (c.weights > 0) {
                arrayBuffer(buffers, skin);
                GLint n = GLint(c.indices.size());
                glEnableVertexAttribArray(6);
                glVertexAttribPointer(6, n, GL_FLOAT, GL_FALSE, 6 * n, reinterpret_cast<void*>(0));
                glEnableVertexAttribArray(5);
                glVertexAttribIPointer(5, n, GL_SHORT, 6 * n, reinterpret_cast<void*>(uintptr_t(4 * n)));
            }
            AutoVariableSource source;
            source.setSkinMatrices(2, bones, nullptr);
            pass.bind(&source);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        });
        EXPECT_EQ(capture.stop(),
                  c.weights ? "Creating base material for " + std::to_string(c.weights) + " weights\n" : "");
        EXPECT_EQ(bottomRow(pixels), c.row);

        // White, lit from above and below half and half, and by the sun as it falls on a face
        // looking along +z.
        const ShaderVars& v = pass.getVariables();
        const float *sun = v.getFloatPointer("sunDirection"), *sunColour = v.getFloatPointer("sunColour"),
                    *sky = v.getFloatPointer("skyColour"), *ground = v.getFloatPointer("groundColour");
        ASSERT_TRUE(sun && sunColour && sky && ground);
        const uint8_t* lit = pixel(pixels, Size - 1, 0);
        for (int i = 0; i < 3; ++i) {
            float light = (sky[i] + ground[i]) / 2 + sunColour[i] * std::max(sun[2], 0.0f);
            EXPECT_NEAR(lit[i], std::round(std::min(light, 1.0f) * 255), 1) << i;
        }
    }
}

TEST_F(PackResources, AMenuPageOnACopyOfObjectMatShowsItsOpaqueTexelsFromBehindLitAsItsFront) {
    // The menu draws its page on a copy of "object.mat" with culling off; here a page whose left
    // half is transparent and right half opaque red, seen from behind.
    test::CaptureStdout capture;
    Material* object = material("object.mat");
    ASSERT_NE(object, nullptr);
    std::unique_ptr<Material> menu(object->clone());
    Pass& pass = *menu->getPass(0);
    const uint8_t texels[8] = {255, 255, 255, 0, 255, 0, 0, 255};
    Texture page = Texture::create2D(2, 1, Texture::RGBA8, texels, false);
    page.setFilter(GL_NEAREST, GL_NEAREST);
    pass.setTexture("diffuseMap", &page);
    pass.state.cull = PassState::CullNone;
    ASSERT_TRUE(compilePass(pass, "menu"));
    // Two triangles over the target, wound clockwise: their normal, +z, points away.
    const std::vector<MeshVertex> vertices = {
        {{-1, -1, 0}, {0, 0, 1}, {0, 0}}, {{-1, 1, 0}, {0, 0, 1}, {0, 1}}, {{1, 1, 0}, {0, 0, 1}, {1, 1}},
        {{-1, -1, 0}, {0, 0, 1}, {0, 0}}, {{1, 1, 0}, {0, 0, 1}, {1, 1}},  {{1, -1, 0}, {0, 0, 1}, {1, 0}}};
    std::vector<uint8_t> pixels = drawn([&](std::vector<GLuint>& buffers) {
        bindMeshVertices(buffers, vertices);
        AutoVariableSource source;
        pass.bind(&source);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    });
    page.destroy();
    EXPECT_EQ(capture.stop(), "");
    EXPECT_EQ(bottomRow(pixels), "....####");
    // Lit as a face looking along -z, towards the viewer.
    const ShaderVars& v = pass.getVariables();
    const float *sun = v.getFloatPointer("sunDirection"), *sunColour = v.getFloatPointer("sunColour"),
                *sky = v.getFloatPointer("skyColour"), *ground = v.getFloatPointer("groundColour");
    ASSERT_TRUE(sun && sunColour && sky && ground);
    float red = (sky[0] + ground[0]) / 2 + sunColour[0] * std::max(-sun[2], 0.0f);
    EXPECT_NEAR(pixel(pixels, Size - 1, 0)[0], std::round(std::min(red, 1.0f) * 255), 1);
    EXPECT_EQ(pixel(pixels, Size - 1, 0)[1], 0);
}

TEST_F(PackResources, HexMarkersBlendTheirCustomColourStrongerAtTheRim) {
    test::CaptureStdout capture;
    Material* hex = material("hex.mat");
    ASSERT_NE(hex, nullptr);
    // The arena's marker mesh: six triangles from the centre (v = 0) to the corners (v = 1).
    struct HexVertex {
        float position[3], uv[2];
    };
    const float cx[7] = {-0.06f, 0.06f, 0.12f, 0.06f, -0.06f, -0.12f, -0.06f};
    const float cz[7] = {0.103923045f, 0.103923045f, 0, -0.103923045f, -0.103923045f, 0, 0.103923045f};
    std::vector<HexVertex> vertices;
    for (int i = 0; i < 6; ++i) {
        vertices.push_back({{0, 0, 0}, {(float(i) + 0.5f) / 6, 0}});
        vertices.push_back({{cx[i], 0, cz[i]}, {float(i) / 6, 1}});
        vertices.push_back({{cx[i + 1], 0, cz[i + 1]}, {float(i + 1) / 6, 1}});
    }
    // Seen from above, eight times its size: x across, z up the target.
    Matrix model;
    std::fill(model.m, model.m + 16, 0.0f);
    model.m[0] = 8, model.m[6] = 1, model.m[9] = 8, model.m[15] = 1;
    const float colour[4] = {1, 0.5f, 0, 0.5f};
    std::vector<uint8_t> pixels = drawn([&](std::vector<GLuint>& buffers) {
        arrayBuffer(buffers, vertices);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(HexVertex), reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(HexVertex), reinterpret_cast<void*>(12));
        AutoVariableSource source;
        source.setTransform(model);
        source.setCustom(colour);
        hex->getPass(0)->bind(&source);
        glDrawArrays(GL_TRIANGLES, 0, 18);
    });
    EXPECT_EQ(capture.stop(), "");
    // Near the centre the marker covers the blue at 60% of its opacity.
    const float alpha = colour[3] * 0.6f;
    const uint8_t* centre = pixel(pixels, Size / 2, Size / 2);
    const float expected[3] = {colour[0] * alpha, colour[1] * alpha, 1 - alpha};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(centre[i], expected[i] * 255, 1.5) << i;
    // Towards a corner it is stronger; beyond the corners nothing is drawn.
    EXPECT_GT(pixel(pixels, 0, Size / 2)[0], centre[0] + 20);
    EXPECT_EQ(pixel(pixels, 0, 0)[0], 0);
}

TEST_F(PackResources, QuadVertexStageCoversTheTargetWithTexCoordsFromTheBottomLeft) {
    // A compositor's quad pass names its shader "quad.vert,<fragment part>".
    resources->shaderParts.add("uv.frag",
                               new ShaderPart(ShaderPart::Fragment,
                                              "#version 330\nin vec2 uv;\nout vec4 buf0;\n"
                                              "void main() { buf0 = vec4(uv, 0.0, 1.0); }\n"),
                               nullptr, 1);
    test::CaptureStdout capture;
    Shader* shader = resources->shaders.get("quad.vert,uv.frag");
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(compileShader(*shader, "quad.vert,uv.frag"));
    // The quad of the full-screen passes: x, y, u, v per corner, drawn as a strip.
    const std::vector<float> quad = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    std::vector<uint8_t> pixels = drawn([&](std::vector<GLuint>& buffers) {
        arrayBuffer(buffers, quad);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
        shader->bind();
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    });
    EXPECT_EQ(capture.stop(), "");
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const uint8_t* p = pixel(pixels, x, y);
            EXPECT_NEAR(p[0], (x + 0.5) / Size * 255, 1) << x << "," << y;
            EXPECT_NEAR(p[1], (y + 0.5) / Size * 255, 1) << x << "," << y;
        }
}

TEST_F(PackResources, MainAndVRDrawTheWorldThenWhatIsHeldOverIt) {
    test::CaptureStdout capture;
    ASSERT_TRUE(resources->loadResourceFile("compositor.xml"));
    EXPECT_EQ(capture.take(), "");

    // A solid box in queue 0 and, further away, one in queue 6 that still covers it.
    constexpr int Width = 64, Height = 64;
    Camera camera;
    camera.setProjection(Camera::Orthographic, 0, Width, Height, 0, -100, 100, 0, 0);
    auto flat = test::buildShader(test::flatShaderSource);
    auto red = test::flatMaterial(*flat, Colour(1, 0, 0, 1));
    auto green = test::flatMaterial(*flat, Colour(0, 1, 0, 1));
    test::MeshPointer box = test::holdMesh(MeshShapes::createBox({16, 16, 16}));
    DrawableMesh world(box.get(), nullptr, red.get(), 0), held(box.get(), nullptr, green.get(), 6);
    Scene scene;
    scene.getRoot()->createChild("world", {24, 32, -20})->attachDrawable(&world);
    scene.getRoot()->createChild("held", {36, 32, -60})->attachDrawable(&held);
    scene.update();
    RenderQueue queue;

    FrameBuffer::setScreenSize(Width, Height);
    test::DrawTarget eye(Width, Height);
    for (const char* name : {"Main", "VR"}) {
        SCOPED_TRACE(name);
        CompositorGraph* graph = resources->graphs.find(name);
        ASSERT_NE(graph, nullptr);
        CompositorChain chain(graph);
        ASSERT_TRUE(chain.compile(Width, Height));
        EXPECT_EQ(capture.take(), "");
        chain.setCamera(&camera);
        // Straight into the target: no buffer of their own to draw into first.
        EXPECT_TRUE(chain.getFrameBuffers().empty());
        test::Image image;
        if (name[0] == 'M') {
            chain.execute(&scene, queue);
            image = test::readScreen(Width, Height);
        } else {
            chain.execute(&eye.frameBuffer, &scene, queue);
            image = eye.read();
        }
        queue.getState().reset();
        const uint32_t sky = 0x8fb4d800u;
        EXPECT_EQ(image.rgba(2, 2) & 0xffffff00u, sky);
        EXPECT_EQ(image.rgba(20, 32) & 0xffffff00u, 0xff000000u);
        EXPECT_EQ(image.rgba(30, 32) & 0xffffff00u, 0x00ff0000u);
        EXPECT_EQ(image.rgba(50, 32) & 0xffffff00u, sky);
        EXPECT_EQ(capture.take(), "");
        resources->graphs.release(graph);
    }
    scene.getRoot()->deleteChildren(false);
}

TEST_F(PackResources, ALitBoxUnderTheSkyDomeThroughMainMatchesItsPicture) {
    test::CaptureStdout capture;
    ASSERT_TRUE(resources->loadResourceFile("compositor.xml"));
    CompositorGraph* graph = resources->graphs.find("Main");
    ASSERT_NE(graph, nullptr);
    constexpr int Width = 64, Height = 48;
    FrameBuffer::setScreenSize(Width, Height);

    // A box in the pack's default material on a low slab, the sky of ten in the morning behind
    // them (white haze at the horizon, blue above), and the box's axes drawn as debug lines
    // (hidden parts faintly), seen from a little above as the game's scene component shows it.
    Scene scene;
    test::MeshPointer box = test::holdMesh(MeshShapes::createBox({1, 1, 1}));
    test::MeshPointer slab = test::holdMesh(MeshShapes::createBox({4, 0.2f, 4}));
    DrawableMesh boxDrawable(box.get(), nullptr, getSkinnedMaterial("#d08040", 0, nullptr), 0);
    DrawableMesh slabDrawable(slab.get(), nullptr, getSkinnedMaterial(nullptr, 0, nullptr), 0);
    SceneNode* boxNode = scene.getRoot()->createChild("box", {0, 0.6f, 0});
    boxNode->setOrientation(Quaternion::fromAxisAngle({0, 1, 0}, 0.5f));
    boxNode->attachDrawable(&boxDrawable);
    scene.getRoot()->createChild("slab", {0, 0, 0})->attachDrawable(&slabDrawable);
    SkyDome sky(500, 16, 8);
    sky.updateSun();
    scene.getRoot()->attachDrawable(&sky);
    Camera camera(50, float(Width) / Height, 0.1f, 1000);
    camera.lookAt({2.2f, 1.3f, 3.1f}, {0, 0.9f, 0}, {0, 1, 0});
    {
        SceneComponent component(&scene, &camera, graph);
        DebugLines axes(DebugLines::Static);
        axes.axes(Matrix::fromTransform({0, 0.6f, 0}, boxNode->getOrientation(), {1, 1, 1}), 0.9f);
        component.update();
        component.draw();
        EXPECT_EQ(capture.stop(), "");
        const test::Image image = test::readScreen(Width, Height);
        // Sky above, the lit faces of the box, and the green axis behind it only faintly.
        test::expectMatchesGolden(image, "main_lit_box_under_sky", 3);
    }
    delete DebugGeometryManager::instance;
    scene.getRoot()->detachDrawable(&sky);
    scene.getRoot()->deleteChildren(false);
    resources->graphs.release(graph);
}
