// Cameras: projections, placement and window coordinates against glm, and the frustum tests.
#include "lumtar/render/camera.h"
#include "support/capture.h"
#include "support/fakeinput.h"
#include "support/glmoracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/gtc/matrix_transform.hpp>

using namespace lumtar;
using lumtar::test::expectMatrixNear;
using lumtar::test::expectVectorNear;
using lumtar::test::toGlm;

// Each case applies one constructor or setter to a fresh default camera and compares the whole
// projection with glm's matrix for the same numbers, within 1e-4.
TEST(Camera, ProjectionsMatchGlm) {
    // The view-angle case expects near-plane extents of tangent times near distance, e.g. left =
    // tan(-0.6) * 0.05. Where near and far are both 0.1, the expectation is
    // glm::infinitePerspective with field 0.8 (twice 0.4) and aspect tan 0.5 / tan 0.4.
    // setProjection takes top before bottom, so 5, 1 becomes glm's bottom 1, top 5.
    const float tl = std::tan(-0.6f), tr = std::tan(0.4f), tb = std::tan(-0.5f), tt = std::tan(0.45f);
    struct Case {
        const char* name;
        std::function<void(Camera&)> set;
        glm::mat4 expected;
    } cases[] = {
        {"pixels, y up", [](Camera& c) { c = Camera(320, 200); },
         glm::ortho(0.0f, 320.0f, 0.0f, 200.0f, -1.0f, 1.0f)},
        {"centred, y down", [](Camera& c) { c.setOrthographic(8, 6, 1, 50); },
         glm::ortho(-4.0f, 4.0f, 3.0f, -3.0f, 1.0f, 50.0f)},
        {"pixels, y down", [](Camera& c) { c.setPixelOrthographic(640, 480); },
         glm::ortho(0.0f, 640.0f, 480.0f, 0.0f, -1.0f, 1.0f)},
        {"perspective", [](Camera& c) { c = Camera(90, 1.25f, 0.1f, 200); },
         glm::perspective(glm::radians(90.0f), 1.25f, 0.1f, 200.0f)},
        {"field of view, aspect and clip range changed",
         [](Camera& c) {
             // The camera starts at 90 degrees, aspect 1 and clip 1 to 2, and each later setter
             // must replace only its own value, since the expected matrix uses 60, 2, 0.5 and 40
             // alone.
             c.setPerspective(90, 1, 1, 2);
             c.setFieldOfView(60);
             c.setAspect(2);
             c.setClipRange(0.5f, 40);
         },
         glm::perspective(glm::radians(60.0f), 2.0f, 0.5f, 40.0f)},
        {"view angles", [](Camera& c) { c = Camera(-0.6f, 0.4f, -0.5f, 0.45f, 0.05f, 100); },
         glm::frustum(tl * 0.05f, tr * 0.05f, tb * 0.05f, tt * 0.05f, 0.05f, 100.0f)},
        {"view angles, far plane at infinity",
         [](Camera& c) { c.setViewAngles(-0.5f, 0.5f, -0.4f, 0.4f, 0.1f, 0.1f); },
         glm::infinitePerspective(0.8f, std::tan(0.5f) / std::tan(0.4f), 0.1f)},
        {"all at once (top before bottom)",
         [](Camera& c) { c.setProjection(Camera::Orthographic, -2, 6, 5, 1, 0, 10, 0, 0); },
         glm::ortho(-2.0f, 6.0f, 1.0f, 5.0f, 0.0f, 10.0f)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Camera camera;
        test.set(camera);
        expectMatrixNear(camera.getProjectionMatrix(), test.expected, 1e-4f);
    }
    // A matrix alone.
    expectMatrixNear(makeOrthographic(1, 3, -2, 2, 0.5f, 8), glm::ortho(1.0f, 3.0f, -2.0f, 2.0f, 0.5f, 8.0f),
                     1e-6f);
}

// Aspect 0 prints an error yet the matrix is still built, with an infinite first element. A
// controller given aspect 0 takes it from the window instead: 1280 / 1024 = 1.25, with nothing
// printed.
TEST(Camera, AspectRatioZero) {
    test::CaptureStdout capture;
    Camera plain(90, 0, 0.1f, 100);
    EXPECT_EQ(capture.take(), "Error: Invalid camera aspect ratio\n");
    EXPECT_TRUE(std::isinf(plain.getProjectionMatrix()[0])); // built all the same

    // A controller asks the window instead.
    test::FakeInput fake(1280, 1024);
    FPSCamera controlled(90, 0, 0.1f, 200);
    EXPECT_EQ(controlled.getAspect(), 1.25f);
    EXPECT_EQ(capture.take(), "");
}

// The cases include an up vector not square to the view and one of length 2, so lookAt must
// normalise and square the axes as glm does. The position must come back exactly.
TEST(Camera, ViewMatrixMatchesGlmLookAt) {
    struct Case {
        vec3 eye, target, up;
    } cases[] = {
        {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}},
        {{3, 4, -2}, {-1, 0.5f, 7}, {0, 1, 0}},
        {{1, 1, 1}, {2, -3, 0}, {0.3f, 0.9f, 0.1f}},
        {{-5, 2, 0}, {5, 2, 0}, {0, 0, 2}}, // an up vector of length 2
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.lookAt(c.eye, c.target, c.up);
        const glm::mat4 expected = glm::lookAt(toGlm(c.eye), toGlm(c.target), toGlm(c.up));
        expectMatrixNear(camera.getViewMatrix(), expected, 1e-5f);
        expectVectorNear(camera.getDirection(), glm::normalize(toGlm(c.target - c.eye)), 1e-5f);
        expectVectorNear(camera.getPosition(), toGlm(c.eye), 0);
    }

    // Looking at the eye itself leaves the degenerate axes zero instead of dividing by zero.
    Camera degenerate;
    // Eye and target coincide, so the view direction has zero length.
    degenerate.lookAt({1, 2, 3}, {1, 2, 3}, {0, 1, 0});
    for (float v : degenerate.getViewMatrix().m) EXPECT_FALSE(std::isnan(v));
    EXPECT_EQ(degenerate.getBack(), vec3());
}

