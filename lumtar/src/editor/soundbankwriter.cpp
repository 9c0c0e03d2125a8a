// The sound bank writer: the audio system's live tables back into one bank file that the loader
// reads to the same tables.
//
// The loader resolves a "ref" (and an event's sound) by the name entered so far, so whatever is
// referred to must be defined earlier in the file: each top-level sound or group is built on its
// own and they are written in an order that puts a definition before every reference to it, with
// the events last. A node is defined once; later meetings (a sound listed in two groups, a group
// that holds itself) refer to it by name.
//
// Sections: names, values, objects, the file.

#include "lumtar/audio/soundbank.h"
#include "lumtar/audio/system.h"
#include "lumtar/core/xml.h"
#include "lumtar/editor/audioeditor.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace editor {

using audio::Group;
using audio::Node;
using audio::Sound;
using audio::System;
using lumtar::HashMap;
using lumtar::XMLElement;

namespace {

// ---- Names -------------------------------------------------------------------------------

// Index -> the first name the table holds for it (in the table's order), null for none.
std::vector<const char*> namesByIndex(const HashMap<unsigned>& table, size_t count) {
    std::vector<const char*> names(count, nullptr);
    for (const auto& entry : table)
        if (entry.value < count && !names[entry.value]) names[entry.value] = entry.key;
    return names;
}

const char* nameAt(const std::vector<const char*>& names, int32_t index) {
    return index >= 0 && size_t(index) < names.size() && names[size_t(index)] ? names[size_t(index)] : "";
}

const char* lastSegment(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : name;
}

// ---- Values ------------------------------------------------------------------------------

void writeValueNamed(XMLElement& parent, const char* name, const audio::Value& value,
                     const std::vector<const char*>& variables) {
    if (value.value == 0 && value.variance == 0 && value.variable == -1) return;
    XMLElement& element = parent.add(name);
    element.setAttribute("value", value.value);
    if (value.variance != 0) element.setAttribute("variance", value.variance);
    if (value.variable != -1) element.setAttribute("variable", nameAt(variables, value.variable));
}

// ---- Objects -----------------------------------------------------------------------------

class BankWriter {
public:
    explicit BankWriter(const System& system)
        : system(system), mixers(namesByIndex(system.mixerNames, system.mixers.size())),
          variables(namesByIndex(system.variableNames, system.variables.size())),
          attenuations(namesByIndex(system.attenuationNames, system.attenuations.size())),
          enums(namesByIndex(system.enumNames, system.enums.size())) {
        size_t banks = system.banks.size();
        sounds.resize(banks), holders.resize(banks), pieceOf.resize(banks);
        for (size_t b = 0; b < banks; ++b) {
            size_t nodes = system.banks[b] ? system.banks[b]->nodes.size() : 0;
            sounds[b].assign(nodes, nullptr), holders[b].resize(nodes), pieceOf[b].assign(nodes, Unwritten);
            for (size_t n = 0; n < nodes; ++n) {
                const Node* node = system.banks[b]->nodes[n].get();
                if (!node || node->kind == Node::SoundKind) continue;
                for (uint32_t child : static_cast<const Group*>(node)->children)
                    if (audio::soundIdBank(child) == b && audio::soundIdNode(child) < nodes)
                        holders[b][audio::soundIdNode(child)].push_back(uint32_t(n));
            }
        }
        for (const auto& entry : system.soundNames) {
            size_t b = audio::soundIdBank(entry.value), n = audio::soundIdNode(entry.value);
            if (b < banks && n < sounds[b].size() && !sounds[b][n]) sounds[b][n] = entry.key;
        }
    }

    void writeTables(XMLElement& root) const {
        // Mixer 0 is "master", which a bank cannot define.
        for (const auto& entry : system.mixerNames) {
            if (entry.value == 0 || entry.value >= system.mixers.size()) continue;
            const audio::Mixer& mixer = system.mixers[entry.value];
            XMLElement& element = root.add("mixer");
            element.setAttribute("name", entry.key);
            writeValueNamed(element, "volume", mixer.volume, variables);
            if (mixer.target != 0 && *nameAt(mixers, mixer.target))
                element.add("target").setAttribute("mixer", nameAt(mixers, mixer.target));
        }
        for (const auto& entry : system.variableNames) {
            if (entry.value >= system.variables.size()) continue;
            const audio::Variable& variable = system.variables[entry.value];
            XMLElement& element = root.add("variable");
            element.setAttribute("name", entry.key);
            element.setAttribute("value", variable.value);
            element.setAttribute("min", variable.min);
            element.setAttribute("max", variable.max);
        }
        for (const auto& entry : system.enumNames) {
            if (entry.value >= system.enums.size()) continue;
            const audio::Enum& enumeration = system.enums[entry.value];
            XMLElement& element = root.add("enum");
            element.setAttribute("name", entry.key);
            if (enumeration.defaultMember != 0) element.setAttribute("default", enumeration.defaultMember);
            // The loader numbers members in document order.
            std::vector<const char*> members = namesByIndex(enumeration.members, enumeration.members.count);
            for (const char* member : members)
                if (member) element.add("member").setAttribute("name", member);
        }
        for (const auto& entry : system.attenuationNames) {
            if (entry.value >= system.attenuations.size()) continue;
            const audio::Attenuation& attenuation = system.attenuations[entry.value];
            XMLElement& element = root.add("attenuation");
            element.setAttribute("name", entry.key);
            element.setAttribute("falloff", attenuation.falloff);
            element.setAttribute("distance", attenuation.distance);
        }
    }

