// WAV files: 8- or 16-bit PCM, mono or stereo, in a RIFF WAVE file.

#include "audio/wavereader.h"
#include "lumtar/audio/source.h"
#include "lumtar/core/file.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace audio {

namespace {

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool readWave(const uint8_t* bytes, size_t size, WaveData& wave) {
    // Every field is reset first, so a false return leaves a zeroed WaveData.
    wave = WaveData();
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;

    // Chunks: a 4-byte id, a 32-bit size and the body, padded to an even length.
    bool haveFormat = false, haveData = false;
    size_t dataAt = 0, dataSize = 0;
    for (size_t at = 12; at + 8 <= size && !(haveFormat && haveData);) {
        const uint8_t* chunk = bytes + at;
        size_t body = read32(chunk + 4);
        size_t left = size - at - 8;
        if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
            // A format chunk needs 16 bytes of body, both in its size field and in the bytes
            // actually left.
            if (body < 16 || left < 16) return false;
            wave.formatTag = read16(chunk + 8);
            wave.channels = read16(chunk + 10);
            wave.sampleRate = read32(chunk + 12);
            wave.bitsPerSample = read16(chunk + 22);
            haveFormat = true;
        } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
            dataAt = at + 8;
            // The claimed size is clamped to what remains. For example, a size of 1000 with 600
            // bytes left keeps 600.
            dataSize = body < left ? body : left;
            haveData = true;
        }
        // A chunk reaching or passing the end leaves no room for another, so the scan stops.
        if (body >= left) break;
        // Odd bodies are padded. For example, a 5-byte body puts the next chunk at at + 8 + 6.
        at += 8 + body + (body & 1);
    }
    if (!haveFormat) return false;

    bool supported = (wave.bitsPerSample == 8 || wave.bitsPerSample == 16) &&
                     (wave.channels == 1 || wave.channels == 2) && wave.formatTag == 1;
    if (!supported) {
        if (wave.bitsPerSample > 16) std::printf("%d bit wav files unsupported\n", wave.bitsPerSample);
        return false;
    }
    if (!haveData || wave.sampleRate == 0 || wave.sampleRate > INT_MAX) return false;

    size_t frameBytes = size_t(wave.channels) * wave.bitsPerSample / 8;
    // Only whole frames are kept. For example, stereo 16-bit has 4-byte frames, so 10 data bytes
    // give 2 frames and bytes = 8.
    size_t frames = (dataSize < size_t(INT_MAX) ? dataSize : size_t(INT_MAX)) / frameBytes;
    wave.samples = bytes + dataAt;
    wave.bytes = uint32_t(frames * frameBytes);
    // For example, 44100 frames at 44100 Hz give 1,000,000 microseconds.
    wave.length = uint64_t(frames) * 1000000u / wave.sampleRate;
    return true;
}

bool WaveSource::load(const char* path) {
    lumtar::File file(path, lumtar::File::WholeFile);
    if (!file.open()) return false;
    WaveData wave;
    if (!readWave(reinterpret_cast<const uint8_t*>(file.data), size_t(file.size), wave)) return false;
    createBuffer();
    // The code is 0 for mono 8-bit, 1 for stereo 8-bit, 2 for mono 16-bit and 3 for stereo 16-bit.
    int32_t format = wave.channels + (wave.bitsPerSample / 16) * 2 - 1;
    setData(wave.bytes, format, wave.sampleRate, wave.samples);
    length = wave.length;
    return true;
}

} // namespace audio
