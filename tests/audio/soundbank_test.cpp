/*
 * Checks how System reads soundbank XML into nodes, names, mixers, attenuations, enums, variables
 * and events, and how banks are replaced and unloaded while voices play. The Banks fixture builds
 * a system on the wave device with a temporary working folder holding "tone.wav". Each test writes
 * bank text there, loads it directly with load() or through the queue with loadBank(), and
 * compares both the printed messages and the resulting tables. The queue is processed by
 * setListenerPosition, so each queued load, unload or play is checked only after such a call.
 */
#include "fixture.h"

#include "support/capture.h"
#include "support/tempdir.h"

#include <AL/al.h>

using lumtar::test::CaptureStdout;
using lumtar::test::TempDir;
using lumtar::test::WorkingFolder;

namespace audio::test {
namespace {

// A system with a device, working in a temporary folder that holds "tone.wav".
class Banks : public ::testing::Test {
public:
    // Runs after the members are built, so the WaveOutput mix folder exists before initialise
    // opens the device. The tone is 2205 samples (0.1 s at 22050 Hz), 4410 bytes of data. The
    // "sounds" folder gives the path cases a real folder to step through.
    void SetUp() override {
        // Whatever initialise prints is captured here and is not compared.
        CaptureStdout quiet;
        ASSERT_EQ(initialise(false), 0);
        system = getSystem();
        dir.write("tone.wav", wavFile(1, 22050, 16, toneSamples(440, 22050, 0.1)));
        std::filesystem::create_directories(dir.path() / "sounds");
    }
    // ReadEveryKindOfDefinition also calls this between cases, so it must leave the fixture ready
    // for another SetUp.
    void TearDown() override {
        CaptureStdout quiet;
        shutdown();
    }

    // Writes the bank and loads it at once; what was printed goes to printed.
    bool load(const std::string& text, const char* path = "bank.xml") {
        dir.write(path, text);
        CaptureStdout capture;
        bool loaded = system->loadBankFile(path);
        printed = capture.stop();
        return loaded;
    }
    // An unknown name yields NoSound, so a missing sound shows up as a failed comparison rather
    // than a crash.
    uint32_t id(const char* name) const { return system->soundNames.get(name, NoSound); }
    // findNode gives nullptr for ids that a reference reserved but nothing defined. The kind check
    // stops a group from being cast to Sound.
    Sound* sound(const char* name) const {
        Node* node = system->findNode(id(name));
        return node && node->kind == Node::SoundKind ? static_cast<Sound*>(node) : nullptr;
    }
    // Every kind other than SoundKind is taken as a Group: basic, random, sequence and switch.
    Group* group(const char* name) const {
        Node* node = system->findNode(id(name));
        return node && node->kind != Node::SoundKind ? static_cast<Group*>(node) : nullptr;
    }
    // Works for any name table. A missing name comes back as NoSound converted to int32_t, a value
    // the checks do not expect.
    int32_t index(const lumtar::HashMap<unsigned>& names, const char* name) const {
        return int32_t(names.get(name, NoSound));
    }

