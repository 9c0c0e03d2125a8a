#pragma once
// The in-memory form of every XML file the engine reads or writes. One class serves as element
// (type 0), text node (type 1) and comment node (type 3); an element holds its children in
// document order and its attributes in a HashMap, which the writer walks in slot (hash) order.
// Names, texts and attribute values are SharedStrings, so copying a tree copies no characters.
//
// Children never move once added: a reference returned by add, addText or find stays valid
// until that child is removed (clear, setText on its parent) or its parent is destroyed.
//
// Sections: children, elements, number conversions.

#include "lumtar/core/hashmap.h"
#include "lumtar/core/sharedstring.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>

namespace lumtar {

class XMLElement;

// The children of an element, in document order. Children are built in blocks owned by the
// sequence, so adding more children never moves the ones already there. Adding one at a time
// makes each block as large as all before it; the reader reserves one block per element. Walk
// it like a vector of elements.
class XMLChildren {
public:
    template <typename E> class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = XMLElement;
        using difference_type = std::ptrdiff_t;
        using pointer = E*;
        using reference = E&;

        Iterator() = default;
        explicit Iterator(XMLElement* const* at) : at(at) {}
        E& operator*() const { return **at; }
        E* operator->() const { return *at; }
        E& operator[](difference_type i) const { return *at[i]; }
        Iterator& operator++() {
            ++at;
            return *this;
        }
        Iterator operator++(int) { return Iterator(at++); }
        Iterator& operator--() {
            --at;
            return *this;
        }
        Iterator operator--(int) { return Iterator(at--); }
        Iterator& operator+=(difference_type n) {
            at += n;
            return *this;
        }
        Iterator& operator-=(difference_type n) {
            at -= n;
            return *this;
        }
        Iterator operator+(difference_type n) const { return Iterator(at + n); }
        friend Iterator operator+(difference_type n, Iterator i) { return i + n; }
        Iterator operator-(difference_type n) const { return Iterator(at - n); }
        difference_type operator-(const Iterator& other) const { return at - other.at; }
        auto operator<=>(const Iterator& other) const = default;

    private:
        XMLElement* const* at = nullptr;
    };
    using iterator = Iterator<XMLElement>;
    using const_iterator = Iterator<const XMLElement>;

    XMLChildren() = default;
    XMLChildren(const XMLChildren& other);
    XMLChildren(XMLChildren&& other) noexcept;
    XMLChildren& operator=(const XMLChildren& other);
    XMLChildren& operator=(XMLChildren&& other) noexcept;
    ~XMLChildren();

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    XMLElement& operator[](size_t i) { return *items[i]; }
    const XMLElement& operator[](size_t i) const { return *items[i]; }
    XMLElement& front() { return *items[0]; }
    const XMLElement& front() const { return *items[0]; }
    XMLElement& back() { return *items[count - 1]; }
    const XMLElement& back() const { return *items[count - 1]; }
    iterator begin() { return iterator(items); }
    iterator end() { return iterator(items + count); }
    const_iterator begin() const { return const_iterator(items); }
    const_iterator end() const { return const_iterator(items + count); }

    // Appends a child built from the arguments and returns it.
    template <typename... A> XMLElement& emplace(A&&... arguments);
    // Makes places for `more` children in one block, so that adding them allocates nothing more.
    void reserve(size_t more);
    // Destroys every child.
    void clear();

private:
    struct Block;

    // Raw room for one more child; `adopt` then counts the child built there.
    void* room();
    // Adds a block with places for `places` more children.
    void grow(uint32_t places);
    void adopt(XMLElement* child) { items[count++] = child; }

    XMLElement** items = nullptr; // the children in order; the array lives in the newest block
    uint32_t count = 0;
    uint32_t capacity = 0; // entries of `items`, which is also the number of element places made
    Block* newest = nullptr;
};

class XMLElement {
public:
    enum Type : int32_t {
        Element = 0,
        Text = 1,
        Comment = 3,
    };

    XMLElement();
    explicit XMLElement(const char* name);
    explicit XMLElement(int type);
    XMLElement(const XMLElement& other);
    XMLElement(XMLElement&& other) noexcept;
    XMLElement& operator=(const XMLElement& other);
    XMLElement& operator=(XMLElement&& other) noexcept;
    ~XMLElement();

    // The name of an element; null for other nodes and for an element without a name.
    const char* getName() const;
    // The text of a text or comment node, or of an element whose first child is a text node.
    const char* getText() const;
    // True when the node has content; the element a failed find returns is not valid.
    bool isValid() const;
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const;

    bool hasAttribute(const char* name) const;
    // The attribute's text; `fallback` when absent; null when present without a text.
    const char* attribute(const char* name, const char* fallback) const;
    float attribute(const char* name, float fallback) const;
    double attribute(const char* name, double fallback) const;
    int attribute(const char* name, int fallback) const;
    unsigned attribute(const char* name, unsigned fallback) const;

    void setAttribute(const char* name, const char* value);
    void setAttribute(const char* name, float value);
    void setAttribute(const char* name, double value);
    void setAttribute(const char* name, int value, bool hex = false);

    // The n-th child (from 0) whose content equals `name`, of any node type. On a miss, an empty
    // element that is not valid; writes made to it are never seen by later lookups.
    XMLElement& find(const char* name, int n = 0);
    const XMLElement& find(const char* name, int n = 0) const;

    XMLElement& add(const char* name);
    XMLElement& add(const XMLElement& element);
    XMLElement& addText(const char* text);
    void setText(const char* text);
    // Removes all children; content and attributes stay.
    void clear();

    // ---- Text form ----
    static XMLElement load(const char* path);
    static XMLElement parse(const char* text);
    // Parses `text` into this element, which becomes the document's root. Returns 0 when the
    // root element was closed (or there was nothing to read), else the offset where it stopped.
    int parseBuffer(char* text);
    // The XML text of this node and everything under it, in a malloc'd buffer the caller frees.
    char* toString() const;
    // Writes toString to `path`, replacing the file only once every byte is written.
    bool save(const char* path) const;

    int32_t type = Element;
    SharedString content;
    XMLChildren children;
    HashMap<SharedString> attributes;
};

template <typename... A> XMLElement& XMLChildren::emplace(A&&... arguments) {
    XMLElement* child = new (room()) XMLElement(static_cast<A&&>(arguments)...);
    adopt(child);
    return *child;
}

// ---- Number conversions of attribute texts ----

// atof, rounded to single precision.
float toFloat(const char* text);
// "#" then hexadecimal, or strtol with radix 0; saturates to the 32-bit range.
int toInt(const char* text);
// As toInt with strtoul; saturates at 4294967295.
unsigned toUnsigned(const char* text);

} // namespace lumtar
