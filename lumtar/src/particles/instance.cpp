// Particle instances: the pool, emission, events and deaths of the serial step, and the
// per-thread particle step.
#include "lumtar/particle/instance.h"

#include "lumtar/particle/affector.h"
#include "lumtar/particle/emitter.h"
#include "lumtar/particle/event.h"
#include "lumtar/particle/system.h"

#include <algorithm>

namespace particle {

Instance::Instance(System* system) : system(system) {}

Instance::~Instance() {
    if (manager) manager->removeInstance(this);
}

void Instance::reset() {
    if (!system) return;
    pool.assign(size_t(std::max(system->getPoolSize(), 0)), Particle());
    allocated.assign(pool.size(), 0);
    liveCount = 0;
    cursor = 0;
    startingEmitters.clear();
    emitterStates.clear();
    const std::vector<Emitter*>& emitters = system->getEmitters();
    for (size_t i = 0; i < emitters.size(); ++i) {
        Emitter* e = emitters[i];
        emitterStates.push_back({e, 0, e->start, {}});
        if (e->start && !e->eventOnly) startingEmitters.push_back(int32_t(i));
    }
    renderBuffers.clear();
    for (RenderData* data : system->getRenderData()) {
        renderBuffers.emplace_back();
        renderBuffers.back().renderData = data;
    }
    for (auto& list : pendingEvents) list.clear();
    for (auto& list : pendingDeaths) list.clear();
    pendingEvents.resize(size_t(threadCount));
    pendingDeaths.resize(size_t(threadCount));
}

void Instance::restart() {
    time = 0;
    for (Particle& p : pool) p.birth = p.death = 0;
    std::fill(allocated.begin(), allocated.end(), 0);
    liveCount = 0;
    startingEmitters.clear();
    for (size_t i = 0; i < emitterStates.size(); ++i) {
        EmitterState& state = emitterStates[i];
        state.live.clear();
        state.enabled = state.emitter->start;
        if (state.emitter->start && !state.emitter->eventOnly) startingEmitters.push_back(int32_t(i));
    }
    for (auto& list : pendingEvents) list.clear();
    for (auto& list : pendingDeaths) list.clear();
}

void Instance::burst() {
    if (!emitting) return;
    Matrix transform = getTransform();
    Particle source;
    source.position = transform.getTranslation();
    source.rotation = rotationOf(transform);
    source.velocity = getVelocity();
    source.birth = time;
    for (EmitterState& state : emitterStates)
        if (!state.emitter->eventOnly) state.emitter->trigger(*this, source);
}

void Instance::translate(const vec3& offset) {
    for (EmitterState& state : emitterStates)
        for (uint32_t i : state.live) pool[i].position += offset;
}

bool Instance::hasRoomFor(const Emitter& emitter) const {
    if (liveCount >= pool.size()) return false;
    if (emitter.index < 0 || size_t(emitter.index) >= emitterStates.size()) return false;
    const EmitterState& state = emitterStates[size_t(emitter.index)];
    return state.emitter == &emitter && state.live.size() < size_t(std::max(emitter.limit, 0));
}

size_t Instance::spawnBudget(int64_t wanted) const {
    if (wanted <= 0) return 0;
    return size_t(std::min<int64_t>(wanted, int64_t(pool.size())));
}

Particle* Instance::allocParticle(Emitter& emitter) {
    if (!hasRoomFor(emitter)) return nullptr;
    // Only the entry after the cursor is probed: a spawn can fail while other entries are free.
    cursor = (cursor + 1) % pool.size();
    if (allocated[cursor]) return nullptr;
    allocated[cursor] = 1;
    emitterStates[size_t(emitter.index)].live.push_back(uint32_t(cursor));
    ++liveCount;
    Particle& p = pool[cursor];
    p = Particle();
    return &p;
}

void Instance::freeParticle(Particle& p) {
    p.birth = p.death = 0;
    uint32_t i = poolIndex(p);
    if (i < allocated.size() && allocated[i]) {
        allocated[i] = 0;
        --liveCount;
    }
}

void Instance::setThreadCount(int n) {
    if (n < 1) n = 1;
    if (n == threadCount && pendingEvents.size() == size_t(n)) return;
    threadCount = n;
    pendingEvents.assign(size_t(n), {});
    pendingDeaths.assign(size_t(n), {});
}

void Instance::queueEvent(Event* event, Emitter* emitter, Particle* p, int thread) {
    pendingEvents[size_t(thread)].push_back({event, emitter, poolIndex(*p)});
}

RenderBuffer* Instance::findRenderBuffer(const RenderData* data) {
    if (!data || data->index < 0 || size_t(data->index) >= renderBuffers.size()) return nullptr;
    RenderBuffer& buffer = renderBuffers[size_t(data->index)];
    return buffer.renderData == data ? &buffer : nullptr;
}

void Instance::update(float dt) {
    if (dt != 0) {
        time += dt;
        if (emitting)
            for (EmitterState& state : emitterStates)
                if (state.enabled && !state.emitter->eventOnly) state.emitter->emit(*this, dt);

        for (int t = 0; t < threadCount; ++t) {
            // Effects may queue nothing further here, but they may spawn: take the list first.
            std::vector<PendingEvent> events;
            events.swap(pendingEvents[size_t(t)]);
            for (const PendingEvent& e : events) applyEvent(*e.emitter, *this, *e.event, pool[e.particle]);

            std::vector<PendingDeath> deaths;
            deaths.swap(pendingDeaths[size_t(t)]);
            for (const PendingDeath& d : deaths) {
                EmitterState& state = emitterStates[size_t(d.emitter)];
                // The particle must still be where it was found: a removal before this one can
                // have moved another particle into its place.
                if (d.position >= state.live.size() || state.live[d.position] != d.particle) continue;
                Particle& p = pool[d.particle];
                for (Event* event : state.emitter->eventsByKind[Event::Death])
                    applyEvent(*state.emitter, *this, *event, p);
                freeParticle(p);
                // Death events only append to live lists, so the particle is still at its place.
                state.live[d.position] = state.live.back();
                state.live.pop_back();
            }
        }
    }

    // Size every render buffer for the live particles of its emitters, each emitter's share
    // following the previous one's.
    for (RenderBuffer& buffer : renderBuffers) {
        buffer.count = 0;
        buffer.emitterStart.assign(emitterStates.size(), 0);
        buffer.emitterCount.assign(emitterStates.size(), 0);
    }
    for (size_t i = 0; i < emitterStates.size(); ++i) {
        RenderBuffer* buffer = findRenderBuffer(emitterStates[i].emitter->getRenderData());
        if (!buffer) continue;
        buffer->emitterStart[i] = buffer->count;
        buffer->emitterCount[i] = emitterStates[i].live.size();
        buffer->count += emitterStates[i].live.size();
    }
    for (RenderBuffer& buffer : renderBuffers) buffer.renderData->prepare(*this, buffer.count, threadCount);
}

void Instance::updateParticles(int t, int n, float dt, const Matrix& camera) {
    if (!system) return;
    if (dt > 0) {
        for (size_t e = 0; e < emitterStates.size(); ++e) {
            EmitterState& state = emitterStates[e];
            Emitter& emitter = *state.emitter;
            const std::vector<Event*>& timers = emitter.eventsByKind[Event::Timer];
            // Each affector over the whole slice, in the emitter's order: every particle still
            // sees its affectors one after another, and an affector works out once what it does.
            const ParticleSlice slice{pool.data(), state.live.data(), size_t(t), state.live.size(), size_t(n)};
            for (Affector* affector : emitter.affectors) affector->applySlice(*this, slice, enableBit(*affector), dt);
            for (size_t j = size_t(t); j < state.live.size(); j += size_t(n)) {
                uint32_t index = state.live[j];
                Particle& p = pool[index];
                p.position += p.velocity * dt;
                if (time > p.death) pendingDeaths[size_t(t)].push_back({int32_t(e), index, uint32_t(j)});
                if (timers.empty()) continue;
                float age = time - p.birth;
                for (Event* timer : timers)
                    if (timerDue(*timer, age, dt)) pendingEvents[size_t(t)].push_back({timer, &emitter, index});
            }
        }
    }
    for (size_t e = 0; e < emitterStates.size(); ++e)
        if (RenderData* data = emitterStates[e].emitter->getRenderData())
            data->buildEmitter(t, n, *this, int(e), camera);
}

} // namespace particle
