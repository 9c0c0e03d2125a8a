#include "fixture.h"
#include "lumtar/core/random.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <set>

using namespace particle;
using particle::test::expectNear;
using particle::test::Rig;
using particle::test::TestInstance;

namespace {

// The bookkeeping every update must keep: the live count is the sum of the emitters' lists and
// every listed particle is a distinct, allocated pool entry.
void expectConsistent(const Instance& instance) {
    size_t total = 0;
    std::set<uint32_t> seen;
    for (const Instance::EmitterState& state : instance.getEmitterStates()) {
        total += state.live.size();
        for (uint32_t i : state.live) {
            ASSERT_LT(i, instance.getPool().size());
            ASSERT_TRUE(seen.insert(i).second) << "pool entry " << i << " listed twice";
        }
    }
    EXPECT_EQ(instance.getLiveCount(), total);
}

PointEmitter* emitter(float rate, float life) {
    auto* e = new PointEmitter;
    e->rate = Value(rate);
    e->life = Value(life);
    return e;
}

} // namespace

TEST(Instance, PoolAndLimitBoundTheLiveParticles) {
    Rig small({emitter(100, 100)}, 3);
    Manager manager;
    manager.addInstance(&small.instance, true);
    for (int i = 0; i < 5; ++i) manager.update(0.1f, Matrix());
    EXPECT_EQ(small.live(), 3u);

    PointEmitter* limited = emitter(100, 100);
    limited->limit = 2;
    Rig rig({limited});
    manager.addInstance(&rig.instance, true);
    manager.update(0.1f, Matrix());
    EXPECT_EQ(rig.live(), 2u);
    EXPECT_EQ(manager.getParticleCount(), 5u);
}

TEST(Instance, AllocationProbesOnlyTheNextEntry) {
    PointEmitter* e = emitter(0, 100);
    e->start = false;
    Rig rig({e}, 4);
    rig.instance.reset();
    Particle* first = rig.instance.allocParticle(*e);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rig.instance.poolIndex(*first), 1u); // entry 0 waits for the wrap
    for (uint32_t expected : {2u, 3u, 0u}) {
        Particle* p = rig.instance.allocParticle(*e);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(rig.instance.poolIndex(*p), expected);
    }
    EXPECT_EQ(rig.instance.allocParticle(*e), nullptr); // full

    // Free entry 2 by hand: the cursor stands at 0, so the next probe is entry 1, which is busy.
    auto& live = rig.instance.getEmitterState(0).live;
    rig.instance.freeParticle(rig.instance.getPool()[2]);
    live.erase(std::find(live.begin(), live.end(), 2u));
    EXPECT_EQ(rig.instance.allocParticle(*e), nullptr);
    Particle* reused = rig.instance.allocParticle(*e);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(rig.instance.poolIndex(*reused), 2u);
    expectConsistent(rig.instance);
}

TEST(Instance, BurstBeforeTheFirstUpdateIsNotMistakenForFree) {
    PointEmitter* e = emitter(0, 100);
    e->count = 3;
    Rig rig({e}, 3);
    rig.instance.reset();
    rig.instance.setEmitting(true);
    rig.instance.burst(); // born at time 0
    EXPECT_EQ(rig.live(), 3u);
    e->count = 1;
    rig.instance.burst(); // the pool is full: nothing is handed out twice
    EXPECT_EQ(rig.live(), 3u);
    expectConsistent(rig.instance);
    // A zero step after a burst sizes the buffers for what is alive.
    rig.instance.setEmitting(false);
    rig.instance.burst(); // not emitting: nothing
    EXPECT_EQ(rig.live(), 3u);
}

TEST(Instance, ZeroStepAfterABurstStaysInsideTheVertexBuffer) {
    PointEmitter* e = emitter(0, 100);
    e->setRenderData(new SpriteRenderer);
    Rig rig({e});
    Manager manager;
    manager.addInstance(&rig.instance, true);
    manager.update(0.1f, Matrix()); // buffer sized for no particles
    e->count = 40;
    rig.instance.burst();
    manager.update(0, Matrix()); // no time passes; the burst's particles are drawn where they are
    EXPECT_EQ(rig.instance.getTime(), 0.1f);
    EXPECT_EQ(rig.instance.getRenderBuffers()[0].count, 40u);
    EXPECT_EQ(rig.live(), 40u);
}

