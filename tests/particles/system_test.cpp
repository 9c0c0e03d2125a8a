/*
 * Loads particle systems from script text and writes them back, checking the file format end to
 * end: defaults, shared objects, round trips, error messages and malformed or cyclic input, then a
 * System's own emitter and render data membership. The load helper runs the text into a fresh
 * global scope, hands its "system" member to loadSystem and returns the captured messages.
 * writeSystem's output is fed back through load to check that writing and reading agree. Render
 * data or emitters used from several places load as one object, and the writer puts such an object
 * once under objects[] and refers to it by index.
 */
#include "fixture.h"
#include "lumtar/particles/definition.h"
#include "lumtar/script/expression.h"
#include "support/capture.h"

#include <gtest/gtest.h>

using namespace particle;

namespace {

// What the particle loader does with a file's text: run it with a fresh global scope and load
// its "system" member. The messages printed on the way come back in `output`.
struct Loaded {
    std::unique_ptr<System> system;
    std::string output;
};

// Parses the text into a block, runs it against globals, then deletes the block. The values it
// assigned stay in globals after the block is gone.
void run(const char* text, script::Variable& globals) {
    script::Block* block = nullptr;
    script::parseScript(block, text);
    script::runScript(block, globals);
    script::deleteScript(block);
}

// `unlink` runs after loading to break the cycles a fixture made between script values, which
// the script language never collects.
Loaded load(const char* text, const char* unlink = nullptr) {
    // There is no fixture here, so each load registers the types itself; repeat calls add nothing.
    registerTypes();
    lumtar::test::CaptureStdout capture;
    script::Variable globals;
    run(text, globals);
    Loaded result;
    // getOrCreateMember gives an empty member when the script never set "system", and loadSystem
    // returns null for that, as "nothing = 1" shows.
    result.system.reset(loadSystem(globals.getOrCreateMember("system")));
    // The capture stops before unlink runs, so output holds only the messages from running the
    // fixture and loading it.
    result.output = capture.stop();
    if (unlink) run(unlink, globals);
    return result;
}

// sprite is assigned to a name, so both emitters refer to one script object, which loads as one
// shared SpriteRenderer. The box sets only the x part of its velocity.
const char* SharedRenderData = R"(
sprite = { type = "SpriteRenderer" material = "spark" }
system = {
    pool = 64
    emitters = [
        { type = "PointEmitter" particle = sprite rate = [0, 20] colour = [0xff000000, 0xffffffff] },
        { type = "BoxEmitter" particle = sprite size = (1, 2, 3) velocity = { x = 2 } }
    ]
}
)";

} // namespace

// Names in a script block that is not assigned to a name (an array element) are looked up in
// the blocks around it, so the fixtures, like the writer, give an object's children before its
// own "type".
TEST(ParticleFile, EmptyAndMissingSystems) {
    // An empty emitters array is enough for a system. The pool then defaults to 500 and is still
    // written.
    Loaded empty = load("system = { emitters = [] }");
    ASSERT_NE(empty.system, nullptr);
    EXPECT_TRUE(empty.system->getEmitters().empty());
    EXPECT_EQ(empty.system->getPoolSize(), 500);
    EXPECT_EQ(writeSystem(*empty.system), "system = {\n\tpool = 500\n}\n");

    // Without an emitters member no system is loaded, even when a pool is given.
    EXPECT_EQ(load("system = { pool = 64 }").system, nullptr);
    EXPECT_EQ(load("nothing = 1").system, nullptr);
    EXPECT_EQ(load("system = { emitters = [] pool = 64 }").system->getPoolSize(), 64);
}

