/*
 * Tests what particle events do. Spawn, death and timer events trigger other emitters, and enable,
 * disable and toggle events switch an emitter in one instance or an affector for one particle.
 * Events are attached with addEvent and fire during spawning or stepping, or are applied directly
 * with applyEvent. Each test builds a Rig and checks the live count of each emitter by index.
 */
#include "fixture.h"

#include <gtest/gtest.h>

using namespace particle;
using particle::test::expectNear;
using particle::test::liveParticles;
using particle::test::Rig;
using particle::test::TestInstance;

namespace {

// Emitters that emit nothing by themselves unless asked.
PointEmitter* quietEmitter(int count = 1, float life = 100) {
    auto* e = new PointEmitter;
    // With start off the emitter adds nothing on reset, so particles appear only through
    // spawnParticle or trigger.
    e->start = false;
    e->count = count;
    e->life = Value(life);
    return e;
}

// Heap event for addEvent; the time only matters for timers.
Event* event(int kind, int effect, Object* target, float time = 1) {
    auto* v = new Event(kind);
    v->effect = effect;
    v->target = target;
    v->time = time;
    return v;
}

// Stack event for direct applyEvent calls, which take it by reference.
Event make(int kind, int effect, Object* target) {
    Event v(kind);
    v.effect = effect;
    v.target = target;
    return v;
}

} // namespace

TEST(Event, SpawnTriggersChainInTurn) {
    PointEmitter* a = quietEmitter();
    PointEmitter* b = quietEmitter(5);
    PointEmitter* c = quietEmitter(2);
    a->addEvent(event(Event::Spawn, Event::Trigger, b));
    b->addEvent(event(Event::Spawn, Event::Trigger, c));
    Rig rig({a, b, c});
    // One particle of a triggers a burst of 5 in b, and each of those triggers 2 in c: 1, 5 and
    // 10, all at the spawn position.
    ASSERT_NE(a->spawnParticle(rig.instance, {1, 2, 3}, {}, {}, 0, 0), nullptr);
    EXPECT_EQ(rig.live(0), 1u);
    EXPECT_EQ(rig.live(1), 5u);
    EXPECT_EQ(rig.live(2), 10u);
    for (const Particle* p : liveParticles(rig.instance, 2)) EXPECT_EQ(p->position, (vec3{1, 2, 3}));
}

TEST(Event, SelfTriggeringSpawnIsBounded) {
    PointEmitter* a = quietEmitter(2);
    a->addEvent(event(Event::Spawn, Event::Trigger, a));
    // The 100000 pool only bounds the test; the spawning must stop well below it.
    Rig rig({a}, 100000);
    Particle source;
    a->trigger(rig.instance, source);
    EXPECT_GT(rig.live(0), 2u);
    EXPECT_LT(rig.live(0), 100000u);
}

TEST(Event, DeathBurstsAtTheDyingParticle) {
    PointEmitter* a = quietEmitter(1, 0.5f);
    PointEmitter* b = quietEmitter(3);
    b->scale = Value(Value::Mapped, 0, 1); // the burst's parameter is the dying particle's age
    a->addEvent(event(Event::Death, Event::Trigger, b));
    Rig rig({a, b});
    Particle* p = a->spawnParticle(rig.instance, {0, 0, 0}, {}, {}, 0, 0);
    ASSERT_NE(p, nullptr);
    p->velocity = {1, 0, 0};
    // With life 0.5, the particle is 0.4 old after this step and 0.8 after the next, when it is
    // found dead but still listed.
    rig.step(0.4f);
    rig.step(0.4f); // time 0.8: found dead
    EXPECT_EQ(rig.live(0), 1u);
    EXPECT_EQ(rig.live(1), 0u);
    rig.step(0.1f); // performed at the start of the next update
    EXPECT_EQ(rig.live(0), 0u);
    ASSERT_EQ(rig.live(1), 3u);
    for (const Particle* q : liveParticles(rig.instance, 1)) {
        EXPECT_NEAR(q->position.x, 0.8f + 0.1f, 1e-5); // where it died, moved on by this step
        // The burst maps the range 0 to 1 over the parameter, and the test expects 0.9 here.
        EXPECT_NEAR(q->scale.x, 0.9f, 1e-5);
    }
    EXPECT_EQ(rig.instance.getLiveCount(), 3u);
}

