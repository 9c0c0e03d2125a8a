#include "fixture.h"

#include "lumtar/core/random.h"
#include "support/capture.h"
#include "support/tempdir.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

using lumtar::test::CaptureStdout;
using lumtar::test::TempDir;
using lumtar::test::WorkingFolder;

namespace audio::test {
namespace {

// Sound files of the tests, 16-bit mono at 22050 Hz, each a whole number of cycles so that a loop
// is seamless: "a330.wav", "a440.wav" and "a550.wav" of 0.1 s, "long.wav" (440 Hz) of 0.2 s.
class Playback : public ::testing::Test {
public:
    void SetUp() override {
        for (int frequency : {330, 440, 550})
            dir.write("a" + std::to_string(frequency) + ".wav",
                      wavFile(1, 22050, 16, toneSamples(frequency, 22050, 0.1)));
        dir.write("long.wav", wavFile(1, 22050, 16, toneSamples(440, 22050, 0.2)));
    }
    void TearDown() override {
        CaptureStdout quiet;
        shutdown();
    }

    // Starts a system with the bank "bank.xml" of that text and objects 0 and 1.
    void start(const std::string& bank) {
        dir.write("bank.xml", bank);
        CaptureStdout quiet;
        ASSERT_EQ(initialise(false), 0);
        system = getSystem();
        ASSERT_TRUE(system->loadBankFile("bank.xml"));
        ASSERT_EQ(createObject(), 0u);
        ASSERT_EQ(createObject(), 1u);
    }
    uint32_t id(const char* name) const { return system->soundNames.get(name, NoSound); }
    Object& object(uint32_t id) const { return *system->findObject(id); }

    struct Step {
        double at; // seconds from the start
        std::function<void()> run;
    };
    struct Recording {
        Mix mix;
        std::string printed;
        std::vector<Tone> tones; // of the left channel
    };
    // Runs the steps at their times with the bank loaded, processing the queue every millisecond
    // for `seconds`, then calls `last` (before the system goes) and returns what the device wrote.
    Recording record(const std::string& bank, std::vector<Step> steps, double seconds,
                     const std::function<void()>& last = {}) {
        Recording recording;
        {
            WaveOutput output;
            start(bank);
            CaptureStdout capture;
            uint64_t begin = now();
            size_t next = 0;
            for (double elapsed = 0; elapsed < seconds; elapsed = double(now() - begin) / 1e6) {
                for (; next < steps.size() && steps[next].at <= elapsed; ++next) steps[next].run();
                setListenerPosition({0, 0, 0});
                usleep(1000);
            }
            recording.printed = capture.stop();
            if (last) last();
            CaptureStdout quiet;
            shutdown();
            recording.mix = readMix();
        }
        recording.tones = tones(recording.mix);
        return recording;
    }

