#pragma once
// Shared pieces of the particle tests: an instance with a settable transform and velocity that
// records its geometry updates, and a system built in code.

#include "lumtar/particles/affector.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/instance.h"
#include "lumtar/particles/renderdata.h"
#include "lumtar/particles/system.h"

#include <gtest/gtest.h>

namespace particle::test {

class TestInstance : public Instance {
public:
    using Instance::Instance;
    Matrix getTransform() const override { return transform; }
    vec3 getVelocity() const override { return velocity; }
    void updateGeometry() override { ++geometryUpdates; }

    Matrix transform;
    vec3 velocity;
    int geometryUpdates = 0;
};

// A system of the given emitters (owned by it) and a reset, emitting instance of it.
struct Rig {
    System system;
    TestInstance instance{&system};
    explicit Rig(std::vector<Emitter*> emitters, int pool = 500) {
        system.setPoolSize(pool);
        for (Emitter* e : emitters) system.addEmitter(e);
        instance.reset();
        instance.setEmitting(true);
    }
    size_t live(int e = 0) const { return instance.getEmitterStates()[size_t(e)].live.size(); }
    // One update with the particle step, as the manager runs it without workers.
    void step(float dt) {
        instance.update(dt);
        instance.updateParticles(0, 1, dt, Matrix());
    }
};

// Two emitters that do not start on their own: a particle of the first (life 100) fires a once
// timer at age 0.3 that triggers one particle of the second.
inline std::vector<Emitter*> onceTimerPair() {
    auto* source = new PointEmitter;
    source->start = false;
    source->life = Value(100);
    auto* target = new PointEmitter;
    target->start = false;
    target->life = Value(100);
    auto* timer = new Event(Event::Timer);
    timer->time = 0.3f;
    timer->once = true;
    timer->target = target;
    source->addEvent(timer);
    return {source, target};
}

inline void expectNear(const vec3& a, const vec3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The live particles of emitter e.
inline std::vector<const Particle*> liveParticles(const Instance& instance, int e) {
    std::vector<const Particle*> result;
    for (uint32_t i : instance.getEmitterStates()[size_t(e)].live) result.push_back(&instance.getPool()[i]);
    return result;
}

} // namespace particle::test