    // Declared first, so it is built before SetUp's initialise and destroyed last, after
    // TearDown's shutdown. The device needs its mix folder for that whole span.
    WaveOutput output;
    TempDir dir;
    // Built from dir, so it must come after dir in declaration order.
    WorkingFolder here{dir.path()};
    System* system = nullptr;
    std::string printed;
};

TEST_F(Banks, ReadEveryKindOfDefinition) {
    // Each case is a new bank in a new system, so names and indices start afresh.
    const std::string longPath = "sounds/" + std::string(50, 'a') + "/tone.wav"; // 66 characters
    struct Case {
        const char* name;
        std::string text;
        std::string printed; // after "Loading 'bank.xml' as soundbank 0"
        // Receives the fixture, so it can query the fresh system that the case's bank was loaded
        // into.
        std::function<void(Banks&)> check;
    } cases[] = {
        {"nested names and references",
         R"(<soundbank>
              <group name="a"><group name="g"><sound name="x"/></group><group><sound name="y"/></group></group>
              <group name="r" type="random"><sound ref="a.g.x"/><sound ref="a.y"/><sound ref="x"/></group>
            </soundbank>)",
         "Creating basic group 'a' as 0\nCreating basic group 'a.g' as 1\nCreating sound 'a.g.x' as 2\n"
         "Creating basic group '(null)' as 3\nCreating sound 'a.y' as 4\nCreating random group 'r' as 5\n"
         "Sound 'a.g.x' referenced from 'r'\nSound 'a.y' referenced from 'r'\nSound 'x' referenced from 'r'\n"
         "Loading audio data\n",
         [](Banks& t) {
             // Ids are node indices within bank 0. An unnamed nested group still takes a node (3)
             // and prints as '(null)'.
             EXPECT_EQ(t.group("a")->children, (std::vector<uint32_t>{1, 3}));
             EXPECT_EQ(t.group("a.g")->children, (std::vector<uint32_t>{2}));
             // The unnamed group has no name to look up, so it is reached by its node index.
             EXPECT_EQ(t.system->banks[0]->nodes[3]->kind, Node::Basic);
             EXPECT_EQ(t.group("r")->kind, Node::Random);
             // "x" names nothing yet: the reference reserves an empty node under that name.
             EXPECT_EQ(t.group("r")->children, (std::vector<uint32_t>{2, 4, 6}));
             // References are resolved after "r" is created at 5, so the undefined "x" gets the
             // next id, 6.
             EXPECT_EQ(t.id("x"), 6u);
             EXPECT_EQ(t.system->findNode(6), nullptr);
             // findSoundName returns qualified names for named nodes and nullptr for the unnamed
             // group.
             EXPECT_STREQ(t.system->findSoundName(4), "a.y");
             EXPECT_EQ(t.system->findSoundName(3), nullptr);
         }},
        {"sounds that name nothing",
         R"(<soundbank><sound ref="x"/><sound/><sound name=""/><group><sound ref="y"/></group></soundbank>)",
         "Error: Referenced sound outside group\nError: Sound must have a name\nError: Sound must have a "
         "name\n"
         "Creating basic group '(null)' as 0\nSound 'y' referenced from '(null)'\nLoading audio data\n",
         [](Banks& t) {
             // Only the unnamed group (0) and the slot reserved for "y" (1) are nodes. The three
             // refused sounds take no slot.
             EXPECT_EQ(t.system->banks[0]->nodes.size(), 2u);
             EXPECT_EQ(t.id("y"), 1u);
         }},
        {"group types",
         R"(<soundbank><group name="f" type="folder"/><group name="e" type=""/><group name="R" type="Random"/>
              <group name="q" type="sequence"/><group name="s" type="switch" enum="surface"/></soundbank>)",
         "Warning: Undefined group type 'folder'\nCreating basic group 'f' as 0\nCreating basic group 'e' as "
         "1\n"
         "Warning: Undefined group type 'Random'\nCreating basic group 'R' as 2\n"
         "Creating sequence group 'q' as 3\nCreating switch group 's' as 4\nLoading audio data\n",
         [](Banks& t) {
             // Type matching is case-sensitive: "Random" warns and falls back to basic, while an
             // empty type is basic without a warning.
             EXPECT_EQ(t.group("q")->kind, Node::Sequence);
             EXPECT_EQ(t.group("s")->kind, Node::Switch);
             EXPECT_EQ(t.group("s")->enumIndex, t.index(t.system->enumNames, "surface"));
             // A group that is not a switch keeps enumIndex -1. A loopCount of -1 is the default,
             // one pass; 0 loops until stopped.
             EXPECT_EQ(t.group("f")->enumIndex, -1);
             EXPECT_EQ(t.group("f")->loopCount, -1);
         }},
        {"mixers",
         R"(<soundbank>
              <mixer name="master"><volume value="0.5"/><target mixer="music"/></mixer>
              <mixer><volume value="0.5"/></mixer>
              <mixer name="music"><volume value="0.5" variable="music_volume"/><target mixer="master"/></mixer>
              <mixer name="fx"><target mixer="bus"/><target mixer=""/></mixer>
              <mixer name="loud"><volume/></mixer>
              <group name="g"><mixer name="master"/></group>
            </soundbank>)",
         "Error: Mixer must be named\nCreating mixer 'music' as 1\nCreating mixer 'fx' as 2\n"
         "Creating mixer 'loud' as 4\nCreating basic group 'g' as 0\nCreating mixer 'g.master' as 5\n"
         "Loading audio data\n",
         [](Banks& t) {
             // A bank's "master" mixer does not create a mixer, and its volume and target are not
             // applied to mixer 0. "music" becomes 1, "fx" 2, "bus" 3 (made by fx's target),
             // "loud" 4 and the group-qualified "g.master" 5. The unnamed mixer takes no index.
             const auto& m = t.system->mixers;
             ASSERT_EQ(m.size(), 6u);
             EXPECT_EQ(m[0].volume.value, 1.0f); // the master mixer is the system's own
             EXPECT_EQ(m[0].target, 0);
             EXPECT_EQ(m[1].volume.value, 0.5f);
             EXPECT_EQ(m[1].volume.variable, t.index(t.system->variableNames, "music_volume"));
             // The volume's variable attribute creates "music_volume" at index 0 with the volume's
             // value, 0.5.
             EXPECT_EQ(t.system->variables.at(0).value, 0.5f); // made here, at this value
             EXPECT_EQ(m[1].target, 0);
             EXPECT_EQ(m[2].target, 3); // an empty name keeps the mixer it had
             // A mixer with no volume element has volume 0, while an empty <volume/> (mixer 4)
             // gives 1.
             EXPECT_EQ(m[2].volume.value, 0.0f);
             EXPECT_EQ(m[3].index, 0); // only named by a target
             EXPECT_EQ(m[3].volume.value, 0.0f);
             EXPECT_EQ(m[4].volume.value, 1.0f);
             EXPECT_EQ(m[4].index, 4);
         }},
        {"properties of sounds and their defaults",
         R"(<soundbank>
              <sound name="plain"/>
              <sound name="gained"><gain/><pitch value="-0.25" variable="speed" variance="0.1"/></sound>
              <group name="g">
                <sound name="looped"/>
                <loop count="2"/><target mixer="bus"/><gain value="-0.5"/>
                <sound name="forever"><loop/><target mixer=""/></sound>
                <sound name="once"><loop count="-1"/><target mixer="master"/></sound>
                <group name="deeper"><sound name="inherits"><source file="tone.wav" stream="1"/></sound></group>
              </group>
              <sound name="after"><transition fadein="0.5" fadeout="2"/></sound>
            </soundbank>)",
         "Creating sound 'plain' as 0\nCreating sound 'gained' as 1\nCreating basic group 'g' as 2\n"
         "Creating sound 'g.looped' as 3\nCreating sound 'g.forever' as 4\nCreating sound 'g.once' as 5\n"
         "Creating basic group 'g.deeper' as 6\nCreating sound 'g.deeper.inherits' as 7\n"
         "Creating sound 'after' as 8\nLoading audio data\nLoad tone.wav\n",
         [](Banks& t) {
             // A group's loop, target and gain are defaults for every sound in it, including
             // sounds written before them ("g.looped") and sounds in nested groups
             // ("g.deeper.inherits"). "bus" is mixer 1 because it is the first mixer this bank
             // makes. An empty target keeps the inherited mixer, and "master" sets mixer 0. A
             // <gain/> without a value gives 1.
             struct Expected {
                 const char* name;
                 int32_t loopCount, mixer;
                 float gain, pitch;
             } expected[] = {
                 {"plain", -1, 0, 0, 0},       {"gained", -1, 0, 1.0f, -0.25f},
                 {"g.looped", 2, 1, -0.5f, 0}, {"g.forever", 0, 1, -0.5f, 0},
                 {"g.once", -1, 0, -0.5f, 0},  {"g.deeper.inherits", 2, 1, -0.5f, 0},
                 {"after", -1, 0, 0, 0},
             };
             for (const Expected& e : expected) {
                 SCOPED_TRACE(e.name);
                 Sound* s = t.sound(e.name);
                 ASSERT_NE(s, nullptr);
                 EXPECT_EQ(s->loopCount, e.loopCount);
                 EXPECT_EQ(s->mixer, e.mixer);
                 EXPECT_EQ(s->gain.value, e.gain);
                 EXPECT_EQ(s->pitch.value, e.pitch);
                 EXPECT_EQ(s->gain.variable, -1);
             }
             // The pitch's variable "speed" is the first variable made, so its index is 0, and it
             // is created at the pitch value, -0.25.
             EXPECT_EQ(t.sound("gained")->pitch.variable, 0);
             EXPECT_EQ(t.sound("gained")->pitch.variance, 0.1f);
             EXPECT_EQ(t.system->variables.at(0).value, -0.25f);
             // Only sounds with a source file get a source. "plain" has none, because this bank
             // has no bank-level source.
             EXPECT_TRUE(t.sound("g.deeper.inherits")->stream);
             EXPECT_NE(t.sound("g.deeper.inherits")->source, nullptr);
             EXPECT_EQ(t.sound("plain")->source, nullptr);
             EXPECT_EQ(t.sound("after")->fadeIn, 0.5f);
             EXPECT_EQ(t.sound("after")->fadeOut, 2.0f);
             EXPECT_EQ(t.group("g")->loopCount, -1); // a group's loop is its sounds' default
         }},
        {"attenuations, enums, variables and events",
         R"(<soundbank>
              <attenuation ref="far"/>
              <sound name="distant"/>
              <group name="g"><attenuation name="near" falloff="2" distance="10"/><sound name="close"/></group>
              <enum name="surface" default="1"><m>grass</m><m name="stone"/><m/><m>mud</m></enum>
              <enum/>
              <sound name="s"><gain variable="wind"/></sound>
              <variable name="wind" value="0.25" min="-1" max="2"/>
              <variable/>
              <event name="boom"><play sound="s"/><set/><stop sound="distant"/><play sound="later"/></event>
              <event name="boom"><stop sound="s"/></event>
              <event/>
            </soundbank>)",
         "Invalid attenuation name\nCreating sound 'distant' as 0\nCreating basic group 'g' as 1\n"
         "Creating sound 'g.close' as 2\nInvalid enum name\nCreating sound 's' as 3\nInvalid variable name\n"
         "Invalid event name\nLoading audio data\n",
         [](Banks& t) {
             // An attenuation definition is also read as a property without a reference.
             EXPECT_EQ(t.sound("distant")->attenuation, 0);
             EXPECT_EQ(t.sound("g.close")->attenuation, -1);
             // "g.near" is qualified by its group and takes index 1, after the entry that
             // distant's attenuation 0 refers to.
             ASSERT_EQ(t.system->attenuations.size(), 2u);
             EXPECT_EQ(t.index(t.system->attenuationNames, "g.near"), 1);
             EXPECT_EQ(t.system->attenuations[1].falloff, 2.0f);
             EXPECT_EQ(t.system->attenuations[1].distance, 10.0f);

             const Enum& surface = t.system->enums.at(0);
             EXPECT_EQ(surface.defaultMember, 1);
             // The unnamed <m/> is skipped, so "mud" is member 2 of 3. A member can be named
             // either by its text or by a name attribute.
             EXPECT_EQ(surface.members.count, 3u);
             EXPECT_EQ(surface.members.get("grass", 9u), 0u);
             EXPECT_EQ(surface.members.get("stone", 9u), 1u);
             EXPECT_EQ(surface.members.get("mud", 9u), 2u);

             // Made by the gain at 1, then defined.
             const Variable& wind = t.system->variables.at(0);
             EXPECT_EQ(wind.value, 0.25f);
             EXPECT_EQ(wind.min, -1.0f);
             EXPECT_EQ(wind.max, 2.0f);

             // Both definitions share the name "boom", so there is one event. The unnamed <event/>
             // adds none.
             ASSERT_EQ(t.system->events.size(), 1u);
             const auto& actions = t.system->events[0].actions;
             ASSERT_EQ(actions.size(), 1u); // the second definition replaces the first
             EXPECT_EQ(actions[0].action, EventAction::Stop);
             EXPECT_EQ(actions[0].sound, t.id("s"));
             // The replaced definition's play of the undefined "later" still reserved the next id
             // after "s" (3), namely 4.
             EXPECT_EQ(t.id("later"), 4u);
         }},
        {"sound files stay inside the working folder",
         R"(<soundbank>
              <source file="tone.wav"/>
              <sound name="absolute"><source file="/etc/tone.wav"/></sound>
              <sound name="up"><source file="../tone.wav"/></sound>
              <sound name="round"><source file="sounds/../../tone.wav"/></sound>
              <sound name="drive"><source file="C:/tone.wav"/></sound>
              <sound name="long"><source file=")" +
             longPath + R"("/></sound>
              <sound name="inside"><source file="sounds/../tone.wav"/></sound>
              <sound name="dots"><source file="..tone.wav"/></sound>
              <sound name="default"/>
            </soundbank>)",
         "Creating sound 'absolute' as 0\nError: Sound file '/etc/tone.wav' is outside the working folder\n"
         "Creating sound 'up' as 1\nError: Sound file '../tone.wav' is outside the working folder\n"
         "Creating sound 'round' as 2\nError: Sound file 'sounds/../../tone.wav' is outside the working "
         "folder\n"
         "Creating sound 'drive' as 3\nError: Sound file 'C:/tone.wav' is outside the working folder\n"
         "Creating sound 'long' as 4\nError: Sound file '" +
             longPath +
             "' is too long\n"
             "Creating sound 'inside' as 5\nCreating sound 'dots' as 6\nCreating sound 'default' as 7\n"
             "Loading audio data\nLoad sounds/../tone.wav\nLoad ..tone.wav\nFailed to load sound "
             "'..tone.wav'\n"
             "Load tone.wav\n",
         [](Banks& t) {
             // A refused file leaves the sound created with an empty path and no source.
             for (const char* refused : {"absolute", "up", "round", "drive", "long"}) {
                 EXPECT_STREQ(t.sound(refused)->path, "") << refused;
                 EXPECT_EQ(t.sound(refused)->source, nullptr) << refused;
             }
             // "sounds/../tone.wav" stays inside the folder and loads. "..tone.wav" passes the
             // check as a plain name but fails to load because no such file exists. "default"
             // takes the bank-level source, whose load is printed last.
             EXPECT_NE(t.sound("inside")->source, nullptr);
             EXPECT_NE(t.sound("default")->source, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh system per case, so every bank is soundbank 0 and node, mixer and variable
        // indices start at 0. The framework's own TearDown shuts down the last case's system.
        TearDown();
        SetUp();
        ASSERT_TRUE(load(c.text));
        EXPECT_EQ(printed, "Loading 'bank.xml' as soundbank 0\n" + c.printed);
        c.check(*this);
    }
}

