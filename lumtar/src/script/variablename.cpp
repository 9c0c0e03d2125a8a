// The process-wide name table and name paths. The table is built on first use (before any script
// runs) as a lumtar::HashMap from text to id, holds "x", "y", "z", "w" as ids 0 to 3 and only grows; texts
// live until process exit.

#include "lumtar/script/variablename.h"

#include <cstring>

#include "lumtar/core/hashmap.h"

namespace script {

namespace {

// The map owns a copy of each name; the text list points at those copies, indexed by id.
struct NameTable {
    lumtar::HashMap<unsigned> ids{8};
    std::vector<const char*> texts;
    std::string key; // the zero-terminated copy of a name being looked up

    NameTable() {
        for (const char* name : {"x", "y", "z", "w"}) add(name);
    }

    int find(std::string_view text) {
        key.assign(text.data(), text.size());
        unsigned slot = ids.find(key.c_str());
        return slot < ids.capacity && ids.slots[slot] ? int(ids.slots[slot]->value) : -1;
    }

    // Adds the text last looked up (or given) with the next id.
    int add(const char* text) {
        unsigned id = unsigned(texts.size());
        ids[text] = id;
        texts.push_back(ids.slots[ids.find(text)]->key);
        return int(id);
    }
};

NameTable& table() {
    static NameTable names;
    return names;
}

} // namespace

// "x", "y", "z" and "w" are counted before the table is first used.
constinit unsigned VariableName::interned = 4;

int VariableName::intern(std::string_view text) {
    NameTable& names = table();
    int id = names.find(text);
    if (id >= 0) return id;
    id = names.add(names.key.c_str());
    interned = unsigned(names.texts.size());
    return id;
}

int VariableName::findId(std::string_view text) { return table().find(text); }

const char* VariableName::getText(unsigned id) {
    NameTable& names = table();
    return id < names.texts.size() ? names.texts[id] : "";
}

int VariableName::firstId(const char* text, const char** rest, bool create) {
    const char* dot = std::strchr(text, '.');
    size_t length = dot ? size_t(dot - text) : std::strlen(text);
    *rest = text + length;
    std::string_view first(text, length);
    return create ? intern(first) : findId(first);
}

VariableName::VariableName(const char* dotted) {
    if (!dotted) return;
    const char* p = dotted;
    while (*p) {
        const char* dot = std::strchr(p, '.');
        size_t length = dot ? size_t(dot - p) : std::strlen(p);
        if (length) ids.push_back(intern(std::string_view(p, length)));
        p += length;
        if (*p == '.') ++p;
    }
}

VariableName::VariableName(const VariableName& name, const char* part) : ids(name.ids) { append(part); }
VariableName::VariableName(const VariableName& name, int id) : ids(name.ids) { append(id); }
VariableName::VariableName(const VariableName& name, const VariableName& tail) : ids(name.ids) {
    append(tail);
}
VariableName::VariableName(int id, const VariableName& tail) {
    ids.push_back(id);
    append(tail);
}
VariableName::VariableName(const char* part, const VariableName& tail) {
    ids.push_back(intern(part));
    append(tail);
}

std::string VariableName::toString() const {
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) text += '.';
        text += getText(unsigned(ids[i]));
    }
    return text;
}

} // namespace script
