// Voices on audio objects: choosing a sound down through its groups, starting it on a voice slot,
// ending or looping it when its pass is due, stopping it, and keeping the gain, pitch and position
// of playing voices up to date with the object's values, the variables and the mixer volumes.
//
// Sections: choosing and starting, voices on an object, values of an object, mixers.

#include "lumtar/audio/audio.h"
#include "lumtar/audio/object.h"
#include "lumtar/audio/source.h"
#include "lumtar/audio/system.h"

#include "audio/state.h"
#include "lumtar/core/random.h"

#include <AL/al.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace audio {

// ---- Choosing and starting ---------------------------------------------------------------

namespace {

// Deeper than this, a chain of groups is taken to lead back into itself.
constexpr int MaxGroupDepth = 1024;

// Passes of a counted loop handed to the source ahead of the clock; one more follows each pass.
constexpr uint32_t QueueAhead = 256;

// How often, and how long at most, the end of a voice waits for the device to finish its sound
// when the device mixes behind the clock.
constexpr uint64_t EndRecheck = 5'000;
constexpr uint64_t MaxOvertime = 1'000'000;

// A pitch of 0 or less would never finish a pass.
constexpr float MinPitch = 1.0f / 64;

float pitchOf(float value) {
    float pitch = 1 + value;
    return pitch >= MinPitch ? pitch : MinPitch; // NaN too
}

// A negative gain would be refused by OpenAL, leaving the source at its previous gain.
float gainOf(float value, float chain) {
    float gain = (1 + value) * chain;
    return gain > 0 ? gain : 0;
}

const char* nameOf(const System& system, uint32_t id) {
    const char* name = system.findSoundName(id);
    return name ? name : "(null)";
}

uint32_t randomState = 0;
bool randomStarted = false;

// Hands the sound to the source, `passes` times in a row, and plays it.
void startSource(const Object& object, Voice& voice, const Sound& sound, float gain, uint32_t passes) {
    if (!voice.source) alGenSources(1, &voice.source);
    uint32_t queued = passes < QueueAhead ? passes : QueueAhead;
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, 0);
    for (uint32_t i = 0; i < queued; ++i) alSourceQueueBuffers(voice.source, 1, &sound.source->buffer);
    alSourcef(voice.source, AL_GAIN, gain);
    alSourcef(voice.source, AL_PITCH, voice.pitch);
    alSourcefv(voice.source, AL_POSITION, &object.position.x);
    alSourcefv(voice.source, AL_VELOCITY, &object.velocity.x);
    alSourcei(voice.source, AL_LOOPING, sound.loopCount == 0 ? AL_TRUE : AL_FALSE);
    alSourcePlay(voice.source);
    voice.passesToQueue = passes - queued;
}

// Lets go of the passes the source has played and hands it the next one still to play.
void queueNextPass(Voice& voice) {
    ALint played = 0;
    alGetSourcei(voice.source, AL_BUFFERS_PROCESSED, &played);
    for (ALuint buffers[16]; played > 0; played -= 16)
        alSourceUnqueueBuffers(voice.source, played < 16 ? played : 16, buffers);
    if (voice.passesToQueue == 0) return;
    alSourceQueueBuffers(voice.source, 1, &voice.sound->source->buffer);
    --voice.passesToQueue;
}

bool isPlaying(const Voice& voice) {
    ALint state = AL_STOPPED;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

} // namespace

void restartRandom() { randomStarted = false; }

uint32_t random(uint32_t n) {
    // Both halves of the state come from rand(): with the high half 0, the first step would be a
    // multiple of 36969 = 3 x 12323, and a group of three would always start with its first child.
    if (!randomStarted) {
        randomState = uint32_t(lumtar::rand()) << 16;
        randomState |= uint32_t(lumtar::rand());
        randomStarted = true;
    }
    randomState = 36969 * (randomState & 0xFFFF) + (randomState >> 16);
    return n ? randomState % n : 0;
}

