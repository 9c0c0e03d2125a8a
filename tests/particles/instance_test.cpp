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

// Affectors whose values are constants step the particles of a slice in blocks. Whatever slice a
// worker takes, the particles must end exactly (bit for bit) where applying each affector to each
// particle in turn and then moving it leaves them, including particles whose enable mask has an
// affector's bit off, a slice whose length is no multiple of four and one longer than a block.
TEST(Instance, BlockStepsEqualParticleByParticleSteps) {
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        auto* e = new BoxEmitter;
        e->start = false;
        e->count = 601;
        e->limit = 1000;
        e->life = Value(100);
        e->size = {4, 3, 5};
        e->velocityX = Value(Value::Random, -2, 2);
        e->velocityY = Value(Value::Random, -1, 3);
        e->mass = Value(Value::Random, 0.5f, 3);
        auto* gravity = new LinearForce;
        gravity->forceY = Value(-9.8f);
        gravity->forceZ = Value(1.5f);
        auto* drag = new DragForce;
        drag->amount = Value(0.3f);
        auto* swirl = new Vortex;
        swirl->centre = {0.5f, -1, 2};
        swirl->axis = {0.3f, 1, -0.2f};
        swirl->rotation = Value(1.7f);
        e->addAffector(gravity);
        e->addAffector(drag);
        e->addAffector(swirl);
        Rig rig({e}, 1000);
        rig.instance.setThreadCount(workers);
        lumtar::srand(11);
        Particle source;
        e->trigger(rig.instance, source);
        ASSERT_EQ(rig.live(), 601u);
        std::vector<Particle>& pool = rig.instance.getPool();
        const std::vector<uint32_t>& live = rig.instance.getEmitterStates()[0].live;
        for (size_t j = 0; j < live.size(); ++j) {
            if (j % 3 == 1) pool[live[j]].enableMask &= ~enableBit(*gravity);
            if (j % 7 == 2) pool[live[j]].enableMask &= ~enableBit(*swirl);
        }
        const float dt = 0.05f;
        rig.instance.update(dt);
        std::vector<Particle> expected = pool;
        for (uint32_t i : live) {
            Particle& p = expected[i];
            for (Affector* affector : e->affectors)
                if (switchedOn(p, enableBit(*affector))) affector->apply(rig.instance, p, dt);
            p.position += p.velocity * dt;
        }
        for (int t = 0; t < workers; ++t) rig.instance.updateParticles(t, workers, dt, Matrix());
        for (uint32_t i : live) {
            ASSERT_EQ(std::memcmp(&pool[i].position, &expected[i].position, sizeof(vec3)), 0)
                << "particle " << i;
            ASSERT_EQ(std::memcmp(&pool[i].velocity, &expected[i].velocity, sizeof(vec3)), 0)
                << "particle " << i;
        }
    }
}
