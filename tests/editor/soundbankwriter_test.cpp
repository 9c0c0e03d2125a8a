// The sound bank writer against the bank loader: what is saved loads back into a fresh audio
// system as the same tables, named the same.
#include "audio/fixture.h"
#include "lumtar/core/xml.h"
#include "lumtar/editor/audioeditor.h"
#include "support/capture.h"
#include "support/filelimit.h"
#include "support/tempdir.h"

#include <algorithm>
#include <map>
#include <sstream>

using editor::AudioEditor;
using lumtar::XMLElement;
using lumtar::test::CaptureStdout;
using lumtar::test::TempDir;
using lumtar::test::WorkingFolder;

namespace audio::test {
namespace {

// Each test gets a temporary folder that is also the working folder, a tone file in it, and a
// freshly initialised audio system, so bank files can name their sources and save paths relative
// to it.
class BankWriter : public ::testing::Test {
public:
    void SetUp() override {
        // A mono 16-bit tone at 22050 Hz lasting 0.05 s, written before restart so every source
        // file="tone.wav" in the banks below resolves.
        dir.write("tone.wav", wavFile(1, 22050, 16, toneSamples(440, 22050, 0.05)));
        restart();
    }
    void TearDown() override {
        CaptureStdout quiet;
        shutdown();
    }
    void restart() {
        CaptureStdout quiet;
        // Shutting down first means a restart within a test drops every table the previous load
        // built, so a reload starts from nothing.
        shutdown();
        ASSERT_EQ(initialise(false), 0);
        // The pointer is fetched again after each initialise, since the system it pointed at was
        // shut down.
        system = getSystem();
    }
    // Loads a bank file; what the loader printed goes to printed.
    void load(const char* path) {
        CaptureStdout capture;
        ASSERT_TRUE(system->loadBankFile(path));
        printed = capture.stop();
    }

    // Every table of the system by names, in name order: equal descriptions are equal tables.
    std::string describe() const {
        // A reverse lookup by linear scan: a negative index reads "-" for none, and an index that
        // no name maps to reads "?". An unnamed node therefore still shows up, and differently
        // from an absent one.
        auto nameOf = [](const lumtar::HashMap<unsigned>& names, int64_t index) {
            for (const auto& entry : names)
                if (int64_t(entry.value) == index) return std::string(entry.key);
            return std::string(index < 0 ? "-" : "?");
        };
        auto value = [&](const Value& v) {
            std::ostringstream out;
            out << v.value << "/" << nameOf(system->variableNames, v.variable) << "/" << v.variance;
            return out.str();
        };
        // Keyed by "table name", so the lines come out sorted whatever order the hash maps iterate
        // in. Two systems then describe alike only if they hold the same names with the same
        // contents.
        std::map<std::string, std::string> lines;
        auto add = [&](const char* table, const char* name, const std::string& line) {
            lines[std::string(table) + " " + name] = line;
        };
        for (const auto& e : system->mixerNames) {
            const Mixer& m = system->mixers[e.value];
            add("mixer", e.key, value(m.volume) + " -> " + nameOf(system->mixerNames, m.target));
        }
        for (const auto& e : system->variableNames) {
            const Variable& v = system->variables[e.value];
            std::ostringstream out;
            out << v.value << " " << v.min << " " << v.max;
            add("variable", e.key, out.str());
        }
        for (const auto& e : system->enumNames) {
            const Enum& en = system->enums[e.value];
            std::string line = std::to_string(en.defaultMember);
            for (const auto& member : en.members)
                line += " " + std::string(member.key) + "=" + std::to_string(member.value);
            add("enum", e.key, line);
        }
        for (const auto& e : system->attenuationNames) {
            std::ostringstream out;
            out << system->attenuations[e.value].falloff << " " << system->attenuations[e.value].distance;
            add("attenuation", e.key, out.str());
        }
        for (const auto& e : system->eventNames) {
            std::string line;
            for (const EventAction& a : system->events[e.value].actions)
                line += std::to_string(a.action) + ":" + nameOf(system->soundNames, a.sound) + " ";
            add("event", e.key, line);
        }
        for (const auto& e : system->soundNames) {
            const Node* node = system->findNode(e.value);
            // A name without a node, like a reference that was never defined, is described as
            // such. A reload has to keep that state rather than drop the name.
            if (!node) {
                add("sound", e.key, "not defined");
                continue;
            }
            std::ostringstream out;
            out << node->kind << " loop " << node->loopCount;
            if (node->kind == Node::SoundKind) {
                const Sound& s = static_cast<const Sound&>(*node);
                out << " " << s.path << " stream " << s.stream << " fade " << s.fadeIn << "," << s.fadeOut
                    << " gain " << value(s.gain) << " pitch " << value(s.pitch) << " mixer "
                    << nameOf(system->mixerNames, s.mixer) << " att "
                    << nameOf(system->attenuationNames, s.attenuation) << " loaded " << bool(s.source);
            } else {
                const Group& g = static_cast<const Group&>(*node);
                out << " enum " << nameOf(system->enumNames, g.enumIndex) << " [";
                for (uint32_t child : g.children) out << nameOf(system->soundNames, child) << " ";
                out << "]";
            }
            add("sound", e.key, out.str());
        }
        std::string all;
        for (const auto& [key, line] : lines) all += key + ": " + line + "\n";
        return all;
    }

