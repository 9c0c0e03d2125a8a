// music.ogg: the game's music, "Morning in the Courtyard", written for the game and synthesised
// here. Twelve bars in D major pentatonic at 100 beats a minute: a plucked zither carries the
// tune over an arpeggio, a soft pad, a bass and a wood block with a shaker. The sound bank loops
// it, so the piece is made seamless: every note is written modulo the loop's length (the ring of
// the last bar sounds over the first) and the echo runs over the loop twice, keeping the second
// pass, whose delay line already holds the end of the loop.
//
// All voices are sums of decaying sine partials, stepped as rotating phasors; the only noise is
// the pack's own hash. The same program writes the same bytes every run.
//
// Sections: the score - voices - the mix - the file.

#include "content.h"

#include "vorbisencoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gencontent {

namespace {

constexpr int Rate = 32000;
constexpr double Eighth = 0.3; // seconds: 100 beats a minute
constexpr int Bars = 12;
constexpr int StepsPerBar = 8;
constexpr double LoopSeconds = Bars * StepsPerBar * Eighth;
constexpr size_t LoopFrames = size_t(LoopSeconds * Rate + 0.5);
constexpr double TwoPi = 6.283185307179586;

// ---- The score ----

struct Chord {
    int bass;   // MIDI note of the bass
    int arp[4]; // the arpeggio's four tones, low to high
    int pad[3]; // the pad's voicing
};

const Chord D{38, {50, 57, 62, 66}, {57, 62, 66}};
const Chord Bm{35, {47, 54, 59, 62}, {59, 62, 66}};
const Chord G{31, {43, 50, 55, 59}, {59, 62, 67}};
const Chord A{33, {45, 52, 57, 61}, {57, 61, 64}};
const Chord Em{40, {40, 47, 52, 55}, {59, 64, 67}};

const Chord* const Progression[Bars] = {&D, &Bm, &G, &A, &D, &Bm, &Em, &A, &G, &A, &Bm, &D};

struct Note {
    int step;   // eighths from the start of the bar
    int length; // in eighths
    int pitch;  // MIDI
};

// The tune, bar by bar.
const std::vector<Note> Tune[Bars] = {
    {{0, 2, 69}, {2, 1, 66}, {3, 1, 64}, {4, 2, 62}, {6, 2, 64}},
    {{0, 3, 66}, {3, 1, 69}, {4, 2, 71}, {6, 2, 69}},
    {{0, 2, 71}, {2, 2, 74}, {4, 1, 71}, {5, 1, 69}, {6, 2, 66}},
    {{0, 6, 64}},
    {{0, 2, 69}, {2, 1, 66}, {3, 1, 64}, {4, 2, 62}, {6, 2, 64}},
    {{0, 3, 66}, {3, 1, 69}, {4, 2, 71}, {6, 2, 74}},
    {{0, 2, 76}, {2, 1, 74}, {3, 1, 71}, {4, 2, 69}, {6, 1, 71}, {7, 1, 69}},
    {{0, 2, 66}, {2, 2, 69}, {4, 4, 64}},
    {{0, 3, 74}, {3, 1, 76}, {4, 2, 74}, {6, 2, 71}},
    {{0, 3, 69}, {3, 1, 71}, {4, 2, 69}, {6, 2, 66}},
    {{0, 2, 64}, {2, 2, 66}, {4, 2, 69}, {6, 2, 71}},
    {{0, 2, 69}, {2, 1, 66}, {3, 1, 64}, {4, 4, 62}},
};

// The arpeggio's order through its chord's four tones, one per eighth.
const int ArpPattern[StepsPerBar] = {0, 1, 2, 3, 2, 1, 2, 1};

double frequency(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

double stepTime(int bar, int step) { return (bar * StepsPerBar + step) * Eighth; }

// ---- Voices ----

// A stereo loop; every write wraps around its end.
struct Loop {
    std::vector<float> left = std::vector<float>(LoopFrames), right = std::vector<float>(LoopFrames);

    // Adds `frames` samples from `start` seconds on, each `sample(n)` spread by `pan` (-1 left,
    // 1 right) at constant power.
    template <typename Sample> void add(double start, size_t frames, float pan, Sample&& sample) {
        double angle = (double(pan) + 1) * TwoPi / 8;
        float l = float(std::cos(angle)), r = float(std::sin(angle));
        size_t at = size_t(start * Rate + 0.5) % LoopFrames;
        for (size_t n = 0; n < frames; ++n) {
            float s = sample(n);
            left[at] += s * l;
            right[at] += s * r;
            if (++at == LoopFrames) at = 0;
        }
    }
};

// One sine partial: a phasor turned by a fixed angle and shrunk by a fixed factor every frame.
struct Partial {
    double re, im, turnRe, turnIm, decay;

    Partial(double hertz, double amplitude, double decayPerSecond)
        : re(amplitude), im(0), turnRe(std::cos(TwoPi * hertz / Rate)),
          turnIm(std::sin(TwoPi * hertz / Rate)), decay(std::exp(-decayPerSecond / Rate)) {}

    double next() {
        double value = im;
        double r = (re * turnRe - im * turnIm) * decay;
        im = (re * turnIm + im * turnRe) * decay;
        re = r;
        return value;
    }
};

// A short ramp from silence, against clicks at the onset.
double attack(size_t n, double seconds) { return std::min(1.0, double(n) / (seconds * Rate)); }

// A plucked string instrument: its level, its place between the speakers (-1 left, 1 right), the
// number of partials and how long its fundamental rings (seconds to fall to 1/e).
struct Plucked {
    float level, pan;
    int partials;
    double sustain;
};

const Plucked Zither{0.34f, 0.25f, 8, 1.3}, Harp{0.12f, -0.45f, 5, 0.8}, Bass{0.3f, 0.0f, 4, 1.6};

// A plucked note: partials above a slightly stretched harmonic series, the higher ones dying
// sooner, shaped by where the string is plucked. It rings `held` seconds, then is damped.
void pluck(Loop& loop, const Plucked& instrument, double start, int pitch, double held) {
    const double f = frequency(pitch), pluckAt = 0.21;
    std::vector<Partial> voice;
    for (int k = 1; k <= instrument.partials && k * f < Rate / 2.5; ++k) {
        double shape = std::fabs(std::sin(TwoPi / 2 * k * pluckAt)) / std::pow(k, 1.4);
        voice.emplace_back(k * f * (1 + 0.0004 * k * k), shape, (1 + 0.7 * (k - 1)) / instrument.sustain);
    }
    const size_t heldFrames = size_t(held * Rate), frames = heldFrames + size_t(0.25 * Rate);
    loop.add(start, frames, instrument.pan, [&](size_t n) {
        double s = 0;
        for (Partial& p : voice) s += p.next();
        double damp = n < heldFrames ? 1.0 : std::exp(-18.0 * double(n - heldFrames) / Rate);
        return float(s * instrument.level * attack(n, 0.003) * damp);
    });
}

// A soft sustained tone: three harmonics, each doubled a few cents apart, swelling in and out.
void pad(Loop& loop, double start, double seconds, int pitch, float level, float pan) {
    const double f = frequency(pitch);
    std::vector<Partial> voice;
    const double harmonics[3][2] = {{1, 1.0}, {2, 0.25}, {3, 0.08}};
    for (const auto& h : harmonics)
        for (double cents : {-4.0, 4.0}) voice.emplace_back(h[0] * f * std::pow(2.0, cents / 1200), h[1], 0);
    const double fadeIn = 0.5, fadeOut = 0.8;
    const size_t frames = size_t((seconds + fadeOut) * Rate);
    loop.add(start, frames, pan, [&](size_t n) {
        double t = double(n) / Rate, s = 0;
        for (Partial& p : voice) s += p.next();
        double swell =
            std::min(t / fadeIn, 1.0) * (t < seconds ? 1.0 : std::max(0.0, 1 - (t - seconds) / fadeOut));
        return float(s * level * swell * swell);
    });
}

// A hollow knock: two damped sines.
void woodBlock(Loop& loop, double start, float level, float pan) {
    Partial low(880, 1.0, 45), high(1710, 0.45, 70);
    loop.add(start, size_t(0.12 * Rate), pan,
             [&](size_t n) { return float((low.next() + high.next()) * level * attack(n, 0.0005)); });
}

// A brush of noise, thinned to its high part.
void shaker(Loop& loop, double start, float level, float pan, uint32_t seed) {
    float previous = 0;
    loop.add(start, size_t(0.09 * Rate), pan, [&](size_t n) {
        float white = noise(int(n), 0, 1, 1 << 20, seed) * 2 - 1;
        float high = white - previous;
        previous = white;
        double t = double(n) / Rate;
        return float(high * level * std::min(t / 0.008, 1.0) * std::exp(-32 * t));
    });
}

// ---- The mix ----

Loop perform() {
    Loop loop;
    for (int bar = 0; bar < Bars; ++bar) {
        const Chord& chord = *Progression[bar];
        for (const Note& note : Tune[bar])
            pluck(loop, Zither, stepTime(bar, note.step), note.pitch, note.length * Eighth + 0.6);
        for (int step = 0; step < StepsPerBar; ++step)
            pluck(loop, Harp, stepTime(bar, step), chord.arp[ArpPattern[step]], Eighth * 1.5);
        for (int step : {0, 4}) pluck(loop, Bass, stepTime(bar, step), chord.bass, Eighth * 3.5);
        const float padPan[3] = {-0.6f, 0.0f, 0.6f};
        for (int i = 0; i < 3; ++i)
            pad(loop, stepTime(bar, 0), StepsPerBar * Eighth, chord.pad[i], 0.035f, padPan[i]);
        for (int step : {2, 6}) woodBlock(loop, stepTime(bar, step), 0.09f, 0.35f);
        if (bar == Bars - 1) woodBlock(loop, stepTime(bar, 7), 0.06f, 0.35f);
        for (int step = 1; step < StepsPerBar; step += 2)
            shaker(loop, stepTime(bar, step), 0.05f, -0.3f, uint32_t(bar * StepsPerBar + step));
    }
    return loop;
}

// A ping-pong echo three eighths behind, run over the loop twice so that the loop's start hears
// the echoes of its end; then the level is brought to a fixed peak.
void finish(Loop& loop) {
    const size_t delay = size_t(3 * Eighth * Rate);
    const float feedback = 0.32f, wet = 0.22f, peak = 0.8f;
    std::vector<float> lineL(delay), lineR(delay);
    Loop out;
    size_t tap = 0;
    for (size_t i = 0; i < 2 * LoopFrames; ++i) {
        size_t n = i % LoopFrames;
        float dryL = loop.left[n], dryR = loop.right[n];
        float echoL = lineL[tap], echoR = lineR[tap];
        lineL[tap] = dryR + echoR * feedback; // the echo crosses sides on every repeat
        lineR[tap] = dryL + echoL * feedback;
        if (++tap == delay) tap = 0;
        out.left[n] = dryL + echoL * wet;
        out.right[n] = dryR + echoR * wet;
    }
    float loudest = 0;
    for (size_t n = 0; n < LoopFrames; ++n)
        loudest = std::max({loudest, std::fabs(out.left[n]), std::fabs(out.right[n])});
    float gain = loudest > 0 ? peak / loudest : 0;
    for (size_t n = 0; n < LoopFrames; ++n) {
        loop.left[n] = out.left[n] * gain;
        loop.right[n] = out.right[n] * gain;
    }
}

} // namespace

// ---- The file ----

void writeMusic(Pack& pack) {
    Loop loop = perform();
    finish(loop);
    // Quality 0: about 40 kbit/s, which keeps the pack small; the music plays quietly.
    std::vector<uint8_t> bytes =
        tools::encodeOggVorbis(2, Rate, LoopFrames, 0.0f, 0x50656c6c, [&](int channel, size_t frame) {
            return (channel ? loop.right : loop.left)[frame];
        });
    if (bytes.empty()) {
        std::printf("Error: could not encode music.ogg\n");
        pack.failed = true;
        return;
    }
    pack.write("music.ogg", bytes);
}

} // namespace gencontent