    // The top-level sounds and groups of every bank, each definition before its references.
    void writeObjects(XMLElement& root) {
        for (const auto& bank : system.banks) {
            if (!bank) continue;
            for (size_t n = 0; n < bank->nodes.size(); ++n) {
                uint32_t id = audio::soundId(bank->index, uint32_t(n));
                if (pieceOf[bank->index][n] != Unwritten || !isTopLevel(id)) continue;
                current = uint32_t(pieces.size());
                pieces.emplace_back();
                writeObject(pieces.back().holder, id, nullptr, -1, -1);
            }
        }
        root.children.reserve(pieces.size());
        std::vector<uint8_t> state(pieces.size(), 0); // 0 not yet, 1 under way, 2 written
        std::vector<std::pair<uint32_t, size_t>> stack;
        for (uint32_t first = 0; first < pieces.size(); ++first) {
            if (state[first]) continue;
            stack.push_back({first, 0});
            state[first] = 1;
            while (!stack.empty()) {
                auto& [at, next] = stack.back();
                Piece& piece = pieces[at];
                if (next < piece.refs.size()) {
                    uint32_t needed = slot<uint32_t>(pieceOf, piece.refs[next++], Unwritten);
                    if (needed < pieces.size() && state[needed] == 0) {
                        state[needed] = 1;
                        stack.push_back({needed, 0});
                    }
                    continue;
                }
                if (!piece.holder.children.empty())
                    root.children.emplace(std::move(piece.holder.children.front()));
                state[at] = 2;
                stack.pop_back();
            }
        }
    }

    void writeEvents(XMLElement& root) const {
        for (const auto& entry : system.eventNames) {
            if (entry.value >= system.events.size()) continue;
            XMLElement& element = root.add("event");
            element.setAttribute("name", entry.key);
            for (const audio::EventAction& action : system.events[entry.value].actions) {
                const char* sound = soundName(action.sound);
                if (!sound ||
                    (action.action != audio::EventAction::Play && action.action != audio::EventAction::Stop))
                    continue;
                element.add(action.action == audio::EventAction::Play ? "play" : "stop")
                    .setAttribute("sound", sound);
            }
        }
    }

    const std::vector<const char*>& variableNames() const { return variables; }

private:
    static constexpr uint32_t Unwritten = 0xFFFFFFFFu;

    // One top-level object, built apart, and the ids its references need defined first.
    struct Piece {
        XMLElement holder;
        std::vector<uint32_t> refs;
    };

    // What a per-node table holds for the id, the fallback for an id outside the banks.
    template <typename T> static T slot(const std::vector<std::vector<T>>& table, uint32_t id, T fallback) {
        size_t bank = audio::soundIdBank(id), node = audio::soundIdNode(id);
        return bank < table.size() && node < table[bank].size() ? table[bank][node] : fallback;
    }
    const char* soundName(uint32_t id) const { return slot<const char*>(sounds, id, nullptr); }

    bool named(uint32_t bank, uint32_t node) const {
        const char* name = sounds[bank][node];
        return name && *name;
    }

    // Whether the object goes directly below the root: not when its name is qualified, nor when
    // an unnamed group holds it that no named group holds in turn (it goes with that group).
    bool isTopLevel(uint32_t id) const {
        const char* name = soundName(id);
        if (name && std::strchr(name, '.')) return false;
        uint32_t bank = audio::soundIdBank(id);
        const auto& up = holders[bank];
        for (uint32_t holder : up[audio::soundIdNode(id)]) {
            // A named group writes its unnamed members; named ones carry their place in their names.
            if (named(bank, holder)) {
                if (!name || !*name) return false;
                continue;
            }
            // Groups holding one another in a ring end the walk after one round.
            for (size_t steps = 0; steps <= up.size(); ++steps) {
                if (up[holder].empty()) return false;
                holder = up[holder].back();
                if (named(bank, holder)) break;
            }
        }
        return true;
    }

    // Whether a meeting of the object with that name, below the prefix, only refers to it: the
    // loader would enter a definition here under another name, and it is defined where its name
    // belongs (at the top level, or in the named group its name continues).
    bool isDefinedElsewhere(uint32_t id, const char* name, const char* prefix) const {
        size_t length = prefix ? std::strlen(prefix) : 0;
        if (std::strncmp(name, prefix ? prefix : "", length) == 0 && !std::strchr(name + length, '.'))
            return false;
        const char* dot = std::strrchr(name, '.');
        if (!dot) return isTopLevel(id);
        lumtar::String group = lumtar::String::format("%.*s", int(dot - name), name);
        return system.soundNames.contains(group.text());
    }

