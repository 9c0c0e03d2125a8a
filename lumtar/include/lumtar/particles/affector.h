#pragma once
// Affectors: what changes the live particles of the emitters that hold them, once per particle
// per update. Each value is evaluated at the particle's age. An event can also trigger an
// affector on one particle (applied once with a time step of 1) or switch it for that particle
// through the particle's enable mask.

#include "lumtar/particles/particle.h"
#include "lumtar/particles/value.h"

namespace particle {

class Affector : public Object {
public:
    void trigger(Instance& instance, Particle& p) override;
    virtual void apply(Instance& instance, Particle& p, float dt) = 0;
    // apply for every particle of the slice whose enable mask has the bit (0: the affector has no
    // bit and is never switched off). Affectors whose values are constants work out what they
    // do once for the whole slice.
    virtual void applySlice(Instance& instance, const ParticleSlice& slice, uint32_t bit, float dt);
    // Whether apply draws random numbers. The particle step keeps the order of such draws, so it
    // must know; a type that does not say is taken to draw.
    virtual bool drawsRandom() const { return true; }
    // Whether applyBlock does what apply does to every particle of a block (whose enable mask has
    // the bit) that changes only positions and velocities; false for a type that cannot.
    virtual bool appliesToBlock() const { return false; }
    virtual void applyBlock(ParticleBlock&, uint32_t /*bit*/, float /*dt*/) const {}

    // Whether the affector's bit is in its emitters' initial enable mask. No property sets it.
    bool enabled = true;
};

class LinearForce : public Affector {
public:
    const char* typeName() const override { return "LinearForce"; }
    bool drawsRandom() const override { return forceX.isRandom() || forceY.isRandom() || forceZ.isRandom(); }
    void apply(Instance& instance, Particle& p, float dt) override;
    void applySlice(Instance& instance, const ParticleSlice& slice, uint32_t bit, float dt) override;
    bool appliesToBlock() const override;
    void applyBlock(ParticleBlock& block, uint32_t bit, float dt) const override;
    Value forceX = 0, forceY = 0, forceZ = 0;
};

class SetVelocity : public Affector {
public:
    const char* typeName() const override { return "SetVelocity"; }
    bool drawsRandom() const override {
        return velocityX.isRandom() || velocityY.isRandom() || velocityZ.isRandom();
    }
    void apply(Instance& instance, Particle& p, float dt) override;
    Value velocityX = 0, velocityY = 0, velocityZ = 0;
};

class DragForce : public Affector {
public:
    const char* typeName() const override { return "DragForce"; }
    bool drawsRandom() const override { return amount.isRandom(); }
    void apply(Instance& instance, Particle& p, float dt) override;
    void applySlice(Instance& instance, const ParticleSlice& slice, uint32_t bit, float dt) override;
    bool appliesToBlock() const override;
    void applyBlock(ParticleBlock& block, uint32_t bit, float dt) const override;
    Value amount = 0.1f;
};

class Vortex : public Affector {
public:
    const char* typeName() const override { return "Vortex"; }
    bool drawsRandom() const override { return rotation.isRandom(); }
    void apply(Instance& instance, Particle& p, float dt) override;
    void applySlice(Instance& instance, const ParticleSlice& slice, uint32_t bit, float dt) override;
    bool appliesToBlock() const override;
    void applyBlock(ParticleBlock& block, uint32_t bit, float dt) const override;
    vec3 centre{0, 0, 0};
    vec3 axis{0, 1, 0};
    Value rotation = 1; // radians per second
};

class Attractor : public Affector {
public:
    const char* typeName() const override { return "Attractor"; }
    bool drawsRandom() const override { return strength.isRandom(); }
    void apply(Instance& instance, Particle& p, float dt) override;
    vec3 centre{0, 0, 0};
    Value strength = 1;
};

class UniformScale : public Affector {
public:
    const char* typeName() const override { return "UniformScale"; }
    bool drawsRandom() const override { return scale.isRandom(); }
    void apply(Instance& instance, Particle& p, float dt) override;
    Value scale = 1;
};

class Rotator2D : public Affector {
public:
    const char* typeName() const override { return "Rotator2D"; }
    bool drawsRandom() const override { return amount.isRandom(); }
    void apply(Instance& instance, Particle& p, float dt) override;
    Value amount = 0.1f; // radians per second
};

class Rotator3D : public Affector {
public:
    const char* typeName() const override { return "Rotator3D"; }
    bool drawsRandom() const override { return amount.isRandom(); }
    void apply(Instance& instance, Particle& p, float dt) override;
    bool local = true;
    Value amount = 0.1f; // radians per second
    vec3 axis{0, 1, 0};
};

class SetDirection : public Affector {
public:
    const char* typeName() const override { return "SetDirection"; }
    bool drawsRandom() const override {
        return directionX.isRandom() || directionY.isRandom() || directionZ.isRandom();
    }
    void apply(Instance& instance, Particle& p, float dt) override;
    Value directionX = 0, directionY = 0, directionZ = 0;
};

class OrientToVelocity : public Affector {
public:
    const char* typeName() const override { return "OrientToVelocity"; }
    bool drawsRandom() const override { return false; }
    void apply(Instance& instance, Particle& p, float dt) override;
};

class Colourise : public Affector {
public:
    const char* typeName() const override { return "Colourise"; }
    bool drawsRandom() const override { return false; }
    void apply(Instance& instance, Particle& p, float dt) override;
    Gradient colour;
};

} // namespace particle
