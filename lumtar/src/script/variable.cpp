// script::Variable: lifecycle, readings, setters, members and elements, binding.
//
// Sections: bodies and release - type changes - readings - assignment and setters - members and
// elements - objects and arrays - binding - locate.
//
// Bodies are released through a queue: a body whose count drops to zero while another body is
// being destroyed waits its turn instead of being destroyed recursively, so a value nested a
// hundred thousand levels deep is freed without exhausting the stack.

#include "lumtar/script/variable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lumtar/script/expression.h"

namespace script {

namespace {

// Stores a number into a value's own payload, or through its binding into outside storage.
template <typename Outside, typename Own, typename V>
void store(bool bound, Outside* outside, Own& own, V value) {
    // Outside is the type that the binding points at, so a bound value is converted to that
    // storage's own type (bool for a bound Bool, float for a bound Float) and not to the payload
    // field's type.
    if (bound)
        *outside = Outside(value);
    else
        own = Own(value);
}

// At most this many released bodies are kept per thread for reuse. Any more are deleted.
constexpr unsigned SpareBodies = 256;
// A body whose value list has grown past this capacity is deleted, not kept, so large objects give
// their memory back.
constexpr size_t SpareMemberCapacity = 16;
// A slot table with more capacity than this also keeps a body from being reused.
constexpr size_t SpareSlotCapacity = 4096;

// Bodies whose count reaches zero while another body is being released wait in the queue.
// Small bodies are kept for reuse with their lists' capacity: argument objects, block scopes and
// temporary vectors then cost no allocation. This is plain data, read without an initialisation
// guard; the cleanup below frees the kept bodies when the thread ends.
struct ReleaseState {
    // A last-in, first-out stack. Each newly dropped body is pushed on top, and dropBody takes
    // bodies from the top.
    Body* queued = nullptr; // linked through Body::nextQueued
    // True while dropBody's loop runs. Any body dropped meanwhile is queued instead of released in
    // a nested call.
    bool draining = false;
    // Set by the cleanup. After that, dropped bodies are deleted at once, because the spare list
    // would never be emptied again.
    bool destroyed = false; // values released after the thread's end (static values at exit)
    // Makes sure that the thread-local cleanup object is touched only once per thread.
    bool cleanupArmed = false;
    unsigned spareCount = 0;
    Body* spare[SpareBodies] = {};
};
// Constant-initialised, so each access needs no dynamic initialisation and it can still be used
// while static values are destroyed.
thread_local constinit ReleaseState state;

// Its destructor is not trivial, so it runs at thread end only if the object was made in that
// thread. Writing armed in recycleBody is what makes it.
struct ReleaseCleanup {
    bool armed = false;
    ~ReleaseCleanup() {
        // Spare bodies hold no values, so deleting them here queues nothing.
        for (unsigned i = 0; i < state.spareCount; ++i) delete state.spare[i];
        state.spareCount = 0;
        state.destroyed = true;
    }
};
thread_local ReleaseCleanup cleanup;

// Kept out of line so that newBody's common path, reuse of a spare body, stays small. Four ids and
// values are reserved because small objects are the common case.
[[gnu::noinline]] Body* makeBody() {
    Body* body = new Body;
    body->ids.reserve(4);
    body->values.reserve(4);
    return body;
}

inline Body* newBody() {
    ReleaseState& s = state;
    if (s.spareCount == 0) return makeBody();
    // A spare body comes back with empty lists and a slot table whose entries are all NoSlot. Only
    // its count has to be set again.
    Body* body = s.spare[--s.spareCount];
    body->refs = 1;
    return body;
}

// Keeps a body whose count reached zero for reuse, or deletes it.
void recycleBody(ReleaseState& s, Body* body) {
    // Only a body with room in the spare list and small lists is kept. Any other body is deleted
    // with its lists.
    if (s.spareCount < SpareBodies && body->values.capacity() <= SpareMemberCapacity &&
        body->slots.capacity() <= SpareSlotCapacity) {
        // recycleBody runs only inside dropBody's drain, so a member body that drops to zero here
        // goes onto the queue and is not released recursively.
        body->values.clear(); // destroying the values may queue more bodies
        // The slot table keeps its length, every entry absent again, so that the next object
        // made from this body fills no table.
        for (int32_t id : body->ids) body->slots[size_t(id)] = Body::NoSlot;
        // ids is cleared only after the loop above has used it to reset each used slot entry.
        body->ids.clear();
        // Only the first kept body in a thread arms the cleanup, so spare bodies are deleted when
        // that thread ends.
        if (!s.cleanupArmed) {
            s.cleanupArmed = true;
            cleanup.armed = true; // makes the thread's cleanup, which runs when it ends
        }
        s.spare[s.spareCount++] = body;
    } else {
        delete body;
    }
}

// releaseBody for a body whose count reached zero.
[[gnu::noinline]] void dropBody(Body* body) {
    ReleaseState& s = state;
    // After the thread's cleanup, a dropped body is deleted directly and not added to the spare
    // list.
    if (s.destroyed) {
        delete body;
        return;
    }
    // A nested drop is queued and returns at once, so the stack depth stays fixed however deep the
    // value is.
    if (s.draining) {
        body->nextQueued = s.queued;
        s.queued = body;
        return;
    }
    // For a chain A holding B holding C: clearing A drops B, which is queued; the loop then takes
    // B, whose clearing queues C, and so on, one level at a time.
    s.draining = true;
    recycleBody(s, body);
    while (Body* next = s.queued) {
        s.queued = next->nextQueued;
        recycleBody(s, next);
    }
    s.draining = false;
}

inline void releaseBody(Body* body) {
    // A body is dropped when its count falls to zero or below.
    if (--body->refs <= 0) dropBody(body);
}

// Copies exactly length bytes and adds the terminator, so text need not be terminated. With a
// length of 0, text is never read.
char* duplicateText(const char* text, size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (length) std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// Float to int readings: truncation toward zero; NaN gives 0 and values out of range saturate.
int32_t truncateToInt(double value) {
    // Only NaN compares unequal to itself.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    // Within range, the cast truncates toward zero: -2.7 gives -2. Anything from 2147483647.0 up
    // gives INT32_MAX.
    return int32_t(value);
}

// Through a 64-bit integer, keeping the low 32 bits (so -1.0 gives 4294967295).
uint32_t truncateToUnsigned(double value) {
    if (!(value == value)) return 0;
    if (value >= 9223372036854775807.0) return uint32_t(INT64_MAX);
    if (value <= -9223372036854775808.0) return uint32_t(uint64_t(INT64_MIN));
    // The value fits in 64 bits here. For example, 5e9 gives 5000000000, whose low 32 bits are
    // 705032704.
    return uint32_t(uint64_t(int64_t(value)));
}

// The x member of nested vectors, walked without recursion.
const Variable& vectorLeaf(const Variable* value) {
    while (value->isVector()) value = &value->getElement(0);
    return *value;
}

// slots maps an id to the member's position in the parallel ids and values lists. NoSlot marks an
// id that is not present.
void addMember(Body& body, unsigned id) {
    // The slot table grows to cover every name known so far, so that it rarely grows again.
    if (body.slots.size() <= id)
        body.slots.resize(std::max<size_t>(id + 1, VariableName::count()), Body::NoSlot);
    // The new member's position is the current size. Adding id 7 to an object with two members
    // sets slots[7] to 2.
    body.slots[id] = uint8_t(body.ids.size());
    body.ids.push_back(int32_t(id));
    body.values.emplace_back();
}

} // namespace

// Constant-initialised, so it exists before any other static value is made.
constinit Variable Variable::nullValue{uint32_t(ReadOnlyFlag)};

// ---- bodies and release ----

void Variable::release() {
    // A bound value's payload points at outside storage that it does not own, so nothing is
    // released.
    if (word & BoundFlag) return;
    switch (type()) {
    case Type::Object:
    case Type::Array:
    case Type::Vec2:
    case Type::Vec3:
    case Type::Vec4:
        // Vectors keep their members in a body as well, so they share the object release.
        releaseBody(payload.body);
        break;
    case Type::String:
        std::free(payload.text);
        break;
    case Type::Function:
        payload.function->releaseReference();
        break;
    default:
        break;
    }
}

void Variable::moveConstruct(Variable& other) {
    // The shared static null is never overwritten or moved out of.
    if (isStaticNull() || other.isStaticNull()) return;
    if (word) release();
    // Any old content is released first, then other's word and payload are taken, and other is
    // left as a plain null with no flags.
    word = other.word;
    payload = other.payload;
    other.word = 0;
    other.payload.bits = 0;
}

void Variable::replaceWith(const Variable& other) {
    if (isStaticNull()) return;
    // Clearing the word also drops the read-only, fixed-type and bound flags, so the assign below
    // always treats the target as a plain null.
    if (word) release();
    word = 0;
    payload.bits = 0;
    assign(other);
}

// ---- type changes ----

bool Variable::setType(Type newType) {
    // Setting the same type keeps the content and the flags.
    if (type() == newType) return true;
    // A fixed-type, read-only or bound value refuses any change of type. Callers then fall back to
    // conversion.
    if (word & (FixedTypeFlag | ReadOnlyFlag | BoundFlag)) return false;
    if (word) release();
    // The flags are dropped: the new word holds only the type.
    word = uint32_t(newType);
    payload.bits = 0;
    switch (newType) {
    case Type::Object:
    case Type::Array:
        payload.body = newBody();
        break;
    case Type::Vec2:
    case Type::Vec3:
    case Type::Vec4: {
        payload.body = newBody();
        // Vec2 gives 2 members, Vec3 gives 3 and Vec4 gives 4. Members take ids 0 up to count-1,
        // and id 0 is the member that vectorLeaf reads.
        unsigned count = unsigned(newType) - unsigned(Type::Vec2) + 2;
        payload.body->slots.reserve(4);
        payload.body->ids.reserve(count);
        payload.body->values.reserve(count);
        for (unsigned id = 0; id < count; ++id) addMember(*payload.body, id);
        break;
    }
    default:
        break;
    }
    return true;
}

// ---- readings ----

bool Variable::stringEquals(const char* text) const {
    if (!isString()) return false;
    const char* own = isBound() ? *payload.boundText : payload.text;
    // A null text counts as empty. A null own text equals "", and "a" does not equal a null text.
    if (!own || !text) return own == text || (own ? !*own : !*text);
    return std::strcmp(own, text) == 0;
}

const char* Variable::getString() const {
    if (!isString()) return nullptr;
    const char* text = isBound() ? *payload.boundText : payload.text;
    // A string whose text is null reads as "", so callers can pass the result straight to strlen.
    return text ? text : "";
}

unsigned Variable::size() const {
    switch (type()) {
    case Type::Object:
    case Type::Array:
        return unsigned(payload.body->values.size());
    case Type::Vec2:
        return 2;
    case Type::Vec3:
        return 3;
    case Type::Vec4:
        return 4;
    case Type::String:
        // A string reports its length in bytes.
        return unsigned(std::strlen(getString()));
    default:
        return 0;
    }
}

int Variable::refCount() const { return isObject() || isVector() ? payload.body->refs : 1; }

bool Variable::asBool() const {
    switch (type()) {
    case Type::Bool:
        // A NaN float compares unequal to 0, so it reads as true.
        return isBound() ? *payload.boundBool : payload.i != 0;
    case Type::Int:
    case Type::HexInt:
        return (isBound() ? *payload.boundUnsigned : payload.u) != 0;
    case Type::Float:
        return (isBound() ? *payload.boundFloat : payload.f) != 0;
    case Type::Double:
        return (isBound() ? *payload.boundDouble : payload.d) != 0;
    case Type::Vec2:
    case Type::Vec3:
    case Type::Vec4:
        return vectorLeaf(this).asBool();
    case Type::String:
        // Any non-empty string is true, including "0".
        return *getString() != 0;
    default:
        return false;
    }
}

int32_t Variable::asInt() const {
    switch (type()) {
    case Type::Bool:
        return (isBound() ? *payload.boundBool : payload.i != 0) ? 1 : 0;
    case Type::Int:
    case Type::HexInt:
        // HexInt bits are reinterpreted, so 0xFFFFFFFF reads as -1.
        return int32_t(isBound() ? *payload.boundUnsigned : payload.u);
    case Type::Float:
        return truncateToInt(isBound() ? *payload.boundFloat : payload.f);
    case Type::Double:
        return truncateToInt(isBound() ? *payload.boundDouble : payload.d);
    case Type::Vec2:
    case Type::Vec3:
    case Type::Vec4:
        return vectorLeaf(this).asInt();
    case Type::String:
        // Strings are not parsed. "42" reads as 1 and "" reads as 0.
        return *getString() != 0;
    default:
        return 0;
    }
}

// Floats truncate through 64 bits, so -1.0 gives 4294967295 here, while asInt gives -1. Every
// other type reinterprets asInt's bits.
uint32_t Variable::asUnsigned() const {
    switch (type()) {
    case Type::Float:
        return truncateToUnsigned(isBound() ? *payload.boundFloat : payload.f);
    case Type::Double:
        return truncateToUnsigned(isBound() ? *payload.boundDouble : payload.d);
    case Type::Vec2:
    case Type::Vec3:
    case Type::Vec4:
        return vectorLeaf(this).asUnsigned();
    default:
        return uint32_t(asInt());
    }
}

// Every reading as float is exactly the double reading rounded once.
float Variable::asFloat() const { return float(asDouble()); }

double Variable::readDouble() const {
    switch (type()) {
    case Type::Float:
        return isBound() ? *payload.boundFloat : payload.f;
    case Type::Double:
        return isBound() ? *payload.boundDouble : payload.d;
    case Type::HexInt:
        // HexInt reads as unsigned, so 0xFFFFFFFF gives 4294967295.0, while an Int of the same
        // bits gives -1.0 through asInt.
        return double(isBound() ? *payload.boundUnsigned : payload.u);
    case Type::Vec2:
    case Type::Vec3:
    case Type::Vec4:
        return vectorLeaf(this).asDouble();
    default:
        return double(asInt());
    }
}

// Objects, vectors and arrays are true even when empty.
bool Variable::toBool() const { return isObject() || isVector() || isArray() ? true : asBool(); }

// out must hold count floats. A number is spread to every entry, so 2.5 fills {2.5, 2.5, 2.5} for
// three entries. Any other non-container fills zeros.
void Variable::toFloats(float* out, int count) const {
    if (isObject() || isVector()) {
        for (int i = 0; i < count; ++i) out[i] = getElement(unsigned(i)).asFloat();
    } else if (isNumber()) {
        float value = asFloat();
        for (int i = 0; i < count; ++i) out[i] = value;
    } else {
        for (int i = 0; i < count; ++i) out[i] = 0;
    }
}

lumtar::vec2 Variable::toVec2() const {
    float c[2];
    toFloats(c, 2);
    return {c[0], c[1]};
}

lumtar::vec3 Variable::toVec3() const {
    float c[3];
    toFloats(c, 3);
    return {c[0], c[1], c[2]};
}

lumtar::vec4 Variable::toVec4() const {
    float c[4];
    toFloats(c, 4);
    return {c[0], c[1], c[2], c[3]};
}

// ---- assignment and setters ----

Variable& Variable::assign(const Variable& other) {
    // Assigning a value to itself, or to a read-only target, changes nothing.
    if (&other == this || (word & ReadOnlyFlag)) return *this;
    Type sourceType = other.type();
    // A target whose type may change, from a source that is not bound and not a vector (whose
    // members may be): the new content is made first and the old released after, so a source that
    // lives inside the target's old content is read before it can go. The result is the general
    // path's: the type changes (dropping the flags) unless it is the same, and the sealed flag of
    // the source is added.
    if (!((word | other.word) & BoundFlag) && !(word & FixedTypeFlag) &&
        !(sourceType >= Type::Vec2 && sourceType <= Type::Vec4)) {
        // For example, a sealed Object target given an Int source ends up a plain Int, and it is
        // sealed only if the source is.
        uint32_t newWord =
            uint32_t(sourceType) | (sourceType == type() ? word & ~TypeMask : 0) | (other.word & SealedFlag);
        Payload content;
        content.bits = 0;
        switch (sourceType) {
        case Type::Null:
            break;
        case Type::Bool:
            // A Bool is stored as exactly 0 or 1.
            content.i = other.payload.i != 0;
            break;
        case Type::Int:
        case Type::HexInt:
        case Type::Float:
            // Int, HexInt and Float all fit in 32 bits, so their bits are copied unchanged.
            content.u = other.payload.u;
            break;
        case Type::Double:
            content.d = other.payload.d;
            break;
        case Type::Object:
        case Type::Array:
            content.body = other.payload.body;
            // The body is shared, not copied: a member changed through either value is seen
            // through both.
            ++content.body->refs;
            break;
        case Type::String: {
            const char* text = other.getString();
            content.text = duplicateText(text, std::strlen(text));
            break;
        }
        case Type::Function:
            content.function = other.payload.function;
            content.function->addReference();
            break;
        default:
            break;
        }
        // The old content is released only after the new content exists, which keeps a source
        // inside the old content alive until it has been read.
        if (word) release();
        word = newWord;
        payload = content;
        return *this;
    }
    // Assigning a part of this value into it must not free the part while it is read.
    Body* kept = hasBody() ? payload.body : nullptr;
    if (kept) ++kept->refs;
    // setType fails only for a fixed-type, bound or read-only target of another type. That case
    // takes the conversion branch below.
    if (setType(sourceType)) {
        switch (sourceType) {
        case Type::Object:
        case Type::Array:
            if (payload.body != other.payload.body) {
                releaseBody(payload.body);
                payload.body = other.payload.body;
                ++payload.body->refs;
            }
            break;
        case Type::Vec2:
        case Type::Vec3:
        case Type::Vec4: {
            // Vectors are copied member by member; members holding vectors nest the copy.
            thread_local int vectorNesting = 0;
            if (vectorNesting >= MaxNesting) {
                std::printf("Script Error: Vector nested too deeply\n");
                break;
            }
            ++vectorNesting;
            Body* source = other.payload.body;
            // The source body is held so that assigning into this value's members cannot free it
            // partway through the loop.
            ++source->refs;
            for (size_t i = 0; i < source->values.size(); ++i)
                getOrCreateElement(unsigned(source->ids[i])).assign(source->values[i]);
            releaseBody(source);
            --vectorNesting;
            break;
        }
        case Type::String: {
            const char* text = other.getString();
            char* copy = duplicateText(text, std::strlen(text));
            // A bound target frees the outside text and stores the copy there, so the storage owns
            // the new text.
            if (isBound()) {
                std::free(*payload.boundText);
                *payload.boundText = copy;
            } else {
                std::free(payload.text);
                payload.text = copy;
            }
            break;
        }
        case Type::Bool:
            if (isBound())
                *payload.boundBool = other.asBool();
            else
                payload.i = other.asBool() ? 1 : 0;
            break;
        case Type::Int:
        case Type::HexInt:
        case Type::Float: {
            // The bits are read from outside storage when the source is bound, and from the
            // payload otherwise.
            uint32_t bits = other.isBound() ? *other.payload.boundUnsigned : other.payload.u;
            if (isBound())
                *payload.boundUnsigned = bits;
            else
                payload.u = bits;
            break;
        }
        case Type::Double: {
            double value = other.isBound() ? *other.payload.boundDouble : other.payload.d;
            if (isBound())
                *payload.boundDouble = value;
            else
                payload.d = value;
            break;
        }
        case Type::Function:
            if (payload.function != other.payload.function) {
                if (payload.function) payload.function->releaseReference();
                payload.function = other.payload.function;
                payload.function->addReference();
            }
            break;
        case Type::Null:
            break;
        }
    } else {
        // A target that cannot change type is given the number converted to its own type. A bound
        // Int given Double 2.9 stores 2. Strings, objects and functions cannot be converted and
        // only print a message.
        switch (sourceType) {
        case Type::Bool:
        case Type::Int:
            convertFromInt(other.asInt());
            break;
        case Type::HexInt:
            convertFromUnsigned(other.asUnsigned());
            break;
        case Type::Float:
            convertFromFloat(other.asFloat());
            break;
        case Type::Double:
            convertFromDouble(other.asDouble());
            break;
        default:
            std::printf("Unsupported type conversion\n");
            break;
        }
    }
    // Both paths add the source's sealed flag and never remove one the target already had.
    if (other.isSealed()) word |= SealedFlag;
    // The extra reference taken above is released only now, after every read of the source.
    if (kept) releaseBody(kept);
    return *this;
}

Variable& Variable::assignTemporary(Variable& source) {
    // A bound or vector target (whose members may be bound) must receive the value through
    // assign(); so must a target whose type may not change.
    if (&source == this || (word & (FixedTypeFlag | ReadOnlyFlag | BoundFlag)) || source.isBound() ||
        isVector() || source.isStaticNull())
        return assign(source);
    uint32_t kept = source.type() == type() ? word & SealedFlag : 0;
    if (word) release();
    word = source.word | kept;
    payload = source.payload;
    // The source is left a plain null, so its destructor releases nothing.
    source.word = 0;
    source.payload.bits = 0;
    return *this;
}

// The two views need not be terminated. Their bytes are joined into one new text with a single
// allocation.
Variable Variable::joinedString(std::string_view first, std::string_view second) {
    Variable result;
    result.word = uint32_t(Type::String);
    char* text = static_cast<char*>(std::malloc(first.size() + second.size() + 1));
    // An empty view is skipped, because its data pointer may be null.
    if (!first.empty()) std::memcpy(text, first.data(), first.size());
    if (!second.empty()) std::memcpy(text + first.size(), second.data(), second.size());
    text[first.size() + second.size()] = 0;
    result.payload.text = text;
    return result;
}

// Stores into the value's current type without changing it. Non-number types return false and are
// left as they were.
bool Variable::convertFromInt(int32_t value) {
    if (word & ReadOnlyFlag) return false;
    bool bound = isBound();
    switch (type()) {
    case Type::Bool:
        store(bound, payload.boundBool, payload.i, value != 0);
        return true;
    case Type::Int:
    case Type::HexInt:
        // Int and HexInt share the same 32-bit bits, so both are stored through boundInt.
        store(bound, payload.boundInt, payload.i, value);
        return true;
    case Type::Float:
        // Large ints round to float: 16777217 becomes 16777216.0f.
        store(bound, payload.boundFloat, payload.f, float(value));
        return true;
    case Type::Double:
        store(bound, payload.boundDouble, payload.d, value);
        return true;
    default:
        return false;
    }
}

// Float and Double targets keep the unsigned value, so 4294967295 stays positive. Every other type
// reinterprets the bits, so an Int target gets -1.
bool Variable::convertFromUnsigned(uint32_t value) {
    if (word & ReadOnlyFlag) return false;
    bool bound = isBound();
    switch (type()) {
    case Type::Float:
        store(bound, payload.boundFloat, payload.f, float(value));
        return true;
    case Type::Double:
        store(bound, payload.boundDouble, payload.d, value);
        return true;
    default:
        return convertFromInt(int32_t(value));
    }
}

bool Variable::convertFromDouble(double value) {
    if (word & ReadOnlyFlag) return false;
    bool bound = isBound();
    switch (type()) {
    case Type::Bool:
        // NaN compares unequal to 0, so a Bool target gets true.
        return convertFromInt(value != 0);
    case Type::Int:
        return convertFromInt(truncateToInt(value));
    case Type::HexInt:
        // Goes through 64-bit truncation, so -1.0 stores the bits 0xFFFFFFFF.
        return convertFromInt(int32_t(truncateToUnsigned(value)));
    case Type::Float:
        store(bound, payload.boundFloat, payload.f, float(value));
        return true;
    case Type::Double:
        store(bound, payload.boundDouble, payload.d, value);
        return true;
    default:
        return false;
    }
}

// Every float widens to a double exactly, so this adds no rounding of its own.
bool Variable::convertFromFloat(float value) { return convertFromDouble(value); }

Variable& Variable::setBool(bool value) {
    // If setType fails, convertFromInt still converts into the present type: a fixed-type Float
    // target given true holds 1.0. A read-only target is left unchanged.
    setType(Type::Bool);
    convertFromInt(value ? 1 : 0);
    return *this;
}

Variable& Variable::setInt(int32_t value) {
    setType(Type::Int);
    convertFromInt(value);
    return *this;
}

Variable& Variable::setUnsigned(uint32_t value) {
    setType(Type::HexInt);
    convertFromUnsigned(value);
    return *this;
}

Variable& Variable::setFloatConverted(float value) {
    setType(Type::Float);
    convertFromFloat(value);
    return *this;
}

Variable& Variable::setDouble(double value) {
    setType(Type::Double);
    convertFromDouble(value);
    return *this;
}

Variable& Variable::setString(const char* text) { return setString(text, text ? std::strlen(text) : 0); }

Variable& Variable::setString(const char* text, size_t length) {
    if ((word & ReadOnlyFlag) || !setType(Type::String)) return *this;
    // A null text is stored as "" and its length is ignored.
    char* copy = duplicateText(text ? text : "", text ? length : 0);
    if (isBound()) {
        std::free(*payload.boundText);
        *payload.boundText = copy;
    } else {
        std::free(payload.text);
        payload.text = copy;
    }
    return *this;
}

Variable& Variable::setFunction(Function* function) {
    if (!function || (word & ReadOnlyFlag) || !setType(Type::Function)) return *this;
    // The reference is added before the old one is released, so setting the function already held
    // cannot drop its count to zero in between.
    function->addReference();
    if (payload.function) payload.function->releaseReference();
    payload.function = function;
    return *this;
}

Variable& Variable::setVec2(float x, float y) {
    // Members 0 and 1 exist once setType has made the vector, and nothing is written if the type
    // cannot change.
    if (setType(Type::Vec2)) {
        getElement(0).setFloat(x);
        getElement(1).setFloat(y);
    }
    return *this;
}

Variable& Variable::setVec3(float x, float y, float z) {
    if (setType(Type::Vec3)) {
        getElement(0).setFloat(x);
        getElement(1).setFloat(y);
        getElement(2).setFloat(z);
    }
    return *this;
}

Variable& Variable::setVec4(float x, float y, float z, float w) {
    if (setType(Type::Vec4)) {
        getElement(0).setFloat(x);
        getElement(1).setFloat(y);
        getElement(2).setFloat(z);
        getElement(3).setFloat(w);
    }
    return *this;
}

// ---- members and elements ----

bool Variable::hasElement(unsigned key) const {
    // Arrays look up a key as an index. Objects and vectors look it up as a name id through the
    // slot table.
    if (isArray()) return key < payload.body->values.size();
    if (isObject() || isVector()) return payload.body->slotOf(key) >= 0;
    return false;
}

bool Variable::hasMember(const char* name) const {
    if (!name || !(isObject() || isVector())) return false;
    int id = VariableName::findId(name);
    // A negative id from findId means there is no such name, and so no such member.
    return id >= 0 && hasElement(unsigned(id));
}

Variable& Variable::getMember(const char* name) const {
    // A missing member yields the shared read-only null, which refuses writes.
    if (!name || !(isObject() || isVector())) return null();
    int id = VariableName::findId(name);
    return id >= 0 ? getElement(unsigned(id)) : null();
}

Variable& Variable::find(const char* dotted) const {
    // An empty path, a leading dot or a target that is not an object or vector finds nothing.
    if (!dotted || !*dotted || *dotted == '.' || !(isObject() || isVector())) return null();
    const Variable* value = this;
    const char* part = dotted;
    for (;;) {
        const char* rest;
        int id = VariableName::firstId(part, &rest, false);
        if (id < 0) return null();
        value = &value->getElement(unsigned(id));
        // The walk stops at the first missing part or at the end of the text. For "pos.x", rest
        // points at ".x" after the first part, and the next part is "x".
        if (value->isStaticNull() || !*rest) return const_cast<Variable&>(*value);
        part = rest + 1;
    }
}

Variable& Variable::getPath(const VariableName& path) const {
    if (!path.isValid()) return null();
    const Variable* value = this;
    for (int id : path.list()) {
        value = &value->getElement(unsigned(id));
        // A missing step returns the shared null, not a later part of the path.
        if (value->isStaticNull()) break;
    }
    return const_cast<Variable&>(*value);
}

Variable& Variable::getOrCreateElement(unsigned key) {
    // A null without flags becomes an object, as setType makes it.
    if (!word && key < VariableName::count()) {
        payload.body = newBody();
        word = uint32_t(Type::Object);
    }
    // An object whose slot table covers the id and whose lists have room: found or added here.
    if (type() == Type::Object) {
        Body& body = *payload.body;
        // An id outside the slot table, or a value that is not an object, takes the slower
        // addElement path.
        if (key < body.slots.size()) {
            uint8_t slot = body.slots[key];
            if (slot != Body::NoSlot) return body.values[slot];
            size_t count = body.values.size();
            // A member is added here only below MaxMembers and only if neither list would have to
            // grow. In every other case addElement decides.
            if (count < size_t(MaxMembers) && count < body.values.capacity() &&
                body.ids.size() < body.ids.capacity()) {
                // Both lists have room, so neither grows here.
                if (body.values.end() == body.values.begin() + body.values.capacity() ||
                    body.ids.end() == body.ids.begin() + body.ids.capacity())
                    __builtin_unreachable();
                // The new member's position is count, the size before the push, and that is what
                // the slot records.
                body.ids.push_back(int32_t(key));
                Variable& added = body.values.emplace_back();
                body.slots[key] = uint8_t(count);
                return added;
            }
        }
    }
    // Arrays, vectors, keys the slot table does not cover, and full lists all end up here.
    return addElement(key);
}

// Out of line, so that the common case above stays small.
[[gnu::noinline]] Variable& Variable::addElement(unsigned key) {
    if (isArray()) {
        std::vector<Variable>& values = payload.body->values;
        // Arrays grow to cover the index: key 5 on an empty array makes six null elements.
        if (key < values.size()) return values[key];
        if (key >= MaxArraySize) {
            std::printf("Script Error: Array index %u is out of range\n", key);
            return null();
        }
        values.resize(size_t(key) + 1);
        return values[key];
    }
    if (isObject() || isVector()) {
        int slot = payload.body->slotOf(key);
        if (slot >= 0) return payload.body->values[size_t(slot)];
    }
    // Only interned ids name members; anything else would grow the slot table without bound. An
    // id inside an object's slot table was interned when the table was made.
    bool known = isObject() && key < payload.body->slots.size();
    // A non-object value whose type may change is replaced here by an empty object, and its old
    // content is lost.
    if ((!known && key >= VariableName::count()) || !setType(Type::Object)) return null();
    Body& body = *payload.body;
    // Member positions are stored as bytes in the slot table, and MaxMembers bounds how many there
    // can be.
    if (body.values.size() >= size_t(MaxMembers)) {
        std::printf("Script Error: Too many members for %s\n", VariableName::getText(key));
        return null();
    }
    addMember(body, key);
    return body.values.back();
}

Variable& Variable::getOrCreateMember(const char* name) {
    if (isArray() || !name) return null();
    // Interning can add the name to the name table, so its id is always valid.
    return getOrCreateElement(unsigned(VariableName::intern(name)));
}

Variable& Variable::getOrCreatePath(const char* dotted) {
    if (!dotted || *dotted == '.' || isArray()) return null();
    Variable* value = this;
    const char* part = dotted;
    for (;;) {
        const char* rest;
        int id = VariableName::firstId(part, &rest, true);
        bool more = *rest == '.';
        if (value->isArray()) return null();
        // A sealed value refuses a missing middle part but still creates a missing last part. In a
        // sealed object, "a.b" with no a fails, while "c" is added.
        if (value->isSealed() && more && !value->hasElement(unsigned(id))) return null();
        value = &value->getOrCreateElement(unsigned(id));
        if (value->isStaticNull() || !more) return *value;
        part = rest + 1;
    }
}

Variable& Variable::resolve(const VariableName& path) {
    if (!path.isValid()) return null();
    Variable* value = this;
    for (int id : path.list()) {
        value =
            value->isSealed() ? &value->getElement(unsigned(id)) : &value->getOrCreateElement(unsigned(id));
        if (value->isStaticNull()) break;
    }
    return *value;
}

void Variable::removeElement(unsigned key) {
    // Read-only and bound values keep their elements.
    if (word & (ReadOnlyFlag | BoundFlag)) return;
    if (isArray()) {
        std::vector<Variable>& values = payload.body->values;
        // An array shifts every later element down one place by swaps, so order is kept. Removing
        // index 0 from [a,b,c] leaves [b,c].
        if (key >= values.size()) return;
        for (size_t i = key; i + 1 < values.size(); ++i) values[i].swap(values[i + 1]);
        values.pop_back();
        return;
    }
    // Objects with a fixed type keep their members.
    if (!isObject() || (word & FixedTypeFlag)) return;
    Body& body = *payload.body;
    int slot = body.slotOf(key);
    if (slot < 0) return;
    // The slot is cleared first, so removing the last member leaves no stale entry.
    body.slots[key] = Body::NoSlot;
    size_t last = body.values.size() - 1;
    if (size_t(slot) != last) {
        // The last member takes the freed slot.
        body.values[size_t(slot)].swap(body.values[last]);
        body.ids[size_t(slot)] = body.ids[last];
        // With ids [4,9,2], removing id 4 moves id 2 into position 0 and sets slots[2] to 0, which
        // leaves ids [2,9].
        body.slots[size_t(body.ids[last])] = uint8_t(slot);
    }
    body.ids.pop_back();
    body.values.pop_back();
}

void Variable::removeMember(const char* name) {
    if (!name) return;
    int id = VariableName::findId(name);
    if (id >= 0) removeElement(unsigned(id));
}

// ---- objects and arrays ----

bool Variable::makeObject() {
    // A non-empty array becomes an object with members named "0", "1" and so on, in index order,
    // so [a,b] gives {"0":a,"1":b}. An empty array goes through setType.
    if (isArray() && !payload.body->values.empty() && !(word & (FixedTypeFlag | ReadOnlyFlag))) {
        Variable object;
        object.setType(Type::Object);
        const std::vector<Variable>& values = payload.body->values;
        size_t count = values.size();
        if (count > size_t(MaxMembers)) {
            std::printf("Script Error: Too many members for an object of %zu elements\n", count);
            // Elements past MaxMembers are not copied.
            count = MaxMembers;
        }
        for (size_t i = 0; i < count; ++i)
            object.getOrCreateMember(std::to_string(i).c_str()).assign(values[i]);
        // swap exchanges the words as well, so the old flags are put back on top of the new type.
        uint32_t kept = word & ~TypeMask;
        swap(object);
        word = (word & TypeMask) | kept;
        return true;
    }
    return setType(Type::Object);
}

bool Variable::setArraySize(unsigned count) {
    // A non-empty object becomes an array of its values in slot order, and the names are dropped.
    if (isObject() && !payload.body->values.empty() && !(word & (FixedTypeFlag | ReadOnlyFlag))) {
        Variable array;
        array.setType(Type::Array);
        for (const Variable& value : payload.body->values) array.payload.body->values.emplace_back(value);
        uint32_t kept = word & ~TypeMask;
        swap(array);
        word = (word & TypeMask) | kept;
    }
    if (!setType(Type::Array)) return false;
    if (count > MaxArraySize) {
        std::printf("Script Error: Array size %u is too large\n", count);
        count = MaxArraySize;
    }
    // The array only grows. A count below the present size keeps every element.
    if (payload.body->values.size() < count) payload.body->values.resize(count);
    return true;
}

bool Variable::append(const Variable& value) {
    if (!isArray() || (word & ReadOnlyFlag)) return false;
    std::vector<Variable>& values = payload.body->values;
    if (values.size() >= MaxArraySize) {
        std::printf("Script Error: Array size %zu is too large\n", values.size() + 1);
        return false;
    }
    // value may live inside this array: copy it before the array grows.
    Variable copy(value);
    values.emplace_back();
    // The copy is swapped into the new last element, so it is not copied a second time.
    values.back().swap(copy);
    return true;
}

namespace {

Variable deepCopy(const Variable& source, int depth, int nesting) {
    // depth counts the levels that are copied. At 0, at MaxNesting, or for any value other than an
    // object or array, the source is returned through the copy constructor, so its bodies are
    // shared. A negative depth never reaches 0 and copies down to MaxNesting.
    if (depth == 0 || nesting >= MaxNesting || !(source.isObject() || source.isArray())) return source;
    Variable result;
    result.setType(source.type());
    Body& target = *result.body();
    const Body& from = *source.body();
    target.values.reserve(from.values.size());
    for (size_t i = 0; i < from.values.size(); ++i) {
        // Objects keep each member's id, and arrays keep element order.
        if (source.isObject())
            addMember(target, unsigned(from.ids[i]));
        else
            target.values.emplace_back();
        Variable element = deepCopy(from.values[i], depth - 1, nesting + 1);
        target.values.back().swap(element);
    }
    return result;
}

} // namespace

Variable Variable::copy(const Variable& source, int depth) { return deepCopy(source, depth, 0); }

// ---- binding ----

bool Variable::bindNumber(Type boundType, void* storage, int options) {
    // unbind pulls any earlier outside value back in, but it also fixes the type, so rebinding a
    // once-bound value to another type fails at setType below.
    unbind();
    // The content is read in all three forms before setType clears the payload.
    double content = asDouble();
    uint32_t unsignedContent = asUnsigned();
    int32_t intContent = asInt();
    if (!setType(boundType)) return false;
    payload.bits = 0;
    // Every bound pointer shares the payload, so one store serves each numeric storage type.
    payload.boundInt = static_cast<int32_t*>(storage);
    word |= BoundFlag | ((options & BindReadOnly) ? ReadOnlyFlag : 0);
    // Without BindWriteCurrent, the outside storage's present value becomes the variable's value.
    if (options & BindWriteCurrent) {
        switch (boundType) {
        case Type::Int:
            *payload.boundInt = intContent;
            break;
        case Type::HexInt:
            *payload.boundUnsigned = unsignedContent;
            break;
        case Type::Float:
            *payload.boundFloat = float(content);
            break;
        case Type::Double:
            *payload.boundDouble = content;
            break;
        default:
            break;
        }
    }
    return true;
}

bool Variable::bindBool(bool* storage, int options) {
    unbind();
    // toBool makes any object, vector or array write true.
    bool content = toBool();
    if (!setType(Type::Bool)) return false;
    payload.bits = 0;
    payload.boundBool = storage;
    word |= BoundFlag | ((options & BindReadOnly) ? ReadOnlyFlag : 0);
    if (options & BindWriteCurrent) *storage = content;
    return true;
}

bool Variable::bindInt(int32_t* storage, int options) { return bindNumber(Type::Int, storage, options); }
bool Variable::bindUnsigned(uint32_t* storage, int options) {
    return bindNumber(Type::HexInt, storage, options);
}
bool Variable::bindDouble(double* storage, int options) { return bindNumber(Type::Double, storage, options); }

bool Variable::bindString(char** storage, int options) {
    unbind();
    if (!setType(Type::String)) return false;
    // The variable's own text is taken out before the payload is overwritten. It either moves into
    // the storage or is freed below.
    char* own = payload.text;
    payload.bits = 0;
    payload.boundText = storage;
    word |= BoundFlag | ((options & BindReadOnly) ? ReadOnlyFlag : 0);
    if (options & BindWriteCurrent) {
        // The storage owns the text from now on.
        std::free(*storage);
        *storage = own ? own : duplicateText("", 0);
    } else {
        std::free(own);
    }
    return true;
}

bool Variable::bindVector(Type vectorType, float* storage, int options) {
    unbind();
    if (!setType(vectorType)) return false;
    Body& body = *payload.body;
    // storage must hold one float per member, 2 to 4. Member i is bound to storage[i], and a
    // failure leaves the members before it bound.
    for (unsigned i = 0; i < body.values.size(); ++i) {
        Variable& member = getElement(i);
        if (!member.bindFloat(storage + i, options)) return false;
    }
    return true;
}

void Variable::unbind() {
    if (!isBound()) return;
    switch (type()) {
    case Type::Bool:
        payload.i = *payload.boundBool ? 1 : 0;
        break;
    case Type::Int:
    case Type::HexInt:
    case Type::Float:
        payload.u = *payload.boundUnsigned;
        break;
    case Type::Double:
        payload.d = *payload.boundDouble;
        break;
    case Type::String: {
        const char* text = *payload.boundText;
        // The outside text is duplicated, so the storage keeps its own text and the variable owns
        // the copy.
        payload.text = text ? duplicateText(text, std::strlen(text)) : nullptr;
        break;
    }
    default:
        payload.bits = 0;
        break;
    }
    // The type becomes fixed after unbinding, and a read-only flag set by the binding stays.
    word = (word & ~BoundFlag) | FixedTypeFlag;
}

// ---- locate ----

namespace {

bool sameThing(const Variable& a, const Variable& b) {
    if (a.type() != b.type()) return false;
    // This matches identity, not equal content: the same body or the same function. Any other type
    // never matches.
    if (a.isObject() || a.isArray()) return a.body() == b.body();
    return a.isFunction() && a.getFunction() == b.getFunction();
}

// Searches depth first in iteration order and stops at the first match. path holds the keys to the
// member being looked at, and each key is popped again after a miss.
bool locateIn(const Variable& value, const Variable& target, int depth, int nesting, std::vector<int>& path) {
    for (auto it = value.begin(); it != value.end(); ++it) {
        const Variable& member = it.value();
        path.push_back(int(it.key()));
        if (sameThing(member, target)) return true;
        if ((member.isObject() || member.isArray()) && depth > 0 && nesting < MaxNesting &&
            locateIn(member, target, depth - 1, nesting + 1, path))
            return true;
        // Nothing under this key matched, so its key leaves the path before the next member is
        // tried.
        path.pop_back();
    }
    return false;
}

} // namespace

VariableName VariableName::locate(const Variable& value, const Variable& target, int depth) {
    VariableName name;
    // An empty name means the target is not a container or function, or it was not found.
    if (!(target.isObject() || target.isArray() || target.isFunction())) return name;
    if (!(value.isObject() || value.isArray())) return name;
    std::vector<int> path;
    // A depth of 0 checks only the value's direct members. Each extra level of depth lets the
    // search go one container deeper.
    if (locateIn(value, target, depth, 0, path))
        for (int id : path) name.append(id);
    return name;
}

} // namespace script
