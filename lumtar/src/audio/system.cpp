// The audio system's process-wide state and front: the command queue and its lock, the objects
// lock, the audio thread, the OpenAL device, the line printer and the system itself; the queued
// operations, the execution of commands, and opening and closing the device.
//
// Sections: process-wide state, system lifetime, objects, queued operations, processing,
// command execution, device, clock.

#include "lumtar/audio/audio.h"
#include "lumtar/audio/system.h"

#include "audio/state.h"
#include "lumtar/core/clock.h"
#include "lumtar/core/thread.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

namespace audio {

// ---- Process-wide state ------------------------------------------------------------------

namespace {

void printLineDefault(const char* text) { std::printf("%s\n", text); }

// Process-wide state shared by the front functions, the audio thread and shutdown. The queue and
// the objects table have separate locks, so queueing a command never waits on object work.
struct State {
    std::mutex queueLock;
    std::deque<Command> queue;
    std::recursive_mutex objectsLock;
    lumtar::Thread thread;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::atomic<bool> inlineMode{false};
    std::atomic<System*> system{nullptr};
    // Never null: setLinePrinter swaps in printLineDefault for a null printer, so printLine can
    // call through it without a check.
    std::atomic<void (*)(const char*)> printer{printLineDefault};
};

// Built at its first use and freed at exit with any commands still queued; the thread object
// warns then when the audio thread still runs.
State& state() {
    // A function-local static is built on first use, and its construction is thread-safe, so
    // whichever thread touches the state first creates it.
    static State s;
    return s;
}

void printLine(const char* text) { state().printer.load()(text); }

} // namespace

std::recursive_mutex& objectsLock() { return state().objectsLock; }

void setLinePrinter(void (*printer)(const char* text)) {
    state().printer = printer ? printer : printLineDefault;
}

System* getSystem() { return state().system.load(); }

// True only while a system exists and it was started with threaded set, so the audio thread, not
// the caller, runs the commands.
bool isThreaded() { return state().system.load() && !state().inlineMode.load(); }

// ---- System lifetime ---------------------------------------------------------------------

System::System() {
    Mixer master;
    master.volume = {1.0f, 0, 0}; // the master volume follows variable 0
    mixers.push_back(master);
    // The master mixer is always index 0, both in mixers and under the name "master".
    mixerNames["master"] = 0;
}

System::~System() = default;

int initialise(bool threaded) {
    State& s = state();
    // A second initialise before shutdown returns -1 and leaves the running system as it is.
    if (s.thread.isRunning() || s.system.load()) return -1;
    s.system = new System();
    // inlineMode is set after the system is published, so isThreaded can briefly see a system that
    // is not yet marked inline.
    s.inlineMode = !threaded;
    restartRandom();
    // Threaded, the device is opened by threadMain on the audio thread, so the OpenAL context is
    // current there. Inline, it opens here on the caller's thread.
    if (threaded)
        s.thread.start([](int) { threadMain(); }, 0);
    else
        openDevice();
    printLine("Audio systems initialised\n");
    return 0;
}

int shutdown() {
    State& s = state();
    System* system = s.system.load();
    if (!system) return 0;
    // Without a running audio thread (inline, or a thread that could not start) the shutdown
    // and everything queued ahead of it run here.
    bool threadRuns = !s.inlineMode && s.thread.isRunning();
    // Shutdown travels through the queue like any command, so everything queued before it still
    // runs first.
    Command command;
    command.code = Shutdown;
    pushCommand(std::move(command));
    if (!threadRuns) processCommands();
    while (s.thread.isRunning()) lumtar::Clock::system().sleep(10);
    // Clearing the pointer before delete makes getSystem, isThreaded and the queued operations see
    // no system while it is torn down.
    s.system = nullptr;
    delete system;
    // Inline, the device was opened on this thread. Threaded, threadMain has already closed it.
    if (s.inlineMode) closeDevice();
    printLine("Audio systems shut down\n");
    return 0;
}

// ---- Objects -----------------------------------------------------------------------------

Object* System::findObject(uint32_t id) const {
    // findObject runs on the audio thread while createObject and destroyObject change the table
    // from other threads, so it takes the same lock.
    std::lock_guard lock(objectsLock());
    return id < objects.size() ? objects[id].get() : nullptr;
}

uint32_t createObject() {
    System* system = getSystem();
    if (!system) return InvalidObject;
    uint32_t id;
    {
        std::lock_guard lock(objectsLock());
        auto& objects = system->objects;
        // Entry 0 is never handed out again once freed.
        id = 1;
        while (id < objects.size() && objects[id]) ++id;
        // No free slot below the end: the table grows by one. For example, with slots 0 to 3 all
        // used, id becomes 4, unless MaxObjects entries already exist.
        if (id >= objects.size()) {
            if (objects.size() >= MaxObjects) {
                std::printf("Error: Too many audio objects\n");
                return InvalidObject;
            }
            id = uint32_t(objects.size());
            objects.emplace_back();
        }
        // The new object knows its own id. A freed slot is reused, so an id handed out earlier can
        // name a different object later.
        objects[id] = std::make_unique<Object>(id);
    }
    std::printf("Created audio object %u\n", id);
    return id;
}

void destroyObject(uint32_t id) {
    System* system = getSystem();
    if (!system) return;
    std::lock_guard lock(objectsLock());
    // An unknown id, or one already destroyed, is ignored without a message.
    if (id >= system->objects.size() || !system->objects[id]) return;
    std::printf("Destroyed audio object %u\n", id);
    // Inline, this is the thread that owns OpenAL: the voices stop at once. Threaded, they stop
    // when the audio thread frees the object at its next pass.
    if (state().inlineMode) system->objects[id]->stopAll(*system);
    // The object moves to pending, which leaves the slot null and free for createObject at once.
    // processCommands frees it, after detaching its scheduled events.
    system->pending.push_back(std::move(system->objects[id]));
}

// ---- Queued operations -------------------------------------------------------------------

namespace {

Command make(int32_t code, uint32_t object = 0, const char* name = nullptr) {
    Command command;
    command.code = code;
    command.object = object;
    command.name = lumtar::String(name);
    return command;
}

} // namespace

// Any thread can queue. Commands keep their order and only run when processCommands pops them.
void pushCommand(Command command) {
    State& s = state();
    std::lock_guard lock(s.queueLock);
    s.queue.push_back(std::move(command));
}

void loadBank(const char* path) { pushCommand(make(LoadBank, 0, path)); }

void unloadBank(const char* path) { pushCommand(make(UnloadBank, 0, path)); }

void setVariable(const char* name, float value) {
    Command command = make(SetVariable, 0, name);
    command.number = value;
    pushCommand(std::move(command));
}

void setObjectVariable(uint32_t object, const char* name, float value) {
    Command command = make(SetObjectVariable, object, name);
    command.number = value;
    pushCommand(std::move(command));
}

void setObjectSwitch(uint32_t object, const char* enumName, const char* member) {
    Command command = make(SetObjectEnum, object, enumName);
    command.byName = true;
    command.memberName = lumtar::String(member);
    pushCommand(std::move(command));
}

void setObjectSwitchIndex(uint32_t object, const char* enumName, int member) {
    Command command = make(SetObjectEnum, object, enumName);
    command.member = member;
    pushCommand(std::move(command));
}

void setObjectPosition(uint32_t object, const vec3& position) {
    Command command = make(SetObjectPosition, object);
    command.position = position;
    pushCommand(std::move(command));
}

void playSound(uint32_t object, const char* name) { pushCommand(make(PlaySound, object, name)); }

void playSoundId(uint32_t object, uint32_t id) {
    Command command = make(PlaySound, object);
    command.index = int32_t(id);
    pushCommand(std::move(command));
}

void stopSound(uint32_t object, const char* name) { pushCommand(make(StopSound, object, name)); }

void stopSoundId(uint32_t object, uint32_t id) {
    Command command = make(StopSound, object);
    command.index = int32_t(id);
    pushCommand(std::move(command));
}

void stopAll(uint32_t object) { pushCommand(make(StopAll, object)); }

void triggerEvent(uint32_t object, const char* name) { pushCommand(make(TriggerEvent, object, name)); }

void setListenerPosition(const vec3& position) {
    Command command = make(SetListenerPosition);
    command.position = position;
    pushCommand(std::move(command));
    // Inline, only the listener position runs at once. The call also runs every command queued
    // ahead of it and any due scheduled events.
    if (state().inlineMode) processCommands();
}

// ---- Processing --------------------------------------------------------------------------

namespace {

bool popCommand(Command& command) {
    State& s = state();
    std::lock_guard lock(s.queueLock);
    if (s.queue.empty()) return false;
    // The command is moved out under the lock, so execute runs without holding queueLock and other
    // threads can keep queueing.
    command = std::move(s.queue.front());
    s.queue.pop_front();
    return true;
}

bool execute(System& system, Command& command);

} // namespace

bool processCommands() {
    // Without a system the commands wait for the next one.
    System* system = getSystem();
    // Returns true, so a threadMain loop keeps running, while the queue stays untouched.
    if (!system) return true;

    // One at a time, outside the lock: commands queued meanwhile run in this pass too. The
    // shutdown ends the pass; whatever was queued behind it waits for the next system.
    Command command;
    // execute returns false only for Shutdown. Returning here skips the schedule and the pending
    // list, which the shutdown has already cleared.
    while (popCommand(command))
        if (!execute(*system, command)) return false;

    auto& schedule = system->schedule;
    if (!schedule.empty()) {
        uint64_t time = now();
        // Only the front is checked, so the loop stops at the first event not yet due. Each due
        // event is removed before endVoice runs.
        while (!schedule.empty() && schedule.front().time <= time) {
            ScheduledEvent event = schedule.front();
            schedule.erase(schedule.begin());
            // An event whose object was destroyed has had its object nulled and is just dropped.
            if (event.object) event.object->endVoice(*system, event);
        }
    }

    std::lock_guard lock(objectsLock());
    // For each destroyed object, the events still pointing at it are detached before its voices
    // stop. clear() then frees the objects, so no event is left pointing at freed memory.
    for (auto& object : system->pending) {
        for (ScheduledEvent& event : schedule)
            if (event.object == object.get()) event.object = nullptr;
        object->stopAll(*system);
    }
    system->pending.clear();
    return true;
}

void threadMain() {
    openDevice();
    while (processCommands()) lumtar::Clock::system().sleep(1);
    closeDevice();
}

// ---- Command execution -------------------------------------------------------------------

namespace {

// The index stored under the name, or -1 for no name or a name not in the table.
int64_t lookUp(const lumtar::HashMap<unsigned>& names, const lumtar::String& name) {
    if (name.empty()) return -1;
    // The sentinel lets a missing name be told apart from any real index, which then fits in the
    // non-negative int64 range.
    static const unsigned missing = 0xFFFFFFFFu;
    unsigned index = names.get(name.text(), missing);
    return index == missing ? -1 : int64_t(index);
}

Object* lookUpObject(const System& system, uint32_t id) {
    Object* object = system.findObject(id);
    if (!object) std::printf("Error: Object %d does not exist\n", int32_t(id));
    return object;
}

const char* text(const lumtar::String& name) { return name.empty() ? "(null)" : name.text(); }

void setObjectEnum(System& system, Command& command) {
    Object* object = lookUpObject(system, command.object);
    int64_t index = lookUp(system.enumNames, command.name);
    // The enum is checked before the object, so an unknown enum name is reported even when the
    // object is missing too.
    if (index < 0 || size_t(index) >= system.enums.size()) {
        std::printf("Error: variable %s not found\n", text(command.name));
        return;
    }
    if (!object) return;
    if (!command.byName) {
        object->setEnum(int32_t(index), command.member);
        return;
    }
    // By name, the member is looked up in that enum's own members table. A missing member is
    // reported and the object is left unchanged.
    int64_t member = lookUp(system.enums[size_t(index)].members, command.memberName);
    if (member < 0)
        std::printf("Error: Enum %s has no member %s\n", text(command.name), text(command.memberName));
    else
        object->setEnum(int32_t(index), int32_t(member));
}

void shutDownSystem(System& system) {
    {
        std::lock_guard lock(objectsLock());
        // Voices of both live and already-destroyed objects are stopped before either table is
        // emptied, all under the objects lock.
        for (auto* table : {&system.objects, &system.pending}) {
            for (auto& object : *table)
                if (object) object->stopAll(system);
            table->clear();
        }
    }
    // Scheduled events hold raw object pointers, so they are dropped once the objects are gone.
    system.schedule.clear();
    for (auto& bank : system.banks) system.freeBank(*bank);
}

bool execute(System& system, Command& command) {
    switch (command.code) {
    case LoadBank:
        system.loadBankFile(command.name.text());
        break;
    case UnloadBank:
        system.unloadBankFile(command.name.text());
        break;
    case LoadSound:
        std::printf("LOAD_SOUND not implemented\n");
        break;
    case SetVariable: {
        // The index must exist in variableNames and also fall inside variables. For example, a
        // name mapped to 5 with four variables is reported as not found.
        int64_t index = lookUp(system.variableNames, command.name);
        if (index < 0 || size_t(index) >= system.variables.size()) {
            std::printf("Error: variable %s not found\n", text(command.name));
            break;
        }
        system.variables[size_t(index)].value = command.number;
        // Every mixer hears the change, whichever mixer volume follows that variable.
        for (Mixer& mixer : system.mixers) mixer.onVariable(system, int32_t(index), command.number);
        break;
    }
    case SetObjectVariable: {
        Object* object = lookUpObject(system, command.object);
        int64_t index = lookUp(system.variableNames, command.name);
        if (index < 0 || size_t(index) >= system.variables.size())
            std::printf("Error: variable %s not found\n", text(command.name));
        else if (object)
            object->setVariable(system, int32_t(index), command.number);
        break;
    }
    case SetObjectEnum:
        setObjectEnum(system, command);
        break;
    case SetObjectPosition:
        if (Object* object = lookUpObject(system, command.object)) object->setPosition(command.position);
        break;
    case PlaySound: {
        Object* object = lookUpObject(system, command.object);
        int64_t id =
            command.name.empty() ? int64_t(uint32_t(command.index)) : lookUp(system.soundNames, command.name);
        if (id < 0 || id == 0xFFFFFFFF)
            std::printf("Error: Sound %s not found\n", text(command.name));
        else if (object)
            system.playVoice(*object, uint32_t(id));
        break;
    }
    case SetListenerPosition:
        alListenerfv(AL_POSITION, &command.position.x);
        break;
    case SetListenerOrientation: {
        const vec3& at = command.position;
        const vec3& up = command.up;
        float orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
        alListenerfv(AL_ORIENTATION, orientation);
        break;
    }
    case StopSound: {
        Object* object = lookUpObject(system, command.object);
        int64_t id =
            command.name.empty() ? int64_t(uint32_t(command.index)) : lookUp(system.soundNames, command.name);
        // Unlike PlaySound, an unknown object is reported but an unknown sound is ignored without
        // a message.
        if (object && id >= 0 && id != 0xFFFFFFFF) object->stop(system, int32_t(id));
        break;
    }
    case StopAll: {
        Object* object = lookUpObject(system, command.object);
        // A command whose index is -1 stops nothing.
        if (object && command.index != -1) object->stopAll(system);
        break;
    }
    case TriggerEvent:
        // Triggering an event only looks it up: it plays nothing.
        lookUpObject(system, command.object);
        lookUp(system.eventNames, command.name);
        break;
    case Shutdown:
        // Returning false ends the current processCommands pass and, threaded, ends threadMain's
        // loop.
        shutDownSystem(system);
        return false;
    default:
        break;
    }
    return true;
}

} // namespace

// ---- Device ------------------------------------------------------------------------------

void openDevice() {
    State& s = state();
    // A null name asks OpenAL for its default device.
    s.device = alcOpenDevice(nullptr);
    if (!s.device) {
        printLine("Failed to open audio device\n");
        return;
    }
    s.context = alcCreateContext(s.device, nullptr);
    if (!s.context) {
        alcCloseDevice(s.device);
        s.device = nullptr;
        printLine("Failed to create context\n");
        return;
    }
    // Each failure undoes what the earlier steps created, so device and context are either both
    // set or both null.
    if (!alcMakeContextCurrent(s.context)) {
        alcDestroyContext(s.context);
        alcCloseDevice(s.device);
        s.context = nullptr;
        s.device = nullptr;
        printLine("Failed to initialise audio\n");
        return;
    }
    std::printf("E: %#x\n", alGetError());
    const float origin[3] = {0, 0, 0};
    // The listener faces +z with +y as up. The six floats are the "at" vector and then the "up"
    // vector.
    const float orientation[6] = {0, 0, 1, 0, 1, 0};
    alListenerfv(AL_POSITION, origin);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerfv(AL_VELOCITY, origin);
}

void closeDevice() {
    State& s = state();
    if (s.context) {
        // The current context is cleared only when it is this one, so a context made current
        // elsewhere is left alone.
        if (alcGetCurrentContext() == s.context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(s.context);
    }
    if (s.device) alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
}

// ---- Clock -------------------------------------------------------------------------------

uint64_t toMicroseconds(uint64_t counter, uint64_t frequency) {
    if (frequency == 0) return 0;
    // The 128-bit product keeps counter × 1,000,000 from overflowing. For example, 2×10^13 ticks
    // times 10^6 is 2×10^19, past the 64-bit limit of about 1.8×10^19.
    return uint64_t((unsigned __int128)counter * 1000000u / frequency);
}

uint64_t now() {
    lumtar::Clock& clock = lumtar::Clock::system();
    return toMicroseconds(clock.counter(), clock.frequency());
}

} // namespace audio
