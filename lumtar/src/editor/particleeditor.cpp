// The particle editor tool and its windows: opening, type lists, node creation, selection,
// modification marks, zoom, saving and dropped assets. The graph's mapping onto the system is in
// particlegraph.cpp, the property panel in particleproperties.cpp, the curve windows in
// particlecurves.cpp.

#include "lumtar/editor/particleeditor.h"

#include "lumtar/core/file.h"
#include "lumtar/editor/curveboxes.h"
#include "lumtar/editor/layouts.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/listbox.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scalebox.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/gui/window.h"
#include "lumtar/particles/affector.h"
#include "lumtar/particles/definition.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/instance.h"
#include "lumtar/particles/renderdata.h"
#include "lumtar/particles/system.h"
#include "lumtar/resource/resources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace editor {

namespace {

// True only for a path longer than three characters that ends in ".pt". A null path counts as
// length 0, so "x.pt" passes while ".pt" alone and null both fail.
bool isParticleFile(const char* path) {
    const size_t length = path ? std::strlen(path) : 0;
    return length > 3 && std::strcmp(path + length - 3, ".pt") == 0;
}

// Null when no Resources instance exists, and every caller here checks for that before using the
// manager.
lumtar::ResourceManager<particle::System>* particleSystems() {
    return lumtar::Resources::instance ? &lumtar::Resources::instance->particleSystems : nullptr;
}

// The system of an asset: by its resource name, else by its path.
particle::System* systemOf(const Asset& asset) {
    auto* manager = particleSystems();
    if (!manager) return nullptr;
    const char* name = asset.getName();
    // An asset without a resource name is looked up by the name the manager holds for its path.
    if (!name) name = getResourceName(manager, asset.getPath());
    // save() releases the system it gets here once the write is done, whether or not the write
    // succeeded.
    return name ? manager->get(name) : nullptr;
}

// The full path of the file index entry the system was loaded from; "" when none.
std::string pathOf(const char* name) {
    // A null name and a missing Resources instance both give the empty string, and
    // writeParticleSystem refuses an empty path.
    if (!name || !lumtar::Resources::instance) return {};
    lumtar::FileIndex& index = lumtar::Resources::instance->getFileIndex();
    const lumtar::String full = index.getFullPath(index.find(name));
    return full.empty() ? std::string() : std::string(full.text());
}

// Type list items keep their kind in column 1; a new one goes before the first item of its kind
// whose text sorts after it.
void insertSorted(gui::Listbox* list, const char* name, int kind) {
    gui::ListItem item;
    item.setValue(0, name);
    item.setValue(1, gui::Any(kind));
    // The default position is the end, so an empty list, or a kind with no item sorting after the
    // new one, gets it appended. Example: with items "b" and "d" of kind 2, inserting "c" stops at
    // "d" and goes before it, while "e" is appended after every item.
    unsigned at = list->getItemCount();
    for (unsigned i = 0; i < list->getItemCount(); ++i) {
        const int* itemKind = list->getItem(i).getValue(1).cast<int>();
        const char* text = list->getItem(i).getText(0);
        // Items whose column 1 holds no int, or holds another kind, are passed over.
        if (itemKind && *itemKind == kind && text && std::strcmp(text, name) > 0) {
            at = i;
            break;
        }
    }
    list->insertItem(at, item);
}

// Only registered types that have a factory are listed, since createNode builds objects through
// that factory. A missing list widget is skipped.
template <typename T> void listTypes(gui::Listbox* list, int kind) {
    if (!list) return;
    for (auto& entry : particle::registry<T>())
        if (entry.value && entry.value->factory) insertSorted(list, entry.key, kind);
}

} // namespace

// Returns 1 once the file is replaced. It returns 0 for a null system, a null or empty path, or a
// failed write.
int writeParticleSystem(const particle::System* system, const char* path) {
    if (!system || !path || !*path) return 0;
    std::string text = particle::writeSystem(*system);
    // The reader takes only a system with an "emitters" member: one emptied in the editor says
    // so, or its file would no longer open.
    const auto& emitters = system->getEmitters();
    // all_of is true on an empty range, so a system with no emitters at all also gets the line.
    if (std::all_of(emitters.begin(), emitters.end(),
                    [](const particle::Emitter* e) { return e->eventOnly; }))
        text.insert(text.size() - 2, "\temitters = []\n");
    return lumtar::replaceFile(path, text.data(), text.size()) ? 1 : 0;
}

