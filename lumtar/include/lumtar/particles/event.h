#pragma once
// Events: reactions to what happens to an emitter's particles (spawned, dying, reaching an age)
// that perform an effect on a target emitter, affector or event.

#include "lumtar/particles/particle.h"

namespace particle {

class Emitter;

class Event : public Object {
public:
    enum Kind : int32_t { Spawn = 0, Death = 1, Timer = 4 };
    enum Effect : int32_t { Trigger = 0, Enable = 1, Disable = 2, Toggle = 3 };

    explicit Event(int32_t kind) : kind(kind) {}
    const char* typeName() const override;

    Object* target = nullptr;
    int32_t effect = Trigger;
    float time = 1.0f; // Timer: seconds
    bool once = false; // Timer: fire only at the first period
    bool enabled = true;
    int32_t kind;
};

// Performs the event's effect for particle p of emitter's particles in instance.
void applyEvent(Emitter& emitter, Instance& instance, Event& event, Particle& p);

// Whether a Timer event fires for a particle of age `age` (at the end of this step) in a step
// of dt seconds.
bool timerDue(const Event& event, float age, float dt);

} // namespace particle
