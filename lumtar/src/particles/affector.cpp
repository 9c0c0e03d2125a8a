// Affectors: what each affector type does to one particle in one step.
#include "lumtar/particles/affector.h"

#include "lumtar/particles/instance.h"

#include <bit>
#include <cmath>

namespace particle {

namespace {
float age(const Instance& instance, const Particle& p) { return instance.getTime() - p.birth; }

// The rotation mapping the local x, y and z axes to the columns x, y and z.
Quaternion rotationFromAxes(const vec3& x, const vec3& y, const vec3& z) {
    Matrix m;
    m[0] = x.x, m[1] = x.y, m[2] = x.z;
    m[4] = y.x, m[5] = y.y, m[6] = y.z;
    m[8] = z.x, m[9] = z.y, m[10] = z.z;
    return rotationOf(m);
}
} // namespace

void Affector::trigger(Instance& instance, Particle& p) { apply(instance, p, 1.0f); }

namespace {
// Calls f(p) for every particle of the slice that has the bit on.
template <typename F> void forEach(const ParticleSlice& slice, uint32_t bit, F&& f) {
    for (size_t j = slice.begin; j < slice.end; j += slice.step) {
        Particle& p = slice.pool[slice.live[j]];
        if (switchedOn(p, bit)) f(p);
    }
}
bool constant(const Value& v) { return v.mode == Value::Constant; }
} // namespace

void Affector::applySlice(Instance& instance, const ParticleSlice& slice, uint32_t bit, float dt) {
    forEach(slice, bit, [&](Particle& p) { apply(instance, p, dt); });
}

void LinearForce::applySlice(Instance& instance, const ParticleSlice& slice, uint32_t bit, float dt) {
    if (!constant(forceX) || !constant(forceY) || !constant(forceZ))
        return Affector::applySlice(instance, slice, bit, dt);
    const vec3 step = vec3{forceX.max, forceY.max, forceZ.max} * dt;
    forEach(slice, bit, [&](Particle& p) { p.velocity += step / p.mass; });
}

void DragForce::applySlice(Instance& instance, const ParticleSlice& slice, uint32_t bit, float dt) {
    if (!constant(amount)) return Affector::applySlice(instance, slice, bit, dt);
    const float k = amount.max * dt;
    forEach(slice, bit, [&](Particle& p) { p.velocity -= p.velocity * k; });
}

void Vortex::applySlice(Instance& instance, const ParticleSlice& slice, uint32_t bit, float dt) {
    if (!constant(rotation)) return Affector::applySlice(instance, slice, bit, dt);
    const Quaternion r = rotationAbout(axis, rotation.max * dt);
    forEach(slice, bit, [&](Particle& p) {
        p.position = centre + lumtar::rotate(r, p.position - centre);
        p.velocity = lumtar::rotate(r, p.velocity);
    });
}

// ---- Blocks: the same arithmetic as apply, entry by entry, written so that it runs over several
// entries at once. A particle without the bit keeps its values.

namespace {
// All ones when entry i has the bit on (a bit of 0 is never off), else 0.
uint32_t on(const ParticleBlock& block, size_t i, uint32_t bit) {
    return 0u - uint32_t(((block.enableMask[i] & bit) | uint32_t(bit == 0)) != 0);
}

// The changed value where the mask is all ones, the kept one elsewhere, chosen bit by bit so that
// the loops have no branch.
void pick(float& target, uint32_t mask, float changed) {
    target = std::bit_cast<float>((std::bit_cast<uint32_t>(changed) & mask) |
                                  (std::bit_cast<uint32_t>(target) & ~mask));
}

// The mask of a block whose entries all have the bit on.
struct AllOn {};
void pick(float& target, AllOn, float changed) { target = changed; }

// Calls change(i, mask) for every entry with the mask of on (AllOn when every entry of the block
// has the bit on).
template <typename Change>
[[gnu::always_inline]] inline void changeEntries(ParticleBlock& block, uint32_t bit, Change&& change) {
    if (bit == 0 || (block.commonMask & bit)) {
        for (size_t i = 0; i < block.count; ++i) change(i, AllOn{});
    } else {
        for (size_t i = 0; i < block.count; ++i) change(i, on(block, i, bit));
    }
}

// Whether the processor has AVX2, asked once.
bool hasWideVectors() {
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return wide;
}

// Runs loop (a lambda inlined wherever it is called) built for AVX2 when the processor has it,
// chosen here at run time rather than by the loader, whose choosers run before a sanitizer's
// runtime is ready. Every operation of the loops is a single rounded float operation in either
// build (nothing is fused), so both give the same bits.
template <typename Loop> [[gnu::target("avx2"), gnu::noinline]] void runWide(const Loop& loop) { loop(); }

template <typename Loop> void runLoop(const Loop& loop) {
    if (hasWideVectors())
        runWide(loop);
    else
        loop();
}

// Velocity += step / mass.
void pushBlock(ParticleBlock& block, uint32_t bit, vec3 step) {
    runLoop([&]() __attribute__((always_inline)) {
        changeEntries(block, bit, [&](size_t i, auto mask) {
            const float m = block.mass[i];
            pick(block.vx[i], mask, block.vx[i] + step.x / m);
            pick(block.vy[i], mask, block.vy[i] + step.y / m);
            pick(block.vz[i], mask, block.vz[i] + step.z / m);
        });
    });
}

// Velocity -= velocity x k.
void dragBlock(ParticleBlock& block, uint32_t bit, float k) {
    runLoop([&]() __attribute__((always_inline)) {
        changeEntries(block, bit, [&](size_t i, auto mask) {
            pick(block.vx[i], mask, block.vx[i] - block.vx[i] * k);
            pick(block.vy[i], mask, block.vy[i] - block.vy[i] * k);
            pick(block.vz[i], mask, block.vz[i] - block.vz[i] * k);
        });
    });
}

// Positions turned by r about c, and velocities by r; in two passes, which keeps each loop within
// the vector registers.
void turnBlock(ParticleBlock& block, uint32_t bit, Quaternion r, vec3 c) {
    runLoop([&]() __attribute__((always_inline)) {
        changeEntries(block, bit, [&](size_t i, auto mask) {
            const vec3 p = c + lumtar::rotate(r, vec3{block.px[i], block.py[i], block.pz[i]} - c);
            pick(block.px[i], mask, p.x);
            pick(block.py[i], mask, p.y);
            pick(block.pz[i], mask, p.z);
        });
        changeEntries(block, bit, [&](size_t i, auto mask) {
            const vec3 v = lumtar::rotate(r, vec3{block.vx[i], block.vy[i], block.vz[i]});
            pick(block.vx[i], mask, v.x);
            pick(block.vy[i], mask, v.y);
            pick(block.vz[i], mask, v.z);
        });
    });
}
} // namespace

bool LinearForce::appliesToBlock() const { return constant(forceX) && constant(forceY) && constant(forceZ); }

void LinearForce::applyBlock(ParticleBlock& block, uint32_t bit, float dt) const {
    pushBlock(block, bit, vec3{forceX.max, forceY.max, forceZ.max} * dt);
}

bool DragForce::appliesToBlock() const { return constant(amount); }

void DragForce::applyBlock(ParticleBlock& block, uint32_t bit, float dt) const {
    dragBlock(block, bit, amount.max * dt);
}

bool Vortex::appliesToBlock() const { return constant(rotation); }

void Vortex::applyBlock(ParticleBlock& block, uint32_t bit, float dt) const {
    turnBlock(block, bit, rotationAbout(axis, rotation.max * dt), centre);
}

// ---- One particle

void LinearForce::apply(Instance& instance, Particle& p, float dt) {
    float a = age(instance, p);
    vec3 force{forceX.evaluate(a), forceY.evaluate(a), forceZ.evaluate(a)};
    p.velocity += force * dt / p.mass;
}

void SetVelocity::apply(Instance& instance, Particle& p, float) {
    float a = age(instance, p);
    p.velocity = {velocityX.evaluate(a), velocityY.evaluate(a), velocityZ.evaluate(a)};
}

void DragForce::apply(Instance& instance, Particle& p, float dt) {
    float k = amount.evaluate(age(instance, p));
    p.velocity -= p.velocity * (k * dt);
}

void Vortex::apply(Instance& instance, Particle& p, float dt) {
    float omega = rotation.evaluate(age(instance, p));
    Quaternion r = rotationAbout(axis, omega * dt);
    p.position = centre + lumtar::rotate(r, p.position - centre);
    p.velocity = lumtar::rotate(r, p.velocity);
}

void Attractor::apply(Instance& instance, Particle& p, float dt) {
    vec3 c = instance.getTransform().transformPoint(centre);
    float s = strength.evaluate(age(instance, p));
    vec3 toCentre = c - p.position;
    // Within 0.01 of the centre the pull stays finite.
    float d = std::fmax(0.01f, lumtar::length(toCentre));
    p.velocity += toCentre * (dt * s / d) / p.mass;
}

void UniformScale::apply(Instance& instance, Particle& p, float) {
    float s = scale.evaluate(age(instance, p));
    p.scale = {s, s, s};
}

void Rotator2D::apply(Instance& instance, Particle& p, float dt) {
    p.rotation.x += amount.evaluate(age(instance, p)) * dt;
}

void Rotator3D::apply(Instance& instance, Particle& p, float dt) {
    float omega = amount.evaluate(age(instance, p));
    vec3 a = local ? lumtar::rotate(p.rotation, axis) : axis;
    p.rotation = p.rotation * rotationAbout(a, omega * dt);
}

void SetDirection::apply(Instance& instance, Particle& p, float) {
    float a = age(instance, p);
    vec3 d{directionX.evaluate(a), directionY.evaluate(a), directionZ.evaluate(a)};
    if (d == vec3{}) return;
    vec3 z = d / lumtar::length(d);
    vec3 y = lumtar::cross(z, lumtar::rotate(p.rotation, {1, 0, 0}));
    // A direction along the particle's own x axis: the y axis keeps the frame from collapsing.
    if (y == vec3{}) y = lumtar::cross(z, lumtar::rotate(p.rotation, {0, 1, 0}));
    y = lumtar::normalise(y);
    vec3 x = lumtar::cross(y, z);
    p.rotation = rotationFromAxes(x, y, z);
}

void OrientToVelocity::apply(Instance&, Particle& p, float) {
    if (p.velocity == vec3{}) return;
    vec3 z = p.velocity / lumtar::length(p.velocity);
    vec3 x = lumtar::cross({0, 1, 0}, z);
    // Straight up or down: any x at right angles to z keeps the frame from collapsing.
    x = x == vec3{} ? vec3{1, 0, 0} : lumtar::normalise(x);
    vec3 y = lumtar::cross(z, x);
    p.rotation = rotationFromAxes(x, y, z);
}

void Colourise::apply(Instance& instance, Particle& p, float) {
    p.colour = colour.evaluate(age(instance, p));
}

} // namespace particle
