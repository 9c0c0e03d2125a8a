#pragma once
// The tools of the in-game editor: every tool is an editor::EditorComponent hosted by the scene
// editor (sceneeditor.h), which hands it the mouse and keys the editor GUI did not use, asks it to
// open assets, and tells it when the editor is shown or hidden. The defaults of the virtual
// operations do nothing, so a tool overrides only what it takes part in.
//
// An editor::Asset is what tools pass between them: a resource of the resource system (by type
// and name), a file of the data folder (by path), or both.

#include "lumtar/core/input.h"
#include "lumtar/core/math.h"
#include "lumtar/core/string.h"

#include <cstdint>
#include <initializer_list>

namespace gui {
class MenuBuilder;
class Widget;
} // namespace gui

namespace lumtar {
class ResourceManagerBase;
} // namespace lumtar

namespace editor {

class SceneEditor;

// Also the bit numbers of the asset browser's type filter; 9 and above are the browser's custom
// types.
enum ResourceType : int32_t {
    PlainFile = 0,
    ModelResource = 1,
    TextureResource = 2,
    MaterialResource = 3,
    ShaderResource = 4,
    ParticleResource = 8,
    FirstCustomType = 9,
};

struct Asset {
    ResourceType type = PlainFile;
    lumtar::String name; // the resource name; empty for a plain file
    lumtar::String path; // the file path; empty when there is none

    Asset() = default;
    Asset(ResourceType type, const char* name, const char* path) : type(type), name(name), path(path) {}

    const char* getName() const { return name.empty() ? nullptr : name.text(); }
    const char* getPath() const { return path.empty() ? nullptr : path.text(); }
    // The part after the last '/' of the name, or of the path when there is no name; "" for none.
    const char* displayName() const;
};

// What mouseEvent and mouseWheel get.
struct MouseEvent {
    // The input's mouse: x, y from the bottom, buttons held, pressed and released, wheel, dx, dy.
    const lumtar::Input::Mouse* mouse = nullptr;
    lumtar::vec3 rayOrigin;    // the edited scene's camera through the pointer; zero without a
    lumtar::vec3 rayDirection; // camera
    int modifiers = 0;         // the editor GUI's key modifier bits
    bool overGui = false;      // a widget of the editor GUI is under the pointer
};

class EditorComponent {
public:
    virtual ~EditorComponent() = default;

    // Builds the tool's GUI; called once, right after `editor` is set.
    virtual void initialise() = 0;
    // Once per update while the editor is shown, after the input went round.
    virtual void update() {}
    // The tool's window is visible.
    virtual bool isOpen() const { return false; }
    // Abandons a mouse interaction under way.
    virtual void cancel() {}
    // Rebuilds the tool's lists from the scene or the data.
    virtual void refresh() {}
    // The tool was opened; closed, or the whole editor hidden.
    virtual void activate() {}
    virtual void deactivate() {}
    // An entry of the asset browser's "New" menu: its caption, the file name wanted and the text
    // the new file starts with (null: no file is written). False: the tool offers none.
    virtual bool newAsset(const char*& label, const char*& fileName, const char*& contents) {
        (void)label, (void)fileName, (void)contents;
        return false;
    }
    // The window that edits or shows the asset; null when the tool does not take it.
    virtual gui::Widget* openAsset(const Asset& asset) {
        (void)asset;
        return nullptr;
    }
    // Adds entries to an asset's context menu; true ends the search.
    virtual bool assetActions(gui::MenuBuilder& menu, const Asset& asset) {
        (void)menu, (void)asset;
        return false;
    }
    // An asset dragged from the browser is released over `target`, a widget of the editor GUI, at
    // the point in that widget's coordinates; without apply the tool only answers whether it
    // would take it. True: taken.
    virtual bool assetDropped(gui::Widget* target, const lumtar::Point& local, const Asset& asset,
                              bool apply) {
        (void)target, (void)local, (void)asset, (void)apply;
        return false;
    }
    // The mouse moved or a button changed this update; the wheel turned and no editor widget
    // used it; a key went down while no text box of the editor GUI has the focus. True: consumed,
    // and later tools do not see it.
    virtual bool mouseEvent(const MouseEvent& event) {
        (void)event;
        return false;
    }
    virtual bool mouseWheel(const MouseEvent& event) {
        (void)event;
        return false;
    }
    virtual bool keyEvent(int key) {
        (void)key;
        return false;
    }

    // A layout into the editor GUI, hidden: the file of the name in the development folder when
    // there is one, else the compiled-in text. The widget it made, or null.
    gui::Widget* loadLayout(const char* name, const char* text);
    // A toolbar button that opens and closes the tool and its window (null for none).
    gui::Widget* addToggleButton(gui::Widget* window, const char* iconList, const char* icon);
    // This tool gets the mouse and keys before the others from now on.
    void moveToFront();

    SceneEditor* editor = nullptr; // set by the host just before initialise
};

// The tool of a RenderDoc capture, which this build does not have: it only says so.
class RenderDoc : public EditorComponent {
public:
    void initialise() override;
};

// The name a resource manager holds the resource of a file under. No reverse lookup exists: null
// for every path, so an asset without a name counts as not loaded.
const char* getResourceName(const lumtar::ResourceManagerBase* manager, const char* path);

// Whether the path's extension, the text from its last '.', is one of these, compared whole (".ma"
// is not ".mat"). False for a null path and a path without a '.'.
bool hasExtension(const char* path, std::initializer_list<const char*> extensions);

} // namespace editor
