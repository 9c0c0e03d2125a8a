// Ogg Vorbis files, decoded whole to 16-bit samples: mono stays mono, everything else becomes
// stereo, streams of more than two channels mixed down by their standard speaker layouts.
//
// The decoded size is never taken on trust from the file: the buffer grows with what really
// decodes, up to the length the stream declares and at most MaxBytes.

#include "lumtar/audio/source.h"

#include <algorithm>
#include <climits>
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

} // namespace

bool OggSource::load(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    OggVorbis_File vorbis;
    if (ov_open(file, &vorbis, nullptr, 0) < 0) {
        std::fclose(file);
        return false;
    }
    // From here ov_clear closes the file.
    const vorbis_info* info = ov_info(&vorbis, -1);
    int channels = info ? info->channels : 0;
    long rate = info ? info->rate : 0;
    ogg_int64_t total = ov_pcm_total(&vorbis, -1);
    if (channels <= 0 || rate <= 0 || rate > INT_MAX || total <= 0) {
        ov_clear(&vorbis);
        return false;
    }

    int outChannels = channels == 1 ? 1 : 2;
    size_t frameBytes = size_t(outChannels) * 2;
    size_t maxFrames = std::min(uint64_t(total), uint64_t(MaxBytes / frameBytes));
    std::vector<int16_t> samples;

    // Each piece holds the channels of the link it came from (a chained stream may change them).
    std::vector<char> piece(size_t(1) << 16);
    size_t frames = 0;
    while (frames < maxFrames) {
        int link = 0;
        long got = ov_read(&vorbis, piece.data(), int(piece.size()), 0, 2, 1, &link);
        if (got <= 0) {
            std::printf("Warning: truncated\n");
            if (frames == 0) {
                ov_clear(&vorbis);
                return false;
            }
            break;
        }
        const vorbis_info* linkInfo = ov_info(&vorbis, link);
        int linkChannels = linkInfo && linkInfo->channels > 0 ? linkInfo->channels : channels;
        size_t pieceFrames = std::min(size_t(got) / (size_t(linkChannels) * 2), maxFrames - frames);
        // Grow by doubling, but never past the declared length.
        size_t needed = (frames + pieceFrames) * size_t(outChannels);
        if (needed > samples.capacity())
            samples.reserve(
                std::min(std::max(needed, samples.capacity() * 2), maxFrames * size_t(outChannels)));
        appendFrames(reinterpret_cast<const int16_t*>(piece.data()), pieceFrames, linkChannels, outChannels,
                     samples);
        frames += pieceFrames;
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
