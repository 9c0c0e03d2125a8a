// Objects' looks on a real context over a temporary data folder: the skinned materials made from
// "object.mat" and texture names, and a model file turned into drawables that draw.
#include "lumtar/render/object.h"

#include "lumtar/animation/animationbank.h"
#include "lumtar/animation/animationcontroller.h"
#include "lumtar/animation/model.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "support/capture.h"
#include "support/drawtarget.h"
#include "support/glcontext.h"
#include "support/pngwriter.h"
#include "support/resourcefolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <memory>
#include <string>

using namespace lumtar;

namespace {

// Draws the diffuse map, with the normal map's alpha so that the shader keeps its sampler; with
// SKINNED n each vertex follows n bones.
const char* const objectShader = R"(#version 330
#pragma vertex_shader
in vec3 vertex;
in vec2 texCoord;
#ifdef SKINNED
in ivec4 indices;
in vec4 weights;
uniform mat4 boneMatrices[8];
#endif
uniform mat4 transform;
out vec2 uv;
void main() {
    vec4 position = vec4(vertex, 1.0);
#ifdef SKINNED
    mat4 skin = mat4(0.0);
    for (int i = 0; i < SKINNED; ++i) skin += boneMatrices[indices[i]] * weights[i];
    position = skin * position;
#endif
    uv = texCoord;
    gl_Position = transform * position;
}
#pragma fragment_shader
in vec2 uv;
uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
out vec4 buf0;
void main() { buf0 = vec4(texture(diffuseMap, uv).rgb, texture(normalMap, uv).a); }
)";

const char* const objectMaterial = R"(<material>
    <shader file="object.glsl"/>
    <texture name="diffuseMap" file="#ffffff"/>
    <variable name="transform" type="auto" value="modelviewprojection_matrix"/>
</material>)";

std::string png(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t texel[3] = {r, g, b};
    return test::encodePNG(1, 1, 8, PNG_COLOR_TYPE_RGB, texel);
}

struct Objects : ::testing::Test, test::ResourceFolder {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        index({{"object.mat", objectMaterial},
               {"object.glsl", objectShader},
               {"rock.png", png(200, 100, 50)},
               {"rock_n.png", png(128, 128, 255)},
               {"moss.dds.png", png(0, 90, 0)},
               {"stone.mat", "<material><shader file='object.glsl'/></material>"},
               {"crate.png", png(255, 0, 0)},
               {"figure.lm", figure},
               {"unnamed.lm", unnamed}});
    }

    Texture* texture(const char* name) {
        Texture* found = resources->textures.find(name);
        if (found) resources->textures.release(found);
        return found;
    }

    // A quad on the left half of the view, its two collision stand-ins over the whole view, and a
    // skinned quad on the right half with a clip marked idle.
    static constexpr const char* figure = R"(<model version="2.0">
  <mesh name="Box" size="4">
    <material name="crate.png"/>
    <vertices>-1 -1 0  0 -1 0  -1 1 0  0 1 0</vertices>
    <normals>0 0 1 0 0 1 0 0 1 0 0 1</normals>
    <texcoords>0 0 1 0 0 1 1 1</texcoords>
    <polygons size="2">0 1 2 2 1 3</polygons>
  </mesh>
  <mesh name="COLLISION" size="3">
    <material name="#0000ff"/>
    <vertices>-1 -1 0.5  3 -1 0.5  -1 3 0.5</vertices>
    <polygons size="1">0 1 2</polygons>
  </mesh>
  <mesh name="COLLISION.001" size="3">
    <material name="#0000ff"/>
    <vertices>-1 -1 0.5  3 -1 0.5  -1 3 0.5</vertices>
    <polygons size="1">0 1 2</polygons>
  </mesh>
  <mesh name="Body" size="4">
    <material name="#00ff00"/>
    <vertices>0 -1 0  1 -1 0  0 1 0  1 1 0</vertices>
    <normals>0 0 1 0 0 1 0 0 1 0 0 1</normals>
    <texcoords>0 0 1 0 0 1 1 1</texcoords>
    <polygons size="2">0 1 2 2 1 3</polygons>
    <skin size="1" weightspervertex="1">
      <group name="root"/>
      <weights>1 1 1 1</weights>
      <indices>0 0 0 0</indices>
    </skin>
  </mesh>
  <skeleton>
    <bone name="root"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></bone>
  </skeleton>
  <animation name="Stand" rate="20">
    <properties type="idle"/>
    <keyset target="root"><position><key frame="0" value="0 0 0"/><key frame="10" value="0 0 0"/></position></keyset>
  </animation>
  <animation name="Walk" rate="20">
    <properties type="move"/>
    <keyset target="root"><position><key frame="0" value="0 0 0"/><key frame="10" value="0 -1 0"/></position></keyset>
  </animation>
