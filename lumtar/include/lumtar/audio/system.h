#pragma once
// The one audio system of the process, made by audio::initialise and freed by audio::shutdown:
// the loaded sound banks, the mixers, variables, enums, events and attenuations they define with
// the tables of their names, the audio objects, and the schedule of voice ends. Commands act on
// it from the thread that processes the queue.
//
// Objects: objects[id] is the object with that id, null when the id is free. A destroyed object
// moves to pending and is freed by the next processCommands, after the schedule has let go of it.
// The objects table and pending are shared with the threads that create and destroy objects, and
// are read and written only under the objects lock (findObject takes it).

#include "lumtar/audio/object.h"
#include "lumtar/audio/soundbank.h"
#include "lumtar/core/hashmap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumtar {
class XMLElement;
}

namespace audio {

class System {
public:
    System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    ~System();

    // ---- Sound banks (soundbank.cpp) ----

    // Reads a bank file and loads its sounds; false when the file has nothing in its root. A
    // second load of one path replaces the bank loaded from it, whose voices stop.
    bool loadBankFile(const char* path);
    // Frees the first bank loaded from that path; false when there is none.
    bool unloadBankFile(const char* path);
    // Releases every sound's source (stopping the voices that play it) and frees every node; the
    // bank keeps its name and index, and its sound ids name nothing from now on.
    void freeBank(SoundBank& bank);

    // Reads the element's property children into the sound that serves as its defaults, then
    // defines what its definition children declare, inside the group when there is one.
    void readBankElements(SoundBank& bank, Group* group, const char* prefix,
                          const lumtar::XMLElement& element, Sound& defaults);
    // Applies the property children of the element to the sound.
    void readSoundProperties(Sound& sound, const lumtar::XMLElement& element);
    Value readValue(const lumtar::XMLElement& element);

    // The id entered under the name. With create, or for a name not entered yet, a new empty node
    // of the bank and its id (under the name when there is one); NoSound when the bank is full.
    uint32_t getSoundId(SoundBank& bank, const char* name, bool create);
    // The first name entered for the id, or null.
    const char* findSoundName(uint32_t id) const;
    // The index entered under the name, or a new entry made for it; -1 for no name.
    int32_t getMixer(const char* name);
    int32_t getAttenuation(const char* name);
    int32_t getVariable(const char* name);
    int32_t getEnum(const char* name);
    int32_t getEvent(const char* name);

    // ---- Playback (playback.cpp) ----

    // Starts the sound id on a voice of the object, choosing down through its groups: 0 when a
    // voice started, -1 when the id or a chosen child names nothing or the sound is not loaded,
    // -2 for a plain group.
    int playVoice(Object& object, uint32_t id);

    // Stops every voice that plays the sound, on every object.
    void stopVoicesOf(const Sound& sound);
    // The node a sound id names, or null.
    Node* findNode(uint32_t id) const;
    // The object with that id, or null.
    Object* findObject(uint32_t id) const;
    // The mixer a sound sends to; the master mixer for an index outside the table.
    int32_t mixerIndexOf(const Sound& sound) const;

    std::vector<std::unique_ptr<SoundBank>> banks;
    std::vector<Attenuation> attenuations;
    std::vector<Mixer> mixers; // mixer 0 is "master"
    std::vector<Variable> variables;
    std::vector<Enum> enums;
    std::vector<Event> events;
    lumtar::HashMap<unsigned> soundNames; // qualified sound or group name -> sound id
    lumtar::HashMap<unsigned> attenuationNames;
    lumtar::HashMap<unsigned> mixerNames;
    lumtar::HashMap<unsigned> variableNames;
    lumtar::HashMap<unsigned> enumNames;
    lumtar::HashMap<unsigned> eventNames;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<std::unique_ptr<Object>> pending;
    std::vector<ScheduledEvent> schedule; // ascending by time
};

// The audio system, or null while there is none.
System* getSystem();

} // namespace audio