TEST(Instance, DeathsAreProcessedNextUpdateWithoutLosingParticles) {
    // Particles dying at many different times while others spawn, checked after every update.
    PointEmitter* a = emitter(50, 0);
    a->life = Value(Value::Random, 0.05f, 0.5f);
    PointEmitter* b = emitter(0, 0.2f);
    b->start = false;
    b->count = 2;
    auto* death = new Event(Event::Death);
    death->target = b;
    a->addEvent(death);
    Rig rig({a, b}, 64);
    Manager manager;
    manager.addInstance(&rig.instance, true);
    lumtar::srand(4);
    for (int frame = 0; frame < 300; ++frame) {
        manager.update(frame % 7 == 0 ? 0.0f : 0.033f, Matrix());
        expectConsistent(rig.instance);
        if (HasFailure()) return;
    }
    EXPECT_GT(rig.live(0), 0u);
}

TEST(Instance, TimerEventsWaitForTheNextUpdateAfterEmission) {
    Rig rig(particle::test::onceTimerPair());
    Manager manager;
    manager.addInstance(&rig.instance, true);
    Particle source;
    rig.system.getEmitters()[0]->trigger(rig.instance, source);
    manager.update(0.25f, Matrix()); // due at the end of this step
    EXPECT_EQ(rig.live(1), 0u);
    manager.update(0.25f, Matrix());
    ASSERT_EQ(rig.live(1), 1u);
    EXPECT_FLOAT_EQ(rig.instance.getPool()[rig.instance.getEmitterStates()[1].live[0]].birth, 0.5f);
}

TEST(Instance, RestartAndTranslate) {
    PointEmitter* e = emitter(10, 100);
    Rig rig({e});
    Manager manager;
    manager.addInstance(&rig.instance, true);
    manager.update(0.5f, Matrix());
    ASSERT_EQ(rig.live(), 5u);
    rig.instance.translate({1, 2, 3});
    for (const Particle* p : particle::test::liveParticles(rig.instance, 0))
        EXPECT_EQ(p->position, (vec3{1, 2, 3}));
    rig.instance.restart();
    EXPECT_EQ(rig.live(), 0u);
    EXPECT_EQ(rig.instance.getLiveCount(), 0u);
    EXPECT_EQ(rig.instance.getTime(), 0.0f);
    EXPECT_EQ(rig.instance.getStartingEmitters(), std::vector<int32_t>{0});
    EXPECT_EQ(manager.getParticleCount(), 0u);
}

TEST(Instance, SlicesOfTwoWorkers) {
    PointEmitter* e = emitter(0, 100);
    e->start = false;
    e->count = 5;
    auto* push = new SetVelocity;
    push->velocityX = Value(1);
    e->addAffector(push);
    Rig rig({e});
    rig.instance.reset();
    rig.instance.setThreadCount(2);
    Particle source;
    e->trigger(rig.instance, source);
    rig.instance.update(0.1f);
    rig.instance.updateParticles(1, 2, 0.1f, Matrix()); // worker 1: positions 1 and 3
    std::vector<float> x;
    for (const Particle* p : particle::test::liveParticles(rig.instance, 0)) x.push_back(p->position.x);
    EXPECT_EQ(x, (std::vector<float>{0, 0.1f, 0, 0.1f, 0}));
}

TEST(Instance, ManagerWithoutInstancesAndDestroyedInstances) {
    Manager manager;
    manager.update(0.1f, Matrix());
    EXPECT_EQ(manager.getParticleCount(), 0u);
    {
        Rig rig({emitter(10, 100)});
        manager.addInstance(&rig.instance, true);
        manager.update(0.5f, Matrix());
        EXPECT_EQ(manager.getParticleCount(), 5u);
        EXPECT_EQ(rig.instance.geometryUpdates, 1);
    } // the instance leaves its manager
    EXPECT_TRUE(manager.getInstances().empty());
    manager.update(0.1f, Matrix());
}

