#pragma once
// The registry of particle object types and their named, typed properties.
//
// Every concrete particle type is registered once under its text name in the registry of its
// family (events, emitters, affectors, render data) with a factory and an ordered list of
// properties that read and write the object's fields from and to script values. The particle
// file reader, the file writer and the editor's property panels all speak this vocabulary: a
// type's name is the "type" member of a description, its properties are the other members.

#include "lumtar/core/hashmap.h"
#include "lumtar/script/variable.h"

#include <string>
#include <vector>

namespace particle {

class Object;
class Event;
class Emitter;
class Affector;
class RenderData;

enum class PropertyKind : int32_t {
    Value = 0, // particle::Value
    Int = 1,
    Float = 2,
    Bool = 3,
    Vec3 = 4,
    Resource = 5, // a resource name (text)
    Enum = 6,     // an index into the property's enum names
    Gradient = 7, // particle::Gradient
};

struct Property {
    script::VariableName name; // "velocity.x" is the path velocity, x
    std::string text;          // the dotted name as written
    PropertyKind kind;
    void (*set)(const Property& property, Object& object, const script::Variable& value);
    script::Variable (*get)(const Property& property, const Object& object);
    std::vector<std::string> enumNames;
};

template <typename T> class Definition {
public:
    std::vector<Property> properties; // own properties, in registration order
    Definition* parent = nullptr;     // whose properties follow the own ones
    const char* name = nullptr;
    T* (*factory)() = nullptr; // null for types that cannot be created

    // Applies every property found in the description (own ones, then each parent's in turn);
    // absent members keep the factory's defaults.
    void setProperties(T& object, const script::Variable& description) const {
        for (const Definition* d = this; d; d = d->parent)
            for (const Property& p : d->properties) {
                const script::Variable& value = description.getPath(p.name);
                if (!value.isNull()) p.set(p, object, value);
            }
    }

    // Calls f(property) for every property, own ones first, then each parent's in turn.
    template <typename F> void forEachProperty(F&& f) const {
        for (const Definition* d = this; d; d = d->parent)
            for (const Property& p : d->properties) f(p);
    }
};

// The registry of one family (Event, Emitter, Affector or RenderData); empty until
// registerTypes.
template <typename T> lumtar::HashMap<Definition<T>*>& registry();
template <> lumtar::HashMap<Definition<Event>*>& registry<Event>();
template <> lumtar::HashMap<Definition<Emitter>*>& registry<Emitter>();
template <> lumtar::HashMap<Definition<Affector>*>& registry<Affector>();
template <> lumtar::HashMap<Definition<RenderData>*>& registry<RenderData>();

// Fills the registries once; later calls (from any thread) return at once.
void registerTypes();

// The registered definition of a type name in T's family, or null.
template <typename T> Definition<T>* findDefinition(const char* name) {
    if (!name) return nullptr;
    Definition<T>* none = nullptr;
    return registry<T>().get(name, none);
}

} // namespace particle
