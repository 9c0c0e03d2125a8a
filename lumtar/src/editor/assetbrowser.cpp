// editor::AssetBrowser: its start, the listing of folders and resources as tiles, opening,
// dragging, the file operations, patterns, custom assets and the modified marks.

#include "lumtar/editor/assetbrowser.h"

#include "lumtar/core/directory.h"
#include "lumtar/core/path.h"
#include "lumtar/editor/layouts.h"
#include "lumtar/editor/materialeditor.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/editor/viewers.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/render/material.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/resources.h"
#include "platform/fileops.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace editor {

using lumtar::Point;

namespace {

// Path of the embedded icon sheet; it is both the key given to findEmbeddedFile and the name the
// icons are registered under with the editor.
constexpr const char* AssetIcons = "data/editor/asseticons.png";

// Paths compared as the file system sees them: "./data/x" and "data/x" are one file.
std::string normalised(const char* path) {
    if (!path || !*path) return {};
    // The buffer is two bytes longer than the input. A negative length from normalisePath is
    // clamped to zero, so a path it rejects compares as the empty string.
    std::string out(std::strlen(path) + 2, '\0');
    const int length = lumtar::normalisePath(path, out.data(), int(out.size()));
    out.resize(size_t(std::max(length, 0)));
    return out;
}

bool samePath(const char* a, const char* b) {
    // Two nulls count as the same path; a null against any non-null string never does.
    if (!a || !b) return !a && !b;
    return normalised(a) == normalised(b);
}

// Null is read as the empty string, so sameText(nullptr, "") is true, unlike samePath, where null
// equals only null.
bool sameText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

// A name typed for a file of the current folder: no separator, not hidden, not "." or "..".
bool isPlainFileName(const char* name) { return name && *name && *name != '.' && !std::strchr(name, '/'); }

// Closes a file the browser has just made and filled. When it could not all be written (a full
// disk), says so and removes it, so that no cut file is left looking like a whole one.
void closeMadeFile(FILE* file, const std::string& path, bool written) {
    // fclose is evaluated first, so the file is closed on every path; it is kept only when both
    // the close and the writing succeeded.
    if (std::fclose(file) == 0 && written) return;
    std::printf("Error: Failed to write %s\n", path.c_str());
    lumtar::platform::removeFile(path.c_str());
}

} // namespace

// Ties an opened asset to the window a tool made for it, so opening the same asset again raises
// that window instead of asking the tools; findRecord drops records whose guard reports the window
// gone.
struct AssetBrowser::OpenRecord {
    Asset asset;
    gui::Widget* window;
    gui::Widget::Guard alive; // tells when a tool deletes the window

    OpenRecord(const Asset& asset, gui::Widget* window) : asset(asset), window(window), alive(window) {}
};

// Used when a tile is cloned as the drag image: the button state is copied by the base class, then
// the asset, when the source is itself an AssetTile.
void AssetTile::copyData(const gui::Widget* source) {
    gui::Button::copyData(source);
    if (const auto* tile = cast<AssetTile>(source)) asset = tile->asset;
}

AssetBrowser::AssetBrowser() = default;
// The windows belong to the editor GUI; the popups are the browser's.
AssetBrowser::~AssetBrowser() {
    // Deleting a null pointer does nothing, so popups that were never created need no check.
    delete contextPopup;
    delete createPopup;
    delete typesPopup;
}

// ---- Start -----------------------------------------------------------------------------------

