// Particle instances: the pool, emission, events and deaths of the serial step, and the
// per-thread particle step.
#include "lumtar/particles/instance.h"

#include "lumtar/particles/affector.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/system.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

size_t Instance::getBlockSteppedCount() const {
    size_t total = 0;
    for (const Found& f : found) total += f.blockStepped;
    return total;
}

RenderBuffer* Instance::findRenderBuffer(const RenderData* data) {
    if (!data || data->index < 0 || size_t(data->index) >= renderBuffers.size()) return nullptr;
    RenderBuffer& buffer = renderBuffers[size_t(data->index)];
    return buffer.renderData == data ? &buffer : nullptr;
}

void Instance::update(float dt) {
    for (Found& f : found) f.blockStepped = 0;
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
constexpr size_t Block = ParticleBlock::Capacity;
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
    if (!random && std::all_of(emitter.affectors.begin(), emitter.affectors.end(),
                               [](const Affector* a) { return a->appliesToBlock(); })) {
        stepBlock(e, slice, t, n, dt);
        return;
    }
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

static_assert(offsetof(Particle, position) == 0 && offsetof(Particle, velocity) == 12 &&
                  offsetof(Particle, death) == 56 && offsetof(Particle, mass) == 60 &&
                  offsetof(Particle, enableMask) == 68 && sizeof(Particle) == 72,
              "gatherBlock and scatterBlock read and write the records by these places");

void gatherOne(const Particle& p, ParticleBlock& block, size_t i) {
    block.px[i] = p.position.x, block.py[i] = p.position.y, block.pz[i] = p.position.z;
    block.vx[i] = p.velocity.x, block.vy[i] = p.velocity.y, block.vz[i] = p.velocity.z;
    block.mass[i] = p.mass;
    block.death[i] = p.death;
    block.enableMask[i] = p.enableMask;
    block.commonMask &= p.enableMask;
}

// The move of the step (position += velocity x dt) as the entry is written back.
void scatterOne(const ParticleBlock& block, size_t i, float dt, Particle& p) {
    p.velocity = {block.vx[i], block.vy[i], block.vz[i]};
    p.position = vec3{block.px[i], block.py[i], block.pz[i]} + p.velocity * dt;
}

// The records' positions, velocities, masses, deaths and enable masks into the block; four records
// at a time are loaded whole and turned into four entries of each array.
void gatherBlock(Particle* pool, const ParticleSlice& slice, Particle** records, ParticleBlock& block) {
    const size_t count =
        slice.begin < slice.end
            ? std::min(ParticleBlock::Capacity, (slice.end - slice.begin + slice.step - 1) / slice.step)
            : 0;
    const uint32_t* live = slice.live + slice.begin;
    block.count = count;
    block.commonMask = ~0u;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i common = _mm_set1_epi32(-1);
    for (; i + 4 <= count; i += 4) {
        const float* r[4];
        for (int k = 0; k < 4; ++k) {
            records[i + size_t(k)] = pool + live[(i + size_t(k)) * slice.step];
            r[k] = &records[i + size_t(k)]->position.x;
        }
        __m128 a0 = _mm_loadu_ps(r[0]), a1 = _mm_loadu_ps(r[1]), a2 = _mm_loadu_ps(r[2]),
               a3 = _mm_loadu_ps(r[3]);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3); // position x, y, z and velocity x
        _mm_store_ps(block.px + i, a0);
        _mm_store_ps(block.py + i, a1);
        _mm_store_ps(block.pz + i, a2);
        _mm_store_ps(block.vx + i, a3);
        // Velocity y and z, then death, mass, colour and enable mask.
        __m128 b01 = _mm_unpacklo_ps(_mm_loadu_ps(r[0] + 4), _mm_loadu_ps(r[1] + 4));
        __m128 b23 = _mm_unpacklo_ps(_mm_loadu_ps(r[2] + 4), _mm_loadu_ps(r[3] + 4));
        _mm_store_ps(block.vy + i, _mm_movelh_ps(b01, b23));
        _mm_store_ps(block.vz + i, _mm_movehl_ps(b23, b01));
        __m128 c0 = _mm_loadu_ps(r[0] + 14), c1 = _mm_loadu_ps(r[1] + 14), c2 = _mm_loadu_ps(r[2] + 14),
               c3 = _mm_loadu_ps(r[3] + 14);
        __m128 c01 = _mm_unpacklo_ps(c0, c1), c23 = _mm_unpacklo_ps(c2, c3);
        _mm_store_ps(block.death + i, _mm_movelh_ps(c01, c23));
        _mm_store_ps(block.mass + i, _mm_movehl_ps(c23, c01));
        __m128 masks = _mm_movehl_ps(_mm_unpackhi_ps(c2, c3), _mm_unpackhi_ps(c0, c1));
        _mm_store_si128(reinterpret_cast<__m128i*>(block.enableMask + i), _mm_castps_si128(masks));
        common = _mm_and_si128(common, _mm_castps_si128(masks));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), common);
    block.commonMask = lanes[0] & lanes[1] & lanes[2] & lanes[3];
