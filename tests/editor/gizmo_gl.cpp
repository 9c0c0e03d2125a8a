// The transform gizmo: picking an axis within six pixels, a move drag that keeps the grabbed point
// under the pointer (also below a scaled parent), the free rotation by the pointer's travel, the
// three kinds of axes, the drawn handles' constant screen length and the scale mode, which
// highlights but moves nothing.
#include "lumtar/editor/gizmo.h"

#include "lumtar/render/camera.h"
#include "lumtar/render/renderstate.h"
#include "support/drawtarget.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using editor::Gizmo;
using lumtar::Camera;
using lumtar::Matrix;
using lumtar::Quaternion;
using lumtar::vec3;

namespace {

constexpr int Width = 640, Height = 480;
constexpr float HalfPi = 1.57079633f;

struct GizmoTest : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        gizmo = std::make_unique<Gizmo>();
    }

    void look(const vec3& eye, const vec3& target = vec3(0, 0, 0)) {
        camera.lookAt(eye, target, vec3(0, 1, 0));
        camera.updateFrustum();
    }
    // The window point of a world point.
    vec3 screen(const vec3& point) const {
        vec3 window;
        EXPECT_TRUE(camera.project(point, Width, Height, window));
        return window;
    }
    Gizmo::Ray rayAt(float x, float y) const { return Gizmo::Ray::through(camera, x, y, Width, Height); }
    Gizmo::Ray rayAt(const vec3& window) const { return rayAt(window.x, window.y); }
    vec3 worldCentre() const { return gizmo->getParentTransform().transformPoint(gizmo->getPosition()); }

    // Draws the gizmo alone on black and reads it back.
    lumtar::test::Image drawn() {
        lumtar::RenderState state;
        state.setCamera(&camera);
        lumtar::test::DrawTarget target(Width, Height);
        target.begin(state, lumtar::Colour(0, 0, 0, 1));
        gizmo->draw(state);
        lumtar::test::Image image = target.read();
        state.reset();
        return image;
    }

    Camera camera{60, float(Width) / Height, 0.1f, 100};
    std::unique_ptr<Gizmo> gizmo; // needs the context
};

void expectSameRotation(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(lumtar::dot(a, b)), 1.0f, 1e-5f)
        << a.w << " " << a.x << " " << a.y << " " << a.z << " / " << b.w << " " << b.x << " " << b.y << " "
        << b.z;
}

} // namespace

