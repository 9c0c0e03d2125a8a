// Particle system definitions: membership of emitters and render data, reading a system from
// its script description, and writing it back as particle file text.
//
// Sections: membership, ownership, reading, writing.
#include "lumtar/particles/system.h"

#include "lumtar/particles/affector.h"
#include "lumtar/particles/definition.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/renderdata.h"
#include "lumtar/script/variable.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace particle {

// ---- Membership ----------------------------------------------------------------------------

void System::setPoolSize(int32_t size) { poolSize = size; }

void System::addEmitter(Emitter* emitter) {
    if (!emitter || emitter->owner) return; // already in this system, or another one's
    emitter->owner = this;
    emitter->index = int32_t(emitters.size());
    emitters.push_back(emitter);
    RenderData* data = emitter->getRenderData();
    if (data && data->index < 0) addRenderData(data);
}

void System::removeEmitter(Emitter* emitter) {
    if (!emitter || emitter->owner != this) return;
    emitters.erase(std::find(emitters.begin(), emitters.end(), emitter));
    for (size_t i = 0; i < emitters.size(); ++i) emitters[i]->index = int32_t(i);
    emitter->index = -1;
    emitter->owner = nullptr;
    if (RenderData* data = emitter->getRenderData()) releaseRenderData(data);
}

void System::addRenderData(RenderData* data) {
    if (!data || data->owner) return; // already in this system, or another one's
    data->owner = this;
    data->index = int32_t(renderData.size());
    renderData.push_back(data);
}

void System::releaseRenderData(RenderData* data) {
    if (!data || data->owner != this) return;
    for (Emitter* e : emitters)
        if (e->getRenderData() == data) return;
    auto it = std::find(renderData.begin(), renderData.end(), data);
    *it = renderData.back();
    renderData.pop_back();
    for (size_t i = 0; i < renderData.size(); ++i) renderData[i]->index = int32_t(i);
    data->index = -1;
    data->owner = nullptr;
}

// ---- Ownership -----------------------------------------------------------------------------

namespace {

// Calls f for each object o refers to: an emitter's render data, affectors and events, an
// event's target.
template <typename F> void forEachChild(Object* o, F&& f) {
    if (auto* e = dynamic_cast<Emitter*>(o)) {
        if (e->getRenderData()) f(static_cast<Object*>(e->getRenderData()));
        for (Affector* a : e->affectors) f(static_cast<Object*>(a));
        for (Event* v : e->events) f(static_cast<Object*>(v));
    } else if (auto* v = dynamic_cast<Event*>(o)) {
        if (v->target) f(v->target);
    }
}

// Every object reachable from the roots, each once.
std::unordered_set<Object*> reachable(const std::vector<Emitter*>& roots) {
    std::unordered_set<Object*> seen;
    std::vector<Object*> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (!seen.insert(o).second) continue;
        forEachChild(o, [&](Object* child) { stack.push_back(child); });
    }
    return seen;
}

} // namespace

// Affectors, events and render data may be shared by several emitters and events may point at
// one another, so the system owns everything reachable from its emitters and deletes each once.
System::~System() {
    for (Object* o : reachable(emitters)) delete o;
}

// ---- Reading -------------------------------------------------------------------------------

namespace {

enum class Family { Emitter, Affector, RenderData, Event };

const char* familyWord(Family f) {
    switch (f) {
    case Family::Emitter:
        return "emitter";
    case Family::Affector:
        return "affector";
    case Family::RenderData:
        return "renderer";
    case Family::Event:
        return "event";
    }
    return "";
}

// Event targets may name events that name events ...; past this depth a target is not followed.
constexpr int MaxTargetDepth = 64;

class Reader {
public:
    struct Entry {
        script::Variable description; // shares the body of an object description
        Object* object;
        Family family;
    };
    std::vector<Entry> entries;

    // The object made earlier from this very description for the same family. A description
    // met again under another family is made anew for that family, never reused as the wrong type.
    Object* find(const script::Variable& description, Family family) const {
        for (const Entry& e : entries)
            if (e.object && e.family == family && e.description.equals(description)) return e.object;
        return nullptr;
    }

    template <typename T> T* create(const script::Variable& description, Family family) {
        const char* type = description.getMember("type").getString();
        Definition<T>* definition =
            findDefinition<T>(description.getMember("type").isString() ? type : nullptr);
        if (!definition || !definition->factory) {
            std::printf("Particle error: Undefined %s type '%s'\n", familyWord(family),
                        type ? type : "(null)");
            return nullptr;
        }
        T* object = definition->factory();
        entries.push_back({description, object, family});
        definition->setProperties(*object, description);
        return object;
    }

