// editor::MaterialEditor: its window template, opening materials, the technique's pass in the
// window, the rows of the three panes, and drops onto the shader box and the texture rows.

#include "lumtar/editor/materialeditor.h"

#include "editor/panefit.h"
#include "lumtar/editor/layouts.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/itemlist.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/layout.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/tabbedpane.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/gui/window.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/material.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/shadervars.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/resources.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace editor {

namespace {

constexpr const char* LayoutName = "src/data/material.xml";
// Index 0 is the texture pane, 1 the variable pane and 2 the shared pane, as showPass uses them.
constexpr const char* ListPanes[] = {"textures", "variables", "shared"};
// The automatic variables a value box lists: "time" to "skin_matrices".
constexpr int ListedAutoVariables = lumtar::AutoSkinMatrices + 1;

// The asset's resource name, else the name the manager holds its file under; null when neither.
const char* resourceName(const Asset& asset, const lumtar::ResourceManagerBase* manager) {
    // Falls back to the manager's name for the asset's path.
    if (const char* name = asset.getName()) return name;
    return getResourceName(manager, asset.getPath());
}

// The name a drop shows: without a leading '/'.
const char* shownName(const char* name) { return *name == '/' ? name + 1 : name; }

template <typename T> const char* nameOf(const lumtar::ResourceManager<T>& manager, const T* resource) {
    // An unnamed resource gives an empty string.
    const char* name = manager.getName(resource);
    return name ? name : "";
}

// The first of the pass's variable names whose sampler reads the slot; "" when none does.
const char* samplerOf(const lumtar::ShaderVars& variables, int slot) {
    // Follows getNames order, so when two samplers read one slot, the earlier name is reported.
    for (const char* name : variables.getNames()) {
        const int32_t* unit = variables.getSamplerPointer(name);
        if (unit && *unit == slot) return name;
    }
    return "";
}

// How a variable row shows a value: the automatic variable's name, or one to four ints or
// floats. False for the variables that get no row (samplers, matrices, other counts).
bool valueText(const lumtar::ShaderVars& variables, const char* name, std::string& text) {
    const lumtar::ShaderVars::Variable* variable = variables.getVariable(name);
    if (!variable) return false;
    // Automatic variables show their name, not a value.
    if (variable->type == lumtar::AutoValue) {
        const char* autoName = lumtar::getAutoVariableName(variables.getAutoId(name));
        text = autoName ? autoName : "";
        return true;
    }
    const int count = variable->size();
    // Only sizes one to four get a row.
    if (count < 1 || count > 4) return false;
    char buffer[32];
    text.clear();
    // A three-float value (1, 0.5, 2) becomes "1 0.5 2"; the type is the same on each pass, so
    // another type returns false on the first element with the text empty.
    for (int i = 0; i < count; ++i) {
        if (variable->type == lumtar::IntValue)
            std::snprintf(buffer, sizeof buffer, "%d", variables.getIntPointer(name)[i]);
        else if (variable->type == lumtar::FloatValue)
            std::snprintf(buffer, sizeof buffer, "%g", double(variables.getFloatPointer(name)[i]));
        else
            return false;
        if (i) text += ' ';
        text += buffer;
    }
    return true;
}

// Each list pane's "info" label and "add" button move into the pane's header, so that the pane's
// public children are its rows alone (and the count stays in sight while the pane is folded).
void prepareListPane(gui::Widget* pane) {
    // Only panes whose template has a header are changed.
    gui::Widget* header = pane ? pane->getTemplateWidget("_header") : nullptr;
    if (!header) return;
    header->setTangible(3); // a button passes the mouse on to its children only when told
    for (const char* part : {"info", "add"}) {
        gui::Widget* widget = pane->findWidget(part);
        // Only direct children of the pane move; matches deeper down stay where they are.
        if (!widget || widget->getParent() != pane) continue;
        // The position is saved and restored so the widget keeps the same offset inside the
        // header.
        const lumtar::Point place = widget->getPosition();
        widget->removeFromParent();
        widget->markInternal();
        header->add(widget);
        widget->setPosition(place.x, place.y);
    }
    pane->setLayout(gui::Root::createLayout("VerticalLayout", 0, 2));
}

} // namespace

MaterialEditor::MaterialEditor() = default;
// The windows belong to the GUI.
MaterialEditor::~MaterialEditor() = default;

// ---- Start -----------------------------------------------------------------------------------

