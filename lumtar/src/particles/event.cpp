// Events: performing an effect on a target, and the timer test.
#include "lumtar/particles/event.h"

#include "lumtar/particles/emitter.h"
#include "lumtar/particles/instance.h"

#include <cmath>

namespace particle {

const char* Event::typeName() const {
    switch (kind) {
    case Spawn:
        return "Spawn";
    case Death:
        return "Death";
    case Timer:
        return "Timer";
    default:
        return "Event";
    }
}

void applyEvent(Emitter&, Instance& instance, Event& event, Particle& p) {
    Object* target = event.target;
    if (!target) return;
    if (event.effect == Event::Trigger) {
        target->trigger(instance, p);
        return;
    }
    if (event.effect < Event::Enable || event.effect > Event::Toggle) return;

    if (target->index >= 0) {
        // An emitter, by its position in the system: its continuous emission in this instance.
        const auto& states = instance.getEmitterStates();
        if (size_t(target->index) >= states.size() || states[size_t(target->index)].emitter != target) return;
        bool& enabled = instance.getEmitterState(target->index).enabled;
        enabled = event.effect == Event::Enable ? true : event.effect == Event::Disable ? false : !enabled;
        return;
    }
    // An affector or event: its bit in this particle's enable mask. Without a bit (-1) there is
    // nothing to switch.
    uint32_t bit = enableBit(*target);
    if (event.effect == Event::Enable)
        p.enableMask |= bit;
    else if (event.effect == Event::Disable)
        p.enableMask &= ~bit;
    else
        p.enableMask ^= bit;
}

bool timerDue(const Event& event, float age, float dt) {
    float period = event.time;
    if (!(period > 0)) return false; // a time of 0 never fires
    float c = age;
    if (!event.once) c -= period * std::floor(c / period);
    return c < period && period <= c + dt;
}

} // namespace particle
