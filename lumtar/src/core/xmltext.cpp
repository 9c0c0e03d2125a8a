// The text form of XML trees: a single-pass reader that cuts names, values and texts straight
// out of the text (copying each once into the tree, never writing into the text), and the writer of the
// engine's indented layout (one element per line, tabs, attributes in the attribute map's slot order).
//
// Sections: reader, writer, files.
#include "lumtar/core/file.h"
#include "lumtar/core/xml.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace lumtar {

// ---- Reader ----

namespace {

// Deeper trees are refused: everything that walks a tree recursively (copying, destroying,
// the model reader) must not run out of stack on a hostile file.
constexpr size_t MaxDepth = 512;

constexpr std::array<bool, 256> makeNameTable() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        bool ends = c <= 0x20 || c >= 0x80 || (c >= 0x21 && c <= 0x2C) || c == 0x2F ||
                    (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x5E) || c == 0x60 ||
                    (c >= 0x7B && c <= 0x7E);
        table[size_t(c)] = !ends;
    }
    return table;
}

constexpr std::array<bool, 256> nameCharacter = makeNameTable();

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Element names, and short attribute values, repeat throughout a document: the reader hands out
// shared copies of the texts it made last instead of making each again.
class RecentTexts {
public:
    static constexpr size_t MaxLength = 32;

    SharedString get(const char* text, size_t length) {
        if (length > MaxLength) return SharedString(text, length);
        uint32_t h = uint32_t(length);
        for (size_t i = 0; i < length; ++i) h = h * 31 + static_cast<unsigned char>(text[i]);
        SharedString& kept = texts[(h ^ h >> 7) % texts.size()];
        if (!kept.text || std::strncmp(kept.text, text, length) != 0 || kept.text[length] != 0)
            kept = SharedString(text, length);
        return kept;
    }

private:
    std::array<SharedString, 64> texts;
};

class Parser {
public:
    Parser(XMLElement* root, const char* text) : root(root), begin(text) {}

    // Reads the text; every element still open when it stops keeps the children read so far.
    int run() {
        int stopped = read();
        while (!open.empty()) closeInnermost();
        return stopped;
    }

private:
    // An element whose end tag has not come yet: the root, or an element waiting in `pending`.
    // Its children read so far are the elements of `pending` from `firstChild` on.
    struct Open {
        size_t element;
        size_t firstChild;
    };
    static constexpr size_t RootElement = SIZE_MAX;

    XMLElement& elementOf(const Open& o) { return o.element == RootElement ? *root : pending[o.element]; }

    // Moves the children of the innermost open element into it, in one block.
    void closeInnermost() {
        Open closed = open.back();
        open.pop_back();
        XMLChildren& children = elementOf(closed).children;
        children.reserve(pending.size() - closed.firstChild);
        for (size_t i = closed.firstChild; i < pending.size(); ++i) children.emplace(std::move(pending[i]));
        pending.erase(pending.begin() + std::ptrdiff_t(closed.firstChild), pending.end());
    }

    int read() {
        const char* p = begin;
        for (;;) {
            p = std::strchr(p, '<');
            if (!p) return atEnd();
            ++p;
            switch (*p) {
            case '?':
                p = std::strchr(p, '>');
                if (!p) return atEnd();
                ++p;
                break;
            case '!':
                if (std::strncmp(p, "!DOCTYPE", 8) == 0) {
                    p = std::strchr(p, '>');
                    if (!p) return atEnd();
                    ++p;
                } else if (p[1] == '-' && p[2] == '-') {
                    p = comment(p + 3);
                    if (!p) return result;
                } else {
                    return 0;
                }
                break;
            case '/':
                p = closingTag(p + 1);
                if (!p) return result;
                break;
            default:
                p = startTag(p);
                if (!p) return result;
                break;
            }
        }
    }

    int offset(const char* at) const { return int(at - begin); }
    // The text has run out: the result is its length.
    int atEnd() const { return int(std::strlen(begin)); }

    // Prints the error with the text that follows its position; the parse result is that offset.
    const char* fail(const char* message, const char* at) {
        std::printf("XML Parse Error: %s [%.32s]\n", message, at);
        result = offset(at);
        return nullptr;
    }
    const char* failAtEnd(const char* message) { return fail(message, begin + atEnd()); }

