// The source root class with its OpenAL buffer, and giving sounds their sources by extension.

#include "lumtar/audio/source.h"
#include "lumtar/audio/soundbank.h"
#include "lumtar/audio/system.h"

#include <AL/al.h>
#include <cstdio>
#include <cstring>

namespace audio {

Source::~Source() {
    if (buffer) alDeleteBuffers(1, &buffer);
}

bool Source::stream() {
    std::printf("Streaming not supported by format\n");
    return false;
}

bool Source::createBuffer() {
    alGenBuffers(1, &buffer);
    return alGetError() == AL_NO_ERROR;
}

void Source::setData(uint32_t bytes, int32_t format, uint32_t rate, const void* data) {
    static const ALenum formats[] = {AL_FORMAT_MONO8, AL_FORMAT_STEREO8, AL_FORMAT_MONO16,
                                     AL_FORMAT_STEREO16};
    alBufferData(buffer, formats[format & 3], data, ALsizei(bytes), ALsizei(rate));
    if (ALenum error = alGetError(); error != AL_NO_ERROR) std::printf("OpenAL Error %x\n", unsigned(error));
}

bool loadSource(System&, Sound& sound) {
    size_t length = strnlen(sound.path, sizeof sound.path);
    if (length == 0 || length == sizeof sound.path) return false;
    if (sound.source) return true;
    std::printf("Load %s\n", sound.path);

    const char* extension = sound.path + length - (length < 4 ? length : 4);
    if (length >= 4 && std::strcmp(extension, ".wav") == 0)
        sound.source = std::make_unique<WaveSource>();
    else if (length >= 4 && std::strcmp(extension, ".ogg") == 0)
        sound.source = std::make_unique<OggSource>();
    else {
        std::printf("No plugin for source '%s'\n", sound.path);
        return false;
    }
    if (sound.source->load(sound.path)) return true;
    std::printf("Failed to load sound '%s'\n", sound.path);
    sound.source.reset();
    return false;
}

void releaseSource(System& system, Sound& sound) {
    // A buffer still queued on a source cannot be deleted, and the voices must not outlive the
    // sound they read.
    if (sound.source) system.stopVoicesOf(sound);
    sound.source.reset();
}

} // namespace audio
