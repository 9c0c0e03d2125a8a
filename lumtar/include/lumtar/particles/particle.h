#pragma once
// The particle record and the root of every part of a particle system.
//
// A particle system definition is a tree of `particle::Object`s: the system, its emitters, the
// affectors and events they hold and the render data they draw with. Running copies of a system
// (`particle::Instance`) keep pools of `particle::Particle` records that these objects create,
// change and draw.

#include "lumtar/core/math.h"

#include <cstdint>

namespace particle {

using lumtar::Matrix;
using lumtar::Quaternion;
using lumtar::vec2;
using lumtar::vec3;

class Instance;
class System;

// One record of an instance's particle pool.
struct Particle {
    vec3 position;
    vec3 velocity;
    vec3 scale{1, 1, 1};
    // Sprite renderers and the 2D rotator use the x component alone as an angle in radians.
    Quaternion rotation{1, 0, 0, 0};
    float birth = 0; // instance time of birth; 0 together with death 0 for a free record
    float death = 0; // instance time after which the particle dies
    float mass = 1;
    uint32_t colour = 0xFFFFFFFF;     // packed, four 8-bit channels
    uint32_t enableMask = 0xFFFFFFFF; // enable bits of the affectors and events on for it
};

// The particles one worker steps for one emitter: the pool entries live[begin], live[begin + step],
// ... below live[end].
struct ParticleSlice {
    Particle* pool;
    const uint32_t* live;
    size_t begin, end, step;
};

// The moving parts of up to Capacity particles of a slice, gathered into arrays: what the
// affectors whose values are constants change, worked on a block at a time so that the arithmetic
// runs over several particles at once. Entry i is the particle at the i-th position stepped.
struct ParticleBlock {
    static constexpr size_t Capacity = 256;
    size_t count = 0;
    uint32_t commonMask = 0; // the enable bits every entry has
    alignas(16) float px[Capacity], py[Capacity], pz[Capacity];
    alignas(16) float vx[Capacity], vy[Capacity], vz[Capacity];
    alignas(16) float mass[Capacity];
    alignas(16) float death[Capacity];
    alignas(16) uint32_t enableMask[Capacity];
};

class Object {
public:
    virtual ~Object() = default;

    // The "Trigger" effect of an event aimed at this object, at particle p of instance.
    virtual void trigger(Instance& instance, Particle& p);
    // The name this object's type is registered under; null for an unregistered class.
    virtual const char* typeName() const { return nullptr; }

    // The system this emitter or render data belongs to; null otherwise.
    System* owner = nullptr;
    // Emitters and render data: position in the owning system's list, -1 when in none.
    // Affectors and events: their enable bit (one of bits 0-30) with bit 31 set, so every
    // assigned value is negative; -1 when none is assigned.
    int32_t index = -1;
};

// The enable bit (a mask of one of bits 0-30) an affector's or event's index field holds; 0 when
// it has none.
inline uint32_t enableBit(const Object& o) {
    if (o.index >= 0 || o.index == -1) return 0;
    return uint32_t(o.index) & 0x7FFFFFFFu;
}

// Whether the affector or event with this enable bit acts on p (a bit of 0 is never switched off).
inline bool switchedOn(const Particle& p, uint32_t bit) { return bit == 0 || (p.enableMask & bit); }

// The rotation whose matrix has the columns 0-2 of m (trace method); m's rotation part must be
// orthonormal for the result to be a unit quaternion.
Quaternion rotationOf(const Matrix& m);

// The rotation by angle (radians) about a direction of any length; a zero direction gives a
// rotation with a zero vector part.
Quaternion rotationAbout(const vec3& direction, float angle);

} // namespace particle
