#pragma once
// The particle editor: particle systems (".pt") edited in the in-game editor as node graphs.
//
// editor::ParticleEditorComponent is the tool: it offers a "New" entry and a "Save" action to the
// asset browser and opens every ".pt" asset in a window of its own, an editor::ParticleEditor.
// That window shows the system as a graph (one node per system part, links for what owns what:
// system to root emitters, emitters to their render data, affectors and events, events to their
// targets), lists the registered types to drag into the graph, and shows the properties of the
// selected node. Every edit changes the loaded particle::System at once and marks it modified;
// "Save" writes it back as text.
//
// Two tool windows, "gradienteditor" and "grapheditor", are shared by all particle editor
// windows: a property row opens one of them with a copy of its curve, and edits there go back to
// that row's property at once. They serve the editor whose row opened them last, and let go of it
// when it closes.
//
// Main thread only, inside the editor GUI's event dispatch.

#include "lumtar/core/delegate.h"
#include "lumtar/editor/editorcomponent.h"
#include "lumtar/editor/nodegraph.h"
#include "lumtar/script/variable.h"

#include <string>
#include <vector>

namespace gui {
class Button;
class Combobox;
class Listbox;
class Popup;
class SpinboxFloat;
class Textbox;
} // namespace gui

namespace particle {
class Manager;
class Object;
class System;
template <typename T> class Definition;
} // namespace particle

namespace editor {

class GradientBox;
class GraphBox;
class ParticleEditor;

// The text of a particle system written to the path, replacing the file only once all of it was
// written: 1 on success; 0, leaving any old file as it was, for a null system or a path that
// cannot be written.
int writeParticleSystem(const particle::System* system, const char* path);

class ParticleEditorComponent : public EditorComponent {
public:
    ParticleEditorComponent() = default;
    // The editors go with their windows, which belong to the editor GUI.
    ~ParticleEditorComponent() override;

    void initialise() override;
    bool newAsset(const char*& label, const char*& fileName, const char*& contents) override;
    gui::Widget* openAsset(const Asset& asset) override;
    bool assetActions(gui::MenuBuilder& menu, const Asset& asset) override;
    bool assetDropped(gui::Widget* target, const lumtar::Point& local, const Asset& asset,
                      bool apply) override;

    // The editor of the system (its window raised), or a new one in a new window; null for none.
    ParticleEditor* openEditor(particle::System* system, const char* name);
    // Writes every modified system to its file.
    void saveAll();
    // Saves the system of the asset to the asset's path; false when there is no such system or
    // the file could not be written, which leaves it marked modified.
    bool save(const Asset& asset);
    void setParticleManager(particle::Manager* manager) { particleManager = manager; }
    particle::Manager* getParticleManager() const { return particleManager; }

    const std::vector<ParticleEditor*>& getEditors() const { return editors; }
    gui::Widget* getWindowTemplate() const { return windowTemplate; }

private:
    friend class ParticleEditor;

    gui::Widget* windowTemplate = nullptr;
    particle::Manager* particleManager = nullptr;
    std::vector<ParticleEditor*> editors;
    // The editor whose row opened the shared gradient or graph window last; null when none.
    ParticleEditor* curveOwner = nullptr;
};

class ParticleNode;

class ParticleEditor {
public:
    enum NodeType : int {
        SystemNode = 0,
        EmitterNode = 1,
        AffectorNode = 2,
        RenderDataNode = 3,
        EventNode = 4
    };
    enum ValueType : int { Value = 0, Random = 1, Mapped = 2, Graph = 3 };
    static constexpr float MinimumScale = 0.1f, MaximumScale = 10.0f;

    ParticleEditor(ParticleEditorComponent* component, particle::System* system, gui::Widget* window,
                   const char* name);
    // Hides the shared windows, deletes the window with the graph and leaves the component's list.
    ~ParticleEditor();
    ParticleEditor(const ParticleEditor&) = delete;
    ParticleEditor& operator=(const ParticleEditor&) = delete;

    // ---- The graph ---------------------------------------------------------------------------

