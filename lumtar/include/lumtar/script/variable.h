#pragma once
// script::Variable: the dynamically typed value of the script language.
//
// Sections: types and flags - the value - shared bodies - operators and comparison.
//
// A value is a type-and-flags word and an 8-byte payload. Objects and arrays share a
// reference-counted body between the values assigned from one another; vectors are bodies too
// but are copied on assignment; strings own a heap text; functions share a counted
// script::Function. Every lookup that finds nothing returns the read-only static null value
// (Variable::null()), so writing into a failed lookup changes nothing.
//
// Limits that keep hostile data from crashing or exhausting memory: an object holds at most
// MaxMembers members, an array at most MaxArraySize elements and a string at most MaxStringLength
// bytes; going past them prints a "Script Error: " line and gives the static null value. Texts
// are written without escapes, so a string holding a double quote does not read back unchanged.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lumtar/core/math.h"
#include "lumtar/script/variablename.h"
#include "lumtar/core/string.h"

namespace script {

class Function;
struct Body;

enum class Type : uint32_t {
    Null = 0,
    Object = 1,
    Bool = 2,
    Int = 3,
    HexInt = 4,
    Float = 5,
    Double = 6,
    Vec2 = 7,
    Vec3 = 8,
    Vec4 = 9,
    Array = 10,
    String = 11,
    Function = 12,
};

// Flags of the type word.
constexpr uint32_t TypeMask = 0x0f;
constexpr uint32_t FixedTypeFlag = 0x20; // the type may no longer change (set when a binding ends)
constexpr uint32_t ReadOnlyFlag = 0x40;  // every write is ignored
constexpr uint32_t BoundFlag = 0x80;     // the payload points at storage outside the value
constexpr uint32_t SealedFlag = 0x100;   // paths through the value create no missing intermediates

// Options of the bind operations.
constexpr int BindReadOnly = 1;     // also set the read-only flag
constexpr int BindWriteCurrent = 2; // write the current content to the storage

constexpr int MaxMembers = 255;
constexpr unsigned MaxArraySize = 1u << 20;
constexpr size_t MaxStringLength = 16u << 20;
// Containers nested deeper than this are abbreviated in text and not copied further.
constexpr int MaxNesting = 256;

class Variable {
public:
    constexpr Variable() : word(0), payload{} {}
    ~Variable() {
        if (holdsContent()) release();
    }
    Variable(const Variable& other) : word(0), payload{} { assign(other); }
    Variable(Variable&& other) noexcept : word(other.word), payload(other.payload) {
        other.word = 0;
        other.payload.bits = 0;
    }
    Variable& operator=(const Variable& other) { return assign(other); }

    static Variable fromBool(bool v) {
        Variable r;
        r.setBool(v);
        return r;
    }
    static Variable fromInt(int32_t v) {
        Variable r;
        r.setInt(v);
        return r;
    }
    static Variable fromUnsigned(uint32_t v) {
        Variable r;
        r.setUnsigned(v);
        return r;
    }
    static Variable fromFloat(float v) {
        Variable r;
        r.setFloat(v);
        return r;
    }
    static Variable fromDouble(double v) {
        Variable r;
        r.setDouble(v);
        return r;
    }
    static Variable fromString(const char* v) {
        Variable r;
        r.setString(v);
        return r;
    }
    // A string value of two pieces joined, made with one allocation.
    static Variable joinedString(std::string_view first, std::string_view second);

    // The process-wide read-only null value that failed lookups return.
    static Variable& null() { return nullValue; }
    bool isStaticNull() const { return this == &nullValue; }

    // Takes over other's word and payload, leaving other null.
    void moveConstruct(Variable& other);
    void copyConstruct(const Variable& other);
    // Exchanges two values completely (flags included).
    void swap(Variable& other) noexcept {
        if (isStaticNull() || other.isStaticNull()) return;
        std::swap(word, other.word);
        std::swap(payload, other.payload);
    }
    // True when the value has the requested type afterwards.
    bool setType(Type type);