TEST(Camera, PlacementFromQuaternionMatrixAndAngles) {
    const Quaternion q = normalise(Quaternion(0.8f, 0.1f, -0.5f, 0.3f));
    const vec3 p(2, -1, 4);
    // The expected view inverts translate-then-rotate, so the placement applies the rotation
    // before the translation.
    const glm::mat4 world = glm::translate(glm::mat4(1), toGlm(p)) * glm::mat4_cast(toGlm(q));

    Camera fromQuaternion;
    fromQuaternion.setTransform(p, q * 3.0f); // any length
    expectMatrixNear(fromQuaternion.getViewMatrix(), glm::inverse(world), 1e-5f);

    Camera fromMatrix;
    Matrix m;
    // glm stores its matrix column by column; copying its 16 floats straight into m only matches
    // if Matrix keeps the same order.
    for (int i = 0; i < 16; ++i) m.m[i] = glm::value_ptr(world)[i];
    fromMatrix.setFromMatrix(m);
    expectMatrixNear(fromMatrix.getViewMatrix(), glm::inverse(world), 1e-5f);

    // Euler angles: the look direction, the right axis level, and roll about the look direction.
    Camera angles;
    angles.setPosition(p);
    const float pitch = 0.3f, yaw = -1.1f;
    // With roll 0 the direction is (sin yaw cos pitch, sin pitch, cos yaw cos pitch); pitch 0.3
    // and yaw -1.1 give about (-0.85, 0.30, 0.43).
    angles.setEulerAngles(pitch, yaw, 0);
    const vec3 direction(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    expectVectorNear(angles.getDirection(), toGlm(direction), 1e-6f);
    EXPECT_NEAR(angles.getRight().y, 0, 1e-6f);
    const vec3 level = angles.getRight();
    angles.setEulerAngles(pitch, yaw, 0.4f);
    expectVectorNear(angles.getDirection(), toGlm(direction), 1e-6f);
    // Rolling by 0.4 keeps the direction and turns the right axis about it, so its dot product
    // with the level right axis is cos 0.4, about 0.921.
    EXPECT_NEAR(dot(angles.getRight(), level), std::cos(0.4f), 1e-6f);
}

// A default camera looks down -z with right along +x; each case turns it by 0.3 about one of its
// own axes.
TEST(Camera, RotateTurnsAboutItsOwnAxes) {
    const float a = 0.3f, s = std::sin(a), c = std::cos(a);
    struct Case {
        int axis;
        vec3 direction, right;
    } cases[] = {
        {Camera::Right, {0, s, -c}, {1, 0, 0}}, // a negative angle about right looks up
        {Camera::Up, {-s, 0, -c}, {c, 0, -s}},  // turns left, seen from above
        {Camera::Back, {0, 0, -1}, {c, s, 0}},  // rolls
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.axis);
        Camera camera;
        camera.rotate(test.axis, test.axis == Camera::Right ? -a : a);
        expectVectorNear(camera.getDirection(), toGlm(test.direction), 1e-6f);
        expectVectorNear(camera.getRight(), toGlm(test.right), 1e-6f);
    }

    // Many turns keep the axes square and of unit length.
    Camera camera;
    // The axis index cycles 0, 1, 2 and the angle runs from -1 (i % 7 = 0) to 1.22 (i % 7 = 6), so
    // rounding errors would show as axes drifting from unit length or squareness.
    for (int i = 0; i < 1000; ++i) camera.rotate(i % 3, 0.37f * float(i % 7) - 1);
    const vec3 r = camera.getRight(), u = camera.getUp(), b = camera.getBack();
    EXPECT_NEAR(length(r), 1, 1e-5f);
    EXPECT_NEAR(length(u), 1, 1e-5f);
    EXPECT_NEAR(length(b), 1, 1e-5f);
    EXPECT_NEAR(dot(r, u), 0, 1e-5f);
    EXPECT_NEAR(dot(u, b), 0, 1e-5f);
    // right × up must equal back, so the axes stay right-handed, not merely square.
    expectVectorNear(cross(r, u), toGlm(b), 1e-5f);
}

