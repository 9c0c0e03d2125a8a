#pragma once
// The engine's own run-time type test. Every class of a family that needs downcasts (widgets,
// game objects) answers isType(id): true for its own class's id and, through its parent's
// isType, for every ancestor's. cast<T> turns that answer into a checked downcast that yields
// null when the object is not a T, without the language's dynamic_cast.
//
// A class answers for itself, then asks its parent:
//     bool isType(uint32_t id) const override { return id == lumtar::typeId<Button>() || Label::isType(id); }
// and callers test and convert in one step:
//     if (Button* button = cast<Button>(widget)) ...

#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace lumtar {

// A class's 32-bit type id: the standard library's hash of its type name, computed once.
template <typename T> uint32_t typeId() {
    static const uint32_t id = uint32_t(typeid(T).hash_code());
    return id;
}

} // namespace lumtar

// The object as a T when its isType answers true for T's id; null otherwise or for null.
template <typename T, typename U> std::conditional_t<std::is_const_v<U>, const T, T>* cast(U* object) {
    if (!object) return nullptr;
    if (!object->isType(lumtar::typeId<T>())) return nullptr;
    return static_cast<std::conditional_t<std::is_const_v<U>, const T, T>*>(object);
}
