// The particle system writer as the editor saves with it: the file's text for the shapes of
// system that matter, a written file read back as the system written, cycles of events, and
// paths that cannot be written.
#include "lumtar/editor/particleeditor.h"

#include "lumtar/core/file.h"
#include "lumtar/particles/affector.h"
#include "lumtar/particles/definition.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/renderdata.h"
#include "lumtar/particles/system.h"
#include "lumtar/script/expression.h"
#include "support/capture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

using namespace particle;
using lumtar::test::TempDir;

namespace {

template <typename T> T* make(const char* type) {
    registerTypes();
    return findDefinition<T>(type)->factory();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The system a particle file's text describes, as the loader makes it.
std::unique_ptr<System> readBack(const std::string& text) {
    script::Variable globals;
    script::Block* block = nullptr;
    script::parseScript(block, text.c_str());
    script::runScript(block, globals);
    script::deleteScript(block);
    return std::unique_ptr<System>(loadSystem(globals.getOrCreateMember("system")));
}

// Lines of the written text that hold the text given, in order.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

// What a system holds, as text: its pool, and each emitter in order with every property of it,
// of its render data, its affectors and its events and their targets (through the getters, so
// as the file has them). Equal texts are equal systems, object identity aside.
std::string describe(const System& system) {
    std::ostringstream out;
    std::function<void(const Object*, int)> object = [&](const Object* o, int depth) {
        std::string indent(size_t(depth) * 2, ' ');
        auto properties = [&](auto* definition, const Object& of) {
            if (!definition) return;
            definition->forEachProperty([&](const Property& p) {
                out << indent << "  " << p.text << " = " << p.get(p, of).toString(999, true, 0, 0) << "\n";
            });
        };
        if (!o) {
            out << indent << "none\n";
        } else if (auto* e = dynamic_cast<const Emitter*>(o)) {
            out << indent << "emitter " << e->typeName() << (e->eventOnly ? " event-only" : "") << "\n";
            if (depth > 6) return; // an event aimed back at its own emitter
            properties(findDefinition<Emitter>(e->typeName()), *e);
            out << indent << " particle\n";
            object(e->getRenderData(), depth + 1);
            for (const Affector* a : e->affectors) out << indent << " affector\n", object(a, depth + 1);
            for (const Event* v : e->events) out << indent << " event\n", object(v, depth + 1);
        } else if (auto* v = dynamic_cast<const Event*>(o)) {
            out << indent << "event " << v->typeName() << "\n";
            properties(findDefinition<Event>(v->typeName()), *v);
            out << indent << " target\n";
            if (depth <= 6) object(v->target, depth + 1);
        } else if (auto* a = dynamic_cast<const Affector*>(o)) {
            out << indent << "affector " << a->typeName() << "\n";
            properties(findDefinition<Affector>(a->typeName()), *a);
        } else if (auto* r = dynamic_cast<const RenderData*>(o)) {
            out << indent << "render data " << r->typeName() << "\n";
            properties(findDefinition<RenderData>(r->typeName()), *r);
        }
    };
    out << "pool " << system.getPoolSize() << "\n";
    for (const Emitter* e : system.getEmitters()) object(e, 0);
    return out.str();
}

// Sets every property of the object to a value of its kind that no type has as its default,
// distinct from one property to the next (n counts them). Numbers keep to the six significant
// digits of the file's number form.
template <typename T> void giveValues(T& object, int& n) {
    findDefinition<T>(object.typeName())->forEachProperty([&](const Property& p) {
        script::Variable v;
        float x = 0.25f * float(++n);
        switch (p.kind) {
        case PropertyKind::Value:
            switch (n % 4) {
            case 0:
                v.setFloat(x);
                break;
            case 1:
                v.setVec2(-x, x + 1);
                break;
            case 2:
                v.setArraySize(2);
                v.getElement(0).setFloat(x);
                v.getElement(1).setFloat(-x);
                break;
            default:
                v.setArraySize(3);
                v.getElement(0).setVec2(0, x);
                v.getElement(1).setVec2(0.5f, -x);
                v.getElement(2).setVec2(1, 2 * x);
            }
            break;
        case PropertyKind::Int:
            v.setInt(3 + n);
            break;
        case PropertyKind::Float:
            v.setFloat(x + 0.5f);
            break;
        case PropertyKind::Bool:
            v.setBool(!p.get(p, object).toBool());
            break;
        case PropertyKind::Vec3:
            v.setVec3(x, -x, x * 2);
            break;
        case PropertyKind::Resource:
            v.setString(("fx/thing" + std::to_string(n)).c_str());
            break;
        case PropertyKind::Enum:
            v.setString(p.enumNames.back().c_str());
            break;
        case PropertyKind::Gradient:
            v.setArraySize(3);
            for (unsigned i = 0; i < 3; ++i) {
                v.getElement(i).setArraySize(2);
                v.getElement(i).getElement(0).setFloat(0.5f * float(i));
                v.getElement(i).getElement(1).setUnsigned(0x10203040u * (i + 1) + unsigned(n));
            }
            break;
        }
        p.set(p, object, v);
    });
}

// Every registered type of a family that can be made, by name.
template <typename T> std::vector<std::string> typeNames() {
    registerTypes();
    std::vector<std::string> names;
    for (const auto& entry : registry<T>())
        if (entry.value && entry.value->factory) names.push_back(entry.key);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A system of every type with every property set, shared render data and affectors, and events
// aimed at emitters (a root one and one there only for the event), affectors and events: what is
// read back from the file is what was written.
TEST(ParticleWriter, WhatIsReadBackIsWhatWasWritten) {
    TempDir folder;
    const std::string path = folder.file("everything.pt");
    int n = 0;
    auto made = [&](auto* object) {
        giveValues(*object, n);
        return object;
    };
    System system;
    system.setPoolSize(321);
    std::vector<Emitter*> emitters;
    for (const std::string& type : typeNames<Emitter>())
        emitters.push_back(made(make<Emitter>(type.c_str())));
    std::vector<std::string> renderTypes = typeNames<RenderData>();
    for (size_t i = 0; i < emitters.size(); ++i)
        if (i + 1 < emitters.size()) // the last shares the first one's
            emitters[i]->setRenderData(made(make<RenderData>(renderTypes[i % renderTypes.size()].c_str())));
    emitters.back()->setRenderData(emitters.front()->getRenderData());
    std::vector<std::string> affectorTypes = typeNames<Affector>();
    for (size_t i = 0; i < affectorTypes.size(); ++i)
        emitters[i % emitters.size()]->addAffector(made(make<Affector>(affectorTypes[i].c_str())));
    emitters.back()->addAffector(emitters.front()->affectors.front());

    // Each event type aimed at each kind of target.
    Emitter* spawned = made(make<Emitter>("SphereEmitter"));
    spawned->eventOnly = true;
    spawned->setRenderData(made(make<RenderData>("SpriteRenderer")));
    std::vector<std::string> eventTypes = typeNames<Event>();
    std::vector<Object*> targets = {spawned, emitters[1], emitters[0]->affectors.front(), nullptr};
    for (size_t i = 0; i < targets.size(); ++i) {
        Event* event = made(make<Event>(eventTypes[i % eventTypes.size()].c_str()));
        event->target = targets[i] ? targets[i] : made(make<Event>("Timer"));
        if (!targets[i]) static_cast<Event*>(event->target)->target = emitters[2];
        emitters[i % 2 ? 0 : emitters.size() - 1]->addEvent(event);
    }
    for (Emitter* e : emitters) system.addEmitter(e);
    system.addEmitter(spawned);

    ASSERT_EQ(editor::writeParticleSystem(&system, path.c_str()), 1);
    std::unique_ptr<System> loaded;
    {
        lumtar::test::CaptureStdout quiet;
        loaded = readBack(readFile(path));
    }
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(describe(*loaded), describe(system)) << readFile(path);
}

TEST(ParticleWriter, WritesTheSystemsShapesAsTheyReadBack) {
    TempDir folder;
    const std::string path = folder.file("written.pt");

    System empty;
    ASSERT_EQ(editor::writeParticleSystem(&empty, path.c_str()), 1);
    EXPECT_EQ(readFile(path), "system = {\n\tpool = 500\n\temitters = []\n}\n"); // so that it reads back

    // Two emitters on one render data: written once, first, as objects[0].
    System shared;
    RenderData* sprite = make<RenderData>("SpriteRenderer");
    Emitter* first = make<Emitter>("PointEmitter");
    Emitter* second = make<Emitter>("BoxEmitter");
    first->setRenderData(sprite);
    second->setRenderData(sprite);
    shared.addEmitter(first);
    shared.addEmitter(second);
    ASSERT_EQ(editor::writeParticleSystem(&shared, path.c_str()), 1);
    const std::string text = readFile(path);
    EXPECT_EQ(linesWith(text, "objects["),
              (std::vector<std::string>{"\tobjects[0] = {", "\t\tparticle = objects[0]",
                                        "\t\tparticle = objects[0]"}));
    EXPECT_LT(text.find("objects[0] = {"), text.find("emitters[] = {"));

    // A root emitter that an event of another emitter targets is shared too; an event-only
    // emitter nothing targets is not written at all.
    System targeted;
    Emitter* root = make<Emitter>("PointEmitter");
    Emitter* target = make<Emitter>("RingEmitter");
    Emitter* orphan = make<Emitter>("SphereEmitter");
    Event* death = make<Event>("Death");
    death->target = target;
    root->addEvent(death);
    targeted.addEmitter(root);
    targeted.addEmitter(target);
    orphan->eventOnly = true;
    targeted.addEmitter(orphan);
    ASSERT_EQ(editor::writeParticleSystem(&targeted, path.c_str()), 1);
    const std::string targets = readFile(path);
    EXPECT_EQ(linesWith(targets, "= objects["),
              (std::vector<std::string>{"\t\t\ttarget = objects[0]", "\temitters[] = objects[0]"}));
    EXPECT_TRUE(linesWith(targets, "SphereEmitter").empty());
    // Not written, so not read back: what follows compares with the system without it.
    targeted.removeEmitter(orphan);
    delete orphan;

    // Written and read back: the system written; written again: the same text.
    for (const System* system : {&empty, &shared, &targeted}) {
        ASSERT_EQ(editor::writeParticleSystem(system, path.c_str()), 1);
        const std::string once = readFile(path);
        std::unique_ptr<System> loaded;
        {
            lumtar::test::CaptureStdout quiet;
            loaded = readBack(once);
        }
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(describe(*loaded), describe(*system));
        ASSERT_EQ(editor::writeParticleSystem(loaded.get(), path.c_str()), 1);
        EXPECT_EQ(readFile(path), once);
    }
}

// Events aimed at each other have no finite nesting; the writer ends anyway.
TEST(ParticleWriter, AnEventCycleEnds) {
    TempDir folder;
    const std::string path = folder.file("cycle.pt");
    System system;
    Emitter* emitter = make<Emitter>("PointEmitter");
    Event* one = make<Event>("Spawn");
    Event* two = make<Event>("Death");
    one->target = two;
    two->target = one;
    emitter->addEvent(one);
    system.addEmitter(emitter);
    ASSERT_EQ(editor::writeParticleSystem(&system, path.c_str()), 1);
    EXPECT_EQ(linesWith(readFile(path), "type = \"Spawn\"").size(), 1u);
    two->target = nullptr; // the system deletes what it reaches once
}

TEST(ParticleWriter, APathThatCannotBeWrittenGivesZeroAndKeepsTheOldFile) {
    TempDir folder;
    const std::string path = folder.file("kept.pt");
    {
        std::ofstream old(path);
        old << "old";
    }
    System system;
    EXPECT_EQ(editor::writeParticleSystem(nullptr, path.c_str()), 0);
    EXPECT_EQ(editor::writeParticleSystem(&system, folder.file("missing/folder.pt").c_str()), 0);
    EXPECT_EQ(editor::writeParticleSystem(&system, folder.path().string().c_str()), 0); // a folder
    EXPECT_EQ(readFile(path), "old");
}
