// The first-person and orbit controllers driven by an input the test sets by hand.
#include "lumtar/render/camera.h"
#include "support/fakeinput.h"
#include "support/glmoracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lumtar;
using lumtar::test::expectVectorNear;
using lumtar::test::toGlm;

namespace {

// Set-1 scan codes.
constexpr int W = 0x11, S = 0x1F, A = 0x1E, D = 0x20, Q = 0x10, E = 0x12, X = 0x2D;
constexpr int RightButton = 3;
constexpr int DragAction = 6, LookAction = 7, TurnAction = 8;
constexpr int All = CameraBase::AllInput;

// W, S, A, D move forward, back, left, right, Q and E up and down; the right button drags, the
// middle one looks; X held gives the turn action the value 0.1. The pointer starts in the middle
// of the window.
struct Controllers : ::testing::Test {
    test::FakeInput fake{1280, 1024};

    void SetUp() override {
        const int keys[] = {W, S, A, D, Q, E};
        for (int action = 0; action < 6; ++action)
            fake.input.bindKey(action, Input::getKeyCode(keys[action]));
        fake.input.bindMouseButton(DragAction, Input::RightButton);
        fake.input.bindMouseButton(LookAction, Input::MiddleButton);
        fake.input.addKeyAxis(TurnAction, Input::getKeyCode(X), 0.1f);
        fake.next(640, 512);
    }
    // A new update with the pointer moved by dx, dy (y upwards) from where it is and the wheel
    // turned.
    void next(int dx = 0, int dy = 0, float wheel = 0) {
        const Point at = fake.window.pointer;
        fake.next(at.x + dx, fake.window.getHeight() - at.y + dy);
        fake.input.mouse->wheel = wheel;
    }
};

vec3 orbitPoint(float yaw, float pitch, float distance) {
    return vec3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)) * distance;
}

} // namespace