</model>)";

    // A mesh whose name the file leaves out, beside a named one.
    static constexpr const char* unnamed = R"(<model version="2.0">
  <mesh size="3"><vertices>0 0 0  1 0 0  0 1 0</vertices><polygons size="1">0 1 2</polygons></mesh>
  <mesh name="Box" size="3"><vertices>0 0 0  1 0 0  0 1 0</vertices><polygons size="1">0 1 2</polygons></mesh>
</model>)";
};

} // namespace

TEST_F(Objects, SkinnedMaterialsAreMadeOncePerNameAndWeightsWithTheirMaps) {
    test::CaptureStdout capture;
    Material* rock = getSkinnedMaterial("rock.png", 4, nullptr);
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(capture.take(), "Creating base material for 4 weights\n");
    // The shared material for four weights, from "object.mat" with the shader for four weights.
    Material* base = resources->materials.find("object.mat_W4");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(test::skinnedWeights(*base->getPass(0)), 4);
    EXPECT_EQ(base->getPass(0)->getVariables().getAutoId("boneMatrices"), AutoSkinMatrices);
    EXPECT_TRUE(base->getPass(0)->isShaderLinked());
    // The texture's, keyed with its extension and the weights.
    EXPECT_EQ(resources->materials.find("rock.png_W4"), rock);
    const Pass& pass = *rock->getPass(0);
    EXPECT_EQ(test::skinnedWeights(pass), 4);
    EXPECT_EQ(pass.getTexture("diffuseMap"), texture("rock.png"));
    EXPECT_EQ(pass.getTexture("normalMap"), texture("rock_n.png"));
    EXPECT_NE(texture("rock.png"), nullptr);
    EXPECT_FALSE(pass.needsCompiling());
    // A second call makes nothing.
    EXPECT_EQ(getSkinnedMaterial("rock.png", 4, nullptr), rock);
    Material* bare = getSkinnedMaterial("rock", 4, nullptr);
    EXPECT_EQ(resources->materials.find("rock_W4"), bare);
    EXPECT_EQ(bare->getPass(0)->getTexture("diffuseMap"), texture("rock.png"));

    struct Case {
        const char* name;
        unsigned weights;
        const char* fallback;
        const char* key;     // where the material is kept
        const char* diffuse; // its diffuse map, null for none of its own
        const char* normal;  // its normal map, null for none
        int skinned;         // the SKINNED define of its shader
    } cases[] = {
        {"", 0, nullptr, "object.mat", "#ffffff", nullptr, 0},
        {nullptr, 2, nullptr, "object.mat_W2", "#ffffff", nullptr, 2},
        {"stone.mat", 3, nullptr, "stone.mat", nullptr, nullptr, 0},
        {"", 0, "stone.mat", "stone.mat", nullptr, nullptr, 0},
        {"#ff8000", 0, nullptr, "#ff8000", "#ff8000", nullptr, 0},
        {"#ff8000", 1, nullptr, "#ff8000_W1", "#ff8000", nullptr, 1},
        {"rock.png", 0, "stone.mat", "rock.png", "rock.png", "rock_n.png", 0},
        {"crate.png", 0, nullptr, "crate.png", "crate.png", nullptr, 0},
        // Only a trailing ".png" is cut before the maps are looked for.
        {"moss.dds", 0, nullptr, "moss.dds", "moss.dds.png", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "null") + " " + std::to_string(c.weights));
        Material* material = getSkinnedMaterial(c.name, c.weights, c.fallback);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(resources->materials.find(c.key), material);
        EXPECT_EQ(getSkinnedMaterial(c.name, c.weights, c.fallback), material);
        const Pass& p = *material->getPass(0);
        EXPECT_EQ(p.getTexture("diffuseMap"), c.diffuse ? texture(c.diffuse) : nullptr);
        EXPECT_EQ(p.getTexture("normalMap"), c.normal ? texture(c.normal) : nullptr);
        EXPECT_EQ(test::skinnedWeights(p), c.skinned);
        EXPECT_TRUE(p.isShaderLinked());
    }
    EXPECT_EQ(capture.stop(), "Creating base material for 2 weights\nCreating base material for 1 weights\n");

    // Names longer than any fixed buffer keep their own materials.
    const std::string longName(80, 'x');
    Material* first = getSkinnedMaterial((longName + "a").c_str(), 0, nullptr);
    Material* second = getSkinnedMaterial((longName + "b").c_str(), 0, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(resources->materials.find((longName + "b").c_str()), second);
}

