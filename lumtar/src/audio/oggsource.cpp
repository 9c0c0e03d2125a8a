// Ogg Vorbis files, decoded whole to 16-bit samples: mono stays mono, everything else becomes
// stereo, streams of more than two channels mixed down by their standard speaker layouts.
//
// A chained stream may change its rate from one link to the next, while the sound is one buffer
// of one rate: the buffer takes the highest rate of the links, and a link of a lower rate is
// brought up to it by linear interpolation, so that every link plays at its own speed and pitch.
// A hole in the stream (a lost or damaged page) is passed over; what follows it still plays.
// Mono stays mono and stereo stereo by the first link; later links are mixed to its channels.
//
// The decoded size is never taken on trust from the file: the buffer grows with what really
// decodes, up to the length the stream declares (at the buffer's rate) and at most MaxBytes.

#include "lumtar/audio/source.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace audio {

namespace {

// About 46 minutes of 48 kHz stereo: more than any one sound, and far below what a hostile file
// could claim.
constexpr size_t MaxBytes = size_t(512) << 20;

// Left and right weights of each channel of a stream of n channels, in Vorbis channel order.
void stereoWeights(int n, std::vector<float>& left, std::vector<float>& right) {
    constexpr float h = 0.70710678f;
    // Per layout: L, R, C, side or rear left, side or rear right, rear centre, LFE (dropped).
    enum { L, R, C, SL, SR, RC, LFE };
    static const int layouts[9][8] = {
        {},
        {C},
        {L, R},
        {L, C, R},
        {L, R, SL, SR},
        {L, C, R, SL, SR},
        {L, C, R, SL, SR, LFE},
        {L, C, R, SL, SR, RC, LFE},
        {L, C, R, SL, SR, SL, SR, LFE},
    };
    static const float weights[7][2] = {{1, 0}, {0, 1}, {h, h}, {h, 0}, {0, h}, {h, h}, {0, 0}};
    left.assign(size_t(n), 0);
    right.assign(size_t(n), 0);
    for (int c = 0; c < n; ++c) {
        // Layouts beyond eight channels are the application's own: alternate left and right.
        int speaker = n <= 8 ? layouts[n][c] : (c & 1 ? R : L);
        left[size_t(c)] = weights[speaker][0];
        right[size_t(c)] = weights[speaker][1];
    }
    // Full scale on every channel at once must not clip.
    float sumLeft = 0, sumRight = 0;
    for (int c = 0; c < n; ++c) sumLeft += left[size_t(c)], sumRight += right[size_t(c)];
    float scale = 1 / std::max({sumLeft, sumRight, 1.0f});
    for (int c = 0; c < n; ++c) left[size_t(c)] *= scale, right[size_t(c)] *= scale;
}

int16_t clamp16(float v) { return int16_t(std::clamp(v, -32768.0f, 32767.0f)); }

// Appends the frames of one decoded piece as `outChannels` channels.
void appendFrames(const int16_t* in, size_t frames, int inChannels, int outChannels,
                  std::vector<int16_t>& out) {
    if (inChannels == outChannels) {
        out.insert(out.end(), in, in + frames * size_t(inChannels));
        return;
    }
    if (outChannels == 1) {
        for (size_t f = 0; f < frames; ++f) {
            int sum = 0;
            for (int c = 0; c < inChannels; ++c) sum += in[f * size_t(inChannels) + size_t(c)];
            out.push_back(int16_t(sum / inChannels));
        }
        return;
    }
    if (inChannels == 1) {
        for (size_t f = 0; f < frames; ++f) out.insert(out.end(), {in[f], in[f]});
        return;
    }
    std::vector<float> left, right;
    stereoWeights(inChannels, left, right);
    for (size_t f = 0; f < frames; ++f) {
        float l = 0, r = 0;
        for (int c = 0; c < inChannels; ++c) {
            float sample = in[f * size_t(inChannels) + size_t(c)];
            l += sample * left[size_t(c)];
            r += sample * right[size_t(c)];
        }
        out.insert(out.end(), {clamp16(l), clamp16(r)});
    }
}

// How many frames `frames` frames at rate `from` make at rate `to`; frames beyond what a buffer
// can hold count as that many, so that no product overflows.
uint64_t framesAt(uint64_t frames, long from, long to) {
    frames = std::min<uint64_t>(frames, MaxBytes);
    return from == to ? frames : (frames * uint64_t(to) + uint64_t(from) / 2) / uint64_t(from);
}

// The frames of one link, at rate `from`, appended to out at rate `to` (at most `room` frames).
void appendAtRate(const std::vector<int16_t>& in, int channels, long from, long to, size_t room,
                  std::vector<int16_t>& out) {
    size_t frames = in.size() / size_t(channels);
    uint64_t count = std::min<uint64_t>(framesAt(frames, from, to), room);
    if (from == to) {
        out.insert(out.end(), in.begin(), in.begin() + ptrdiff_t(count) * channels);
        return;
    }
    out.reserve(out.size() + size_t(count) * size_t(channels));
    for (uint64_t j = 0; j < count; ++j) {
        // Output frame j stands at input frame j * from / to.
        uint64_t scaled = j * uint64_t(from);
        size_t a = size_t(scaled / uint64_t(to)), b = std::min(a + 1, frames - 1);
        float t = float(scaled % uint64_t(to)) / float(to);
        for (int c = 0; c < channels; ++c) {
            float x = in[a * size_t(channels) + size_t(c)], y = in[b * size_t(channels) + size_t(c)];
            out.push_back(clamp16(std::round(x + (y - x) * t)));
        }
    }
}

} // namespace

