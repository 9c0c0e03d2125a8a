/*
 * Exercises the audio system's lifecycle and its command queue. initialise and shutdown act at
 * once and print status lines. Calls such as playSound, setObjectVariable or triggerEvent only
 * queue a command. The queue runs in order at the next setListenerPosition, or ahead of shutdown,
 * and prints an error line for each missing object, sound, enum member or variable. destroyObject
 * prints at once, so its line comes before the lines of commands queued earlier. The AudioSystem
 * fixture asserts after each test that shutdown left no system, and Commands builds on it with a
 * seeded system holding one object.
 */
#include "fixture.h"

#include "support/capture.h"

#include <AL/al.h>
#include <limits>

using lumtar::test::CaptureStdout;

namespace audio::test {
namespace {

// Every test leaves the process without a system and with an empty queue.
class AudioSystem : public ::testing::Test {
protected:
    void SetUp() override { waveOutput(); }
    void TearDown() override {
        // Capturing keeps the shut-down line out of the test log; the assertion checks that no
        // system leaks into the next test.
        CaptureStdout quiet;
        shutdown();
        ASSERT_EQ(getSystem(), nullptr);
    }
};

// With a WaveOutput in scope, initialise prints "E: 0" where the device-less tests print "Failed
// to open audio device".
TEST_F(AudioSystem, InitialisesOnceAndShutsDownOnce) {
    WaveOutput output;
    CaptureStdout capture;
    ASSERT_EQ(initialise(false), 0);
    EXPECT_EQ(capture.take(), "E: 0\nAudio systems initialised\n\n");
    ASSERT_NE(getSystem(), nullptr);
    EXPECT_EQ(getSystem()->mixers.size(), 1u);
    // 99 is only what get returns for an absent name, so 0 here shows that "master" names mixer 0.
    EXPECT_EQ(getSystem()->mixerNames.get("master", 99u), 0u);
    EXPECT_EQ(getSystem()->mixers[0].volume.variable, 0);

    EXPECT_EQ(initialise(false), -1); // the first system stays
    // The threaded form is refused the same way and, like the plain one, prints nothing.
    EXPECT_EQ(initialise(true), -1);
    EXPECT_EQ(capture.take(), "");

    EXPECT_EQ(shutdown(), 0);
    EXPECT_EQ(capture.take(), "Audio systems shut down\n\n");
    // A second shutdown with no system still returns 0 but prints nothing.
    EXPECT_EQ(shutdown(), 0);
    EXPECT_EQ(capture.take(), "");
}

// Without a WaveOutput the device fails to open, yet initialise returns 0 and the system keeps
// taking objects and commands; later failures are lookups only, with no device error per call.
TEST_F(AudioSystem, GoesOnSilentWithoutADevice) {
    CaptureStdout capture;
    ASSERT_EQ(initialise(false), 0);
    EXPECT_EQ(capture.take(), "Failed to open audio device\n\nAudio systems initialised\n\n");
    uint32_t object = createObject();
    playSound(object, "music");
    // This update runs the queued playSound; object 0 exists, so only the sound lookup fails.
    setListenerPosition({1, 2, 3});
    EXPECT_EQ(capture.take(), "Created audio object 0\nError: Sound music not found\n");
}

TEST_F(AudioSystem, StatusLinesGoThroughTheProgramsPrinter) {
    // Static storage lets the lambda reach the string without captures; clear() resets it if the
    // body runs more than once in one process.
    static std::string printed;
    printed.clear();
    // The printer gets each status line with one trailing newline, while stdout in the other tests
    // shows each followed by a blank line.
    setLinePrinter([](const char* text) { printed += std::string("[") + text + "]"; });
    CaptureStdout capture;
    initialise(false);
    shutdown();
    // Restoring the default before the checks lets TearDown's shutdown print to stdout again.
    setLinePrinter(nullptr);
    EXPECT_EQ(printed,
              "[Failed to open audio device\n][Audio systems initialised\n][Audio systems shut down\n]");
}

// A system with one object (id 0), the enum "colour" {red, green}, the variables "volume" and
// "speed", and the event "boom".
class Commands : public AudioSystem {
protected:
    // Seeds the tables directly: enum colour at index 0 with red 0 and green 1, variable volume at
    // 0 and speed at 1, event boom at 0. The object made here is id 0, the first id handed out.
    void SetUp() override {
        AudioSystem::SetUp();
        // Hides initialise's status lines so each test's capture starts empty.
        CaptureStdout quiet;
        ASSERT_EQ(initialise(false), 0);
        system = getSystem();
        object = createObject();
        Enum colour;
        colour.members["red"] = 0;
        colour.members["green"] = 1;
        system->enums.push_back(std::move(colour));
        system->enumNames["colour"] = 0;
        system->variables.resize(2);
        system->variableNames["volume"] = 0;
        system->variableNames["speed"] = 1;
        system->events.emplace_back();
        system->eventNames["boom"] = 0;
    }
    // Dereferences findObject unchecked, so it is only valid while object 0 has not been
    // destroyed.
    Object& theObject() { return *system->findObject(object); }