TEST(Event, TimerDue) {
    struct Case {
        float time;
        bool once;
        float age, dt;
        bool due;
    };
    // Age is taken at the start of the step. For example, time 1 with age 0.95 and dt 0.1 spans
    // 0.95 to 1.05 and is due, and a repeating timer is due again across 2. A once timer fires
    // only across its first time, and a time of zero or below is never due.
    Case cases[] = {
        {1, false, 0.95f, 0.1f, true}, {1, false, 1.95f, 0.1f, true}, {1, false, 1.05f, 0.1f, false},
        {1, true, 1.05f, 0.1f, false}, {1, true, 0.95f, 0.1f, true},  {1, true, 1.95f, 0.1f, false},
        {0, false, 1.0f, 0.1f, false}, {0, true, 0.0f, 0.1f, false},  {-1, false, 1.0f, 5.0f, false},
    };
    for (const Case& c : cases) {
        Event v(Event::Timer);
        v.time = c.time;
        v.once = c.once;
        EXPECT_EQ(timerDue(v, c.age, c.dt), c.due) << c.time << " " << c.once << " " << c.age;
    }
}

TEST(Event, RepeatingAndOnceTimers) {
    for (bool once : {false, true}) {
        PointEmitter* a = quietEmitter(1, 100);
        PointEmitter* counter = quietEmitter(1);
        a->addEvent(event(Event::Timer, Event::Trigger, counter, 1.0f));
        a->events.back()->once = once;
        Rig rig({a, counter});
        ASSERT_NE(a->spawnParticle(rig.instance, {}, {}, {}, 0, 0), nullptr);
        // 35 steps of 0.1 make 3.5 s, crossing 1, 2 and 3. A repeating timer gives 3 counter
        // particles and a once timer 1; life 100 keeps them all.
        for (int i = 0; i < 35; ++i) rig.step(0.1f);
        EXPECT_EQ(rig.live(1), once ? 1u : 3u) << "once " << once;
    }
}

TEST(Event, SwitchingAnEmitterInOneInstance) {
    auto* a = new PointEmitter;
    a->life = Value(100);
    PointEmitter* source = quietEmitter();
    Rig rig({a, source});
    TestInstance other(&rig.system);
    other.reset();
    other.setEmitting(true);

    Particle p;
    Event disable = make(Event::Spawn, Event::Disable, a);
    // The disable applies to rig.instance alone, so other keeps emitting.
    applyEvent(*source, rig.instance, disable, p);
    rig.step(0.5f);
    other.update(0.5f);
    EXPECT_EQ(rig.live(0), 0u);
    EXPECT_EQ(other.getEmitterStates()[0].live.size(), 5u);

    a->trigger(rig.instance, p); // triggers still work while disabled
    EXPECT_EQ(rig.live(0), 1u);

    Event toggle = make(Event::Spawn, Event::Toggle, a);
    applyEvent(*source, rig.instance, toggle, p);
    rig.step(0.5f);
    // The toggle re-enabled a, so the step adds 5 to the 1 triggered particle.
    EXPECT_EQ(rig.live(0), 6u);
    // This toggle switches a off again, and the enable then sets it on rather than flipping it.
    applyEvent(*source, rig.instance, toggle, p);
    Event enable = make(Event::Spawn, Event::Enable, a);
    applyEvent(*source, rig.instance, enable, p);
    EXPECT_TRUE(rig.instance.getEmitterStates()[0].enabled);

    applyEvent(*source, rig.instance, disable, p);
    rig.instance.restart(); // back to the emitter's start value
    EXPECT_TRUE(rig.instance.getEmitterStates()[0].enabled);
}

TEST(Event, SwitchingAnAffectorForOneParticle) {
    PointEmitter* a = quietEmitter();
    auto* force = new LinearForce;
    force->forceY = Value(-10);
    a->addAffector(force);
    Rig rig({a});
    Particle* first = a->spawnParticle(rig.instance, {}, {}, {}, 0, 0);
    Particle* second = a->spawnParticle(rig.instance, {}, {}, {}, 0, 0);
    ASSERT_TRUE(first && second);
    Event disable = make(Event::Spawn, Event::Disable, force);
    // The disable is stored on first only, so second still gets the force: -10 times 0.1 is -1.
    applyEvent(*a, rig.instance, disable, *first);
    rig.step(0.1f);
    EXPECT_EQ(first->velocity, (vec3{0, 0, 0}));
    EXPECT_NEAR(second->velocity.y, -1, 1e-6);
    Event enable = make(Event::Spawn, Event::Enable, force);
    applyEvent(*a, rig.instance, enable, *first);
    rig.step(0.1f);
    EXPECT_NEAR(first->velocity.y, -1, 1e-6);
}

TEST(Event, TriggerAimedAtAnEventDoesNothing) {
    PointEmitter* a = quietEmitter();
    Rig rig({a});
    Event inner = make(Event::Spawn, Event::Trigger, a);
    Event outer = make(Event::Spawn, Event::Trigger, &inner);
    Particle p;
    // A trigger whose target is an event, or null, spawns nothing.
    applyEvent(*a, rig.instance, outer, p);
    EXPECT_EQ(rig.live(0), 0u);
    Event none = make(Event::Spawn, Event::Trigger, nullptr);
    applyEvent(*a, rig.instance, none, p);
    EXPECT_EQ(rig.live(0), 0u);
}