// ---- The component ---------------------------------------------------------------------------

// The host deletes its tools before its GUI, so the windows can still go with their editors.
ParticleEditorComponent::~ParticleEditorComponent() {
    while (!editors.empty()) delete editors.back();
}

// The three widget types are registered before the layout loads, so the layout can name them. The
// loaded window stays hidden and serves only as the template that openEditor clones.
void ParticleEditorComponent::initialise() {
    gui::Root::widgetTypes()["ParticleNode"] = []() -> gui::Widget* { return new ParticleNode(); };
    gui::Root::widgetTypes()["GradientBox"] = []() -> gui::Widget* { return new GradientBox(); };
    gui::Root::widgetTypes()["GraphBox"] = []() -> gui::Widget* { return new GraphBox(); };
    nodegraph::registerWidgets();
    particle::registerTypes();
    windowTemplate = loadLayout("particles.xml", embeddedText("particles.xml"));
    if (windowTemplate) windowTemplate->setVisible(false);
}

// The default contents carry an "emitters" member, which the reader needs to take the new file.
bool ParticleEditorComponent::newAsset(const char*& label, const char*& fileName, const char*& contents) {
    label = "Particles";
    fileName = "particles.pt";
    contents = "system = { emitters = [] }";
    return true;
}

gui::Widget* ParticleEditorComponent::openAsset(const Asset& asset) {
    // Non-".pt" assets are left to other tools. A system that cannot be found, or an editor that
    // cannot be made, also gives null.
    if (!isParticleFile(asset.getPath())) return nullptr;
    particle::System* system = systemOf(asset);
    ParticleEditor* editor = openEditor(system, asset.getName());
    return editor ? editor->getWindow() : nullptr;
}

ParticleEditor* ParticleEditorComponent::openEditor(particle::System* system, const char* name) {
    if (!system || !windowTemplate || !editor || !editor->getGUI()) return nullptr;
    // Each system gets at most one editor, so asking again raises the existing window instead of
    // opening a second.
    for (ParticleEditor* e : editors)
        if (e->system == system) {
            e->window->raise();
            return e;
        }
    gui::Widget* window = windowTemplate->clone();
    if (!window) return nullptr;
    gui::Widget* top = editor->getGUI()->getRootWidget();
    window->setVisible(true);
    top->add(window);
    // A new window never lies exactly on another one (the hidden template included).
    for (bool moved = true; moved;) {
        moved = false;
        for (gui::Widget* other : top->getChildren())
            if (other != window && other->getPosition() == window->getPosition()) {
                window->setPosition(window->getPosition().x + 16, window->getPosition().y + 16);
                moved = true;
            }
    }
    // The editor removes itself from this list in its destructor, so the list only ever holds live
    // editors.
    auto* created = new ParticleEditor(this, system, window, name);
    editors.push_back(created);
    return created;
}

bool ParticleEditorComponent::assetActions(gui::MenuBuilder& menu, const Asset& asset) {
    if (!isParticleFile(asset.getPath())) return false;
    // The asset is copied into the action, so it outlives the caller's reference.
    const Asset saved = asset;
    menu.addAction(nullptr, "Save", [this, saved]() { save(saved); });
    return true;
}

bool ParticleEditorComponent::save(const Asset& asset) {
    particle::System* system = systemOf(asset);
    if (!system) return false;
    const bool written = writeParticleSystem(system, asset.getPath()) == 1;
    // The release happens before the write result is checked, so it pairs with the lookup in
    // systemOf on both paths.
    if (auto* manager = particleSystems()) manager->release(system);
    if (!written) {
        std::printf("Error: Failed to write %s\n", asset.getPath());
        return false;
    }
    // Every editor of this system is cleared, so saveAll does not write it again.
    for (ParticleEditor* e : editors)
        if (e->system == system) e->modified = false;
    if (editor) editor->notifyAssetModified(asset, false);
    return true;
}

