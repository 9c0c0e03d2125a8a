#pragma once
// INI documents: named sections of "key = value" lines, bare lines and comments. Values are held
// typed (text, float, bool, int, unsigned) and convert to the other forms on demand. Sections are
// written in the section map's slot (hash) order; entries in the order they were added.
//
// A missing section or key reads as a shared empty section or value, which cannot be changed
// through the read accessors. Entries never move once added, so a reference to a value stays
// valid while more entries are added.

#include "lumtar/core/hashmap.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace lumtar {

class INIFile {
public:
    class Value {
    public:
        enum Type : int32_t {
            OwnedText = 0,
            BorrowedText = 1,
            Float = 2,
            Bool = 3,
            Int = 4,
            Unsigned = 5,
        };

        // An owned text with no text: reads as null, 0 or false.
        Value() = default;
        // An owned copy of `text` (null gives no text).
        Value(const char* text);
        Value(float value);
        Value(double value) : Value(float(value)) {}
        Value(bool value);
        Value(int32_t value);
        Value(uint32_t value);
        // A text the value points at without owning it; it must outlive the value.
        static Value borrow(const char* text);

        Value(const Value& other);
        Value(Value&& other) noexcept;
        Value& operator=(const Value& other);
        Value& operator=(Value&& other) noexcept;
        ~Value();

        // The text of a text value (owned or borrowed); null for numbers and bools.
        const char* getText() const;
        // The value as text: texts as they are, numbers and bools in their text form.
        const char* toString();
        float getFloat() const;
        double getDouble() const;
        bool getBool() const;
        int32_t getInt() const;
        uint32_t getUnsigned() const;

        // Changes the type, keeping the stored bits; any text is freed.
        void setType(int32_t type);
        // Makes the text form of a number or bool: "%f", "true"/"false", "%d", "%u".
        void updateText();

        int32_t type = OwnedText;
        // The owned text (type 0), or the text form made by updateText (types 2 to 5).
        char* text = nullptr;

    private:
        const char* textOf() const {
            return type == BorrowedText ? borrowed : type == OwnedText ? text : nullptr;
        }

        const char* borrowed = nullptr; // type 1
        uint32_t bits = 0;              // float (as its bits), bool, int or unsigned
    };

    class Section {
    public:
        struct Entry {
            const char* key; // the key index's copy of the key; null for a bare line
            Value value;
        };

        explicit Section(const char* name);
        Section(const Section&) = delete;
        Section& operator=(const Section&) = delete;

        bool has(const char* key) const;
        // The first entry of the key, or the shared empty value.
        const Value& get(const char* key) const;
        // Replaces the value of the key's entry, or appends one. A null key appends a bare line.
        Value& set(const char* key, const Value& value);
        // Always appends an entry; the key keeps pointing at its first entry. A null key appends
        // a bare line.
        Value& add(const char* key, const Value& value);
        // The key's value, appending an empty text entry when the key is absent.
        Value& operator[](const char* key);

        const std::string& getName() const { return name; }
        const std::deque<Entry>& getEntries() const { return entries; }

    private:
        Value& append(const char* key, const Value& value);

        std::string name;
        HashMap<int> keys;
        std::deque<Entry> entries;
    };

    INIFile() = default;
    INIFile(INIFile&& other) noexcept;
    INIFile& operator=(INIFile&& other) noexcept;
    INIFile(const INIFile&) = delete;
    INIFile& operator=(const INIFile&) = delete;
    ~INIFile() = default;

    // The document in a file; empty when the file does not open.
    static INIFile load(const char* path);
    // The document in a zero-terminated text. Faulty lines print a message and are skipped.
    // A repeated key keeps its first position and takes the last value, except in the
    // "input" section, which holds one entry per binding and so keeps every line.
    static INIFile parse(const char* text);

    // The section where the input system keeps its button bindings.
    static constexpr const char* InputSection = "input";
    // Writes the document, replacing the file only once every byte is written.
    bool save(const char* path) const;

    bool hasSection(const char* name) const;
    // The section, or the shared empty section.
    const Section& getSection(const char* name) const;
    // The section, created empty when absent.
    Section& addSection(const char* name);
    Section& operator[](const char* name) { return addSection(name); }

    // Sections by name, in slot order.
    const HashMap<std::unique_ptr<Section>>& getSections() const { return sections; }

private:
    HashMap<std::unique_ptr<Section>> sections;
};

} // namespace lumtar
