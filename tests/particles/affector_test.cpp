/*
 * Checks the particle affectors with hand-worked numbers. Most cases build a fresh affector, apply
 * it once to a copy of a particle with a chosen step, and test the result. A Clock puts the
 * instance at time 1, so a particle's age is 1 minus its birth. The later tests cover many small
 * steps, the trigger path with its step of one, and an attractor centre moved by the instance
 * transform.
 */
#include "fixture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace particle;
using particle::test::expectNear;
using particle::test::Rig;
using particle::test::TestInstance;

namespace {

constexpr float Pi = 3.14159265358979f;

// An instance at time 1 (so a particle born at 0.5 has age 0.5).
struct Clock {
    System system;
    TestInstance instance{&system};
    // Resetting and then updating by 1.0 puts the instance at time 1, which the age arithmetic in
    // every case relies on.
    Clock() {
        instance.reset();
        instance.update(1.0f);
    }
};

// Wraps a Graph built from (time, value) keys in a curve-mode Value, for affectors that read a
// value by particle age.
Value graph(std::initializer_list<std::pair<float, float>> keys) {
    Value v(Value::Curve, 0, 0);
    v.graph = std::make_unique<Graph>();
    for (auto [t, x] : keys) v.graph->addPoint(t, x);
    return v;
}

} // namespace

