#pragma once
// The performance counter the main loop measures time with: a monotonic count at a fixed
// frequency (10 MHz for the system clock) and a way to sleep. The loop reads it through this
// interface so tests can run it on a clock they drive themselves.

#include <cstdint>

namespace lumtar {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t counter() = 0;
    virtual uint64_t frequency() = 0;
    virtual void sleep(int milliseconds) = 0;

    // The monotonic system clock in 100 ns ticks.
    static Clock& system();
};

} // namespace lumtar