TEST_F(Objects, AModelFileBecomesDrawablesThatDraw) {
    test::CaptureStdout capture;
    Object object(script::Variable(), "figure");
    AnimationController* controller = nullptr;
    Model* model = object.createModelDrawables("figure.lm", &controller, 1, nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(capture.take(), "Loaded figure.lm\nCreating base material for 1 weights\n");

    // Box and Body: the collision meshes make none.
    ASSERT_EQ(object.getDrawableCount(), 2);
    auto* box = static_cast<DrawableMesh*>(object.getDrawable(0));
    auto* body = static_cast<DrawableMesh*>(object.getDrawable(1));
    EXPECT_EQ(box->getMesh(), model->findMesh("Box"));
    EXPECT_EQ(body->getMesh(), model->findMesh("Body"));
    EXPECT_EQ(box->getMaterial(), resources->materials.find("crate.png"));
    EXPECT_EQ(body->getMaterial(), resources->materials.find("#00ff00_W1"));
    EXPECT_EQ(box->getCustom(), object.getCustomValue());
    EXPECT_EQ(box->getSkeleton(), nullptr);

    // The skinned mesh made the controller, posed by the model's bank with the idle clip playing.
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(body->getSkeleton(), controller->getSkeleton());
    EXPECT_EQ(controller->getIdleAction(), getActionID("Idle"));
    AnimationBank* bank = getModelAnimationBank(model);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank, getModelAnimationBank(model)) << "kept in the model";
    ASSERT_NE(bank->getAction(getActionID("Idle")), nullptr);
    EXPECT_EQ(bank->getAction(getActionID("Idle"))->clip, model->getAnimation("Stand"));
    ASSERT_NE(bank->getAction(getActionID("Walk")), nullptr);
    EXPECT_EQ(bank->findBySpeed(1), bank->getAction(getActionID("Walk"))) << "kept by speed";
    EXPECT_EQ(bank->getAction(getActionID("Stand")), nullptr);
    EXPECT_EQ(getIdleActionId(model), getActionID("Idle"));

    // Seen head on: the box's texture on the left, the body's colour on the right, and no blue
    // of the collision meshes anywhere.
    controller->update(0);
    Scene scene;
    scene.getRoot()->addChild(&object);
    Camera camera;
    camera.setProjection(Camera::Orthographic, -1, 1, 1, -1, -10, 10, 0, 0);
    RenderQueue queue;
    queue.getState().setCamera(&camera);
    test::DrawTarget target(8, 8);
    scene.update();
    scene.collect(queue);
    target.begin(queue.getState(), Colour(0, 0, 0, 1));
    queue.flush(0, 255, RenderQueue::SortNone);
    const test::Image image = target.read();
    queue.getState().reset();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(image.rgba(x, y) & 0xffffff00u, x < 4 ? 0xff000000u : 0x00ff0000u) << x << "," << y;
    scene.getRoot()->removeChild(&object);
    delete controller;

    // Only the filtered mesh, under a material given by name, without a controller slot: unskinned.
    Object filtered(script::Variable(), "filtered");
    EXPECT_EQ(filtered.createModelDrawables("figure.lm", nullptr, 0, "Body", "rock.png"), model);
    ASSERT_EQ(filtered.getDrawableCount(), 1);
    EXPECT_EQ(filtered.getDrawable(0)->getMaterial(), resources->materials.find("rock.png"));
    EXPECT_EQ(static_cast<DrawableMesh*>(filtered.getDrawable(0))->getSkeleton(), nullptr);
    EXPECT_EQ(filtered.createModelDrawables("missing.lm", nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(filtered.getDrawableCount(), 1);
    EXPECT_EQ(capture.stop(), "ModelLoader: File not found missing.lm\n");
}

// A mesh without a name is no collision stand-in: it is drawn, and only a filter leaves it out.
TEST_F(Objects, AMeshWithoutANameIsDrawnUnlessFilteredOut) {
    test::CaptureStdout quiet;
    Object whole(script::Variable(), "whole");
    Model* model = whole.createModelDrawables("unnamed.lm", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->getMeshName(0), nullptr);
    ASSERT_EQ(whole.getDrawableCount(), 2);
    EXPECT_EQ(static_cast<DrawableMesh*>(whole.getDrawable(0))->getMesh(), model->getMesh(0));

    Object filtered(script::Variable(), "filtered");
    EXPECT_EQ(filtered.createModelDrawables("unnamed.lm", nullptr, 0, "Box", nullptr), model);
    ASSERT_EQ(filtered.getDrawableCount(), 1);
    EXPECT_EQ(static_cast<DrawableMesh*>(filtered.getDrawable(0))->getMesh(), model->findMesh("Box"));
}
