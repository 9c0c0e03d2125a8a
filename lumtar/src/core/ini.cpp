// INI documents: typed values, sections with their key index, the line parser and the writer.
//
// Sections: values, sections, documents, parsing, saving.
#include "lumtar/core/ini.h"

#include "lumtar/core/file.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace lumtar {

// ---- Values ----

namespace {

// Returns a heap copy made by strdup, or null for null input; every owned text in Value is
// released with std::free, which matches strdup's allocation.
char* copyText(const char* text) { return text ? strdup(text) : nullptr; }

// Float to integer without undefined behaviour: out-of-range values saturate, NaN gives 0.
template <typename I> I truncate(float value) {
    if (std::isnan(value)) return 0;
    // float(INT32_MAX) rounds up to 2147483648.0f, one past the largest int32, so the >= test also
    // catches that value: 3e9f gives INT32_MAX here instead of an out-of-range conversion.
    if (value <= float(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (value >= float(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return I(value);
}

// Text to integer in the manner of atoi, without its undefined behaviour on overflow.
long long textToInteger(const char* text) { return text ? std::strtoll(text, nullptr, 10) : 0; }

} // namespace

// Copies the source text, so the caller's buffer may be released afterwards; a null source leaves
// the text null.
INIFile::Value::Value(const char* source) : text(copyText(source)) {}
// All numeric kinds share the 32-bit bits field; a float is kept as its bit pattern and getFloat
// bit_casts it back unchanged.
INIFile::Value::Value(float value) : type(Float), bits(std::bit_cast<uint32_t>(value)) {}
INIFile::Value::Value(bool value) : type(Bool), bits(value ? 1u : 0u) {}
// The signed value is kept as its two's-complement bits, so -1 is stored as 0xFFFFFFFF; getInt and
// getFloat cast back through int32_t to recover the sign.
INIFile::Value::Value(int32_t value) : type(Int), bits(uint32_t(value)) {}
INIFile::Value::Value(uint32_t value) : type(Unsigned), bits(value) {}

// No copy is made: the caller must keep source alive as long as this value and any copy of it,
// because the copy constructor and assignments pass the same pointer on.
INIFile::Value INIFile::Value::borrow(const char* source) {
    Value value;
    value.type = BorrowedText;
    value.borrowed = source;
    return value;
}

// Owned text is duplicated so each Value frees only its own buffer; a borrowed pointer is shared
// as is.
INIFile::Value::Value(const Value& other)
    : type(other.type), text(copyText(other.text)), borrowed(other.borrowed), bits(other.bits) {}

// The source is left with a null text so its destructor frees nothing that this value now owns.
INIFile::Value::Value(Value&& other) noexcept
    : type(other.type), text(std::exchange(other.text, nullptr)), borrowed(other.borrowed), bits(other.bits) {
}

INIFile::Value& INIFile::Value::operator=(const Value& other) {
    if (this != &other) {
        char* copy = copyText(other.text);
        std::free(text);
        type = other.type;
        text = copy;
        borrowed = other.borrowed;
        bits = other.bits;
    }
    return *this;
}

INIFile::Value& INIFile::Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        // The old text is released first, then the other's buffer is taken over and cleared there,
        // so it is freed exactly once.
        std::free(text);
        type = other.type;
        text = std::exchange(other.text, nullptr);
        borrowed = other.borrowed;
        bits = other.bits;
    }
    return *this;
}

INIFile::Value::~Value() { std::free(text); }

const char* INIFile::Value::getText() const { return textOf(); }

// Text kinds return their text directly; numeric kinds rebuild owned text through updateText on
// each call, which frees the previous text, so a returned pointer lasts only until the next
// toString, setType or destruction of the value.
const char* INIFile::Value::toString() {
    if (type == OwnedText || type == BorrowedText) return textOf();
    updateText();
    return text;
}

float INIFile::Value::getFloat() const {
    switch (type) {
    case OwnedText:
    case BorrowedText:
        // atof yields 0 for text that does not start with a number, and the null check keeps atof
        // from being handed a null pointer.
        return textOf() ? float(std::atof(textOf())) : 0.0f;
    case Float:
        return std::bit_cast<float>(bits);
    case Bool:
        return bits ? 1.0f : 0.0f;
    case Int:
        // Casting to int32_t first keeps the sign: stored bits 0xFFFFFFFB read as -5.0 rather than
        // about 4.29e9.
        return float(int32_t(bits));
    case Unsigned:
        return float(bits);
    default:
        return 0.0f;
    }
}

// The value passes through float, so precision is float's: text "0.1" gives 0.100000001490116...,
// not 0.1.
double INIFile::Value::getDouble() const { return double(getFloat()); }

bool INIFile::Value::getBool() const {
    switch (type) {
    case OwnedText:
    case BorrowedText: {
        const char* t = textOf();
        // Only the exact, case-sensitive texts "1", "true" and "yes" count as true; "True", "2"
        // and "on" read as false.
        return t && (std::strcmp(t, "1") == 0 || std::strcmp(t, "true") == 0 || std::strcmp(t, "yes") == 0);
    }
    case Float:
        // NaN compares unequal to zero, so a NaN float reads as true.
        return std::bit_cast<float>(bits) != 0.0f;
    case Bool:
    case Int:
    case Unsigned:
        return bits != 0;
    default:
        return false;
    }
}

int32_t INIFile::Value::getInt() const {
    switch (type) {
    case OwnedText:
    case BorrowedText: {
        long long value = textToInteger(textOf());
        // The 64-bit parse is clamped to the int32 range, so "3000000000" gives INT32_MAX and
        // "-3000000000" gives INT32_MIN.
        return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
    }
    case Float:
        return truncate<int32_t>(std::bit_cast<float>(bits));
    case Bool:
        return bits ? 1 : 0;
    case Int:
    case Unsigned:
        // Unsigned bits are reinterpreted, not clamped: 4294967295u reads as -1.
        return int32_t(bits);
    default:
        return 0;
    }
}

uint32_t INIFile::Value::getUnsigned() const {
    switch (type) {
    case OwnedText:
    case BorrowedText:
        // Reduced to 32 bits, so an unsigned value saved as text reads back whole.
        return uint32_t(textToInteger(textOf()));
    case Float:
        // Truncating to int64 and then cutting to 32 bits keeps 3e9f as 3000000000 instead of
        // clamping at the int32 limit; negative floats wrap, so -1.0f gives 4294967295.
        return uint32_t(truncate<int64_t>(std::bit_cast<float>(bits)));
    case Bool:
        return bits ? 1u : 0u;
    case Int:
    case Unsigned:
        return bits;
    default:
        return 0;
    }
}

// Only the kind changes; bits stay as they were, and the cached text is dropped so toString
// rebuilds it for the new kind.
void INIFile::Value::setType(int32_t newType) {
    type = newType;
    std::free(text);
    text = nullptr;
}

void INIFile::Value::updateText() {
    // Big enough for the "%f" text of any float (up to 48 characters); the stored text is sized
    // to what was written.
    char form[64];
    // Text kinds take the default branch and leave text untouched.
    switch (type) {
    case Float:
        std::snprintf(form, sizeof form, "%f", double(std::bit_cast<float>(bits)));
        break;
    case Bool:
        std::snprintf(form, sizeof form, "%s", bits ? "true" : "false");
        break;
    case Int:
        std::snprintf(form, sizeof form, "%d", int32_t(bits));
        break;
    case Unsigned:
        std::snprintf(form, sizeof form, "%u", bits);
        break;
    default:
        return;
    }
    std::free(text);
    text = strdup(form);
}

// ---- Sections ----

namespace {

// Shared fallbacks for lookups that find nothing: references to them stay valid for the whole
// program.
const INIFile::Value emptyValue;
const INIFile::Section emptySection("");

} // namespace

INIFile::Section::Section(const char* name_) : name(name_ ? name_ : "") {}

bool INIFile::Section::has(const char* key) const { return key && keys.contains(key); }

// A null or unknown key gives emptyValue; with repeated keys the index points at the first entry,
// so that one is returned.
const INIFile::Value& INIFile::Section::get(const char* key) const {
    if (!key) return emptyValue;
    int missing = -1;
    int index = keys.get(key, missing);
    return index < 0 ? emptyValue : entries[size_t(index)].value;
}

// A hit overwrites the first entry with that key in place; a miss, or a null key, appends a new
// entry at the end.
INIFile::Value& INIFile::Section::set(const char* key, const Value& value) {
    if (key) {
        unsigned slot = keys.find(key);
        if (slot < keys.capacity && keys.slots[slot]) {
            Value& stored = entries[size_t(keys.slots[slot]->value)].value;
            stored = value;
            return stored;
        }
    }
    return append(key, value);
}

// Always appends, even for a known key, so repeated keys keep their file order; get, set and
// operator[] still reach only the first of them.
INIFile::Value& INIFile::Section::add(const char* key, const Value& value) { return append(key, value); }

// A missing key is appended with a default Value, so the returned reference always refers to a
// stored entry.
INIFile::Value& INIFile::Section::operator[](const char* key) {
    if (key) {
        unsigned slot = keys.find(key);
        if (slot < keys.capacity && keys.slots[slot]) return entries[size_t(keys.slots[slot]->value)].value;
    }
    return append(key, Value());
}

// Appends an entry whose key is the key index's own copy; a key seen for the first time is
// indexed to this entry, a known one keeps pointing at its first.
INIFile::Value& INIFile::Section::append(const char* key, const Value& value) {
    const char* storedKey = nullptr;
    if (key) {
        bool known = keys.contains(key);
        // Indexing inserts the key when absent; only a new key gets this entry's position, so
        // lookups keep returning the first entry.
        int& index = keys[key];
        if (!known) index = int(entries.size());
        // The entry keeps the index's own copy of the key, so it stays valid after the caller's
        // string changes, as the parser's reused std::string does between lines.
        storedKey = keys.slots[keys.find(key)]->key;
    }
    entries.push_back(Entry{storedKey, value});
    return entries.back().value;
}

// ---- Documents ----

INIFile::INIFile(INIFile&& other) noexcept : sections(std::move(other.sections)) {}

// Swapping leaves the old sections in other, where they are destroyed along with it.
INIFile& INIFile::operator=(INIFile&& other) noexcept {
    sections.swap(other.sections);
    return *this;
}

bool INIFile::hasSection(const char* name) const { return name && sections.contains(name); }

const INIFile::Section& INIFile::getSection(const char* name) const {
    if (!name) return emptySection;
    // A null pointer used as the lookup's default, so a missing name yields emptySection.
    static const std::unique_ptr<Section> none;
    const std::unique_ptr<Section>& section = sections.get(name, none);
    return section ? *section : emptySection;
}

INIFile::Section& INIFile::addSection(const char* name) {
    // An existing section is returned as is, so two headers with the same name in a file fill one
    // section; a null name maps to the empty name.
    std::unique_ptr<Section>& section = sections[name ? name : ""];
    if (!section) section = std::make_unique<Section>(name);
    return *section;
}

// ---- Parsing ----

namespace {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isLineEnd(char c) { return c == '\n' || c == '\r' || c == 0; }

// Stops on the line-end character without passing it; the main loop's blank skipping steps over
// the newline.
const char* skipLine(const char* p) {
    while (!isLineEnd(*p)) ++p;
    return p;
}

// Drops blanks (and the given extra character) from the end of [start, end).
const char* trimEnd(const char* start, const char* end, char extra) {
    while (end > start && (isBlank(end[-1]) || end[-1] == extra)) --end;
    return end;
}

} // namespace

// Problems are reported with printf and only the offending line is skipped, never the whole parse;
// a null text gives an empty document.
INIFile INIFile::parse(const char* text) {
    INIFile document;
    if (!text) return document;
    Section* current = nullptr;
    bool keepRepeatedKeys = false;
    std::string key;
    const char* p = text;
    for (;;) {
        while (isBlank(*p) || *p == '\n' || *p == '\r') ++p;
        if (!*p) break;

        // Only lines whose first non-blank character is '#' or ';' are whole comments; inside a
        // key or value these characters end it instead.
        if (*p == '#' || *p == ';') {
            p = skipLine(p);
            continue;
        }

        if (*p == '[') {
            ++p;
            while (isBlank(*p)) ++p;
            const char* name = p;
            while (*p != ']' && !isLineEnd(*p)) ++p;
            // A header without ']' on its line is reported and skipped; current keeps its previous
            // section, so the following keys land there.
            if (*p != ']') {
                std::printf("Expected ']' for ini section\n");
            } else {
                // "[ Keys ]" gives "Keys": leading blanks were skipped above and trailing blanks
                // are trimmed here.
                const char* nameEnd = trimEnd(name, p, ']');
                // Names shorter than two characters, such as "[a]" or "[]", are rejected, and the
                // lines after them stay in the previous section.
                if (nameEnd - name < 2) {
                    std::printf("Invalid ini section name\n");
                } else {
                    key.assign(name, nameEnd);
                    current = &document.addSection(key.c_str());
                    // In the input section repeated keys are kept as separate entries, each a
                    // binding; everywhere else a later line replaces the earlier value of the same
                    // key.
                    keepRepeatedKeys = key == InputSection;
                }
            }
            p = skipLine(p);
            continue;
        }

        // Lines before the first section header belong to no section: they are stepped over.
        if (!current) {
            p = skipLine(p);
            continue;
        }

        const char* start = p;
        while (*p != '=' && *p != '#' && *p != ';' && !isLineEnd(*p)) ++p;
        // "speed = 2.5 ; fast" gives key "speed" and value "2.5": the value stops at the comment
        // character and its trailing blanks are trimmed.
        if (*p == '=') {
            const char* keyEnd = trimEnd(start, p, '=');
            if (keyEnd == start) {
                std::printf("INI Warning: found '=' with no name\n");
                p = skipLine(p);
                continue;
            }
            ++p;
            while (isBlank(*p)) ++p;
            const char* value = p;
            while (*p != '#' && *p != ';' && !isLineEnd(*p)) ++p;
            const char* valueEnd = trimEnd(value, p, 0);
            // A line with an empty value, such as "speed =", is ignored entirely: it neither adds
            // the key nor clears an existing value.
            if (valueEnd > value) {
                key.assign(start, keyEnd);
                const Value parsed(std::string(value, valueEnd).c_str());
                if (keepRepeatedKeys)
                    current->add(key.c_str(), parsed);
                else
                    current->set(key.c_str(), parsed);
            }
        } else if (p - start >= 2) {
            // A line without '=' that has at least two characters before any comment character is
            // kept as a key-less entry; shorter ones are dropped.
            current->add(nullptr, Value(std::string(start, p).c_str()));
        }
        p = skipLine(p);
    }
    return document;
}

INIFile INIFile::load(const char* path) {
    File file(path, File::WholeFile);
    // When the file gives no data the result is an empty document, the same as parse(nullptr).
    return file.data ? parse(file.data) : INIFile();
}

// ---- Saving ----

namespace {

void appendLine(std::string& out, const char* key, const char* value) {
    out += key;
    out += " = ";
    // A null value is written as "key = ", which parse ignores on reading, so such an entry is
    // lost on a save and load round trip.
    out += value ? value : "";
    out += '\n';
}

} // namespace

// Each section is written as its header, its entries in stored order, then a blank line; the
// result of replaceFile is returned.
bool INIFile::save(const char* path) const {
    std::string out;
    char number[64];
    for (const auto& pair : sections) {
        const Section& section = *pair.value;
        out += '[';
        out += section.getName();
        out += "]\n";
        for (const Section::Entry& entry : section.getEntries()) {
            const Value& value = entry.value;
            // Key-less entries, kept by parse from lines without '=', are written back as their
            // text alone.
            if (!entry.key) {
                if (value.getText()) out += value.getText();
                out += '\n';
                continue;
            }
            const char* form = number;
            switch (value.type) {
            case Value::Float:
                // Floats are written with "%g", six significant digits, unlike toString's "%f":
                // 1234567.0f is saved as "1.23457e+06" and reads back as 1234570.
                std::snprintf(number, sizeof number, "%g", double(value.getFloat()));
                break;
            case Value::Bool:
                // Written as "true" or "false", both of which getBool reads back to the same
                // value.
                form = value.getBool() ? "true" : "false";
                break;
            case Value::Int:
                std::snprintf(number, sizeof number, "%d", value.getInt());
                break;
            case Value::Unsigned:
                std::snprintf(number, sizeof number, "%u", value.getUnsigned());
                break;
            default:
                // Text is written as stored, with no quoting, so a value holding '#' or ';' is cut
                // at that character when read back.
                form = value.getText();
                break;
            }
            appendLine(out, entry.key, form);
        }
        out += '\n';
    }
    return replaceFile(path, out.data(), out.size());
}

} // namespace lumtar
