// Feeds arbitrary text to the sound bank reader as the root of a bank, then plays every name it
// entered on an object, without a device. Every index the reader stores must name an entry of
// its table, every id a node of the bank, every sound file must stay inside the working folder,
// and choosing down through the groups must end.
#include "lumtar/audio/system.h"
#include "lumtar/core/path.h"
#include "lumtar/core/xml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

bool inTable(int32_t index, size_t size, bool noneAllowed) {
    return (noneAllowed && index == -1) || (index >= 0 && size_t(index) < size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    lumtar::XMLElement root = lumtar::XMLElement::parse(text.c_str());

    audio::System system;
    audio::SoundBank& bank = *system.banks.emplace_back(std::make_unique<audio::SoundBank>());
    bank.name = lumtar::String("fuzz.xml");
    audio::Sound defaults;
    system.readBankElements(bank, nullptr, nullptr, root, defaults);

    auto names = [&](uint32_t id) {
        return audio::soundIdBank(id) == 0 && audio::soundIdNode(id) < bank.nodes.size();
    };
    for (const auto& entry : system.soundNames) check(names(entry.value));
    // The master mixer follows variable 0, whether a bank defines it or not.
    for (size_t i = 1; i < system.mixers.size(); ++i) {
        check(inTable(system.mixers[i].target, system.mixers.size(), false));
        check(inTable(system.mixers[i].volume.variable, system.variables.size(), true));
    }
    for (const audio::Event& event : system.events)
        for (const audio::EventAction& action : event.actions) check(names(action.sound));
    for (const auto& node : bank.nodes) {
        if (!node) continue;
        if (node->kind == audio::Node::SoundKind) {
            const auto& sound = static_cast<const audio::Sound&>(*node);
            check(inTable(sound.mixer, system.mixers.size(), false));
            check(inTable(sound.attenuation, system.attenuations.size(), true));
            check(inTable(sound.gain.variable, system.variables.size(), true));
            check(inTable(sound.pitch.variable, system.variables.size(), true));
            check(strnlen(sound.path, sizeof sound.path) < sizeof sound.path);
            char normal[sizeof sound.path + 2];
            check(!sound.path[0] || (lumtar::isRelativePath(sound.path) &&
                                     lumtar::normalisePath(sound.path, normal, int(sizeof normal)) &&
                                     std::strcmp(normal, "..") != 0 && std::strncmp(normal, "../", 3) != 0));
        } else {
            const auto& group = static_cast<const audio::Group&>(*node);
            check(inTable(group.enumIndex, system.enums.size(), true));
            for (uint32_t child : group.children) check(names(child));
        }
    }

    audio::Object object(0);
    for (const auto& entry : system.soundNames) system.playVoice(object, entry.value);
    return 0;
}