// Each particle goes through all of its emitter's affectors before the next particle, so a
// seeded system draws its random values in that order.
TEST(Instance, RandomAffectorsDrawParticleByParticle) {
    PointEmitter* e = emitter(0, 100);
    e->start = false;
    e->count = 3;
    auto* drag = new DragForce; // draws nothing
    auto* first = new LinearForce;
    first->forceZ = Value(Value::Random, 0, 1);
    auto* second = new LinearForce;
    second->forceZ = Value(Value::Random, 0, 2);
    e->addAffector(drag);
    e->addAffector(first);
    e->addAffector(second);
    Rig rig({e});
    Particle source;
    e->trigger(rig.instance, source);
    lumtar::srand(7);
    rig.step(0.5f);

    lumtar::srand(7);
    for (const Particle* p : particle::test::liveParticles(rig.instance, 0)) {
        float z = lumtar::randomUnit() * 0.5f;
        z += lumtar::randomUnit() * 2 * 0.5f;
        EXPECT_FLOAT_EQ(p->velocity.z, z);
    }
}

namespace {
// The system of the block test. Its first emitter's affectors (a force, a drag and a vortex) hold
// their numbers as constants, which the particle step takes in blocks, or (constants false) as
// mappings over a range of no width, which give the same numbers particle by particle. Its
// particles die at assorted ages and fire a timer every 0.1 s; the timer and every death trigger
// a particle of the second emitter, which drags its particles as the first does.
std::vector<Emitter*> blockTestEmitters(bool constants) {
    auto value = [&](float v) { return constants ? Value(v) : Value(Value::Mapped, v, v); };
    auto* source = new BoxEmitter;
    source->start = false;
    source->count = 301;
    source->limit = 2000;
    source->life = Value(Value::Random, -0.05f, 0.35f); // some die in their first step
    source->size = {4, 3, 5};
    source->velocityX = Value(Value::Random, -2, 2);
    source->velocityY = Value(Value::Random, -1, 3);
    source->mass = Value(Value::Random, 0.5f, 3);
    auto* gravity = new LinearForce;
    gravity->forceX = value(0);
    gravity->forceY = value(-9.8f);
    gravity->forceZ = value(1.5f);
    auto* drag = new DragForce;
    drag->amount = value(0.3f);
    auto* swirl = new Vortex;
    swirl->centre = {0.5f, -1, 2};
    swirl->axis = {0.3f, 1, -0.2f};
    swirl->rotation = value(1.7f);
    source->addAffector(gravity);
    source->addAffector(drag);
    source->addAffector(swirl);
    auto* target = new PointEmitter;
    target->start = false;
    target->life = Value(0.12f);
    target->limit = 2000;
    auto* slow = new DragForce;
    slow->amount = value(0.5f);
    target->addAffector(slow);
    auto* timer = new Event(Event::Timer);
    timer->time = 0.1f;
    timer->target = target;
    source->addEvent(timer);
    auto* death = new Event(Event::Death);
    death->target = target;
    source->addEvent(death);
    return {source, target};
}
} // namespace

