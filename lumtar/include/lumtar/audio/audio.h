#pragma once
// The audio system's front: free functions that create audio objects (emitters addressed by a
// small id) and queue requests for them. Every request except creating and destroying an object
// is copied into a Command and appended to one process-wide first-in, first-out queue;
// processCommands executes the queued commands in order on the thread that owns OpenAL.
//
// Two modes, chosen by initialise: inline (OpenAL lives on the caller's thread, and the queue is
// processed inside setListenerPosition and shutdown) or threaded (an audio thread opens OpenAL,
// processes the queue every millisecond and closes OpenAL after the shutdown command).
//
// Queuing never blocks on OpenAL or file work and checks nothing: unknown objects, sounds,
// variables and enum members are reported when the command is processed, and the queue goes on.

#include "lumtar/core/math.h"
#include "lumtar/core/string.h"

#include <cstdint>

namespace audio {

using lumtar::vec3;

enum CommandType : int32_t {
    LoadBank = 0,
    UnloadBank = 1,
    LoadSound = 2, // queued by nothing; reported as not implemented
    SetVariable = 3,
    SetObjectVariable = 4,
    SetObjectEnum = 5,
    SetObjectPosition = 6,
    PlaySound = 8,
    SetListenerPosition = 9,
    SetListenerOrientation = 10, // queued by nothing; position holds "at", up holds "up"
    StopSound = 11,
    StopAll = 12,
    TriggerEvent = 13,
    Shutdown = 14,
};

// One queued request. The strings are the command's own copies.
struct Command {
    int32_t code = LoadBank;
    uint32_t object = 0;
    int32_t index = 0;   // sound id when no name is given; 0 for StopAll
    lumtar::String name; // bank path, sound, variable, enum or event name
    bool byName = false; // SetObjectEnum: the member is given by memberName, else by member
    float number = 0;    // SetVariable, SetObjectVariable
    int32_t member = 0;
    lumtar::String memberName;
    vec3 position; // SetObjectPosition, SetListenerPosition
    vec3 up;       // SetListenerOrientation
};

// No object: what createObject returns when it cannot make one.
constexpr uint32_t InvalidObject = 0xFFFFFFFFu;

// 0, or -1 when an audio system already exists (or its thread still runs).
int initialise(bool threaded);
// Queues the shutdown, lets it run (every command queued ahead of it runs first), frees the
// system and closes OpenAL. Returns 0; does nothing without a system.
int shutdown();

// An audio system exists and an audio thread processes its queue: only that thread may touch the
// system's tables then.
bool isThreaded();

// Immediate, on the caller's thread. Ids are small and reused from 1 upwards; the first object
// ever made gets 0, which is never handed out again.
uint32_t createObject();
// Stops the object's voices (at the next pass when threaded) and frees it at the next pass.
void destroyObject(uint32_t object);

void loadBank(const char* path);
void unloadBank(const char* path);
void setVariable(const char* name, float value);
void setObjectVariable(uint32_t object, const char* name, float value);
void setObjectSwitch(uint32_t object, const char* enumName, const char* member);
void setObjectSwitchIndex(uint32_t object, const char* enumName, int member);
void setObjectPosition(uint32_t object, const vec3& position);
void playSound(uint32_t object, const char* name);
void playSoundId(uint32_t object, uint32_t id);
void stopSound(uint32_t object, const char* name);
void stopSoundId(uint32_t object, uint32_t id);
void stopAll(uint32_t object);
void triggerEvent(uint32_t object, const char* name);
// Also processes the queue in inline mode: the game calls it once per update.
void setListenerPosition(const vec3& position);

void pushCommand(Command command);
// Runs the queued commands (including those queued meanwhile), then the due voice ends, then
// frees destroyed objects. False when it executed the shutdown command, which ends the pass.
bool processCommands();
// The audio thread: opens the device, processes the queue every millisecond until the shutdown,
// and closes the device.
void threadMain();
void openDevice();
void closeDevice();

// A random number below n (0 for n 0) from the audio system's own multiply-with-carry generator,
// which takes its seed from two lumtar::rand values at its first use after initialise.
uint32_t random(uint32_t n);

// Microseconds of the performance counter.
uint64_t now();
// counter / frequency in microseconds, exact over the whole 64-bit range of the counter.
uint64_t toMicroseconds(uint64_t counter, uint64_t frequency);

// The status lines (initialised, shut down, device failures) go through this printer, which the
// program may replace; the default writes the text and a newline to standard output. Null
// restores the default.
void setLinePrinter(void (*printer)(const char* text));

} // namespace audio