TEST_F(Banks, LongQualifiedNamesAreWhole) {
    std::string outer(100, 'o'), inner(100, 'i');
    // The qualified name is 201 characters (100, a dot, 100).
    ASSERT_TRUE(
        load("<soundbank><group name=\"" + outer + "\"><sound name=\"" + inner + "\"/></group></soundbank>"));
    // The sound is node 1 after the group, and its full qualified name finds it.
    EXPECT_EQ(id((outer + "." + inner).c_str()), 1u);
}

TEST_F(Banks, LoadAndUnloadThroughTheQueue) {
    dir.write("empty.xml", "<soundbank/>");
    dir.write("comment.xml", "<soundbank>\n  \n</soundbank>");
    dir.write("bank.xml", "<soundbank><sound name=\"tone\"><source file=\"tone.wav\"/></sound></soundbank>");
    CaptureStdout capture;
    // Queued loads run only at the next setListenerPosition. A missing file and banks with no
    // definitions leave no bank and print nothing here.
    loadBank("missing.xml");
    loadBank("empty.xml");
    loadBank("comment.xml");
    setListenerPosition({0, 0, 0});
    EXPECT_TRUE(system->banks.empty());

    loadBank("bank.xml");
    // "second.xml" was never written and adds nothing. The unload runs after the load in the same
    // pass.
    loadBank("second.xml");
    unloadBank("bank.xml");
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(capture.take(), "Loading 'bank.xml' as soundbank 0\nCreating sound 'tone' as 0\n"
                              "Loading audio data\nLoad tone.wav\n");
    ASSERT_EQ(system->banks.size(), 1u);
    // Unloading empties the bank's nodes but keeps its slot in banks.
    EXPECT_TRUE(system->banks[0]->nodes.empty());
    EXPECT_EQ(id("tone"), 0u); // the name stays, and names nothing
    EXPECT_EQ(system->findNode(0), nullptr);
}