// Affectors whose values are constants step the particles of a slice in blocks. Whatever slice a
// worker takes, everything must come out exactly (bit for bit) as stepping the same particles one
// by one through the same arithmetic gives: positions and velocities, including particles whose
// enable mask has an affector's bit off; the particles that die inside a block and those whose
// timer fires there, found in the same order (their events spawn particles where they are, and
// deaths move other particles in the live lists); slices of no multiple of four and longer than a
// block. The block rig must really have stepped in blocks, and its twin not.
TEST(Instance, BlockStepsEqualParticleByParticleSteps) {
    const float dt = 0.05f;
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        Rig blocks(blockTestEmitters(true), 4000), single(blockTestEmitters(false), 4000);
        // The serial step performs what the particle step before it found.
        auto updateAndCompare = [&] {
            for (Rig* rig : {&blocks, &single}) {
                rig->instance.setThreadCount(workers);
                rig->instance.update(dt);
            }
            for (int e = 0; e < 2; ++e)
                ASSERT_EQ(blocks.instance.getEmitterStates()[size_t(e)].live,
                          single.instance.getEmitterStates()[size_t(e)].live)
                    << "emitter " << e;
            const std::vector<Particle>&a = blocks.instance.getPool(), &b = single.instance.getPool();
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(Particle)), 0) << "pool entry " << i;
        };
        size_t died = 0, fired = 0;
        for (int frame = 0; frame < 6; ++frame) {
            SCOPED_TRACE(frame);
            const size_t stepped = blocks.live(0);
            updateAndCompare();
            if (HasFatalFailure()) return;
            // Each death and each timer gave a particle of the second emitter born now.
            const size_t deaths = stepped - blocks.live(0);
            const std::vector<uint32_t>& targets = blocks.instance.getEmitterStates()[1].live;
            const auto bornNow = [&](uint32_t i) {
                return blocks.instance.getPool()[i].birth == blocks.instance.getTime();
            };
            died += deaths;
            fired += size_t(std::count_if(targets.begin(), targets.end(), bornNow)) - deaths;
            for (Rig* rig : {&blocks, &single}) {
                Emitter& source = *rig->system.getEmitters()[0];
                std::vector<Particle>& pool = rig->instance.getPool();
                const std::vector<uint32_t>& live = rig->instance.getEmitterStates()[0].live;
                lumtar::srand(uint32_t(11 + frame));
                Particle at;
                at.birth = rig->instance.getTime();
                const size_t before = live.size();
                source.trigger(rig->instance, at);
                for (size_t j = before; j < live.size(); ++j) {
                    if (j % 3 == 1) pool[live[j]].enableMask &= ~enableBit(*source.affectors[0]);
                    if (j % 7 == 2) pool[live[j]].enableMask &= ~enableBit(*source.affectors[2]);
                    if (j % 11 == 4) pool[live[j]].death = at.birth; // lives through its first step
                }
                for (int t = 0; t < workers; ++t) rig->instance.updateParticles(t, workers, dt, Matrix());
            }
            ASSERT_EQ(blocks.instance.getBlockSteppedCount(), blocks.live(0) + blocks.live(1));
            ASSERT_EQ(single.instance.getBlockSteppedCount(), 0u);
        }
        updateAndCompare();
        // The run had what the comparison is for: many deaths and timers, and more particles than
        // two blocks hold.
        EXPECT_GT(died, 100u);
        EXPECT_GT(fired, 100u);
        EXPECT_GT(blocks.live(0), 2 * ParticleBlock::Capacity);
    }
}

// Within a block the deaths are looked for four entries at a time and then one by one, and the
// timers entry by entry: a particle that dies, and one whose timer fires, is found wherever it
// stands in the block, when it is the only one.
TEST(Instance, BlockStepsFindADeathAndATimerAtEveryPlaceInABlock) {
    constexpr int Count = 7; // four entries at a time, then three one by one
    for (int dying = 0; dying < Count; ++dying) {
        const int firing = (dying + 3) % Count;
        SCOPED_TRACE(::testing::Message() << "dying " << dying << ", firing " << firing);
        Rig rig(particle::test::onceTimerPair());
        Emitter* source = rig.system.getEmitters()[0];
        source->count = Count;
        source->addAffector(new DragForce);
        Particle at;
        source->trigger(rig.instance, at);
        std::vector<uint32_t> live = rig.instance.getEmitterStates()[0].live;
        ASSERT_EQ(live.size(), size_t(Count));
        std::vector<Particle>& pool = rig.instance.getPool();
        pool[live[size_t(dying)]].death = 0;
        pool[live[size_t(firing)]].birth = -0.22f; // 0.27 s old after the step: due before 0.3 s
        pool[live[size_t(firing)]].velocity = {1, 0, 0};
        rig.step(0.05f);
        ASSERT_EQ(rig.instance.getBlockSteppedCount(), size_t(Count));
        const vec3 where = pool[live[size_t(firing)]].position;
        rig.instance.update(0.05f);
        live.erase(live.begin() + dying);
        std::vector<uint32_t> survivors = rig.instance.getEmitterStates()[0].live;
        std::sort(live.begin(), live.end());
        std::sort(survivors.begin(), survivors.end());
        EXPECT_EQ(survivors, live);
        ASSERT_EQ(rig.live(1), 1u);
        EXPECT_EQ(particle::test::liveParticles(rig.instance, 1)[0]->position, where);
    }
}
