// Audio: the CPU cost of one game update's pass over the command queue while 64 voices play, and
// OpenAL Soft's mixing of 32, 64 and 128 voices started through the audio system, each against a
// bare OpenAL program doing the same with the same buffer. Both render into an OpenAL Soft
// loopback device, so the mixing runs on the benchmark's thread and its speed is measured as a
// real-time factor (seconds of sound mixed per second).
#include "lumtar/audio/audio.h"
#include "lumtar/audio/system.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int DeviceRate = 44100;
constexpr int SoundRate = 22050;
constexpr int UpdateVoices = 64;
constexpr double MixSeconds = 0.1; // per iteration

// One second of a 440 Hz tone, 16-bit mono: the samples, and the WAV file that holds them.
struct Tone {
    std::vector<int16_t> samples;
    std::string file;
};

const Tone& tone() {
    static const Tone t = [] {
        Tone made;
        for (int i = 0; i < SoundRate; ++i)
            made.samples.push_back(int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * i / SoundRate))));
        auto put = [&](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) made.file += char(v >> (8 * i) & 0xff);
        };
        uint32_t data = uint32_t(made.samples.size() * 2);
        made.file = "RIFF";
        put(36 + data, 4);
        made.file += "WAVEfmt ";
        put(16, 4), put(1, 2), put(1, 2), put(SoundRate, 4), put(SoundRate * 2, 4), put(2, 2), put(16, 2);
        made.file += "data";
        put(data, 4);
        made.file.append(reinterpret_cast<const char*>(made.samples.data()), data);
        return made;
    }();
    return t;
}

// Standard output goes nowhere while it lives: the audio system reports what it does there, and
// so does the benchmark's table.
class Quiet {
public:
    Quiet() : saved(dup(1)) {
        std::fflush(stdout);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }

private:
    int saved;
};

// An OpenAL Soft loopback device, current while it lives, mixing only when asked.
class Loopback {
public:
    Loopback() {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        device = open ? open(nullptr) : nullptr;
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT,
                                     ALC_FREQUENCY,
                                     DeviceRate,
                                     ALC_MONO_SOURCES,
                                     256,
                                     0};
        context = device ? alcCreateContext(device, attributes) : nullptr;
        if (!context || !render) {
            std::fprintf(stderr, "bench_audio: no OpenAL Soft loopback device\n");
            std::exit(1);
        }
        alcMakeContextCurrent(context);
    }
    ~Loopback() {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }
    void mix(double seconds) {
        size_t frames = size_t(seconds * DeviceRate);
        out.resize(frames * 2);
        render(device, out.data(), ALCsizei(frames));
        benchmark::DoNotOptimize(out.data());
    }

private:
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    std::vector<int16_t> out;
};

// The audio system, inline, with a bank of one looping sound that each of `voices` objects plays,
// mixing into a loopback device.
class Engine {
public:
    explicit Engine(int voices) {
        // The system's own device is not used; the null one opens everywhere, without a sound card.
        setenv("ALSOFT_DRIVERS", "null", 0);
        Quiet quiet;
        char name[] = "/tmp/lumtar-bench-audio-XXXXXX";
        folder = mkdtemp(name);
        saved = fs::current_path();
        std::ofstream(folder / "tone.wav", std::ios::binary) << tone().file;
        std::ofstream(folder / "bank.xml")
            << "<soundbank><sound name=\"tone\"><source file=\"tone.wav\"/><loop/></sound></soundbank>";
        fs::current_path(folder);
        audio::initialise(false);
        loopback = std::make_unique<Loopback>();
        audio::loadBank("bank.xml");
        for (int i = 0; i < voices; ++i) {
            objects.push_back(audio::createObject());
            audio::playSound(objects.back(), "tone");
        }
        audio::setListenerPosition({0, 0, 0});
    }
    ~Engine() {
        Quiet quiet;
        audio::shutdown();
        loopback.reset();
        fs::current_path(saved);
        fs::remove_all(folder);
    }

    std::vector<uint32_t> objects;
    std::unique_ptr<Loopback> loopback;

private:
    fs::path folder, saved;
};

// The same with bare OpenAL: one buffer of the same samples, one looping source per voice.
class Bare {
public:
    explicit Bare(int voices) : sources(size_t(voices)) {
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, tone().samples.data(), ALsizei(tone().samples.size() * 2),
                     SoundRate);
        alGenSources(ALsizei(voices), sources.data());
        for (ALuint source : sources) {
            alSourcei(source, AL_BUFFER, ALint(buffer));
            alSourcef(source, AL_GAIN, 1);
            alSourcef(source, AL_PITCH, 1);
            alSourcei(source, AL_LOOPING, AL_TRUE);
            alSourcePlay(source);
        }
    }
    ~Bare() {
        alDeleteSources(ALsizei(sources.size()), sources.data());
        alDeleteBuffers(1, &buffer);
    }

    Loopback loopback;
    std::vector<ALuint> sources;

private:
    ALuint buffer = 0;
};

// One game update: every emitter moves, then the listener, whose update runs the queue.
void BM_UpdateLumtar(benchmark::State& state) {
    Engine engine(UpdateVoices);
    float t = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < engine.objects.size(); ++i)
            audio::setObjectPosition(engine.objects[i], {t, 0, float(i)});
        audio::setListenerPosition({t, 0, 0});
        t += 0.01f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_UpdateLumtar);

void BM_UpdateBareOpenAL(benchmark::State& state) {
    Bare bare(UpdateVoices);
    float t = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < bare.sources.size(); ++i) {
            const float position[3] = {t, 0, float(i)};
            alSourcefv(bare.sources[i], AL_POSITION, position);
        }
        const float listener[3] = {t, 0, 0};
        alListenerfv(AL_POSITION, listener);
        t += 0.01f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_UpdateBareOpenAL);

void setRealTimeFactor(benchmark::State& state) {
    state.counters["realtime"] =
        benchmark::Counter(MixSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MixLumtar(benchmark::State& state) {
    Engine engine(int(state.range(0)));
    for (auto _ : state) engine.loopback->mix(MixSeconds);
    setRealTimeFactor(state);
}
BENCHMARK(BM_MixLumtar)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_MixBareOpenAL(benchmark::State& state) {
    Bare bare(int(state.range(0)));
    for (auto _ : state) bare.loopback.mix(MixSeconds);
    setRealTimeFactor(state);
}
BENCHMARK(BM_MixBareOpenAL)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

} // namespace
