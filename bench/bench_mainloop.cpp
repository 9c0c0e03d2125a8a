// The fixed-step main loop on the real clock: an empty state for 10 s of wall time at 60 updates
// per second. Reports the update rate held and the CPU time spent per second of wall time (the loop
// should sleep between updates, not spin). There is no peer: the figures stand on their own.
#include "lumtar/core/clock.h"
#include "lumtar/core/game.h"
#include "lumtar/core/gamestate.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

namespace {

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Ends the game once the wall time is up.
struct EmptyState : lumtar::GameState {
    uint64_t end = 0;
    void update() override {
        if (lumtar::Clock::system().counter() >= end) changeState(nullptr);
    }
    void draw() override {}
};

void MainLoop(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    lumtar::Game* game = lumtar::Game::create(320, 240, 32, false, 60, 0);
    const double seconds = 10.0;
    for (auto _ : state) {
        auto* empty = new EmptyState(); // deleted by the manager when the loop ends
        int64_t updates = 0, draws = 0;
        lumtar::Clock& clock = lumtar::Clock::system();
        const uint64_t start = clock.counter();
        empty->end = start + uint64_t(seconds * double(clock.frequency()));
        struct Counts : lumtar::GameStateComponent {
            int64_t& updates;
            int64_t& draws;
            Counts(int64_t& u, int64_t& d) : updates(u), draws(d) {}
            void update() override { ++updates; }
            void draw() override { ++draws; }
        };
        empty->addComponent(new Counts(updates, draws));
        game->setState(empty);
        const double cpuStart = processSeconds();
        game->run();
        const double wall = double(clock.counter() - start) / double(clock.frequency());
        const double cpu = processSeconds() - cpuStart;
        state.counters["updates_per_second"] = double(updates) / wall;
        state.counters["draws_per_second"] = double(draws) / wall;
        state.counters["cpu_seconds_per_wall_second"] = cpu / wall;
        state.counters["wall_seconds"] = wall;
    }
    delete game; // the window stays for the next run; a second live game is refused
}
BENCHMARK(MainLoop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