void MaterialEditor::initialise() {
    // Loaded once; openAsset clones it for each material window.
    templateWindow = loadLayout(LayoutName, embeddedText(LayoutName));
    if (templateWindow)
        for (const char* name : ListPanes) prepareListPane(templateWindow->findWidget(name));
    // One list of automatic variable names, shared by every value box through shareItems.
    autoVariables = std::make_unique<gui::ItemList>();
    // Ids run from zero to the skin matrices variable, inclusive.
    for (int id = 0; id < ListedAutoVariables; ++id) {
        gui::ListItem item;
        item.setValue(0, lumtar::getAutoVariableName(id));
        autoVariables->addItem(item);
    }
}

bool MaterialEditor::newAsset(const char*& label, const char*& fileName, const char*& contents) {
    (void)contents;
    label = "Material";
    fileName = "material.mat";
    return true;
}

// ---- Opening ---------------------------------------------------------------------------------

gui::Widget* MaterialEditor::openAsset(const Asset& asset) {
    // A plain file must end in ".mat"; besides such files, only material resources open.
    if (asset.type == PlainFile) {
        if (!hasExtension(asset.getPath(), {".mat"})) return nullptr;
    } else if (asset.type != MaterialResource) {
        return nullptr;
    }
    lumtar::Resources* resources = lumtar::Resources::instance;
    const char* name = resources ? resourceName(asset, &resources->materials) : nullptr;
    if (!name || !templateWindow) return nullptr;
    // The reference taken here is released only if the window fails to clone.
    lumtar::Material* material = resources->materials.get(name); // the window's reference
    if (!material) return nullptr;
    gui::Widget* window = templateWindow->clone();
    if (!window) {
        resources->materials.release(material);
        return nullptr;
    }
    if (auto* frame = cast<gui::Window>(window)) frame->setCaption(name);

    if (auto* technique = window->findWidget<gui::Combobox>("technique")) {
        // The technique box lists each pass by its scheme name, and choosing one shows that pass.
        technique->clearItems();
        for (int i = 0; i < material->getPassCount(); ++i) {
            gui::ListItem item;
            item.setValue(0, material->getPass(i)->getScheme());
            technique->addItem(item);
        }
        technique->eventSelected = [this, material, window](gui::Combobox*, gui::ListItem& item) {
            if (item.index >= 0) showPass(window, material, item.getText(0));
        };
        // Fires the selection event, so the window opens showing the first pass.
        technique->selectItem(0, true);
    }
    // The editor keeps the window pointers.
    windows.push_back(window);
    return window;
}