void ParticleEditorComponent::saveAll() {
    // Only marked editors are written, each to the full path its system was indexed under. A
    // failure leaves that editor marked and moves on to the next one.
    for (ParticleEditor* e : editors) {
        if (!e->modified) continue;
        auto* manager = particleSystems();
        const char* name = manager ? manager->getName(e->system) : nullptr;
        if (!name) {
            std::printf("Error: Particle system not in resourve manager\n");
            continue;
        }
        const std::string path = pathOf(name);
        // An empty path from pathOf makes writeParticleSystem return 0, so it is reported as a
        // failed write.
        if (writeParticleSystem(e->system, path.c_str()) != 1) {
            std::printf("Error: Failed to write %s\n", path.c_str());
            continue;
        }
        std::printf("Saved %s\n", path.c_str());
        e->modified = false;
        if (editor) editor->notifyAssetModified(Asset(ParticleResource, name, path.c_str()), false);
    }
}

// Takes drops only on a text box inside one of this component's editor windows. With applyIt false
// it only reports whether the asset would be taken.
bool ParticleEditorComponent::assetDropped(gui::Widget* target, const lumtar::Point&, const Asset& asset,
                                           bool applyIt) {
    auto* text = cast<gui::Textbox>(target);
    if (!text) return false;
    gui::Widget* window = target;
    while (window && !cast<gui::Window>(window)) window = window->getParent(true);
    if (!window ||
        std::none_of(editors.begin(), editors.end(), [&](ParticleEditor* e) { return e->window == window; }))
        return false;

    lumtar::Resources* resources = lumtar::Resources::instance;
    const char* name = nullptr;
    // Typed resources give their own name. Plain files are sorted by extension to the manager that
    // would hold them.
    switch (asset.type) {
    case ModelResource:
    case TextureResource:
    case MaterialResource:
        name = asset.getName();
        break;
    case PlainFile: {
        const char* path = asset.getPath();
        const char* dot = path ? std::strrchr(path, '.') : nullptr;
        if (!dot || !resources) return false;
        const lumtar::ResourceManagerBase* manager = nullptr;
        // The match is case sensitive and uses the last dot, so "a.b.png" counts as a texture.
        if (!std::strcmp(dot, ".png") || !std::strcmp(dot, ".dds"))
            manager = &resources->textures;
        else if (!std::strcmp(dot, ".lm") || !std::strcmp(dot, ".obj"))
            manager = &resources->models;
        else if (!std::strcmp(dot, ".mat"))
            manager = &resources->materials;
        else
            return false;
        name = getResourceName(manager, path);
        break;
    }
    default:
        return false;
    }
    if (applyIt && name) {
        // A leading slash is dropped. The commit event then lets the field take the value as if it
        // had been typed.
        text->setText(name[0] == '/' ? name + 1 : name);
        text->eventCommit(text);
    }
    // The result does not depend on applyIt, only on whether a name was found.
    return name != nullptr;
}

// ---- One editor window -------------------------------------------------------------------------

ParticleEditor::ParticleEditor(ParticleEditorComponent* component, particle::System* system,
                               gui::Widget* window, const char* name)
    : component(component), window(window), particleManager(component->particleManager) {
    fillTypeLists();

    // Without a "graph" widget, nodeEditor stays null, and every method that needs it checks for
    // that.
    if (auto* box = window->findWidget("graph")) {
        nodeEditor = new nodegraph::NodeEditor();
        nodeEditor->setSize(box->getWidth(), box->getHeight());
        box->add(nodeEditor);
        nodeEditor->setAnchor("tlrb");
        // zoom acts only when the box is a ScaleBox.
        box->eventMouseWheel = [this](gui::Widget* sender, int delta) { zoom(sender, delta); };
        nodeEditor->eventLinkAdded = Delegate<void(const nodegraph::Link&)>(this, &ParticleEditor::linkAdded);
        nodeEditor->eventLinkRemoved =
            Delegate<void(const nodegraph::Link&)>(this, &ParticleEditor::linkRemoved);
        nodeEditor->eventNodeRemoved = Delegate<void(nodegraph::Node*)>(this, &ParticleEditor::nodeRemoved);
    }
    // createNode watches mouse movement over each list, so a held drag from a list item onto the
    // graph makes a node.
    for (const char* list : {"emitters", "affectors", "renderers"})
        if (gui::Widget* w = window->findWidget(list))
            w->eventMouseMove =
                Delegate<void(gui::Widget*, const gui::Point&, int)>(this, &ParticleEditor::createNode);

    valueTypeMenu = new gui::Popup(80, 10, false);
    const char* items[][2] = {
        {"value", "Value"}, {"random", "Random"}, {"map", "Mapped"}, {"graph", "Graph"}};
    // chooseValueType takes a button's index as its ValueType, so this order is what ties each
    // item to its type.
    for (auto& item : items)
        valueTypeMenu->addMenuItem(gui(), "button", item[0], item[1],
                                   Delegate<void(gui::Button*)>(this, &ParticleEditor::chooseValueType));

    // The curve windows are shared widgets of the GUI root, found by name, not parts of this
    // window.
    gradientEditor = gui() ? gui()->getWidget("gradienteditor") : nullptr;
    graphEditor = gui() ? gui()->getWidget("grapheditor") : nullptr;
    // The frames become boxes once; a later editor finds the boxes there already.
    if (gradientEditor && !gradientEditor->findWidget<GradientBox>("gradient"))
        replaceWithGradientBox(gradientEditor, "gradient");
    if (graphEditor && !graphEditor->findWidget<GraphBox>("graph")) replaceWithGraphBox(graphEditor, "graph");
    hideCurveWindows();

    // This starts with an empty properties panel and hidden curve windows and menu.
    selectNode(nullptr);
    // Closing the window goes through closeWindow, which deletes this editor.
    if (auto* w = cast<gui::Window>(window)) w->eventClosed = [this](gui::Window*) { closeWindow(); };
    // This comes last, once the node editor, menu and curve windows exist.
    setSystem(system, name);
}

