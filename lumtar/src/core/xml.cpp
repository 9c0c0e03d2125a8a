// XML elements: the children sequence, the node operations, attributes and their number forms.
// The reader and writer of the text form are in xmltext.cpp.
#include "lumtar/core/xml.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace lumtar {

// ---- Children ----

// A block of children: a header, the array of every child pointer of the sequence up to this
// block's last place (older blocks keep their shorter, outdated arrays), then the places.
struct XMLChildren::Block {
    // Older blocks form a chain through previous, which clear walks to free every block.
    Block* previous;
    uint32_t places;
    uint32_t used;
    // The places start after the header and pointer array, rounded up to XMLElement's alignment.
    size_t placesAt; // byte offset of the first place

    XMLElement** pointers() { return reinterpret_cast<XMLElement**>(this + 1); }
    void* place(uint32_t i) { return reinterpret_cast<char*>(this) + placesAt + i * sizeof(XMLElement); }
};

// Element storage never moves: a new block gets its own places, and only the child pointers are
// copied into its larger array, so items always points into the newest block.
void XMLChildren::grow(uint32_t places) {
    uint32_t total = capacity + places;
    size_t pointerEnd = sizeof(Block) + size_t(total) * sizeof(XMLElement*);
    // Rounds the end of the pointer array up to a multiple of the alignment, e.g. 37 with
    // alignment 8 becomes 40.
    size_t placesAt = (pointerEnd + alignof(XMLElement) - 1) / alignof(XMLElement) * alignof(XMLElement);
    static_assert(alignof(XMLElement) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    Block* block = new (::operator new(placesAt + size_t(places) * sizeof(XMLElement)))
        Block{newest, places, 0, placesAt};
    // Only the pointers of existing children are copied; the children stay in their old blocks.
    if (count) std::memcpy(block->pointers(), items, count * sizeof(XMLElement*));
    items = block->pointers();
    capacity = total;
    newest = block;
}

void* XMLChildren::room() {
    // Each block doubles the places made so far.
    if (!newest || newest->used == newest->places) grow(capacity ? capacity : 1);
    return newest->place(newest->used++);
}

// When the newest block has too few free places, a block of exactly the requested size is added,
// and the old block's free places are left unused.
void XMLChildren::reserve(size_t more) {
    size_t free = newest ? newest->places - newest->used : 0;
    if (more > free) grow(uint32_t(more));
}

XMLChildren::XMLChildren(const XMLChildren& other) {
    // Reserving first puts every copied child in one block.
    reserve(other.count);
    for (const XMLElement& child : other) emplace(child);
}

XMLChildren::XMLChildren(XMLChildren&& other) noexcept
    : items(std::exchange(other.items, nullptr)), count(std::exchange(other.count, 0)),
      capacity(std::exchange(other.capacity, 0)), newest(std::exchange(other.newest, nullptr)) {}

XMLChildren& XMLChildren::operator=(const XMLChildren& other) {
    if (this != &other) {
        // Copying first means a failed copy leaves this sequence unchanged.
        XMLChildren copy(other);
        *this = std::move(copy);
    }
    return *this;
}

XMLChildren& XMLChildren::operator=(XMLChildren&& other) noexcept {
    if (this != &other) {
        // The other sequence may live inside one of our children: take it before destroying them.
        XMLChildren taken(std::move(other));
        clear();
        std::swap(items, taken.items);
        std::swap(count, taken.count);
        std::swap(capacity, taken.capacity);
        std::swap(newest, taken.newest);
    }
    return *this;
}

XMLChildren::~XMLChildren() { clear(); }

// The fields are emptied before any child is destroyed, so the sequence already reads as empty
// while destructors run. Children die first, then the blocks are freed newest to oldest.
void XMLChildren::clear() {
    XMLElement** old = std::exchange(items, nullptr);
    uint32_t oldCount = std::exchange(count, 0);
    Block* block = std::exchange(newest, nullptr);
    capacity = 0;
    for (uint32_t i = 0; i < oldCount; ++i) old[i]->~XMLElement();
    while (block) {
        Block* previous = block->previous;
        ::operator delete(block);
        block = previous;
    }
}

// ---- Elements ----

XMLElement::XMLElement() = default;

XMLElement::XMLElement(const char* name) : content(name) {}

XMLElement::XMLElement(int type_) : type(type_) {}

XMLElement::XMLElement(const XMLElement& other)
    : type(other.type), content(other.content), children(other.children), attributes(other.attributes) {}

XMLElement::XMLElement(XMLElement&& other) noexcept
    : type(other.type), content(std::move(other.content)), children(std::move(other.children)),
      attributes(std::move(other.attributes)) {}

XMLElement& XMLElement::operator=(const XMLElement& other) {
    if (this != &other) {
        // Copy first, then move, so a failing copy leaves this element as it was.
        XMLElement copy(other);
        *this = std::move(copy);
    }
    return *this;
}

XMLElement& XMLElement::operator=(XMLElement&& other) noexcept {
    if (this != &other) {
        // `other` may be one of our own descendants: take its parts before dropping ours.
        XMLElement taken(std::move(other));
        type = taken.type;
        content = std::move(taken.content);
        children = std::move(taken.children);
        // Swapping hands our old attributes to taken, which drops them when it goes out of scope.
        attributes.swap(taken.attributes);
    }
    return *this;
}

XMLElement::~XMLElement() = default;

// Only an element's content is its name; for text and comment nodes the content is the text.
const char* XMLElement::getName() const { return type == Element ? content.text : nullptr; }

const char* XMLElement::getText() const {
    if (type == Text || type == Comment) return content.text;
    // An element's text is its first child when that child is a text node.
    if (type == Element && !children.empty() && children.front().type == Text)
        return children.front().content.text;
    return nullptr;
}

bool XMLElement::isValid() const { return content.text || type == 2; }

bool XMLElement::operator==(const char* text) const {
    return content.text && text && std::strcmp(content.text, text) == 0;
}

bool XMLElement::operator!=(const char* text) const { return !(*this == text); }

// ---- Attributes ----

namespace {

// Stands for an absent attribute in lookups; its address is what tells.
const SharedString noAttribute;

} // namespace

bool XMLElement::hasAttribute(const char* name) const { return attributes.contains(name); }

const char* XMLElement::attribute(const char* name, const char* fallback) const {
    const SharedString& value = attributes.get(name, noAttribute);
    // Only the sentinel's address separates an absent attribute from one that is present but
    // empty.
    return &value == &noAttribute ? fallback : value.text;
}

float XMLElement::attribute(const char* name, float fallback) const {
    // The cast chooses the text overload rather than an ambiguous numeric one.
    const char* text = attribute(name, static_cast<const char*>(nullptr));
    return text ? toFloat(text) : fallback;
}

double XMLElement::attribute(const char* name, double fallback) const {
    const char* text = attribute(name, static_cast<const char*>(nullptr));
    return text ? std::atof(text) : fallback;
}

int XMLElement::attribute(const char* name, int fallback) const {
    const char* text = attribute(name, static_cast<const char*>(nullptr));
    return text ? toInt(text) : fallback;
}

unsigned XMLElement::attribute(const char* name, unsigned fallback) const {
    const char* text = attribute(name, static_cast<const char*>(nullptr));
    return text ? toUnsigned(text) : fallback;
}

void XMLElement::setAttribute(const char* name, const char* value) { attributes[name] = SharedString(value); }

void XMLElement::setAttribute(const char* name, float value) { setAttribute(name, double(value)); }

void XMLElement::setAttribute(const char* name, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    setAttribute(name, text);
}

// Hex writes the 32-bit pattern, so -1 becomes "#ffffffff", which toInt and toUnsigned read back
// through the "#" prefix; 16 bytes also hold "-2147483648".
void XMLElement::setAttribute(const char* name, int value, bool hex) {
    char text[16];
    if (hex)
        std::snprintf(text, sizeof text, "#%x", unsigned(value));
    else
        std::snprintf(text, sizeof text, "%d", value);
    setAttribute(name, text);
}

// ---- Children by name ----

XMLElement& XMLElement::find(const char* name, int n) {
    // n counts matching children from zero, so n = 1 returns the second child with that name.
    if (name) {
        for (XMLElement& child : children)
            if (child == name && n-- == 0) return child;
    }
    // Each miss hands out an empty element again, whatever an earlier caller wrote into it.
    thread_local XMLElement missing;
    // The shared element is rebuilt whenever its type, content, children, attribute count or
    // attribute capacity differ from those checked here, so writes made through an earlier miss
    // don't show.
    if (missing.type != Element || missing.content.text || !missing.children.empty() ||
        missing.attributes.count || missing.attributes.capacity != 8)
        missing = XMLElement();
    return missing;
}

const XMLElement& XMLElement::find(const char* name, int n) const {
    if (name) {
        for (const XMLElement& child : children)
            if (child == name && n-- == 0) return child;
    }
    // The const version can't be written through, so one shared empty element is enough.
    static const XMLElement missing;
    return missing;
}

XMLElement& XMLElement::add(const char* name) { return children.emplace(name); }

XMLElement& XMLElement::add(const XMLElement& element) { return children.emplace(element); }

XMLElement& XMLElement::addText(const char* text) {
    XMLElement& node = children.emplace(int(Text));
    node.setText(text);
    return node;
}

void XMLElement::setText(const char* text) {
    if (type == Text || type == Comment) {
        content = SharedString(text);
    } else if (type == Element) {
        // Setting an element's text replaces all of its children with a single text node.
        children.clear();
        addText(text);
    }
}

void XMLElement::clear() { children.clear(); }

// ---- Number conversions ----

namespace {

// "#" introduces hexadecimal; anything else follows the C prefixes (0x hexadecimal, 0 octal).
const char* numberStart(const char* text, int& radix) {
    // "#ff" reads as 255 in base 16; radix 0 lets strtoll and strtoull read "0x1f" as 31 and "010"
    // as 8.
    if (*text == '#') {
        radix = 16;
        return text + 1;
    }
    radix = 0;
    return text;
}

} // namespace

float toFloat(const char* text) { return float(std::atof(text)); }

int toInt(const char* text) {
    int radix;
    const char* start = numberStart(text, radix);
    long long value = std::strtoll(start, nullptr, radix);
    // Values beyond 32 bits saturate: "99999999999" gives INT32_MAX.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int(value);
}

unsigned toUnsigned(const char* text) {
    int radix;
    const char* start = numberStart(text, radix);
    unsigned long long value = std::strtoull(start, nullptr, radix);
    // A minus sign negates in 32 bits, as a 32-bit strtoul does; too large a magnitude saturates.
    while (*start == ' ' || (*start >= '\t' && *start <= '\r')) ++start;
    if (*start == '-') {
        // For "-1", strtoull gives 2^64-1, the magnitude is 1, and the result is 4294967295; for
        // "-5000000000" the magnitude exceeds 32 bits and the result is UINT32_MAX.
        unsigned long long magnitude = 0ull - value;
        return magnitude > UINT32_MAX ? UINT32_MAX : 0u - unsigned(magnitude);
    }
    return value > UINT32_MAX ? UINT32_MAX : unsigned(value);
}

} // namespace lumtar
