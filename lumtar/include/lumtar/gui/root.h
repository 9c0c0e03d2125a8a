#pragma once
// gui::Root, one GUI: the root widget with the tree below it, the widgets that have the keyboard
// focus and the mouse, the mouse as it was last seen, the map of named widgets, the flag that
// tells that the tree changed, the renderer the tree draws through, and the fonts and skins its
// widgets use by name. Widgets keep the focus, hover and named-widget entries in step as they join
// and leave the tree (Widget::setRoot, Widget::setName), so none of them outlives its widget.
//
// Fonts and skins belong to the root. One stored over another of the same name takes its name,
// while the old one stays alive until the root goes, since widgets may still point to it.
//
// The file-scope registries live here too: widget classes and layouts by registry name, each with
// a creator. The first Root constructed registers the built-in ones; the editors register their
// own widget classes when they start:
//     gui::Root::widgetTypes()["AssetTile"] = []() -> gui::Widget* { return new AssetTile(); };

#include "lumtar/core/hashmap.h"
#include "lumtar/gui/widget.h"

#include <memory>
#include <vector>

namespace gui {

class Font;
class Layout;
class Renderer;
class Skin;

class Root {
public:
    // A new widget of the class, default-constructed.
    using WidgetCreator = Widget* (*)();
    // A new layout with reference count 0.
    using LayoutCreator = Layout* (*)(int margin, int spacing);

    // The root widget is a plain Widget of the given size whose children take the mouse while it
    // does not.
    Root(int width, int height);
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;
    ~Root();

    Widget* getRootWidget() const { return rootWidget; }
    // The widget that receives keys; null when none.
    Widget* getFocusWidget() const { return focus; }
    // The widget under the mouse, or holding it while a button is down; null when none.
    Widget* getHoverWidget() const { return hover; }
    // Plain stores, without focus or hover events (Widget::setFocus and Widget::setHovered send
    // those).
    void setFocusWidget(Widget* widget) { focus = widget; }
    void setHoverWidget(Widget* widget) { hover = widget; }
    // Set by widgets when a position, size, visibility or child list changes.
    bool isChanged() const { return changed; }

    // The mouse as the last mouse event left it: the point in root coordinates and the buttons
    // held (1 left, 2 middle, 4 right). A plain store, without events.
    Point getLastMousePoint() const { return lastMousePoint; }
    int getLastButtons() const { return lastButtons; }
    void setMouseState(Point point, int buttons) {
        lastMousePoint = point;
        lastButtons = buttons;
    }

    // The renderer the tree draws through; null when none. A renderer is shared by reference
    // count: the root takes one on the new renderer and drops its old one's (deleting it when it
    // was the last).
    Renderer* getRenderer() const { return renderer; }
    void setRenderer(Renderer* renderer);

    // The public widget of the tree entered under the name, or null; the typed form also null
    // when it is not a T.
    Widget* getWidget(const char* name) const;
    template <typename T> T* getWidget(const char* name) const { return cast<T>(getWidget(name)); }

    // ---- Fonts and skins ---------------------------------------------------------------------

    // Null when absent.
    Font* getFont(const char* name) const;
    Skin* getSkin(const char* name) const;
    // Takes ownership and stores under the name, in place of an entry of that name.
    void addFont(const char* name, Font* font);
    void addSkin(const char* name, Skin* skin);
    // The names with an entry, in the maps' order.
    std::vector<const char*> getFontNames() const;
    std::vector<const char*> getSkinNames() const;

    // ---- Registries --------------------------------------------------------------------------

    static lumtar::HashMap<WidgetCreator>& widgetTypes();
    static lumtar::HashMap<LayoutCreator>& layoutTypes();
    // A new widget of the registered class, or null when the name is not registered.
    static Widget* createRegisteredWidget(const char* typeName);
    // A new layout of the registered name with its margin and spacing, or null.
    static Layout* createLayout(const char* name, int margin, int spacing);
    // The registered widget class names, in the registry's order.
    static std::vector<const char*> getWidgetTypes();

private:
    friend class Widget;

    static void registerBuiltinTypes();

    Widget* focus = nullptr;
    Widget* hover = nullptr;
    Widget* rootWidget = nullptr; // owned
    Point lastMousePoint;
    int lastButtons = 0;
    bool changed = false;
    lumtar::HashMap<Widget*> namedWidgets; // not owned
    lumtar::HashMap<Font*> fonts;          // owned
    lumtar::HashMap<Skin*> skins;          // owned
    // Fonts and skins whose names went to newer ones; kept for the widgets that use them.
    std::vector<std::unique_ptr<Font>> replacedFonts;
    std::vector<std::unique_ptr<Skin>> replacedSkins;
    Renderer* renderer = nullptr; // referenced
};

} // namespace gui