    Emitter* readEmitter(const script::Variable& description, int depth) {
        if (Object* found = find(description, Family::Emitter)) return static_cast<Emitter*>(found);
        Emitter* emitter = create<Emitter>(description, Family::Emitter);
        if (emitter) readChildren(*emitter, description, depth);
        return emitter;
    }

    void readChildren(Emitter& emitter, const script::Variable& description, int depth) {
        const script::Variable& particle = description.getMember("particle");
        if (!particle.isNull()) {
            RenderData* data = static_cast<RenderData*>(find(particle, Family::RenderData));
            if (!data) data = create<RenderData>(particle, Family::RenderData);
            emitter.setRenderData(data);
        }
        const script::Variable& affectors = description.getMember("affectors");
        for (unsigned i = 0; affectors.isArray() && i < affectors.size(); ++i) {
            const script::Variable& a = affectors.getElement(i);
            if (a.isNull()) continue;
            Affector* affector = static_cast<Affector*>(find(a, Family::Affector));
            if (!affector) affector = create<Affector>(a, Family::Affector);
            if (affector) emitter.addAffector(affector);
        }
        const script::Variable& events = description.getMember("events");
        for (unsigned i = 0; events.isArray() && i < events.size(); ++i) {
            Event* event = readEvent(events.getElement(i), depth + 1);
            if (event && event->target) emitter.addEvent(event);
        }
    }

    Event* readEvent(const script::Variable& v, int depth) {
        if (v.isNull()) return nullptr;
        if (Object* found = find(v, Family::Event)) return static_cast<Event*>(found);
        Event* event = create<Event>(v, Family::Event);
        if (!event) return nullptr;

        const script::Variable& t = v.getMember("target");
        const char* type = t.getMember("type").isString() ? t.getMember("type").getString() : nullptr;
        Object* target = nullptr;
        if (type && depth < MaxTargetDepth) {
            if (findDefinition<Emitter>(type)) {
                target = readEmitter(t, depth);
            } else if (findDefinition<Event>(type)) {
                target = readEvent(t, depth + 1);
            } else if (findDefinition<Affector>(type)) {
                target = find(t, Family::Affector);
                if (!target) target = create<Affector>(t, Family::Affector);
            }
        }
        if (!target) std::printf("Particle Error: Event has no target\n");
        event->target = target;
        return event;
    }
};

} // namespace

System* loadSystem(const script::Variable& description) {
    const script::Variable& emitters = description.getMember("emitters");
    if (!emitters.toBool()) return nullptr;

    System* system = new System();
    if (description.hasMember("pool")) {
        int32_t pool = description.getMember("pool").toInt();
        if (pool < 0) pool = 0;
        if (pool > System::MaxPoolSize) {
            std::printf("Particle Error: Pool size %d is too large, using %d\n", pool, System::MaxPoolSize);
            pool = System::MaxPoolSize;
        }
        system->setPoolSize(pool);
    }

    Reader reader;
    for (unsigned i = 0; emitters.isArray() && i < emitters.size(); ++i) {
        const script::Variable& e = emitters.getElement(i);
        if (e.isNull()) continue;
        if (Object* found = reader.find(e, Family::Emitter)) {
            system->addEmitter(static_cast<Emitter*>(found));
            continue;
        }
        if (Emitter* emitter = reader.readEmitter(e, 0)) system->addEmitter(emitter);
    }

    // Emitters made only as event targets join the system, flagged as such.
    for (const Reader::Entry& entry : reader.entries)
        if (entry.family == Family::Emitter && !entry.object->owner) {
            static_cast<Emitter*>(entry.object)->eventOnly = true;
            system->addEmitter(static_cast<Emitter*>(entry.object));
        }
    // What nothing in the system refers to (events left without a target) goes; an event that
    // another event names as its target stays with it.
    std::unordered_set<Object*> kept = reachable(system->getEmitters());
    for (const Reader::Entry& entry : reader.entries)
        if (!kept.count(entry.object)) delete entry.object;
    return system;
}

// ---- Writing -------------------------------------------------------------------------------

namespace {

class Writer {
public:
    explicit Writer(const System& system) : system(system) {}

    std::string write() {
        out += "system = {\n";
        append("\tpool = %d\n", system.getPoolSize());
        countReferences();
        for (Object* o : visitOrder)
            if (references[o] > 1) writeShared(o);
        for (Emitter* e : system.getEmitters())
            if (!e->eventOnly) writeObject(e, "emitters[]", 1);
        out += "}\n";
        return out;
    }

private:
    const System& system;
    std::string out;
    std::unordered_map<Object*, int> references;
    std::vector<Object*> visitOrder; // objects in the order they were first counted
    std::unordered_map<Object*, int> numbers;
    std::unordered_set<Object*> inProgress;

