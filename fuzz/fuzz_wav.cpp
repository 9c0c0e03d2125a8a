// Feeds arbitrary bytes to the WAV reader; the samples it finds must lie inside the bytes given,
// in whole frames, with a length that matches them.
#include "audio/wavereader.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    audio::WaveData wave;
    if (!audio::readWave(data, size, wave)) return 0;
    size_t frameBytes = size_t(wave.channels) * wave.bitsPerSample / 8;
    if (wave.samples < data || wave.samples + wave.bytes > data + size || wave.bytes % frameBytes != 0 ||
        wave.length != uint64_t(wave.bytes / frameBytes) * 1000000u / wave.sampleRate)
        std::abort();
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < wave.bytes; i += 61) sum = uint8_t(sum + wave.samples[i]);
    (void)sum;
    return 0;
}
