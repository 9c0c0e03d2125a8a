#pragma once
// The engine's random numbers: the same 15-bit generator on every platform, so that data tuned
// with "rand() / 32767" as a uniform number in [0, 1] (animation choices, particle sources and
// shapes) behaves the same everywhere. Each thread has its own sequence, starting from seed 1.

#include <cstdint>

namespace lumtar {

constexpr int RandMax = 0x7fff;

// Restarts this thread's sequence.
void srand(uint32_t seed);

// The next number of this thread's sequence, 0 to RandMax.
int rand();

// A uniform float in [0, 1]: rand() / RandMax.
inline float randomUnit() { return float(rand()) / float(RandMax); }

} // namespace lumtar