ParticleEditor::~ParticleEditor() {
    // Set first, so a close event raised during teardown returns early in closeWindow instead of
    // deleting again.
    closing = true;
    hideCurveWindows();
    releaseCurveWindows();
    // Loose objects are freed while the nodes that point at them still exist.
    freeLooseObjects();
    if (window) {
        // The panel first: a focused text box commits into its object as it goes.
        if (gui::Widget* panel = window->findWidget("properties")) panel->deleteChildren();
        if (nodeEditor) nodeEditor->deleteChildren();
        window->removeFromParent();
        delete window;
    }
    delete valueTypeMenu;
    std::vector<ParticleEditor*>& list = component->editors;
    auto it = std::find(list.begin(), list.end(), this);
    // The last entry moves into the freed slot, so the order of editors is not kept.
    if (it != list.end()) {
        *it = list.back();
        list.pop_back();
    }
    // The delegates are released last.
    valueTypeChosen.release();
    apply.release();
}

void ParticleEditor::closeWindow() {
    if (closing) return;
    // A second close event returns at the check above.
    closing = true;
    // The window goes once its close event is through.
    gui::Widget* doomed = window;
    // With window null, the destructor skips deleting it; the GUI deletes it later instead.
    window = nullptr;
    hideCurveWindows();
    releaseCurveWindows();
    freeLooseObjects();
    if (gui::Widget* panel = doomed->findWidget("properties")) panel->deleteChildren();
    if (nodeEditor) nodeEditor->deleteChildren();
    if (gui()) gui()->deleteLater(doomed);
    // Nothing may touch a member after this line.
    delete this;
}

// Objects of nodes made from the lists that never joined the system belong to nobody else.
void ParticleEditor::freeLooseObjects() {
    if (!nodeEditor) return;
    // Walks from the system's emitters through render data, affectors, events and event targets.
    // The kept set also stops cycles, such as an event that targets its own emitter.
    std::unordered_set<const particle::Object*> kept;
    std::vector<const particle::Object*> stack;
    if (system)
        for (const particle::Emitter* e : system->getEmitters()) stack.push_back(e);
    while (!stack.empty()) {
        const particle::Object* o = stack.back();
        stack.pop_back();
        if (!o || !kept.insert(o).second) continue;
        if (auto* e = dynamic_cast<const particle::Emitter*>(o)) {
            stack.push_back(e->getRenderData());
            stack.insert(stack.end(), e->affectors.begin(), e->affectors.end());
            stack.insert(stack.end(), e->events.begin(), e->events.end());
        } else if (auto* v = dynamic_cast<const particle::Event*>(o)) {
            stack.push_back(v->target);
        }
    }
    // Any non-system node whose object was not reached owns it. The object is deleted and the
    // pointer cleared, so no later pass frees it twice.
    for (nodegraph::Node* node : nodeEditor->getNodes())
        if (auto* n = cast<ParticleNode>(node);
            n && n->kind != SystemNode && n->object && !kept.count(n->object)) {
            delete n->object;
            n->object = nullptr;
        }
}

