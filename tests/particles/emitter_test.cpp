/*
 * Tests the emitters: their defaults; how rate, step and held time turn updates into particle
 * counts and birth times; the fields a spawned particle takes from its emitter and from the spawn
 * arguments; the shape emitters' positions and velocities; the enable bits given to affectors and
 * events; and limits on extreme rates and counts. Most tests hand new emitters to a Rig, which
 * supplies the instance they run in. Seeding the random generator makes random draws repeatable.
 */
#include "fixture.h"
#include "lumtar/core/random.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace particle;
using particle::test::expectNear;
using particle::test::liveParticles;
using particle::test::Rig;
using particle::test::TestInstance;

namespace {

constexpr float Pi = 3.14159265358979f;

} // namespace

TEST(Emitter, Defaults) {
    PointEmitter e;
    EXPECT_TRUE(e.start);
    EXPECT_FALSE(e.eventOnly);
    EXPECT_EQ(e.limit, 1000);
    EXPECT_EQ(e.inheritVelocity, 1.0f);
    EXPECT_EQ(e.count, 1);
    EXPECT_EQ(e.rate.evaluate(0), 10);
    EXPECT_EQ(e.scale.evaluate(0), 1);
    EXPECT_EQ(e.life.evaluate(0), 1);
    EXPECT_EQ(e.mass.evaluate(0), 1);
    EXPECT_TRUE(e.colour.keys.empty());
    EXPECT_EQ(e.getRenderData(), nullptr);
    EXPECT_EQ(e.index, -1);
    RingEmitter ring;
    EXPECT_EQ(ring.sequence.mode, Value::Random);
    // The ring sequence defaults to a random value between -3.14 and 3.14.
    EXPECT_FLOAT_EQ(ring.sequence.min, -3.14f);
    EXPECT_FLOAT_EQ(ring.sequence.max, 3.14f);
}

TEST(Emitter, EmissionCountsFollowRateAndStep) {
    auto* e = new PointEmitter;
    // A life of 100 keeps every particle alive for the whole test, so the live count only grows.
    e->life = Value(100);
    Rig rig({e});
    rig.instance.update(0.25f); // 2.5 steps: 2, with 0.05 s held
    EXPECT_EQ(rig.live(), 2u);
    rig.instance.update(0.25f); // 0.3 s: 3 steps
    EXPECT_EQ(rig.live(), 5u);
    // The steps of one update are spread back in time by 1 / rate.
    std::vector<float> births;
    for (const Particle* p : liveParticles(rig.instance, 0)) births.push_back(p->birth);
    ASSERT_EQ(births.size(), 5u);
    // The first update ends at 0.25 and gives births 0.25 and 0.15; the second ends at 0.5 and
    // gives 0.5, 0.4 and 0.3.
    EXPECT_FLOAT_EQ(births[0], 0.25f);
    EXPECT_FLOAT_EQ(births[1], 0.15f);
    EXPECT_FLOAT_EQ(births[2], 0.5f);
    EXPECT_FLOAT_EQ(births[3], 0.4f);
    EXPECT_FLOAT_EQ(births[4], 0.3f);
}

TEST(Emitter, HeldTimeEmitsWhenTheRateTurnsPositive) {
    auto* e = new PointEmitter;
    e->life = Value(100);
    e->rate = Value(Value::Mapped, -10, 10); // below 0 until time 0.5
    Rig rig({e});
    rig.instance.update(0.25f);
    rig.instance.update(0.25f);
    // The rate is not positive up to time 0.5, yet the held time is kept, so all 0.75 s count once
    // the rate turns positive.
    EXPECT_EQ(rig.live(), 0u);
    rig.instance.update(0.25f); // rate 5 at 0.75 with 0.75 s held: 3 steps
    EXPECT_EQ(rig.live(), 3u);
}

TEST(Emitter, CountPerStepAndTrigger) {
    auto* e = new PointEmitter;
    e->count = 3;
    e->life = Value(100);
    Rig rig({e});
    rig.instance.update(0.1f); // one step of three particles with the same offset
    auto live = liveParticles(rig.instance, 0);
    ASSERT_EQ(live.size(), 3u);
    for (const Particle* p : live) EXPECT_FLOAT_EQ(p->birth, 0.1f);

    Particle source;
    // A trigger spawns count particles at once, so a count of 0 leaves the live total at 3 and a
    // count of 2 then raises it to 5.
    e->count = 0;
    e->trigger(rig.instance, source);
    EXPECT_EQ(rig.live(), 3u);
    e->count = 2;
    e->trigger(rig.instance, source);
    EXPECT_EQ(rig.live(), 5u);
}

