// The system clock: CLOCK_MONOTONIC in 100 ns ticks.
#include "lumtar/core/clock.h"

#include <cerrno>
#include <ctime>

namespace lumtar {

namespace {
class MonotonicClock final : public Clock {
public:
    uint64_t counter() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Whole seconds times 10,000,000 plus nanoseconds over 100: 2 s and 350 ns give 20,000,003
        // ticks, and the last 50 ns are dropped.
        return uint64_t(now.tv_sec) * 10000000u + uint64_t(now.tv_nsec) / 100u;
    }
    uint64_t frequency() override { return 10000000u; }
    void sleep(int milliseconds) override {
        timespec duration{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
        // clock_nanosleep returns its error rather than setting errno; on EINTR it stores the time
        // left in duration, so each retry sleeps only the rest.
        while (clock_nanosleep(CLOCK_MONOTONIC, 0, &duration, &duration) == EINTR) {
        }
    }
};
} // namespace

Clock& Clock::system() {
    static MonotonicClock clock;
    return clock;
}

} // namespace lumtar
