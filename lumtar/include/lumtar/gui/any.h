#pragma once
// gui::Any holds one value of any copyable type for the GUI's data-driven widgets: the columns of
// list and table rows, the values of tree nodes and whatever item data the editors hang on them.
// It owns its value, copies it deeply, tells its type and compares two values of the same type.
//
// A value is asked for by its exact type: an Any holding the int 3 is no unsigned int and does
// not equal an Any holding the unsigned 3. A text (const char*) is stored as a lumtar::String.
//
//     gui::Any row = std::vector<gui::Any>{"Earth", 3u};
//     if (auto* columns = row.cast<std::vector<gui::Any>>()) ...
//     unsigned index = (*columns)[1].getValue(0u);

#include "lumtar/core/string.h"

#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace gui {

// How an Any compares two held values of type T: with T's operator== unless a specialisation says
// otherwise. A type held in an Any must have one or the other.
template <typename T> struct AnyTraits {
    static bool equals(const T& a, const T& b) { return a == b; }
};

// A null and an empty text are one value.
template <> struct AnyTraits<lumtar::String> {
    static bool equals(const lumtar::String& a, const lumtar::String& b) {
        return std::strcmp(a.empty() ? "" : a.text(), b.empty() ? "" : b.text()) == 0;
    }
};

class Any {
public:
    class AnyValue {
    public:
        // A new holder with a copy of the value.
        virtual AnyValue* clone() const = 0;
        virtual const std::type_info& type() const = 0;
        virtual ~AnyValue() = default;
        // True when the other Any holds a value of the same type that equals this one.
        virtual bool equals(const Any& other) const = 0;
    };

    template <typename T> class AnyValueT final : public AnyValue {
    public:
        explicit AnyValueT(const T& value) : value(value) {}
        AnyValue* clone() const override { return new AnyValueT(value); }
        const std::type_info& type() const override { return typeid(T); }
        bool equals(const Any& other) const override {
            const T* theirs = other.cast<T>();
            return theirs && AnyTraits<T>::equals(value, *theirs);
        }
        T value;
    };

    Any() = default;
    Any(const char* text) : holder(new AnyValueT<lumtar::String>(lumtar::String(text))) {}
    template <typename T>
    requires(!std::is_same_v<std::decay_t<T>, Any> && !std::is_convertible_v<const T&, const char*>)
        Any(const T& value)
        : holder(new AnyValueT<T>(value)) {}

    Any(const Any& other) : holder(other.holder ? other.holder->clone() : nullptr) {}
    Any(Any&& other) noexcept : holder(std::exchange(other.holder, nullptr)) {}
    // The copy is made before the old value goes, so an Any may be given a part of its own value.
    Any& operator=(const Any& other) {
        if (this != &other) {
            AnyValue* copy = other.holder ? other.holder->clone() : nullptr;
            delete holder;
            holder = copy;
        }
        return *this;
    }
    Any& operator=(Any&& other) noexcept {
        if (this != &other) {
            AnyValue* taken = std::exchange(other.holder, nullptr);
            delete holder;
            holder = taken;
        }
        return *this;
    }
    ~Any() { delete holder; }

    bool empty() const { return holder == nullptr; }
    // The held type; typeid(void) when empty.
    const std::type_info& type() const { return holder ? holder->type() : typeid(void); }
    const AnyValue* getHolder() const { return holder; }

    // The held value when it is a T, else null (also when empty).
    template <typename T> T* cast() {
        return holder && holder->type() == typeid(T) ? &static_cast<AnyValueT<T>*>(holder)->value : nullptr;
    }
    template <typename T> const T* cast() const { return const_cast<Any*>(this)->cast<T>(); }

    // The held value when it is a T, else the fallback itself (a temporary fallback lives only
    // until the end of the caller's expression).
    template <typename T> T& getValue(T& fallback) {
        T* value = cast<T>();
        return value ? *value : fallback;
    }
    template <typename T> const T& getValue(const T& fallback) const {
        const T* value = cast<T>();
        return value ? *value : fallback;
    }

    // Values of the same type compare by their type's equality; a value never equals an empty Any
    // or a value of another type. Two empty Anys are equal, so vectors holding empty elements
    // compare element by element as expected.
    bool operator==(const Any& other) const { return holder ? holder->equals(other) : !other.holder; }

private:
    AnyValue* holder = nullptr;
};

} // namespace gui
