// The services every tool shares: its layout, its toolbar button, its place in the host's list;
// the RenderDoc stand-in; assets' display names and extensions.

#include "lumtar/editor/editorcomponent.h"

#include "lumtar/editor/layouts.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/window.h"

#include <cstdio>
#include <cstring>

namespace editor {

// Shared helpers for editor tools: a short display name for an asset, loading a tool's layout from
// a development folder or from built-in text, a toolbar button that opens and closes a tool's
// window, moving a tool to the front of the editor's list, and file-extension checks. The toggle
// button and the window's close event both deactivate the tool and clear the button's selection,
// so the two stay in step whichever one closes the window. RenderDoc initialisation here only
// prints a message.
const char* Asset::displayName() const {
    const char* text = getName() ? getName() : getPath();
    // A missing name and path give an empty string, never null. Otherwise the text after the last
    // slash is returned.
    if (!text) return "";
    const char* slash = std::strrchr(text, '/');
    return slash ? slash + 1 : text;
}

// A development path that does not fit is not cut short: cut, it could name another file.
gui::Widget* EditorComponent::loadLayout(const char* name, const char* text) {
    // A layout file under the development folder takes precedence, and the built-in text is parsed
    // only when no file loaded. The result starts hidden. Returns null when there is no GUI, no
    // name or no layout.
    gui::Root* gui = editor ? editor->getGUI() : nullptr;
    if (!gui || !name) return nullptr;
    gui::Widget* widget = nullptr;
    if (const char* folder = getDevelopmentFolder()) {
        char path[MaxDevelopmentPath + 1];
        const int length = std::snprintf(path, sizeof path, "%s%s", folder, name);
        // snprintf returns the length it needed, so a value above MaxDevelopmentPath means the
        // path was truncated and the file is not tried.
        if (length > 0 && length <= MaxDevelopmentPath) widget = gui->load(path, nullptr, gui::Root::LoadAll);
    }
    if (!widget && text && *text) widget = gui->parse(text, nullptr, gui::Root::LoadAll);
    if (widget) widget->setVisible(false);
    return widget;
}

gui::Widget* EditorComponent::addToggleButton(gui::Widget* window, const char* iconList, const char* icon) {
    gui::Button* button = editor ? editor->createIconButton(iconList, icon) : nullptr;
    if (!button) return nullptr;
    button->eventPressed = [this, window](gui::Button* pressed) {
        // Toggles on isOpen. Opening shows and raises the window, then activates and refreshes the
        // tool. Closing hides the window and deactivates the tool.
        if (!isOpen()) {
            if (window) {
                window->setVisible(true);
                window->raise();
            }
            activate();
            refresh();
            pressed->setSelected(true);
        } else {
            if (window) window->setVisible(false);
            deactivate();
            pressed->setSelected(false);
        }
    };
    // Only a gui::Window has a close event; closing the window from its frame also clears the
    // button.
    if (auto* frame = cast<gui::Window>(window)) {
        frame->eventClosed = [this, button](gui::Window*) {
            button->setSelected(false);
            deactivate();
        };
    }
    return button;
}

void EditorComponent::moveToFront() {
    if (editor) editor->moveToFront(this);
}

void RenderDoc::initialise() { std::printf("Not compiled with RENDERDOC defined\n"); }

const char* getResourceName(const lumtar::ResourceManagerBase* manager, const char* path) {
    (void)manager, (void)path;
    return nullptr;
}

bool hasExtension(const char* path, std::initializer_list<const char*> extensions) {
    // Only the text from the last dot is compared, exactly and case-sensitively, so extensions
    // must include the dot. For example, "a.tar.gz" matches ".gz" but not ".tar.gz".
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    if (!dot) return false;
    for (const char* extension : extensions)
        if (std::strcmp(dot, extension) == 0) return true;
    return false;
}

} // namespace editor
