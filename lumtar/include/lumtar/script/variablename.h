#pragma once
// Interned names of the script language and name paths.
//
// Every member name (object members, vector components, parameters, names in scripts) is interned
// once into a process-wide table and handled as a small integer id from then on. Ids are dense,
// never change and are never removed; ids 0 to 3 are "x", "y", "z" and "w", which vectors rely on.
// The table has no lock: intern names on the main thread only.
//
// A VariableName is a path of ids ("a.b.c" holds three); an empty path is an invalid name. Where a
// path runs through an array, the element index stands in the list in place of a name id.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace script {

class Variable;

class VariableName {
public:
    // The id of a text, adding it with the next id when it is new.
    static int intern(std::string_view text);
    // The id of a text, or -1 when it was never interned; never adds.
    static int findId(std::string_view text);
    // The text of an id, or "" for an id never issued (also -1).
    static const char* getText(unsigned id);
    // The number of names interned so far.
    static unsigned count() { return interned; }
    // The id of the part of a dotted text before the first "." (interned when create is set, else
    // looked up); rest is set to that "." or, when there is none, to the empty text at the end.
    static int firstId(const char* text, const char** rest, bool create);

    VariableName() = default;
    // Splits at every "." (empty parts are skipped) and interns each part.
    explicit VariableName(const char* dotted);
    VariableName(const VariableName& name, const char* part);
    VariableName(const VariableName& name, int id);
    VariableName(const VariableName& name, const VariableName& tail);
    VariableName(int id, const VariableName& tail);
    VariableName(const char* part, const VariableName& tail);

    void append(int id) { ids.push_back(id); }
    void append(const char* part) { ids.push_back(intern(part)); }
    void append(const VariableName& tail) { ids.insert(ids.end(), tail.ids.begin(), tail.ids.end()); }

    bool isValid() const { return !ids.empty(); }
    bool equals(const VariableName& other) const { return ids == other.ids; }
    bool equals(int id) const { return ids.size() == 1 && ids[0] == id; }
    bool operator==(const VariableName& other) const { return equals(other); }
    bool operator==(int id) const { return equals(id); }

    // The texts of the ids joined with "."; empty for an empty name.
    std::string toString() const;

    // The path from value to its first member (slot order, searching objects and arrays depth
    // levels down) that is the same object, array or function as target; empty when none is.
    static VariableName locate(const Variable& value, const Variable& target, int depth);

    size_t size() const { return ids.size(); }
    int operator[](size_t i) const { return ids[i]; }
    const std::vector<int>& list() const { return ids; }

private:
    std::vector<int> ids;
    static unsigned interned;
};

inline bool operator==(int id, const VariableName& name) { return name.equals(id); }

} // namespace script