TEST_F(Banks, ASecondLoadReplacesTheBankWhileItPlays) {
    const char* text = R"(<soundbank>
        <sound name="loop"><source file="tone.wav"/><loop/></sound>
        <group name="g"><sound name="once"><source file="tone.wav"/></sound><sound ref="loop"/></group>
      </soundbank>)";
    ASSERT_TRUE(load(text));
    ASSERT_TRUE(load("<soundbank><sound name=\"other\"><source file=\"tone.wav\"/></sound></soundbank>",
                     "other.xml"));
    uint32_t object = createObject();
    Object& player = *system->findObject(object);
    uint32_t loopId = id("loop");
    // Three voices on one object: slots 0 and 1 from bank.xml, slot 2 from other.xml.
    ASSERT_EQ(system->playVoice(player, loopId), 0);
    ASSERT_EQ(system->playVoice(player, id("g.once")), 0);
    ASSERT_EQ(system->playVoice(player, id("other")), 0);
    // Kept to show the old buffer is released once the bank is replaced.
    uint32_t oldBuffer = sound("loop")->source->buffer;
    Sound* oldOnce = sound("g.once");

    // Loading a file of the same name replaces that bank in place. The warnings show the old names
    // are still registered, and the new nodes get the same ids 0, 1 and 2.
    ASSERT_TRUE(load(text));
    EXPECT_EQ(printed,
              "Loading 'bank.xml' as soundbank 0\n"
              "Warning: sound loop already created by bank.xml\nCreating sound 'loop' as 0\n"
              "Warning: sound g already created by bank.xml\nCreating basic group 'g' as 1\n"
              "Warning: sound g.once already created by bank.xml\nCreating sound 'g.once' as 2\n"
              "Sound 'loop' referenced from 'g'\nLoading audio data\nLoad tone.wav\nLoad tone.wav\n");
    // The old bank's voices stopped and its buffers went (OpenAL may hand a name out again);
    // the other bank plays on.
    EXPECT_TRUE(!alIsBuffer(oldBuffer) || oldBuffer == sound("loop")->source->buffer ||
                oldBuffer == sound("g.once")->source->buffer);
    EXPECT_EQ(player.voices[0].sound, nullptr);
    EXPECT_EQ(player.voices[1].sound, nullptr);
    EXPECT_NE(player.voices[2].sound, nullptr);
    // Only the voice of the other bank is left on the master mixer, keyed by slot 2 and the
    // object.
    EXPECT_EQ(system->mixers[0].voices, (std::vector<uint32_t>{voiceKey(2, object)}));
    // Children keep definition order: "g.once" (2) first, then the reference to "loop" (0).
    EXPECT_EQ(group("g")->children, (std::vector<uint32_t>{2, 0}));
    EXPECT_NE(sound("g.once"), oldOnce);
    EXPECT_EQ(system->banks.size(), 2u);
    EXPECT_EQ(system->banks[0]->index, 0u);

    // The due ends of the stopped voices are left alone, and the new sounds play.
    ASSERT_EQ(system->playVoice(player, loopId), 0);
    EXPECT_EQ(player.voices[0].sound, sound("loop"));
    CaptureStdout capture;
    // "other" is 0.1 s long, well within processUntil's default two seconds.
    EXPECT_TRUE(processUntil([&] { return !player.voices[2].sound; })); // "other" ends
    // The scheduled ends of the stopped voices are dropped when due without ending the new looping
    // voice in slot 0.
    EXPECT_TRUE(processUntil([&] { return system->schedule.empty(); }));
    EXPECT_NE(player.voices[0].sound, nullptr);
    // Nothing is printed: the looping voice reports no finished loop, and the dropped ends report
    // nothing.
    EXPECT_EQ(capture.take(), "");

    unloadBank("bank.xml");
    unloadBank("other.xml");
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(player.voices[0].sound, nullptr);
    EXPECT_TRUE(system->mixers[0].voices.empty());
    // Once unloaded, the id names nothing playable, so playVoice returns -1. Playing by name
    // through the queue also prints nothing.
    EXPECT_EQ(system->playVoice(player, loopId), -1);
    playSound(object, "loop");
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(capture.take(), "");
}

