#pragma once
// gui::Root, one GUI: the root widget with the tree below it, the widgets that have the keyboard
// focus and the mouse, the mouse as it was last seen, the map of named widgets, the flag that
// tells that the tree changed, the renderer the tree draws through, and the fonts, skins, icon
// lists and templates its widgets use by name. Widgets keep the focus, hover and named-widget
// entries in step as they join and leave the tree (Widget::setRoot, Widget::setName), so none of
// them outlives its widget: a widget is entered under its name only once it joins the root.
//
// Input. The GUI component feeds the root the mouse and keys once per update: mouseEvent turns
// them into hover changes, focus changes, moves, wheel turns and button events of the widgets
// (a widget keeps the mouse while a button is held on it); keyEvent gives a key to the focus
// widget. The hit test runs only when the pointer moved, when the tree changed since the last
// one, or after the last button went up outside the hover widget.
//
// Fonts, skins and icon lists belong to the root. One stored over another of the same name takes
// its name, while the old one stays alive until the root goes, since widgets may still point to
// it. Templates are widget trees whose widgets are all internal parts; widgets are cloned from
// them, so a replaced template is deleted at once.
//
// The renderer is shared by reference count. A root given none makes its own the first time it
// needs one (drawing, or a gui file naming an image), so roots that only hold widgets need no GL
// context; that renderer loads image files from the data folders.
//
// The file-scope registries live here too: widget classes and layouts by registry name, each with
// a creator. The first Root constructed registers the built-in ones; the editors register their
// own widget classes when they start:
//     gui::Root::widgetTypes()["AssetTile"] = []() -> gui::Widget* { return new AssetTile(); };
//
// Sections: construction, input, drawing, resources by name, widgets from templates, gui files,
// registries.

#include "lumtar/core/hashmap.h"
#include "lumtar/gui/widget.h"

#include <memory>
#include <vector>

namespace lumtar {
struct Matrix;
class XMLElement;
} // namespace lumtar

namespace gui {

class Font;
class IconList;
class Layout;
class Renderer;
class Skin;

class Root {
public:
    // A new widget of the class, default-constructed.
    using WidgetCreator = Widget* (*)();
    // A new layout with reference count 0.
    using LayoutCreator = Layout* (*)(int margin, int spacing);

    // What a gui file read adds: without Replace, a font, skin, icon list or template whose name
    // is already present is skipped. The program passes them all.
    enum LoadFlags : int {
        LoadWidgets = 1,
        LoadTemplates = 2,
        LoadSkins = 4, // fonts and skins
        LoadIconLists = 8,
        LoadReplace = 16,
        LoadAll = 31,
    };

    // Key modifier bits handed on with key events.
    enum KeyModifiers : int { ModifierCtrl = 1, ModifierShift = 2, ModifierAlt = 4, ModifierWindows = 8 };

    // ---- Construction --------------------------------------------------------------------------

    // The root widget is a plain Widget of the given size whose children take the mouse while it
    // does not. A renderer given is shared (one more reference); without one the root makes its
    // own when it first needs it.
    Root(int width, int height, Renderer* renderer = nullptr);
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;
    ~Root();

    Widget* getRootWidget() const { return rootWidget; }
    // Resizes the root widget.
    void setSize(int width, int height);

    // The renderer the tree draws through, made now when the root makes its own; null after
    // setRenderer(nullptr). The root takes one reference on a new renderer and drops its old
    // one's (deleting it when it was the last).
    Renderer* getRenderer() const;
    void setRenderer(Renderer* renderer);

    // ---- Input ---------------------------------------------------------------------------------

    // The widget that receives keys; null when none.
    Widget* getFocusWidget() const { return focus; }
    // The widget under the mouse, or holding it while a button is down; null when none.
    Widget* getHoverWidget() const { return hover; }
    // Plain stores, without focus or hover events (Widget::setFocus and Widget::setHovered send
    // those).
    void setFocusWidget(Widget* widget) { focus = widget; }
    void setHoverWidget(Widget* widget) { hover = widget; }
    // Set by widgets when a position, size, visibility or child list changes; cleared by the hit
    // test of the next mouse event.
    bool isChanged() const { return changed; }
    // Whether a widget took the last wheel turn that reached the root.
    bool isWheelUsed() const { return wheelUsed; }

    // The mouse as the last mouse event left it: the point in root coordinates and the buttons
    // held (1 left, 2 middle, 4 right). A plain store, without events.
    Point getLastMousePoint() const { return lastMousePoint; }
    int getLastButtons() const { return lastButtons; }
    void setMouseState(Point point, int buttons) {
        lastMousePoint = point;
        lastButtons = buttons;
    }

    // The modifier bits key events carry (KeyModifiers).
    void setKeyModifiers(int bits) { modifiers = bits; }
    void setKeyModifiers(bool ctrl, bool shift, bool alt, bool windows);
    int getKeyModifiers() const { return modifiers; }

    // The mouse now: the point in root coordinates, the buttons held and the wheel turned since
    // the last event. Moves the hover and the focus and sends the widgets their mouse events.
    void mouseEvent(Point point, int buttons, int wheel);
    // A key for the focus widget (when it and its ancestors are enabled): onKey, then eventKey
    // unless the handler moved the focus away.
    void keyEvent(int code, int character);
    // Once per update, after the input.
    void update() {}
    // Takes the widget out of the tree now and deletes it once the input event being handled is
    // through (at once outside one): for widgets that go away inside their own events.
    void deleteLater(Widget* widget);

    // ---- Drawing -------------------------------------------------------------------------------