    WaveOutput output;
    TempDir dir;
    // Declared after dir, so the folder exists before it becomes the working folder.
    WorkingFolder here{dir.path()};
    System* system = nullptr;
    std::string printed;
};

// Every element and attribute the loader reads; unnamed and nested groups; names with dots of
// their own; and members and an event action that name a sound before its definition, or one
// never defined, so that they are not defined.
const char* everything = R"(<soundbank>
  <mixer name="music"><volume value="0.5" variable="loud" variance="0.1"/></mixer>
  <mixer name="voice"><target mixer="music"/></mixer>
  <variable name="loud" value="0.25" min="-1" max="2"/>
  <enum name="surface" default="1"><member>grass</member><member name="stone"/></enum>
  <attenuation name="near" falloff="2" distance="30"/>
  <group name="birds">
    <sound name="say"><source file="tone.wav"/></sound>
    <group name="deep" type="sequence"><sound name="x"><source file="tone.wav"/><loop/></sound></group>
    <group><sound name="y"><source file="tone.wav"/></sound></group>
  </group>
  <sound name="crow">
    <source file="tone.wav" stream="1"/><transition fadein="0.5" fadeout="0.25"/>
    <pitch value="0.1"/><gain value="0.5" variable="loud"/>
    <target mixer="voice"/><attenuation ref="near"/><loop count="3"/>
  </sound>
  <group name="steps" type="switch" enum="surface"><loop count="2"/>
    <sound name="soft"><source file="tone.wav"/></sound>
    <sound ref="birds.deep.x"/>
  </group>
  <group name="r" type="random"><sound ref="crow"/></group>
  <event name="caw"><play sound="crow"/><stop sound="birds.deep.x"/></event>
  <sound name="a.b"><source file="tone.wav"/></sound>
  <group name="g"><sound name="p.q"><source file="tone.wav"/></sound><group name="h.i"/></group>
  <group name="by" type="switch" enum="surface">
    <sound ref="later"/><sound name="one"><source file="tone.wav"/></sound>
  </group>
  <group name="seq" type="sequence"><sound ref="later"/><sound ref="nowhere"/><sound ref="g.p.q"/></group>
  <group name="any" type="random"><sound ref="later"/><sound ref="a.b"/></group>
  <event name="early"><play sound="later"/><stop sound="crow"/></event>
  <sound name="later"><source file="tone.wav"/></sound>
</soundbank>)";

TEST_F(BankWriter, EveryDefinitionSurvivesSavingAndLoading) {
    dir.write("bank.xml", everything);
    load("bank.xml");
    // A name the XML text must escape.
    uint32_t say = system->soundNames.get("birds.say", NoSound);
    // The renamed sound has quotes, angle brackets and an ampersand, so the writer has to escape
    // the name and the loader must read back the same text.
    system->soundNames.erase("birds.say");
    system->soundNames["birds.say \"hi\" <now> & more"] = say;
    // Listed in a group defined before it, and in a group defined before it within their group.
    auto group = [&](const char* name) -> Group& {
        return static_cast<Group&>(*system->findNode(system->soundNames.get(name, NoSound)));
    };
    // crow is defined at top level after birds in the file, so listing it in birds makes the
    // writer order crow's definition before birds, which is checked below.
    group("birds").children.push_back(system->soundNames.get("crow", NoSound));
    // Within birds, y's unnamed group comes after deep, so deep now refers to a sound defined
    // later inside the same parent.
    group("birds.deep").children.push_back(system->soundNames.get("birds.y", NoSound));
    std::string before = describe();
    ASSERT_TRUE(AudioEditor::saveBank("saved.xml"));

    restart();
    load("saved.xml");
    // On a mismatch the saved file is printed beside the differing descriptions.
    EXPECT_EQ(describe(), before) << dir.read("saved.xml");
    // Nothing the writer wrote makes the loader complain: no "master", no unknown group type, no
    // reference ahead of its definition.
    EXPECT_EQ(printed.find("rror"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("arning"), std::string::npos) << printed;

    // The top-level crow comes before the group that refers to it.
    XMLElement saved = XMLElement::load("saved.xml");
    std::vector<std::string> order;
    // Only top-level sound and group elements are ordered; unnamed ones record an empty name.
    for (const XMLElement& child : saved.children)
        if (child == "sound" || child == "group") order.push_back(child.attribute("name", ""));
    EXPECT_LT(std::find(order.begin(), order.end(), "crow"), std::find(order.begin(), order.end(), "birds"));
    const XMLElement& birds =
        *std::find_if(saved.children.begin(), saved.children.end(), [](const XMLElement& e) {
            return e == "group" && e.attribute("name", "") == std::string("birds");
        });
    // The second sound element inside birds, after say, is crow, written as a reference because
    // its definition sits at top level.
    EXPECT_STREQ(birds.find("sound", 1).attribute("ref", ""), "crow");
}

TEST_F(BankWriter, WritesAValueOnlyWhenItIsNotAPlainZero) {
    // A bank with a single variable, so variable index 0 has the name speed and other indices have
    // none.
    dir.write("bank.xml", "<soundbank><variable name=\"speed\"/></soundbank>");
    load("bank.xml");
    struct Case {
        Value value;
        const char* expected;
    } cases[] = {
        {{0, -1, 0}, ""},
        {{0.5f, 0, 0}, "<gain value=\"0.5\" variable=\"speed\"/>\n"},
        {{0, -1, 0.25f}, "<gain value=\"0\" variance=\"0.25\"/>\n"},
        {{-2, -1, 0}, "<gain value=\"-2\"/>\n"},
        {{1.0f / 3, -1, 1e-7f}, "<gain value=\"0.333333\" variance=\"1e-07\"/>\n"}, // as "%g" puts them
        {{1, 7, 0}, "<gain value=\"1\" variable=\"\"/>\n"}, // a variable without a name
    };
    for (const Case& c : cases) {
        // Each case shows when a part is written. Zero value, no variable and zero variance writes
        // nothing. value always appears once anything does. variable appears when its index is not
        // -1, and as an empty name when none matches. variance appears when it is not zero.
        lumtar::String text = AudioEditor::writeValue("gain", c.value);
        // An empty result may have no text at all, so it is compared as "".
        EXPECT_STREQ(text.text() ? text.text() : "", c.expected);
    }
}

TEST_F(BankWriter, GroupsThatHoldThemselvesEndTheWrite) {
    dir.write(
        "bank.xml",
        R"(<soundbank><group name="g"><sound ref="g"/><sound name="a"><source file="tone.wav"/></sound></group></soundbank>)");
    load("bank.xml");
    // Two unnamed groups holding each other and a sound.
    SoundBank& bank = *system->banks[0];
    // Appends an unnamed random group to bank 0 whose children are the node at index other and the
    // sound g.a.
    auto ring = [&](uint32_t other) {
        auto group = std::make_unique<Group>(Node::Random);
        group->children = {soundId(0, other), system->soundNames.get("g.a", NoSound)};
        bank.nodes.push_back(std::move(group));
    };
    uint32_t first = uint32_t(bank.nodes.size());
    // The first new group points at the second and the second at the first, making a two-group
    // cycle with no name on either.
    ring(first + 1);
    ring(first);
    std::string before = describe();

    // The save has to finish despite g holding itself and the nameless cycle, and the reload must
    // reproduce both.
    ASSERT_TRUE(AudioEditor::saveBank("saved.xml"));
    restart();
    load("saved.xml");
    EXPECT_EQ(describe(), before);
    Group& g = static_cast<Group&>(*system->findNode(system->soundNames.get("g", NoSound)));
    // After the reload, g's first child is still g itself.
    EXPECT_EQ(g.children.front(), system->soundNames.get("g", NoSound));
}

TEST_F(BankWriter, AFailedSaveSaysSoAndLeavesTheOldFile) {
    dir.write("bank.xml", everything);
    load("bank.xml");
    const std::string old = dir.read("bank.xml");
    CaptureStdout capture;
    {
        // With writes capped at 16 bytes the save fails partway, yet the old bank.xml must survive
        // untouched, so a failed write never truncates the target.
        lumtar::test::FileSizeLimit full(16);
        EXPECT_FALSE(AudioEditor::saveBank("bank.xml"));
    }
    // A save into a folder that does not exist fails too, with the same message form.
    EXPECT_FALSE(AudioEditor::saveBank("missing/bank.xml"));
    EXPECT_EQ(capture.stop(), "Error: Could not save soundbank 'bank.xml'\n"
                              "Error: Could not save soundbank 'missing/bank.xml'\n");
    EXPECT_EQ(dir.read("bank.xml"), old);
}

TEST_F(BankWriter, WithoutAnAudioSystemNothingIsWritten) {
    {
        CaptureStdout quiet;
        shutdown();
    }
    // With no audio system there is nothing to save: the call fails and creates no file.
    EXPECT_FALSE(AudioEditor::saveBank("saved.xml"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "saved.xml"));
}

} // namespace
} // namespace audio::test