TEST_F(GizmoTest, APressSixPixelsOffAnAxisPicksItAndSevenMisses) {
    look(vec3(0, 0, 10));
    const vec3 middle = (screen(vec3(0, 0, 0)) + screen(vec3(1, 0, 0))) * 0.5f;
    const struct {
        float offset;
        bool picks;
    } cases[] = {{0, true}, {6, true}, {-6, true}, {7, false}, {-7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(gizmo->pick(rayAt(middle.x, middle.y + c.offset)), c.picks);
        EXPECT_EQ(gizmo->getActiveHandle(), c.picks ? Gizmo::XHandle : Gizmo::NoHandle);
        gizmo->endDrag();
    }
}

TEST_F(GizmoTest, AMoveDragKeepsTheGrabbedPointUnderThePointer) {
    const struct {
        const char* name;
        Matrix parent;
    } parents[] = {
        {"no parent", Matrix()},
        {"parent scaled by 2", Matrix::translation(vec3(1, 0.5f, 0)) * Matrix::scaling(vec3(2, 2, 2))},
        {"turned parent scaled by 2",
         Matrix::rotation(Quaternion::fromAxisAngle(vec3(0, 0, 1), HalfPi)) * Matrix::scaling(vec3(2, 2, 2))},
    };
    look(vec3(4, 3, 10));
    for (const auto& p : parents) {
        SCOPED_TRACE(p.name);
        gizmo->setParentTransform(p.parent);
        gizmo->setPosition(vec3(0.25f, 0, 0));
        const vec3 axis(1, 0, 0);
        // Grab the arrow at 70% of its length, then drag along the axis on the screen.
        const vec3 grabbed = worldCentre() + axis * (0.7f * gizmo->getSize());
        ASSERT_TRUE(gizmo->pick(rayAt(screen(grabbed))));
        ASSERT_EQ(gizmo->getActiveHandle(), Gizmo::XHandle);
        const vec3 target = screen(grabbed + axis * 1.5f);
        EXPECT_TRUE(gizmo->drag(rayAt(target)));
        // The grab is a fraction of the arrow on the screen, which perspective makes differ from
        // the world fraction a little: within half a pixel here.
        const vec3 nowUnder = screen(worldCentre() + axis * (0.7f * gizmo->getSize()));
        EXPECT_NEAR(nowUnder.x, target.x, 0.5f);
        EXPECT_NEAR(nowUnder.y, target.y, 0.5f);
        EXPECT_NEAR(
            lumtar::length(worldCentre() + axis * (0.7f * gizmo->getSize()) - (grabbed + axis * 1.5f)), 0,
            0.02f);
        gizmo->endDrag();
    }
}

TEST_F(GizmoTest, ARayAlongTheAxisMovesNothing) {
    // Looking straight down the x axis: the arrow shows as a point, picked at the centre.
    look(vec3(10, 0, 0));
    ASSERT_TRUE(gizmo->pick(rayAt(screen(vec3(0, 0, 0)))));
    ASSERT_EQ(gizmo->getActiveHandle(), Gizmo::XHandle);
    EXPECT_FALSE(gizmo->drag(rayAt(screen(vec3(0, 0, 0)))));
    EXPECT_EQ(gizmo->getPosition(), vec3(0, 0, 0));
}

TEST_F(GizmoTest, FreeRotationTurnsOneRadianPerHundredPixels) {
    look(vec3(5, 5, 10));
    gizmo->setMode(Gizmo::Rotate);
    const Quaternion start = Quaternion::fromAxisAngle(vec3(0, 1, 0), 0.3f);
    const struct {
        const char* name;
        float dx, dy;
        vec3 axis; // the camera's
        float angle;
    } cases[] = {
        {"100 pixels right", 100, 0, camera.getUp(), 1},
        {"100 pixels up", 0, 100, camera.getRight(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gizmo->setOrientation(start);
        // On the small ring, a tenth of the handle length out from the centre.
        const vec3 press = screen(camera.getRight() * (0.1f * gizmo->getSize()));
        ASSERT_TRUE(gizmo->pick(rayAt(press)));
        ASSERT_EQ(gizmo->getActiveHandle(), Gizmo::FreeRing);
        EXPECT_TRUE(gizmo->drag(rayAt(press.x + c.dx, press.y + c.dy)));
        expectSameRotation(gizmo->getOrientation(), Quaternion::fromAxisAngle(c.axis, c.angle) * start);
        gizmo->endDrag();
    }
}

TEST_F(GizmoTest, GlobalParentAndLocalAxes) {
    look(vec3(5, 5, 10));
    const Matrix parent = Matrix::rotation(Quaternion::fromAxisAngle(vec3(0, 0, 1), HalfPi));
    gizmo->setParentTransform(parent);
    gizmo->setOrientation(Quaternion::fromAxisAngle(vec3(1, 0, 0), HalfPi));
    const struct {
        const char* name;
        int space;
        vec3 axes[3]; // where the x, y and z handles point in the world
    } cases[] = {
        {"global", 0, {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)}},
        {"parent", 1, {vec3(0, 1, 0), vec3(-1, 0, 0), vec3(0, 0, 1)}},
        {"local", 2, {vec3(0, 1, 0), vec3(0, 0, 1), vec3(1, 0, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.space == 0) gizmo->setAxes(Quaternion());
        if (c.space == 1) gizmo->setAxesFromTransform(parent);
        if (c.space == 2) gizmo->setLocalAxes();
        EXPECT_EQ(gizmo->isLocal(), c.space == 2);
        for (int i = 0; i < 3; ++i) {
            float param = 0;
            EXPECT_EQ(gizmo->hitTest(rayAt(screen(c.axes[i] * (0.6f * gizmo->getSize()))),
                                     Gizmo::PickTolerance, param),
                      Gizmo::XHandle + i)
                << i;
        }
    }
}

TEST_F(GizmoTest, DrawnHandlesKeepOneScreenLengthAtAnyDistance) {
    const float distances[] = {10, 20};
    int lengths[2] = {};
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(distances[d]);
        look(vec3(0, 0, distances[d]));
        const lumtar::test::Image image = drawn();
        const vec3 centre = screen(vec3(0, 0, 0));
        // The red x arrow runs right from the centre, the green y arrow up; the z arrow points at
        // the viewer and fades out.
        for (int x = int(centre.x) + 2; x < Width; ++x)
            if (image.at(x, int(centre.y))[0] > 100) lengths[d] = x - int(centre.x);
        lumtar::test::expectPixelNear(image.rgba(int(centre.x) + 10, int(centre.y)),
                                      lumtar::Colour(0.7f, 0, 0, 1), 3);
        lumtar::test::expectPixelNear(image.rgba(int(centre.x), int(centre.y) + 10),
                                      lumtar::Colour(0, 0.7f, 0, 1), 3);
        EXPECT_NEAR(gizmo->getSize(), 0.2f * distances[d], 1e-4f);
    }
    // A fifth of the view depth: 0.2 x (Height / 2) / tan(30 degrees) pixels.
    EXPECT_NEAR(lengths[0], 83.1f, 1.5f);
    EXPECT_EQ(lengths[0], lengths[1]);
}

TEST_F(GizmoTest, ScaleModeHighlightsUnderThePointerButMovesNothing) {
    look(vec3(0, 0, 10));
    gizmo->setMode(Gizmo::Scale);
    drawn(); // the size of this view
    const vec3 onAxis = screen(vec3(0.5f * gizmo->getSize(), 0, 0));
    EXPECT_TRUE(gizmo->drag(rayAt(onAxis))) << "hover";
    EXPECT_EQ(gizmo->getActiveHandle(), Gizmo::XHandle);
    EXPECT_FALSE(gizmo->drag(rayAt(onAxis))) << "the same handle again";
    const lumtar::test::Image image = drawn();
    lumtar::test::expectPixelNear(image.rgba(int(onAxis.x), int(onAxis.y)), lumtar::Colour(1, 0.4f, 0.4f, 1),
                                  3);

    ASSERT_TRUE(gizmo->pick(rayAt(onAxis)));
    EXPECT_FALSE(gizmo->drag(rayAt(onAxis.x + 30, onAxis.y)));
    EXPECT_EQ(gizmo->getPosition(), vec3(0, 0, 0));
    EXPECT_EQ(gizmo->getScale(), vec3(1, 1, 1));
}