void AssetBrowser::initialise() {
    // Registers a factory so widgets of type "AssetTile" can be made by name; it must be in place
    // before the layout loads or createTile asks for that type.
    gui::Root::widgetTypes()["AssetTile"] = []() -> gui::Widget* { return new AssetTile(); };
    // Default root; setRoot replaces it and always leaves a trailing '/'.
    root = "./data/";
    if (const EmbeddedFile* icons = findEmbeddedFile(AssetIcons))
        editor->registerIcons(AssetIcons, icons->bytes(), icons->size());
    // The layout may fail to load, so every lookup below is guarded and breadcrumbs, filter and
    // tiles keep their previous values when window is null.
    window = loadLayout("assets.xml", embeddedText("assets.xml"));
    addToggleButton(window, "editors", "browser");
    if (window) {
        breadcrumbs = window->findWidget("breadcrumbs");
        filter = window->findWidget<gui::Textbox>("filter");
        tiles = window->findWidget("items");
    }

    // Keys include the dot, because createTile looks up the text from the last '.' of a path, e.g.
    // ".png" for "rock.png".
    static constexpr const char* icons[][2] = {
        {".lm", "cube"},   {".png", "image"},  {".dds", "image"}, {".glsl", "page"},
        {".vert", "page"}, {".frag", "page"},  {".ini", "page"},  {".def", "page"},
        {".xml", "page"},  {".mat", "sphere"}, {".wav", "sound"}, {".ogg", "sound"},
    };
    for (const auto& [extension, icon] : icons) extensionIcons[extension] = icon;
    createPopups();

    // openTile asks tools from the last added backwards, so among these three the material editor
    // is asked first, then the model viewer, then the image viewer.
    editor->addEditor(new ImageViewer());
    editor->addEditor(new ModelViewer());
    editor->addEditor(new MaterialEditor());
    editor->addAssetListener(SceneEditor::AssetListener(this, &AssetBrowser::onAssetModified));

    // Every change to the filter text rebuilds the whole listing.
    if (filter) filter->eventChanged = [this](gui::Textbox*, const char*) { rebuildTiles(); };
    if (auto* clear = window ? window->findWidget<gui::Button>("clearfilter") : nullptr) {
        clear->eventPressed = [this](gui::Button*) {
            if (filter) filter->setText("");
            rebuildTiles();
        };
    }
}

bool AssetBrowser::isOpen() const { return window && window->isVisible(); }

void AssetBrowser::activate() {
    if (window) window->setVisible(true);
    // Only the first activation, at the root with no tiles yet, lists the root; later activations
    // keep the current listing.
    if (folder.empty() && tiles && !tiles->getWidget(0)) setFolder(nullptr);
}

// ---- Listing ---------------------------------------------------------------------------------

void AssetBrowser::setRoot(const char* path) {
    // Null or empty falls back to "./"; "assets" becomes "assets/", so root + folder + name needs
    // no separator check.
    root = path && *path ? path : "./";
    if (root.back() != '/') root += '/';
    rebuildTiles();
}

// Each crumb is appended to the breadcrumbs strip and pressedCrumb decodes its index there, so the
// order of addCrumb calls is significant; callers must have a non-null breadcrumbs.
gui::Button* AssetBrowser::addCrumb(const char* caption) {
    gui::Root* gui = editor->getGUI();
    auto* crumb = cast<gui::Button>(gui->createWidget("breadcrumb", "Button", "", false));
    if (!crumb) return nullptr;
    breadcrumbs->add(crumb);
    crumb->setCaption(caption);
    crumb->eventPressed = [this](gui::Button* pressed) { pressedCrumb(pressed); };
    return crumb;
}

void AssetBrowser::setFolder(const char* path) {
    // A leading "./" is dropped so folder stays relative to root, and a trailing '/' is added:
    // "./models/cars" becomes "models/cars/"; null gives the root itself.
    if (path && std::strncmp(path, "./", 2) == 0) path += 2;
    folder = path ? path : "";
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (breadcrumbs) {
        // For "models/cars/" the crumbs are 0 "Root", 1 ">", 2 "models", 3 ">", 4 "cars": names at
        // even indices from 2, separators at odd ones.
        breadcrumbs->deleteChildren();
        addCrumb("Root");
        // Because folder ends in '/', every component is found, including the last, and no empty
        // one follows it.
        for (size_t start = 0, end; (end = folder.find('/', start)) != std::string::npos; start = end + 1) {
            addCrumb(">");
            addCrumb(folder.substr(start, end - start).c_str());
        }
    }
    rebuildTiles();
}

void AssetBrowser::pressedCrumb(gui::Button* crumb) {
    // With the crumbs above, pressing index 4 opens "models/cars/", pressing the separator at 3
    // shows the folder popup for the prefix up to index 2, "models/", and an index of 0 or less
    // returns to the root.
    const int k = crumb->getIndex();
    // The folder components at 2, 4 ... up to the position, each followed by '/'.
    const auto prefix = [this](int last) {
        std::string path;
        for (int i = 2; i <= last; i += 2)
            if (const auto* part = cast<gui::Button>(breadcrumbs->getWidget(i)))
                path = path + part->getCaption() + "/";
        return path;
    };
    if (k <= 0)
        setFolder(nullptr);
    else if (k % 2 == 0)
        setFolder(prefix(k).c_str());
    else
        showFolderPopup(crumb, prefix(k - 1));
}