int System::playVoice(Object& object, uint32_t id) {
    Node* node = findNode(id);
    if (!node) return -1;

    // Down through the groups to one sound.
    for (uint32_t at = id, depth = 0; node->kind != Node::SoundKind; ++depth) {
        if (node->kind == Node::Basic) return -2; // a plain group only gathers and names its children
        if (depth == MaxGroupDepth) {
            std::printf("Error: Sound %s is nested too deeply\n", nameOf(*this, id));
            return -1;
        }
        const Group& group = static_cast<const Group&>(*node);
        uint32_t children = uint32_t(group.children.size());
        int64_t index = -1;
        if (node->kind == Node::Random) {
            index = children ? int64_t(random(children)) : 0;
        } else if (node->kind == Node::Sequence) {
            index = object.nextInSequence(at, children);
        } else if (node->kind == Node::Switch) {
            if (group.enumIndex < 0 || size_t(group.enumIndex) >= enums.size()) {
                std::printf("Error: Switch group %s has no enum\n", nameOf(*this, at));
                return -1;
            }
            index = object.enumMember(*this, group.enumIndex);
        }
        if (index < 0 || index >= children) {
            std::printf("Error: Group %s has no child %lld\n", nameOf(*this, at), (long long)index);
            return -1;
        }
        at = group.children[size_t(index)];
        node = findNode(at);
        if (!node) {
            std::printf("Error: Sound %s not defined\n", nameOf(*this, at));
            return -1;
        }
    }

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

    // A counted loop is queued pass by pass, so the device plays exactly its passes however far
    // its mixing runs behind or ahead of the clock; the schedule only follows them.
    uint32_t passes = sound.loopCount > 0 ? uint32_t(sound.loopCount) + 1 : 1;
    voice.pitch = pitchOf(object.getValue(*this, sound.pitch));
    startSource(object, voice, sound, object.voiceGain(*this, sound), passes);

    voice.sound = &sound;
    voice.loopsLeft = passes - 1;
    voice.soundId = int32_t(id);
    voice.overtime = 0;
    voice.endTime = now() + voice.passLength();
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

uint64_t Voice::passLength() const {
    uint64_t length = sound && sound->source ? uint64_t(double(sound->source->length) / pitch) : 0;
    return length ? length : 1;
}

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
    return gainOf(getValue(system, sound.gain), mixer.chainVolume(system.mixers));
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
    // A slot stopped, reused or given another end since the event was scheduled is left alone.
    if (event.voice >= voices.size()) return;
    Voice& voice = voices[event.voice];
    if (!voice.sound || voice.endTime != event.time) return;

    if (voice.loopsLeft > 0) {
        std::printf("Finished loop %s\n", voice.sound->path);
        --voice.loopsLeft;
        queueNextPass(voice);
        voice.endTime += voice.passLength();
        schedule(system, event.voice);
        return;
    }
    // The clock says the last pass is over; a device that mixes behind the clock gets the time
    // to finish it.
    if (voice.overtime < MaxOvertime && isPlaying(voice)) {
        voice.overtime += EndRecheck;
        voice.endTime += EndRecheck;
        schedule(system, event.voice);
        return;
    }
    // The source stays with the slot, without the sound, which may be freed before the slot is
    // used again.
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, 0);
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

    for (uint32_t slot = 0; slot < voices.size(); ++slot) {
        Voice& voice = voices[slot];
        if (!voice.sound) continue;
        if (voice.sound->gain.variable == variable) voice.setGain(voiceGain(system, *voice.sound));
        if (voice.sound->pitch.variable != variable) continue;
        // What is left of the pass now plays at the new pitch, and so ends sooner or later.
        float pitch = pitchOf(value);
        alSourcef(voice.source, AL_PITCH, pitch);
        uint64_t time = now(), left = voice.endTime > time ? voice.endTime - time : 0;
        uint64_t endTime = time + uint64_t(double(left) * voice.pitch / pitch);
        voice.pitch = pitch;
        if (voice.sound->loopCount != 0 && endTime != voice.endTime) {
            voice.endTime = endTime;
            schedule(system, slot);
        }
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

int32_t Object::enumMember(const System& system, int32_t enumIndex) const {
    for (const EnumOverride& own : enums)
        if (own.enumIndex == enumIndex) return own.member;
    return system.enums[size_t(enumIndex)].defaultMember;
}

uint32_t Object::nextInSequence(uint32_t group, uint32_t children) {
    auto position = std::find_if(sequences.begin(), sequences.end(),
                                 [&](const SequencePosition& p) { return p.group == group; });
    if (position == sequences.end()) position = sequences.insert(sequences.end(), SequencePosition{group, 0});
    if (children == 0) return 0;
    uint32_t index = position->next % children; // the group may have fewer children since
    position->next = (index + 1) % children;
    return index;
}

// ---- Mixers ------------------------------------------------------------------------------

float Mixer::chainVolume(const std::vector<Mixer>& mixers) const {
    // The walk along the targets ends at target 0 or outside the table, or comes back round to
    // a mixer it passed; every mixer on it counts once.
    auto next = [&](const Mixer* mixer) -> const Mixer* {
        int32_t target = mixer->target;
        return target > 0 && size_t(target) < mixers.size() ? &mixers[size_t(target)] : nullptr;
    };
    size_t distinct = SIZE_MAX;
    // A slow and a fast walker meet only on a cycle; then the walk holds mu mixers before the
    // cycle and lambda on it.
    for (const Mixer *slow = this, *fast = this; fast && (fast = next(fast)) && (fast = next(fast));) {
        slow = next(slow);
        if (slow != fast) continue;
        size_t mu = 0, lambda = 1;
        const Mixer* entry = this;
        for (; entry != slow; entry = next(entry), slow = next(slow)) ++mu;
        for (const Mixer* on = next(entry); on != entry; on = next(on)) ++lambda;
        distinct = mu + lambda;
        break;
    }
    float chain = 1;
    size_t counted = 0;
    for (const Mixer* mixer = this; mixer && counted < distinct; mixer = next(mixer), ++counted)
        chain *= mixer->volume.value;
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
        if (voice.sound) voice.setGain(gainOf(object->getValue(system, voice.sound->gain), chain));
    }
}

void Mixer::addVoice(uint32_t key) { voices.push_back(key); }

void Mixer::removeVoice(uint32_t key) {
    auto it = std::find(voices.begin(), voices.end(), key);
    if (it != voices.end()) voices.erase(it);
}

} // namespace audio