void MaterialEditor::showPass(gui::Widget* window, lumtar::Material* material, const char* technique) {
    // A null material or an unknown scheme leaves the window unchanged.
    lumtar::Pass* pass = material ? material->getPassByScheme(technique) : nullptr;
    lumtar::Resources* resources = lumtar::Resources::instance;
    if (!window || !pass || !resources) return;

    if (auto* shader = window->findWidget<gui::Combobox>("shader")) {
        // A pass without a shader shows what the template shows.
        const auto* blank = templateWindow ? templateWindow->findWidget<gui::Combobox>("shader") : nullptr;
        // A pass with a shader shows the shader's manager name, possibly empty.
        const char* text = pass->getShader()           ? nameOf(resources->shaders, pass->getShader())
                           : blank && blank->getText() ? blank->getText()
                                                       : "";
        shader->setText(text);
    }

    // The rows of an earlier choice go: the panes show one pass at a time.
    gui::Widget* panes[3];
    // Old rows are deleted before the new pass's rows are added.
    for (int i = 0; i < 3; ++i) {
        panes[i] = window->findWidget(ListPanes[i]);
        if (panes[i]) panes[i]->deleteChildren();
    }
    // Rebinding replaces the handler, so the add button always acts on the pass shown last.
    auto bindAdd = [](gui::Widget* pane, Delegate<void(gui::Button*)> pressed) {
        if (auto* add = pane->getTemplateWidget<gui::Button>("add")) add->eventPressed = pressed;
    };
    const lumtar::ShaderVars& variables = pass->getVariables();
    if (gui::Widget* pane = panes[0]) {
        const std::vector<lumtar::Pass::TextureSlot>& slots = pass->getTextureSlots();
        // Only slots holding a texture get a row, and the slot index finds the sampler that reads
        // it.
        for (size_t slot = 0; slot < slots.size(); ++slot)
            if (slots[slot].texture)
                addTexture(pane, pass, samplerOf(variables, int(slot)),
                           nameOf(resources->textures, slots[slot].texture));
        // An add press makes an empty row.
        bindAdd(pane, [this, pane, pass](gui::Button*) { addTexture(pane, pass, nullptr, nullptr); });
        updateCount(pane);
    }
    if (gui::Widget* pane = panes[1]) {
        std::string text;
        for (const char* name : variables.getNames())
            if (valueText(variables, name, text)) addVariable(pane, pass, name, text.c_str());
        bindAdd(pane, [this, pane, pass](gui::Button*) { addVariable(pane, pass, nullptr, nullptr); });
        updateCount(pane);
    }
    if (gui::Widget* pane = panes[2]) {
        // Lists each shared variable set whose resource the pass uses, by its key.
        for (const auto& pair : resources->sharedVariables)
            if (pair.value->resource && pass->hasShared(pair.value->resource))
                addShared(pane, pass, pair.key);
        bindAdd(pane, [this, pane, pass](gui::Button*) { addShared(pane, pass, nullptr); });
        updateCount(pane);
    }

    // The render states, shown without events, then bound to this pass.
    lumtar::PassState& state = pass->state;
    const struct {
        const char* name;
        int32_t* field;
    } lists[] = {{"cull", &state.cull}, {"depthtest", &state.depth}};
    for (const auto& list : lists) {
        auto* box = window->findWidget<gui::Combobox>(list.name);
        if (!box) continue;
        // The stored value is used as the item index, and false keeps the event from firing while
        // showing it.
        box->selectItem(*list.field, false);
        // The field pointer is copied so the lambda captures it rather than the loop's struct.
        int32_t* field = list.field;
        box->eventSelected = [field](gui::Combobox*, gui::ListItem& item) {
            if (item.index >= 0) *field = item.index;
        };
    }
    if (auto* box = window->findWidget<gui::Checkbox>("depthmask")) {
        box->setSelected(state.depthWrite);
        box->eventChanged = [pass](gui::Button* check) { pass->state.depthWrite = check->isSelected(); };
    }
    if (auto* box = window->findWidget<gui::Checkbox>("wireframe")) {
        box->setSelected(state.wireframe);
        box->eventChanged = [pass](gui::Button* check) { pass->state.wireframe = check->isSelected(); };
    }
    const struct {
        const char* name;
        uint8_t bit;
    } masks[] = {{"redmask", lumtar::PassState::Red},
                 {"greenmask", lumtar::PassState::Green},
                 {"bluemask", lumtar::PassState::Blue},
                 {"alphamask", lumtar::PassState::Alpha}};
    for (const auto& mask : masks) {
        auto* box = window->findWidget<gui::Checkbox>(mask.name);
        if (!box) continue;
        // Each box shows whether its bit is set in the colour mask.
        box->setSelected(state.colourMask & mask.bit);
        const uint8_t bit = mask.bit;
        box->eventChanged = [pass, bit](gui::Button* check) {
            uint8_t& bits = pass->state.colourMask;
            // Setting ORs the bit in and clearing ANDs with its complement, leaving the other
            // channels as they are.
            bits = check->isSelected() ? uint8_t(bits | bit) : uint8_t(bits & ~bit);
        };
    }
    if (auto* box = window->findWidget<gui::SpinboxFloat>("depthoffset")) {
        // Shown without firing the change event.
        box->setValue(state.offset, false);
        box->eventChanged = [pass](gui::SpinboxFloat*, float value) { pass->state.offset = value; };
    }
}

// ---- Rows ------------------------------------------------------------------------------------

void MaterialEditor::addTexture(gui::Widget* pane, lumtar::Pass* pass, const char* sampler,
                                const char* texture) {
    (void)pass;
    gui::Root* gui = editor ? editor->getGUI() : nullptr;
    // The row is created without a parent and added to the pane below.
    gui::Widget* row = gui && pane ? gui->createWidget("textureslot", nullptr, "", false) : nullptr;
    if (!row) return;
    if (auto* name = row->getTemplateWidget<gui::Textbox>("name")) name->setText(sampler ? sampler : "");
    if (auto* tex = row->getTemplateWidget<gui::Textbox>("tex")) tex->setText(texture ? texture : "");
    if (auto* del = row->getTemplateWidget<gui::Button>("del"))
        del->eventPressed = [this, pane, row](gui::Button*) { deleteRow(pane, row); };
    pane->add(row);
    // Only a blank row from the add button updates the count here; showPass counts once after
    // adding its rows.
    if (!texture) updateCount(pane);
}

