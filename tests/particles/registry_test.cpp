/*
 * Checks the particle type registry: the property lists each registered type exposes, lookups by
 * name and the factories they hold, repeat registration, and how properties turn script values
 * into object fields and back. The Registry fixture calls registerTypes before every test, so each
 * test finds every type. A helper turns a type's properties into their text names, in the order
 * forEachProperty visits them.
 */
#include "lumtar/particles/definition.h"
#include "fixture.h"

#include <gtest/gtest.h>

using namespace particle;

namespace {

// Looks the name up in the registry for base T, so an unknown name and a type without properties,
// such as OrientToVelocity, both give an empty list.
template <typename T> std::vector<std::string> propertyNames(const char* type) {
    std::vector<std::string> names;
    Definition<T>* d = findDefinition<T>(type);
    if (d) d->forEachProperty([&](const Property& p) { names.push_back(p.text); });
    return names;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override { registerTypes(); }
};

} // namespace

TEST_F(Registry, PropertyListsInOrder) {
    using Names = std::vector<std::string>;
    // Each emitter list ends with the same run from start to colour, after the type's own
    // properties. BoxEmitter lists its velocity as three separate components rather than one
    // vector.
    EXPECT_EQ(propertyNames<Emitter>("SphereEmitter"),
              (Names{"radius", "cone", "velocity", "start", "limit", "count", "inheritVelocity", "rate",
                     "scale", "life", "mass", "colour"}));
    EXPECT_EQ(propertyNames<Emitter>("BoxEmitter"),
              (Names{"size", "velocity.x", "velocity.y", "velocity.z", "start", "limit", "count",
                     "inheritVelocity", "rate", "scale", "life", "mass", "colour"}));
    EXPECT_EQ(propertyNames<Emitter>("RingEmitter"),
              (Names{"sequence", "radius", "angle", "tangent", "velocity", "start", "limit", "count",
                     "inheritVelocity", "rate", "scale", "life", "mass", "colour"}));
    EXPECT_EQ(propertyNames<Event>("Timer"), (Names{"time", "once", "enabled", "effect"}));
    EXPECT_EQ(propertyNames<Event>("Spawn"), (Names{"enabled", "effect"}));
    EXPECT_EQ(propertyNames<Affector>("Vortex"), (Names{"rotation", "centre", "axis"}));
    EXPECT_EQ(propertyNames<Affector>("Rotator3D"), (Names{"amount", "axis", "local"}));
    EXPECT_EQ(propertyNames<Affector>("OrientToVelocity"), Names{});
    EXPECT_EQ(propertyNames<RenderData>("InstanceRenderer"), (Names{"mesh", "material"}));
    EXPECT_EQ(propertyNames<RenderData>("SpriteRenderer"), (Names{"material"}));
}

TEST_F(Registry, LookupsAndFactories) {
    // Abstract names are handled two ways: Affector has no entry at all, while Emitter and
    // RenderData are registered with a null factory, so callers must check factory before calling
    // it.
    EXPECT_EQ(findDefinition<Affector>("Affector"), nullptr);
    EXPECT_EQ(findDefinition<Emitter>("Nonsense"), nullptr);
    ASSERT_NE(findDefinition<Emitter>("Emitter"), nullptr);
    EXPECT_EQ(findDefinition<Emitter>("Emitter")->factory, nullptr);
    ASSERT_NE(findDefinition<RenderData>("RenderData"), nullptr);
    EXPECT_EQ(findDefinition<RenderData>("RenderData")->factory, nullptr);
    // Every concrete type makes an object that reports its own registered name.
    for (const char* name :
         {"PointEmitter", "SphereEmitter", "SphereSurfaceEmitter", "BoxEmitter", "RingEmitter"}) {
        // The unique_ptr takes over the new object; typeName must give back exactly the name the
        // type was registered under.
        std::unique_ptr<Emitter> e(findDefinition<Emitter>(name)->factory());
        EXPECT_STREQ(e->typeName(), name);
    }
    for (const char* name : {"Timer", "Spawn", "Death"}) {
        std::unique_ptr<Event> e(findDefinition<Event>(name)->factory());
        EXPECT_STREQ(e->typeName(), name);
    }
    // Besides the name, the Timer factory sets the event's kind to Event::Timer.
    std::unique_ptr<Event> timer(findDefinition<Event>("Timer")->factory());
    EXPECT_EQ(timer->kind, Event::Timer);
}

