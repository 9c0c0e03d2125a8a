// The asset browser's popups: the type filters, the "New" menu, the subfolders below a separator
// crumb and a tile's context menu; and the caption of a window opened for an asset.

#include "lumtar/core/directory.h"
#include "lumtar/editor/assetbrowser.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/window.h"

#include <memory>
#include <string>

namespace editor {

namespace {
// Hides the chain of popups that holds a menu entry before the entry acts.
void hideMenuOf(gui::Widget* entry) {
    // getPopupOf finds the popup that directly holds the entry. The loop then climbs to the
    // outermost popup of the chain, so a press inside a submenu hides the chain from its top and
    // not only the innermost level.
    gui::Popup* popup = gui::getPopupOf(entry);
    while (popup && popup->getParentPopup()) popup = popup->getParentPopup();
    if (popup) popup->hide();
}
} // namespace

void AssetBrowser::createPopups() {
    gui::Root* gui = editor->getGUI();
    // The type filters' popup is built once, here. Its checkboxes are the only place that changes
    // typeMask.
    typesPopup = new gui::Popup(100, 100, false);
    typesPopup->setSkin(gui->getSkin("button"));
    // Each type value is the position of a bit in typeMask. addTypeFilter checks that it lies in
    // 0..63.
    static constexpr std::pair<const char*, int> filters[] = {
        {"Files", PlainFile},          {"Models", ModelResource},
        {"Textures", TextureResource}, {"Materials", MaterialResource},
        {"Shaders", ShaderResource},   {"Particle", ParticleResource}};
    for (const auto& [label, type] : filters) addTypeFilter(label, type);
    // Without a window the filter popup still exists, but no button is wired to open it.
    if (!window) return;
    if (auto* types = window->findWidget<gui::Button>("types"))
        types->eventPressed = [this](gui::Button* pressed) {
            typesPopup->popupNextTo(pressed, gui::Popup::Below);
        };
    if (auto* create = window->findWidget<gui::Button>("new")) {
        create->eventPressed = [this](gui::Button* pressed) {
            // The "New" menu is built on its first press and kept afterwards. It therefore lists
            // the tools that getEditors returns at that moment.
            if (!createPopup) populateCreateMenu();
            createPopup->popupNextTo(pressed, gui::Popup::Below);
        };
    }
}

void AssetBrowser::addTypeFilter(const char* label, int type) {
    // The bit is shifted as a uint64_t, so only types 0 to 63 have a bit. Other values, or a
    // missing popup, add nothing.
    if (!typesPopup || type < 0 || type >= 64) return;
    gui::Widget* item = typesPopup->addMenuItem(editor->getGUI(), "checkbox", "", label, {});
    auto* box = cast<gui::Checkbox>(item);
    if (!box) return;
    box->setDrag(1);
    // The box starts in the mask's current state. For example, type 2 with a mask of 5 (binary
    // 101) gives (5 >> 2) & 1 = 1, so it starts checked.
    box->setSelected(typeMask >> type & 1);
    box->eventChanged = [this, type](gui::Button* changed) {
        const uint64_t bit = uint64_t(1) << type;
        // For example, unchecking type 0 with a mask of 5 clears bit 1 and leaves 4. The tiles are
        // then rebuilt so the new filter applies.
        typeMask = changed->isSelected() ? typeMask | bit : typeMask & ~bit;
        rebuildTiles();
    };
}

// Each tool is asked with fresh out-parameters, so one that fills only some of them does not
// inherit the texts of the tool asked before it.
void AssetBrowser::populateCreateMenu() {
    gui::Root* gui = editor->getGUI();
    createPopup = new gui::Popup(100, 0, false);
    createPopup->setSkin(gui->getSkin("button"));
    const std::vector<EditorComponent*> tools = editor->getEditors();
    // Tools are walked from the last to the first. The menu's entries therefore appear in the
    // reverse of getEditors' order.
    for (size_t i = tools.size(); i-- > 0;) {
        const char* label = nullptr;
        const char* fileName = nullptr;
        const char* contents = nullptr;
        // A tool that returns false, or that gives no file name, adds no entry. A tool without a
        // label is listed under its file name.
        if (!tools[i]->newAsset(label, fileName, contents) || !fileName) continue;
        // The texts are copied into strings because the entry's delegate outlives this call.
        const std::string name = fileName;
        // hasText keeps null contents apart from empty contents, so createAsset gets nullptr
        // rather than "" when the tool gave none.
        const bool hasText = contents != nullptr;
        const std::string text = hasText ? contents : "";
        createPopup->addMenuItem(gui, "button", "", label ? label : name.c_str(),
                                 [this, name, text, hasText](gui::Button* pressed) {
                                     hideMenuOf(pressed);
                                     createAsset(name.c_str(), hasText ? text.c_str() : nullptr);
                                 });
    }
}

void AssetBrowser::showFolderPopup(gui::Button* separator, const std::string& prefix) {
    gui::Root* gui = editor->getGUI();
    auto* popup = new gui::Popup(100, 0, true);
    popup->setSkin(gui->getSkin("panel"));
    // The folder listed is root joined with prefix. Each target joins prefix and the entry's name
    // as they stand, with nothing put between them.
    lumtar::Directory listing((root + prefix).c_str());
    listing.scan();
    for (const lumtar::Directory::Entry& entry : listing.entries) {
        // Only folders are offered. Empty names and names starting with '.' are left out, which
        // also drops "." and "..".
        if (!entry.isDirectory || entry.name.empty() || entry.name[0] == '.') continue;
        const std::string target = prefix + entry.name;
        popup->addMenuItem(gui, "breadcrumb", "", entry.name.c_str(), [this, target](gui::Button* pressed) {
            hideMenuOf(pressed);
            setFolder(target.c_str());
            // After the folder changes, focus returns to the tiles when they exist.
            if (tiles) tiles->setFocus();
        });
    }
    // A new popup is built on every call from the folder's current contents.
    popup->popupNextTo(separator, gui::Popup::Below);
}

// The entries act on the tile only while it is there: a rebuild may take it away while the menu
// is open.
void AssetBrowser::showContextMenu(AssetTile* tile) {
    gui::Root* gui = editor->getGUI();
    // Only one context menu exists at a time, so the previous one is deleted before the next is
    // built.
    delete contextPopup;
    contextPopup = nullptr;
    gui::MenuBuilder menu(gui, "button");
    // All entries share one guard. alive() reports whether the tile still exists, and an action
    // runs only while it does.
    auto alive = std::make_shared<gui::Widget::Guard>(tile);
    const auto onTile = [alive, tile](auto action) {
        return Delegate<void()>([alive, tile, action] {
            if (alive->alive()) action(tile);
        });
    };
    menu.addAction(nullptr, "Open", onTile([this](AssetTile* t) { openTile(t); }));
    const std::vector<EditorComponent*> tools = editor->getEditors();
    // At most one tool adds entries: the walk stops at the first tool that returns true. Its
    // entries fall between Open and Rename.
    for (size_t i = tools.size(); i-- > 0;)
        if (tools[i]->assetActions(menu, tile->asset)) break;
    menu.addAction(nullptr, "Rename", onTile([this](AssetTile* t) { renameAsset(t); }));
    menu.addAction(nullptr, "Duplicate", onTile([this](AssetTile* t) { duplicateAsset(t); }));
    menu.addAction(nullptr, "Delete", onTile([this](AssetTile* t) { deleteAsset(t); }));
    contextPopup = menu.getPopup();
    // The menu opens at the last mouse point, with the tile passed along as the widget it was
    // opened for.
    contextPopup->popup(gui, gui->getLastMousePoint(), tile);
}

void AssetBrowser::setWindowCaption(gui::Widget* window, const char* caption) {
    // Only a gui::Window takes a caption. Any other widget is left as it is.
    if (auto* frame = cast<gui::Window>(window)) frame->setCaption(caption);
}

} // namespace editor