TEST_F(Banks, AnEndedVoiceLetsItsBufferGo) {
    ASSERT_TRUE(load("<soundbank><sound name=\"once\"><source file=\"tone.wav\"/></sound></soundbank>"));
    CaptureStdout quiet;
    Object& player = *system->findObject(createObject());
    ASSERT_EQ(system->playVoice(player, id("once")), 0);
    uint32_t buffer = sound("once")->source->buffer;
    // The 0.1 s tone ends within processUntil's two seconds.
    ASSERT_TRUE(processUntil([&] { return !player.voices[0].sound; }));
    EXPECT_NE(player.voices[0].source, 0u); // kept for the next voice
    unloadBank("bank.xml");
    setListenerPosition({0, 0, 0});
    // With no voice holding it, unloading the bank deletes the buffer.
    EXPECT_FALSE(alIsBuffer(buffer));
}

TEST_F(Banks, SoundIdsNeverReachAnotherBank) {
    SoundBank full;
    full.name = lumtar::String("full.xml");
    full.index = 3;
    // The bank's node space is full, so no further id can be made in it.
    full.nodes.resize(size_t(1) << SoundIdNodeBits);
    SoundBank last;
    last.name = lumtar::String("last.xml");
    last.index = MaxBanks - 1;
    // In the last bank, the next node index is the mask itself.
    last.nodes.resize(SoundIdNodeMask);
    CaptureStdout capture;
    EXPECT_EQ(system->getSoundId(full, "a", true), NoSound);
    EXPECT_EQ(system->getSoundId(last, "b", true), NoSound); // would be NoSound itself
    EXPECT_EQ(
        capture.take(),
        "Error: Too many sounds in soundbank 'full.xml'\nError: Too many sounds in soundbank 'last.xml'\n");
    // A refused id leaves no name behind.
    EXPECT_FALSE(system->soundNames.contains("a"));
    last.nodes.pop_back();
    // With one node fewer, the next id is the one just below NoSound, and it is accepted.
    EXPECT_EQ(system->getSoundId(last, "b", true), NoSound - 1);

    // The 4097th bank is refused; one that replaces a loaded bank is not.
    dir.write("bank.xml", "<soundbank><sound name=\"s\"/></soundbank>");
    // Every bank slot is taken by a bank with its own name, so a new name has nowhere to go.
    system->banks.resize(MaxBanks);
    for (uint32_t i = 0; i < MaxBanks; ++i) {
        system->banks[i] = std::make_unique<SoundBank>();
        system->banks[i]->index = i;
        system->banks[i]->name = lumtar::String(("bank" + std::to_string(i) + ".xml").c_str());
    }
    EXPECT_FALSE(system->loadBankFile("bank.xml"));
    EXPECT_EQ(capture.take(), "Error: Too many soundbanks to load 'bank.xml'\n");
    // The file now has the same name as the bank in the last slot, so loading it replaces that
    // bank instead of adding one.
    std::filesystem::rename(dir.file("bank.xml"), dir.file("bank4095.xml"));
    EXPECT_TRUE(system->loadBankFile("bank4095.xml"));
    // The replacement keeps slot MaxBanks - 1, and its first sound is node 0 there.
    EXPECT_EQ(id("s"), soundId(MaxBanks - 1, 0));
}

} // namespace
} // namespace audio::test
