#pragma once
// Running particle systems.
//
// A `particle::Instance` is one running copy of a system: its particle pool, the live particles
// of each emitter, its clock and the vertex buffers its render data fill. The object that shows
// the effect derives from it and supplies the world transform, the velocity and the use of the
// vertex data. A `particle::Manager` updates every instance once per frame: serially for
// emission, events and deaths, then, optionally, on worker threads that each step one slice of
// every instance's particles and build the matching vertices, meeting at a barrier.

#include "lumtar/particles/particle.h"
#include "lumtar/particles/renderdata.h"

#include <atomic>
#include <memory>
#include <semaphore>
#include <variant>
#include <vector>

namespace lumtar {
class Thread;
}

namespace particle {

class Emitter;
class Event;
class Manager;

class Instance {
public:
    struct EmitterState {
        Emitter* emitter = nullptr;
        float accumulator = 0;      // seconds of emission not yet turned into particles
        bool enabled = false;       // continuous emission of this emitter in this instance
        std::vector<uint32_t> live; // pool indices of the emitter's live particles
    };

    explicit Instance(System* system);
    virtual ~Instance(); // leaves its manager

    // Rebuilds the pool, the emitter states and the render buffers from the system.
    virtual void reset();
    // Called by the editor after it changed a material or mesh name of one of the system's objects.
    virtual void onChanged(Object*) {}
    virtual Matrix getTransform() const = 0;
    virtual vec3 getVelocity() const { return {}; }
    // The vertex data of this update is complete.
    virtual void updateGeometry() = 0;

    // Time 0, every particle freed, each emitter's enabled flag back to its start value.
    void restart();
    void setEmitting(bool on) { emitting = on; }
    bool isEmitting() const { return emitting; }
    // Triggers every emitter that is not event-only once at the instance.
    void burst();
    void translate(const vec3& offset);

    // A free pool entry for a new particle of the emitter; null when there is none.
    Particle* allocParticle(Emitter& emitter);
    // Whether the pool and the emitter's limit leave room for one more particle of it.
    bool hasRoomFor(const Emitter& emitter) const;
    // How many spawn attempts of one call can matter: `wanted`, but no more than the pool size
    // (each attempt probes the next entry, so after a full round every free entry was taken).
    size_t spawnBudget(int64_t wanted) const;
    void freeParticle(Particle& p);
    // Makes the pending lists for n threads. What the last step found and is not performed yet
    // is kept and performed first in the next update, as it would have been.
    void setThreadCount(int n);
    void queueEvent(Event* event, Emitter* emitter, Particle* p, int thread);

    // The serial step of one update.
    void update(float dt);
    // The parallel step of slice t of n: live positions t, t + n, t + 2n, ... of every emitter.
    // n may be below the thread count (one thread steps everything after the workers stopped).
    void updateParticles(int t, int n, float dt, const Matrix& camera);

    System* getSystem() const { return system; }
    Manager* getManager() const { return manager; }
    float getTime() const { return time; }
    size_t getLiveCount() const { return liveCount; }
    // How many particles the particle step after the last update moved in blocks (every affector
    // of their emitter working on a block at a time); the others went particle by particle.
    size_t getBlockSteppedCount() const;
    int getThreadCount() const { return threadCount; }
    const std::vector<Particle>& getPool() const { return pool; }
    std::vector<Particle>& getPool() { return pool; }
    const std::vector<EmitterState>& getEmitterStates() const { return emitterStates; }
    EmitterState& getEmitterState(int index) { return emitterStates[size_t(index)]; }
    const std::vector<int32_t>& getStartingEmitters() const { return startingEmitters; }
    const std::vector<RenderBuffer>& getRenderBuffers() const { return renderBuffers; }
    RenderBuffer* findRenderBuffer(const RenderData* data);
    uint32_t poolIndex(const Particle& p) const { return uint32_t(&p - pool.data()); }

private:
    friend class Manager;