TEST(Emitter, SpawnedParticleFields) {
    auto* e = new PointEmitter;
    e->life = Value(1.5f);
    e->scale = Value(Value::Mapped, 0, 2); // 4 at t = 2
    e->mass = Value(3);
    e->inheritVelocity = 0.5f;
    e->colour.addKey(0, 0x11223344);
    Rig rig({e});
    // With emission off, the update only moves time to 2, so this test needs no particles from the
    // update itself.
    rig.instance.setEmitting(false);
    rig.instance.update(2.0f);
    // The arguments are position, rotation, a velocity to inherit, time and a birth offset; death
    // is 2 + 1.5 = 3.5, and the velocity is (2, 4, 6) × 0.5 = (1, 2, 3).
    Particle* p = e->spawnParticle(rig.instance, {1, 2, 3}, {0, 1, 0, 0}, {2, 4, 6}, 2.0f, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->birth, 2.0f);
    EXPECT_FLOAT_EQ(p->death, 3.5f);
    EXPECT_EQ(p->position, (vec3{1, 2, 3}));
    EXPECT_EQ(p->rotation, (Quaternion{0, 1, 0, 0}));
    EXPECT_EQ(p->velocity, (vec3{1, 2, 3}));
    EXPECT_EQ(p->scale, (vec3{4, 4, 4}));
    EXPECT_FLOAT_EQ(p->mass, 3);
    EXPECT_EQ(p->colour, 0x11223344u);
    // The offset moves the birth to 2.0 − 0.1 = 1.9.
    Particle* q = e->spawnParticle(rig.instance, {}, {}, {}, 2.0f, -0.1f);
    ASSERT_NE(q, nullptr);
    EXPECT_FLOAT_EQ(q->birth, 1.9f);
}

TEST(Emitter, PointEmitterWithoutSpeedDrawsNoRandomNumbers) {
    auto* e = new PointEmitter;
    e->cone = Value(30);
    Rig rig({e});
    // With no speed the cone is never sampled, so the spawn leaves the generator where seed 3 put
    // it: the next draw matches the first draw after reseeding.
    lumtar::srand(3);
    Particle* p = e->spawnParticle(rig.instance, {}, {}, {1, 0, 0}, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->velocity, (vec3{1, 0, 0}));
    int next = lumtar::rand();
    lumtar::srand(3);
    EXPECT_EQ(lumtar::rand(), next);
}

