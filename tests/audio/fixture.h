#pragma once
// Shared pieces of the audio tests: OpenAL Soft's "wave" output set up for the process, sound
// files written by the test (PCM WAV by hand, Ogg Vorbis through the tools' encoder), and
// measurements of the mix OpenAL wrote.
//
// OpenAL Soft reads its configuration once per process, at its first use: waveOutput() must run
// before anything opens a device. Its mix goes to a fixed file in a folder that a WaveOutput
// makes for as long as it lives; without that folder the device cannot be opened, which is how a
// machine without a sound card behaves.

#include "lumtar/audio/audio.h"
#include "lumtar/audio/soundbank.h"
#include "lumtar/audio/source.h"
#include "lumtar/audio/system.h"
#include "vorbisencoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace audio::test {

namespace fs = std::filesystem;

struct WaveConfig {
    fs::path folder; // holds the configuration
    fs::path mixFolder;
    fs::path mix; // where the device writes
};

inline const WaveConfig& waveOutput() {
    static const WaveConfig config = [] {
        WaveConfig c;
        c.folder = fs::temp_directory_path() / ("lumtar-audio-" + std::to_string(getpid()));
        c.mixFolder = c.folder / "out";
        c.mix = c.mixFolder / "mix.wav";
        fs::create_directories(c.folder);
        std::ofstream(c.folder / "alsoft.conf")
            << "[general]\ndrivers=wave\nfrequency=44100\nchannels=stereo\n"
               "sample-type=int16\nhrtf=false\nperiod_size=1024\n[wave]\nfile="
            << c.mix.string() << "\n";
        setenv("ALSOFT_CONF", (c.folder / "alsoft.conf").c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(waveOutput().folder, ignored);
        });
        return c;
    }();
    return config;
}

// A device can be opened while it lives; the mix of the last device closed stays readable.
class WaveOutput {
public:
    WaveOutput() { fs::create_directories(waveOutput().mixFolder); }
    ~WaveOutput() {
        std::error_code ignored;
        fs::remove_all(waveOutput().mixFolder, ignored);
    }
    WaveOutput(const WaveOutput&) = delete;
    WaveOutput& operator=(const WaveOutput&) = delete;
};

// ---- Sound files ---------------------------------------------------------------------------

inline void put16(std::string& s, uint32_t v) { s += char(v & 0xff), s += char(v >> 8 & 0xff); }
inline void put32(std::string& s, uint32_t v) { put16(s, v & 0xffff), put16(s, v >> 16); }

inline std::string chunk(const char id[4], const std::string& body, uint32_t size) {
    std::string s(id, 4);
    put32(s, size);
    return s + body;
}
inline std::string chunk(const char id[4], const std::string& body) {
    return chunk(id, body, uint32_t(body.size()));
}

inline std::string formatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::string s;
    put16(s, tag);
    put16(s, channels);
    put32(s, rate);
    put32(s, rate * channels * bits / 8);
    put16(s, uint16_t(channels * bits / 8));
    put16(s, bits);
    return s;
}

inline std::string riff(const std::string& chunks) {
    std::string s = "RIFF";
    put32(s, uint32_t(chunks.size() + 4));
    return s + "WAVE" + chunks;
}

// A canonical PCM file of the given samples (bytes as they stand in the file).
inline std::string wavFile(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data) {
    return riff(chunk("fmt ", formatBody(1, channels, rate, bits)) + chunk("data", data));
}

// `seconds` of a sine at `frequency`, 16-bit mono, half of full scale.
inline std::string toneSamples(double frequency, uint32_t rate, double seconds) {
    std::string s;
    size_t n = size_t(std::lround(seconds * rate));
    for (size_t i = 0; i < n; ++i)
        put16(s, uint16_t(int16_t(std::lround(16384 * std::sin(2 * M_PI * frequency * double(i) / rate)))));
    return s;
}