// Rebuilt on each listing from the global Resources instance: every entry holding a loaded
// resource becomes an asset of its type, named by its key, with the full path from the file index;
// without an instance the list stays empty.
void AssetBrowser::gatherResources() {
    resourceAssets.clear();
    lumtar::Resources* resources = lumtar::Resources::instance;
    if (!resources) return;
    const auto gather = [&](const auto& manager, ResourceType type) {
        for (const auto& pair : manager) {
            if (!pair.value || !pair.value->resource) continue;
            const lumtar::String path =
                resources->getFileIndex().getFullPath(resources->getFileIndex().find(pair.key));
            resourceAssets.emplace_back(type, pair.key, path.text());
        }
    };
    gather(resources->models, ModelResource);
    gather(resources->textures, TextureResource);
    gather(resources->materials, MaterialResource);
    gather(resources->particleSystems, ParticleResource);
}

void AssetBrowser::rebuildTiles() {
    if (!tiles) return;
    // All tiles are removed on every rebuild, so a caller that still needs a tile's asset
    // afterwards must copy it first, as openTile does.
    tiles->deleteChildren();
    gatherResources();
    std::string pattern;
    // The text is wrapped in stars so it matches anywhere in a name: "tree" becomes "*tree*",
    // which matches "oaktree.png".
    if (filter && filter->getText() && *filter->getText())
        pattern = std::string("*") + filter->getText() + "*";
    const auto matches = [&](const char* name) {
        return pattern.empty() || matchWildcard(name, pattern.c_str());
    };

    std::vector<AssetTile*> made;
    // Bit 0 of typeMask enables the disk listing; for resources and custom assets the bit at the
    // asset's type number decides.
    if (typeMask & 1) {
        lumtar::Directory listing((root + folder).c_str());
        listing.scan();
        for (const lumtar::Directory::Entry& entry : listing.entries) {
            // Names beginning with '.', including "." and "..", are never listed; the filter
            // applies to the bare entry name.
            if (entry.name.empty() || entry.name[0] == '.' || !matches(entry.name.c_str())) continue;
            const std::string path = root + folder + entry.name;
            if (AssetTile* tile = createTile(Asset(PlainFile, nullptr, path.c_str()), entry.isDirectory))
                made.push_back(tile);
        }
    }
    // A resource in this folder; the rest of its name after the folder, or null.
    const auto restInFolder = [&](const Asset& asset) -> const char* {
        // Only direct children show: with folder "models/", "models/car.lm" gives "car.lm" and
        // "models/cars/a.lm" gives null; an empty folder matches every name without a '/'.
        const char* name = asset.getName() ? asset.getName() : "";
        if (std::strncmp(name, folder.c_str(), folder.size()) != 0) return nullptr;
        const char* rest = name + folder.size();
        return std::strchr(rest, '/') ? nullptr : rest;
    };
    for (const Asset& asset : resourceAssets) {
        if (!(typeMask >> asset.type & 1) || !asset.getName()) continue;
        const char* rest = restInFolder(asset);
        if (!rest) continue;
        // A resource that is the same file as a listed disk tile, or that repeats an earlier
        // tile's type, name and path, updates that tile's type and name instead of adding a second
        // one; the caption set at creation stays.
        const auto same = std::find_if(made.begin(), made.end(), [&](const AssetTile* tile) {
            const Asset& held = tile->asset;
            if (held.type == PlainFile && held.getPath() && samePath(held.getPath(), asset.getPath()))
                return true;
            return held.type == asset.type && sameText(held.getName(), asset.getName()) &&
                   samePath(held.getPath(), asset.getPath());
        });
        if (same != made.end()) {
            (*same)->asset.type = asset.type;
            (*same)->asset.name = asset.name;
        } else if (matches(rest)) {
            if (AssetTile* tile = createTile(asset, false)) made.push_back(tile);
        }
    }
    for (const Asset& asset : customAssets) {
        // Types of 64 or more are skipped before the shift, so such custom assets never get a
        // tile.
        if (asset.type >= 64 || !(typeMask >> asset.type & 1)) continue;
        const char* rest = restInFolder(asset);
        if (!rest || !matches(rest)) continue;
        if (AssetTile* tile = createTile(asset, false)) made.push_back(tile);
    }

    // Indexed by asset type; a null entry adds no type line. A tile captioned "rock.png" with the
    // "\nTexture: " line and name "rock" gets "rock.png\nTexture: rock\nPath: " followed by its
    // path.
    static constexpr const char* typeLines[] = {nullptr,        "\nModel: ",  "\nTexture: ",
                                                "\nMaterial: ", "\nShader: ", nullptr,
                                                nullptr,        nullptr,      "\nparticle: "};
    for (AssetTile* tile : made) {
        // Folder tiles get no tip.
        if (tile->isFolder()) continue;
        const Asset& asset = tile->asset;
        std::string tip = tile->getCaption();
        if (asset.type < FirstCustomType) {
            if (typeLines[asset.type])
                tip = tip + typeLines[asset.type] + (asset.getName() ? asset.getName() : "");
        } else if (size_t(asset.type - FirstCustomType) < customTypes.size()) {
            tip = tip + "\n" + customTypes[size_t(asset.type - FirstCustomType)] + ": " +
                  (asset.getName() ? asset.getName() : "");
        }
        if (asset.getPath()) tip = tip + "\nPath: " + asset.getPath();
        tile->setTip(tip.c_str());
    }
}

