// The sound bank writer: the audio system's live tables back into one bank file that the loader
// reads to the same tables.
//
// The loader resolves a "ref" (and an event's sound) by the name entered so far, so whatever is
// referred to must be defined earlier in the file: each top-level sound or group is built on its
// own and they are written in an order that puts a definition before every reference to it, with
// the events last. A node is defined once, where the loader gives it its whole name back: inside
// a named group when the name continues the group's, else below the root under its whole name
// (dots and all). Later meetings (a sound listed in two groups, a group that holds itself) refer
// to it by name; a group member without a name keeps its place as an empty reference.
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
        sounds.resize(banks), holders.resize(banks), pieceOf.resize(banks), alone.resize(banks);
        for (size_t b = 0; b < banks; ++b) {
            size_t nodes = system.banks[b] ? system.banks[b]->nodes.size() : 0;
            sounds[b].assign(nodes, nullptr), holders[b].resize(nodes), pieceOf[b].assign(nodes, Unwritten);
            alone[b].assign(nodes, 0);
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

    // The sounds and groups of every bank, each definition before its references. Whatever no
    // group of its bank holds is written below the root, in bank order, and defines the members
    // its groups may define; whatever is left after that is written below the root too. The
    // pieces are then put in an order that defines before it refers, and where that cannot be
    // (a reference ahead of its definition within one piece, or pieces referring to each other),
    // what was referred to too early is written below the root on its own, and all again.
    void writeObjects(XmlText& text) {
        text.endStartTag();
        const size_t begin = text.out.size();
        for (;;) {
            text.out.resize(begin);
            pieces.clear();
            for (auto& bank : pieceOf) std::fill(bank.begin(), bank.end(), Unwritten);
            for (bool held : {false, true})
                for (const auto& bank : system.banks)
                    for (size_t n = 0; bank && n < bank->nodes.size(); ++n)
                        if (held || holders[bank->index][n].empty())
                            writePiece(text, bank->index, uint32_t(n));
            if (pieces.empty()) return;
            std::vector<uint32_t> order = definingOrder();
            if (!moveEarlyReferences(order)) {
                placeInOrder(text, order);
                return;
            }
        }
    }

    void writeEvents(XmlText& text) const {
        for (const auto& entry : system.eventNames) {
            if (entry.value >= system.events.size()) continue;
            text.open("event");
            text.attribute("name", entry.key);
            for (const audio::EventAction& action : system.events[entry.value].actions) {
                bool play = action.action == audio::EventAction::Play;
                if (!play && action.action != audio::EventAction::Stop) continue;
                // A sound that has no name (one its event named before the bank defined it) is
                // read back as such by an empty name.
                const char* sound = soundName(action.sound);
                text.open(play ? "play" : "stop");
                text.attribute("sound", sound ? sound : "");
                text.close();
            }
            text.close();
        }
    }

private:
    static constexpr uint32_t Unwritten = 0xFFFFFFFFu;

    // A definition or a reference in the text, in the order they stand.
    struct Mention {
        uint32_t id;
        bool defines;
    };
    // Where a top-level object stands in the text, and what it defines and refers to.
    struct Piece {
        size_t begin, end;
        std::vector<Mention> mentions;
    };

    // What a per-node table holds for the id, the fallback for an id outside the banks.
    template <typename T> static T slot(const std::vector<std::vector<T>>& table, uint32_t id, T fallback) {
        size_t bank = audio::soundIdBank(id), node = audio::soundIdNode(id);
        return bank < table.size() && node < table[bank].size() ? table[bank][node] : fallback;
    }
    const char* soundName(uint32_t id) const { return slot<const char*>(sounds, id, nullptr); }

    // A top-level piece for the node, unless it is written already or cannot stand below the
    // root: a node never defined, or a sound without a name (the loader takes none).
    void writePiece(XmlText& text, uint32_t bank, uint32_t n) {
        const Node* node = system.banks[bank]->nodes[n].get();
        const char* name = sounds[bank][n];
        if (!node || pieceOf[bank][n] != Unwritten || (node->kind == Node::SoundKind && !(name && *name)))
            return;
        current = uint32_t(pieces.size());
        pieces.push_back({text.out.size(), 0, {}});
        writeObject(text, audio::soundId(bank, n), "", true);
        pieces.back().end = text.out.size();
    }

    // The pieces in an order where each comes after those defining what it refers to, as far as
    // their references allow; otherwise as written.
    std::vector<uint32_t> definingOrder() const {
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
                const auto& mentions = pieces[at].mentions;
                if (next < mentions.size()) {
                    const Mention& mention = mentions[next++];
                    uint32_t needed =
                        mention.defines ? Unwritten : slot<uint32_t>(pieceOf, mention.id, Unwritten);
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
        return order;
    }

    // Marks what the order would refer to before defining it, to be written below the root on
    // its own; false when nothing new was marked.
    bool moveEarlyReferences(const std::vector<uint32_t>& order) {
        std::vector<std::vector<uint8_t>> defined(sounds.size());
        for (size_t b = 0; b < sounds.size(); ++b) defined[b].assign(sounds[b].size(), 0);
        bool moved = false;
        for (uint32_t at : order)
            for (const Mention& mention : pieces[at].mentions) {
                size_t b = audio::soundIdBank(mention.id), n = audio::soundIdNode(mention.id);
                if (b >= defined.size() || n >= defined[b].size()) continue;
                if (mention.defines) {
                    defined[b][n] = 1;
                } else if (!defined[b][n] && pieceOf[b][n] != Unwritten && !alone[b][n]) {
                    alone[b][n] = 1;
                    moved = true;
                }
            }
        return moved;
    }

    void placeInOrder(XmlText& text, const std::vector<uint32_t>& order) const {
        bool inOrder = true;
        for (uint32_t i = 0; i < order.size(); ++i) inOrder = inOrder && order[i] == i;
        if (inOrder) return;
        std::string section;
        section.reserve(pieces.back().end - pieces.front().begin);
        for (uint32_t at : order)
            section.append(text.out, pieces[at].begin, pieces[at].end - pieces[at].begin);
        text.out.replace(pieces.front().begin, section.size(), section);
    }

    // Whether the node is defined where the prefix (the qualified name of the named group around
    // and a ".", or "" below the root and unnamed groups there) stands: the loader must give the
    // definition its full name, so the prefix must begin that name and leave some of it. A node
    // without a name is defined where it is first met; nothing can refer to it.
    bool definedHere(uint32_t bank, uint32_t node, const char* name, const std::string& prefix,
                     bool top) const {
        if (!name || !*name) return true;
        if (alone[bank][node] && !top) return false;
        return std::strncmp(name, prefix.c_str(), prefix.size()) == 0 && name[prefix.size()];
    }

    // A member that is not defined here; one without a name (a member whose sound the bank
    // defined after it, or that was never defined) keeps its place by an empty reference, which
    // the loader reads back as a member that is not defined.
    void writeReference(XmlText& text, uint32_t id, const char* name) {
        text.open("sound");
        text.attribute("ref", name ? name : "");
        text.close();
        if (name && *name) pieces[current].mentions.push_back({id, false});
    }

    // Writes the node where the prefix stands (directly below the root when top): defined, or
    // referred to by name when it is defined elsewhere.
    void writeObject(XmlText& text, uint32_t id, const std::string& prefix, bool top) {
        const Node* node = system.findNode(id);
        uint32_t bank = audio::soundIdBank(id), index = audio::soundIdNode(id);
        const char* name = soundName(id);
        bool sound = node && node->kind == Node::SoundKind;
        if (!node || pieceOf[bank][index] != Unwritten || !definedHere(bank, index, name, prefix, top) ||
            (sound && !(name && *name))) {
            writeReference(text, id, name);
            return;
        }
        pieceOf[bank][index] = current;
        pieces[current].mentions.push_back({id, true});

        text.open(sound ? "sound" : "group");
        if (name && *name) text.attribute("name", name + prefix.size());
        if (sound) {
            writeSound(text, static_cast<const Sound&>(*node));
        } else {
            const auto& group = static_cast<const Group&>(*node);
            const char* type = group.kind == Node::Random     ? "random"
                               : group.kind == Node::Sequence ? "sequence"
                               : group.kind == Node::Switch   ? "switch"
                                                              : nullptr; // no type reads as a plain group
            if (type) text.attribute("type", type);
            if (group.kind == Node::Switch) text.attribute("enum", nameAt(enums, group.enumIndex));
            std::string inner = name && *name ? std::string(name) + "." : prefix;
            for (uint32_t child : group.children) writeObject(text, child, inner, false);
            // No "loop" of the group's own: the loader would take it for its sounds' default.
        }
        text.close();
    }

    void writeSound(XmlText& text, const Sound& sound) const {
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
        text.open("target");
        text.attribute("mixer", nameAt(mixers, sound.mixer));
        text.close();
        if (sound.attenuation != -1) {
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
    std::vector<std::vector<uint8_t>> alone;                 // [bank][node] -> defined below the root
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