TEST(Affector, OneStepOnOneParticle) {
    // A factory instead of an affector lets every run start from an untouched affector; check runs
    // on the particle after one apply.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Affector>()> make;
        Particle in;
        float dt;
        std::function<void(const Particle&)> check;
    };
    // Born at 0.5 and read at time 1, resting has age 0.5; moving and heavy keep that birth and
    // add a velocity, and heavy a mass of 2.
    Particle resting;
    resting.birth = 0.5f;
    Particle moving = resting;
    moving.velocity = {10, -20, 30};
    Particle heavy = moving;
    heavy.mass = 2;

    Case cases[] = {
        {"linear force over mass",
         [] {
             auto a = std::make_unique<LinearForce>();
             a->forceY = Value(-10);
             return a;
         },
         heavy, 0.1f,
         [](const Particle& p) {
             // Force -10 over mass 2 for 0.1 s is -0.5, so a y velocity of -20 becomes -20.5.
             expectNear(p.velocity, {10, -20.5f, 30});
         }},
        {"linear force along z only",
         [] {
             auto a = std::make_unique<LinearForce>();
             a->forceZ = Value(4);
             return a;
         },
         resting, 0.5f,
         [](const Particle& p) {
             // 4 × 0.5 = 2 along z, with the particle's mass left at its default.
             expectNear(p.velocity, {0, 0, 2});
         }},
        {"set velocity",
         [] {
             auto a = std::make_unique<SetVelocity>();
             a->velocityX = Value(1), a->velocityY = Value(2), a->velocityZ = Value(3);
             return a;
         },
         moving, 0.1f,
         [](const Particle& p) {
             EXPECT_EQ(p.velocity, (vec3{1, 2, 3}));
         }},
        {"drag removes a tenth per second", [] { return std::make_unique<DragForce>(); }, moving, 1.0f,
         [](const Particle& p) {
             // Losing a tenth over one second scales each component by 0.9, so 10, -20 and 30
             // become 9, -18 and 27.
             expectNear(p.velocity, {9, -18, 27});
         }},
        {"attractor at the particle's own position stays finite",
         [] { return std::make_unique<Attractor>(); }, resting, 0.1f,
         [](const Particle& p) {
             // The default centre sits on the resting particle, so the zero-length direction has
             // to give no pull instead of a NaN.
             EXPECT_EQ(p.velocity, (vec3{0, 0, 0}));
         }},
        {"attractor pulls strength over mass per second",
         [] {
             auto a = std::make_unique<Attractor>();
             a->centre = {0, 4, 0};
             a->strength = Value(3);
             return a;
         },
         heavy, 0.5f,
         [](const Particle& p) {
             // Strength 3 over mass 2 for 0.5 s is 0.75, added toward the centre, which lies
             // straight up the y axis.
             expectNear(p.velocity, {10, -20 + 0.75f, 30});
         }},
        {"uniform scale follows its graph with age",
         [] {
             auto a = std::make_unique<UniformScale>();
             a->scale = graph({{0, 1}, {2, 3}});
             return a;
         },
         resting, 0.1f,
         [](const Particle& p) {
             // Age 0.5 on the line from (0, 1) to (2, 3) gives 1 + 0.5 × 2 / 2 = 1.5.
             EXPECT_EQ(p.scale, (vec3{1.5f, 1.5f, 1.5f}));
         }},
        {"2D rotator turns the angle",
         [] {
             auto a = std::make_unique<Rotator2D>();
             a->amount = Value(0.5f);
             return a;
         },
         resting, 2.0f, [](const Particle& p) { EXPECT_FLOAT_EQ(p.rotation.x, 1.0f); }},
        {"3D rotator about y",
         [] {
             auto a = std::make_unique<Rotator3D>();
             // Pi per second for 0.5 s is a quarter turn about y, which carries +x to -z.
             a->amount = Value(Pi);
             return a;
         },
         resting, 0.5f,
         [](const Particle& p) {
             expectNear(lumtar::rotate(p.rotation, {1, 0, 0}), {0, 0, -1});
         }},
        {"orient to velocity points z down", [] { return std::make_unique<OrientToVelocity>(); },
         [] {
             Particle p;
             p.velocity = {0, -5, 0};
             return p;
         }(),
         0.1f,
         [](const Particle& p) {
             expectNear(lumtar::rotate(p.rotation, {0, 0, 1}), {0, -1, 0});
         }},
        {"orient to velocity without velocity keeps the rotation",
         [] { return std::make_unique<OrientToVelocity>(); },
         [] {
             Particle p;
             p.rotation = {0, 1, 0, 0};
             return p;
         }(),
         0.1f,
         [](const Particle& p) {
             // A zero velocity has no direction, so the rotation set on the particle is kept.
             EXPECT_EQ(p.rotation, (Quaternion{0, 1, 0, 0}));
         }},
        {"orient to velocity along the up axis stays finite",
         [] { return std::make_unique<OrientToVelocity>(); },
         [] {
             Particle p;
             p.velocity = {0, 3, 0};
             return p;
         }(),
         0.1f, [](const Particle& p) { EXPECT_FALSE(std::isnan(p.rotation.w)); }},
        {"set direction",
         [] {
             auto a = std::make_unique<SetDirection>();
             a->directionX = Value(2);
             return a;
         },
         resting, 0.1f,
         [](const Particle& p) {
             // Only directionX is set, so local +z must map to +x, and the quaternion must stay
             // unit length even though the direction has length 2.
             expectNear(lumtar::rotate(p.rotation, {0, 0, 1}), {1, 0, 0});
             EXPECT_NEAR(lumtar::length(p.rotation), 1, 1e-5);
         }},
        {"set direction of zero changes nothing", [] { return std::make_unique<SetDirection>(); }, resting,
         0.1f,
         [](const Particle& p) {
             EXPECT_EQ(p.rotation, (Quaternion{1, 0, 0, 0}));
         }},
        {"colourise at age 0.5",
         [] {
             auto a = std::make_unique<Colourise>();
             a->colour.addKey(0, 0);
             // Halfway between the keys, each 8-bit channel comes out as 0x7F.
             a->colour.addKey(1, 0xFFFFFFFF);
             return a;
         },
         resting, 0.1f, [](const Particle& p) { EXPECT_EQ(p.colour, 0x7F7F7F7Fu); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock clock;
        std::unique_ptr<Affector> affector = c.make();
        Particle p = c.in;
        affector->apply(clock.instance, p, c.dt);
        c.check(p);
    }
}

TEST(Affector, VortexTurnsHalfARoundInOneSecondOfSteps) {
    Clock clock;
    Vortex vortex;
    vortex.rotation = Value(Pi);
    Particle p;
    p.position = {1, 0, 0};
    // Ten steps of 0.1 s make one second at Pi per second, which is half a turn and carries (1, 0,
    // 0) to (-1, 0, 0).
    for (int i = 0; i < 10; ++i) vortex.apply(clock.instance, p, 0.1f);
    expectNear(p.position, {-1, 0, 0});
}

TEST(Affector, TriggerAppliesOnceWithAStepOfOne) {
    Clock clock;
    DragForce drag;
    Particle p;
    p.velocity = {10, 0, 0};
    // trigger applies the drag as one step of 1, so 10 loses a tenth.
    drag.trigger(clock.instance, p);
    expectNear(p.velocity, {9, 0, 0});
}

TEST(Affector, AttractorCentreFollowsTheInstanceTransform) {
    Clock clock;
    clock.instance.transform = Matrix::translation({0, 0, 10});
    Attractor a;
    a.centre = {0, 0, 0};
    Particle p;
    p.birth = 0.5f;
    // The transform moves the centre to (0, 0, 10), so the particle at the origin is pulled along
    // +z, which an untransformed centre on the particle would not do.
    a.apply(clock.instance, p, 1.0f);
    expectNear(p.velocity, {0, 0, 1});
}