// Null when the host editor is absent.
gui::Root* ParticleEditor::gui() const { return component->editor ? component->editor->getGUI() : nullptr; }

// Emitter is tested first. Anything else, the system included, maps to SystemNode.
int ParticleEditor::kindOf(const particle::Object* object) {
    if (dynamic_cast<const particle::Emitter*>(object)) return EmitterNode;
    if (dynamic_cast<const particle::Event*>(object)) return EventNode;
    if (dynamic_cast<const particle::Affector*>(object)) return AffectorNode;
    if (dynamic_cast<const particle::RenderData*>(object)) return RenderDataNode;
    return SystemNode;
}

const char* ParticleEditor::kindName(int kind) {
    static const char* const names[] = {"SystemNode", "EmitterNode", "AffectorNode", "RenderDataNode",
                                        "EventNode"};
    // Out-of-range kinds give "SystemNode".
    return kind >= 0 && kind <= EventNode ? names[kind] : names[0];
}

void ParticleEditor::fillTypeLists() {
    listTypes<particle::Affector>(window->findWidget<gui::Listbox>("affectors"), AffectorNode);
    listTypes<particle::Emitter>(window->findWidget<gui::Listbox>("emitters"), EmitterNode);
    listTypes<particle::RenderData>(window->findWidget<gui::Listbox>("renderers"), RenderDataNode);
    listTypes<particle::Event>(window->findWidget<gui::Listbox>("renderers"), EventNode);
}

void ParticleEditor::createNode(gui::Widget* sender, const gui::Point& point, int buttons) {
    auto* list = cast<gui::Listbox>(sender);
    // Acts only while the button mask is exactly 1 and a list item is selected.
    if (!nodeEditor || !list || buttons != 1 || list->getItemCount() == 0 || list->getSelectionSize() == 0)
        return;
    const gui::Rect from = list->getAbsoluteRect();
    // The point is local to the list, and adding the list's origin makes it comparable to the
    // graph's rectangle. Example: (5,10) on a list at (300,40) gives (305,50).
    const gui::Point at{point.x + from.x, point.y + from.y};
    const gui::Rect graph = nodeEditor->getAbsoluteRect();
    // The right and bottom edges are excluded, so nothing happens until the pointer is inside the
    // graph.
    if (at.x < graph.x || at.y < graph.y || at.x >= graph.right() || at.y >= graph.bottom()) return;
    for (nodegraph::Node* node : nodeEditor->getNodes()) node->setSelected(false);

    const gui::ListItem& item = list->getItem(list->getSelection()[0]);
    const std::string type = item.getText(0) ? item.getText(0) : "";
    const int* stored = item.getValue(1).cast<int>();
    // An item without a stored kind falls to SystemNode, matches no case, and ends on the failure
    // path.
    const int kind = stored ? *stored : SystemNode;
    particle::Object* object = nullptr;
    auto make = [&](auto* definition) {
        if (definition && definition->factory) object = definition->factory();
    };
    switch (kind) {
    case EmitterNode:
        make(particle::findDefinition<particle::Emitter>(type.c_str()));
        break;
    case AffectorNode:
        make(particle::findDefinition<particle::Affector>(type.c_str()));
        break;
    case RenderDataNode:
        make(particle::findDefinition<particle::RenderData>(type.c_str()));
        break;
    case EventNode:
        make(particle::findDefinition<particle::Event>(type.c_str()));
        break;
    default:
        break;
    }
    // The node takes ownership of the object. On failure the object is deleted here, and clearing
    // the selection stops every later move from retrying.
    ParticleNode* node = object ? addNodeWidget(kind, type.c_str(), object) : nullptr;
    if (!node) {
        delete object;
        std::printf("Failed to create %s node %s\n", kindName(kind), type.c_str());
        list->clearSelection();
        return;
    }
    node->setSelected(true);
    // The same press goes on to carry the new node.
    node->beginDrag();
    // With no selection left, further moves make no more nodes.
    list->clearSelection();
}