#endif
    for (; i < count; ++i) {
        records[i] = pool + live[i * slice.step];
        gatherOne(*records[i], block, i);
    }
}

// The block's velocities and moved positions back into the records.
void scatterBlock(const ParticleBlock& block, float dt, Particle* const* records) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 step = _mm_set1_ps(dt);
    for (; i + 4 <= block.count; i += 4) {
        float* r[4];
        for (int k = 0; k < 4; ++k) r[k] = &records[i + size_t(k)]->position.x;
        __m128 vx = _mm_load_ps(block.vx + i), vy = _mm_load_ps(block.vy + i), vz = _mm_load_ps(block.vz + i);
        __m128 a0 = _mm_add_ps(_mm_load_ps(block.px + i), _mm_mul_ps(vx, step));
        __m128 a1 = _mm_add_ps(_mm_load_ps(block.py + i), _mm_mul_ps(vy, step));
        __m128 a2 = _mm_add_ps(_mm_load_ps(block.pz + i), _mm_mul_ps(vz, step));
        __m128 a3 = vx;
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _mm_storeu_ps(r[0], a0);
        _mm_storeu_ps(r[1], a1);
        _mm_storeu_ps(r[2], a2);
        _mm_storeu_ps(r[3], a3);
        __m128 low = _mm_unpacklo_ps(vy, vz), high = _mm_unpackhi_ps(vy, vz);
        _mm_storel_pi(reinterpret_cast<__m64*>(r[0] + 4), low);
        _mm_storeh_pi(reinterpret_cast<__m64*>(r[1] + 4), low);
        _mm_storel_pi(reinterpret_cast<__m64*>(r[2] + 4), high);
        _mm_storeh_pi(reinterpret_cast<__m64*>(r[3] + 4), high);
    }
#endif
    for (; i < block.count; ++i) scatterOne(block, i, dt, *records[i]);
}

} // namespace

// The particle step of a slice whose affectors all work on blocks: the moving parts are gathered,
// changed by each affector in order and moved, and written back; the deaths and timers follow in
// the order of the positions, as stepParticles gives them.
void Instance::stepBlock(size_t e, const ParticleSlice& slice, int t, int n, float dt) {
    Emitter& emitter = *emitterStates[e].emitter;
    Particle* records[ParticleBlock::Capacity];
    ParticleBlock block;
    gatherBlock(pool.data(), slice, records, block);
    const size_t count = block.count;
    for (const Affector* affector : emitter.affectors) affector->applyBlock(block, enableBit(*affector), dt);
    scatterBlock(block, dt, records);
    Found& mine = found[size_t(t)];
    mine.blockStepped += count;
    // Deaths, looked for four entries at a time; the few found go to the lists in position order.
    auto died = [&](size_t i) {
        size_t j = slice.begin + i * slice.step;
        mine.deaths[j % size_t(n)].push_back({int32_t(e), slice.live[j], uint32_t(j)});
    };
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 now = _mm_set1_ps(time);
    for (; i + 4 <= count; i += 4) {
        int found = _mm_movemask_ps(_mm_cmplt_ps(_mm_load_ps(block.death + i), now)); // death < time
        for (int k = 0; found; ++k, found >>= 1)
            if (found & 1) died(i + size_t(k));
    }
#endif
    for (; i < count; ++i)
        if (time > block.death[i]) died(i);
    const std::vector<Event*>& timers = emitter.eventsByKind[Event::Timer];
    if (timers.empty()) return;
    for (size_t i = 0, j = slice.begin; i < count; ++i, j += slice.step) {
        float age = time - records[i]->birth;
        for (Event* timer : timers)
            if (timerDue(*timer, age, dt))
                mine.events[j % size_t(n)].push_back({timer, &emitter, int32_t(e), slice.live[j]});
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