AssetTile* AssetBrowser::createTile(const Asset& asset, bool isFolder) {
    gui::Root* gui = editor->getGUI();
    auto* tile = cast<AssetTile>(gui->createWidget("asset", "AssetTile", "", true));
    if (!tile) return nullptr;
    tiles->add(tile);
    // Mouse moves go to beginDrag and releases to dropItem; both capture the tile so they can read
    // its asset.
    tile->eventMouseMove = [this, tile](gui::Widget*, const Point& point, int held) {
        beginDrag(tile, point, held);
    };
    tile->eventMouseUp = [this, tile](gui::Widget*, const Point& point, int released) {
        dropItem(tile, point, released);
    };
    tile->asset = asset;
    tile->setCaption(asset.displayName());

    gui::IconList* icons = gui->getIconList("assets");
    const char* icon = nullptr;
    if (isFolder) {
        icon = "folder";
    } else if (asset.type == PlainFile) {
        // Plain files pick their icon by the text from the last '.', falling back to "page" for an
        // unknown extension or none.
        const char* dot = asset.getPath() ? std::strrchr(asset.getPath(), '.') : nullptr;
        icon = dot ? extensionIcons.get(dot, "page") : "page";
    } else {
        static constexpr const char* typeIcons[] = {nullptr, "cube",  "image", "sphere", "sphere",
                                                    "page",  nullptr, nullptr, "page"};
        // Custom types get no icon here.
        if (asset.type < FirstCustomType) icon = typeIcons[asset.type];
    }
    if (icon && icons) tile->setIcon(icons, icon);
    // The modified mark shows for assets with no path and for paths listed in modifiedPaths,
    // compared as normalised paths.
    if (gui::Widget* mark = tile->getTemplateWidget("_modified"))
        mark->setVisible(!asset.getPath() || isModified(asset.getPath()));
    return tile;
}

bool AssetBrowser::isModified(const char* path) const {
    // onAssetModified stores "./"-prefixed forms; normalising here lets them match tile paths
    // written with or without that prefix.
    return std::any_of(modifiedPaths.begin(), modifiedPaths.end(),
                       [&](const std::string& modified) { return samePath(modified.c_str(), path); });
}

// ---- Opening and dragging --------------------------------------------------------------------

AssetBrowser::OpenRecord* AssetBrowser::findRecord(const Asset& asset) {
    // Drops records whose windows were deleted while scanning, and returns the first live one with
    // the same path text, or the same type, name and path text; paths here are compared as text,
    // not normalised.
    for (auto record = openRecords.begin(); record != openRecords.end();) {
        if (!(*record)->alive.alive()) {
            record = openRecords.erase(record);
            continue;
        }
        const Asset& held = (*record)->asset;
        if ((held.getPath() && sameText(held.getPath(), asset.getPath())) ||
            (held.type == asset.type && sameText(held.getName(), asset.getName()) &&
             sameText(held.getPath(), asset.getPath())))
            return record->get();
        ++record;
    }
    return nullptr;
}

