// Saving a sound bank: the audio editor's writer turning a generated bank of 5,000 sounds (in
// 50 named groups, with values, target mixers and attenuations) into its file, against pugixml
// building the same document and saving it. Both replace the file the same safe way (a temporary
// file, synced, renamed over the old one), in a folder in memory where there is one.
#include "lumtar/audio/audio.h"
#include "lumtar/audio/soundbank.h"
#include "lumtar/audio/system.h"
#include "lumtar/core/file.h"
#include "lumtar/editor/audioeditor.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int Groups = 50;
constexpr int SoundsPerGroup = 100;
const char* const MixerNames[] = {"music", "effects", "voices", "ambience"};

// The files' folder, removed at exit.
const fs::path& folder() {
    // A function-local static, made on the first call and removed by its destructor at exit.
    // Putting the process id in the folder name keeps concurrent runs apart. /dev/shm is used when
    // it exists, since it is memory-backed on Linux.
    static const struct Folder {
        Folder() {
            fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
            path = base / ("lumtar-bench-soundbank-" + std::to_string(getpid()));
            fs::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        fs::path path;
    } made;
    return made.path;
}

// The generated bank, in an audio system made for the benchmark (without a device: nothing plays).
audio::System& bankSystem() {
    // The lambda runs only once, so the first benchmark to call bankSystem pays for building the
    // bank and the timed loops do not.
    static audio::System* system = [] {
        audio::setLinePrinter([](const char*) {});
        audio::initialise(false);
        audio::System* s = audio::getSystem();
        // getMixer returns the mixer's index, which selects the entry in mixers whose volume is
        // set.
        for (const char* mixer : MixerNames) s->mixers[size_t(s->getMixer(mixer))].volume = {0.8f, -1, 0};
        // This is attenuation index 0, named "far". Sounds use either 0 or -1, and the pugixml
        // writer prints "far" for any sound whose value is not -1.
        s->attenuations.push_back({1, 20});
        s->attenuationNames["far"] = 0;
        int32_t speed = s->getVariable("speed");
        auto bank = std::make_unique<audio::SoundBank>();
        bank->name = lumtar::String("bank.xml");
        for (int g = 0; g < Groups; ++g) {
            auto group =
                std::make_unique<audio::Group>(g % 3 == 0 ? audio::Node::Random : audio::Node::Basic);
            // The id comes from the node count before the push, which is the group's own node
            // index. Each group is followed by its 100 sounds, so group g sits at node g * 101;
            // the pugixml writer relies on this.
            uint32_t groupId = audio::soundId(0, uint32_t(bank->nodes.size()));
            std::string groupName = "group" + std::to_string(g);
            s->soundNames[groupName.c_str()] = groupId;
            audio::Group& held = *group;
            bank->nodes.push_back(std::move(group));
            for (int i = 0; i < SoundsPerGroup; ++i) {
                auto sound = std::make_unique<audio::Sound>();
                std::snprintf(sound->path, sizeof sound->path, "data/sounds/%s/sound%d.ogg",
                              groupName.c_str(), i);
                // Every field cycles with i. For example, sound0 gets mixer 1, gain 0 tied to
                // speed with 0.1 variance, no pitch, no attenuation and a loop count of 0; sound5
                // gets mixer 2, gain 0.25 tied to speed, pitch 0.05, attenuation 0 and a loop
                // count of -1.
                sound->mixer = 1 + i % 4;
                sound->gain = {0.25f * float(i % 4), i % 5 == 0 ? speed : -1, i % 7 == 0 ? 0.1f : 0};
                sound->pitch = {i % 2 ? 0.05f : 0, -1, 0};
                sound->attenuation = i % 2 ? 0 : -1;
                sound->loopCount = i % 10 == 0 ? 0 : -1;
                // As with the group, the node count before the push is this sound's index, and the
                // group keeps the resulting id as a child.
                uint32_t id = audio::soundId(0, uint32_t(bank->nodes.size()));
                s->soundNames[(groupName + ".sound" + std::to_string(i)).c_str()] = id;
                held.children.push_back(id);
                bank->nodes.push_back(std::move(sound));
            }
        }
        s->banks.push_back(std::move(bank));
        return s;
    }();
    return *system;
}

void BM_SaveBank(benchmark::State& state) {
    bankSystem();
    std::string path = (folder() / "lumtar.xml").string();
    for (auto _ : state)
        if (!editor::AudioEditor::saveBank(path.c_str())) state.SkipWithError("save failed");
    // The counter is the size of the file left by the last save, to set against the pugixml file.
    state.counters["bytes"] = double(fs::file_size(path));
}

// The same document through pugixml: the values formatted as the engine's attribute setters do.
void setNumber(pugi::xml_node node, const char* name, float value) {
    char text[32];
    // With %g, a float converted to double still prints at six significant digits, so 0.8f, which
    // is 0.800000011920929 as a double, is written as "0.8".
    std::snprintf(text, sizeof text, "%g", double(value));
    node.append_attribute(name) = text;
}

void BM_SaveBankPugixml(benchmark::State& state) {
    audio::System& s = bankSystem();
    std::string path = (folder() / "pugixml.xml").string();
    // These invert the name maps so that an index stored on a sound or value leads back to its
    // name.
    std::vector<const char*> variables(s.variables.size()), mixers(s.mixers.size());
    for (const auto& e : s.variableNames) variables[e.value] = e.key;
    for (const auto& e : s.mixerNames) mixers[e.value] = e.key;
    auto value = [&](pugi::xml_node parent, const char* name, const audio::Value& v) {
        // A value of 0 with no variance and no variable (-1) gets no element. For example, an
        // even-numbered sound's pitch {0, -1, 0} is omitted, while sound0's gain is written
        // because it names the speed variable.
        if (v.value == 0 && v.variance == 0 && v.variable == -1) return;
        pugi::xml_node node = parent.append_child(name);
        setNumber(node, "value", v.value);
        if (v.variance != 0) setNumber(node, "variance", v.variance);
        if (v.variable != -1) node.append_attribute("variable") = variables[size_t(v.variable)];
    };
    for (auto _ : state) {
        pugi::xml_document document;
        pugi::xml_node root = document.append_child("soundbank");
        for (const auto& e : s.mixerNames) {
            // The mixer whose index is 0 gets no element.
            if (e.value == 0) continue;
            pugi::xml_node mixer = root.append_child("mixer");
            mixer.append_attribute("name") = e.key;
            value(mixer, "volume", s.mixers[e.value].volume);
        }
        for (const auto& e : s.variableNames) {
            pugi::xml_node variable = root.append_child("variable");
            variable.append_attribute("name") = e.key;
            setNumber(variable, "value", s.variables[e.value].value);
            setNumber(variable, "min", s.variables[e.value].min);
            setNumber(variable, "max", s.variables[e.value].max);
        }
        for (const auto& e : s.attenuationNames) {
            pugi::xml_node attenuation = root.append_child("attenuation");
            attenuation.append_attribute("name") = e.key;
            setNumber(attenuation, "falloff", s.attenuations[e.value].falloff);
            setNumber(attenuation, "distance", s.attenuations[e.value].distance);
        }
        const audio::SoundBank& bank = *s.banks[0];
        for (int g = 0; g < Groups; ++g) {
            const auto& group =
                static_cast<const audio::Group&>(*bank.nodes[size_t(g * (SoundsPerGroup + 1))]);
            pugi::xml_node groupNode = root.append_child("group");
            groupNode.append_attribute("name") = ("group" + std::to_string(g)).c_str();
            if (group.kind == audio::Node::Random) groupNode.append_attribute("type") = "random";
            int i = 0;
            for (uint32_t child : group.children) {
                // soundIdNode turns a child id back into a node index in the bank.
                const auto& sound = static_cast<const audio::Sound&>(*bank.nodes[audio::soundIdNode(child)]);
                pugi::xml_node node = groupNode.append_child("sound");
                node.append_attribute("name") = ("sound" + std::to_string(i++)).c_str();
                node.append_child("source").append_attribute("file") = sound.path;
                value(node, "pitch", sound.pitch);
                value(node, "gain", sound.gain);
                node.append_child("target").append_attribute("mixer") = mixers[size_t(sound.mixer)];
                if (sound.attenuation != -1) node.append_child("attenuation").append_attribute("ref") = "far";
                if (sound.loopCount >= 0) node.append_child("loop");
            }
        }
        // The document goes into a string first so that the file is written through the same
        // replaceFile call the engine uses. Each timed iteration therefore includes formatting,
        // the string copy and the file replacement.
        std::ostringstream text;
        document.save(text, "\t");
        std::string bytes = text.str();
        if (!lumtar::replaceFile(path.c_str(), bytes.data(), bytes.size()))
            state.SkipWithError("save failed");
    }
    state.counters["bytes"] = double(fs::file_size(path));
}

BENCHMARK(BM_SaveBank)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBankPugixml)->Unit(benchmark::kMillisecond);

} // namespace
