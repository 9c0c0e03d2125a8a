// Loads arbitrary text as a ".pt" particle file through the resource system's particle loader, as
// the game and the particle editor load one (fuzz_script covers the script layer alone), then
// steps an instance of the system it made for a second of updates. Seeds: fuzz/seeds/particlefile/
// (the data pack has no particle files).

// A particle file is a script, and values that hold themselves ("a = {} a.b = a") are never freed,
// by design of the script's reference counts: what such a file leaks is script values, allocated
// in script::Variable. Leaks of anything else the loader makes are still found.
#define FUZZ_LEAK_SUPPRESSIONS "leak:script::Variable::\n"

#include "lumtar/core/math.h"
#include "lumtar/particles/instance.h"
#include "lumtar/particles/system.h"
#include "lumtar/resource/resources.h"
#include "offscreen.h"
#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

class StillInstance : public particle::Instance {
public:
    using Instance::Instance;
    lumtar::Matrix getTransform() const override { return {}; }
    void updateGeometry() override {}
};

// Pools of a million particles load, but stepping them takes seconds here and finds nothing new.
constexpr int32_t MaxSteppedPool = 1 << 16;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The loader reports every bad part on standard output; keep the fuzzer's own output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    // Render data names materials, which the loader may compile.
    offscreenGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file index reads a folder's names when it is added: the file is written first.
    static const ScratchFolder folder("fuzz_particlefile");
    {
        std::ofstream out(folder.file("fuzz.pt"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
    }
    lumtar::Resources resources;
    resources.addPath(folder.path.c_str(), true, nullptr);
    particle::System* system = resources.particleSystems.get("fuzz.pt");
    if (!system || system->getPoolSize() > MaxSteppedPool) return 0;

    StillInstance instance(system);
    instance.reset();
    instance.setEmitting(true);
    instance.burst();
    for (int i = 0; i < 10; ++i) {
        instance.update(0.1f);
        instance.updateParticles(0, 1, 0.1f, lumtar::Matrix());
    }
    return 0;
}