    struct PendingEvent {
        Event* event;
        Emitter* emitter;
        int32_t emitterIndex; // emitter position
        uint32_t particle;    // pool index
    };
    struct PendingDeath {
        int32_t emitterIndex; // emitter position
        uint32_t particle;    // pool index
        uint32_t position;    // position in the emitter's live list when found dead
    };
    // What one thread found in its step, by slice (live position modulo the thread count). The
    // serial step performs the entries slice by slice, so their order does not depend on which
    // thread stepped which particle. Aligned so that threads appending do not share a line.
    struct alignas(64) Found {
        std::vector<std::vector<PendingEvent>> events;
        std::vector<std::vector<PendingDeath>> deaths;
        size_t blockStepped = 0; // particles stepped in blocks since the last update
    };

    // The parallel step of worker t of n as the manager runs it. The live list of an emitter
    // whose affectors draw no random numbers is cut into n runs of neighbouring positions, one per
    // worker, so that workers do not write to the same cache lines; an emitter whose affectors
    // draw keeps the slices of updateParticles, since the worker whose generator a particle draws
    // from decides its values. The outcome is that of updateParticles either way.
    void updateShare(int t, int n, float dt, const Matrix& camera);
    void step(int t, int n, bool runs, float dt, const Matrix& camera);
    // Affectors that draw random numbers go particle by particle, every affector of a particle in
    // order before the next particle, so that the draws come in that order; the others go
    // affector by affector over the whole slice, which gives the same result faster.
    void stepParticles(size_t emitterIndex, const ParticleSlice& slice, int t, int n, bool random, float dt);
    void stepBlock(size_t emitterIndex, const ParticleSlice& slice, int t, int n, float dt);
    template <typename OnEvent, typename OnDeath> void visitFound(OnEvent&& onEvent, OnDeath&& onDeath);
    void performFound();
    void performEvent(const PendingEvent& entry);
    void performDeath(const PendingDeath& entry);
    void clearFound();

    Manager* manager = nullptr;
    System* system;
    uint64_t liveCount = 0;
    uint64_t cursor = 0;
    float time = 0;
    bool emitting = false;
    std::vector<RenderBuffer> renderBuffers;
    std::vector<EmitterState> emitterStates;
    std::vector<int32_t> startingEmitters;
    std::vector<Particle> pool;
    // Allocation marks: a pool entry is free when its mark is 0. Kept apart from the records so
    // that a particle born at time 0 is never mistaken for a free entry.
    std::vector<uint8_t> allocated;
    std::vector<Found> found; // one per thread
    // Entries found before the thread count last changed, in the order they are to be performed.
    std::vector<std::variant<PendingEvent, PendingDeath>> carried;
    std::vector<size_t> mergeCursors;
    int threadCount = 1;
    // How deeply spawns run inside Spawn events of spawns; bounds self-triggering systems.
    int spawnDepth = 0;

    friend class Emitter;
};

class Manager {
public:
    Manager();
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Switches to n worker threads (n >= 1). Workers that cannot be started are left out, with a
    // message; with none the manager stays unthreaded.
    void start(int n);
    // Back to stepping on the calling thread; waits until every worker has ended.
    void stop();
    void addInstance(Instance* instance, bool emitting);
    void removeInstance(Instance* instance);
    size_t getParticleCount() const;
    // One frame: dt seconds, camera rows right (elements 0-2) and up (4-6).
    void update(float dt, const Matrix& camera);

    bool isThreaded() const { return threaded.load(); }
    int getWorkerCount() const { return int(threads.size()); }
    const std::vector<Instance*>& getInstances() const { return instances; }

private:
    void workerLoop(int index);
    void barrier();
    void acquireSoon(std::counting_semaphore<>& semaphore) const;
    void waitForThreads();

    std::vector<std::unique_ptr<lumtar::Thread>> threads;
    // Workers + 1. Atomic because start settles it while the workers it started already wait.
    std::atomic<int> barrierTotal{1};
    std::atomic<int> phase{0};
    std::unique_ptr<std::counting_semaphore<>> semaphores[2];
    std::atomic<int> arrivals{0};
    std::atomic<bool> threaded{false};
    bool spinAtBarrier = false; // whether every taking part has a core of its own
    float dt = 0;
    Matrix camera;
    std::vector<Instance*> instances;
};

} // namespace particle
