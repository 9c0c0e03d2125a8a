#pragma once
// editor::MaterialEditor: the tool that opens a loaded material in a window of its own and shows,
// for the pass of the technique chosen, the shader, the textures with their sampler names, the
// pass's variables with their values, the shared variable sets it has bound, and its render
// states. It works on the live material the resources hold: the render-state controls change the
// pass at once, so everything drawn with the material changes in the running scene, and deleting
// a shared set's row unbinds the set from the pass. Nothing is written to disk. The shader,
// texture and variable rows are a display: adding, deleting or dropping onto them changes the
// window only.
//
// Every open window is a clone of the hidden window "materialeditor" of the layout
// "src/data/material.xml". Its list panes "textures", "variables" and "shared" hold one row per
// entry as their public children; each pane's "info" label and "add" button sit in its header.
//
// The asset browser adds the editor to the host, asks it to open ".mat" files and material
// resources and offers it the assets dropped onto its windows. Main thread only.

#include "lumtar/editor/editorcomponent.h"

#include <memory>
#include <vector>

namespace gui {
class ItemList;
class Widget;
} // namespace gui

namespace lumtar {
class Material;
class Pass;
} // namespace lumtar

namespace editor {

class MaterialEditor : public EditorComponent {
public:
    MaterialEditor();
    ~MaterialEditor() override;
    MaterialEditor(const MaterialEditor&) = delete;
    MaterialEditor& operator=(const MaterialEditor&) = delete;

    // Loads the window template and lists the automatic variables.
    void initialise() override;
    // "Material", "material.mat"; the contents stay as the caller set them.
    bool newAsset(const char*& label, const char*& fileName, const char*& contents) override;
    // A new window on a material resource, or on a ".mat" file the materials hold under a name;
    // null for anything else and for a material that does not load. The caller shows it.
    gui::Widget* openAsset(const Asset& asset) override;
    // A shader onto a window's "shader" box, a texture onto a row of its "textures" pane: the box
    // shows the asset's name, the pass keeps what it had.
    bool assetDropped(gui::Widget* target, const lumtar::Point& local, const Asset& asset,
                      bool apply) override;

    // Fills a window with the pass of the technique (scheme name): the three panes, emptied
    // first, their "add" buttons, and the render-state controls, bound to that pass.
    void showPass(gui::Widget* window, lumtar::Material* material, const char* technique);

    // Appends a row to a pane; a row added without its name or text (the "add" button) counts at
    // once.
    void addTexture(gui::Widget* pane, lumtar::Pass* pass, const char* sampler, const char* texture);
    void addVariable(gui::Widget* pane, lumtar::Pass* pass, const char* name, const char* value);
    void addShared(gui::Widget* pane, lumtar::Pass* pass, const char* set);
    // The pane's "info" label: "Empty", "1 Item" or "<n> Items".
    static void updateCount(gui::Widget* pane);

    gui::Widget* getTemplateWindow() const { return templateWindow; }
    // The windows opened so far, in order; the GUI owns them.
    const std::vector<gui::Widget*>& getWindows() const { return windows; }
    // The names of the automatic variables 0 to 19, which every variable row's value box lists.
    gui::ItemList* getAutoVariables() const { return autoVariables.get(); }

private:
    // The row goes and its pane counts again.
    void deleteRow(gui::Widget* pane, gui::Widget* row);

    gui::Widget* templateWindow = nullptr;
    std::vector<gui::Widget*> windows;
    std::unique_ptr<gui::ItemList> autoVariables;
};

} // namespace editor
