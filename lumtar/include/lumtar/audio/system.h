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

namespace audio {

class System {
public:
    System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    ~System();

    // Reads a bank file and loads its sounds; false when nothing was loaded.
    bool loadBankFile(const char* path);
    // Frees the first bank loaded from that path; false when there is none.
    bool unloadBankFile(const char* path);
    // Releases every sound's source (stopping the voices that play it) and frees every node; the
    // bank keeps its name and index.
    void freeBank(SoundBank& bank);

    // Starts the sound id on a voice of the object: 0 when a voice started, -1 when the id names
    // nothing or its sound is not loaded, -2 for a plain group.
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
