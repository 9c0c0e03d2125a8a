#include "fixture.h"
#include "support/capture.h"
#include "support/threadfailure.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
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

// Runs two instances for a number of frames; before each frame, workersBefore(frame) gives the
// worker count to switch to (0 stops the workers, -1 leaves them as they are). The particles of
// both instances after every frame.
template <typename F> std::vector<std::vector<Record>> runSwitching(int frames, F&& workersBefore) {
    DeterministicSystem a, b;
    TestInstance first(&a.system), second(&b.system);
    second.transform = Matrix::translation({5, 0, 0});
    Manager manager;
    manager.addInstance(&first, true);
    manager.addInstance(&second, true);
    Matrix camera;
    std::vector<std::vector<Record>> result;
    for (int frame = 0; frame < frames; ++frame) {
        int workers = workersBefore(frame);
        if (workers == 0) manager.stop();
        if (workers > 0) manager.start(workers);
        manager.update(frame % 50 == 49 ? 0.0f : 1.0f / 60, camera);
        result.push_back(snapshot(first));
        result.push_back(snapshot(second));
        EXPECT_EQ(manager.getParticleCount(), result[result.size() - 2].size() + result.back().size());
    }
    EXPECT_EQ(first.geometryUpdates, frames);
    return result;
}

// The particles of both instances after the last frame. Another worker count can leave other
// particles in between: a death found in one slice is skipped when a death before it in another
// slice moved a particle into its place, and it is found again in the next frame.
std::vector<std::vector<Record>> run(int workers, int frames) {
    auto all =
        runSwitching(frames, [workers](int frame) { return frame == 0 && workers > 0 ? workers : -1; });
    return {all.end() - 2, all.end()};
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

// Deaths and timer events found by the workers in one frame are performed in the next, whether
// or not the workers were stopped, restarted or changed in number between the two.
TEST(ManagerThreads, StoppingBetweenFramesLosesNothing) {
    struct Case {
        const char* name;
        int between; // workers after the first frame: 0 stops them, -1 leaves them
    } cases[] = {{"running on", -1}, {"stopped", 0}, {"restarted", 2}, {"three workers", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        particle::test::Rig rig(particle::test::onceTimerPair());
        Manager manager;
        manager.start(2);
        manager.addInstance(&rig.instance, true);
        Particle at;
        rig.system.getEmitters()[0]->trigger(rig.instance, at);
        manager.update(0.25f, Matrix()); // the timer is due at the end of this step
        if (c.between == 0) manager.stop();
        if (c.between > 0) {
            manager.stop();
            manager.start(c.between);
        }
        manager.update(0.25f, Matrix());
        EXPECT_EQ(rig.live(1), 1u);
    }

    // Every frame alike with and without the workers stopped and started again every few frames.
    auto steady = runSwitching(300, [](int frame) { return frame == 0 ? 2 : -1; });
    auto restarted = runSwitching(300, [](int frame) { return frame % 7 == 0 ? 2 : -1; });
    ASSERT_EQ(steady.size(), restarted.size());
    for (size_t i = 0; i < steady.size(); ++i) ASSERT_EQ(steady[i], restarted[i]) << "frame " << i / 2;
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
        EXPECT_EQ(instance.getThreadCount(), 2); // what the last workers found waits for the next frame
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

// Workers that cannot be started are left out: the manager steps everything itself, as it does
// without workers, and neither update nor stop waits for a worker that is not there.
TEST(ManagerThreads, WorkersThatCannotStartAreLeftOut) {
    DeterministicSystem a, b;
    TestInstance stepped(&a.system), reference(&b.system);
    Manager manager, serial;
    manager.addInstance(&stepped, true);
    serial.addInstance(&reference, true);
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            manager.update(1.0f / 60, Matrix());
            serial.update(1.0f / 60, Matrix());
            ASSERT_EQ(snapshot(stepped), snapshot(reference));
        }
    };
    {
        lumtar::test::ThreadCreationFails failing;
        lumtar::test::CaptureStdout capture;
        manager.start(3);
        EXPECT_EQ(capture.stop(),
                  "Failed to create thread\nFailed to create thread\nFailed to create thread\n"
                  "Particle Error: Only 0 of 3 worker threads started\n");
    }
    EXPECT_FALSE(manager.isThreaded());
    EXPECT_EQ(manager.getWorkerCount(), 0);
    frames(40);
    manager.stop();
    manager.start(3); // threads can be made again
    EXPECT_TRUE(manager.isThreaded());
    EXPECT_EQ(manager.getWorkerCount(), 3);
    for (int i = 0; i < 40; ++i) manager.update(1.0f / 60, Matrix());
    EXPECT_EQ(stepped.geometryUpdates, 80);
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
    // Frames far apart, as a game's are: the workers stop polling and sleep at the barrier.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        manager.update(0.01f, Matrix());
    }
    EXPECT_EQ(instance.geometryUpdates, 5020);
    manager.stop();
}