    void writeReference(XMLElement& parent, uint32_t id, const char* name) {
        parent.add("sound").setAttribute("ref", name);
        pieces[current].refs.push_back(id);
    }

    void writeObject(XMLElement& parent, uint32_t id, const char* prefix, int32_t parentMixer,
                     int32_t parentAttenuation) {
        const Node* node = system.findNode(id);
        if (!node) return;
        uint32_t bank = audio::soundIdBank(id), index = audio::soundIdNode(id);
        const char* name = sounds[bank][index];
        bool sound = node->kind == Node::SoundKind;
        if (pieceOf[bank][index] != Unwritten || (name && *name && isDefinedElsewhere(id, name, prefix))) {
            // A reference is a "sound" element whatever it names; without a name there is nothing
            // to refer by.
            if (name && *name) writeReference(parent, id, name);
            return;
        }
        const char* own = name ? lastSegment(name) : "";
        if (sound && !*own) return; // the loader takes no sound without a name
        pieceOf[bank][index] = current;

        XMLElement& element = parent.add(sound ? "sound" : "group");
        if (*own) element.setAttribute("name", own);
        if (sound) {
            writeSound(element, static_cast<const Sound&>(*node), parentMixer, parentAttenuation);
        } else {
            const auto& group = static_cast<const Group&>(*node);
            const char* type = group.kind == Node::Random     ? "random"
                               : group.kind == Node::Sequence ? "sequence"
                               : group.kind == Node::Switch   ? "switch"
                                                              : nullptr; // no type reads as a plain group
            if (type) element.setAttribute("type", type);
            if (group.kind == Node::Switch) element.setAttribute("enum", nameAt(enums, group.enumIndex));
            lumtar::String inner =
                *own ? lumtar::String::format("%s.", name) : lumtar::String(prefix ? prefix : "");
            for (uint32_t child : group.children)
                writeObject(element, child, inner.empty() ? nullptr : inner.text(), parentMixer,
                            parentAttenuation);
            // No "loop" of the group's own: the loader would take it for its sounds' default.
        }
    }

    void writeSound(XMLElement& element, const Sound& sound, int32_t parentMixer,
                    int32_t parentAttenuation) const {
        // An empty path is what a sound without a source has; the loader would refuse "".
        if (sound.path[0] || sound.stream) {
            XMLElement& source = element.add("source");
            source.setAttribute("file", sound.path);
            if (sound.stream) source.setAttribute("stream", 1);
        }
        if (sound.fadeIn != 0 || sound.fadeOut != 0) {
            XMLElement& transition = element.add("transition");
            transition.setAttribute("fadein", sound.fadeIn);
            transition.setAttribute("fadeout", sound.fadeOut);
        }
        writeValueNamed(element, "pitch", sound.pitch, variables);
        writeValueNamed(element, "gain", sound.gain, variables);
        if (sound.mixer != parentMixer)
            element.add("target").setAttribute("mixer", nameAt(mixers, sound.mixer));
        if (sound.attenuation != -1 && sound.attenuation != parentAttenuation)
            element.add("attenuation").setAttribute("ref", nameAt(attenuations, sound.attenuation));
        writeLoop(element, sound.loopCount);
    }

    static void writeLoop(XMLElement& element, int32_t loopCount) {
        if (loopCount < 0) return;
        XMLElement& loop = element.add("loop");
        if (loopCount > 0) loop.setAttribute("count", loopCount);
    }

    const System& system;
    std::vector<const char*> mixers, variables, attenuations, enums;
    std::vector<std::vector<const char*>> sounds;            // [bank][node] -> qualified name
    std::vector<std::vector<std::vector<uint32_t>>> holders; // [bank][node] -> groups holding it
    std::vector<std::vector<uint32_t>> pieceOf;              // [bank][node] -> piece defining it
    std::deque<Piece> pieces;
    uint32_t current = 0;
};

} // namespace

// ---- The file ----------------------------------------------------------------------------

void AudioEditor::writeValue(XMLElement& parent, const char* name, const audio::Value& value) {
    const System* system = audio::getSystem();
    std::vector<const char*> variables;
    if (system) variables = namesByIndex(system->variableNames, system->variables.size());
    writeValueNamed(parent, name, value, variables);
}

bool AudioEditor::saveBank(const char* path) {
    const System* system = audio::getSystem();
    if (!system || !path) return false;
    XMLElement root("soundbank");
    BankWriter writer(*system);
    writer.writeTables(root);
    writer.writeObjects(root);
    writer.writeEvents(root);
    if (root.save(path)) return true;
    std::printf("Error: Could not save soundbank '%s'\n", path);
    return false;
}

} // namespace editor