TEST(Camera, ProjectUnprojectAndRayMatchGlm) {
    Camera camera(70, 2, 0.5f, 300);
    camera.lookAt({4, 3, 10}, {0, 1, 0}, {0, 1, 0});
    const glm::mat4 view = toGlm(camera.getViewMatrix());
    const glm::mat4 projection = toGlm(camera.getProjectionMatrix());
    const glm::vec4 viewport(0, 0, 400, 200);
    const vec3 points[] = {{0, 1, 0}, {-2, 0, 3}, {5, 4, -20}, {1, 1, 9}};
    for (const vec3& point : points) {
        vec3 window;
        ASSERT_TRUE(camera.project(point, 400, 200, window));
        const glm::vec3 expected = glm::project(toGlm(point), view, projection, viewport);
        expectVectorNear(window, expected, 1e-3f);
        vec3 back;
        ASSERT_TRUE(camera.unproject(window.x, window.y, window.z, 400, 200, back));
        // Depth precision falls with distance, so the allowed error is 2e-3 times the point's
        // distance from the eye.
        expectVectorNear(back, toGlm(point), 2e-3f * length(point - camera.getPosition()));
    }

    // The ray through the middle of the window runs at the target; y counts from the bottom.
    const Ray middle = camera.getRay(200, 100, 400, 200);
    expectVectorNear(middle.origin, toGlm(camera.getPosition()), 0);
    expectVectorNear(middle.direction, glm::normalize(glm::vec3(0, 1, 0) - glm::vec3(4, 3, 10)), 1e-4f);
    const Ray low = camera.getRay(200, 0, 400, 200);
    EXPECT_LT(low.direction.y, middle.direction.y);
    EXPECT_NEAR(length(low.direction), 1, 1e-6f);
    // A window without pixels has no ray.
    EXPECT_EQ(camera.getRay(0, 0, 0, 0).direction, vec3());
}

