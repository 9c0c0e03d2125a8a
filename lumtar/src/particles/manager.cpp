// The particle manager: the frame loop over all instances and the worker threads that step
// slices of them, meeting at a barrier of an atomic counter and two semaphores.
#include "lumtar/particles/instance.h"

#include "lumtar/core/thread.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include <sched.h>

namespace particle {

namespace {
// Tells the core a thread is polling, so a sibling or the memory system gets the cycles.
inline void pauseCpu() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The cores this process may run on: its affinity set, which a container or taskset narrows.
int usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
}
} // namespace

Manager::Manager() = default;

Manager::~Manager() {
    stop();
    for (const auto& thread : threads)
        if (thread->isRunning()) std::printf("Warning: Thread still running\n");
    threads.clear();
    for (Instance* instance : instances) instance->manager = nullptr;
}

void Manager::start(int n) {
    if (n < 1) n = 1;
    // Workers read the instances and the barrier between frames: stop them before changing either.
    stop();

    while (int(threads.size()) > n) {
        if (threads.back()->isRunning()) std::printf("Warning: Thread still running\n");
        threads.pop_back();
    }
    while (int(threads.size()) < n) threads.push_back(std::make_unique<lumtar::Thread>());

    // Until every worker is started, none can be the last to reach the barrier: the count of
    // those that started is known only then, and the workers are numbered without gaps.
    barrierTotal.store(INT_MAX);
    arrivals.store(0);
    phase.store(0);
    for (auto& semaphore : semaphores) semaphore = std::make_unique<std::counting_semaphore<>>(0);
    threaded.store(true);
    spinAtBarrier = n + 1 <= usableCores();
    int started = 0;
    for (const auto& thread : threads) {
        thread->start(this, &Manager::workerLoop, started);
        if (thread->isRunning()) ++started;
    }
    std::erase_if(threads, [](const auto& thread) { return !thread->isRunning(); });
    if (started < n) std::printf("Particle Error: Only %d of %d worker threads started\n", started, n);
    if (started == 0) {
        threaded.store(false);
        barrierTotal.store(1);
        return;
    }
    for (Instance* instance : instances) instance->setThreadCount(started);
    barrierTotal.store(started + 1);
}

// What the workers found in the last frame stays with the instances, to be performed in the next.
void Manager::stop() {
    if (!threaded.load()) return;
    threaded.store(false);
    // The workers wait at the top of their loop: one more pass of the barrier lets them see the
    // cleared flag and leave.
    barrier();
    waitForThreads();
}

void Manager::waitForThreads() {
    for (;;) {
        bool running =
            std::any_of(threads.begin(), threads.end(), [](const auto& t) { return t->isRunning(); });
        if (!running) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Manager::addInstance(Instance* instance, bool emitting) {
    instance->reset();
    instance->setThreadCount(threaded.load() ? int(threads.size()) : 1);
    instances.push_back(instance);
    instance->setEmitting(emitting);
    instance->manager = this;
}

void Manager::removeInstance(Instance* instance) {
    auto it = std::find(instances.begin(), instances.end(), instance);
    if (it == instances.end()) return;
    *it = instances.back();
    instances.pop_back();
    instance->manager = nullptr;
}

size_t Manager::getParticleCount() const {
    size_t total = 0;
    for (const Instance* instance : instances) total += instance->getLiveCount();
    return total;
}

void Manager::update(float frameDt, const Matrix& frameCamera) {
    for (Instance* instance : instances) instance->update(frameDt);
    if (!threaded.load()) {
        for (Instance* instance : instances) instance->updateParticles(0, 1, frameDt, frameCamera);
    } else {
        dt = frameDt;
        camera = frameCamera;
        barrier(); // releases the workers into their slices
        barrier(); // waits until every worker has finished
    }
    for (Instance* instance : instances) instance->updateGeometry();
}

void Manager::workerLoop(int index) {
    for (;;) {
        barrier();
        if (!threaded.load()) return;
        int n = barrierTotal.load() - 1;
        for (Instance* instance : instances) instance->updateShare(index, n, dt, camera);
        barrier();
    }
}

// Every worker and the thread calling update take part. The two semaphores alternate, so a
// thread that leaves one barrier and reaches the next before the others have woken waits on the
// other semaphore and cannot take a wake-up meant for the previous barrier.
void Manager::barrier() {
    int p = phase.load();
    int k = arrivals.fetch_add(1);
    if (k + 1 == barrierTotal) {
        arrivals.store(0);
        phase.store(1 - p);
        if (barrierTotal > 1) semaphores[p]->release(k);
    } else {
        acquireSoon(*semaphores[p]);
    }
}

// A frame's slices take tens of microseconds, about what waking a sleeping thread costs, and
// frames that follow closely find the workers still at the barrier: so a waiting thread first
// polls the semaphore for a short while and sleeps on it only after that. With more threads than
// cores a polling thread would only keep a working one off its core, so it sleeps at once.
void Manager::acquireSoon(std::counting_semaphore<>& semaphore) const {
    constexpr auto SpinTime = std::chrono::microseconds(100);
    if (!spinAtBarrier) {
        semaphore.acquire();
        return;
    }
    const auto until = std::chrono::steady_clock::now() + SpinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (semaphore.try_acquire()) return;
            pauseCpu();
        }
        if (std::chrono::steady_clock::now() >= until) break;
    }
    semaphore.acquire();
}

} // namespace particle