void MaterialEditor::addVariable(gui::Widget* pane, lumtar::Pass* pass, const char* name, const char* value) {
    (void)pass;
    gui::Root* gui = editor ? editor->getGUI() : nullptr;
    gui::Widget* row = gui && pane ? gui->createWidget("variableslot", nullptr, "", false) : nullptr;
    if (!row) return;
    if (auto* box = row->getTemplateWidget<gui::Textbox>("name")) box->setText(name ? name : "");
    if (auto* box = row->getTemplateWidget<gui::Combobox>("value")) {
        // The value box offers the automatic variable names while still taking free text.
        box->shareItems(autoVariables.get());
        box->setText(value ? value : "");
    }
    if (auto* del = row->getTemplateWidget<gui::Button>("del"))
        del->eventPressed = [this, pane, row](gui::Button*) { deleteRow(pane, row); };
    pane->add(row);
    if (!value) updateCount(pane);
}

void MaterialEditor::addShared(gui::Widget* pane, lumtar::Pass* pass, const char* set) {
    gui::Root* gui = editor ? editor->getGUI() : nullptr;
    gui::Widget* row = gui && pane ? gui->createWidget("textureslot", nullptr, "", false) : nullptr;
    if (!row) return;
    // Shared rows reuse the texture row template with its name box hidden.
    if (gui::Widget* name = row->getTemplateWidget("name")) name->setVisible(false);
    auto* tex = row->getTemplateWidget<gui::Textbox>("tex");
    if (tex) tex->setText(set ? set : "");
    if (auto* del = row->getTemplateWidget<gui::Button>("del")) {
        // The set is looked up by the row's text at press time, so an edited name removes the set
        // that name now gives.
        del->eventPressed = [this, pane, pass, row, tex](gui::Button*) {
            lumtar::Resources* resources = lumtar::Resources::instance;
            const auto* entry =
                resources && tex ? resources->sharedVariables.getEntry(tex->getText()) : nullptr;
            if (entry && entry->resource) pass->removeShared(entry->resource);
            deleteRow(pane, row);
        };
    }
    pane->add(row);
    if (!set) updateCount(pane);
}

// The row's own button is still firing: the root deletes the row once the event is through.
void MaterialEditor::deleteRow(gui::Widget* pane, gui::Widget* row) {
    if (gui::Root* root = row->getRoot())
        root->deleteLater(row);
    else
        delete row;
    // The count is updated at once, while the row may still exist until the root deletes it.
    updateCount(pane);
}

// Refits the pane to its rows, then updates its shown row count; a null pane is ignored.
void MaterialEditor::updateCount(gui::Widget* pane) {
    if (!pane) return;
    fitPane(pane);
    showRowCount(pane);
}

// ---- Drops -----------------------------------------------------------------------------------

bool MaterialEditor::assetDropped(gui::Widget* target, const lumtar::Point& local, const Asset& asset,
                                  bool apply) {
    (void)local;
    lumtar::Resources* resources = lumtar::Resources::instance;
    // With apply false the call only reports whether the drop would be taken.
    if (!target || !resources) return false;

    if (auto* box = cast<gui::Combobox>(target)) {
        // Among comboboxes only the one named "shader" takes drops.
        if (std::strcmp(box->getName(), "shader") != 0) return false;
        // A plain file must end in ".glsl"; otherwise only shader resources are taken.
        if (asset.type == PlainFile ? !hasExtension(asset.getPath(), {".glsl"})
                                    : asset.type != ShaderResource)
            return false;
        const char* name = resourceName(asset, &resources->shaders);
        if (!name) return false;
        if (!apply) return true;
        box->setText(shownName(name));
        box->eventTextChanged(box, box->getText()); // the editor binds none: the pass keeps its shader
        return true;
    }

    // A texture drop must land on a row, which is a direct child of the "textures" pane.
    auto* pane = cast<gui::CollapsePane>(target->getParent());
    if (!pane || std::strcmp(pane->getName(), "textures") != 0) return false;
    // Plain ".png" and ".dds" files and texture resources are taken.
    if (asset.type == PlainFile ? !hasExtension(asset.getPath(), {".png", ".dds"})
                                : asset.type != TextureResource)
        return false;
    auto* tex = target->getTemplateWidget<gui::Textbox>("tex");
    const char* name = resourceName(asset, &resources->textures);
    // A row without a texture box, or an asset without a name, is refused.
    if (!tex || !name) return false;
    if (!apply) return true;
    tex->setText(shownName(name));
    tex->eventChanged(tex, tex->getText()); // the editor binds none: the pass keeps its texture
    return true;
}

} // namespace editor
