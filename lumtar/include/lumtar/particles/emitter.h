#pragma once
// Emitters: what creates particles, continuously at a rate while an instance emits and in bursts
// of `count` when an event triggers them, and places them by shape (point, sphere, sphere
// surface, box, ring). An emitter also holds the affectors that change its particles, the events
// that react to them and the render data that draws them.

#include "lumtar/particles/particle.h"
#include "lumtar/particles/value.h"

#include <vector>

namespace particle {

class Affector;
class Event;
class RenderData;

class Emitter : public Object {
public:
    ~Emitter() override = default; // the affectors, events and render data are not its own

    void trigger(Instance& instance, Particle& source) override;
    // Places a new particle and adds velocity by shape; transform is the instance's.
    virtual void spawn(Particle& p, const Matrix& transform, float t) = 0;

    // Makes one particle from the emitter's properties; null when the instance has no room.
    Particle* spawnParticle(Instance& instance, const vec3& position, const Quaternion& rotation,
                            const vec3& velocity, float t, float offset);
    // Continuous emission for one update.
    void emit(Instance& instance, float dt);

    void addAffector(Affector* affector);
    void removeAffector(Affector* affector);
    void addEvent(Event* event);
    void removeEvent(Event* event);
    // Gives pending affectors and events free enable bits and recomputes the enable mask.
    void refreshBits();
    // Shares the render data; keeps the owning system's render data list in step.
    void setRenderData(RenderData* data);
    RenderData* getRenderData() const { return renderData; }

    bool eventOnly = false; // exists only as an event's target
    bool start = true;      // emits continuously from the start of an instance
    int32_t limit = 1000;   // most live particles of this emitter in one instance
    float inheritVelocity = 1.0f;
    int32_t count = 1; // particles per emission step and per trigger
    Value rate = 10;   // emission steps per second
    Value scale = 1;
    Value life = 1; // seconds
    Value mass = 1;
    Gradient colour;
    std::vector<Affector*> affectors;
    std::vector<Event*> events;
    std::vector<Event*> eventsByKind[5];
    uint32_t enableMask = 0; // initial enable mask of new particles

private:
    RenderData* renderData = nullptr;
};

class PointEmitter : public Emitter {
public:
    const char* typeName() const override { return "PointEmitter"; }
    void spawn(Particle& p, const Matrix& transform, float t) override;
    Value cone = 0;     // degrees
    Value velocity = 0; // speed
};

class SphereEmitter : public PointEmitter {
public:
    const char* typeName() const override { return "SphereEmitter"; }
    void spawn(Particle& p, const Matrix& transform, float t) override;
    Value radius = 1;
};

class SphereSurfaceEmitter : public Emitter {
public:
    const char* typeName() const override { return "SphereSurfaceEmitter"; }
    void spawn(Particle& p, const Matrix& transform, float t) override;
    Value radius = 1;
    Value velocity = 0;
};

class BoxEmitter : public Emitter {
public:
    const char* typeName() const override { return "BoxEmitter"; }
    void spawn(Particle& p, const Matrix& transform, float t) override;
    vec3 size{1, 1, 1};
    Value velocityX = 0, velocityY = 0, velocityZ = 0;
};

class RingEmitter : public Emitter {
public:
    const char* typeName() const override { return "RingEmitter"; }
    void spawn(Particle& p, const Matrix& transform, float t) override;
    Value radius = 1;
    Value angle = 0; // degrees
    Value tangent = 0;
    Value velocity = 0;
    Value sequence{Value::Random, -3.14f, 3.14f}; // radians
};

// A uniform fraction in [0, 1] from the engine's generator.
float randomFraction();

} // namespace particle
