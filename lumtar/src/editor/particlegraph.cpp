// The particle editor's graph: one node per part of the system, links for ownership (system to
// root emitters, emitter to render data, affectors and events, event to its target), built from
// the system and mirrored back into it as the user links, unlinks and deletes.

#include "lumtar/editor/particleeditor.h"

#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/window.h"
#include "lumtar/particles/affector.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/renderdata.h"
#include "lumtar/particles/system.h"

#include <algorithm>
#include <cstdio>

namespace editor {

namespace {

using nodegraph::Input;
using nodegraph::Output;

// Pixel spacing of the tree that buildNodes lays out, one column per depth and one row per
// finished subtree.
constexpr int ColumnWidth = 180, RowHeight = 50;

struct Appearance {
    int inputType, outputType; // -1: no such connector
    uint32_t colour;
};

// Indexed by node kind; an out-of-range kind gets the system's look.
const Appearance& appearanceOf(int kind) {
    static const Appearance kinds[] = {
        {-1, 0, 0xFFC080FF}, // system
        {0, 1, 0xFF40FF40},  // emitter
        {1, -1, 0xFF40A0FF}, // affector
        {2, -1, 0xFFFF4040}, // render data
        {1, 2, 0xFFFFFF00},  // event
    };
    return kinds[kind >= 0 && kind <= ParticleEditor::EventNode ? kind : 0];
}

// Null unless the node is a ParticleNode of the given kind, so the cast happens only when the kind
// matches.
template <typename T> T* objectOf(nodegraph::Node* node, int kind) {
    auto* n = cast<ParticleNode>(node);
    return n && n->kind == kind ? static_cast<T*>(n->object) : nullptr;
}

// Non-particle nodes give -1, which matches no kind.
int kindOfNode(nodegraph::Node* node) {
    auto* n = cast<ParticleNode>(node);
    return n ? n->kind : -1;
}

template <typename T> bool holds(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

ParticleNode* ParticleEditor::addNodeWidget(int kind, const char* name, particle::Object* object) {
    if (!nodeEditor || !gui()) return nullptr;
    // A made widget that is not a ParticleNode is deleted, and null is returned.
    gui::Widget* made = gui()->createWidget("graphnode", "ParticleNode", "", true);
    auto* node = cast<ParticleNode>(made);
    if (!node) {
        delete made;
        return nullptr;
    }
    nodeEditor->add(node);
    node->kind = kind;
    node->objectType = name ? name : "";
    node->object = object;
    // Only the system node cannot be deleted from the graph.
    node->deletable = kind != SystemNode;
    char caption[96];
    std::snprintf(caption, sizeof caption, "  %s  ", node->objectType.c_str());
    node->setCaption(caption);
    gui::Widget* connector = gui()->getTemplate("connector");
    node->setConnectorTemplates(connector, connector);
    node->eventPressed = [this, node](gui::Button*) { selectNode(node); };
    // Both link types are set again on every call, with the same values each time.
    nodeEditor->setLinkType(1, 0, 0xFFFFFFFF, 6);
    nodeEditor->setLinkType(2, 0, 0xFFFFFFFF, 3);

    const Appearance& look = appearanceOf(kind);
    // A kind whose look holds -1 gets no connector on that side.
    if (look.inputType >= 0) node->addInput("", look.inputType, false);
    if (look.outputType >= 0) node->addOutput("", look.outputType, false);
    node->setColourFlags(true, true);
    node->setColour(look.colour);
    if (gui::Widget* text = node->getTemplateWidget("_text")) {
        text->setColourFlags(true, true);
        text->setColour(look.colour | 0xFF000000u);
    }
    return node;
}

void ParticleEditor::setSystem(particle::System* edited, const char* name) {
    if (auto* w = cast<gui::Window>(window)) {
        std::string title = "Particle Editor";
        if (name) title = title + " - " + name;
        w->setCaption(title.c_str());
    }
    if (!nodeEditor) return;
    // Each node loses its object before the nodes go, and nodeRemoved deletes only a non-null
    // object, so none of the system's objects is freed.
    for (nodegraph::Node* node : nodeEditor->getNodes())
        if (auto* n = cast<ParticleNode>(node)) {
            n->kind = EmitterNode;
            n->objectType.clear();
            n->object = nullptr;
        }
    nodeEditor->deleteChildren();
    system = edited;
    if (!system) return;

    ParticleNode* systemNode = addNodeWidget(SystemNode, "System", system);
    if (!systemNode) return;
    // The system node sits at the left, and the first emitter column starts at x=120.
    systemNode->setPosition(20, 50);
    gui::Point position{120, 50};
    // Event-only emitters are shown only through the events that target them.
    for (particle::Emitter* emitter : system->getEmitters())
        if (!emitter->eventOnly) buildNodes(systemNode, emitter, EmitterNode, position);
}

void ParticleEditor::buildNodes(ParticleNode* parent, particle::Object* object, int kind,
                                gui::Point& position) {
    // An object already shown only gains a link from the new parent. This stops shared objects and
    // event cycles from recursing without end.
    for (nodegraph::Node* node : nodeEditor->getNodes())
        if (auto* shown = cast<ParticleNode>(node); shown && shown->object == object) {
            nodeEditor->connect(parent, 0, shown, 0);
            return;
        }
    const char* name = object->typeName();
    if (!name) name = kind == EventNode ? "Event" : "";
    ParticleNode* node = addNodeWidget(kind, name, object);
    if (!node) return;
    node->setPosition(position.x, position.y);
    nodeEditor->connect(parent, 0, node, 0);

    // Children go one column to the right. Each finished subtree moves down one row and back to
    // its entry column. Example: an emitter at (120,50) with one affector puts the affector at
    // (300,50), and the next emitter lands at (120,150).
    const int entryX = position.x;
    position.x += ColumnWidth;
    if (auto* emitter = dynamic_cast<particle::Emitter*>(object)) {
        if (emitter->getRenderData()) buildNodes(node, emitter->getRenderData(), RenderDataNode, position);
        for (particle::Affector* affector : emitter->affectors)
            buildNodes(node, affector, AffectorNode, position);
        for (particle::Event* event : emitter->events) buildNodes(node, event, EventNode, position);
    } else if (auto* event = dynamic_cast<particle::Event*>(object); event && event->target) {
        // Targets that are render data or the system are not followed.
        const int targetKind = kindOf(event->target);
        if (targetKind == AffectorNode || targetKind == EventNode || targetKind == EmitterNode)
            buildNodes(node, event->target, targetKind, position);
    }
    position.y += RowHeight;
    position.x = entryX;
}

// An emitter reached from an event's output that belongs to no system joins the edited one as
// an event target; whether one did.
static bool adoptTargets(nodegraph::Node* eventNode, particle::System* system) {
    // Walks every output link of the event node. Each emitter there with no owner joins the system
    // as event-only.
    bool added = false;
    nodegraph::LinkIterator it(eventNode, Output, -1);
    while (nodegraph::Link* link = it.next()) {
        auto* emitter = objectOf<particle::Emitter>(link->b, ParticleEditor::EmitterNode);
        if (!emitter || emitter->owner || !system) continue;
        emitter->eventOnly = true;
        system->addEmitter(emitter);
        added = true;
    }
    return added;
}

void ParticleEditor::linkAdded(const nodegraph::Link& link) {
    const int a = kindOfNode(link.a), b = kindOfNode(link.b);
    auto* bNode = cast<ParticleNode>(link.b);
    // Links to nodes without an object are ignored.
    if (!bNode || !bNode->object) return;

    if (a == EmitterNode) {
        auto* emitter = objectOf<particle::Emitter>(link.a, EmitterNode);
        if (!emitter) return;
        if (b == AffectorNode) {
            auto* affector = static_cast<particle::Affector*>(bNode->object);
            // A drop repeating a link the emitter holds already changes nothing.
            if (holds(emitter->affectors, affector)) return;
            emitter->addAffector(affector);
            setModified();
        } else if (b == RenderDataNode) {
            // An emitter keeps one render data, so any other render data link on its output is
            // unlinked first.
            nodegraph::LinkIterator it(link.a, Output, 0);
            while (nodegraph::Link* other = it.next())
                if (other->b != link.b && kindOfNode(other->b) == RenderDataNode) {
                    nodeEditor->unlink(other->a, other->out, other->b, other->in);
                    break;
                }
            emitter->setRenderData(static_cast<particle::RenderData*>(bNode->object));
            setModified();
            restartInstances();
        } else if (b == EventNode) {
            auto* event = static_cast<particle::Event*>(bNode->object);
            // An event with no output link is not added yet. It joins the emitter once its target
            // is linked, in the EventNode branch below.
            if (link.b->countLinks(Output, 0) == 0 || holds(emitter->events, event)) return;
            emitter->addEvent(event);
            if (adoptTargets(link.b, system)) restartInstances();
            setModified();
        }
    } else if (a == SystemNode && b == EmitterNode) {
        auto* emitter = static_cast<particle::Emitter*>(bNode->object);
        // A link from the system node makes this a root emitter.
        emitter->eventOnly = false;
        if (!emitter->owner && system) system->addEmitter(emitter);
        setModified();
        restartInstances();
    } else if (a == EventNode) {
        auto* event = objectOf<particle::Event>(link.a, EventNode);
        if (!event) return;
        // The target takes whatever object the link reaches.
        event->target = bNode->object;
        nodegraph::LinkIterator owners(link.a, Input, -1);
        // Every emitter feeding this event gets it, and the system adopts the event's unowned
        // target emitters.
        while (nodegraph::Link* owner = owners.next()) {
            auto* emitter = objectOf<particle::Emitter>(owner->a, EmitterNode);
            if (!emitter) continue;
            if (!holds(emitter->events, event)) emitter->addEvent(event);
            if (adoptTargets(link.a, system)) restartInstances();
            setModified();
        }
    }
}

void ParticleEditor::linkRemoved(const nodegraph::Link& link) {
    const int a = kindOfNode(link.a), b = kindOfNode(link.b);
    auto* bNode = cast<ParticleNode>(link.b);
    if (a == EmitterNode && bNode && bNode->object) {
        auto* emitter = objectOf<particle::Emitter>(link.a, EmitterNode);
        if (emitter && b == AffectorNode) {
            emitter->removeAffector(static_cast<particle::Affector*>(bNode->object));
            setModified();
        } else if (emitter && b == RenderDataNode) {
            auto* data = static_cast<particle::RenderData*>(bNode->object);
            // The emitter's render data is cleared only when it is the one being unlinked.
            if (emitter->getRenderData() == data) emitter->setRenderData(nullptr);
            if (system && data->owner == system) system->releaseRenderData(data);
            setModified();
            restartInstances();
        } else if (emitter && b == EventNode) {
            emitter->removeEvent(static_cast<particle::Event*>(bNode->object));
            setModified();
        }
    } else if (a == EventNode) {
        if (auto* event = objectOf<particle::Event>(link.a, EventNode)) {
            nodegraph::LinkIterator owners(link.a, Input, -1);
            while (nodegraph::Link* owner = owners.next())
                if (auto* emitter = objectOf<particle::Emitter>(owner->a, EmitterNode)) {
                    emitter->removeEvent(event);
                    setModified();
                }
            event->target = nullptr;
        }
    } else if (a == SystemNode && b == EmitterNode && bNode && bNode->object) {
        // Cut from the system node, the emitter becomes event-only; the pass below keeps it in the
        // system only while it is still reachable.
        static_cast<particle::Emitter*>(bNode->object)->eventOnly = true;
        setModified();
    }

    // An emitter stays in the system while some chain of links joins it to the system node.
    nodegraph::Node* systemNode = cast<nodegraph::Node>(nodeEditor->getWidget(0));
    for (nodegraph::Node* node : nodeEditor->getNodes()) {
        auto* emitter = objectOf<particle::Emitter>(node, EmitterNode);
        if (!emitter || !emitter->owner || !system || emitter->owner != system) continue;
        // A result of 0 means no chain of links reaches the system node, so the emitter leaves the
        // system.
        if (nodeEditor->isReachable(node, systemNode, ~0u, 999) == 0) {
            system->removeEmitter(emitter);
            restartInstances();
        }
    }
}

void ParticleEditor::nodeRemoved(nodegraph::Node* node) {
    auto* n = cast<ParticleNode>(node);
    // The panel goes first: a focused field commits into the object as it leaves.
    selectNode(nullptr);
    // The system node's object is the system itself, so it is never deleted here.
    if (n && n->kind != SystemNode && n->object) {
        delete n->object;
        n->object = nullptr;
    }
}

} // namespace editor
