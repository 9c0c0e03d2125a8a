// Emitters: particle creation, continuous emission, the five shapes and the enable bits of the
// affectors and events an emitter holds.
#include "lumtar/particles/emitter.h"

#include "lumtar/particles/affector.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/instance.h"
#include "lumtar/particles/renderdata.h"
#include "lumtar/particles/system.h"
#include "lumtar/core/random.h"

#include <algorithm>
#include <cmath>

namespace particle {

namespace {
constexpr float DegreesToRadians = 3.14159265359f / 180.0f;
constexpr float TwoPi = 6.28318530717f;
// Spawn events that trigger emitters nest spawns; past this depth the inner spawns are dropped,
// so a system whose Spawn event triggers its own emitter cannot recurse without end.
constexpr int MaxSpawnDepth = 16;

template <typename T> void eraseKeepingOrder(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

// A point drawn uniformly inside the unit ball by rejection. The draws are bounded; the last
// candidate, scaled into the ball, stands in when every one missed (which the odds make never).
vec3 randomInUnitBall() {
    vec3 point;
    for (int attempt = 0; attempt < 64; ++attempt) {
        point = {2 * randomFraction() - 1, 2 * randomFraction() - 1, 2 * randomFraction() - 1};
        if (lumtar::dot(point, point) <= 1) return point;
    }
    return point * 0.5f;
}
} // namespace

float randomFraction() { return float(lumtar::rand()) / float(lumtar::RandMax); }

// ---- Particles ---------------------------------------------------------------------------

Particle* Emitter::spawnParticle(Instance& instance, const vec3& position, const Quaternion& rotation,
                                 const vec3& velocity, float t, float offset) {
    if (instance.spawnDepth >= MaxSpawnDepth) return nullptr;
    Particle* p = instance.allocParticle(*this);
    if (!p) return nullptr;
    p->position = position;
    p->rotation = rotation;
    p->velocity = velocity * inheritVelocity;
    float s = scale.evaluate(t);
    p->scale = {s, s, s};
    p->birth = instance.getTime() + offset;
    p->death = p->birth + life.evaluate(t);
    p->mass = mass.evaluate(t);
    p->colour = colour.evaluate(t);
    p->enableMask = enableMask;
    spawn(*p, instance.getTransform(), t);

    ++instance.spawnDepth;
    for (Event* event : eventsByKind[Event::Spawn]) applyEvent(*this, instance, *event, *p);
    --instance.spawnDepth;
    return p;
}

void Emitter::trigger(Instance& instance, Particle& source) {
    // The source may be a pool entry that a spawn below reuses: work from a copy.
    const Particle s = source;
    const float t = instance.getTime() - s.birth;
    size_t attempts = instance.spawnBudget(count);
    for (size_t i = 0; i < attempts && instance.hasRoomFor(*this); ++i)
        spawnParticle(instance, s.position, s.rotation, s.velocity, t, 0);
}

void Emitter::emit(Instance& instance, float dt) {
    Instance::EmitterState& state = instance.getEmitterState(index);
    state.accumulator += dt;
    float r = rate.evaluate(instance.getTime());
    if (!(r > 0)) return; // also NaN: nothing is emitted and the accumulator keeps its time

    // More steps than the pool holds cannot all succeed in one update, so an enormous or
    // infinite rate is capped there and the accumulated time is used up.
    const float maxSteps = float(instance.getPool().size());
    float steps = state.accumulator * r;
    int64_t n;
    if (!(steps < maxSteps)) {
        n = int64_t(maxSteps);
        state.accumulator = 0;
    } else {
        n = int64_t(steps);
        state.accumulator -= float(n) / r;
    }
    if (n <= 0 || count <= 0) return;

    const Matrix transform = instance.getTransform();
    const vec3 position = transform.getTranslation();
    const Quaternion rotation = rotationOf(transform);
    const vec3 velocity = instance.getVelocity();
    const float time = instance.getTime();
    size_t attempts = instance.spawnBudget(n * int64_t(count));
    for (int64_t k = 0; k < n; ++k) {
        float offset = -float(k) / r;
        for (int32_t i = 0; i < count; ++i) {
            if (attempts == 0 || !instance.hasRoomFor(*this)) return;
            --attempts;
            spawnParticle(instance, position, rotation, velocity, time, offset);
        }
    }
}

// ---- Children ----------------------------------------------------------------------------

void Emitter::addAffector(Affector* affector) {
    affectors.push_back(affector);
    refreshBits();
}

void Emitter::removeAffector(Affector* affector) { eraseKeepingOrder(affectors, affector); }

void Emitter::addEvent(Event* event) {
    if (event->kind >= 0 && event->kind < 5) eventsByKind[event->kind].push_back(event);
    events.push_back(event);
    refreshBits();
}

void Emitter::removeEvent(Event* event) {
    if (event->kind >= 0 && event->kind < 5) eraseKeepingOrder(eventsByKind[event->kind], event);
    eraseKeepingOrder(events, event);
}

void Emitter::refreshBits() {
    uint32_t used = 0;
    for (Affector* a : affectors) used |= enableBit(*a);
    for (Event* e : events) used |= enableBit(*e);
    // Pending objects take the lowest free bits of 0 to 30; past 31 of them there is none left,
    // and those keep -1: they are never gated and never switched per particle.
    auto assign = [&](Object& o) {
        if (o.index != -1) return;
        for (uint32_t bit = 0; bit < 31; ++bit)
            if (!(used & (1u << bit))) {
                used |= 1u << bit;
                o.index = int32_t((1u << bit) | 0x80000000u);
                return;
            }
    };
    for (Affector* a : affectors) assign(*a);
    for (Event* e : events) assign(*e);

    enableMask = 0;
    for (Affector* a : affectors)
        if (a->enabled) enableMask |= enableBit(*a);
    for (Event* e : events)
        if (e->enabled) enableMask |= enableBit(*e);
}

void Emitter::setRenderData(RenderData* data) {
    if (data == renderData) return;
    RenderData* old = renderData;
    renderData = data;
    if (owner) {
        if (data) owner->addRenderData(data);
        if (old && old->owner == owner) owner->releaseRenderData(old);
    }
}

// ---- Shapes ------------------------------------------------------------------------------

void PointEmitter::spawn(Particle& p, const Matrix&, float t) {
    if (velocity.evaluate(t) == 0) return;
    vec3 d = lumtar::rotate(p.rotation, {0, 1, 0});
    float a = cone.evaluate(t) * DegreesToRadians;
    if (a != 0) {
        vec3 axis = lumtar::rotate(p.rotation, {1, 0, 0});
        axis = lumtar::rotate(rotationAbout(d, randomFraction() * TwoPi), axis);
        d = lumtar::rotate(rotationAbout(axis, a), d);
    }
    p.velocity += d * velocity.evaluate(t);
}

void SphereEmitter::spawn(Particle& p, const Matrix& transform, float t) {
    PointEmitter::spawn(p, transform, t);
    float rho = radius.evaluate(t);
    if (rho != 0) p.position += randomInUnitBall() * rho;
}

void SphereSurfaceEmitter::spawn(Particle& p, const Matrix&, float t) {
    float rho = radius.evaluate(t);
    p.position += lumtar::normalise(randomInUnitBall()) * rho;
    float s = velocity.evaluate(t);
    p.velocity += vec3{s, s, s};
}

void BoxEmitter::spawn(Particle& p, const Matrix&, float t) {
    float fx = randomFraction();
    float fy = randomFraction();
    float fz = randomFraction();
    vec3 offset{fx * size.x - size.x / 2, fy * size.y - size.y / 2, fz * size.z - size.z / 2};
    p.position += lumtar::rotate(p.rotation, offset);
    vec3 v{velocityX.evaluate(t), velocityY.evaluate(t), velocityZ.evaluate(t)};
    p.velocity += lumtar::rotate(p.rotation, v);
}

void RingEmitter::spawn(Particle& p, const Matrix&, float t) {
    float rho = radius.evaluate(t);
    float theta = sequence.evaluate(t);
    vec3 radial{std::sin(theta), 0, std::cos(theta)};
    p.position += lumtar::rotate(p.rotation, radial) * rho;
    float s = velocity.evaluate(t);
    if (s == 0) return;
    float b = tangent.evaluate(t);
    vec3 direction{std::cos(theta), 0, -std::sin(theta)};
    vec3 local;
    if (std::fabs(b) >= 1) {
        local = direction * s;
    } else {
        float e = angle.evaluate(t) * DegreesToRadians;
        vec3 outward = lumtar::rotate(rotationAbout(direction, e), radial);
        local = direction * s * b + outward * (1 - b) * s;
    }
    p.velocity += lumtar::rotate(p.rotation, local);
}

} // namespace particle
