#pragma once
// Sound sources: the whole decoded audio of one file in one OpenAL buffer, and its length in
// microseconds, by which playback schedules the end of a pass. Files are decoded completely when
// they are loaded; nothing is streamed.

#include <cstdint>

namespace audio {

struct Sound;
class System;

class Source {
public:
    // OpenAL formats by index: 8-bit mono and stereo, 16-bit mono and stereo.
    enum Format : int32_t { Mono8 = 0, Stereo8 = 1, Mono16 = 2, Stereo16 = 3 };

    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    // Deletes the buffer.
    virtual ~Source();

    virtual bool load(const char* path) = 0;
    // Prints "Streaming not supported by format" and returns false.
    virtual bool stream();

    // Generates the buffer; false when OpenAL reported an error.
    bool createBuffer();
    // Fills the buffer; an OpenAL error is printed.
    void setData(uint32_t bytes, int32_t format, uint32_t rate, const void* data);

    uint32_t buffer = 0;
    uint64_t length = 0; // microseconds
};

// 8- or 16-bit PCM ".wav", mono or stereo.
class WaveSource : public Source {
public:
    bool load(const char* path) override;
};

// Ogg Vorbis ".ogg"; more than two channels are mixed down to stereo.
class OggSource : public Source {
public:
    bool load(const char* path) override;
};

// Gives the sound its source by its file's extension (".wav" or ".ogg", exactly) and loads it;
// true when it has one (also when it had one already).
bool loadSource(System& system, Sound& sound);
// Stops the voices that play the sound and deletes its source with its buffer.
void releaseSource(System& system, Sound& sound);

} // namespace audio