    const char* comment(const char* start) {
        const char* close = std::strstr(start, "-->");
        if (!close) return failAtEnd("Extected '-->'");
        if (open.empty())
            std::printf("Warning: Comment outside root element\n");
        else
            pending.emplace_back(int(XMLElement::Comment)).content =
                SharedString(start, size_t(close - start));
        return close + 3;
    }

    const char* closingTag(const char* name) {
        const char* close = std::strchr(name, '>');
        if (!close) return failAtEnd("Extected '>'");
        size_t length = size_t(close - name);
        if (open.empty()) return fail("Closing tag without an open element", name - 2);
        const char* expected = elementOf(open.back()).content.text;
        if (std::strncmp(expected, name, length) != 0 || expected[length] != 0) {
            std::printf("XML: Invalid closing tag '%.*s'. Expected %s\n", int(length), name, expected);
            result = offset(close + 1);
            return nullptr;
        }
        closeInnermost();
        if (open.empty()) {
            result = 0;
            return nullptr;
        }
        return close + 1;
    }

    const char* startTag(const char* p) {
        const char* name = p;
        while (nameCharacter[static_cast<unsigned char>(*p)]) ++p;
        SharedString tagName = recent.get(name, size_t(p - name));
        size_t index = RootElement;
        XMLElement* element = root;
        if (!open.empty()) {
            if (open.size() >= MaxDepth) return fail("Elements nested too deeply", name - 1);
            index = pending.size();
            element = &pending.emplace_back();
        }
        element->content = std::move(tagName);

        for (;;) {
            while (isSpace(*p)) ++p;
            if (!*p) return fail("Expected '>'", p);
            if (*p == '>') return text(index, p + 1);
            if (*p == '/') {
                if (p[1] != '>') return fail("Expected >", p);
                return p + 2;
            }

            const char* key = p;
            while (nameCharacter[static_cast<unsigned char>(*p)]) ++p;
            size_t keyLength = size_t(p - key);
            while (isSpace(*p)) ++p;
            if (*p != '=') return fail("Expected '='", p);
            ++p;
            while (isSpace(*p)) ++p;
            char quote = *p;
            if (quote != '"' && quote != '\'') return fail("Expected \"", p);
            const char* value = p + 1;
            const char* valueEnd = std::strchr(value, quote);
            if (!valueEnd) return failAtEnd("No end quote");
            keyText.assign(key, keyLength);
            element->attributes[keyText.c_str()] = recent.get(value, size_t(valueEnd - value));
            p = valueEnd + 1;
        }
    }

    // After the ">" of a start tag: the element is open; text up to the next "<" is its text.
    const char* text(size_t element, const char* p) {
        open.push_back({element, pending.size()});
        while (isSpace(*p)) ++p;
        if (*p == '<' || !*p) return p;
        const char* stop = std::strchr(p, '<');
        if (!stop) return p + std::strlen(p);
        const char* last = stop;
        while (isSpace(last[-1])) --last;
        pending.emplace_back(int(XMLElement::Text)).content = SharedString(p, size_t(last - p));
        return stop;
    }

    XMLElement* root;
    const char* begin;
    std::vector<Open> open;
    // The children of every open element, outermost first; each goes into its parent when the
    // parent closes, so that the children of an element make one block.
    std::vector<XMLElement> pending;
    std::string keyText; // the current attribute name, zero-terminated for the map
    RecentTexts recent;
    int result = 0;
};

} // namespace

int XMLElement::parseBuffer(char* text) {
    if (!text || !*text) return 0;
    return Parser(this, text).run();
}

// The reader never writes into the text, so a caller's text is read where it is.
XMLElement XMLElement::parse(const char* text) {
    XMLElement root;
    if (text && *text) Parser(&root, text).run();
    return root;
}

XMLElement XMLElement::load(const char* path) {
    XMLElement root;
    File file(path, File::WholeFile);
    if (file.data) root.parseBuffer(file.data);
    return root;
}

// ---- Writer ----

namespace {

// One growing character buffer; the writer hands it to the caller, who frees it.
class Output {
public:
    Output() : data(static_cast<char*>(std::malloc(1024))), capacity(1024) {
        if (!data) throw std::bad_alloc();
    }
    ~Output() { std::free(data); }

