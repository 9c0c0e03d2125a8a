// A linear congruential generator with the constants and 15-bit output that data files were
// tuned against: state = state * 214013 + 2531011, result = bits 16 to 30 of the state.
#include "lumtar/core/random.h"

namespace lumtar {

namespace {
thread_local uint32_t randomState = 1;
}

void srand(uint32_t seed) { randomState = seed; }

int rand() {
    randomState = randomState * 214013u + 2531011u;
    return int((randomState >> 16) & 0x7fff);
}

} // namespace lumtar
