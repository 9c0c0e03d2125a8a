// Sound banks: reading a bank file into the audio system's tables, naming what it defines, finding
// the node a sound id names, and freeing and unloading banks.
//
// A bank file is XML. Property elements ("source", "target", "gain", "pitch", "loop",
// "attenuation", "transition") set the defaults of every sound defined beside and below them;
// definition elements ("sound", "group", "mixer", "attenuation", "enum", "variable", "event")
// define things under their name, qualified by the names of the groups around them. Sounds and
// groups are nodes of their bank; the rest is shared by all banks, and so are all the names.
//
// Sections: nodes, sound files, loading and freeing, reading elements, names.

#include "lumtar/audio/soundbank.h"
#include "lumtar/audio/source.h"
#include "lumtar/audio/system.h"
#include "lumtar/core/path.h"
#include "lumtar/core/xml.h"

#include <cstdio>
#include <cstring>

namespace audio {

using lumtar::XMLElement;

// ---- Nodes -------------------------------------------------------------------------------

Node::~Node() = default;

Sound::Sound() : Node(SoundKind) {}

Sound::Sound(const Sound& other)
    : Node(other), attenuation(other.attenuation), mixer(other.mixer), gain(other.gain), pitch(other.pitch),
      stream(other.stream), fadeIn(other.fadeIn), fadeOut(other.fadeOut) {
    std::memcpy(path, other.path, sizeof path);
}

Sound::~Sound() = default;

Node* System::findNode(uint32_t id) const {
    uint32_t bank = soundIdBank(id), node = soundIdNode(id);
    if (bank >= banks.size() || !banks[bank] || node >= banks[bank]->nodes.size()) return nullptr;
    return banks[bank]->nodes[node].get();
}

// ---- Sound files -------------------------------------------------------------------------

namespace {

// Sound files are named relative to the working folder, and a bank may not name one outside it.
bool insideWorkingFolder(const char* path) {
    // Room for the normal form is twice the size of a stored path, and normalisePath is told that
    // size so it can fail rather than overrun.
    char normal[2 * sizeof Sound::path];
    if (!lumtar::isRelativePath(path) || !lumtar::normalisePath(path, normal, int(sizeof normal)))
        return false;
    // Only a normal form that is exactly ".." or begins with "../" is refused, so a name such as
    // "..x" still passes.
    return std::strcmp(normal, "..") != 0 && std::strncmp(normal, "../", 3) != 0;
}

} // namespace

// Clears the path first, so a refused or empty file leaves the sound with no file, even one it
// copied from its defaults. The length test keeps room for the terminator. Returns true only when
// the file was stored.
bool setSoundFile(Sound& sound, const char* file) {
    sound.path[0] = '\0';
    if (!file || !*file) return false; // no file
    if (std::strlen(file) >= sizeof sound.path)
        std::printf("Error: Sound file '%s' is too long\n", file);
    else if (!insideWorkingFolder(file))
        std::printf("Error: Sound file '%s' is outside the working folder\n", file);
    else
        std::strcpy(sound.path, file);
    return sound.path[0] != '\0';
}

// ---- Loading and freeing -----------------------------------------------------------------

bool System::loadBankFile(const char* path) {
    // A missing path or a file that yields no child elements returns false and leaves every loaded
    // bank as it was.
    if (!path) return false;
    XMLElement root = XMLElement::load(path);
    if (root.children.empty()) return false;

    // A second load of one path takes the place of the first.
    size_t index = 0;
    // Looks for a bank already loaded from this path, comparing a null name as the empty string.
    // With no match, index ends at banks.size(), the slot a new bank would take.
    while (index < banks.size() &&
           std::strcmp(banks[index]->name.text() ? banks[index]->name.text() : "", path))
        ++index;
    // The limit applies to the slot index, so reloading a path already in a slot below MaxBanks
    // always gets past this check.
    if (index >= MaxBanks) {
        std::printf("Error: Too many soundbanks to load '%s'\n", path);
        return false;
    }
    auto bank = std::make_unique<SoundBank>();
    bank->name = lumtar::String(path);
    // The new bank takes the old bank's index, so ids built from it point into the same slot once
    // the old bank is replaced.
    bank->index = uint32_t(index);
    std::printf("Loading '%s' as soundbank %u\n", path, bank->index);

    // A fresh Sound is the base that every property element in the file builds on.
    Sound defaults;
    // The file is read while the old bank still sits in its slot. A name it already defined then
    // leads getSoundId to warn that this same path created it.
    readBankElements(*bank, nullptr, nullptr, root, defaults);

    // The old bank's sources are released and its nodes destroyed before the new bank takes its
    // place.
    if (index < banks.size()) {
        freeBank(*banks[index]);
        banks[index] = std::move(bank);
    } else {
        banks.push_back(std::move(bank));
    }
    std::printf("Loading audio data\n");
    // Sources are loaded only once the bank is in place. A sound that fails to load does not stop
    // the others, and the load still returns true.
    for (auto& node : banks[index]->nodes)
        if (node && node->kind == Node::SoundKind) loadSource(*this, static_cast<Sound&>(*node));
    return true;
}

// Only the first bank with this name is freed. Its entry and name stay in banks, so the slot stays
// taken and a later load of the path reuses it. Ids still entered under its names then find no
// node.
bool System::unloadBankFile(const char* path) {
    if (!path) return false;
    for (auto& bank : banks) {
        if (bank->name.text() && std::strcmp(bank->name.text(), path) == 0) {
            freeBank(*bank);
            return true;
        }
    }
    return false;
}

// Each sound's source is released, which stops its voices, before the nodes are destroyed.
void System::freeBank(SoundBank& bank) {
    for (auto& node : bank.nodes)
        if (node && node->kind == Node::SoundKind) releaseSource(*this, static_cast<Sound&>(*node));
    bank.nodes.clear();
}

// ---- Reading elements --------------------------------------------------------------------

namespace {

// Keeps a null string out of printf.
const char* orNull(const char* text) { return text ? text : "(null)"; }

// Never returns null, so callers can test the first character at once.
const char* textOf(const XMLElement& element, const char* attribute) {
    const char* text = element.attribute(attribute, "");
    return text ? text : "";
}

bool isElement(const XMLElement& node, const char* name) {
    return node.type == XMLElement::Element && node == name;
}

// An empty type gives a basic group, and an unknown one warns and also gives basic.
int32_t groupKind(const char* type) {
    if (!type || !*type) return Node::Basic;
    if (std::strcmp(type, "random") == 0) return Node::Random;
    if (std::strcmp(type, "sequence") == 0) return Node::Sequence;
    if (std::strcmp(type, "switch") == 0) return Node::Switch;
    std::printf("Warning: Undefined group type '%s'\n", type);
    return Node::Basic;
}

const char* groupWord(int32_t kind) {
    switch (kind) {
    case Node::Random:
        return "random";
    case Node::Sequence:
        return "sequence";
    case Node::Switch:
        return "switch";
    default:
        return "basic";
    }
}

// The definitions, one per element name; prefix names the group around them (null for none).
struct BankReader {
    System& system;
    SoundBank& bank;
    // The group that receives the ids of sounds and groups defined here; null at the top of the
    // bank.
    Group* group;
    const char* prefix;