TEST(ParticleFile, SharedRenderDataIsOneObjectWrittenOnce) {
    Loaded loaded = load(SharedRenderData);
    ASSERT_NE(loaded.system, nullptr);
    EXPECT_EQ(loaded.output, "");
    const System& system = *loaded.system;
    ASSERT_EQ(system.getEmitters().size(), 2u);
    ASSERT_EQ(system.getRenderData().size(), 1u);
    EXPECT_EQ(system.getEmitters()[0]->getRenderData(), system.getEmitters()[1]->getRenderData());
    EXPECT_STREQ(system.getRenderData()[0]->getMaterial(), "spark");
    auto* box = dynamic_cast<BoxEmitter*>(system.getEmitters()[1]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size, (vec3{1, 2, 3}));
    EXPECT_EQ(box->velocityX.evaluate(0), 2);

    // Every emitter property is written, defaults included, in registration order after particle
    // and type. A range is written as a two-element array, and the box velocity as separate
    // components.
    EXPECT_EQ(writeSystem(system), "system = {\n"
                                   "\tpool = 64\n"
                                   "\tobjects[0] = {\n"
                                   "\t\ttype = \"SpriteRenderer\"\n"
                                   "\t\tmaterial = \"spark\"\n"
                                   "\t}\n"
                                   "\temitters[] = {\n"
                                   "\t\tparticle = objects[0]\n"
                                   "\t\ttype = \"PointEmitter\"\n"
                                   "\t\tcone = 0\n"
                                   "\t\tvelocity = 0\n"
                                   "\t\tstart = true\n"
                                   "\t\tlimit = 1000\n"
                                   "\t\tcount = 1\n"
                                   "\t\tinheritVelocity = 1\n"
                                   "\t\trate = [0, 20]\n"
                                   "\t\tscale = 1\n"
                                   "\t\tlife = 1\n"
                                   "\t\tmass = 1\n"
                                   "\t\tcolour = [0xff000000, 0xffffffff]\n"
                                   "\t}\n"
                                   "\temitters[] = {\n"
                                   "\t\tparticle = objects[0]\n"
                                   "\t\ttype = \"BoxEmitter\"\n"
                                   "\t\tsize = (1, 2, 3)\n"
                                   "\t\tvelocity.x = 2\n"
                                   "\t\tvelocity.y = 0\n"
                                   "\t\tvelocity.z = 0\n"
                                   "\t\tstart = true\n"
                                   "\t\tlimit = 1000\n"
                                   "\t\tcount = 1\n"
                                   "\t\tinheritVelocity = 1\n"
                                   "\t\trate = 10\n"
                                   "\t\tscale = 1\n"
                                   "\t\tlife = 1\n"
                                   "\t\tmass = 1\n"
                                   "\t\tcolour = 0xffffffff\n"
                                   "\t}\n"
                                   "}\n");
}

TEST(ParticleFile, WrittenFilesReadBackTheSame) {
    // The second fixture reuses spark as a Death target and gives a Timer an affector as its
    // target. The third nests an emitter with its own renderer inside a Spawn target.
    const char* fixtures[] = {
        SharedRenderData,
        R"(spark = { type = "SphereEmitter" count = 5 radius = (0.5, 1) start = false }
           system = { emitters = [
               spark,
               { particle = { type = "InstanceRenderer" mesh = "rock" }
                 affectors = [ { type = "LinearForce" force = { y = -9.8 } }, { type = "Colourise" colour = [1, 2, 3] } ]
                 events = [ { type = "Death" target = spark },
                            { target = { type = "Vortex" axis = (0, 0, 1) } type = "Timer" time = 0.5 once = true effect = "Toggle" } ]
                 type = "RingEmitter" sequence = [(0, 0), (1, 6.28)] }
           ] })",
        R"(system = { emitters = [ {
               events = [ { target = { particle = { type = "QuadRenderer" } type = "SphereSurfaceEmitter" } type = "Spawn" } ]
               type = "PointEmitter" } ] })",
    };
    // Each fixture is written, reloaded and written again. The second text must equal the first,
    // and the emitter and render data counts must not change.
    for (const char* fixture : fixtures) {
        Loaded first = load(fixture);
        ASSERT_NE(first.system, nullptr);
        EXPECT_EQ(first.output, "");
        std::string written = writeSystem(*first.system);
        Loaded second = load(written.c_str());
        ASSERT_NE(second.system, nullptr) << written;
        EXPECT_EQ(second.output, "");
        EXPECT_EQ(writeSystem(*second.system), written);
        EXPECT_EQ(second.system->getEmitters().size(), first.system->getEmitters().size());
        EXPECT_EQ(second.system->getRenderData().size(), first.system->getRenderData().size());
    }
}

TEST(ParticleFile, EmittersNamedTwiceOrOnlyAsTargets) {
    // Used in "emitters" and as a target: one emitter, added once, not event-only.
    Loaded shared = load(R"(spark = { type = "PointEmitter" count = 4 }
        system = { emitters = [ spark, { events = [ { type = "Death" target = spark } ] type = "PointEmitter" }, spark ] })");
    ASSERT_NE(shared.system, nullptr);
    const auto& emitters = shared.system->getEmitters();
    // spark appears twice in emitters and once as a target, but it is one emitter, so the system
    // holds two. Being listed in emitters keeps it from being event-only, and the writer puts it
    // under objects[0].
    ASSERT_EQ(emitters.size(), 2u);
    EXPECT_FALSE(emitters[0]->eventOnly);
    EXPECT_EQ(emitters[1]->events[0]->target, emitters[0]);
    EXPECT_NE(writeSystem(*shared.system).find("\tobjects[0] = {\n\t\ttype = \"PointEmitter\""),
              std::string::npos);

    // Named only as a target: added at the end, event-only, written only inside the target.
    Loaded targetOnly = load(R"(system = { emitters = [ {
        events = [ { target = { type = "SphereEmitter" count = 5 } type = "Death" } ] type = "PointEmitter" } ] })");
    ASSERT_NE(targetOnly.system, nullptr);
    // The target-only SphereEmitter is added after the listed emitters and marked eventOnly. find
    // equal to rfind shows its type is written in one place only, nested under the event's target.
    ASSERT_EQ(targetOnly.system->getEmitters().size(), 2u);
    Emitter* target = targetOnly.system->getEmitters()[1];
    EXPECT_TRUE(target->eventOnly);
    EXPECT_EQ(target->count, 5);
    std::string written = writeSystem(*targetOnly.system);
    EXPECT_NE(written.find("\t\t\ttarget = {\n\t\t\t\ttype = \"SphereEmitter\""), std::string::npos)
        << written;
    EXPECT_EQ(written.find("SphereEmitter"), written.rfind("SphereEmitter"));
}

