#pragma once
// Ogg Vorbis encoding through libvorbisenc, for the programs that make sound files: the content
// generator writes the game's music with it and the audio tests their sound files. The engine
// itself only decodes.
//
// The encoder has no randomness and no clock: the same samples, settings and serial number give
// the same bytes.

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tools {

// `frames` frames of `channels` channels at `rate` frames a second as one Ogg Vorbis stream of
// variable bit rate at `quality` (-0.1 to 1), its pages numbered with `serial`; sample(channel,
// frame) gives each sample in [-1, 1]. Empty when the encoder refuses the format.
inline std::vector<uint8_t> encodeOggVorbis(int channels, int rate, size_t frames, float quality, int serial,
                                            const std::function<float(int, size_t)>& sample) {
    std::vector<uint8_t> bytes;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return bytes;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_page page;
    ogg_packet packet, commentPacket, codePacket;
    auto keep = [&] {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    };

    vorbis_analysis_headerout(&dsp, &comment, &packet, &commentPacket, &codePacket);
    ogg_stream_packetin(&stream, &packet);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codePacket);
    while (ogg_stream_flush(&stream, &page)) keep();

    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) keep();
            }
        }
    };
    for (size_t done = 0; done < frames;) {
        size_t n = std::min<size_t>(4096, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, int(n));
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < n; ++i) buffer[c][i] = sample(c, done + i);
        vorbis_analysis_wrote(&dsp, int(n));
        done += n;
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page)) keep();

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

} // namespace tools