    // A nameless element gives an empty string whatever the prefix. For example, prefix "ui" and
    // name "click" give "ui.click".
    lumtar::String qualified(const XMLElement& element) const {
        return qualifyName(prefix, element.attribute("name", ""));
    }

    // The ref name is used as written, without the prefix. Because create is false, a known name
    // returns its id, but an unknown name still gets a new empty slot entered under that name.
    void reference(const XMLElement& element) {
        const char* name = textOf(element, "ref");
        if (!group) {
            std::printf("Error: Referenced sound outside group\n");
            return;
        }
        std::printf("Sound '%s' referenced from '%s'\n", name, orNull(prefix));
        uint32_t id = system.getSoundId(bank, name, false);
        if (id != NoSound) group->children.push_back(id);
    }

    void sound(const XMLElement& element, const Sound& defaults) {
        lumtar::String name = qualified(element);
        if (name.empty()) {
            std::printf("Error: Sound must have a name\n");
            return;
        }
        // Reusing a name warns and gives a new slot; the name then leads to the new node only.
        uint32_t id = system.getSoundId(bank, name.text(), true);
        if (id == NoSound) return;
        std::printf("Creating sound '%s' as %d\n", name.text(), int(soundIdNode(id)));
        // The sound starts as a copy of the inherited defaults. Its own property children are read
        // only after it is stored and listed in its group, and so override those defaults.
        auto sound = std::make_unique<Sound>(defaults);
        Sound& defined = *sound;
        bank.nodes[soundIdNode(id)] = std::move(sound);
        if (group) group->children.push_back(id);
        system.readSoundProperties(defined, element);
    }

