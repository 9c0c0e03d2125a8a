#pragma once
// The particle systems manager's loader: ".pt" particle files found through the file index, run
// as scripts whose global member "system" describes the system.

#include "lumtar/resource/resourcemanager.h"

namespace particle {
class System;
}

namespace lumtar {

class Resources;

class ParticleLoader : public ResourceLoader<particle::System> {
public:
    explicit ParticleLoader(Resources* resources) : resources(resources) {}
    // Prints "ParticleLoader: File not found <name>" for a file the index does not hold; null
    // too for a file that describes no system.
    particle::System* load(const char* name, ResourceManager<particle::System>* manager) override;
    void destroy(particle::System* system) override;

private:
    Resources* resources;
};

} // namespace lumtar