TEST_F(Registry, SecondRegistrationChangesNothing) {
    Definition<Emitter>* before = findDefinition<Emitter>("PointEmitter");
    // Count and pointer are taken before the second registerTypes, so the test proves the call
    // adds no entries and keeps the same Definition. The five concrete emitters plus the abstract
    // Emitter make the six.
    unsigned count = registry<Emitter>().count;
    registerTypes();
    EXPECT_EQ(findDefinition<Emitter>("PointEmitter"), before);
    EXPECT_EQ(registry<Emitter>().count, count);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(registry<Event>().count, 3u);
    EXPECT_EQ(registry<Affector>().count, 11u);
    EXPECT_EQ(registry<RenderData>().count, 6u);
}

TEST_F(Registry, EnumPropertySetAndRead) {
    Definition<Event>* timer = findDefinition<Event>("Timer");
    const Property* effect = nullptr;
    timer->forEachProperty([&](const Property& p) {
        if (p.text == "effect") effect = &p;
    });
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->kind, PropertyKind::Enum);

    // Each case starts from effect = 1, so a stored 0 shows the set really wrote the field. A name
    // is stored as its enum value (Toggle gives 3), a float is truncated (1.9 gives 1), and
    // Explode and true both store 0.
    struct Case {
        script::Variable value;
        int32_t stored;
    };
    Case cases[] = {{script::Variable::fromString("Toggle"), 3},
                    {script::Variable::fromInt(2), 2},
                    {script::Variable::fromFloat(1.9f), 1},
                    {script::Variable::fromString("Explode"), 0},
                    {script::Variable::fromBool(true), 0}};
    for (Case& c : cases) {
        Event event(Event::Timer);
        event.effect = 1;
        effect->set(*effect, event, c.value);
        EXPECT_EQ(event.effect, c.stored) << c.value.plainText();
    }
    Event event(Event::Timer);
    event.effect = 2;
    EXPECT_EQ(effect->get(*effect, event).plainText(), "Disable");
    // A value with no name, here 7, reads back as a plain Int rather than a string, so values
    // outside the named set survive a read.
    event.effect = 7;
    script::Variable seven = effect->get(*effect, event);
    EXPECT_EQ(seven.type(), script::Type::Int);
    EXPECT_EQ(seven.toInt(), 7);
}

TEST_F(Registry, PartialVectorAssignmentKeepsDefaults) {
    // velocity = { x = 2 } sets velocity.x only.
    script::Variable description;
    description.getOrCreatePath("velocity.x").setFloat(2);
    description.getOrCreateMember("size").setVec3(4, 5, 6);
    description.getOrCreateMember("count").setInt(3);
    BoxEmitter box;
    // velocityY is preset to 7 to show that assigning velocity.x leaves the other components
    // alone. limit, absent from the description, keeps its default of 1000.
    box.velocityY = Value(7);
    findDefinition<Emitter>("BoxEmitter")->setProperties(box, description);
    EXPECT_EQ(box.velocityX.evaluate(0), 2);
    EXPECT_EQ(box.velocityY.evaluate(0), 7);
    EXPECT_EQ(box.velocityZ.evaluate(0), 0);
    EXPECT_EQ(box.size, (vec3{4, 5, 6}));
    EXPECT_EQ(box.count, 3);
    EXPECT_EQ(box.limit, 1000);
}

TEST_F(Registry, ResourceNamesReadThroughGetters) {
    Definition<RenderData>* d = findDefinition<RenderData>("InstanceRenderer");
    std::unique_ptr<RenderData> r(d->factory());
    script::Variable description;
    description.getOrCreateMember("mesh").setString("rock.lm");
    description.getOrCreateMember("material").setFloat(3); // not a string: no name
    d->setProperties(*r, description);
    EXPECT_STREQ(r->getMesh(), "rock.lm");
    EXPECT_EQ(r->getMaterial(), nullptr);
    std::vector<std::string> values;
    // Each value is read back through its property's getter in registration order, mesh then
    // material. The material that was never set reads as an empty quoted string.
    d->forEachProperty([&](const Property& p) { values.push_back(p.get(p, *r).toString(999, true, 0, 0)); });
    EXPECT_EQ(values, (std::vector<std::string>{"\"rock.lm\"", "\"\""}));
}