// A 90-degree camera at the origin looking down -z, near 1, far 100.
struct Frustum : ::testing::Test {
    Camera camera{90, 1, 1, 100};
    // updateFrustum must run before getPlane or any test call; the tests below rely on this single
    // call.
    void SetUp() override { camera.updateFrustum(); }
};

// With a 90 degree field each side plane leans 45 degrees, giving normal components of ±sqrt(0.5).
// Plane 4 gives -z - 1, zero at z = -1; plane 5 gives z + 100, zero at the far plane. The
// tolerance scales with each value, so a w of 100 is not held to 1e-4.
TEST_F(Frustum, PlanesPointInwardsWithUnitNormals) {
    const float h = std::sqrt(0.5f);
    const vec4 expected[6] = {{h, 0, -h, 0},  {-h, 0, -h, 0}, {0, h, -h, 0},
                              {0, -h, -h, 0}, {0, 0, -1, -1}, {0, 0, 1, 100}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(camera.getPlane(i)[k], expected[i][k],
                        1e-4f * std::max(1.0f, std::fabs(expected[i][k])));
    }
    expectMatrixNear(camera.getViewProjectionMatrix(),
                     toGlm(camera.getProjectionMatrix()) * toGlm(camera.getViewMatrix()), 1e-6f);
}

TEST_F(Frustum, SpheresBoxesAndPoints) {
    // The bit for plane i is 2 << i: left (plane 0) gives 2, near (4) gives 32, far (5) gives 64.
    // A result of 1 means wholly inside, 0 outside, and any other value is the mask of planes
    // crossed.
    constexpr int near = 32, far = 64, left = 2;
    struct Case {
        const char* name;
        vec3 centre;
        float radius;
        int mask, sphere, box, point;
    } cases[] = {
        {"inside", {0, 0, -50}, 1, Camera::AllPlanes, 1, 1, 1},
        {"across the near plane only", {0, 0, -1}, 0.5f, Camera::AllPlanes, near, near, 1},
        {"behind the camera", {0, 0, 5}, 1, Camera::AllPlanes, 0, 0, 0},
        {"left of the frustum", {-60, 0, -50}, 1, Camera::AllPlanes, 0, 0, 0},
        {"across the left and far planes",
         {-99.5f, 0, -99.9f},
         1,
         Camera::AllPlanes,
         left | far,
         left | far,
         1},
        {"left, but only near and far tested", {-60, 0, -50}, 1, near | far, 1, 1, 1},
        {"mask 1 is not tested", {0, 0, 5}, 1, 1, 1, 1, 1},
        {"mask 0 is not tested", {0, 0, -50}, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(camera.testSphere(c.centre, c.radius, c.mask), c.sphere);
        const vec3 half(c.radius, c.radius, c.radius);
        // The box spans centre ± radius/2 on each axis. A point lying on the near plane, as at z =
        // -1, counts as inside.
        EXPECT_EQ(camera.testBox(BoundingBox{c.centre - half * 0.5f, c.centre + half * 0.5f}, c.mask), c.box);
        EXPECT_EQ(camera.testPoint(c.centre, c.mask), c.point);
    }
    // A box around the whole frustum crosses every plane.
    EXPECT_EQ(camera.testBox(BoundingBox{{-500, -500, -500}, {500, 500, 500}}), Camera::AllPlanes);
}

// Far 0 puts the far plane at infinity: its normal is zero and its w a number, so a point a
// million units ahead still tests inside.
TEST(Camera, FarPlaneAtInfinityKeepsEverythingAhead) {
    Camera camera(-0.5f, 0.5f, -0.5f, 0.5f, 0.1f, 0);
    camera.updateFrustum();
    const vec4& far = camera.getPlane(Camera::FarPlane);
    EXPECT_EQ(far.xyz(), vec3());
    EXPECT_FALSE(std::isnan(far.w));
    EXPECT_EQ(camera.testPoint({0, 0, -1e6f}), 1);
    EXPECT_EQ(camera.testSphere({0, 0, -1e6f}, 0.05f), 1);
}
