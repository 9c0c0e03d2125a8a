// The particle type registry: the four families, their types and properties.
#include "lumtar/particles/definition.h"

#include "lumtar/particles/affector.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/renderdata.h"

#include <deque>
#include <mutex>
#include <type_traits>

namespace particle {

namespace {

// One deque per family; a deque's emplace_back never moves existing elements, so the Definition
// pointers kept in the registry and in parent stay valid as more are added.
template <typename T> std::deque<Definition<T>>& definitions() {
    static std::deque<Definition<T>> all; // the registry points into it; it lives for the process
    return all;
}

// ---- Properties bound to fields ------------------------------------------------------------

template <typename> struct FieldOf;
// Splits a pointer to data member into its class and field type; only this specialisation exists,
// so any other template argument fails to compile.
template <typename C, typename T> struct FieldOf<T C::*> {
    using Class = C;
    using Type = T;
};

// Maps a field's C++ type to its property kind; any type not listed is taken as a gradient.
template <typename T> constexpr PropertyKind kindOf() {
    if constexpr (std::is_same_v<T, Value>)
        return PropertyKind::Value;
    else if constexpr (std::is_same_v<T, int32_t>)
        return PropertyKind::Int;
    else if constexpr (std::is_same_v<T, float>)
        return PropertyKind::Float;
    else if constexpr (std::is_same_v<T, bool>)
        return PropertyKind::Bool;
    else if constexpr (std::is_same_v<T, vec3>)
        return PropertyKind::Vec3;
    else if constexpr (std::is_same_v<T, std::string>)
        return PropertyKind::Resource;
    else
        return PropertyKind::Gradient;
}

// One setter per member pointer: casts the object to the field's class, which the object must
// really be, and converts the script variable according to the field's type.
template <auto Field> void setField(const Property& property, Object& object, const script::Variable& v) {
    using C = typename FieldOf<decltype(Field)>::Class;
    using T = typename FieldOf<decltype(Field)>::Type;
    T& field = static_cast<C&>(object).*Field;
    if constexpr (std::is_same_v<T, Value>) {
        field = readValue(v);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        // Numbers are stored as is even for enum properties, so an enum can be set by index or by
        // name.
        if (property.kind != PropertyKind::Enum || v.isNumber()) {
            field = v.toInt();
        } else {
            // The index of the first name equal to the text; 0 when none is.
            field = 0;
            const char* text = v.getString();
            for (size_t i = 0; text && i < property.enumNames.size(); ++i)
                if (property.enumNames[i] == text) {
                    field = int32_t(i);
                    break;
                }
        }
    } else if constexpr (std::is_same_v<T, float>) {
        field = v.toFloat();
    } else if constexpr (std::is_same_v<T, bool>) {
        field = v.toBool();
    } else if constexpr (std::is_same_v<T, vec3>) {
        // The three floats are written starting at x, relying on y and z following it.
        v.toFloats(&field.x, 3);
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Non-string variables and null text both store an empty string.
        const char* text = v.isString() ? v.getString() : nullptr;
        field = text ? text : "";
    } else {
        field = readGradient(v);
    }
}

// Mirror of setField: converts the field back into a script variable by the same type cases.
template <auto Field> script::Variable getField(const Property& property, const Object& object) {
    using C = typename FieldOf<decltype(Field)>::Class;
    using T = typename FieldOf<decltype(Field)>::Type;
    const T& field = static_cast<const C&>(object).*Field;
    script::Variable v;
    if constexpr (std::is_same_v<T, Value>) {
        v = writeValue(field);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        // An enum value in range reads back as its name; one out of range reads back as the plain
        // number, so whatever setField stored is still visible.
        if (property.kind == PropertyKind::Enum && field >= 0 && size_t(field) < property.enumNames.size())
            v.setString(property.enumNames[size_t(field)].c_str());
        else
            v.setInt(field);
    } else if constexpr (std::is_same_v<T, float>) {
        v.setFloat(field);
    } else if constexpr (std::is_same_v<T, bool>) {
        v.setBool(field);
    } else if constexpr (std::is_same_v<T, vec3>) {
        v.setVec3(field.x, field.y, field.z);
    } else if constexpr (std::is_same_v<T, std::string>) {
        v.setString(field.c_str());
    } else {
        v = writeGradient(field);
    }
    return v;
}

// Builds a Property bound to the field; a non-empty list of names makes it an Enum rather than the
// kind of its type, and the same name serves as both the script variable name and the text.
template <auto Field> Property property(const char* name, std::vector<std::string> enumNames = {}) {
    using T = typename FieldOf<decltype(Field)>::Type;
    PropertyKind kind = enumNames.empty() ? kindOf<T>() : PropertyKind::Enum;
    return Property{script::VariableName(name), name, kind, &setField<Field>, &getField<Field>,
                    std::move(enumNames)};
}

// The resource names of render data are read back through their virtual getters.
script::Variable getMaterial(const Property&, const Object& object) {
    // Reads through RenderData's virtual getter instead of the field, so a subclass's override is
    // what gets reported; a null result becomes an empty string.
    const char* text = static_cast<const RenderData&>(object).getMaterial();
    script::Variable v;
    v.setString(text ? text : "");
    return v;
}

// Same as getMaterial, for the mesh name of an instance renderer.
script::Variable getMesh(const Property&, const Object& object) {
    const char* text = static_cast<const RenderData&>(object).getMesh();
    script::Variable v;
    v.setString(text ? text : "");
    return v;
}

// Appends a definition to its family's deque and, unless registered is false, records its address
// in that family's registry under name; the returned reference lets later definitions name it as
// parent.
template <typename T>
Definition<T>& define(const char* name, Definition<T>* parent, T* (*factory)(),
                      std::vector<Property> properties, bool registered = true) {
    Definition<T>& d = definitions<T>().emplace_back();
    d.name = name;
    d.parent = parent;
    d.factory = factory;
    d.properties = std::move(properties);
    if (registered) registry<T>()[name] = &d;
    return d;
}

// Factories are plain function pointers: make creates a new C returned as its base, makeEvent an
// Event of the given kind.
template <typename C, typename Base> Base* make() { return new C(); }
template <int Kind> Event* makeEvent() { return new Event(Kind); }

// Each parent is defined before any child that takes its address, since define needs the pointer
// at once.
void registerAll() {
    // Events: an unnamed root holds the properties every event has.
    Definition<Event>& root =
        define<Event>(nullptr, nullptr, nullptr,
                      {property<&Event::enabled>("enabled"),
                       property<&Event::effect>("effect", {"Trigger", "Enable", "Disable", "Toggle"})},
                      false);
    // Every concrete event type names the unregistered root as parent; the root is not in the
    // registry, so its name can be null.
    define<Event>("Timer", &root, &makeEvent<Event::Timer>,
                  {property<&Event::time>("time"), property<&Event::once>("once")});
    define<Event>("Spawn", &root, &makeEvent<Event::Spawn>, {});
    define<Event>("Death", &root, &makeEvent<Event::Death>, {});

    // Emitters.
    Definition<Emitter>& emitter = define<Emitter>(
        "Emitter", nullptr, nullptr,
        {property<&Emitter::start>("start"), property<&Emitter::limit>("limit"),
         property<&Emitter::count>("count"), property<&Emitter::inheritVelocity>("inheritVelocity"),
         property<&Emitter::rate>("rate"), property<&Emitter::scale>("scale"),
         property<&Emitter::life>("life"), property<&Emitter::mass>("mass"),
         property<&Emitter::colour>("colour")});
    // Kept as a reference because SphereEmitter names PointEmitter, not Emitter, as its parent.
    Definition<Emitter>& point = define<Emitter>(
        "PointEmitter", &emitter, &make<PointEmitter, Emitter>,
        {property<&PointEmitter::cone>("cone"), property<&PointEmitter::velocity>("velocity")});
    define<Emitter>("SphereEmitter", &point, &make<SphereEmitter, Emitter>,
                    {property<&SphereEmitter::radius>("radius")});
    define<Emitter>("SphereSurfaceEmitter", &emitter, &make<SphereSurfaceEmitter, Emitter>,
                    {property<&SphereSurfaceEmitter::radius>("radius"),
                     property<&SphereSurfaceEmitter::velocity>("velocity")});
    define<Emitter>("BoxEmitter", &emitter, &make<BoxEmitter, Emitter>,
                    {property<&BoxEmitter::size>("size"), property<&BoxEmitter::velocityX>("velocity.x"),
                     property<&BoxEmitter::velocityY>("velocity.y"),
                     property<&BoxEmitter::velocityZ>("velocity.z")});
    define<Emitter>("RingEmitter", &emitter, &make<RingEmitter, Emitter>,
                    {property<&RingEmitter::sequence>("sequence"), property<&RingEmitter::radius>("radius"),
                     property<&RingEmitter::angle>("angle"), property<&RingEmitter::tangent>("tangent"),
                     property<&RingEmitter::velocity>("velocity")});

    // Affectors: no "Affector" definition is ever registered, so affector types have no parent
    // and their enable flag is not a property.
    Definition<Affector>* none = findDefinition<Affector>("Affector");
    // Every affector type gets the same parent, none.
    define<Affector>("LinearForce", none, &make<LinearForce, Affector>,
                     {property<&LinearForce::forceX>("force.x"), property<&LinearForce::forceY>("force.y"),
                      property<&LinearForce::forceZ>("force.z")});
    define<Affector>("SetVelocity", none, &make<SetVelocity, Affector>,
                     {property<&SetVelocity::velocityX>("velocity.x"),
                      property<&SetVelocity::velocityY>("velocity.y"),
                      property<&SetVelocity::velocityZ>("velocity.z")});
    define<Affector>("DragForce", none, &make<DragForce, Affector>, {property<&DragForce::amount>("amount")});
    define<Affector>("Vortex", none, &make<Vortex, Affector>,
                     {property<&Vortex::rotation>("rotation"), property<&Vortex::centre>("centre"),
                      property<&Vortex::axis>("axis")});
    define<Affector>("Attractor", none, &make<Attractor, Affector>,
                     {property<&Attractor::strength>("strength"), property<&Attractor::centre>("centre")});
    define<Affector>("UniformScale", none, &make<UniformScale, Affector>,
                     {property<&UniformScale::scale>("scale")});
    define<Affector>("Rotator2D", none, &make<Rotator2D, Affector>, {property<&Rotator2D::amount>("amount")});
    define<Affector>("Rotator3D", none, &make<Rotator3D, Affector>,
                     {property<&Rotator3D::amount>("amount"), property<&Rotator3D::axis>("axis"),
                      property<&Rotator3D::local>("local")});
    define<Affector>("SetDirection", none, &make<SetDirection, Affector>,
                     {property<&SetDirection::directionX>("direction.x"),
                      property<&SetDirection::directionY>("direction.y"),
                      property<&SetDirection::directionZ>("direction.z")});
    define<Affector>("OrientToVelocity", none, &make<OrientToVelocity, Affector>, {});
    define<Affector>("Colourise", none, &make<Colourise, Affector>, {property<&Colourise::colour>("colour")});

    // Render data.
    Property material = property<&RenderData::material>("material");
    // Writes still go to the field through setField; only reads are replaced, to go through the
    // virtual getter.
    material.get = &getMaterial;
    // RenderData itself has a null factory and holds the material property shared by the renderer
    // types below.
    Definition<RenderData>& renderData = define<RenderData>("RenderData", nullptr, nullptr, {material});
    define<RenderData>("SpriteRendererQuads", &renderData, &make<SpriteRendererQuads, RenderData>, {});
    define<RenderData>("SpriteRenderer", &renderData, &make<SpriteRenderer, RenderData>, {});
    define<RenderData>("QuadRenderer", &renderData, &make<QuadRenderer, RenderData>, {});
    Property mesh = property<&InstanceRenderer::mesh>("mesh");
    // As with material, the mesh property reads through the virtual getter and writes the field.
    mesh.get = &getMesh;
    define<RenderData>("InstanceRenderer", &renderData, &make<InstanceRenderer, RenderData>, {mesh});
    define<RenderData>("RibbonRenderer", &renderData, &make<RibbonRenderer, RenderData>, {});
}

} // namespace

// Each family's registry is a function-local static, built on its first call and constructed with
// 8; the four specialisations are identical apart from the family.
template <> lumtar::HashMap<Definition<Event>*>& registry<Event>() {
    static lumtar::HashMap<Definition<Event>*> map(8);
    return map;
}
template <> lumtar::HashMap<Definition<Emitter>*>& registry<Emitter>() {
    static lumtar::HashMap<Definition<Emitter>*> map(8);
    return map;
}
template <> lumtar::HashMap<Definition<Affector>*>& registry<Affector>() {
    static lumtar::HashMap<Definition<Affector>*> map(8);
    return map;
}
template <> lumtar::HashMap<Definition<RenderData>*>& registry<RenderData>() {
    static lumtar::HashMap<Definition<RenderData>*> map(8);
    return map;
}

void registerTypes() {
    // call_once runs registerAll exactly once even if several threads call at the same time; every
    // other caller waits until it has finished.
    static std::once_flag once;
    std::call_once(once, registerAll);
}

} // namespace particle