TEST_F(Controllers, FirstPersonMovesWithTheKeysInCameraAxes) {
    struct Case {
        const char* name;
        std::vector<int> held;
        vec3 moved;
    } cases[] = {
        {"forward", {W}, {0, 0, -10}},
        {"forward and back: back wins", {W, S}, {0, 0, 10}},
        {"left and right: right wins", {A, D}, {10, 0, 0}},
        {"up and down: down wins", {Q, E}, {0, -10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FPSCamera camera(90, 1, 0.1f, 200);
        camera.setMoveActions(0, 1, 2, 3, 4, 5);
        next();
        for (int key : c.held) fake.press(key);
        camera.update(All);
        expectVectorNear(camera.getPosition(), toGlm(c.moved), 1e-5f);
        for (int key : c.held) fake.release(key);
        next();
        camera.update(All); // smoothing 1: nothing carries over
        expectVectorNear(camera.getPosition(), toGlm(c.moved), 1e-5f);
    }

    // Turned a quarter to the right, forward is +x.
    FPSCamera turned(90, 1, 0.1f, 200);
    turned.setEulerAngles(0, 1.5707963f, 0);
    next();
    fake.press(W);
    turned.update(All);
    expectVectorNear(turned.getPosition(), {10, 0, 0}, 1e-4f);
}

TEST_F(Controllers, FirstPersonSmoothingCarriesHalfTheVelocity) {
    FPSCamera camera(90, 1, 0.1f, 200);
    camera.setSmoothing(0.5f, 1);
    next();
    fake.press(W);
    camera.update(All);
    EXPECT_FLOAT_EQ(camera.getPosition().z, -5);
    fake.release(W);
    next();
    // Without the keyboard the velocity is neither used nor decayed.
    camera.update(CameraBase::MouseInput | CameraBase::WheelInput);
    EXPECT_FLOAT_EQ(camera.getPosition().z, -5);
    camera.update(CameraBase::KeyboardInput);
    EXPECT_FLOAT_EQ(camera.getPosition().z, -7.5f);
    camera.update(CameraBase::KeyboardInput);
    EXPECT_FLOAT_EQ(camera.getPosition().z, -8.75f);
}

TEST_F(Controllers, FirstPersonLooksWithTheMouse) {
    FPSCamera camera(90, 1, 0.1f, 200);
    next(100, 0); // right: 100 x 0.004 radians
    camera.update(All);
    expectVectorNear(camera.getDirection(), {std::sin(0.4f), 0, -std::cos(0.4f)}, 1e-5f);
    next();
    camera.update(All);
    expectVectorNear(camera.getDirection(), {std::sin(0.4f), 0, -std::cos(0.4f)}, 1e-5f);

    // Mouse look held on the middle button; without it, or without mouse input, no turn.
    FPSCamera held(90, 1, 0.1f, 200);
    held.setMouseActions(LookAction, -1);
    next(100, 0);
    held.update(All);
    expectVectorNear(held.getDirection(), {0, 0, -1}, 0);
    next(100, 0);
    fake.pressButton(2);
    held.update(CameraBase::KeyboardInput);
    expectVectorNear(held.getDirection(), {0, 0, -1}, 0);
    held.update(All);
    expectVectorNear(held.getDirection(), {std::sin(0.4f), 0, -std::cos(0.4f)}, 1e-5f);

    // The turn action's value turns the camera too (to the left for a positive value).
    FPSCamera axis(90, 1, 0.1f, 200);
    axis.setTurnActions(TurnAction, -1);
    next();
    fake.press(X);
    axis.update(0);
    expectVectorNear(axis.getDirection(), {-std::sin(0.1f), 0, -std::cos(0.1f)}, 1e-5f);
}

TEST_F(Controllers, FirstPersonPitchLimitsAndLevelling) {
    // Up by 1 radian, clamped to 0.5.
    FPSCamera limited(90, 1, 0.1f, 200);
    limited.setPitchLimits(-0.5f, 0.5f);
    next(0, 250);
    limited.update(All);
    expectVectorNear(limited.getDirection(), {0, std::sin(0.5f), -std::cos(0.5f)}, 1e-5f);

    // Past the vertical with the default limits: the camera turns upside down without a jump.
    FPSCamera over(90, 1, 0.1f, 200);
    next(0, 500);
    over.update(All);
    expectVectorNear(over.getDirection(), {0, std::sin(2.0f), -std::cos(2.0f)}, 1e-5f);
    EXPECT_LT(over.getUp().y, 0);
    expectVectorNear(over.getRight(), {1, 0, 0}, 1e-5f);

    // Any roll is taken out.
    FPSCamera rolled(90, 1, 0.1f, 200);
    rolled.setEulerAngles(0.2f, 0.5f, 0.3f);
    const vec3 direction = rolled.getDirection();
    next();
    rolled.update(All);
    EXPECT_NEAR(rolled.getRight().y, 0, 1e-6f);
    expectVectorNear(rolled.getDirection(), toGlm(direction), 1e-5f);
}

TEST_F(Controllers, DisabledFirstPersonIgnoresEverything) {
    FPSCamera camera(90, 1, 0.1f, 200);
    camera.setTurnActions(TurnAction, -1);
    camera.setEnabled(false);
    next(100, 50);
    fake.press(W);
    fake.press(X);
    camera.update(All);
    expectVectorNear(camera.getPosition(), {0, 0, 0}, 0);
    expectVectorNear(camera.getDirection(), {0, 0, -1}, 0);
}

TEST_F(Controllers, CapturedPointerReturnsToTheMiddleAndThenHome) {
    next(-540, -312); // the pointer at 100, 200 from the bottom
    FPSCamera camera(90, 1, 0.1f, 200);
    camera.setMouseCaptured(true);
    next(200, 0);
    camera.setMouseCaptured(true); // already captured: the first position stays saved
    camera.update(All);
    ASSERT_EQ(fake.window.warps.size(), 1u);
    EXPECT_EQ(fake.window.warps[0], Point(640, 1024 - 512));
    next();
    camera.update(All); // no movement, no warp
    EXPECT_EQ(fake.window.warps.size(), 1u);
    camera.setMouseCaptured(false);
    ASSERT_EQ(fake.window.warps.size(), 2u);
    EXPECT_EQ(fake.window.warps[1], Point(100, 1024 - 200));
}

TEST_F(Controllers, OrbitZoomsByWheelNotches) {
    struct Case {
        float notches, distance;
    } cases[] = {{2, 6.4f}, {-1, 12}, {20, 1}, {-30, 100}, {0.5f, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notches);
        OrbitCamera camera(60, 1, 1, 100);
        camera.setOrbit(0, 0, 10);
        next(0, 0, c.notches);
        camera.update(All);
        EXPECT_NEAR(camera.getDistance(), c.distance, 1e-4f);
        expectVectorNear(camera.getDirection(), {0, 0, -1}, 1e-6f);
    }

    // Without the wheel allowed nothing zooms; with zoom smoothing the camera eases in.
    OrbitCamera eased(60, 1, 1, 100);
    eased.setOrbit(0, 0, 10);
    eased.zoomSmoothing = 0.5f;
    next(0, 0, 2);
    eased.update(CameraBase::KeyboardInput | CameraBase::MouseInput);
    EXPECT_FLOAT_EQ(eased.getDistance(), 10);
    eased.update(All);
    EXPECT_NEAR(eased.getDistance(), 8.2f, 1e-5f);
    next();
    eased.update(All);
    EXPECT_NEAR(eased.getDistance(), 7.3f, 1e-5f);
    for (int i = 0; i < 20; ++i) eased.update(All);
    EXPECT_NEAR(eased.getDistance(), 6.4f, 1e-3f);
    EXPECT_EQ(eased.pendingZoom, 0);
}

TEST_F(Controllers, OrbitTurnsAboutItsTargetAndFlipsOverTheTop) {
    OrbitCamera camera(60, 1, 1, 100);
    camera.setTarget({1, 2, 3});
    camera.setOrbit(0, 0, 10);
    next(100, 0);
    camera.update(All);
    expectVectorNear(camera.getPosition(), toGlm(vec3(1, 2, 3) + orbitPoint(0.4f, 0, 10)), 1e-4f);
    expectVectorNear(camera.getDirection(), toGlm(normalise(vec3(1, 2, 3) - camera.getPosition())), 1e-5f);

    // Up past the vertical: the camera's up turns over, and turning on keeps going the same way.
    OrbitCamera over(60, 1, 1, 100);
    over.setOrbit(0, 1.5f, 10);
    EXPECT_GT(over.getUp().y, 0);
    next(0, 50);
    over.update(All);
    expectVectorNear(over.getPosition(), toGlm(orbitPoint(0, 1.7f, 10)), 1e-4f);
    EXPECT_LT(over.getUp().y, 0);
    next(0, 50);
    over.update(All);
    expectVectorNear(over.getPosition(), toGlm(orbitPoint(0, 1.9f, 10)), 1e-4f);

    // setOrbit: a pitch of 2 flips the up sign; the limits clamp it.
    OrbitCamera placed(60, 1, 1, 100);
    placed.setOrbit(0.3f, 2, 10);
    EXPECT_LT(placed.getUp().y, 0);
    expectVectorNear(placed.getPosition(), toGlm(orbitPoint(0.3f, 2, 10)), 1e-5f);
    placed.setPitchLimits(-1, 1);
    placed.setOrbit(0.3f, 2, 10);
    EXPECT_GT(placed.getUp().y, 0);
    expectVectorNear(placed.getPosition(), toGlm(orbitPoint(0.3f, 1, 10)), 1e-5f);

    // Without an up axis it turns about its own axes.
    OrbitCamera free(60, 1, 1, 100);
    free.setOrbit(0, 0, 10);
    free.setUpAxis(vec3());
    next(100, 0);
    free.update(All);
    EXPECT_NEAR(free.getDistance(), 10, 1e-4f);
    expectVectorNear(free.getBack(), {std::sin(0.4f), 0, std::cos(0.4f)}, 1e-5f);
}

TEST_F(Controllers, OrbitPansTheTargetWithTheKeys) {
    OrbitCamera camera(60, 1, 1, 100);
    camera.setOrbit(0, 0.5f, 10);
    next();
    fake.press(W);
    camera.update(All);
    // Forward along the level direction, 0.04 x the distance.
    expectVectorNear(camera.getTarget(), {0, 0, -0.4f}, 1e-5f);
    EXPECT_NEAR(camera.getDistance(), 10, 1e-4f);
    fake.release(W);
    next();
    camera.update(All);
    expectVectorNear(camera.getTarget(), {0, 0, -0.4f}, 1e-5f);
}

TEST_F(Controllers, OrbitDragKeepsTheGrabbedPointUnderThePointer) {
    OrbitCamera camera(60, 1.25f, 1, 100);
    const vec3 target(2, 0, -3);
    camera.setTarget(target);
    camera.setOrbit(0.2f, 0.6f, 10);
    camera.setMouseActions(-1, DragAction); // mouse look always on, but not while dragging
    camera.setDragPlane(0, {0, 1, 0});
    const vec3 direction = camera.getDirection();

    next();
    fake.pressButton(RightButton);
    camera.update(All);
    expectVectorNear(camera.dragAnchor, toGlm(target), 1e-3f); // the target is in the middle
    next(60, -40);
    camera.update(All);
    const Ray ray = camera.getRay(fake.input.mouse->x, fake.input.mouse->y, 1280, 1024);
    const float t = -ray.origin.y / ray.direction.y;
    expectVectorNear(ray.origin + ray.direction * t, toGlm(target), 1e-3f);
    expectVectorNear(camera.getTarget() - camera.getPosition(), toGlm(direction * 10), 1e-3f);
    expectVectorNear(camera.getDirection(), toGlm(direction), 1e-6f);
    EXPECT_NEAR(camera.getDistance(), 10, 1e-3f);

    fake.releaseButton(RightButton);
    next();
    camera.update(All);
    EXPECT_EQ(camera.dragAnchor, vec3());
}

TEST_F(Controllers, DisabledOrbitStillZoomsPansAndTurnsByAction) {
    OrbitCamera camera(60, 1, 1, 100);
    camera.setOrbit(0, 0, 10);
    camera.setTurnActions(TurnAction, -1);
    camera.setMouseActions(-1, DragAction);
    camera.setDragPlane(0, {0, 1, 0});
    camera.setEnabled(false);

    next(100, 0, 2); // mouse look and a drag would both move the camera; neither may
    fake.pressButton(RightButton);
    camera.update(All);
    EXPECT_NEAR(camera.getDistance(), 6.4f, 1e-4f);
    EXPECT_EQ(camera.dragAnchor, vec3());
    expectVectorNear(camera.getDirection(), {0, 0, -1}, 1e-6f);

    next();
    fake.press(W);
    camera.update(All);
    expectVectorNear(camera.getTarget(), {0, 0, -0.04f * 6.4f}, 1e-5f);

    fake.release(W);
    next();
    fake.press(X);
    camera.update(All);
    expectVectorNear(camera.getBack(), {std::sin(0.1f), 0, std::cos(0.1f)}, 1e-5f);
}