void ParticleEditor::selectNode(nodegraph::Node* node) {
    // The curve windows and the value type menu served the rows of the last selection; none of
    // them may reach its object once the rows are gone.
    hideCurveWindows();
    // apply is dropped only while this editor holds the shared curve windows.
    if (component->curveOwner == this) apply.release();
    valueTypeChosen.release();
    if (valueTypeMenu) valueTypeMenu->hide();
    if (!node) {
        if (gui::Widget* panel = window ? window->findWidget("properties") : nullptr) panel->deleteChildren();
        return;
    }
    auto* particleNode = cast<ParticleNode>(node);
    if (!particleNode) return;
    std::printf("-- Node selected: %s --\n", particleNode->objectType.c_str());
    const char* type = particleNode->objectType.c_str();
    particle::Object* object = particleNode->object;
    // Each static_cast relies on the kind that addNodeWidget stored. The definition is looked up
    // by the node's stored type name, and a name with no definition leaves the panel unbuilt.
    switch (particleNode->kind) {
    case EmitterNode:
        if (auto* d = particle::findDefinition<particle::Emitter>(type))
            createPropertiesPanel(d, static_cast<particle::Emitter*>(object));
        break;
    case AffectorNode:
        if (auto* d = particle::findDefinition<particle::Affector>(type))
            createPropertiesPanel(d, static_cast<particle::Affector*>(object));
        break;
    case RenderDataNode:
        if (auto* d = particle::findDefinition<particle::RenderData>(type))
            createPropertiesPanel(d, static_cast<particle::RenderData*>(object));
        break;
    case EventNode:
        if (auto* d = particle::findDefinition<particle::Event>(type))
            createPropertiesPanel(d, static_cast<particle::Event*>(object));
        break;
    default:
        break;
    }
}

void ParticleEditor::setModified() {
    // Only the first change notifies the host. The mark stays set until save or saveAll clears it.
    if (modified) return;
    modified = true;
    auto* manager = particleSystems();
    const char* name = manager ? manager->getName(system) : nullptr;
    // A system the manager cannot name stays marked but is not reported.
    if (!name || !component->editor) return;
    const std::string path = pathOf(name);
    component->editor->notifyAssetModified(Asset(ParticleResource, name, path.c_str()), true);
}

void ParticleEditor::restartInstances() {
    if (!particleManager) {
        std::printf("Particle Manager not set - existing particle systems will not update\n");
        return;
    }
    // Only instances of this editor's system are reset.
    for (particle::Instance* instance : particleManager->getInstances())
        if (instance->getSystem() == system) instance->reset();
}

// Uses the manager it is given, not particleManager, and passes the changed object to each
// instance of this system.
void ParticleEditor::notifyInstances(particle::Manager* manager, particle::Object* object) {
    if (!manager || !object) return;
    for (particle::Instance* instance : manager->getInstances())
        if (instance->getSystem() == system) instance->onChanged(object);
}

void ParticleEditor::chooseValueType(gui::Button* item) {
    if (!valueTypeMenu || !item) return;
    const int index = item->getIndex();
    valueTypeMenu->hide();
    // Indices outside Value..Graph are ignored.
    if (index >= Value && index <= Graph) valueTypeChosen(ValueType(index));
}

void ParticleEditor::zoom(gui::Widget* sender, int delta) {
    auto* box = cast<gui::ScaleBox>(sender);
    if (!box || !nodeEditor || !gui()) return;
    const gui::Point pointer = gui()->getLastMousePoint();
    gui::Point before, after;
    nodeEditor->getTransform().toLocal(pointer, before);
    // Each wheel step changes the scale by 10%, and the factor is floored at MinimumScale, so a
    // large negative delta cannot reach zero or below. Example: delta 2 gives 1.2, taking scale
    // 1.0 to 1.2 before the clamp.
    const float factor = std::max(1.0f + 0.1f * float(delta), MinimumScale);
    box->setScale(std::clamp(box->getScale() * factor, MinimumScale, MaximumScale));
    // The pointer's local position is measured again, and every node moves by the difference so
    // the point under the pointer stays put. Example: before (100,50) and after (83,42) shifts
    // each node by (-17,-8).
    nodeEditor->getTransform().toLocal(pointer, after);
    const gui::Point shift{after.x - before.x, after.y - before.y};
    for (nodegraph::Node* node : nodeEditor->getNodes())
        node->setPosition(node->getPosition().x + shift.x, node->getPosition().y + shift.y);
}

} // namespace editor
