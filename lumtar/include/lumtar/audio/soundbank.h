#pragma once
// What a sound bank defines, as the audio system keeps it: the nodes that sound ids name (sounds
// and groups of sounds), and the system-wide mixers, attenuations, variables, enums and events.
//
// A sound id is the bank index shifted left by 20 bits, or-ed with the node's index in its bank,
// so a bank holds at most 2^20 nodes and the system at most 4096 banks. The highest id of all is
// NoSound, which names nothing.

#include "lumtar/core/hashmap.h"
#include "lumtar/core/string.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

class Source;
class System;

constexpr uint32_t SoundIdNodeBits = 20;
constexpr uint32_t SoundIdNodeMask = (1u << SoundIdNodeBits) - 1;

constexpr uint32_t MaxBanks = 1u << (32 - SoundIdNodeBits);
constexpr uint32_t NoSound = 0xFFFFFFFFu;

constexpr uint32_t soundId(uint32_t bank, uint32_t node) { return bank << SoundIdNodeBits | node; }
constexpr uint32_t soundIdBank(uint32_t id) { return id >> SoundIdNodeBits; }
constexpr uint32_t soundIdNode(uint32_t id) { return id & SoundIdNodeMask; }

// A number that may follow an audio variable: the variable's value replaces value when variable
// is not -1.
struct Value {
    float value = 0;
    int32_t variable = -1;
    float variance = 0;
};

// What a sound id names: a sound or a group. Playback reads the kind first.
struct Node {
    enum Kind : int32_t { SoundKind = 1, Basic = 2, Random = 3, Sequence = 4, Switch = 5 };

    explicit Node(int32_t kind) : kind(kind) {}
    virtual ~Node();

    int32_t kind;
    int32_t loopCount = -1; // -1 plays once, 0 loops until stopped, n > 0 plays n + 1 passes
};

// One audio file with its playback properties.
struct Sound : Node {
    Sound();
    // A copy takes every property but not the loaded source: it is how a bank's defaults become
    // a new sound.
    Sound(const Sound& other);
    Sound& operator=(const Sound&) = delete;
    ~Sound() override;

    std::unique_ptr<Source> source; // null until the file is loaded
    char path[64] = {};             // relative to the working folder, inside it
    int32_t attenuation = -1;
    int32_t mixer = 0; // 0 is "master"
    Value gain;        // added to 1, then multiplied by the mixer chain's volume
    Value pitch;       // added to 1
    bool stream = false;
    float fadeIn = 0;
    float fadeOut = 0;
};

// Sounds gathered under one name; random, sequence and switch groups choose one child to play.
struct Group : Node {
    explicit Group(int32_t kind) : Node(kind) {}

    int32_t enumIndex = -1;         // switch groups: the enum whose member picks the child
    std::vector<uint32_t> children; // sound ids, in document order
};

// Takes the file for the sound when it is a path a bank may name: at most 63 characters,
// relative, and inside the working folder. Otherwise the sound is left without a file, after the
// message "Error: Sound file '%s' is too long" or "... is outside the working folder" unless the
// path is empty. True when the sound has the file.
bool setSoundFile(Sound& sound, const char* file);

// "prefix.name", or name without a prefix; empty for an empty name. Definitions inside a named
// group are named so, one dot per level.
lumtar::String qualifyName(const char* prefix, const char* name);

struct SoundBank {
    lumtar::String name; // the path it was loaded from
    std::vector<std::unique_ptr<Node>> nodes;
    uint32_t index = 0; // its place in the system's banks = the high bits of its sound ids
};

// A mixer feeds its voices' gain with its volume and that of the mixers it targets in turn.
struct Mixer {
    int32_t index = 0;
    int32_t target = 0; // 0 ends the chain
    Value volume;
    std::vector<uint32_t> voices; // voice keys (see object.h) of the voices sent to it

    // Its volume times the chain volume of its target; a target of 0 (or one outside the table)
    // ends the chain, and a cycle is followed no further than once round.
    float chainVolume(const std::vector<Mixer>& mixers) const;
    // A change of a global variable: when the volume follows it and changes, the voices sent
    // here get their new gain.
    void onVariable(System& system, int32_t variable, float value);
    void applyVolume(System& system);
    void addVoice(uint32_t key);
    void removeVoice(uint32_t key);
};

struct Attenuation {
    float falloff = 0;
    float distance = 0;
};

struct Variable {
    float value = 0;
    float min = 0;
    float max = 1;
};

struct Enum {
    int32_t defaultMember = 0;
    lumtar::HashMap<unsigned> members; // member name -> member index
};

struct EventAction {
    enum Action : int32_t { Play = 1, Stop = 2 };
    int32_t action = Play;
    uint32_t sound = 0;
    int32_t reserved = 0;
};

struct Event {
    std::vector<EventAction> actions;
};

} // namespace audio
