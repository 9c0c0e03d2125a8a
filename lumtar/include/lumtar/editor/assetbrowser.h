#pragma once
// editor::AssetBrowser: the tool that shows the data folder "./data/" and the resources loaded in
// memory as a grid of tiles. The user walks folders through a breadcrumb bar, filters by a name
// pattern and by type, opens an asset in the tool that takes it, creates, renames, duplicates and
// deletes files, and drags assets onto other tools' widgets. Tiles of assets a tool changed in
// memory carry a mark until the tool saves them.
//
// The browser changes files only inside its root folder: names typed by the user cannot name a
// folder or a hidden file, renames and new files never replace an existing file, and only
// regular files under the root are copied or removed.
//
// Main thread only. It adds the image and model viewers and the material editor to the host when
// it starts.

#include "lumtar/core/hashmap.h"
#include "lumtar/editor/editorcomponent.h"
#include "lumtar/gui/button.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gui {
class Popup;
class Textbox;
} // namespace gui

namespace editor {

// A tile of the browser: a button that holds an asset. Pressing it fires the widget's mouse
// events only (never the button's pressed event).
class AssetTile : public gui::Button {
    LUMTAR_WIDGET_TYPE(AssetTile, gui::Button, "AssetTile")

public:
    Asset asset;

    void onMouseButton(const lumtar::Point& point, int pressed, int released) override {
        gui::Widget::onMouseButton(point, pressed, released);
    }
    void copyData(const gui::Widget* source) override;
    // The icon index 0 ("folder") marks a folder tile.
    bool isFolder() const { return getIcon() == 0; }
};

class AssetBrowser : public EditorComponent {
public:
    AssetBrowser();
    ~AssetBrowser() override;
    AssetBrowser(const AssetBrowser&) = delete;
    AssetBrowser& operator=(const AssetBrowser&) = delete;

    void initialise() override;
    bool isOpen() const override;
    void activate() override;

    // ---- Listing -------------------------------------------------------------------------------

    // Folder relative to the root (a leading "./" is dropped); null or "" for the root.
    void setFolder(const char* folder);
    void setRoot(const char* folder);
    const std::string& getRoot() const { return root; }
    const std::string& getFolder() const { return folder; }
    void rebuildTiles();
    void gatherResources();
    AssetTile* createTile(const Asset& asset, bool isFolder);
    // Bit n shows assets of type n.
    void setTypeMask(uint64_t mask) {
        typeMask = mask;
        rebuildTiles();
    }
    uint64_t getTypeMask() const { return typeMask; }
    // The breadcrumb at position k of the bar: the root, a folder, or a separator (which lists
    // the subfolders of the folder before it).
    void pressedCrumb(gui::Button* crumb);
    gui::Widget* getWindow() const { return window; }
    gui::Widget* getTilePane() const { return tiles; }
    gui::Widget* getBreadcrumbs() const { return breadcrumbs; }
    gui::Textbox* getFilterBox() const { return filter; }

    // ---- Opening and dragging ------------------------------------------------------------------

    // A folder tile goes into its folder; an asset raises the window it is open in, or is offered
    // to the tools from the last to the first. False when no tool takes it.
    bool openTile(AssetTile* tile);
    void beginDrag(AssetTile* tile, const lumtar::Point& point, int held);
    void dropItem(AssetTile* tile, const lumtar::Point& point, int released);

    // ---- Files ---------------------------------------------------------------------------------

    // Puts an edit box over the tile's caption; submitting it renames the file.
    void renameAsset(AssetTile* tile);
    // Renames the tile's file to the name inside the current folder; false, changing nothing,
    // for a name that is empty, hidden, "." or "..", holds a '/', or is taken.
    bool renameFile(AssetTile* tile, const char* name);
    void duplicateAsset(AssetTile* tile);
    void deleteAsset(AssetTile* tile);
    // A new file for a tool's "New" entry: the free name of the wanted one, with the contents
    // (none written for null).
    void createAsset(const char* fileName, const char* contents);
    // root + folder + name, or, when that exists, the first free name_<n> of it (a trailing
    // _<digit> of the stem is dropped first); "" when none is free.
    std::string uniqueFileName(const char* name, const char* inFolder) const;

    // ---- Patterns and custom assets ------------------------------------------------------------

    // '*' any run of characters, '?' any one; case-sensitive.
    static bool matchWildcard(const char* text, const char* pattern);
    void addCustomAsset(const char* typeName, const char* name, const char* path);
    void removeCustomAsset(const char* typeName, const char* name);
    void clearCustomAssets() { customAssets.clear(); }
    void addTypeFilter(const char* label, int type);

    // The paths of assets changed in memory and not saved yet, each beginning with "./" or "../".
    const std::vector<std::string>& getModifiedPaths() const { return modifiedPaths; }

private:
    struct OpenRecord;

    void onAssetModified(const Asset& asset, bool modified);
    OpenRecord* findRecord(const Asset& asset);
    bool isModified(const char* path) const;
    // Whether the path, with every link resolved, lies under the root (or is the root itself).
    bool isUnderRoot(const std::string& path, bool orRoot) const;
    // The tile's file when it is a regular file inside the root; "" otherwise.
    std::string ownedFile(const AssetTile* tile) const;
    gui::Button* addCrumb(const char* caption);
    // The popups (assetmenus.cpp): the type filters with the buttons that open the popups, the
    // "New" menu, the subfolders of root + prefix below a separator crumb, a tile's context menu;
    // the caption of a window opened for an asset.
    void createPopups();
    void populateCreateMenu();
    void showFolderPopup(gui::Button* separator, const std::string& prefix);
    void showContextMenu(AssetTile* tile);
    static void setWindowCaption(gui::Widget* window, const char* caption);

    std::string root;
    std::string folder; // relative to the root, ending in '/'; empty at the root
    uint64_t typeMask = ~uint64_t(0);
    lumtar::HashMap<const char*> extensionIcons;
    std::vector<Asset> resourceAssets;
    std::vector<Asset> customAssets;
    std::vector<std::string> customTypes;
    std::vector<std::unique_ptr<OpenRecord>> openRecords;
    std::vector<std::string> modifiedPaths;
    gui::Widget* window = nullptr;
    gui::Widget* breadcrumbs = nullptr;
    gui::Textbox* filter = nullptr;
    gui::Widget* tiles = nullptr;
    gui::Widget* dragImage = nullptr;
    gui::Popup* createPopup = nullptr;
    gui::Popup* contextPopup = nullptr;
    gui::Popup* typesPopup = nullptr;
    bool hasRelease = false;
    lumtar::Point lastRelease;
};

} // namespace editor
