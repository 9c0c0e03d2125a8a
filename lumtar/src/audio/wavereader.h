#pragma once
// The RIFF WAVE reader behind WaveSource, on bytes in memory: finds the "fmt " and "data" chunks
// wherever they stand among the others, and checks everything it reads against the bytes there.

#include <cstddef>
#include <cstdint>

namespace audio {

struct WaveData {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    const uint8_t* samples = nullptr; // inside the bytes read
    uint32_t bytes = 0;               // whole frames only
    uint64_t length = 0;              // microseconds
};

// True for 8- or 16-bit PCM, mono or stereo, at a usable rate. A data chunk that claims more
// bytes than the file holds (cut short, or written with an unknown size) keeps what is there.
// Prints "%d bit wav files unsupported" for samples wider than 16 bits.
bool readWave(const uint8_t* bytes, size_t size, WaveData& wave);

} // namespace audio