    // Retitles the window and builds the graph of the system anew.
    void setSystem(particle::System* system, const char* name);
    ParticleNode* addNodeWidget(int kind, const char* name, particle::Object* object);
    void buildNodes(ParticleNode* parent, particle::Object* object, int kind, gui::Point& position);
    void linkAdded(const nodegraph::Link& link);
    void linkRemoved(const nodegraph::Link& link);
    void nodeRemoved(nodegraph::Node* node);
    // A type dragged from a list onto the graph becomes a node there.
    void createNode(gui::Widget* list, const gui::Point& point, int buttons);

    // ---- Selection, properties and the system's state -------------------------------------------

    void selectNode(nodegraph::Node* node);
    template <typename T> void createPropertiesPanel(const particle::Definition<T>* definition, T* object);
    void setModified();
    void restartInstances();
    void notifyInstances(particle::Manager* manager, particle::Object* object);
    void chooseValueType(gui::Button* item);

    // ---- The shared curve windows ---------------------------------------------------------------

    void openGradientEditor(GradientBox* box);
    void openGraphEditor(const script::Variable& value);
    void applyGradient();

    // ---- State ------------------------------------------------------------------------------

    gui::Widget* getWindow() const { return window; }
    particle::System* getSystem() const { return system; }
    nodegraph::NodeEditor* getNodeEditor() const { return nodeEditor; }
    gui::Popup* getValueTypeMenu() const { return valueTypeMenu; }
    bool isModified() const { return modified; }
    void clearModified() { modified = false; }

    // The kind of a particle object by its class; SystemNode for anything else.
    static int kindOf(const particle::Object* object);
    static const char* kindName(int kind);

    Delegate<void(ValueType)> valueTypeChosen;     // rebound by each row's mode button
    Delegate<void(const script::Variable&)> apply; // rebound when a row opens a curve window

private:
    friend class ParticleEditorComponent;

    void fillTypeLists();
    void zoom(gui::Widget* box, int delta);
    void closeWindow();
    void freeLooseObjects();
    // The shared windows' widgets bound to this editor, or let go of (when this editor holds them).
    void bindCurveWindows();
    void releaseCurveWindows();
    void hideCurveWindows();
    gui::Root* gui() const;
    GradientBox* gradientBox() const;
    GraphBox* graphBox() const;
    // The handlers of the shared windows' widgets.
    void gradientRangeChanged(float min, float max);
    void gradientKeySelected(GradientBox* box, int index);
    void gradientKeysChanged(GradientBox* box, int index);
    void keyFieldChanged(gui::SpinboxFloat* field, float time);
    void colourSubmitted(gui::Textbox* text);
    // The swatch opens the shared colour popup on the selected key's colour.
    void swatchPressed(gui::Widget* swatch, const gui::Point& point, int buttons);
    void colourPicked(const lumtar::Colour& colour);
    // Gives the selected key of the gradient window a colour and recolours its marker.
    void setSelectedKeyColour(GradientBox* box, uint32_t colour);
    void graphPointSelected(GraphBox* box, int index);
    void graphPointsChanged(GraphBox* box, int index);
    void pointFieldChanged(gui::SpinboxFloat* field, float value);
    // Rows of the property panel.
    void addRowWidgets(gui::Widget* row, const void* property, particle::Object* object, bool renderData);
    void fillValueRow(gui::Widget* row, const void* property, particle::Object* object,
                      const script::Variable& value);

    ParticleEditorComponent* component;
    gui::Widget* window;
    bool modified = false;
    particle::Manager* particleManager;
    particle::System* system = nullptr;
    nodegraph::NodeEditor* nodeEditor = nullptr;
    gui::Popup* valueTypeMenu = nullptr;
    gui::Widget* gradientEditor = nullptr;
    gui::Widget* graphEditor = nullptr;
    bool closing = false;
};

class ParticleNode : public nodegraph::Node {
    LUMTAR_WIDGET_TYPE(ParticleNode, nodegraph::Node, "ParticleNode")

public:
    int kind = ParticleEditor::SystemNode;
    std::string objectType;             // the registered type name, or "System"
    particle::Object* object = nullptr; // not owned
};

// The value type of a value-source property's script form.
ParticleEditor::ValueType getValueType(const script::Variable& value);
// The value turned into the script form of another value type.
script::Variable convertValue(const script::Variable& value, int type);
// A float spin box added to the row, showing the number without a change event.
gui::SpinboxFloat* addFloatSpinbox(gui::Widget* row, float number);

} // namespace editor
