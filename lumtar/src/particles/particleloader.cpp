// The particle loader and the set-up step that installs it.
#include "lumtar/particles/particleloader.h"

#include "lumtar/core/file.h"
#include "lumtar/particles/definition.h"
#include "lumtar/particles/system.h"
#include "lumtar/resource/resources.h"
#include "lumtar/script/expression.h"
#include "lumtar/script/variable.h"

#include <cstdio>

namespace lumtar {

// Returns null when the file cannot be opened. Otherwise it registers the particle types, runs the
// script into a fresh globals variable and builds the system from its "system" member. That member
// gives null when it has no emitters.
particle::System* ParticleLoader::load(const char* name, ResourceManager<particle::System>*) {
    const File file = resources->openFile(name);
    if (!file.data) {
        std::printf("ParticleLoader: File not found %s\n", name);
        return nullptr;
    }
    particle::registerTypes();
    script::Block* script = nullptr;
    script::parseScript(script, file.data);
    script::Variable globals;
    script::runScript(script, globals);
    particle::System* system = particle::loadSystem(globals.getOrCreateMember("system"));
    // The parsed script is freed only after loadSystem has finished reading from globals.
    script::deleteScript(script);
    return system;
}

// Deletes a system that load returned.
void ParticleLoader::destroy(particle::System* system) { delete system; }

namespace {

// Registered during static initialisation; when the setup runs, it gives the particle system
// manager a loader bound to that Resources object.
[[maybe_unused]] const bool installed = registerResourceSetup(ParticleLoaderSetup, [](Resources& resources) {
    resources.particleSystems.setLoader(new ParticleLoader(&resources));
});

} // namespace

} // namespace lumtar
