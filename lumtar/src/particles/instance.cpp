// Particle instances: the pool, emission, events and deaths of the serial step, and the
// per-thread particle step.
#include "lumtar/particles/instance.h"

#include "lumtar/particles/affector.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/system.h"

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
    clearFound();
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
    clearFound();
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
    if (n == threadCount && found.size() == size_t(n)) return;
    visitFound([&](const PendingEvent& e) { carried.emplace_back(e); },
               [&](const PendingDeath& d) { carried.emplace_back(d); });
    threadCount = n;
    found.assign(size_t(n), {});
    for (Found& f : found) {
        f.events.resize(size_t(n));
        f.deaths.resize(size_t(n));
    }
}

void Instance::clearFound() {
    carried.clear();
    setThreadCount(threadCount); // makes the lists when there are none yet
    for (Found& f : found) {
        for (auto& list : f.events) list.clear();
        for (auto& list : f.deaths) list.clear();
    }
}

void Instance::queueEvent(Event* event, Emitter* emitter, Particle* p, int thread) {
    if (thread < 0 || size_t(thread) >= found.size()) return;
    found[size_t(thread)].events[size_t(thread)].push_back({event, emitter, emitter->index, poolIndex(*p)});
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

        performFound();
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

namespace {
// Live positions stepped at a time: each affector goes over a block that stays in the first-level
// cache before the next affector takes it, and every particle still sees its affectors in order.
constexpr size_t Block = 256;
// Run boundaries fall on multiples of 16 live positions, which keeps the pool records, live
// indices and vertices of neighbouring runs in separate cache lines.
constexpr size_t RunAlign = 16;

// Where worker t's run of a live list of `count` positions starts, of n runs.
size_t runStart(size_t count, size_t t, size_t n) {
    if (t >= n) return count;
    return std::min(count, count * t / n / RunAlign * RunAlign);
}

bool drawsRandom(const Emitter& emitter) {
    return std::any_of(emitter.affectors.begin(), emitter.affectors.end(),
                       [](const Affector* a) { return a->drawsRandom(); });
}
} // namespace

void Instance::updateParticles(int t, int n, float dt, const Matrix& camera) {
    step(t, n, false, dt, camera);
}

void Instance::updateShare(int t, int n, float dt, const Matrix& camera) { step(t, n, true, dt, camera); }

void Instance::step(int t, int n, bool runs, float dt, const Matrix& camera) {
    if (!system || t < 0 || t >= n || size_t(n) > found.size()) return;
    for (size_t e = 0; e < emitterStates.size(); ++e) {
        EmitterState& state = emitterStates[e];
        Emitter& emitter = *state.emitter;
        RenderData* data = emitter.getRenderData();
        const bool random = drawsRandom(emitter);
        ParticleSlice whole{pool.data(), state.live.data(), size_t(t), state.live.size(), size_t(n)};
        if (runs && !random) {
            whole.begin = runStart(state.live.size(), size_t(t), size_t(n));
            whole.end = runStart(state.live.size(), size_t(t) + 1, size_t(n));
            whole.step = 1;
        }
        if (whole.begin >= whole.end) continue;
        const size_t span = Block * whole.step;
        for (size_t begin = whole.begin; begin < whole.end; begin += span) {
            ParticleSlice block = whole;
            block.begin = begin;
            block.end = std::min(whole.end, begin + span);
            if (dt > 0) stepParticles(e, block, t, n, random, dt);
            if (data) data->buildSlice(*this, int(e), block, camera);
        }
    }
}

void Instance::stepParticles(size_t e, const ParticleSlice& slice, int t, int n, bool random, float dt) {
    Emitter& emitter = *emitterStates[e].emitter;
    if (random) {
        // Random values are drawn particle by particle, each through every affector in order.
        for (size_t j = slice.begin; j < slice.end; j += slice.step) {
            Particle& p = pool[slice.live[j]];
            for (Affector* affector : emitter.affectors)
                if (switchedOn(p, enableBit(*affector))) affector->apply(*this, p, dt);
        }
    } else {
        for (Affector* affector : emitter.affectors)
            affector->applySlice(*this, slice, enableBit(*affector), dt);
    }
    const std::vector<Event*>& timers = emitter.eventsByKind[Event::Timer];
    Found& mine = found[size_t(t)];
    for (size_t j = slice.begin; j < slice.end; j += slice.step) {
        uint32_t index = slice.live[j];
        Particle& p = pool[index];
        p.position += p.velocity * dt;
        if (time > p.death) mine.deaths[j % size_t(n)].push_back({int32_t(e), index, uint32_t(j)});
        if (timers.empty()) continue;
        float age = time - p.birth;
        for (Event* timer : timers)
            if (timerDue(*timer, age, dt))
                mine.events[j % size_t(n)].push_back({timer, &emitter, int32_t(e), index});
    }
}

namespace {
// Calls f on every entry of lists[0], lists[1], ... in emitter order; entries of one emitter in
// the order of the lists, each list's in its own order. Every thread steps the emitters in order
// and its share of one emitter's live list lies after the shares of the threads before it, so
// this is the order of the live positions.
template <typename Entry, typename Lists, typename F>
void mergeByEmitter(size_t count, Lists&& lists, std::vector<size_t>& cursors, F&& f) {
    cursors.assign(count, 0);
    for (;;) {
        const Entry* next = nullptr;
        size_t from = 0;
        for (size_t w = 0; w < count; ++w) {
            const std::vector<Entry>& list = lists(w);
            if (cursors[w] == list.size()) continue;
            const Entry& entry = list[cursors[w]];
            if (!next || entry.emitterIndex < next->emitterIndex) next = &entry, from = w;
        }
        if (!next) return;
        ++cursors[from];
        f(*next);
    }
}
} // namespace

// Calls onEvent and onDeath on what the threads found, in the order it is performed: slice by
// slice, each slice's events before its deaths.
template <typename OnEvent, typename OnDeath>
void Instance::visitFound(OnEvent&& onEvent, OnDeath&& onDeath) {
    const size_t n = found.size();
    for (size_t slice = 0; slice < n; ++slice) {
        mergeByEmitter<PendingEvent>(
            n, [&](size_t w) -> std::vector<PendingEvent>& { return found[w].events[slice]; }, mergeCursors,
            onEvent);
        mergeByEmitter<PendingDeath>(
            n, [&](size_t w) -> std::vector<PendingDeath>& { return found[w].deaths[slice]; }, mergeCursors,
            onDeath);
    }
}

void Instance::performFound() {
    for (const auto& entry : carried) {
        if (const PendingEvent* e = std::get_if<PendingEvent>(&entry))
            performEvent(*e);
        else
            performDeath(std::get<PendingDeath>(entry));
    }
    carried.clear();
    visitFound([&](const PendingEvent& e) { performEvent(e); },
               [&](const PendingDeath& d) { performDeath(d); });
    for (Found& f : found) {
        for (auto& list : f.events) list.clear();
        for (auto& list : f.deaths) list.clear();
    }
}

void Instance::performEvent(const PendingEvent& e) {
    applyEvent(*e.emitter, *this, *e.event, pool[e.particle]);
}

void Instance::performDeath(const PendingDeath& d) {
    EmitterState& state = emitterStates[size_t(d.emitterIndex)];
    // The particle must still be where it was found: a removal before this one can have moved
    // another particle into its place.
    if (d.position >= state.live.size() || state.live[d.position] != d.particle) return;
    Particle& p = pool[d.particle];
    for (Event* event : state.emitter->eventsByKind[Event::Death])
        applyEvent(*state.emitter, *this, *event, p);
    freeParticle(p);
    // Death events only append to live lists, so the particle is still at its place.
    state.live[d.position] = state.live.back();
    state.live.pop_back();
}

} // namespace particle
