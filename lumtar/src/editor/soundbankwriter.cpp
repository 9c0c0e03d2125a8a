// The sound bank writer: the audio system's live tables back into one bank file that the loader
// reads to the same tables.
//
// The loader resolves a "ref" (and an event's sound) by the name entered so far, so whatever is
// referred to must be defined earlier in the file: each top-level sound or group is built on its
// own and they are written in an order that puts a definition before every reference to it, with
// the events last. A node is defined once; later meetings (a sound listed in two groups, a group
// that holds itself) refer to it by name.
//
// The file is written straight as text in the form the engine's XML writer gives a tree (its
// declaration line, one tab per level, "/>" for an element without children, the same quoting),
// without building the tree: a bank of thousands of sounds saves without an allocation per
// element and attribute.
//
// Sections: names, text, values, objects, the file.

#include "lumtar/audio/soundbank.h"
#include "lumtar/audio/system.h"
#include "lumtar/core/file.h"
#include "lumtar/editor/audioeditor.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace editor {

using audio::Group;
using audio::Node;
using audio::Sound;
using audio::System;
using lumtar::HashMap;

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

// ---- Text --------------------------------------------------------------------------------

// Elements as text, opened and closed in order; depth is the level the first one stands at.
class XmlText {
public:
    XmlText() = default;

    void open(const char* name) {
        endStartTag();
        out.append(names.size(), '\t');
        out += '<';
        out += name;
        names.push_back(name);
        startOpen = true;
    }
    // A value holding a double quote goes between single quotes; only one holding both kinds
    // gets &quot;, as the engine's XML writer does it.
    void attribute(const char* name, const char* value) {
        out += ' ';
        out += name;
        out += '=';
        if (!std::strchr(value, '"')) {
            out += '"', out += value, out += '"';
        } else if (!std::strchr(value, '\'')) {
            out += '\'', out += value, out += '\'';
        } else {
            out += '"';
            for (const char* c = value; *c; ++c) *c == '"' ? out += "&quot;" : out += *c;
            out += '"';
        }
    }
    // "%g" of the value.
    void attribute(const char* name, float value) {
        char text[32];
        auto written =
            std::to_chars(text, text + sizeof text - 1, double(value), std::chars_format::general, 6);
        *written.ptr = '\0';
        attribute(name, text);
    }
    void attribute(const char* name, int value) {
        char text[16];
        *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
        attribute(name, text);
    }
    void close() {
        const char* name = names.back();
        names.pop_back();
        if (startOpen) {
            out += "/>\n";
            startOpen = false;
            return;
        }
        out.append(names.size(), '\t');
        out += "</";
        out += name;
        out += ">\n";
    }
    // Ends the last start tag, so that what follows is whole elements.
    void endStartTag() {
        if (startOpen) out += ">\n";
        startOpen = false;
    }

    std::string out;

private:
    std::vector<const char*> names; // the open elements
    bool startOpen = false;         // the last start tag still takes attributes
};

// ---- Values ------------------------------------------------------------------------------