    Type type() const { return Type(word & TypeMask); }
    uint32_t flags() const { return word & ~TypeMask; }
    bool isNull() const { return type() == Type::Null; }
    bool isObject() const { return type() == Type::Object; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() >= Type::Int && type() <= Type::Double; }
    bool isVector() const { return type() >= Type::Vec2 && type() <= Type::Vec4; }
    bool isArray() const { return type() == Type::Array; }
    bool isString() const { return type() == Type::String; }
    bool isFunction() const { return type() == Type::Function; }
    bool isBound() const { return word & BoundFlag; }
    // A float that is not bound, and its value.
    bool isPlainFloat() const { return (word & (TypeMask | BoundFlag)) == uint32_t(Type::Float); }
    float plainFloat() const { return payload.f; }
    // Whether the value is bound to this storage (a later binding may have taken it elsewhere).
    bool isBoundTo(const void* storage) const {
        return isBound() && payload.bits == reinterpret_cast<uintptr_t>(storage);
    }
    bool isReadOnly() const { return word & ReadOnlyFlag; }
    bool isSealed() const { return word & SealedFlag; }
    bool isFixed() const { return word & FixedTypeFlag; }
    bool stringEquals(const char* text) const;

    const char* getString() const;
    Function* getFunction() const { return isFunction() ? payload.function : nullptr; }
    unsigned size() const;
    int refCount() const;
    void setReadOnly() { word |= ReadOnlyFlag; }
    void setSealed(bool sealed) { word = sealed ? word | SealedFlag : word & ~SealedFlag; }

    // Members and elements. Keys are name ids for objects and vectors, indexes for arrays.
    bool hasElement(unsigned key) const;
    Variable& getElement(unsigned key) const;
    bool hasMember(const char* name) const;
    Variable& getMember(const char* name) const;
    const Variable& getMemberConst(const char* name) const { return getMember(name); }
    Variable& find(const char* dotted) const;
    Variable& getPath(const VariableName& path) const;
    Variable& findPath(const VariableName& path) const { return getPath(path); }
    bool hasPath(const VariableName& path) const { return !getPath(path).isStaticNull(); }

    Variable& getOrCreateElement(unsigned key);
    Variable& getOrCreateMember(const char* name);
    Variable& getOrCreatePath(const char* dotted);
    Variable& resolve(const VariableName& path);
    void removeElement(unsigned key);
    void removeMember(const char* name);
    bool makeObject();
    bool setArraySize(unsigned count);
    // Appends a value as a new last element of an array (refused past MaxArraySize).
    bool append(const Variable& value);
    // A copy that shares nothing with source down to depth levels of objects and arrays.
    static Variable copy(const Variable& source, int depth);

    // Readings as another type (bound values read through their storage).
    bool asBool() const;
    int32_t asInt() const;
    uint32_t asUnsigned() const;
    float asFloat() const;
    double asDouble() const { return isPlainFloat() ? double(payload.f) : readDouble(); }
    bool toBool() const;
    int32_t toInt() const { return asInt(); }
    uint32_t toUnsigned() const { return asUnsigned(); }
    float toFloat() const { return asFloat(); }
    double toDouble() const { return asDouble(); }
    // The components x, y (, z, w) as floats: members of objects and vectors (missing ones 0),
    // the number in every component, or all 0.
    void toFloats(float* out, int count) const;
    lumtar::vec2 toVec2() const;
    lumtar::vec3 toVec3() const;
    lumtar::vec4 toVec4() const;

