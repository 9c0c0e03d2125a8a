// Particle stepping: a 100,000-particle system with three affectors (force, drag, vortex) run by
// the particle manager on one thread and on 2 and 4 workers, against a plain struct-of-arrays
// loop doing the same arithmetic. Items are particles updated. A frame without particles shows
// what the serial step and the barriers cost on their own.
#include "lumtar/particles/affector.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/instance.h"
#include "lumtar/particles/system.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

constexpr int Count = 100000;
constexpr float Dt = 1.0f / 60;

using namespace particle;

class BenchInstance : public Instance {
public:
    using Instance::Instance;
    Matrix getTransform() const override { return {}; }
    void updateGeometry() override {}
};

struct Scene {
    System system;
    BenchInstance instance{&system};
    Manager manager;

    explicit Scene(int workers) {
        system.setPoolSize(Count);
        auto* e = new BoxEmitter;
        e->size = {10, 10, 10};
        e->start = false;
        e->limit = Count;
        e->count = Count;
        e->life = Value(1e9f);
        auto* force = new LinearForce;
        force->forceY = Value(-9.8f);
        auto* drag = new DragForce;
        auto* vortex = new Vortex;
        vortex->rotation = Value(0.5f);
        e->addAffector(force);
        e->addAffector(drag);
        e->addAffector(vortex);
        system.addEmitter(e);
        if (workers > 0) manager.start(workers);
        manager.addInstance(&instance, true);
        Particle source;
        e->trigger(instance, source);
    }
};

void ParticleManager(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    if (scene.instance.getLiveCount() != size_t(Count)) state.SkipWithError("the pool did not fill");
    for (auto _ : state) scene.manager.update(Dt, Matrix());
    // The peer's loop is the arithmetic of the block step, so the figure compares only that.
    if (scene.instance.getBlockSteppedCount() != size_t(Count))
        state.SkipWithError("the particles were not stepped in blocks");
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(ParticleManager)
    ->Arg(0)
    ->Arg(2)
    ->Arg(4)
    ->ArgName("workers")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What a frame costs beyond the particles: the serial step and the two barrier passes.
void ManagerFrameWithoutParticles(benchmark::State& state) {
    System system;
    BenchInstance instance{&system};
    Manager manager;
    if (state.range(0) > 0) manager.start(int(state.range(0)));
    manager.addInstance(&instance, true);
    for (auto _ : state) manager.update(Dt, Matrix());
}
BENCHMARK(ManagerFrameWithoutParticles)->Arg(0)->Arg(2)->Arg(4)->ArgName("workers")->UseRealTime();

// The same three affectors and the move, over arrays of floats.
void PlainStructOfArrays(benchmark::State& state) {
    std::vector<float> px(Count), py(Count), pz(Count), vx(Count), vy(Count), vz(Count), mass(Count, 1.0f),
        death(Count, 1e9f);
    for (int i = 0; i < Count; ++i) {
        px[size_t(i)] = float(i % 100) * 0.1f - 5;
        py[size_t(i)] = float(i / 100 % 100) * 0.1f - 5;
        pz[size_t(i)] = float(i / 10000) - 5;
    }
    float time = 0;
    size_t dead = 0;
    for (auto _ : state) {
        time += Dt;
        const float k = 0.1f, force = -9.8f, omega = 0.5f;
        const float half = omega * Dt * 0.5f, c = std::cos(half), s = std::sin(half);
        // Rotation about y by omega x dt as a quaternion (c, 0, s, 0) applied to a vector.
        auto rotate = [&](float& x, float& y, float& z) {
            float ux = 0, uy = s, uz = 0;
            float tx = 2 * (uy * z - uz * y), ty = 2 * (uz * x - ux * z), tz = 2 * (ux * y - uy * x);
            float nx = x + c * tx + (uy * tz - uz * ty), ny = y + c * ty + (uz * tx - ux * tz),
                  nz = z + c * tz + (ux * ty - uy * tx);
            x = nx, y = ny, z = nz;
        };
        for (size_t i = 0; i < size_t(Count); ++i) {
            vy[i] += force * Dt / mass[i];
            vx[i] -= vx[i] * k * Dt;
            vy[i] -= vy[i] * k * Dt;
            vz[i] -= vz[i] * k * Dt;
            rotate(px[i], py[i], pz[i]);
            rotate(vx[i], vy[i], vz[i]);
            px[i] += vx[i] * Dt;
            py[i] += vy[i] * Dt;
            pz[i] += vz[i] * Dt;
            dead += time > death[i];
        }
        benchmark::DoNotOptimize(px.data());
        benchmark::DoNotOptimize(dead);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(PlainStructOfArrays)->Unit(benchmark::kMillisecond);

} // namespace