bool OggSource::load(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    OggVorbis_File vorbis;
    if (ov_open(file, &vorbis, nullptr, 0) < 0) {
        std::fclose(file);
        return false;
    }
    // From here ov_clear closes the file. A chained stream whose first link is a single page is
    // opened at the start of its second link: it is read from its start.
    if (ov_pcm_tell(&vorbis) != 0) ov_pcm_seek(&vorbis, 0);
    const vorbis_info* info = ov_info(&vorbis, 0);
    int channels = info ? info->channels : 0;
    // The buffer's rate is the highest of the links; the length each link declares counts at it.
    long links = ov_streams(&vorbis), rate = 0;
    for (long link = 0; link < links; ++link)
        if (const vorbis_info* linkInfo = ov_info(&vorbis, int(link))) rate = std::max(rate, linkInfo->rate);
    uint64_t total = 0;
    for (long link = 0; link < links && rate > 0; ++link) {
        const vorbis_info* linkInfo = ov_info(&vorbis, int(link));
        ogg_int64_t frames = ov_pcm_total(&vorbis, int(link));
        if (linkInfo && linkInfo->rate > 0 && frames > 0)
            total = std::min<uint64_t>(total + framesAt(uint64_t(frames), linkInfo->rate, rate), MaxBytes);
    }
    if (channels <= 0 || rate <= 0 || rate > INT_MAX || total == 0) {
        ov_clear(&vorbis);
        return false;
    }

    int outChannels = channels == 1 ? 1 : 2;
    size_t frameBytes = size_t(outChannels) * 2;
    size_t maxFrames = size_t(std::min(total, uint64_t(MaxBytes / frameBytes)));
    std::vector<int16_t> samples;

    // Each piece holds the channels of the link it came from (a chained stream may change them).
    // A link of a lower rate is gathered whole, then brought up to the buffer's rate.
    std::vector<char> piece(size_t(1) << 16);
    std::vector<int16_t> slower;
    int slowerLink = -1;
    long slowerRate = rate;
    auto decoded = [&] {
        return samples.size() / size_t(outChannels) +
               size_t(framesAt(slower.size() / size_t(outChannels), slowerRate, rate));
    };
    auto flushSlower = [&] {
        appendAtRate(slower, outChannels, slowerRate, rate, maxFrames - samples.size() / size_t(outChannels),
                     samples);
        slower.clear();
    };
    while (decoded() < maxFrames) {
        int link = 0;
        long got = ov_read(&vorbis, piece.data(), int(piece.size()), 0, 2, 1, &link);
        if (got == OV_HOLE) continue; // a page lost or damaged: decoding goes on after it
        if (got <= 0) {
            std::printf("Warning: truncated\n");
            break;
        }
        const vorbis_info* linkInfo = ov_info(&vorbis, link);
        int linkChannels = linkInfo && linkInfo->channels > 0 ? linkInfo->channels : channels;
        long linkRate = linkInfo && linkInfo->rate > 0 ? linkInfo->rate : rate;
        if (link != slowerLink) {
            flushSlower();
            slowerLink = link;
            slowerRate = linkRate;
        }
        std::vector<int16_t>& into = linkRate == rate ? samples : slower;
        size_t pieceFrames = size_t(got) / (size_t(linkChannels) * 2);
        if (linkRate == rate) pieceFrames = std::min(pieceFrames, maxFrames - decoded());
        // Grow by doubling, but never past the declared length.
        size_t needed = (into.size() / size_t(outChannels) + pieceFrames) * size_t(outChannels);
        if (needed > into.capacity())
            into.reserve(std::min(std::max(needed, into.capacity() * 2), maxFrames * size_t(outChannels)));
        appendFrames(reinterpret_cast<const int16_t*>(piece.data()), pieceFrames, linkChannels, outChannels,
                     into);
    }
    flushSlower();
    size_t frames = samples.size() / size_t(outChannels);
    if (frames == 0) {
        ov_clear(&vorbis);
        return false;
    }

    createBuffer();
    setData(uint32_t(frames * frameBytes), outChannels == 1 ? Mono16 : Stereo16, uint32_t(rate),
            samples.data());
    // The length of what was decoded: a stream cut short plays, and is scheduled, as long as it
    // really is.
    length = uint64_t(frames) * 1000000u / uint64_t(rate);
    ov_clear(&vorbis);
    return true;
}

} // namespace audio