bool AssetBrowser::openTile(AssetTile* tile) {
    if (tile->isFolder()) {
        // setFolder adds the trailing '/', so "models/" plus caption "cars" becomes
        // "models/cars/".
        setFolder((folder + tile->getCaption()).c_str());
        return true;
    }
    const Asset asset = tile->asset; // the rebuild below deletes the tile
    gui::Widget* top = editor->getGUI()->getRootWidget();
    // An already-open window is shown, raised and clamped inside its parent: at x 900 with width
    // 300 in a parent 1024 wide it moves to 724; a window wider than its parent goes to 0.
    if (OpenRecord* record = findRecord(asset)) {
        gui::Widget* shown = record->window;
        shown->setVisible(true);
        shown->raise();
        if (const gui::Widget* parent = shown->getParent(true)) {
            const Point at = shown->getPosition();
            shown->setPosition(std::max(0, std::min(at.x, parent->getWidth() - shown->getWidth())),
                               std::max(0, std::min(at.y, parent->getHeight() - shown->getHeight())));
        }
        return true;
    }
    const std::vector<EditorComponent*> tools = editor->getEditors();
    // Tools are tried from last to first and the first window returned wins; a window that already
    // has a parent is neither recorded nor placed here.
    for (size_t i = tools.size(); i-- > 0;) {
        gui::Widget* opened = tools[i]->openAsset(asset);
        if (!opened) continue;
        if (!opened->getParent(true)) {
            opened->setVisible(true);
            setWindowCaption(opened, asset.displayName());
            openRecords.push_back(std::make_unique<OpenRecord>(asset, opened));
            top->add(opened);
            // Cascade over windows opened at the same spot.
            for (bool moved = true; moved;) {
                moved = false;
                for (const gui::Widget* other : top->getChildren()) {
                    if (other != opened && !other->isInternal() &&
                        other->getPosition() == opened->getPosition()) {
                        opened->setPosition(opened->getPosition().x + 16, opened->getPosition().y + 16);
                        moved = true;
                        break;
                    }
                }
            }
        }
        std::printf("Open file: %s\n", asset.displayName());
        // The rebuild deletes the tile passed in, which is why the asset was copied above.
        rebuildTiles();
        return true;
    }
    // False only when no tool returns a window for the asset.
    std::printf("No file handlers for %s\n", asset.displayName());
    return false;
}

void AssetBrowser::beginDrag(AssetTile* tile, const Point& point, int held) {
    (void)point;
    // Only a move with held equal to 1 starts or continues a drag.
    if (held != 1) return;
    gui::Root* gui = editor->getGUI();
    // The drag image is cloned once per drag; later moves only re-add, raise and move it to the
    // pointer.
    if (!dragImage) {
        dragImage = tile->clone();
        if (!dragImage) return;
        dragImage->setTangible(0);
    }
    gui->getRootWidget()->add(dragImage);
    dragImage->raise();
    const Point pointer = gui->getLastMousePoint();
    dragImage->setPosition(pointer.x, pointer.y);
    // Starting a drag clears any pending first click, so the release that ends it is not taken as
    // half of a double click.
    hasRelease = false;
    editor->cancelOthers(this);
}

void AssetBrowser::dropItem(AssetTile* tile, const Point& point, int released) {
    // A release while dragging ends the drag and drops the tile's asset at the pointer instead of
    // counting as a click.
    if (dragImage) {
        delete dragImage;
        dragImage = nullptr;
        const Asset asset = tile->asset;
        editor->dropAsset(editor->getGUI()->getLastMousePoint(), asset);
        return;
    }
    // A release with value 4 shows the context menu, for files only.
    if (released == 4) {
        if (!tile->isFolder()) showContextMenu(tile);
        return;
    }
    // A second release at exactly the point of the previous one opens the tile; any other release
    // records its point. No time limit applies.
    if (hasRelease && point == lastRelease) {
        hasRelease = false;
        openTile(tile);
        return;
    }
    hasRelease = true;
    lastRelease = point;
}

// ---- Files -----------------------------------------------------------------------------------

bool AssetBrowser::isUnderRoot(const std::string& path, bool orRoot) const {
    // Both paths go through canonicalPath and an empty result fails. Root itself counts only with
    // orRoot; otherwise the path must continue with '/' and at least one more character, so
    // "/data/x" is under "/data" but "/database/x" is not.
    const std::string base = lumtar::platform::canonicalPath(root.c_str());
    const std::string real = lumtar::platform::canonicalPath(path.c_str());
    if (base.empty() || real.empty()) return false;
    if (real == base) return orRoot;
    return real.size() > base.size() + 1 && real.compare(0, base.size(), base) == 0 &&
           real[base.size()] == '/';
}