    // Assignment and setters; every write into a read-only value is ignored.
    Variable& assign(const Variable& other);
    // assign() for a source that is discarded afterwards: its content is taken over instead of
    // copied where the result is the same.
    Variable& assignTemporary(Variable& source);
    Variable& setBool(bool value);
    Variable& setInt(int32_t value);
    Variable& setUnsigned(uint32_t value);
    Variable& setFloat(float value) {
        if (!word) { // null without flags: becomes the float
            word = uint32_t(Type::Float);
            payload.bits = 0;
            payload.f = value;
            return *this;
        }
        return setFloatConverted(value);
    }
    Variable& setDouble(double value);
    Variable& setString(const char* text);
    Variable& setString(const char* text, size_t length);
    Variable& setText(const lumtar::String& text) { return setString(text.text()); }
    Variable& setFunction(Function* function);
    Variable& setVec2(float x, float y);
    Variable& setVec3(float x, float y, float z);
    Variable& setVec4(float x, float y, float z, float w);
    bool convertFromInt(int32_t value);
    bool convertFromUnsigned(uint32_t value);
    bool convertFromFloat(float value);
    bool convertFromDouble(double value);

    // Binding to storage owned by code outside the script language (options BindReadOnly,
    // BindWriteCurrent). A bound string's storage holds a malloc'd text owned by the binding.
    bool bindBool(bool* storage, int options = 0);
    bool bindInt(int32_t* storage, int options = 0);
    bool bindUnsigned(uint32_t* storage, int options = 0);
    bool bindFloat(float* storage, int options = 0) { return bindNumber(Type::Float, storage, options); }
    bool bindDouble(double* storage, int options = 0);
    bool bindString(char** storage, int options = 0);
    bool bindVec2(float* storage, int options = 0) { return bindVector(Type::Vec2, storage, options); }
    bool bindVec3(float* storage, int options = 0) { return bindVector(Type::Vec3, storage, options); }
    bool bindVec4(float* storage, int options = 0) { return bindVector(Type::Vec4, storage, options); }
    bool bindNumber(Type type, void* storage, int options);
    void unbind();

    bool equals(const Variable& other) const;
    bool notEquals(const Variable& other) const { return !equals(other); }
    // The text used in comparisons, concatenation and index keys.
    std::string plainText() const { return toString(1, false, 1000, 0); }
    // The text form (empty when there is no text); see variable_text.cpp.
    std::string toString(int depth, bool quote, int levels, int indent) const;
    void appendText(std::string& out, int depth, bool quote, int levels, int indent) const;

    // Iteration over (key, value) pairs in slot order; the key is the member id or the index.
    class Iterator;
    Iterator begin() const;
    Iterator end() const;
    Iterator cbegin() const;
    Iterator cend() const;

    Body* body() const { return hasBody() ? payload.body : nullptr; }

private:
    constexpr explicit Variable(uint32_t flags) : word(flags), payload{} {}
    static Variable nullValue;
    // Whether the payload holds something of its own to release: a body, a text or a function
    // that is not bound.
    bool holdsContent() const {
        uint32_t t = word & (TypeMask | BoundFlag); // a bound value's flag puts t past every type
        return t == uint32_t(Type::Object) || (t >= uint32_t(Type::Vec2) && t <= uint32_t(Type::Function));
    }
    bool hasBody() const {
        Type t = type();
        return t == Type::Object || t == Type::Array || (t >= Type::Vec2 && t <= Type::Vec4);
    }
    void release();
    // getOrCreateElement beyond its common case.
    Variable& addElement(unsigned key);
    // copyConstruct and setFloat beyond their common cases.
    void replaceWith(const Variable& other);
    Variable& setFloatConverted(float value);
    // asDouble beyond its common case.
    double readDouble() const;
    bool bindVector(Type type, float* storage, int options);
    bool readOnlyOrNull() const { return word & ReadOnlyFlag; }

    uint32_t word;
    union Payload {
        uint64_t bits;
        int32_t i;
        uint32_t u;
        float f;
        double d;
        Body* body;
        char* text;
        Function* function;
        bool* boundBool;
        int32_t* boundInt;
        uint32_t* boundUnsigned;
        float* boundFloat;
        double* boundDouble;
        char** boundText;
    } payload;

