#include "fixture.h"
#include "support/capture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>

using namespace particle;
using particle::test::TestInstance;

namespace {

// A system that draws no random numbers: two streams, forces, drag and a vortex, deaths that
// burst into a second emitter and a timer that triggers a third.
struct DeterministicSystem {
    System system;
    DeterministicSystem() {
        system.setPoolSize(100000); // the allocation cursor never wraps in these runs
        auto* stream = new PointEmitter;
        stream->rate = Value(60);
        stream->velocity = Value(2);
        stream->life = Value(Value::Mapped, 0.5f, 1.5f); // dies at different ages over time
        auto* gravity = new LinearForce;
        gravity->forceY = Value(-9.8f);
        auto* drag = new DragForce;
        stream->addAffector(gravity);
        stream->addAffector(drag);
        stream->setRenderData(new SpriteRenderer);

        auto* sparks = new PointEmitter;
        sparks->start = false;
        sparks->count = 3;
        sparks->velocity = Value(1);
        sparks->life = Value(0.4f);
        auto* swirl = new Vortex;
        swirl->rotation = Value(2);
        sparks->addAffector(swirl);
        sparks->addAffector(gravity);
        sparks->setRenderData(stream->getRenderData());
        auto* death = new Event(Event::Death);
        death->target = sparks;
        stream->addEvent(death);

        auto* puffs = new PointEmitter;
        puffs->start = false;
        puffs->life = Value(0.3f);
        puffs->setRenderData(new InstanceRenderer);
        auto* timer = new Event(Event::Timer);
        timer->time = 0.25f;
        timer->target = puffs;
        sparks->addEvent(timer);

        system.addEmitter(stream);
        system.addEmitter(sparks);
        system.addEmitter(puffs);
    }
};

using Record = std::tuple<int, float, float, float, float, float, float, float, float, uint32_t>;

// The live particles of every emitter, in an order that does not depend on which thread found
// which death first.
std::vector<Record> snapshot(const Instance& instance) {
    std::vector<Record> records;
    for (size_t e = 0; e < instance.getEmitterStates().size(); ++e)
        for (uint32_t i : instance.getEmitterStates()[e].live) {
            const Particle& p = instance.getPool()[i];
            records.emplace_back(int(e), p.birth, p.death, p.position.x, p.position.y, p.position.z,
                                 p.velocity.x, p.velocity.y, p.velocity.z, p.colour);
        }
    std::sort(records.begin(), records.end());
    return records;
}

std::vector<std::vector<Record>> run(int workers, int frames) {
    DeterministicSystem a, b;
    TestInstance first(&a.system), second(&b.system);
    second.transform = Matrix::translation({5, 0, 0});
    Manager manager;
    if (workers > 0) manager.start(workers);
    manager.addInstance(&first, true);
    manager.addInstance(&second, true);
    Matrix camera;
    for (int frame = 0; frame < frames; ++frame) manager.update(frame % 50 == 49 ? 0.0f : 1.0f / 60, camera);
    std::vector<std::vector<Record>> result = {snapshot(first), snapshot(second)};
    EXPECT_EQ(manager.getParticleCount(), result[0].size() + result[1].size());
    EXPECT_EQ(first.geometryUpdates, frames);
    return result;
}

} // namespace

TEST(ManagerThreads, WorkersGiveTheSameParticlesAsOneThread) {
    std::vector<std::vector<Record>> serial = run(0, 300);
    ASSERT_GT(serial[0].size(), 50u);
    for (int workers = 1; workers <= 4; ++workers) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(run(workers, 300), serial);
    }
}

TEST(ManagerThreads, StartStopRestartAndDestroyWhileThreaded) {
    lumtar::test::CaptureStdout capture;
    {
        DeterministicSystem d;
        TestInstance instance(&d.system);
        Manager manager;
        manager.addInstance(&instance, true);
        manager.start(2);
        for (int i = 0; i < 20; ++i) manager.update(1.0f / 60, Matrix());
        EXPECT_EQ(instance.getThreadCount(), 2);
        manager.stop();
        EXPECT_FALSE(manager.isThreaded());
        EXPECT_EQ(instance.getThreadCount(), 1);
        manager.update(1.0f / 60, Matrix());
        manager.start(3);
        {
            DeterministicSystem other;
            TestInstance late(&other.system);
            manager.addInstance(&late, true); // added between frames
            EXPECT_EQ(late.getThreadCount(), 3);
            for (int i = 0; i < 20; ++i) manager.update(1.0f / 60, Matrix());
            manager.removeInstance(&late);
        }
        manager.start(1);
        for (int i = 0; i < 10; ++i) manager.update(1.0f / 60, Matrix());
        manager.start(4);
        manager.update(1.0f / 60, Matrix());
    } // the manager is destroyed while threaded, then the instance
    EXPECT_EQ(capture.stop(), "");
}

TEST(ManagerThreads, BarrierHoldsOverThousandsOfRounds) {
    System system;
    auto* e = new PointEmitter;
    e->rate = Value(200);
    e->life = Value(0.1f);
    system.addEmitter(e);
    TestInstance instance(&system);
    Manager manager;
    manager.addInstance(&instance, true);
    manager.start(4);
    for (int i = 0; i < 5000; ++i) manager.update(0.01f, Matrix());
    EXPECT_EQ(instance.geometryUpdates, 5000);
    EXPECT_LE(instance.getLiveCount(), 25u);
    manager.stop();
}