std::string AssetBrowser::ownedFile(const AssetTile* tile) const {
    const char* path = tile->asset.getPath();
    // Only a regular file strictly under root is returned, so rename, duplicate and delete never
    // act on folders or on files outside root.
    if (!path || !lumtar::platform::isRegularFile(path) || !isUnderRoot(path, false)) return {};
    return path;
}

// Keeps the name if free, else numbers it: "rock.png" tries "rock_1.png", "rock_2.png" and so on;
// "rock_3.png" is tried as given, then numbered from "rock_1.png". Gives empty after 99999 tries.
std::string AssetBrowser::uniqueFileName(const char* name, const char* inFolder) const {
    if (!name) return {};
    const std::string whole = name;
    const size_t dot = whole.rfind('.');
    std::string stem = whole.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : whole.substr(dot);
    if (stem.size() > 2 && stem[stem.size() - 2] == '_' &&
        std::isdigit(static_cast<unsigned char>(stem.back())))
        stem.resize(stem.size() - 2);
    const std::string base = root + (inFolder ? inFolder : "");
    std::string path = base + whole;
    for (int n = 1; lumtar::platform::pathExists(path.c_str()); ++n) {
        if (n > 99999) return {};
        path = base + stem + "_" + std::to_string(n) + extension;
    }
    return path;
}

void AssetBrowser::renameAsset(AssetTile* tile) {
    gui::Root* gui = editor->getGUI();
    auto* box = cast<gui::Textbox>(gui->createWidget("editbox", "Textbox", "", true));
    if (!box) return;
    // The box covers the bottom of the tile with its caption preselected; losing focus cancels,
    // committing renames.
    tile->add(box);
    box->setSize(tile->getWidth(), box->getHeight());
    box->setPosition(0, tile->getHeight() - box->getHeight());
    box->setText(tile->getCaption());
    box->select(0, int(std::strlen(tile->getCaption())));
    box->setFocus();
    gui::Label* caption = tile->getTextPart();
    if (caption) caption->setVisible(false);
    // Both handlers release the lost-focus handler before deleting the box, so it cannot run for
    // the box being deleted.
    box->eventLostFocus = [caption](gui::Widget* lost) {
        if (caption) caption->setVisible(true);
        lost->eventLostFocus.release();
        delete lost;
    };
    box->eventCommit = [this, tile, caption](gui::Textbox* typed) {
        if (caption) caption->setVisible(true);
        // The text is copied before the box that owns it is deleted.
        const std::string name = typed->getText() ? typed->getText() : "";
        typed->eventLostFocus.release();
        delete typed;
        renameFile(tile, name.c_str());
    };
}

bool AssetBrowser::renameFile(AssetTile* tile, const char* name) {
    // Renames only within the current folder: the name must be plain, the source an owned file,
    // the folder under root and the target free; renameNoReplace refuses to overwrite a file that
    // appears in between.
    if (!isPlainFileName(name)) return false;
    const std::string from = ownedFile(tile);
    if (from.empty()) return false;
    const std::string to = root + folder + name;
    if (!isUnderRoot(root + folder, true) || lumtar::platform::pathExists(to.c_str())) return false;
    std::printf("Rename %s -> %s\n", from.c_str(), to.c_str());
    if (!lumtar::platform::renameNoReplace(from.c_str(), to.c_str())) return false;
    rebuildTiles();
    if (lumtar::Resources* resources = lumtar::Resources::instance)
        resources->particleSystems.reload((folder + name).c_str());
    return true;
}

