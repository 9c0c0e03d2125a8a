// The sky dome on a real context: its mesh, the sun for a latitude and a time, the material
// every dome shares, and what it draws against the sky colour worked out on the CPU.
#include "lumtar/render/skydome.h"

#include "lumtar/animation/mesh.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scene.h"
#include "lumtar/resource/resources.h"
#include "support/capture.h"
#include "support/drawtarget.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace lumtar;

namespace {

struct Sky : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        resources = std::make_unique<Resources>();
    }
    std::unique_ptr<Resources> resources;
};

vec3 vertex(const Mesh& mesh, int index) {
    const float* p = mesh.getVertexPosition(index);
    return {p[0], p[1], p[2]};
}

} // namespace

TEST_F(Sky, TheMeshRunsRingByRingFromTheTopInOneStrip) {
    test::CaptureStdout capture;
    SkyDome dome(10, 4, 5);
    EXPECT_EQ(capture.stop(), "");
    EXPECT_EQ(dome.getRenderQueue(), 5);
    const Mesh& mesh = *dome.getMesh();
    EXPECT_EQ(mesh.getVertexCount(), 45); // 9 per ring (8 and the first again), 5 rings
    EXPECT_EQ(mesh.getIndexCount(), 72);
    EXPECT_EQ(mesh.getPrimitiveType(), Mesh::TriangleStrip);
    EXPECT_EQ(vertex(mesh, 0), vec3(0, 10, 0));
    EXPECT_EQ(vertex(mesh, 9 + 8), vertex(mesh, 9));
    // Ring 2 is the equator; segment 2 of 8 looks along +x.
    EXPECT_NEAR(vertex(mesh, 18 + 2).x, 10, 1e-4f);
    EXPECT_NEAR(vertex(mesh, 18 + 2).y, 0, 1e-4f);
    EXPECT_NEAR(vertex(mesh, 44).y, -10, 1e-4f);
    const uint16_t* indices = static_cast<const uint16_t*>(mesh.getIndexBuffer()->data);
    EXPECT_EQ(std::vector<int>(indices, indices + 4), (std::vector<int>{9, 0, 10, 1}));
    EXPECT_EQ(std::vector<int>(indices + 18, indices + 20), (std::vector<int>{18, 9}));
    EXPECT_EQ(dome.getBounds().max, vec3(10, 10, 10));
    EXPECT_EQ(dome.getBounds().min, vec3(-10, -10, -10));
    // 16-bit indices bound the size.
    EXPECT_FALSE(dome.buildMesh(362, 181, 10));
    EXPECT_EQ(dome.getMesh()->getVertexCount(), 45);
}

TEST_F(Sky, TheSunFollowsTheLatitudeAndTheTimeOfDay) {
    SkyDome dome(10, 4, 0);
    struct Case {
        float latitude, time;
        vec3 sun;
    } cases[] = {
        {60, 12, {0, 0.8660254f, 0.5f}}, // noon: elevation equal to the latitude
        {30, 12, {0, 0.5f, 0.8660254f}},
        {60, 0, {0, -0.8660254f, -0.5f}}, // midnight
        {60, 24, {0, -0.8660254f, -0.5f}},
        {60, 6, {1, 0, 0}},
        {60, 18, {-1, 0, 0}},
        {0, 9, {0.7071068f, 0, 0.7071068f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.latitude) + " " + std::to_string(c.time));
        dome.setLatitude(c.latitude);
        dome.setTime(c.time);
        dome.updateSun();
        const vec3 sun = dome.getSunDirection();
        EXPECT_NEAR(sun.x, c.sun.x, 1e-5f);
        EXPECT_NEAR(sun.y, c.sun.y, 1e-5f);
        EXPECT_NEAR(sun.z, c.sun.z, 1e-5f);
        const float* shared = dome.getMaterial()->getPass(0)->getVariables().getFloatPointer("sun");
        EXPECT_EQ(vec3(shared[0], shared[1], shared[2]), sun);
    }
    // The properties drive the same: "latitude" and "time" are the dome's.
    dome.getProperties().getMember("latitude").convertFromFloat(60);
    dome.getProperties().getMember("time").convertFromFloat(12);
    dome.updateSun();
    EXPECT_NEAR(dome.getSunDirection().y, 0.8660254f, 1e-5f);
    dome.setSunDirection({0, 0, 2});
    EXPECT_EQ(dome.getSunDirection(), vec3(0, 0, 1));
}

TEST_F(Sky, EveryDomeSharesOneMaterialWhoseSettingsAreTheirProperties) {
    SkyDome first(10, 4, 0);
    Material* material = first.getMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->getPass(0)->isShaderLinked());
    EXPECT_EQ(resources->materials.find("SkyDome"), material);
    const Shader* shader = material->getPass(0)->getShader();
    {
        SkyDome second(20, 8, 0);
        EXPECT_EQ(second.getMaterial(), material);
        EXPECT_EQ(material->getPass(0)->getShader(), shader);
        second.getProperties().getMember("brightness").convertFromFloat(12);
        second.getProperties().getMember("wave").getMember("y").convertFromFloat(3);
    }
    const ShaderVars& variables = material->getPass(0)->getVariables();
    EXPECT_EQ(*variables.getFloatPointer("brightness"), 12);
    EXPECT_EQ(first.getProperties().getMember("brightness").toFloat(), 12);
    EXPECT_EQ(variables.getFloatPointer("invWave")[1], 3);
    EXPECT_EQ(first.getProperties().getMember("radius").toFloat(), 100000);
}

TEST_F(Sky, TheZenithAndTheHorizonShowTheSkyColour) {
    SkyDome dome(50, 32, 0);
    dome.updateSun(); // ten in the morning at latitude 60
    Scene scene;
    scene.getRoot()->attachDrawable(&dome);
    Camera camera;
    RenderQueue queue;
    test::DrawTarget target(15, 15);
    // The middle pixel of a narrow view in each direction, below the horizon too, looking from
    // where the dome is not centred: it follows the camera.
    const vec3 eye(3, 1.7f, -2);
    struct Case {
        const char* name;
        vec3 direction, up;
    } cases[] = {
        {"zenith", {0, 1, 0}, {0, 0, -1}},
        {"horizon, north", {0, 0, -1}, {0, 1, 0}},
        {"horizon, towards the morning sun", {0.7071f, 0, 0.7071f}, {0, 1, 0}},
        {"low, towards the morning sun", {0.7f, 0.3f, 0.7f}, {0, 1, 0}},
        {"just above the horizon", {0, 0.2f, -1}, {0, 1, 0}},
        {"half way up, away from the sun", {-1, 1, -1}, {0, 1, 0}},
        {"below the horizon", {0, -0.5f, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.setPerspective(10, 1, 0.5f, 200);
        camera.lookAt(eye, eye + c.direction, c.up);
        queue.getState().setCamera(&camera);
        scene.update();
        queue.clear();
        scene.collect(queue);
        target.begin(queue.getState(), Colour(0, 0, 0, 1));
        queue.flush(0, 255, RenderQueue::SortNone);
        const test::Image image = target.read();
        queue.getState().reset();
        // Within 8 of 255: the CPU's estimate uses fixed constants of the default settings where
        // the shader reads the material's wavelengths (6% apart in red), and the shader's
        // colours are interpolated between the dome's vertices. (Near the sun the two part
        // further: the estimate scales the haze's glow by the air's colour.)
        const Colour expected = dome.getSkyColour(c.direction);
        test::expectPixelNear(image.rgba(7, 7) | 0xff, expected, 8);
    }
    scene.getRoot()->detachDrawable(&dome);
}