// Encodes `frames` frames of `channels` channels; sample(channel, frame) in [-1, 1].
inline void writeOgg(const std::string& path, int channels, int rate, size_t frames,
                     const std::function<float(int, size_t)>& sample) {
    std::vector<uint8_t> bytes = tools::encodeOggVorbis(channels, rate, frames, 0.5f, 7, sample);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline float sine(double frequency, int rate, size_t frame) {
    return float(0.5 * std::sin(2 * M_PI * frequency * double(frame) / rate));
}

// ---- Sounds in a bank made in code ---------------------------------------------------------

// Appends a bank holding one sound of that file to the system; the sound's id is returned.
inline uint32_t addSound(System& system, const std::string& path, int32_t loopCount = -1) {
    auto bank = std::make_unique<SoundBank>();
    bank->index = uint32_t(system.banks.size());
    auto sound = std::make_unique<Sound>();
    std::strncpy(sound->path, path.c_str(), sizeof sound->path - 1);
    sound->loopCount = loopCount;
    loadSource(system, *sound);
    bank->nodes.push_back(std::move(sound));
    system.banks.push_back(std::move(bank));
    return soundId(uint32_t(system.banks.size() - 1), 0);
}

inline Sound& soundOf(System& system, uint32_t id) { return static_cast<Sound&>(*system.findNode(id)); }

// Processes the queue every millisecond until done() holds or `seconds` pass; done()'s answer.
inline bool processUntil(const std::function<bool()>& done, double seconds = 2) {
    for (int ms = 0; ms < int(seconds * 1000); ++ms) {
        setListenerPosition({0, 0, 0});
        if (done()) return true;
        usleep(1000);
    }
    return done();
}

// ---- The mix -------------------------------------------------------------------------------

struct Mix {
    int rate = 0;
    std::vector<std::vector<float>> channels; // -1 to 1
};

// The 16-bit PCM that the wave device wrote (its "fmt " may be the extensible form).
inline Mix readMix() {
    std::ifstream in(waveOutput().mix, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    Mix mix;
    int channels = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        size_t size = std::min<size_t>(u32(at + 4), bytes.size() - at - 8);
        if (id == "fmt ") {
            channels = int(u16(at + 10));
            mix.rate = int(u32(at + 12));
            EXPECT_EQ(u16(at + 22), 16u);
        } else if (id == "data" && channels > 0) {
            mix.channels.assign(size_t(channels), {});
            for (size_t i = 0; i + 2 * size_t(channels) <= size; i += 2 * size_t(channels))
                for (int c = 0; c < channels; ++c)
                    mix.channels[size_t(c)].push_back(float(int16_t(u16(at + 8 + i + 2 * size_t(c)))) /
                                                      32768.0f);
        }
        at += 8 + size + (size & 1);
    }
    return mix;
}

struct Tone {
    double start = 0;     // seconds into the mix
    double seconds = 0;   // from the first to the last sample above the threshold
    double frequency = 0; // from the rising zero crossings in between
    double peak = 0;      // the largest magnitude
};

// The tone from sample first to sample last of a channel.
inline Tone toneBetween(const std::vector<float>& s, size_t first, size_t last, int rate) {
    Tone tone;
    if (first >= last) return tone;
    tone.start = double(first) / rate;
    tone.seconds = double(last - first + 1) / rate;
    double firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (size_t i = first; i <= last; ++i) {
        tone.peak = std::max(tone.peak, double(std::fabs(s[i])));
        if (i < last && s[i] < 0 && s[i + 1] >= 0) {
            double at = double(i) + s[i] / (s[i] - s[i + 1]);
            if (firstCrossing < 0) firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    if (crossings > 1) tone.frequency = (crossings - 1) * rate / (lastCrossing - firstCrossing);
    return tone;
}

// Everything above the threshold, as one tone.
inline Tone measure(const Mix& mix, int channel, float threshold = 0.02f) {
    const std::vector<float>& s = mix.channels.at(size_t(channel));
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > threshold) first = std::min(first, i), last = i;
    return toneBetween(s, first, last, mix.rate);
}

// The tones of a channel, apart where it stays below the threshold for `gap` seconds.
inline std::vector<Tone> tones(const Mix& mix, int channel = 0, float threshold = 0.02f, double gap = 0.01) {
    const std::vector<float>& s = mix.channels.at(size_t(channel));
    size_t quiet = size_t(gap * mix.rate);
    std::vector<Tone> found;
    for (size_t i = 0; i < s.size();) {
        if (std::fabs(s[i]) <= threshold) {
            ++i;
            continue;
        }
        size_t first = i, last = i;
        for (; i < s.size() && i - last < quiet; ++i)
            if (std::fabs(s[i]) > threshold) last = i;
        found.push_back(toneBetween(s, first, last, mix.rate));
    }
    return found;
}

// The peak of a channel between two times, in seconds.
inline double peakBetween(const Mix& mix, int channel, double from, double to) {
    const std::vector<float>& s = mix.channels.at(size_t(channel));
    double peak = 0;
    for (size_t i = size_t(from * mix.rate); i < std::min(s.size(), size_t(to * mix.rate)); ++i)
        peak = std::max(peak, double(std::fabs(s[i])));
    return peak;
}

} // namespace audio::test
