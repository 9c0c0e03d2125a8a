#include "fixture.h"
#include "support/capture.h"

#include <algorithm>
#include <cstring>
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

// The workers step runs of neighbouring live positions; they must leave exactly what the
// interleaved slices leave: the same records, every live list in the same order (deaths and
// timer events performed in slice order) and the same vertices.
TEST(ManagerThreads, WorkerRunsLeaveWhatInterleavedSlicesLeave) {
    for (int workers : {2, 3, 4}) {
        SCOPED_TRACE(workers);
        DeterministicSystem a, b;
        TestInstance threaded(&a.system), sliced(&b.system);
        Manager manager;
        manager.start(workers);
        manager.addInstance(&threaded, true);
        sliced.reset();
        sliced.setThreadCount(workers);
        sliced.setEmitting(true);
        Matrix camera = Matrix::translation({1, 2, 3});
        size_t mostLive = 0;
        for (int frame = 0; frame < 300; ++frame) {
            float dt = frame % 50 == 49 ? 0.0f : 1.0f / 60;
            manager.update(dt, camera);
            sliced.update(dt);
            for (int t = 0; t < workers; ++t) sliced.updateParticles(t, workers, dt, camera);
            mostLive = std::max(mostLive, threaded.getEmitterStates()[0].live.size());
        }
        EXPECT_GT(mostLive, size_t(16 * workers)); // every worker had a run of its own

        for (size_t e = 0; e < sliced.getEmitterStates().size(); ++e)
            EXPECT_EQ(threaded.getEmitterStates()[e].live, sliced.getEmitterStates()[e].live) << e;
        ASSERT_EQ(threaded.getPool().size(), sliced.getPool().size());
        EXPECT_EQ(std::memcmp(threaded.getPool().data(), sliced.getPool().data(),
                              sliced.getPool().size() * sizeof(Particle)),
                  0);
        for (size_t i = 0; i < sliced.getRenderBuffers().size(); ++i) {
            const RenderBuffer& x = threaded.getRenderBuffers()[i];
            const RenderBuffer& y = sliced.getRenderBuffers()[i];
            ASSERT_EQ(x.count, y.count) << i;
            size_t bytes = y.count * y.renderData->particleSize();
            EXPECT_EQ(std::memcmp(x.vertices(), y.vertices(), bytes), 0) << i;
        }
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
