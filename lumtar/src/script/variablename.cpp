// The process-wide name table and name paths. The table is built on first use (before any script
// runs), holds "x", "y", "z", "w" as ids 0 to 3 and only grows; texts live until process exit.

#include "lumtar/script/variablename.h"

#include <cstring>
#include <memory>
#include <unordered_map>

namespace script {

namespace {

struct NameTable {
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            // FNV-1a: names are short, so a simple byte hash is the fastest here.
            uint64_t h = 1469598103934665603ull;
            for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
            return size_t(h);
        }
    };
    std::unordered_map<std::string_view, int, Hash> ids;
    std::vector<const char*> texts;
    std::vector<std::unique_ptr<char[]>> storage;

    NameTable() {
        ids.reserve(1024);
        for (const char* name : {"x", "y", "z", "w"}) add(name);
    }

    int add(std::string_view text) {
        auto copy = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(copy.get(), text.data(), text.size());
        copy[text.size()] = 0;
        int id = int(texts.size());
        texts.push_back(copy.get());
        ids.emplace(std::string_view(copy.get(), text.size()), id);
        storage.push_back(std::move(copy));
        return id;
    }
};

NameTable& table() {
    static NameTable names;
    return names;
}

} // namespace

int VariableName::intern(std::string_view text) {
    NameTable& names = table();
    auto found = names.ids.find(text);
    return found != names.ids.end() ? found->second : names.add(text);
}

int VariableName::findId(std::string_view text) {
    NameTable& names = table();
    auto found = names.ids.find(text);
    return found != names.ids.end() ? found->second : -1;
}

const char* VariableName::getText(unsigned id) {
    NameTable& names = table();
    return id < names.texts.size() ? names.texts[id] : "";
}

unsigned VariableName::count() { return unsigned(table().texts.size()); }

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