TEST(ParticleFile, AnEventOnTwoEmittersIsWrittenUnderEach) {
    Loaded loaded = load(R"(burst = { type = "Death" target = { type = "PointEmitter" } }
        system = { emitters = [ { type = "PointEmitter" events = [burst] }, { type = "BoxEmitter" events = [burst] } ] })");
    ASSERT_NE(loaded.system, nullptr);
    const auto& emitters = loaded.system->getEmitters();
    // Both emitters hold the same Event object after loading, but the writer repeats it under each
    // emitter, so the reloaded system has two separate events.
    EXPECT_EQ(emitters[0]->events[0], emitters[1]->events[0]);
    Loaded back = load(writeSystem(*loaded.system).c_str());
    ASSERT_NE(back.system, nullptr);
    EXPECT_NE(back.system->getEmitters()[0]->events[0], back.system->getEmitters()[1]->events[0]);
}

TEST(ParticleFile, Messages) {
    struct Case {
        const char* name;
        const char* text;
        const char* output;
        size_t emitters;
    };
    // Each case pairs input with the exact messages and with the number of emitters that remain. A
    // bad emitter is dropped on its own, and one without a type is reported as (null). A bad
    // renderer or affector is reported while its emitter is kept. An event without a usable target
    // is reported and left out, so every remaining event has a target. A pool over 1048576 is cut
    // to 1048576.
    Case cases[] = {
        {"unregistered emitter",
         R"(system = { emitters = [ { type = "Fountain" }, { type = "PointEmitter" } ] })",
         "Particle error: Undefined emitter type 'Fountain'\n", 1},
        {"emitter without a type", R"(system = { emitters = [ { rate = 3 } ] })",
         "Particle error: Undefined emitter type '(null)'\n", 0},
        {"abstract emitter", R"(system = { emitters = [ { type = "Emitter" } ] })",
         "Particle error: Undefined emitter type 'Emitter'\n", 0},
        {"unregistered affector and renderer",
         R"(system = { emitters = [ { particle = { type = "Laser" } affectors = [ { type = "Wind" } ] type = "PointEmitter" } ] })",
         "Particle error: Undefined renderer type 'Laser'\nParticle error: Undefined affector type 'Wind'\n",
         1},
        {"event aimed at render data",
         R"(system = { emitters = [ { events = [ { target = { type = "SpriteRenderer" } type = "Death" } ] type = "PointEmitter" } ] })",
         "Particle Error: Event has no target\n", 1},
        {"event with a target that fails",
         R"(system = { emitters = [ { events = [ { target = { type = "Nowhere" } type = "Spawn" } ] type = "PointEmitter" } ] })",
         "Particle Error: Event has no target\n", 1},
        {"unregistered event",
         R"(system = { emitters = [ { events = [ { type = "Boom" } ] type = "PointEmitter" } ] })",
         "Particle error: Undefined event type 'Boom'\n", 1},
        {"huge pool", R"(system = { pool = 1000000000 emitters = [] })",
         "Particle Error: Pool size 1000000000 is too large, using 1048576\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = load(c.text);
        ASSERT_NE(loaded.system, nullptr);
        EXPECT_EQ(loaded.output, c.output);
        EXPECT_EQ(loaded.system->getEmitters().size(), c.emitters);
        for (Emitter* e : loaded.system->getEmitters())
            for (Event* v : e->events) EXPECT_NE(v->target, nullptr);
    }
}

TEST(ParticleFile, HostileFilesStayWellFormed) {
    // An emitter's description listed under "affectors" is never used as an affector.
    Loaded crossed = load(R"(e = { type = "PointEmitter" }
        system = { emitters = [ e, { affectors = [e] particle = e type = "PointEmitter" } ] })");
    // e describes an emitter, so used as a renderer or affector it fails on its type name. The
    // emitter that uses it still loads, with no affectors and no render data.
    ASSERT_NE(crossed.system, nullptr);
    EXPECT_EQ(crossed.output, "Particle error: Undefined renderer type 'PointEmitter'\n"
                              "Particle error: Undefined affector type 'PointEmitter'\n");
    EXPECT_TRUE(crossed.system->getEmitters()[1]->affectors.empty());
    EXPECT_EQ(crossed.system->getEmitters()[1]->getRenderData(), nullptr);

    // Events aimed at each other, and an emitter whose event triggers itself.
    Loaded cycle = load(R"(a = { type = "Spawn" }
        b = { type = "Spawn" target = a }
        a.target = b
        e = { type = "PointEmitter" }
        e.events = [ { type = "Spawn" target = e } ]
        system = { emitters = [ { events = [a] type = "PointEmitter" }, e ] })",
                        "a.target = null e.events = null");
    // The script builds cycles: events a and b target each other, and e's event targets e itself.
    // The unlink text clears them from the script values after loading, while the loaded objects
    // keep them, as the checks below show.
    ASSERT_NE(cycle.system, nullptr);
    Event* a = cycle.system->getEmitters()[0]->events[0];
    ASSERT_NE(a->target, nullptr);
    EXPECT_EQ(static_cast<Event*>(a->target)->target, a);
    Emitter* self = cycle.system->getEmitters()[1];
    EXPECT_EQ(self->events[0]->target, self);
    std::string written = writeSystem(*cycle.system);
    Loaded back = load(written.c_str()); // the inner references are left out, so targets go missing
    ASSERT_NE(back.system, nullptr);
    // After the first reload the text is stable: writing, loading and writing again gives the same
    // result.
    EXPECT_EQ(writeSystem(*load(writeSystem(*back.system).c_str()).system), writeSystem(*back.system));

    // Deep chains of events aimed at events end.
    std::string deep = "t = { type = \"PointEmitter\" }\n";
    // Each line wraps the previous t in a Spawn event, giving a chain of 200 events that ends at
    // an emitter. Loading must finish and return a system.
    for (int i = 0; i < 200; ++i) deep += "t = { type = \"Spawn\" target = t }\n";
    deep += "system = { emitters = [ { events = [t] type = \"PointEmitter\" } ] }\n";
    Loaded chain = load(deep.c_str());
    ASSERT_NE(chain.system, nullptr);
}