    template <typename... A> void append(const char* format, A... args) {
        char buffer[64];
        int n = std::snprintf(buffer, sizeof buffer, format, args...);
        if (n > 0) out.append(buffer, size_t(std::min(n, int(sizeof buffer) - 1)));
    }
    void indent(int depth) { out.append(size_t(std::min(depth, 5)), '\t'); }

    void count(Object* o) {
        if (references[o]++ == 0) visitOrder.push_back(o);
    }

    void countReferences() {
        for (Emitter* e : system.getEmitters())
            if (!e->eventOnly) count(e);
        for (Emitter* e : system.getEmitters()) {
            if (e->getRenderData()) count(e->getRenderData());
            for (Affector* a : e->affectors) count(a);
            for (Event* v : e->events) countTargets(v);
        }
    }

    // An event's target is written with the event, and so is the target of an event it aims at,
    // and so on: each counts once for the place, so that an emitter reached down such a chain
    // that is also written elsewhere is written once and referred to.
    void countTargets(Event* event) {
        std::unordered_set<Event*> chain;
        while (event && event->target && chain.insert(event).second) {
            count(event->target);
            event = dynamic_cast<Event*>(event->target);
        }
    }

    bool isShared(Object* o) { return references.count(o) && references[o] > 1; }

    // Writes a shared object in full as the next "objects[N]", after the shared objects its body
    // refers to, so that every reference reads back an object already made.
    void writeShared(Object* o) {
        if (numbers.count(o) || inProgress.count(o)) return;
        inProgress.insert(o);
        writeSharedDependencies(o);
        inProgress.erase(o);
        if (numbers.count(o)) return;
        int number = int(numbers.size());
        std::string name = "objects[" + std::to_string(number) + "]";
        writeFull(o, name.c_str(), 1);
        numbers[o] = number;
    }

    void writeSharedDependencies(Object* o) {
        forEachChild(o, [&](Object* child) {
            if (isShared(child)) {
                writeShared(child);
            } else if (!inProgress.count(child)) {
                inProgress.insert(child);
                writeSharedDependencies(child);
                inProgress.erase(child);
            }
        });
    }

    void writeObject(Object* o, const char* name, int depth) {
        auto number = numbers.find(o);
        if (number != numbers.end()) {
            indent(depth);
            out += name;
            append(" = objects[%d]\n", number->second);
            return;
        }
        // An object that contains itself (an event aimed back at its own emitter, events aimed
        // at each other) is written once; the inner reference is left out.
        if (inProgress.count(o)) return;
        writeFull(o, name, depth);
    }

    void writeFull(Object* o, const char* name, int depth) {
        inProgress.insert(o);
        indent(depth);
        out += name;
        out += " = {\n";
        if (auto* e = dynamic_cast<Emitter*>(o)) {
            if (e->getRenderData()) writeObject(e->getRenderData(), "particle", depth + 1);
            for (Affector* a : e->affectors) writeObject(a, "affectors[]", depth + 1);
            for (Event* v : e->events) writeObject(v, "events[]", depth + 1);
            writeFields<Emitter>(*e, depth + 1);
        } else if (auto* v = dynamic_cast<Event*>(o)) {
            if (v->target) writeObject(v->target, "target", depth + 1);
            writeFields<Event>(*v, depth + 1);
        } else if (auto* a = dynamic_cast<Affector*>(o)) {
            writeFields<Affector>(*a, depth + 1);
        } else if (auto* r = dynamic_cast<RenderData*>(o)) {
            writeFields<RenderData>(*r, depth + 1);
        }
        indent(depth);
        out += "}\n";
        inProgress.erase(o);
    }

    template <typename T> void writeFields(T& object, int depth) {
        const char* type = object.typeName();
        Definition<T>* definition = findDefinition<T>(type);
        indent(depth);
        out += "type = \"";
        if (type && (definition || std::is_same_v<T, Event>)) out += type;
        out += "\"\n";
        if (!definition) return;
        definition->forEachProperty([&](const Property& p) {
            indent(depth);
            out += p.text;
            out += " = ";
            out += p.get(p, object).toString(999, true, 0, 0);
            out += "\n";
        });
    }
};

} // namespace

std::string writeSystem(const System& system) { return Writer(system).write(); }

} // namespace particle