    friend struct Body;
};

// The shared body of objects, vectors and arrays. Members stay in slot order; the slot table maps
// a name id to its slot (NoSlot when absent) and is only as long as the highest id entered + 1.
struct Body {
    static constexpr uint8_t NoSlot = 255;
    std::vector<uint8_t> slots;
    std::vector<int32_t> ids;
    std::vector<Variable> values;
    int refs = 1;
    Body* nextQueued = nullptr; // while it waits to be released

    int slotOf(unsigned id) const { return id < slots.size() && slots[id] != NoSlot ? slots[id] : -1; }
};

inline Variable& Variable::getElement(unsigned key) const {
    Type t = type();
    if (t == Type::Array) {
        if (key < payload.body->values.size()) return payload.body->values[key];
    } else if (t == Type::Object || (t >= Type::Vec2 && t <= Type::Vec4)) {
        int slot = payload.body->slotOf(key);
        if (slot >= 0) return payload.body->values[size_t(slot)];
    }
    return nullValue;
}

inline void Variable::copyConstruct(const Variable& other) {
    if (&other == this || isStaticNull()) return replaceWith(other);
    // A value holding nothing to release, from a number or bool that is not bound, takes the
    // type, the sealed flag and the number, as assignment gives them.
    if (!holdsContent() && !(other.word & BoundFlag) && other.type() <= Type::Double &&
        other.type() != Type::Object) {
        word = other.word & (TypeMask | SealedFlag);
        payload.bits = other.type() == Type::Double ? other.payload.bits
                       : other.type() == Type::Bool ? uint64_t(other.payload.i != 0)
                                                    : uint64_t(other.payload.u);
        return;
    }
    // An object or array that is not bound is shared: its count is raised before the old
    // content goes, which may hold the only other reference to it.
    if ((other.type() == Type::Object || other.type() == Type::Array) && !(other.word & BoundFlag)) {
        Body* shared = other.payload.body;
        uint32_t sharedWord = other.word & (TypeMask | SealedFlag);
        ++shared->refs;
        if (holdsContent()) release();
        word = sharedWord;
        payload.bits = 0;
        payload.body = shared;
        return;
    }
    replaceWith(other);
}

class Variable::Iterator {
public:
    Iterator(const Body* body, size_t index, bool array) : body(body), index(index), array(array) {}
    unsigned key() const { return array ? unsigned(index) : unsigned(body->ids[index]); }
    Variable& value() const { return const_cast<Variable&>(body->values[index]); }
    std::pair<unsigned, Variable&> operator*() const { return {key(), value()}; }
    Iterator& operator++() {
        ++index;
        return *this;
    }
    bool operator==(const Iterator& other) const { return index == other.index; }
    bool operator!=(const Iterator& other) const { return index != other.index; }

private:
    const Body* body;
    size_t index;
    bool array;
};

inline Variable::Iterator Variable::begin() const { return Iterator(body(), 0, isArray()); }
inline Variable::Iterator Variable::end() const {
    return Iterator(body(), body() ? body()->values.size() : 0, isArray());
}
inline Variable::Iterator Variable::cbegin() const { return begin(); }
inline Variable::Iterator Variable::cend() const { return end(); }

// Operator codes; also the precedences the parser pushes them with.
enum class Operator : int {
    Single = 0,
    Assign = 1,
    Append = 2,
    Or = 3,
    And = 4,
    Equal = 5,
    NotEqual = 6,
    Greater = 7,
    GreaterEqual = 8,
    Less = 9,
    LessEqual = 10,
    Not = 11,
    Add = 12,
    Subtract = 13,
    Negate = 14,
    Multiply = 15,
    Divide = 16,
    Index = 17,
    Member = 18,
    Call = 19,
};

// Three-way comparison: -1, 0, 1, or 2 for an unordered pair.
int compare(const Variable& a, const Variable& b);
// The result of a two-operand operator (Or to Divide, and Index) applied to a and b.
Variable applyOperator(Operator op, const Variable& a, const Variable& b);
// Unary minus and "!".
Variable negate(const Variable& value);
Variable logicalNot(const Variable& value);

} // namespace script