    void subgroup(const XMLElement& element, const Sound& defaults) {
        lumtar::String name = qualified(element);
        // The group is built before its slot is taken, so if no id can be had it is simply
        // dropped. A switch group with no enum name gets enumIndex -1.
        auto node = std::make_unique<Group>(groupKind(element.attribute("type", "")));
        if (node->kind == Node::Switch) node->enumIndex = system.getEnum(textOf(element, "enum"));
        // A nameless group still gets a slot, but it is not entered under any name.
        uint32_t id = system.getSoundId(bank, name.empty() ? "" : name.text(), true);
        if (id == NoSound) return;
        Group& defined = *node;
        bank.nodes[soundIdNode(id)] = std::move(node);
        if (group) group->children.push_back(id);
        std::printf("Creating %s group '%s' as %d\n", groupWord(defined.kind), orNull(name.text()),
                    int(soundIdNode(id)));
        // The group's own properties reach only the sounds inside it.
        Sound inside(defaults);
        // A nameless group passes on the enclosing prefix. The prefix points into name, which
        // lives until this call returns.
        system.readBankElements(bank, &defined, name.empty() ? prefix : name.text(), element, inside);
    }

    void mixer(const XMLElement& element) {
        lumtar::String name = qualified(element);
        if (name.empty()) return;
        // getMixer enters a new name at once, so a mixer refused below still keeps its table
        // entry.
        int32_t index = system.getMixer(name.text());
        if (index == 0) {
            std::printf("Error: Mixer must be named\n"); // a bank cannot change the master mixer
            return;
        }
        std::printf("Creating mixer '%s' as %d\n", name.text(), index);
        // The mixer is looked up by index each time rather than through a held reference, because
        // getMixer on a target name may grow the mixers table.
        system.mixers[size_t(index)].index = index;
        for (const XMLElement& child : element.children) {
            if (isElement(child, "volume")) {
                Value volume = system.readValue(child);
                system.mixers[size_t(index)].volume = volume;
            } else if (isElement(child, "target")) {
                int32_t target = system.getMixer(textOf(child, "mixer"));
                // A target with no mixer name gives -1 and leaves the current target.
                if (target >= 0) system.mixers[size_t(index)].target = target;
            }
        }
    }

    // The index of the element's qualified name in a shared table; -1 for no name, after the
    // message.
    int32_t definition(const XMLElement& element, int32_t (System::*get)(const char*),
                       const char* kind) const {
        // A nameless element gives a null or empty name, for which the getters return -1.
        int32_t index = (system.*get)(qualified(element).text());
        if (index < 0) std::printf("Invalid %s name\n", kind);
        return index;
    }

    void attenuation(const XMLElement& element) {
        int32_t index = definition(element, &System::getAttenuation, "attenuation");
        if (index < 0) return;
        // The whole entry is replaced, and a missing falloff or distance becomes 0.
        system.attenuations[size_t(index)] = {element.attribute("falloff", 0.0f),
                                              element.attribute("distance", 0.0f)};
    }