    System* system = nullptr;
    uint32_t object = 0;
};

// Each case queues commands, checks that nothing printed yet, then drains the queue and compares
// error lines. An unknown sound id, stopping an unknown sound, an unknown event, unloading an
// unloaded bank and codes 7 and 15 are all expected to pass silently.
TEST_F(Commands, ReportWhatDoesNotExistWhenTheyRun) {
    // Commands with no helper are pushed raw; running a LoadSound prints a not-implemented line.
    Command loadSound;
    loadSound.code = LoadSound;
    Command unused;
    unused.code = 7;
    Command beyond;
    beyond.code = 15;
    beyond.name = lumtar::String("freed");

    struct Case {
        const char* name;
        std::function<void()> queue;
        const char* printed;
    } cases[] = {
        {"unknown sound", [] { playSound(0, "nothing"); }, "Error: Sound nothing not found\n"},
        {"unknown sound on a missing object", [] { playSound(99, "nothing"); },
         "Error: Object 99 does not exist\nError: Sound nothing not found\n"},
        {"sound id -1", [] { playSoundId(0, 0xFFFFFFFFu); }, "Error: Sound (null) not found\n"},
        {"sound id of no bank", [] { playSoundId(0, soundId(5, 1)); }, ""},
        {"stopping an unknown sound", [] { stopSound(0, "nothing"); }, ""},
        {"stopping on a missing object", [] { stopSoundId(42, 1); }, "Error: Object 42 does not exist\n"},
        {"missing enum member", [] { setObjectSwitch(0, "colour", "blue"); },
         "Error: Enum colour has no member blue\n"},
        {"unknown enum", [] { setObjectSwitch(0, "size", "big"); }, "Error: variable size not found\n"},
        {"enum on a missing object", [] { setObjectSwitchIndex(7, "colour", 1); },
         "Error: Object 7 does not exist\n"},
        {"unknown variable", [] { setVariable("nothing", 1); }, "Error: variable nothing not found\n"},
        {"object variable, both missing", [] { setObjectVariable(3, "nothing", 1); },
         "Error: Object 3 does not exist\nError: variable nothing not found\n"},
        {"position of a missing object",
         [] {
             setObjectPosition(9, {1, 2, 3});
         },
         "Error: Object 9 does not exist\n"},
        {"stop all on a missing object", [] { stopAll(9); }, "Error: Object 9 does not exist\n"},
        {"event on a missing object", [] { triggerEvent(9, "boom"); }, "Error: Object 9 does not exist\n"},
        {"unknown event", [] { triggerEvent(0, "bang"); }, ""},
        {"loading a single sound", [&] { pushCommand(std::move(loadSound)); },
         "LOAD_SOUND not implemented\n"},
        {"codes without a command", [&] { pushCommand(std::move(unused)), pushCommand(std::move(beyond)); },
         ""},
        {"unloading a bank never loaded", [] { unloadBank("none.xml"); }, ""},
    };
    // Each case gets its own capture, so output from an earlier case cannot leak into its
    // comparison.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStdout capture;
        c.queue();
        EXPECT_EQ(capture.text(), ""); // nothing runs before the listener update
        // The listener update is what runs the queued commands, in queue order.
        setListenerPosition({0, 0, 0});
        EXPECT_EQ(capture.take(), c.printed);
    }
    // None of the failing switch or variable commands left an entry on object 0.
    EXPECT_TRUE(theObject().enums.empty());
    EXPECT_TRUE(theObject().variables.empty());
}

// All settings apply in call order within one update. The object keeps one entry per variable and
// per enum, and a later value replaces the earlier one. A failed switch leaves the previous member
// in place.
TEST_F(Commands, SetVariablesEnumsAndPositions) {
    CaptureStdout capture;
    // setVariable writes the system-wide table, index 1 for speed, not the object.
    setVariable("speed", 0.25f);
    setObjectVariable(object, "volume", 0.5f);
    setObjectVariable(object, "volume", 0.75f); // replaces
    setObjectSwitch(object, "colour", "green");
    setObjectSwitch(object, "colour", "blue"); // leaves green
    // The index form selects red (0); green is set again two lines below, so the object ends on
    // member 1.
    setObjectSwitchIndex(object, "colour", 0);
    setObjectSwitchIndex(object, "colour", 0); // replaces, once
    setObjectSwitch(object, "colour", "green");
    setObjectPosition(object, {1, 2, 3});
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(capture.take(), "Error: Enum colour has no member blue\n");

    EXPECT_EQ(system->variables[1].value, 0.25f);
    ASSERT_EQ(theObject().variables.size(), 1u);
    // The object's entry records the variable's index, 0 for volume.
    EXPECT_EQ(theObject().variables[0].variable, 0);
    EXPECT_EQ(theObject().variables[0].value, 0.75f);
    ASSERT_EQ(theObject().enums.size(), 1u);
    EXPECT_EQ(theObject().enums[0].member, 1);
    EXPECT_EQ(theObject().position, vec3(1, 2, 3));
}

// New ids take the lowest free slot but skip 0. With 0, 1 and 2 live, destroying 0 and 1 frees
// both. The next two calls then return 1 and 3, since 0 is not reused and 2 is still taken.
TEST_F(Commands, GiveObjectsTheLowestFreeIdButNeverZeroAgain) {
    CaptureStdout capture;
    EXPECT_EQ(createObject(), 1u);
    EXPECT_EQ(createObject(), 2u);
    destroyObject(0);
    destroyObject(0); // already gone: nothing
    destroyObject(1);
    // Destroying an id never issued prints nothing.
    destroyObject(77);
    EXPECT_EQ(createObject(), 1u);
    EXPECT_EQ(createObject(), 3u);
    EXPECT_EQ(capture.take(), "Created audio object 1\nCreated audio object 2\nDestroyed audio object 0\n"
                              "Destroyed audio object 1\nCreated audio object 1\nCreated audio object 3\n");

    // A command for an object destroyed earlier in the same update finds it missing.
    setObjectPosition(2, {1, 1, 1});
    // Destruction takes effect at once, so its line prints before the earlier queued position
    // command runs and reports object 2 missing.
    destroyObject(2);
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(capture.take(), "Destroyed audio object 2\nError: Object 2 does not exist\n");
    // After the update no destroyed object is left waiting in pending.
    EXPECT_TRUE(system->pending.empty());
}

// A schedule entry still pointing at an object keeps it in pending after destroyObject. The next
// update detaches the entry and frees the object.
TEST_F(Commands, FreeDestroyedObjectsAfterTheScheduleLetsGoOfThem) {
    Object* doomed = &theObject();
    // The largest time stamp keeps the entry from coming due during the update, so only the
    // destroy handling can touch it.
    system->schedule.push_back({std::numeric_limits<uint64_t>::max(), doomed, 0});
    CaptureStdout capture;
    destroyObject(object);
    ASSERT_EQ(system->pending.size(), 1u);
    // The update nulls the entry's object pointer but keeps the entry, then frees the pending
    // object.
    setListenerPosition({0, 0, 0});
    EXPECT_TRUE(system->pending.empty());
    ASSERT_EQ(system->schedule.size(), 1u);
    EXPECT_EQ(system->schedule[0].object, nullptr);
    EXPECT_EQ(capture.take(), "Destroyed audio object 0\n");
}

// Commands queued with no system are neither run nor dropped by an update without one. The next
// system's first update runs the early command before the later one.
TEST_F(AudioSystem, RunsQueuedCommandsInOrderAtTheNextPass) {
    CaptureStdout capture;
    playSound(5, "early"); // queued before there is a system: waits for it
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(capture.take(), "");

    initialise(false);
    // Discards initialise's status lines.
    capture.take();
    playSound(6, "second");
    EXPECT_EQ(capture.text(), "");
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(capture.take(), "Error: Object 5 does not exist\nError: Sound early not found\n"
                              "Error: Object 6 does not exist\nError: Sound second not found\n");
}

// shutdown runs the queue first, so its errors print ahead of the shut-down line. stopAll on the
// live object is silent, and only object + 1 fails.
TEST_F(AudioSystem, ShutdownRunsEverythingQueuedAheadOfIt) {
    CaptureStdout capture;
    initialise(false);
    uint32_t object = createObject();
    setVariable("late", 1);
    stopAll(object);
    stopAll(object + 1);
    capture.take();
    shutdown();
    EXPECT_EQ(capture.take(), "Error: variable late not found\nError: Object 1 does not exist\n"
                              "Audio systems shut down\n\n");

    // Afterwards nothing reaches the freed system: objects cannot be made, and commands wait
    // for the next system.
    EXPECT_EQ(createObject(), InvalidObject);
    // After shutdown, destroyObject is silent and playSound queues as before, waiting for a
    // system.
    destroyObject(0);
    playSound(0, "after");
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(capture.take(), "");
    // The new system's first update runs the command left over, so its errors follow the new
    // status lines.
    initialise(false);
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(capture.take(), "Failed to open audio device\n\nAudio systems initialised\n\n"
                              "Error: Object 0 does not exist\nError: Sound after not found\n");
}

// With a device, initialise puts the listener at the origin facing +z with +y up; AL_ORIENTATION
// returns the forward vector followed by the up vector.
TEST_F(AudioSystem, SetsTheListenerOfTheDevice) {
    WaveOutput output;
    CaptureStdout quiet;
    initialise(false);
    float position[3] = {};
    alGetListenerfv(AL_POSITION, position);
    EXPECT_EQ(vec3(position[0], position[1], position[2]), vec3(0, 0, 0));
    float orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(std::vector<float>(orientation, orientation + 6), (std::vector<float>{0, 0, 1, 0, 1, 0}));

    setListenerPosition({1, 2, 3});
    alGetListenerfv(AL_POSITION, position);
    EXPECT_EQ(vec3(position[0], position[1], position[2]), vec3(1, 2, 3));

    // Orientation has no helper, so the command is built raw, with position carrying the forward
    // vector.
    Command orient;
    orient.code = SetListenerOrientation;
    orient.position = {1, 0, 0};
    orient.up = {0, 0, 1};
    pushCommand(std::move(orient));
    // This listener update also runs the queued orientation command.
    setListenerPosition({1, 2, 3});
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(std::vector<float>(orientation, orientation + 6), (std::vector<float>{1, 0, 0, 0, 0, 1}));
}

// toMicroseconds turns ticks at a frequency into whole microseconds, rounding down. For example,
// 15 ticks at 10 MHz are 1.5 µs and give 1. 2^63 ticks give 922337203685477580 (from ...580.8),
// correct even though counter times a million would not fit in 64 bits. A frequency of 0 gives 0.
TEST(AudioClock, CountsMicrosecondsOverTheCountersWholeRange) {
    struct Case {
        uint64_t counter, frequency, microseconds;
    } cases[] = {
        {10'000'000, 10'000'000, 1'000'000},
        {15, 10'000'000, 1},
        {uint64_t(60) * 86400 * 10'000'000, 10'000'000, uint64_t(60) * 86400 * 1'000'000}, // 60 days up
        {uint64_t(1) << 63, 10'000'000, 922337203685477580u},
        {~uint64_t(0), 10'000'000, 1844674407370955161u},
        {3'579'545, 3'579'545, 1'000'000},
        {5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toMicroseconds(c.counter, c.frequency), c.microseconds) << c.counter;

    // A 2 ms sleep must advance now() by at least 2000, and staying under a million rules out a
    // coarser unit.
    uint64_t before = now();
    usleep(2000);
    uint64_t after = now();
    EXPECT_GE(after - before, 2000u);
    EXPECT_LT(after - before, 1'000'000u);
}

} // namespace
} // namespace audio::test
