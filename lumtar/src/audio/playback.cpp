// Voices on audio objects: starting a sound on a voice slot, ending or looping it when its pass
// is due, stopping it, and keeping the gain, pitch and position of playing voices up to date with
// the object's values, the variables and the mixer volumes.

#include "lumtar/audio/audio.h"
#include "lumtar/audio/object.h"
#include "lumtar/audio/source.h"
#include "lumtar/audio/system.h"

#include "audio/state.h"

#include <AL/al.h>
#include <algorithm>
#include <cstdio>
#include <mutex>

namespace audio {

// ---- Starting a voice --------------------------------------------------------------------

int System::playVoice(Object& object, uint32_t id) {
    Node* node = findNode(id);
    if (!node) return -1;
    if (node->kind == Node::Basic) return -2;     // a plain group only gathers and names its children
    if (node->kind != Node::SoundKind) return -1; // random, sequence and switch groups: not played yet
    Sound& sound = static_cast<Sound&>(*node);
    if (!sound.source) {
        std::printf("Error: Sound %s not loaded\n", sound.path);
        return -1;
    }

    auto& voices = object.voices;
    auto free = std::find_if(voices.begin(), voices.end(), [](const Voice& v) { return !v.sound; });
    uint32_t slot = uint32_t(free - voices.begin());
    if (free == voices.end()) {
        if (voices.size() >= MaxVoices) return -1;
        voices.emplace_back();
    }
    Voice& voice = voices[slot];
    voice.mixer = mixerIndexOf(sound);
    mixers[size_t(voice.mixer)].addVoice(voiceKey(slot, object.id));

    if (!voice.source) alGenSources(1, &voice.source);
    alSourcei(voice.source, AL_BUFFER, ALint(sound.source->buffer));
    alSourcef(voice.source, AL_GAIN, object.voiceGain(*this, sound));
    alSourcef(voice.source, AL_PITCH, 1 + object.getValue(*this, sound.pitch));
    alSourcefv(voice.source, AL_POSITION, &object.position.x);
    alSourcefv(voice.source, AL_VELOCITY, &object.velocity.x);
    alSourcei(voice.source, AL_LOOPING, sound.loopCount >= 0 ? AL_TRUE : AL_FALSE);
    alSourcePlay(voice.source);

    voice.sound = &sound;
    voice.loopsLeft = sound.loopCount > 0 ? uint32_t(sound.loopCount) : 0;
    voice.soundId = int32_t(id);
    voice.endTime = now() + sound.source->length;
    if (sound.loopCount != 0) object.schedule(*this, slot); // 0 loops until stopped
    return 0;
}

void System::stopVoicesOf(const Sound& sound) {
    std::lock_guard lock(objectsLock());
    for (auto* table : {&objects, &pending})
        for (auto& object : *table)
            for (uint32_t slot = 0; object && slot < object->voices.size(); ++slot)
                if (object->voices[slot].sound == &sound) object->stopSlot(*this, slot);
}

int32_t System::mixerIndexOf(const Sound& sound) const {
    return sound.mixer > 0 && size_t(sound.mixer) < mixers.size() ? sound.mixer : 0;
}

// ---- Voices on an object -----------------------------------------------------------------

void Voice::setGain(float gain) const { alSourcef(source, AL_GAIN, gain); }

Object::~Object() {
    for (Voice& voice : voices)
        if (voice.source) alDeleteSources(1, &voice.source);
}

float Object::getValue(const System& system, const Value& value) const {
    if (value.variable == -1) return value.value;
    for (const VariableOverride& own : variables)
        if (own.variable == value.variable) return own.value;
    if (value.variable < 0 || size_t(value.variable) >= system.variables.size()) return value.value;
    return system.variables[size_t(value.variable)].value;
}

float Object::voiceGain(const System& system, const Sound& sound) const {
    const Mixer& mixer = system.mixers[size_t(system.mixerIndexOf(sound))];
    return (1 + getValue(system, sound.gain)) * mixer.chainVolume(system.mixers);
}

void Object::releaseSlot(System& system, uint32_t slot) {
    Voice& voice = voices[slot];
    if (size_t(voice.mixer) < system.mixers.size())
        system.mixers[size_t(voice.mixer)].removeVoice(voiceKey(slot, id));
    voice.sound = nullptr;
    voice.soundId = -1;
}

void Object::stop(System& system, int32_t soundId) {
    for (uint32_t slot = 0; slot < voices.size(); ++slot) {
        if (voices[slot].sound && voices[slot].soundId == soundId) {
            stopSlot(system, slot);
            return;
        }
    }
}

void Object::stopSlot(System& system, uint32_t slot) {
    Voice& voice = voices[slot];
    alSourceStop(voice.source);
    alDeleteSources(1, &voice.source);
    voice.source = 0;
    releaseSlot(system, slot);
}

void Object::stopAll(System& system) {
    for (uint32_t slot = 0; slot < voices.size(); ++slot) {
        Voice& voice = voices[slot];
        if (voice.sound) {
            alSourceStop(voice.source);
            releaseSlot(system, slot);
        }
        if (voice.source) alDeleteSources(1, &voice.source);
    }
    voices.clear();
}

void Object::endVoice(System& system, const ScheduledEvent& event) {
    // A slot reused or stopped since the event was scheduled is left alone.
    if (event.voice >= voices.size()) return;
    Voice& voice = voices[event.voice];
    if (!voice.sound || voice.endTime > event.time) return;

    if (voice.loopsLeft > 0) {
        std::printf("Finished loop %s\n", voice.sound->path);
        // The source stops by itself after the pass now starting.
        if (voice.loopsLeft == 1) alSourcei(voice.source, AL_LOOPING, AL_FALSE);
        voice.endTime += voice.sound->source ? voice.sound->source->length : 0;
        schedule(system, event.voice);
        --voice.loopsLeft;
        return;
    }
    alSourceStop(voice.source);
    releaseSlot(system, event.voice);
}

void Object::schedule(System& system, uint32_t slot) {
    ScheduledEvent event{voices[slot].endTime, this, slot};
    auto& schedule = system.schedule;
    auto at = std::upper_bound(schedule.begin(), schedule.end(), event.time,
                               [](uint64_t time, const ScheduledEvent& e) { return time < e.time; });
    schedule.insert(at, event);
}

// ---- Values of an object -----------------------------------------------------------------

void Object::setPosition(const vec3& at) {
    position = at;
    for (const Voice& voice : voices)
        if (voice.sound) alSourcefv(voice.source, AL_POSITION, &position.x);
}

void Object::setVariable(System& system, int32_t variable, float value) {
    auto own = std::find_if(variables.begin(), variables.end(),
                            [&](const VariableOverride& v) { return v.variable == variable; });
    if (own == variables.end())
        variables.push_back({variable, value});
    else
        own->value = value;

    for (const Voice& voice : voices) {
        if (!voice.sound) continue;
        if (voice.sound->pitch.variable == variable) alSourcef(voice.source, AL_PITCH, 1 + value);
        if (voice.sound->gain.variable == variable)
            voice.setGain((1 + value) * system.mixers[size_t(system.mixerIndexOf(*voice.sound))].chainVolume(
                                            system.mixers));
    }
}

void Object::setEnum(int32_t enumIndex, int32_t member) {
    auto own = std::find_if(enums.begin(), enums.end(),
                            [&](const EnumOverride& e) { return e.enumIndex == enumIndex; });
    if (own == enums.end())
        enums.push_back({enumIndex, member});
    else
        own->member = member;
}

// ---- Mixers ------------------------------------------------------------------------------

float Mixer::chainVolume(const std::vector<Mixer>& mixers) const {
    float chain = volume.value;
    int32_t next = target;
    for (size_t steps = 0; next > 0 && size_t(next) < mixers.size() && steps < mixers.size(); ++steps) {
        chain *= mixers[size_t(next)].volume.value;
        next = mixers[size_t(next)].target;
    }
    return chain;
}

void Mixer::onVariable(System& system, int32_t variable, float value) {
    if (volume.variable != variable || volume.value == value) return;
    volume.value = value;
    applyVolume(system);
}

void Mixer::applyVolume(System& system) {
    float chain = chainVolume(system.mixers);
    for (uint32_t key : voices) {
        Object* object = system.findObject(voiceKeyObject(key));
        uint32_t slot = voiceKeySlot(key);
        if (!object || slot >= object->voices.size()) continue;
        const Voice& voice = object->voices[slot];
        if (voice.sound) voice.setGain((1 + object->getValue(system, voice.sound->gain)) * chain);
    }
}

void Mixer::addVoice(uint32_t key) { voices.push_back(key); }

void Mixer::removeVoice(uint32_t key) {
    auto it = std::find(voices.begin(), voices.end(), key);
    if (it != voices.end()) voices.erase(it);
}

} // namespace audio