    // A definition sets the enum whole: its default and its members, numbered from 0.
    void enumeration(const XMLElement& element) {
        int32_t index = definition(element, &System::getEnum, "enum");
        if (index < 0) return;
        Enum& defined = system.enums[size_t(index)];
        defined.defaultMember = element.attribute("default", 0);
        // Members are cleared, so a later definition of the same enum drops the earlier members.
        defined.members.clear();
        unsigned next = 0;
        for (const XMLElement& child : element.children) {
            if (child.type != XMLElement::Element) continue;
            const char* member = child.getText();
            // A member is named by its element text, or else by its name attribute. A member with
            // neither is skipped and uses no number.
            if (!member) member = textOf(child, "name");
            // A repeated member takes the later number, and its earlier number goes unused; for
            // example "a", "b", "a" end as a=2 and b=1.
            if (*member) defined.members[member] = next++;
        }
    }

    void variable(const XMLElement& element) {
        int32_t index = definition(element, &System::getVariable, "variable");
        if (index < 0) return;
        // Replaces the start value that readValue may have given a variable first named in a gain
        // or pitch.
        system.variables[size_t(index)] = {element.attribute("value", 0.0f), element.attribute("min", 0.0f),
                                           element.attribute("max", 0.0f)};
    }

    // A definition sets the event's actions; a later one replaces them.
    void event(const XMLElement& element) {
        int32_t index = definition(element, &System::getEvent, "event");
        if (index < 0) return;
        std::vector<EventAction> actions;
        for (const XMLElement& child : element.children) {
            // Only play and stop children count; 0 marks any other child, which is skipped.
            int32_t action = isElement(child, "play")   ? EventAction::Play
                             : isElement(child, "stop") ? EventAction::Stop
                                                        : 0;
            if (!action) continue;
            // The sound name is not qualified. An unknown name still reserves an empty slot under
            // that name, as in reference.
            uint32_t id = system.getSoundId(bank, textOf(child, "sound"), false);
            if (id != NoSound) actions.push_back({action, id, 0});
        }
        system.events[size_t(index)].actions = std::move(actions);
    }
};

} // namespace

void System::readBankElements(SoundBank& bank, Group* group, const char* prefix, const XMLElement& element,
                              Sound& defaults) {
    // Every property child counts before any definition, wherever it stands.
    readSoundProperties(defaults, element);
    BankReader reader{*this, bank, group, prefix};
    for (const XMLElement& child : element.children) {
        if (child.type != XMLElement::Element) continue;
        if (child == "sound") {
            if (child.hasAttribute("ref"))
                reader.reference(child);
            else
                reader.sound(child, defaults);
        } else if (child == "group") {
            reader.subgroup(child, defaults);
        } else if (child == "mixer") {
            reader.mixer(child);
        } else if (child == "attenuation") {
            // An attenuation child is also read as a property by readSoundProperties above, so the
            // same element can both define a table entry and set the defaults' attenuation.
            reader.attenuation(child);
        } else if (child == "enum") {
            reader.enumeration(child);
        } else if (child == "variable") {
            reader.variable(child);
        } else if (child == "event") {
            reader.event(child);
        }
    }
}

void System::readSoundProperties(Sound& sound, const XMLElement& element) {
    for (const XMLElement& child : element.children) {
        if (child.type != XMLElement::Element) continue;
        if (child == "source") {
            // The result is ignored: a refused file simply leaves the sound without a file.
            setSoundFile(sound, textOf(child, "file"));
            // A missing stream attribute means the sound is not streamed.
            sound.stream = child.attribute("stream", 0) != 0;
        } else if (child == "target") {
            // No mixer named: the sound keeps the one it had.
            int32_t mixer = getMixer(textOf(child, "mixer"));
            // Naming an unknown mixer creates its entry and targets it.
            if (mixer >= 0) sound.mixer = mixer;
        } else if (child == "gain") {
            sound.gain = readValue(child);
        } else if (child == "pitch") {
            sound.pitch = readValue(child);
        } else if (child == "loop") {
            sound.loopCount = child.attribute("count", 0);
        } else if (child == "attenuation") {
            // An empty or missing ref gives -1.
            sound.attenuation = getAttenuation(textOf(child, "ref"));
        } else if (child == "transition") {
            sound.fadeIn = child.attribute("fadein", 0.0f);
            sound.fadeOut = child.attribute("fadeout", 0.0f);
        }
    }
}

Value System::readValue(const XMLElement& element) {
    // Without attributes, a value is 1.0 with no variable and no variance.
    Value value{element.attribute("value", 1.0f), -1, element.attribute("variance", 0.0f)};
    const char* name = textOf(element, "variable");
    if (*name) {
        // A variable first named here starts at this value.
        size_t known = variables.size();
        value.variable = getVariable(name);
        if (variables.size() > known) variables[size_t(value.variable)].value = value.value;
    }
    return value;
}

// ---- Names -------------------------------------------------------------------------------

lumtar::String qualifyName(const char* prefix, const char* name) {
    // An empty name gives an empty result whatever the prefix, and an empty prefix gives the name
    // alone.
    if (!name || !*name) return {};
    if (prefix && *prefix) return lumtar::String::format("%s.%s", prefix, name);
    return lumtar::String(name);
}

uint32_t System::getSoundId(SoundBank& bank, const char* name, bool create) {
    bool named = name && *name;
    if (named) {
        uint32_t found = soundNames.get(name, NoSound);
        if (found != NoSound) {
            // Lookups return the existing id. Creation never reuses it and always takes a new
            // slot.
            if (!create) return found;
            // The name moves to the new node; whatever kept the old id keeps the old node.
            uint32_t holder = soundIdBank(found);
            const lumtar::String& holderName =
                holder == bank.index || holder >= banks.size() ? bank.name : banks[holder]->name;
            std::printf("Warning: sound %s already created by %s\n", name, orNull(holderName.text()));
        }
    }
    size_t node = bank.nodes.size();
    // Refuses a node number the id cannot hold, or one that would compose the id reserved for no
    // sound.
    if (node > SoundIdNodeMask || soundId(bank.index, uint32_t(node)) == NoSound) {
        std::printf("Error: Too many sounds in soundbank '%s'\n", orNull(bank.name.text()));
        return NoSound;
    }
    uint32_t id = soundId(bank.index, uint32_t(node));
    // The slot starts empty, and the caller stores the node in it.
    bank.nodes.emplace_back();
    if (named) soundNames[name] = id;
    return id;
}

const char* System::findSoundName(uint32_t id) const {
    // Searches all names; a nameless node gives null.
    for (const auto& entry : soundNames)
        if (entry.value == id) return entry.key;
    return nullptr;
}

namespace {

// The index entered under the name, or a new default entry of the table entered under it.
template <typename T>
int32_t findOrAdd(lumtar::HashMap<unsigned>& names, std::vector<T>& table, const char* name) {
    if (!name || !*name) return -1;
    // A name that is absent, or whose index lies past the end of the table, is entered anew with a
    // default-constructed entry at the end.
    unsigned index = names.get(name, NoSound);
    if (index < table.size()) return int32_t(index);
    names[name] = unsigned(table.size());
    table.emplace_back();
    return int32_t(table.size() - 1);
}

} // namespace

// Each shared table is paired with its own name map. An empty or null name always gives -1 and
// adds nothing.
int32_t System::getMixer(const char* name) { return findOrAdd(mixerNames, mixers, name); }
int32_t System::getAttenuation(const char* name) { return findOrAdd(attenuationNames, attenuations, name); }
int32_t System::getVariable(const char* name) { return findOrAdd(variableNames, variables, name); }
int32_t System::getEnum(const char* name) { return findOrAdd(enumNames, enums, name); }
int32_t System::getEvent(const char* name) { return findOrAdd(eventNames, events, name); }

} // namespace audio