    // The tree as a frame of the renderer in GUI pixels, shown in a viewport of that many window
    // pixels (the root's own size when the width is 0).
    void draw(Point viewportSize);
    // One widget (the root widget for null) and its subtree through a matrix from GUI pixels to
    // clip space, without scissoring; keepDepth keeps the depth test on.
    void drawTransformed(const lumtar::Matrix& matrix, Widget* widget, bool keepDepth);

    // ---- Resources by name ---------------------------------------------------------------------

    // The public widget of the tree entered under the name, or null; the typed form also null
    // when it is not a T.
    Widget* getWidget(const char* name) const;
    template <typename T> T* getWidget(const char* name) const { return cast<T>(getWidget(name)); }

    // Null when absent.
    Font* getFont(const char* name) const;
    Skin* getSkin(const char* name) const;
    IconList* getIconList(const char* name) const;
    Widget* getTemplate(const char* name) const;
    // Take ownership and store under the name, in place of an entry of that name.
    void addFont(const char* name, Font* font);
    void addSkin(const char* name, Skin* skin);
    void addIconList(const char* name, IconList* list);
    // Marks the whole tree internal and stores it; a template it replaces is deleted.
    void addTemplate(const char* name, Widget* widget);
    // Stores a clone of the widget made as the type (the widget stays the caller's).
    void addTemplate(const char* name, const Widget* widget, const char* typeName);
    // The renderer image of a name, loading the file from the data folders when none has that
    // name; -1 when there is none (a file name reaching outside the data folders is refused).
    int findImage(const char* file) const;
    // The picture a gui file names for an image widget: -1 for none or ""; a text that begins
    // with a decimal number, that number; with an icon list, the index of the icon of that name;
    // else findImage(name).
    int findImage(const IconList* list, const char* name) const;
    // The names with an entry, in the maps' order.
    std::vector<const char*> getFontNames() const;
    std::vector<const char*> getSkinNames() const;
    std::vector<const char*> getIconListNames() const;
    std::vector<const char*> getTemplateNames() const;

    // ---- Widgets from templates ----------------------------------------------------------------

    // A new unattached widget, named (empty: no name), not internal:
    //   - without a template name, of the type ("Widget" when none);
    //   - with a template, cloned from it, as the type when forceType is set;
    //   - else the template name is taken as a skin name: the type with that skin.
    // Null, with a message, when the type or the template is not there.
    Widget* createWidget(const char* templateName, const char* typeName, const char* name, bool forceType);

    // ---- Gui files -----------------------------------------------------------------------------

    // Reads a gui file (found in the data folders, else on disk) into the parent (the root widget
    // for null); the first top-level widget read, or null.
    Widget* load(const char* path, Widget* parent = nullptr, int flags = LoadAll);
    // The same from text.
    Widget* parse(const char* text, Widget* parent = nullptr, int flags = LoadAll);
    // The first widget element of a gui file, built alone: unattached and not internal.
    Widget* loadWidget(const char* path);
    // The elements of a gui file's top element, in order; the first top-level widget read.
    Widget* readElements(const lumtar::XMLElement& top, Widget* parent, int flags);
    // One widget element with its subtree; null when it names a template that is not there.
    Widget* readWidget(const lumtar::XMLElement& element, bool internal);

    // ---- Registries ----------------------------------------------------------------------------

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

    // The reader's pieces, one per element kind.
    void readFont(const lumtar::XMLElement& element, int flags);
    void readSkin(const lumtar::XMLElement& element, int flags);
    void readGeneratedImage(const lumtar::XMLElement& element);
    void readIconList(const lumtar::XMLElement& element, int flags);
    void readTemplate(const lumtar::XMLElement& element, int flags);

    // What the gui file under way has made, held against the limits of guifile.h. The outermost
    // of load, parse, readElements and readWidget starts it afresh; once a limit is passed, the
    // rest of the file is not read.
    struct FileReading {
        const char* file = "";
        int reads = 0; // calls of the reader under way, nested
        int widgets = 0;
        int depth = 0; // of the widget element being read
        int glyphs = 0;
        bool stopped = false;
    };
    class ReadingScope;
    // Whether `count` more widgets, the deepest `height` levels below the element being read,
    // stay within the file's limits; past one, says so and stops the file.
    bool mayCreateWidgets(int count, int height);
    FileReading reading;

    // The mouse dispatch's pieces.
    static bool isUsable(const Widget* widget);
    // The widget under the point, or null; clears the changed flag.
    Widget* hitTest(Point point);
    // The wheel for the hover widget and its ancestors: whether one took it.
    bool dispatchWheel(int wheel);
    void dispatchMouse(Point point, int buttons, int wheel);
    // Deletes the widgets given to deleteLater once the outermost event is through.
    void endDispatch();

    Widget* focus = nullptr;
    Widget* hover = nullptr;
    Widget* rootWidget = nullptr; // owned
    int modifiers = 0;
    Point lastMousePoint;
    int lastButtons = 0;
    bool wheelUsed = false;
    bool changed = false;
    int dispatching = 0;                   // input events being handled, nested
    std::vector<Widget*> doomed;           // owned: deleted when the events are through
    lumtar::HashMap<Font*> fonts;          // owned
    lumtar::HashMap<Skin*> skins;          // owned
    lumtar::HashMap<IconList*> iconLists;  // owned
    lumtar::HashMap<Widget*> templates;    // owned
    lumtar::HashMap<Widget*> namedWidgets; // not owned
    // Fonts, skins and icon lists whose names went to newer ones; kept for the widgets that use
    // them.
    std::vector<std::unique_ptr<Font>> replacedFonts;
    std::vector<std::unique_ptr<Skin>> replacedSkins;
    std::vector<std::unique_ptr<IconList>> replacedIconLists;
    mutable Renderer* renderer = nullptr; // referenced
    // Set until the root makes the renderer of its own that it was constructed to have.
    mutable bool makesOwnRenderer = false;
};

} // namespace gui