    TempDir dir;
    WorkingFolder here{dir.path()};
    System* system = nullptr;
};

TEST_F(Playback, GroupsChooseOneChild) {
    WaveOutput output;
    start(R"(<soundbank>
        <enum name="surface" default="1"><m>grass</m><m>stone</m></enum>
        <group name="plain"><sound name="a"><source file="a330.wav"/></sound></group>
        <group name="empty" type="random"/>
        <group name="nowhere" type="random"><sound ref="undefined"/></group>
        <group name="steps" type="switch" enum="surface">
          <sound name="grass"><source file="a440.wav"/></sound><sound name="stone"><source file="a550.wav"/></sound>
        </group>
        <group name="noenum" type="switch"><sound ref="plain.a"/></group>
        <enum name="self"/>
        <group name="cycle" type="switch" enum="self"><sound ref="cycle"/></group>
        <sound name="missing"><source file="missing.wav"/></sound>
        <group name="seq" type="sequence">
          <sound ref="plain.a"/><group type="random"><sound ref="steps.grass"/></group><sound ref="steps.stone"/>
        </group>
      </soundbank>)");
    struct Case {
        const char* name;
        std::function<void()> before;
        const char* sound;
        int result;
        const char* path; // of the sound that plays
        const char* printed;
    } cases[] = {
        {"a plain group", {}, "plain", -2, nullptr, ""},
        {"an empty random group", {}, "empty", -1, nullptr, "Error: Group empty has no child 0\n"},
        {"a child never defined", {}, "nowhere", -1, nullptr, "Error: Sound undefined not defined\n"},
        {"a switch at its enum's default", {}, "steps", 0, "a550.wav", ""},
        {"a switch at the object's member", [] { setObjectSwitch(0, "surface", "grass"); }, "steps", 0,
         "a440.wav", ""},
        {"a switch member beyond the children", [] { setObjectSwitchIndex(0, "surface", 2); }, "steps", -1,
         nullptr, "Error: Group steps has no child 2\n"},
        {"a negative switch member", [] { setObjectSwitchIndex(0, "surface", -1); }, "steps", -1, nullptr,
         "Error: Group steps has no child -1\n"},
        {"a switch without an enum", {}, "noenum", -1, nullptr, "Error: Switch group noenum has no enum\n"},
        {"a group that holds itself", {}, "cycle", -1, nullptr, "Error: Sound cycle is nested too deeply\n"},
        {"a sound not loaded", {}, "missing", -1, nullptr, "Error: Sound missing.wav not loaded\n"},
        {"a sequence, first child", {}, "seq", 0, "a330.wav", ""},
        {"a sequence, second child", {}, "seq", 0, "a440.wav", ""},
        {"a sequence, third child", {}, "seq", 0, "a550.wav", ""},
        {"a sequence, round again", {}, "seq", 0, "a330.wav", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) c.before();
        setListenerPosition({0, 0, 0});
        Object& player = object(0);
        player.stopAll(*system);
        CaptureStdout capture;
        EXPECT_EQ(system->playVoice(player, id(c.sound)), c.result);
        EXPECT_EQ(capture.stop(), c.printed);
        if (!c.path) {
            EXPECT_TRUE(player.voices.empty());
            continue;
        }
        ASSERT_EQ(player.voices.size(), 1u);
        EXPECT_STREQ(player.voices[0].sound->path, c.path);
        EXPECT_EQ(player.voices[0].soundId, int32_t(id(c.sound))); // the id asked for
    }
    // Sequences go on per object.
    ASSERT_EQ(system->playVoice(object(1), id("seq")), 0);
    EXPECT_STREQ(object(1).voices[0].sound->path, "a330.wav");
    stopSound(1, "seq");
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(object(1).voices[0].sound, nullptr);
}

TEST_F(Playback, MixersGainsAndVariablesSetTheLevel) {
    const char* sounds = R"(
        <sound name="ref"><source file="a440.wav"/></sound>
        <mixer name="half"><volume value="0.5"/><target mixer="master"/></mixer>
        <mixer name="a"><volume value="0.5"/><target mixer="b"/></mixer>
        <mixer name="b"><volume value="0.5"/><target mixer="a"/></mixer>
        <sound name="half"><source file="a440.wav"/><target mixer="half"/></sound>
        <sound name="cyclic"><source file="a440.wav"/><target mixer="a"/></sound>
        <sound name="quiet"><source file="a440.wav"/><gain value="-0.5"/></sound>
        <sound name="silent"><source file="a440.wav"/><gain value="-3"/></sound>)";
    struct Case {
        const char* name;
        std::string bank;
        std::vector<Step> steps;
        double seconds;
        std::vector<double> levels; // of the tones, relative to the first
    } cases[] = {
        // "a" and "b" feed each other: each counts once.
        {"mixer volumes of 0.5",
         sounds,
         {{0, [] { playSound(0, "ref"); }},
          {0.25, [] { playSound(0, "half"); }},
          {0.5, [] { playSound(0, "cyclic"); }}},
         0.7,
         {1, 0.5, 0.25}},
        // The last play reuses the slot and source of the first.
        {"negative gains",
         sounds,
         {{0, [] { playSound(0, "ref"); }},
          {0.25, [] { playSound(0, "quiet"); }},
          {0.5, [] { playSound(0, "silent"); }}},
         0.7,
         {1, 0.5}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording played = record("<soundbank>" + c.bank + "</soundbank>", c.steps, c.seconds);
        ASSERT_EQ(played.tones.size(), c.levels.size());
        for (size_t i = 0; i < c.levels.size(); ++i) {
            EXPECT_NEAR(played.tones[i].peak / played.tones[0].peak, c.levels[i], 0.02) << i;
            EXPECT_NEAR(played.tones[i].seconds, 0.1, 0.005) << i;
        }
    }

    // The game's layout: the first variable defined is the master mixer's volume, and a change
    // reaches the voices that play on.
    Recording played = record(R"(<soundbank>
            <variable name="music_volume" value="1" min="0" max="1"/>
            <sound name="music"><source file="a440.wav"/><loop/></sound>
          </soundbank>)",
                              {{0, [] { playSound(0, "music"); }},
                               {0.2, [] { setVariable("music_volume", 0.25f); }},
                               {0.4, [] { stopSound(0, "music"); }}},
                              0.5);
    ASSERT_EQ(played.tones.size(), 1u);
    const Tone& music = played.tones[0];
    EXPECT_NEAR(music.seconds, 0.4, 0.03);
    double before = peakBetween(played.mix, 0, music.start + 0.02, music.start + 0.15);
    double after = peakBetween(played.mix, 0, music.start + 0.25, music.start + 0.35);
    EXPECT_NEAR(after / before, 0.25, 0.02);
    EXPECT_EQ(played.printed, "");
}

TEST_F(Playback, LoopsAndPitchSetFrequencyAndLength) {
    const char* sounds = R"(
        <pitch value="0" variable="speed"/>
        <sound name="short"><source file="long.wav"/></sound>
        <sound name="twice"><source file="a440.wav"/><loop count="2"/></sound>
        <sound name="forever"><source file="a440.wav"/><loop/></sound>
        <sound name="slow"><source file="a440.wav"/><loop count="1"/></sound>)";
    struct Case {
        const char* name;
        std::vector<Step> steps;
        double seconds;
        double frequency, length, tolerance;
        std::string printed;
    } cases[] = {
        {"pitch from an object variable",
         {{0,
           [] {
               setObjectVariable(0, "speed", 1);
               playSound(0, "short");
           }}},
         0.3,
         880,
         0.1,
         0.005,
         ""},
        {"loop 2 plays three passes",
         {{0, [] { playSound(0, "twice"); }}},
         0.5,
         440,
         0.3,
         0.005,
         "Finished loop a440.wav\nFinished loop a440.wav\n"},
        {"a counted loop at half the pitch",
         {{0,
           [] {
               setObjectVariable(0, "speed", -0.5f);
               playSound(0, "slow");
           }}},
         0.6,
         220,
         0.4,
         0.005,
         "Finished loop a440.wav\n"},
        {"the pitch raised while a counted loop plays",
         {{0, [] { playSound(0, "twice"); }}, {0.05, [] { setObjectVariable(0, "speed", 1); }}},
         0.4,
         880,
         0.165,
         0.02,
         "Finished loop a440.wav\nFinished loop a440.wav\n"},
        {"loop 0 plays until stopped",
         {{0, [] { playSound(0, "forever"); }}, {0.35, [] { stopSound(0, "forever"); }}},
         0.5,
         440,
         0.35,
         0.03,
         ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording played =
            record("<soundbank>" + std::string(sounds) + "</soundbank>", c.steps, c.seconds, [&] {
                // Every voice has ended by now, and the schedule holds nothing more.
                EXPECT_TRUE(object(0).voices.empty() || !object(0).voices[0].sound);
                EXPECT_TRUE(system->schedule.empty());
                EXPECT_TRUE(system->mixers[0].voices.empty());
            });
        ASSERT_EQ(played.tones.size(), 1u);
        EXPECT_NEAR(played.tones[0].seconds, c.length, c.tolerance);
        // The tone ends at the frequency it ends with.
        Tone end = toneBetween(
            played.mix.channels[0],
            size_t((played.tones[0].start + played.tones[0].seconds - 0.05) * played.mix.rate),
            size_t((played.tones[0].start + played.tones[0].seconds) * played.mix.rate) - 1, played.mix.rate);
        EXPECT_NEAR(end.frequency, c.frequency, 2);
        EXPECT_EQ(played.printed, c.printed);
    }
}

// A counted loop hands the source all its passes at once, and a voice ends when its source has
// played them, not when the clock says it should have: the device mixes behind the clock, and
// the queue may be processed late. Turning AL_LOOPING off when one pass is left cannot hit the
// loop boundary then, and stopping the source at the clock's end cuts what the device has still
// to mix. The wave device mixes one period (1024 frames, fixture.h) at a time once its time has
// passed, so a sound started just after it mixed is placed at the start of its next mix and ends
// 0.1 s later on the clock while 7 ms of it (4410 frames, 314 past four periods) are unmixed.
TEST_F(Playback, PassesPlayWholeWhateverTheDeviceAndTheQueueLag) {
    const char* bank = R"(<soundbank>
        <sound name="once"><source file="a440.wav"/></sound>
        <sound name="twice"><source file="a440.wav"/><loop count="1"/></sound>
        <sound name="thrice"><source file="a440.wav"/><loop count="2"/></sound>
      </soundbank>)";
    auto justMixed = [] {
        ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
        auto get =
            reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
        auto clock = [&] {
            ALCint64SOFT time = 0;
            get(device, ALC_DEVICE_CLOCK_SOFT, 1, &time);
            return time;
        };
        for (ALCint64SOFT mixed = clock(); clock() == mixed;) usleep(100);
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        double seconds, length;
        int loops; // "Finished loop" messages
    } cases[] = {
        {"played once", {{0, [&] { justMixed(), playSound(0, "once"); }}}, 0.3, 0.1, 0},
        {"looped once", {{0, [&] { justMixed(), playSound(0, "twice"); }}}, 0.4, 0.2, 1},
        {"looped twice through a stall of the game",
         {{0, [] { playSound(0, "thrice"); }}, {0.05, [] { usleep(300'000); }}},
         0.6,
         0.3,
         2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording played = record(bank, c.steps, c.seconds, [&] {
            EXPECT_TRUE(object(0).voices.empty() || !object(0).voices[0].sound);
            EXPECT_TRUE(system->schedule.empty());
        });
        ASSERT_EQ(played.tones.size(), 1u);
        EXPECT_NEAR(played.tones[0].seconds, c.length, 0.002);
        std::string loops;
        for (int i = 0; i < c.loops; ++i) loops += "Finished loop a440.wav\n";
        EXPECT_EQ(played.printed, loops);
    }
}

// The children audio::random picks: a multiply-with-carry generator whose state takes its high
// and then its low half from lumtar::rand().
std::vector<int> randomChoices(uint32_t seed, uint32_t children, int count) {
    lumtar::srand(seed);
    uint32_t state = uint32_t(lumtar::rand()) << 16;
    state |= uint32_t(lumtar::rand());
    std::vector<int> picked;
    for (int i = 0; i < count; ++i) {
        state = 36969 * (state & 0xFFFF) + (state >> 16);
        picked.push_back(int(state % children));
    }
    return picked;
}

TEST_F(Playback, RandomAndSwitchGroupsPlayTheChildTheyChoose) {
    const char* bank = R"(<soundbank>
        <group name="any" type="random">
          <sound name="low"><source file="a330.wav"/></sound>
          <sound name="mid"><source file="a440.wav"/></sound>
          <sound name="high"><source file="a550.wav"/></sound>
        </group>
        <enum name="surface"><m>grass</m><m>stone</m></enum>
        <group name="steps" type="switch" enum="surface"><sound ref="any.low"/><sound ref="any.high"/></group>
      </soundbank>)";
    const double frequencies[] = {330, 440, 550};

    constexpr uint32_t Seed = 10; // picks all three children
    std::vector<int> picked = randomChoices(Seed, 3, 4);
    Recording random = record(bank,
                              {{0,
                                [] {
                                    lumtar::srand(Seed);
                                    playSound(0, "any");
                                }},
                               {0.2, [] { playSound(0, "any"); }},
                               {0.4, [] { playSound(0, "any"); }},
                               {0.6, [] { playSound(0, "any"); }}},
                              0.8);
    ASSERT_EQ(random.tones.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(random.tones[i].frequency, frequencies[picked[i]], 2) << i;

    Recording switched = record(bank,
                                {{0, [] { playSound(0, "steps"); }},
                                 {0.2,
                                  [] {
                                      setObjectSwitch(1, "surface", "stone");
                                      playSound(1, "steps");
                                  }},
                                 {0.4,
                                  [] {
                                      setObjectSwitchIndex(0, "surface", 1);
                                      playSound(0, "steps");
                                  }}},
                                0.6);
    ASSERT_EQ(switched.tones.size(), 3u);
    EXPECT_NEAR(switched.tones[0].frequency, 330, 2);
    EXPECT_NEAR(switched.tones[1].frequency, 550, 2);
    EXPECT_NEAR(switched.tones[2].frequency, 550, 2);
}

} // namespace
} // namespace audio::test