void writeValueNamed(XmlText& text, const char* name, const audio::Value& value,
                     const std::vector<const char*>& variables) {
    if (value.value == 0 && value.variance == 0 && value.variable == -1) return;
    text.open(name);
    text.attribute("value", value.value);
    if (value.variance != 0) text.attribute("variance", value.variance);
    if (value.variable != -1) text.attribute("variable", nameAt(variables, value.variable));
    text.close();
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

    // Room for the text of a usual bank, so that it grows seldom.
    size_t expectedSize() const {
        size_t nodes = 0;
        for (const auto& bank : system.banks) nodes += bank ? bank->nodes.size() : 0;
        return 4096 + 192 * nodes;
    }

    void writeTables(XmlText& text) const {
        // Mixer 0 is "master", which a bank cannot define.
        for (const auto& entry : system.mixerNames) {
            if (entry.value == 0 || entry.value >= system.mixers.size()) continue;
            const audio::Mixer& mixer = system.mixers[entry.value];
            text.open("mixer");
            text.attribute("name", entry.key);
            writeValueNamed(text, "volume", mixer.volume, variables);
            if (mixer.target != 0 && *nameAt(mixers, mixer.target)) {
                text.open("target");
                text.attribute("mixer", nameAt(mixers, mixer.target));
                text.close();
            }
            text.close();
        }
        for (const auto& entry : system.variableNames) {
            if (entry.value >= system.variables.size()) continue;
            const audio::Variable& variable = system.variables[entry.value];
            text.open("variable");
            text.attribute("name", entry.key);
            text.attribute("value", variable.value);
            text.attribute("min", variable.min);
            text.attribute("max", variable.max);
            text.close();
        }
        for (const auto& entry : system.enumNames) {
            if (entry.value >= system.enums.size()) continue;
            const audio::Enum& enumeration = system.enums[entry.value];
            text.open("enum");
            text.attribute("name", entry.key);
            if (enumeration.defaultMember != 0) text.attribute("default", enumeration.defaultMember);
            // The loader numbers members in document order.
            for (const char* member : namesByIndex(enumeration.members, enumeration.members.count)) {
                if (!member) continue;
                text.open("member");
                text.attribute("name", member);
                text.close();
            }
            text.close();
        }
        for (const auto& entry : system.attenuationNames) {
            if (entry.value >= system.attenuations.size()) continue;
            const audio::Attenuation& attenuation = system.attenuations[entry.value];
            text.open("attenuation");
            text.attribute("name", entry.key);
            text.attribute("falloff", attenuation.falloff);
            text.attribute("distance", attenuation.distance);
            text.close();
        }
    }

    // The top-level sounds and groups of every bank, each definition before its references: they
    // are written in bank order, then put in another order where a reference came first.
    void writeObjects(XmlText& text) {
        text.endStartTag();
        for (const auto& bank : system.banks) {
            if (!bank) continue;
            for (size_t n = 0; n < bank->nodes.size(); ++n) {
                uint32_t id = audio::soundId(bank->index, uint32_t(n));
                if (pieceOf[bank->index][n] != Unwritten || !isTopLevel(id)) continue;
                current = uint32_t(pieces.size());
                pieces.push_back({text.out.size(), 0, {}});
                writeObject(text, id, nullptr, -1, -1);
                pieces.back().end = text.out.size();
            }
        }
        std::vector<uint32_t> order;
        order.reserve(pieces.size());
        std::vector<uint8_t> state(pieces.size(), 0); // 0 not yet, 1 under way, 2 placed
        std::vector<std::pair<uint32_t, size_t>> stack;
        for (uint32_t first = 0; first < pieces.size(); ++first) {
            if (state[first]) continue;
            stack.push_back({first, 0});
            state[first] = 1;
            while (!stack.empty()) {
                auto& [at, next] = stack.back();
                const Piece& piece = pieces[at];
                if (next < piece.refs.size()) {
                    uint32_t needed = slot<uint32_t>(pieceOf, piece.refs[next++], Unwritten);
                    if (needed < pieces.size() && state[needed] == 0) {
                        state[needed] = 1;
                        stack.push_back({needed, 0});
                    }
                    continue;
                }
                order.push_back(at);
                state[at] = 2;
                stack.pop_back();
            }
        }
        bool inOrder = true;
        for (uint32_t i = 0; i < order.size(); ++i) inOrder = inOrder && order[i] == i;
        if (inOrder) return;
        std::string section;
        section.reserve(pieces.back().end - pieces.front().begin);
        for (uint32_t at : order)
            section.append(text.out, pieces[at].begin, pieces[at].end - pieces[at].begin);
        text.out.replace(pieces.front().begin, section.size(), section);
    }

    void writeEvents(XmlText& text) const {
        for (const auto& entry : system.eventNames) {
            if (entry.value >= system.events.size()) continue;
            text.open("event");
            text.attribute("name", entry.key);
            for (const audio::EventAction& action : system.events[entry.value].actions) {
                const char* sound = soundName(action.sound);
                bool play = action.action == audio::EventAction::Play;
                if (!sound || (!play && action.action != audio::EventAction::Stop)) continue;
                text.open(play ? "play" : "stop");
                text.attribute("sound", sound);
                text.close();
            }
            text.close();
        }
    }

private:
    static constexpr uint32_t Unwritten = 0xFFFFFFFFu;

    // Where a top-level object stands in the text, and the ids its references need defined first.
    struct Piece {
        size_t begin, end;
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

    void writeReference(XmlText& text, uint32_t id, const char* name) {
        text.open("sound");
        text.attribute("ref", name);
        text.close();
        pieces[current].refs.push_back(id);
    }

    void writeObject(XmlText& text, uint32_t id, const char* prefix, int32_t parentMixer,
                     int32_t parentAttenuation) {
        const Node* node = system.findNode(id);
        if (!node) return;
        uint32_t bank = audio::soundIdBank(id), index = audio::soundIdNode(id);
        const char* name = sounds[bank][index];
        bool sound = node->kind == Node::SoundKind;
        if (pieceOf[bank][index] != Unwritten || (name && *name && isDefinedElsewhere(id, name, prefix))) {
            // A reference is a "sound" element whatever it names; without a name there is nothing
            // to refer by.
            if (name && *name) writeReference(text, id, name);
            return;
        }
        const char* own = name ? lastSegment(name) : "";
        if (sound && !*own) return; // the loader takes no sound without a name
        pieceOf[bank][index] = current;

        text.open(sound ? "sound" : "group");
        if (*own) text.attribute("name", own);
        if (sound) {
            writeSound(text, static_cast<const Sound&>(*node), parentMixer, parentAttenuation);
        } else {
            const auto& group = static_cast<const Group&>(*node);
            const char* type = group.kind == Node::Random     ? "random"
                               : group.kind == Node::Sequence ? "sequence"
                               : group.kind == Node::Switch   ? "switch"
                                                              : nullptr; // no type reads as a plain group
            if (type) text.attribute("type", type);
            if (group.kind == Node::Switch) text.attribute("enum", nameAt(enums, group.enumIndex));
            std::string inner = *own ? std::string(name) + "." : std::string(prefix ? prefix : "");
            for (uint32_t child : group.children)
                writeObject(text, child, inner.empty() ? nullptr : inner.c_str(), parentMixer,
                            parentAttenuation);
            // No "loop" of the group's own: the loader would take it for its sounds' default.
        }
        text.close();
    }

    void writeSound(XmlText& text, const Sound& sound, int32_t parentMixer, int32_t parentAttenuation) const {
        // An empty path is what a sound without a source has; the loader would refuse "".
        if (sound.path[0] || sound.stream) {
            text.open("source");
            text.attribute("file", sound.path);
            if (sound.stream) text.attribute("stream", 1);
            text.close();
        }
        if (sound.fadeIn != 0 || sound.fadeOut != 0) {
            text.open("transition");
            text.attribute("fadein", sound.fadeIn);
            text.attribute("fadeout", sound.fadeOut);
            text.close();
        }
        writeValueNamed(text, "pitch", sound.pitch, variables);
        writeValueNamed(text, "gain", sound.gain, variables);
        if (sound.mixer != parentMixer) {
            text.open("target");
            text.attribute("mixer", nameAt(mixers, sound.mixer));
            text.close();
        }
        if (sound.attenuation != -1 && sound.attenuation != parentAttenuation) {
            text.open("attenuation");
            text.attribute("ref", nameAt(attenuations, sound.attenuation));
            text.close();
        }
        if (sound.loopCount >= 0) {
            text.open("loop");
            if (sound.loopCount > 0) text.attribute("count", sound.loopCount);
            text.close();
        }
    }

    const System& system;
    std::vector<const char*> mixers, variables, attenuations, enums;
    std::vector<std::vector<const char*>> sounds;            // [bank][node] -> qualified name
    std::vector<std::vector<std::vector<uint32_t>>> holders; // [bank][node] -> groups holding it
    std::vector<std::vector<uint32_t>> pieceOf;              // [bank][node] -> piece defining it
    std::vector<Piece> pieces;
    uint32_t current = 0;
};

} // namespace

// ---- The file ----------------------------------------------------------------------------

lumtar::String AudioEditor::writeValue(const char* name, const audio::Value& value) {
    const System* system = getSystem();
    std::vector<const char*> variables;
    if (system) variables = namesByIndex(system->variableNames, system->variables.size());
    XmlText text;
    writeValueNamed(text, name, value, variables);
    return lumtar::String(text.out.c_str());
}

bool AudioEditor::saveBank(const char* path) {
    const System* system = getSystem();
    if (!system || !path) return false;
    XmlText text;
    BankWriter writer(*system);
    text.out.reserve(writer.expectedSize());
    text.out += "<?xml version=\"1.0\"?>\n";
    text.open("soundbank");
    writer.writeTables(text);
    writer.writeObjects(text);
    writer.writeEvents(text);
    text.close();
    if (lumtar::replaceFile(path, text.out.data(), text.out.size())) return true;
    std::printf("Error: Could not save soundbank '%s'\n", path);
    return false;
}

} // namespace editor