TEST(Emitter, PointEmitterConeKeepsTheAngleFromItsAxis) {
    auto* e = new PointEmitter;
    e->velocity = Value(2);
    e->cone = Value(30);
    e->inheritVelocity = 0;
    Rig rig({e});
    // Seeded so the 50 cone directions are repeatable; each keeps speed 2 and a y component of 2
    // cos 30°.
    lumtar::srand(9);
    for (int i = 0; i < 50; ++i) {
        Particle* p = e->spawnParticle(rig.instance, {}, {}, {}, 0, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(lumtar::length(p->velocity), 2, 1e-4);
        EXPECT_NEAR(p->velocity.y / 2, std::cos(30 * Pi / 180), 1e-4); // 30 degrees off +y
    }
}

TEST(Emitter, Shapes) {
    // Rotation of 90 degrees about z: local x goes to +y, local y to -x.
    const Quaternion quarterZ{std::cos(Pi / 4), 0, 0, std::sin(Pi / 4)};
    lumtar::srand(17);

    auto* sphere = new SphereSurfaceEmitter;
    sphere->radius = Value(2);
    sphere->velocity = Value(2);
    auto* box = new BoxEmitter;
    // Two wide along local x only; the quarter turn about z lays it along y, so x and z stay 0 and
    // |y| is at most 1.
    box->size = {2, 0, 0};
    box->velocityX = Value(1);
    auto* ball = new SphereEmitter;
    ball->radius = Value(0.5f);
    Rig rig({sphere, box, ball});
    for (int i = 0; i < 100; ++i) {
        // Surface points lie at exactly radius 2 from the spawn position (1, 1, 1).
        Particle* s = sphere->spawnParticle(rig.instance, {1, 1, 1}, {}, {}, 0, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(lumtar::length(s->position - vec3{1, 1, 1}), 2, 1e-4);
        EXPECT_EQ(s->velocity, (vec3{2, 2, 2}));

        Particle* b = box->spawnParticle(rig.instance, {}, quarterZ, {}, 0, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->position.x, 0, 1e-5);
        EXPECT_NEAR(b->position.z, 0, 1e-5);
        EXPECT_LE(std::fabs(b->position.y), 1.0f + 1e-5f);
        // velocityX of 1 turns with the box rotation onto +y.
        expectNear(b->velocity, {0, 1, 0});

        Particle* inside = ball->spawnParticle(rig.instance, {}, {}, {}, 0, 0);
        ASSERT_NE(inside, nullptr);
        // The solid sphere may place a point anywhere within radius 0.5.
        EXPECT_LE(lumtar::length(inside->position), 0.5f + 1e-5f);
    }
}

TEST(Emitter, RingVelocity) {
    struct Case {
        const char* name;
        float tangent, angle;
        vec3 velocity;
    };
    // The ring point at sequence 0 is (0, 0, radius); its tangent is +x.
    Case cases[] = {
        {"along the tangent", 1, 0, {3, 0, 0}},
        {"angle -90 turns up", 0, -90, {0, 3, 0}},
        {"angle 90 turns down", 0, 90, {0, -3, 0}},
        {"angle 0 points outward", 0, 0, {0, 0, 3}},
        {"half tangent, half outward", 0.5f, 0, {1.5f, 0, 1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* ring = new RingEmitter;
        // Fixing the sequence at 0 pins the ring point to (0, 0, 2), so only the tangent and angle
        // change from case to case.
        ring->sequence = Value(0);
        ring->radius = Value(2);
        ring->velocity = Value(3);
        ring->tangent = Value(c.tangent);
        ring->angle = Value(c.angle);
        // Inheriting nothing leaves only the ring's own speed of 3.
        ring->inheritVelocity = 0;
        Rig rig({ring});
        Particle* p = ring->spawnParticle(rig.instance, {}, {}, {}, 0, 0);
        ASSERT_NE(p, nullptr);
        expectNear(p->position, {0, 0, 2});
        expectNear(p->velocity, c.velocity);
    }
}

TEST(Emitter, EnableBits) {
    PointEmitter e;
    LinearForce a, b, c;
    e.addAffector(&a);
    e.addAffector(&b);
    e.addAffector(&c);
    // Bits go out in the order affectors are added: 1, 2, 4; the three enabled ones make the mask
    // 7.
    EXPECT_EQ(enableBit(a), 1u);
    EXPECT_EQ(enableBit(b), 2u);
    EXPECT_EQ(enableBit(c), 4u);
    EXPECT_LT(a.index, 0);
    EXPECT_EQ(e.enableMask, 7u);
    Event off(Event::Spawn);
    off.enabled = false;
    // The disabled event still takes the next bit, 8, but that bit stays out of enableMask.
    e.addEvent(&off);
    EXPECT_EQ(enableBit(off), 8u);
    EXPECT_EQ(e.enableMask, 7u);
    // A shared affector keeps its bit in another emitter, which gives new ones the free bits.
    PointEmitter other;
    LinearForce d;
    other.addAffector(&d);
    // b keeps bit 2 from e and d takes bit 1, so the mask of other is 1 | 2 = 3.
    other.addAffector(&b);
    EXPECT_EQ(enableBit(d), 1u);
    EXPECT_EQ(enableBit(b), 2u);
    EXPECT_EQ(other.enableMask, 3u);
}

TEST(Emitter, MoreThanThirtyOneSwitchablesKeepTheirNeighboursBits) {
    PointEmitter e;
    std::vector<std::unique_ptr<DragForce>> affectors;
    // Only 31 bits are given out, which fills the mask to 0x7FFFFFFF; affectors 31 to 39 get index
    // -1.
    for (int i = 0; i < 40; ++i) {
        affectors.push_back(std::make_unique<DragForce>());
        e.addAffector(affectors.back().get());
    }
    EXPECT_EQ(e.enableMask, 0x7FFFFFFFu);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(enableBit(*affectors[size_t(i)]), 1u << i);
    for (int i = 31; i < 40; ++i) EXPECT_EQ(affectors[size_t(i)]->index, -1);

    // Disabling one without a bit changes no other affector's bit for the particle.
    System system;
    TestInstance instance(&system);
    Particle p;
    p.enableMask = e.enableMask;
    Event disable(Event::Spawn);
    disable.effect = Event::Disable;
    // Affector 35 has no bit, so disabling it must leave the particle's mask as it was and clear
    // no other affector's bit.
    disable.target = affectors[35].get();
    applyEvent(e, instance, disable, p);
    EXPECT_EQ(p.enableMask, 0x7FFFFFFFu);
}

TEST(Emitter, HostileRatesAndCountsStayBounded) {
    struct Case {
        const char* name;
        float rate;
        int32_t count;
        size_t live;
    };
    // Infinite or huge rates and a huge count stop at the 100 the rig is built with; a NaN rate or
    // a negative count emits nothing.
    Case cases[] = {
        {"infinite rate", INFINITY, 1, 100}, {"NaN rate", NAN, 1, 0},
        {"enormous rate", 1e30f, 1, 100},    {"enormous count", 10, 1000000000, 100},
        {"negative count", 10, -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* e = new PointEmitter;
        e->rate = Value(c.rate);
        e->count = c.count;
        e->life = Value(100);
        Rig rig({e}, 100);
        rig.instance.update(0.5f);
        rig.instance.update(0.5f);
        EXPECT_EQ(rig.live(), c.live);
        // The accumulator must stay a number even when the rate is NaN.
        EXPECT_FALSE(std::isnan(rig.instance.getEmitterStates()[0].accumulator));
    }
}
