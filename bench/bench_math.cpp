// Matrix product, inverse and matrix x vector against glm on the same random inputs. Each
// benchmark works through a batch of 1024 inputs so that the compiler cannot fold the work away.

#include "lumtar/core/math.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <random>
#include <vector>

namespace {

// Every benchmark handles this many inputs per iteration; SetItemsProcessed multiplies by it, so
// the items rate counts single operations, not batches.
constexpr size_t Batch = 1024;

// Parallel arrays indexed alike: a[i] and b[i] are lumtar matrices, ga[i] and gb[i] glm matrices
// built from the same 16 floats, and v[i] and gv[i] the same vector in each library.
struct Inputs {
    std::vector<lumtar::Matrix> a, b;
    std::vector<glm::mat4> ga, gb;
    std::vector<lumtar::vec4> v;
    std::vector<glm::vec4> gv;
    Inputs() {
        // A fixed seed gives every run and both libraries the same numbers, each drawn uniformly
        // from [-2, 2).
        std::mt19937 engine(42);
        std::uniform_real_distribution<float> uniform(-2, 2);
        for (size_t i = 0; i < Batch; ++i) {
            lumtar::Matrix m, n;
            for (int k = 0; k < 16; ++k) {
                m[k] = uniform(engine);
                n[k] = uniform(engine);
            }
            a.push_back(m);
            b.push_back(n);
            // make_mat4 copies the 16 floats in order into glm's column-major storage, so float k
            // lands in column k / 4, row k % 4.
            ga.push_back(glm::make_mat4(m.m));
            gb.push_back(glm::make_mat4(n.m));
            // w is 1, so the vector is transformed as a point.
            lumtar::vec4 x(uniform(engine), uniform(engine), uniform(engine), 1);
            v.push_back(x);
            gv.push_back(glm::vec4(x.x, x.y, x.z, x.w));
        }
    }
};

// A function-local static, built on the first call (before any timed loop) and then shared by all
// six benchmarks.
const Inputs& inputs() {
    static Inputs in;
    return in;
}

void MultiplyLumtar(benchmark::State& state) {
    const Inputs& in = inputs();
    // Allocated before the loop so that allocation is not timed.
    std::vector<lumtar::Matrix> out(Batch);
    for (auto _ : state) {
        for (size_t i = 0; i < Batch; ++i) lumtar::multiplyMatrices(in.a[i], in.b[i], out[i]);
        // Together these make the stores into out observable, so the compiler keeps the whole
        // batch of work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * Batch));
}

void MultiplyGlm(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<glm::mat4> out(Batch);
    for (auto _ : state) {
        for (size_t i = 0; i < Batch; ++i) out[i] = in.ga[i] * in.gb[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * Batch));
}

void InverseLumtar(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<lumtar::Matrix> out(Batch);
    for (auto _ : state) {
        for (size_t i = 0; i < Batch; ++i) lumtar::invertMatrix(in.a[i], out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * Batch));
}

void InverseGlm(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<glm::mat4> out(Batch);
    for (auto _ : state) {
        // The same matrices as InverseLumtar, in their glm form.
        for (size_t i = 0; i < Batch; ++i) out[i] = glm::inverse(in.ga[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * Batch));
}

void TransformLumtar(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<lumtar::vec4> out(Batch);
    for (auto _ : state) {
        for (size_t i = 0; i < Batch; ++i) out[i] = lumtar::transformVector(in.a[i], in.v[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * Batch));
}

void TransformGlm(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<glm::vec4> out(Batch);
    for (auto _ : state) {
        // glm's matrix times vector, the counterpart of transformVector above.
        for (size_t i = 0; i < Batch; ++i) out[i] = in.ga[i] * in.gv[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * Batch));
}

} // namespace

BENCHMARK(MultiplyLumtar);
BENCHMARK(MultiplyGlm);
BENCHMARK(InverseLumtar);
BENCHMARK(InverseGlm);
BENCHMARK(TransformLumtar);
BENCHMARK(TransformGlm);
