#pragma once
// Particle system definitions and the particle file format.
//
// A system is one particle effect: its emitters, the render data they draw with, and the size of
// the particle pool of each running instance. Systems are stored as script text (".pt") whose
// global member "system" describes them; loadSystem turns that description into objects through
// the type registry and writeSystem writes a system back in the same form.

#include "lumtar/particles/particle.h"

#include <string>
#include <vector>

namespace script {
class Variable;
}

namespace particle {

class Emitter;
class RenderData;

class System : public Object {
public:
    System() = default;
    // Deletes the emitters and every affector, event and render data reachable from them.
    ~System() override;
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    void setPoolSize(int32_t size);
    int32_t getPoolSize() const { return poolSize; }

    void addEmitter(Emitter* emitter);
    void removeEmitter(Emitter* emitter);
    void addRenderData(RenderData* data);
    // Removes the render data from the list when no emitter of the system uses it any more.
    void releaseRenderData(RenderData* data);

    const std::vector<Emitter*>& getEmitters() const { return emitters; }
    const std::vector<RenderData*>& getRenderData() const { return renderData; }

    // Pools larger than this are clamped (with a message) so that a file cannot ask for
    // gigabytes per instance.
    static constexpr int32_t MaxPoolSize = 1 << 20;

private:
    std::vector<Emitter*> emitters;
    std::vector<RenderData*> renderData;
    int32_t poolSize = 500;
};

// A new system from the value of a particle file's "system" member; null when the description
// has no true "emitters" member.
System* loadSystem(const script::Variable& description);

// The particle file text of a system ("system = { ... }").
std::string writeSystem(const System& system);

} // namespace particle