TEST(ParticleSystem, Membership) {
    System system;
    auto* sprite = new SpriteRenderer;
    auto* other = new QuadRenderer;
    auto* a = new PointEmitter;
    auto* b = new PointEmitter;
    auto* c = new BoxEmitter;
    a->setRenderData(sprite);
    b->setRenderData(sprite);
    system.addEmitter(a);
    system.addEmitter(b);
    system.addEmitter(c);
    system.addEmitter(b); // already in: nothing
    EXPECT_EQ(system.getEmitters().size(), 3u);
    // The render data list holds each renderer once, however many emitters use it, and adding an
    // emitter sets its renderer's owner to the system.
    EXPECT_EQ(system.getRenderData(), std::vector<RenderData*>{sprite});
    EXPECT_EQ(sprite->owner, &system);

    // Setting render data on an emitter already in a system adds the new renderer to that system's
    // list, after the ones already there.
    c->setRenderData(other);
    EXPECT_EQ(system.getRenderData(), (std::vector<RenderData*>{sprite, other}));
    system.removeEmitter(a); // b still uses the sprite
    EXPECT_EQ(system.getRenderData().size(), 2u);
    // Removal renumbers the remaining emitters from 0 and leaves the removed one with index -1 and
    // no owner.
    EXPECT_EQ(b->index, 0);
    EXPECT_EQ(c->index, 1);
    EXPECT_EQ(a->index, -1);
    EXPECT_EQ(a->owner, nullptr);
    system.removeEmitter(b); // the last user: the sprite leaves, the quad takes its place
    EXPECT_EQ(system.getRenderData(), std::vector<RenderData*>{other});
    EXPECT_EQ(other->index, 0);
    EXPECT_EQ(sprite->index, -1);

    System second;
    second.addEmitter(c); // belongs to the first system: refused
    EXPECT_TRUE(second.getEmitters().empty());
    // Removing an emitter that a system doesn't hold leaves its owner unchanged.
    second.removeEmitter(c);
    EXPECT_EQ(c->owner, &system);

    // a, b and the sprite have all left the system, so the test frees them itself, after b gives
    // up its reference to the sprite.
    b->setRenderData(nullptr);
    delete a;
    delete b;
    delete sprite;
}
