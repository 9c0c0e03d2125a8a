#pragma once
// Audio objects: the emitters that sounds play on. An object keeps its position, its own values
// of variables and enums, and one voice slot per sound it plays; a slot keeps its OpenAL source
// for the next voice after it ends.
//
// A voice is named on its mixer by a key: its slot index in the high bits, its object id in the
// low 18 bits.

#include "lumtar/core/math.h"

#include <cstdint>
#include <vector>

namespace audio {

using lumtar::vec3;

struct Sound;
struct Value;
class System;

constexpr uint32_t VoiceKeyObjectBits = 18;
constexpr uint32_t VoiceKeyObjectMask = (1u << VoiceKeyObjectBits) - 1;
// Object ids and voice slots must fit their parts of a voice key.
constexpr uint32_t MaxObjects = 1u << VoiceKeyObjectBits;
constexpr uint32_t MaxVoices = 1u << (32 - VoiceKeyObjectBits);

constexpr uint32_t voiceKey(uint32_t slot, uint32_t object) { return slot << VoiceKeyObjectBits | object; }
constexpr uint32_t voiceKeyObject(uint32_t key) { return key & VoiceKeyObjectMask; }
constexpr uint32_t voiceKeySlot(uint32_t key) { return key >> VoiceKeyObjectBits; }

struct Voice {
    Sound* sound = nullptr;     // null marks a free slot
    uint32_t source = 0;        // OpenAL source, kept with the slot; 0 when it has none
    uint32_t loopsLeft = 0;     // further passes still to play
    uint32_t passesToQueue = 0; // passes not handed to the source yet
    int32_t soundId = -1;       // the id asked for (a group's id when a group was played)
    int32_t mixer = 0;          // the mixer whose voices list this voice's key
    float pitch = 1;            // the pitch it plays at, which sets how long a pass lasts
    uint64_t endTime = 0;       // when the current pass ends, in microseconds of audio::now
    uint64_t overtime = 0;      // how long the end has waited for the device to finish the sound

    // AL_GAIN of the voice's source.
    void setGain(float gain) const;
    // How long one pass of its sound lasts at its pitch, in microseconds (at least 1).
    uint64_t passLength() const;
};

class Object;

// A voice's end of pass, due at time; object is null once that object was freed.
struct ScheduledEvent {
    uint64_t time = 0;
    Object* object = nullptr;
    uint32_t voice = 0;
};

class Object {
public:
    struct EnumOverride {
        int32_t enumIndex;
        int32_t member;
    };
    struct VariableOverride {
        int32_t variable;
        float value;
    };
    // Where a sequence group goes on at its next play on this object.
    struct SequencePosition {
        uint32_t group; // the group's sound id
        uint32_t next;
    };

    explicit Object(uint32_t id) : id(id) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    // Deletes the sources its slots still hold. Stopping its voices properly, with their mixer
    // keys, is stopAll's job, which the system runs before it frees an object.
    ~Object();

    // The value for this object: a constant, this object's own value of its variable, or the
    // variable's global value.
    float getValue(const System& system, const Value& value) const;

    // Stops the first voice started with that sound id.
    void stop(System& system, int32_t soundId);
    // Stops the slot's voice and deletes its source.
    void stopSlot(System& system, uint32_t slot);
    // Stops every voice, deletes every source and empties the voice list.
    void stopAll(System& system);
    // A due end of pass: starts the next pass of a looping voice, or ends the voice.
    void endVoice(System& system, const ScheduledEvent& event);
    // Inserts the slot's end of pass into the system's schedule, in order of time.
    void schedule(System& system, uint32_t slot);

    void setPosition(const vec3& position);
    // Sets this object's own value of the variable; its playing voices whose gain or pitch
    // follows it change at once.
    void setVariable(System& system, int32_t variable, float value);
    void setEnum(int32_t enumIndex, int32_t member);
    // The member this object's switch groups of the enum choose by: its own, else the default.
    int32_t enumMember(const System& system, int32_t enumIndex) const;
    // The child a sequence group of that many children plays next on this object: the first at
    // the first play, then each in turn, round and round.
    uint32_t nextInSequence(uint32_t group, uint32_t children);

    // The gain a voice of this object gets for its sound.
    float voiceGain(const System& system, const Sound& sound) const;
    // Frees the slot, keeping its source for the next voice.
    void releaseSlot(System& system, uint32_t slot);

    uint32_t id;
    vec3 position;
    vec3 velocity;
    std::vector<EnumOverride> enums;
    std::vector<VariableOverride> variables;
    std::vector<SequencePosition> sequences;
    std::vector<Voice> voices;
};

} // namespace audio