void AssetBrowser::duplicateAsset(AssetTile* tile) {
    const char* path = tile->asset.getPath();
    if (!path) return;
    // The target is a fresh numbered name in the current folder; the message prints before the
    // checks below, even when nothing is copied.
    const std::string target = uniqueFileName(tile->asset.displayName(), folder.c_str());
    std::printf("Copy %s -> %s\n", path, target.c_str());
    const std::string source = ownedFile(tile);
    FILE* in = source.empty() ? nullptr : std::fopen(source.c_str(), "rb");
    const bool writable = !target.empty() && isUnderRoot(root + folder, true);
    if (FILE* out = in && writable ? lumtar::platform::createNewFile(target.c_str()) : nullptr) {
        char buffer[16384];
        bool copied = true;
        // Copies in 16 KiB chunks and stops on the first short write; closeMadeFile then removes
        // the target if writing or reading failed.
        for (size_t got; copied && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            copied = std::fwrite(buffer, 1, got, out) == got;
        closeMadeFile(out, target, copied && !std::ferror(in));
    }
    if (in) std::fclose(in);
    rebuildTiles();
}

void AssetBrowser::deleteAsset(AssetTile* tile) {
    // Only an owned file is removed; for any other tile the listing is just rebuilt.
    const std::string path = ownedFile(tile);
    if (!path.empty()) lumtar::platform::removeFile(path.c_str());
    rebuildTiles();
}

void AssetBrowser::createAsset(const char* fileName, const char* contents) {
    const std::string path = uniqueFileName(fileName, folder.c_str());
    std::printf("New file: %s\n", path.c_str());
    // Null contents, an empty path or a folder outside root create nothing, though the message
    // still prints; createNewFile is used only for a name found free.
    if (contents && !path.empty() && isUnderRoot(root + folder, true)) {
        if (FILE* file = lumtar::platform::createNewFile(path.c_str())) {
            const size_t size = std::strlen(contents);
            closeMadeFile(file, path, std::fwrite(contents, 1, size, file) == size);
        }
    }
    rebuildTiles();
}

// ---- Patterns, custom assets and marks -------------------------------------------------------

// A '*' that a later mismatch shows to have stopped too early takes one more character and the
// rest of the pattern is tried again from there.
bool AssetBrowser::matchWildcard(const char* text, const char* pattern) {
    // "?" matches any one character and matching is case-sensitive. For "a*c" against "abc", 'a'
    // matches, the star remembers 'b', 'c' fails against 'b', then the star takes 'b' and 'c'
    // matches; trailing stars match the empty rest.
    if (!text || !pattern) return false;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern && (*pattern == '?' || *pattern == *text)) {
            ++pattern;
            ++text;
        } else if (star) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

// Custom types get the number FirstCustomType plus their index in customTypes, in order of first
// use; the first asset of a new type also adds its type filter. A repeated asset is added again,
// not merged.
void AssetBrowser::addCustomAsset(const char* typeName, const char* name, const char* path) {
    const std::string type = typeName ? typeName : "";
    auto at = std::find(customTypes.begin(), customTypes.end(), type);
    if (at == customTypes.end()) {
        customTypes.push_back(type);
        at = customTypes.end() - 1;
        addTypeFilter(type.c_str(), FirstCustomType + int(at - customTypes.begin()));
    }
    customAssets.emplace_back(ResourceType(FirstCustomType + int(at - customTypes.begin())), name, path);
}

// Removes every asset of that type with that name, swapping each with the last, so order changes
// and the swapped-in entry is checked at the same index; the type and its filter stay registered.
void AssetBrowser::removeCustomAsset(const char* typeName, const char* name) {
    const auto at = std::find(customTypes.begin(), customTypes.end(), std::string(typeName ? typeName : ""));
    if (at == customTypes.end()) return;
    const ResourceType type = ResourceType(FirstCustomType + int(at - customTypes.begin()));
    for (size_t i = 0; i < customAssets.size();) {
        if (customAssets[i].type == type && sameText(customAssets[i].getName(), name)) {
            customAssets[i] = customAssets.back();
            customAssets.pop_back();
        } else {
            ++i;
        }
    }
}

void AssetBrowser::onAssetModified(const Asset& asset, bool modified) {
    const char* given = asset.getPath();
    if (!given) return;
    std::string path = given;
    // Stored with "./" unless already starting "./" or "../": "data/a.mat" becomes "./data/a.mat",
    // so repeated notices for either form find the same entry.
    if (path.compare(0, 2, "./") != 0 && path.compare(0, 3, "../") != 0) path = "./" + path;
    const auto at = std::find(modifiedPaths.begin(), modifiedPaths.end(), path);
    if (modified) {
        if (at != modifiedPaths.end()) return;
        modifiedPaths.push_back(path);
        rebuildTiles();
        return;
    }
    // Logged on every saved notice, even for a path that was not marked; the listing is rebuilt
    // only when the set changes.
    std::printf("NotifySaved %s\n", path.c_str());
    if (at == modifiedPaths.end()) return;
    *at = modifiedPaths.back();
    modifiedPaths.pop_back();
    rebuildTiles();
}

} // namespace editor
