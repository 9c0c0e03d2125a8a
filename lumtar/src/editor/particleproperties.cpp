// The particle editor's property panel: one row per registered property of the selected object,
// with widgets by the property's kind, each change written at once through the property's setter.

#include "lumtar/editor/curveboxes.h"
#include "lumtar/editor/particleeditor.h"

#include "lumtar/gui/button.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/layout.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/particles/affector.h"
#include "lumtar/particles/definition.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/renderdata.h"
#include "lumtar/particles/value.h"

#include <cstdio>
#include <cstring>

namespace editor {

namespace {

using particle::Property;
using particle::PropertyKind;

// Gives the kind's log name for the debug print in createPropertiesPanel. A kind outside the
// table's eight entries logs an empty name.
const char* logName(PropertyKind kind) {
    static const char* const names[] = {"Value",  "Int",    "Float", "Bool",
                                        "Vector", "String", "Enum",  "Gradient"};
    const int k = int(kind);
    return k >= 0 && k < 8 ? names[k] : "";
}

// Holds one caption letter for the mode button of a Value row. It is indexed by the ValueType that
// getValueType returns or that the type menu chooses.
const char* const typeLetters[] = {"V", "R", "M", "G"};

// Builds a two-component vector variable. getValueType reads this form as Random, and each graph
// point built here has this form.
script::Variable pairOf(float a, float b) {
    script::Variable v;
    v.setVec2(a, b);
    return v;
}

// Builds an array variable holding the elements in order. Two numbers make a Mapped value, and two
// vectors make a two-point graph.
script::Variable arrayOf(std::initializer_list<script::Variable> elements) {
    script::Variable v;
    v.setArraySize(unsigned(elements.size()));
    unsigned i = 0;
    for (const script::Variable& e : elements) v.getElement(i++) = e;
    return v;
}

// Fetches a row's child by its place and casts it. In the rows built here the label comes first,
// so the editing widgets start at place 1.
template <typename T> T* child(gui::Widget* row, int index) { return cast<T>(row->getWidget(index)); }

} // namespace

// Sorts a stored value by its shape. A number is Value, a vector is Random, and a two-element
// array starting with a number is Mapped (e.g. [0.5, 2]). Any other array or object is Graph (e.g.
// [(0,1),(1,2)], whose first element is a vector). Anything else counts as Value.
ParticleEditor::ValueType getValueType(const script::Variable& value) {
    if (value.isNumber()) return ParticleEditor::Value;
    if (value.isVector()) return ParticleEditor::Random;
    if (value.isArray() && value.size() == 2 && value.getElement(0).isNumber()) return ParticleEditor::Mapped;
    if (value.isArray() || value.isObject()) return ParticleEditor::Graph;
    return ParticleEditor::Value;
}

// Rewrites a value into another ValueType, keeping what it can as a pair a, b. A type outside
// Value..Graph, or one equal to the current type, returns the value unchanged.
script::Variable convertValue(const script::Variable& value, int type) {
    const int from = getValueType(value);
    if (type < ParticleEditor::Value || type > ParticleEditor::Graph || type == from) return value;
    // A number gives a = b = the number, a vector gives its x and y, and a mapped array gives its
    // two elements. A graph leaves both at 0.
    float a = 0, b = 0;
    switch (from) {
    case ParticleEditor::Value:
        a = b = value.toFloat();
        break;
    case ParticleEditor::Random:
        a = value.toVec2().x, b = value.toVec2().y;
        break;
    case ParticleEditor::Mapped:
        a = value.getElement(0).toFloat(), b = value.getElement(1).toFloat();
        break;
    default:
        break;
    }
    // For example, Random (2, 4) gives mean 3, so converting it to Value yields 3. Going the other
    // way, Value 3 converted to Random yields (3, 3).
    const float mean = (a + b) * 0.5f;
    // A graph's points are not reduced to a pair, so any conversion out of Graph starts over from
    // zeros.
    if (from == ParticleEditor::Graph) {
        switch (type) {
        case ParticleEditor::Value:
            return script::Variable::fromInt(0);
        case ParticleEditor::Random:
            return pairOf(0, 0);
        default:
            return arrayOf({script::Variable::fromInt(0), script::Variable::fromInt(0)});
        }
    }
    switch (type) {
    case ParticleEditor::Value:
        return from == ParticleEditor::Random ? script::Variable::fromDouble(double(mean))
                                              : script::Variable::fromFloat(mean);
    case ParticleEditor::Random:
        return pairOf(a, b);
    case ParticleEditor::Mapped:
        return arrayOf({script::Variable::fromFloat(a), script::Variable::fromFloat(b)});
    default:
        // Only a Graph target reaches this default, since equal types and a Graph source returned
        // earlier. A mapped [1, 5] becomes the two-point graph [(0, 1), (1, 5)].
        if (from == ParticleEditor::Mapped) return arrayOf({pairOf(0, a), pairOf(1, b)});
        return arrayOf({pairOf(0, mean), pairOf(0, mean)});
    }
}

// Adds a float spinbox that stretches across the row. It returns null when the row could not
// create it, so every caller checks before wiring events.
gui::SpinboxFloat* addFloatSpinbox(gui::Widget* row, float number) {
    auto* box = row->createChild<gui::SpinboxFloat>("spinboxf", "");
    if (!box) return nullptr;
    box->setAnchor("lr");
    box->setValue(number, false);
    box->setStep(0.1f, 0.01f);
    return box;
}

// Rebuilds the "properties" panel for the object: a title with the definition's name, then one row
// per property of the definition and of its parents. Nothing happens without the window's panel, a
// GUI root or a definition.
template <typename T>
void ParticleEditor::createPropertiesPanel(const particle::Definition<T>* definition, T* object) {
    gui::Widget* panel = window ? window->findWidget("properties") : nullptr;
    gui::Root* root = gui();
    if (!panel || !root || !definition) return;
    panel->deleteChildren();
    // Layout stays paused while the rows are added. It runs once at the end, after the labels have
    // their final width.
    panel->pauseLayout();
    if (auto* title = panel->createChild<gui::Label>("label", "")) {
        title->setAutosize(true);
        title->setCaption(definition->name);
        title->setColourFlags(true, true);
        title->setColour(0xFFFFFF00);
        title->setFontSize(18);
    }

    std::vector<const particle::Definition<T>*> chain;
    // Walks the parent links and inserts each definition at the front, so inherited properties
    // come first. A definition with parent P gives the chain [P, definition].
    for (const particle::Definition<T>* d = definition; d; d = d->parent) chain.insert(chain.begin(), d);
    gui::Layout* rowLayout = nullptr;
    std::vector<gui::Label*> labels;
    int widest = 0;
    for (const particle::Definition<T>* d : chain)
        for (const Property& property : d->properties) {
            // Each property's value is read through its own getter. It is printed to stdout with
            // its kind and name.
            const script::Variable value = property.get(property, *object);
            std::printf("%s %s : %s\n", logName(property.kind), property.text.c_str(),
                        value.toString(999, true, 0, 0).c_str());
            auto* row = new gui::Widget();
            row->setAutosize(true);
            // One horizontal layout is created at the first row and set on every row after it.
            if (!rowLayout) rowLayout = gui::Root::createLayout("HorizontalLayout", 0, 2);
            row->setLayout(rowLayout);
            panel->add(row);
            auto* label = row->createChild<gui::Label>("label", "");
            if (label) {
                label->setAutosize(true);
                label->setCaption(property.text.c_str());
                // The widest label width is kept so that all labels can be widened to it once
                // every row exists.
                widest = std::max(widest, label->getWidth());
                labels.push_back(label);
            }
            // The last argument is true only for the RenderData instantiation. It makes committed
            // resource names notify the running instances.
            addRowWidgets(row, &property, object, std::is_same_v<T, particle::RenderData>);
        }
    // Fixing every label at the widest width plus 8 lines the editing widgets up in one column.
    for (gui::Label* label : labels) {
        label->setAutosize(false);
        label->setSize(widest + 8, label->getHeight());
    }
    panel->resumeLayout();
    panel->refreshLayout();
}

// The template is defined in this file, so it is instantiated here for each of the four object
// types the editor shows.
template void ParticleEditor::createPropertiesPanel(const particle::Definition<particle::RenderData>*,
                                                    particle::RenderData*);
template void ParticleEditor::createPropertiesPanel(const particle::Definition<particle::Event>*,
                                                    particle::Event*);
template void ParticleEditor::createPropertiesPanel(const particle::Definition<particle::Emitter>*,
                                                    particle::Emitter*);
template void ParticleEditor::createPropertiesPanel(const particle::Definition<particle::Affector>*,
                                                    particle::Affector*);

// Adds the editing widgets for one property after its label. Each change is written at once
// through the property's setter and marks the editor modified.
void ParticleEditor::addRowWidgets(gui::Widget* row, const void* p, particle::Object* object,
                                   bool renderData) {
    // p is a particle::Property. set binds the property and object, so each widget's handler only
    // has to supply the new value.
    const Property* property = static_cast<const Property*>(p);
    const script::Variable value = property->get(*property, *object);
    auto set = [this, property, object](const script::Variable& v) { property->set(*property, *object, v); };
    switch (property->kind) {
    case PropertyKind::Int:
        if (auto* box = row->createChild<gui::Spinbox>("spinbox", "")) {
            box->setAnchor("lr");
            // Ints are edited within 0 to 1000000.
            box->setRange(0, 1000000);
            box->setValue(value.toInt(), false);
            box->eventChanged = [this, set](gui::Spinbox*, int v) {
                set(script::Variable::fromInt(v));
                setModified();
            };
        }
        break;
    case PropertyKind::Float:
        if (auto* box = row->createChild<gui::SpinboxFloat>("spinboxf", "")) {
            box->setAnchor("lr");
            box->setValue(value.toFloat(), false);
            box->eventChanged = [this, set](gui::SpinboxFloat*, float v) {
                set(script::Variable::fromFloat(v));
                setModified();
            };
        }
        break;
    case PropertyKind::Bool:
        if (auto* box = row->createChild<gui::Checkbox>("checkbox", "")) {
            box->setAnchor("lr");
            box->setSelected(value.toBool());
            // Only a bool property named "start" restarts the instances after each change.
            const bool restarts = property->text == "start";
            box->eventChanged = [this, set, restarts](gui::Button* b) {
                set(script::Variable::fromBool(b->isSelected()));
                if (restarts) restartInstances();
                setModified();
            };
        }
        break;
    // A vector gets three spinboxes. A change in any one of them writes all three components
    // together.
    case PropertyKind::Vec3: {
        const lumtar::vec3 v = value.toVec3();
        gui::SpinboxFloat* boxes[3] = {addFloatSpinbox(row, v.x), addFloatSpinbox(row, v.y),
                                       addFloatSpinbox(row, v.z)};
        for (gui::SpinboxFloat* box : boxes)
            if (box)
                box->eventChanged = [this, set, row](gui::SpinboxFloat*, float) {
                    // The components are read back from the row by place, 1 to 3 after the label.
                    // The row must therefore hold nothing between the label and these boxes.
                    float xyz[3] = {};
                    for (int i = 0; i < 3; ++i)
                        if (auto* b = child<gui::SpinboxFloat>(row, i + 1)) xyz[i] = b->getValue();
                    script::Variable vector;
                    vector.setVec3(xyz[0], xyz[1], xyz[2]);
                    set(vector);
                    setModified();
                };
        break;
    }
    case PropertyKind::Resource:
        if (auto* text = row->createChild<gui::Textbox>("editbox", "")) {
            text->setAnchor("lr");
            text->setText(value.isString() ? value.getString() : "");
            // The manager is captured when the row is built. renderData decides whether a commit
            // notifies that manager's instances of the new resource.
            particle::Manager* manager = particleManager;
            text->eventCommit = [this, set, object, renderData, manager](gui::Textbox* t) {
                set(script::Variable::fromString(t->getText()));
                if (renderData) notifyInstances(manager, object);
                setModified();
            };
            // Leaving the box commits what was typed.
            text->eventLostFocus = [text](gui::Widget*) { text->eventCommit(text); };
        }
        break;
    case PropertyKind::Enum:
        if (auto* list = row->createChild<gui::Combobox>("droplist", "")) {
            list->setAnchor("lr");
            // The entry whose name equals the stored string is preselected. A non-string value
            // preselects none.
            const char* current = value.isString() ? value.getString() : nullptr;
            for (size_t i = 0; i < property->enumNames.size(); ++i) {
                gui::ListItem item;
                item.setValue(0, property->enumNames[i].c_str());
                list->addItem(item);
                if (current && property->enumNames[i] == current) list->selectItem(int(i), false);
            }
            list->eventSelected = [this, set](gui::Combobox*, gui::ListItem& item) {
                // An item without text writes nothing.
                if (!item.getText(0)) return;
                set(script::Variable::fromString(item.getText(0)));
                setModified();
            };
        }
        break;
    case PropertyKind::Gradient: {
        auto* box = new GradientBox();
        row->add(box);
        // The box shows the stored value decoded as a gradient.
        box->gradient = particle::readGradient(value);
        box->updateRange();
        // A mouse release points the editor's single apply callback at this row and opens the
        // gradient editor. The value sent back is decoded into the box and written to the
        // property. Because apply is one member, opening the editor from another row replaces it.
        box->eventMouseUp = [this, set, box](gui::Widget*, const gui::Point&, int) {
            apply = [this, set, box](const script::Variable& received) {
                box->gradient = particle::readGradient(received);
                box->updateRange();
                set(received);
                setModified();
            };
            openGradientEditor(box);
        };
        break;
    }
    case PropertyKind::Value: {
        // fillValueRow runs before the mode button exists. On this first build the value widgets
        // therefore come right after the label, and the button is added last.
        fillValueRow(row, property, object, value);
        auto* mode = row->createChild<gui::Button>("button", "mode");
        if (!mode) break;
        mode->setSize(16, 16);
        mode->setCaption(typeLetters[getValueType(value)]);
        // Pressing the mode button installs the valueTypeChosen callback for this row and shows
        // the type menu next to it, when there is a menu. The chosen type updates the letter,
        // converts the value, rebuilds the row and writes the result.
        mode->eventPressed = [this, row, property, object, set](gui::Button* button) {
            valueTypeChosen = [this, row, property, object, set, button](ValueType type) {
                button->setCaption(typeLetters[type]);
                // The value is read from the object again rather than taken from when the row was
                // built, so edits made since then are what gets converted.
                const script::Variable converted = convertValue(property->get(*property, *object), type);
                fillValueRow(row, property, object, converted);
                set(converted);
                setModified();
            };
            if (valueTypeMenu) valueTypeMenu->popupNextTo(button, 1);
        };
        break;
    }
    }
}

// Replaces the editing widgets of a Value row with those for the value's type, keeping the label
// and the mode button.
void ParticleEditor::fillValueRow(gui::Widget* row, const void* p, particle::Object* object,
                                  const script::Variable& value) {
    const Property* property = static_cast<const Property*>(p);
    // Widgets after the label are deleted while three or more widgets remain, leaving the label
    // and the last widget, the mode button. For example, label, a, b, mode loses a, then b. On the
    // first build only the label exists, so nothing is removed.
    while (row->getWidget(2)) {
        gui::Widget* old = row->getWidget(1);
        row->remove(old);
        delete old;
    }
    // Unlike the set of addRowWidgets, this one marks the editor modified itself.
    auto set = [this, property, object](const script::Variable& v) {
        property->set(*property, *object, v);
        setModified();
    };
    // This is null on the first build and the mode button on rebuilds.
    gui::Widget* mode = row->getWidget(1);
    switch (getValueType(value)) {
    case Value:
        if (auto* box = addFloatSpinbox(row, value.toFloat()))
            box->eventChanged = [set](gui::SpinboxFloat*, float v) { set(script::Variable::fromFloat(v)); };
        break;
    case Random:
    case Mapped: {
        // Random holds the pair as a vector and Mapped as a two-number array. Both get two
        // spinboxes, for a and b.
        const bool random = getValueType(value) == Random;
        const float a = random ? value.toVec2().x : value.getElement(0).toFloat();
        const float b = random ? value.toVec2().y : value.getElement(1).toFloat();
        gui::SpinboxFloat* first = addFloatSpinbox(row, a);
        gui::SpinboxFloat* second = addFloatSpinbox(row, b);
        if (!first || !second) break;
        // Both boxes store the pair, read by their places in the row.
        second->eventChanged = [set, row, random](gui::SpinboxFloat*, float) {
            // With 1 and 3 in the boxes, a Random value is written as (1, 3) and a Mapped one as
            // [1, 3].
            auto* one = child<gui::SpinboxFloat>(row, 1);
            auto* two = child<gui::SpinboxFloat>(row, 2);
            if (!one || !two) return;
            set(random ? pairOf(one->getValue(), two->getValue())
                       : arrayOf({script::Variable::fromFloat(one->getValue()),
                                  script::Variable::fromFloat(two->getValue())}));
        };
        // The first box forwards to the second box's handler, so a single handler writes the pair.
        first->eventChanged = [second](gui::SpinboxFloat*, float) {
            second->eventChanged(second, second->getValue());
        };
        break;
    }
    default:
        // A graph is edited in the graph editor. Pressing Edit points apply at this property and
        // opens the editor with the value read from the object at that moment.
        if (auto* edit = row->createChild<gui::Button>("button", "")) {
            edit->setCaption("Edit");
            edit->setAnchor("lr");
            edit->eventPressed = [this, set, property, object](gui::Button*) {
                apply = [set](const script::Variable& received) { set(received); };
                openGraphEditor(property->get(*property, *object));
            };
        }
        break;
    }
    // On a rebuild the mode button is raised after the new widgets were added. The type and name
    // check keep any other widget at place 1 from being raised, and on the first build there is
    // none.
    if (mode && cast<gui::Button>(mode) && std::strcmp(mode->getName(), "mode") == 0) mode->raise();
}

} // namespace editor