    void put(const char* text, size_t length) {
        reserve(length);
        std::memcpy(data + size, text, length);
        size += length;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put(char c) {
        reserve(1);
        data[size++] = c;
    }
    void tabs(size_t count) {
        reserve(count);
        std::memset(data + size, '\t', count);
        size += count;
    }

    char* release() {
        put('\0');
        char* text = data;
        data = nullptr;
        return text;
    }

private:
    void reserve(size_t more) {
        if (size + more <= capacity) return;
        size_t grown = capacity + capacity / 2 + more;
        char* bigger = static_cast<char*>(std::realloc(data, grown));
        if (!bigger) throw std::bad_alloc();
        data = bigger;
        capacity = grown;
    }

    char* data;
    size_t size = 0;
    size_t capacity;
};

// Writes `text` with every occurrence of `pattern` replaced.
void putReplacing(Output& out, const char* text, const char* pattern, const char* replacement) {
    size_t patternLength = std::strlen(pattern);
    for (const char* at = text;;) {
        const char* found = std::strstr(at, pattern);
        if (!found) {
            out.put(at);
            return;
        }
        out.put(at, size_t(found - at));
        out.put(replacement);
        at = found + patternLength;
    }
}

// The reader takes texts literally, so the writer changes only what would otherwise break the
// document: a value holding a double quote is put between single quotes (only a value holding
// both kinds gets &quot;), and a "<" in a text becomes &lt; so that what follows still reads.
void putValue(Output& out, const char* value) {
    if (!std::strchr(value, '"')) {
        out.put('"');
        out.put(value);
        out.put('"');
    } else if (!std::strchr(value, '\'')) {
        out.put('\'');
        out.put(value);
        out.put('\'');
    } else {
        out.put('"');
        putReplacing(out, value, "\"", "&quot;");
        out.put('"');
    }
}

inline const char* orEmpty(const char* text) { return text ? text : ""; }

} // namespace

char* XMLElement::toString() const {
    Output out;
    out.put("<?xml version=\"1.0\"?>\n");

    struct Frame {
        const XMLElement* node;
        size_t next;
    };
    std::vector<Frame> stack;
    bool indent = true;

    // Writes a node's own part; nodes with children to write are entered (pushed).
    auto writeNode = [&](const XMLElement& node) {
        size_t depth = stack.size();
        switch (node.type) {
        case Element:
            if (indent) out.tabs(depth);
            out.put('<');
            out.put(orEmpty(node.content.text));
            for (const auto& attribute : node.attributes) {
                out.put(' ');
                out.put(attribute.key);
                out.put('=');
                putValue(out, orEmpty(attribute.value.text));
            }
            if (node.children.empty()) {
                out.put("/>\n", 3);
                indent = true;
                break;
            }
            out.put('>');
            if (node.children.size() == 1 && node.children.front().type == Text)
                indent = false;
            else
                out.put('\n');
            stack.push_back({&node, 0});
            break;
        case Text:
            if (indent) out.tabs(depth);
            putReplacing(out, orEmpty(node.content.text), "<", "&lt;");
            if (indent) out.put('\n');
            break;
        case Comment:
            if (indent) out.tabs(depth);
            out.put("<!--", 4);
            // A comment ends at the first "-->": one inside the text is written as "--&gt;".
            putReplacing(out, orEmpty(node.content.text), "-->", "--&gt;");
            out.put("-->\n", 4);
            indent = true;
            break;
        default:
            if (!node.children.empty()) stack.push_back({&node, 0});
            break;
        }
    };

    writeNode(*this);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.node->children.size()) {
            writeNode(frame.node->children[frame.next++]);
            continue;
        }
        const XMLElement* node = frame.node;
        stack.pop_back();
        if (node->type != Element) continue;
        if (indent) out.tabs(stack.size());
        out.put("</", 2);
        out.put(orEmpty(node->content.text));
        out.put(">\n", 2);
        indent = true;
    }
    return out.release();
}

// ---- Files ----

bool XMLElement::save(const char* path) const {
    char* text = toString();
    bool written = replaceFile(path, text, std::strlen(text));
    std::free(text);
    return written;
}

} // namespace lumtar
