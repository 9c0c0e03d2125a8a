#pragma once
// gui::Widget, the root class of every element of the widget toolkit: the game's menu and info
// plates and every editor panel are trees of widgets.
//
// The tree. A widget owns its children, drawn first to last and hit-tested last to first. A
// widget built from a template consists of internal parts (flag Internal) that stand first in
// its children list, counted by its part count; they are hidden from public indices, from
// findWidget and from the root's named-widget map, and are found with getTemplateWidget. Public
// children live in the client: the widget itself, or its internal part named "_client", whose
// children after its own parts are then the widget's public children. The logical parent of a
// public widget is the widget that owns the client holding it; that of a part is its direct
// parent. A widget tells its logical parent when its geometry changes (onChildChanged).
//
// Geometry. Position and size are integer pixels in the direct parent's coordinates. A widget
// keeps its absolute transform (widget to root coordinates) up to date: moving a widget
// translates its subtree instead of recomputing it. When a widget without a layout is resized,
// its children follow their anchors or relative rects; with a layout, the layout arranges them.
// The LayoutPaused flag holds back layout passes and parent notifications while a widget is built
// or changed: pauseLayout during construction and one resumeLayout at the end lay it out once.
//
// Ownership. A tree is owned by the root widget of its gui::Root, by a template of a root, or by
// whoever made it while it is unattached. A deleted widget leaves its parent and its root first,
// so neither keeps a pointer to it: focus, hover and the named-widget map forget it. An event
// handler may delete the widget that sent the event; code that goes on after firing one holds a
// Widget::Guard to know whether the widget is still there.
//
// Input and drawing. The root delivers the mouse and keys to the slots (onMouseButton, onKey ...),
// which fire the event delegates; the root keeps which widget has the focus and which the mouse.
// A widget draws its skin in its draw state (normal, highlight, pressed, disabled, plus 4 when
// selected) through its root's renderer, then its children clipped to its rectangle.
//
// Sections: identity, events, construction, tree, geometry and layout, input, focus and hover,
// drawing, flags and texts, cloning.

#include "lumtar/core/cast.h"
#include "lumtar/core/delegate.h"
#include "lumtar/core/string.h"
#include "lumtar/gui/any.h"
#include "lumtar/gui/geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

// Declares a widget class's identity inside its class body: its own type id, an isType that
// answers for the class and for everything Base answers for, and its registry name.
//     class Button : public Label { LUMTAR_WIDGET_TYPE(Button, Label, "Button") ... };
// Base may be an indirect base: a class that hides an intermediate template names the class
// above it, and then answers for that class only.
#define LUMTAR_WIDGET_TYPE(Class, Base, Name)                                                                \
public:                                                                                                      \
    static uint32_t staticTypeID() { return lumtar::typeId<Class>(); }                                       \
    static const char* staticTypeName() { return Name; }                                                     \
    bool isType(uint32_t id) const override { return id == staticTypeID() || Base::isType(id); }             \
    uint32_t getTypeID() const override { return staticTypeID(); }                                           \
    const char* getTypeName() const override { return staticTypeName(); }

namespace gui {

class Button;
class Layout;
class PropertyMap;
class Root;
class Skin;

class Widget {
public:
    enum Flags : uint16_t {
        Visible = 0x001,
        Enabled = 0x002,
        Tangible = 0x004,         // the widget itself can be under the mouse
        TangibleChildren = 0x008, // its children can be under the mouse
        Selected = 0x010,
        Internal = 0x020,     // a template part of its parent
        InheritState = 0x040, // drawn in the state of its parent
        Autosize = 0x080,
        ColourSet = 0x100, // the red, green and blue of the widget colour replace the skin's
        AlphaSet = 0x200,  // the alpha of the widget colour replaces the skin's
        LayoutPaused = 0x400,
        DefaultFlags = Visible | Enabled | Tangible | TangibleChildren,
    };

    // Low nibble horizontal, high nibble vertical, each one of the modes below.
    using Anchor = uint8_t;
    enum AnchorMode : uint8_t { AnchorNear = 0, AnchorFar = 1, AnchorCentre = 2, AnchorStretch = 3 };
    static constexpr Anchor AnchorStretchBoth = 0x33;
    static constexpr int horizontalMode(Anchor anchor) { return anchor & 0xF; }
    static constexpr int verticalMode(Anchor anchor) { return anchor >> 4; }

    // Position and size as fractions of the direct parent's size.
    struct RelativeRect {
        float x = 0, y = 0, w = 0, h = 0;
    };

    // ---- Identity ------------------------------------------------------------------------

    static uint32_t staticTypeID() { return lumtar::typeId<Widget>(); }
    static const char* staticTypeName() { return "Widget"; }
    virtual bool isType(uint32_t id) const { return id == staticTypeID(); }
    virtual uint32_t getTypeID() const { return staticTypeID(); }
    // The name the widget registry creates this class by.
    virtual const char* getTypeName() const { return staticTypeName(); }

private:
    Any userData; // owned, not copied by cloning

public:
    // ---- Events: fired with the widget first, only when bound -----------------------------

    Delegate<void(Widget*, const Point&, int)> eventMouseDown; // local point, pressed buttons
    Delegate<void(Widget*, const Point&, int)> eventMouseUp;   // local point, released buttons
    Delegate<void(Widget*, const Point&, int)> eventMouseMove; // local point, held buttons
    Delegate<void(Widget*, int)> eventMouseWheel;              // wheel delta
    Delegate<void(Widget*)> eventLostFocus;
    Delegate<void(Widget*)> eventGainedFocus;
    Delegate<void(Widget*, int, uint16_t, int)> eventKey; // key code, character, modifier bits
    Delegate<void(Widget*)> eventResized;                 // at the end of setSize
    Delegate<void(Widget*)> eventMouseEnter;
    Delegate<void(Widget*)> eventMouseExit;

    // Draw states; a selected widget adds StateSelected to its state.
    enum DrawState : int {
        StateNormal = 0,
        StateHighlight = 1,
        StatePressed = 2,
        StateDisabled = 3,
        StateSelected = 4
    };

    // Watches a widget across calls that may delete it (event handlers may delete their sender):
    //     Widget::Guard guard(this);
    //     eventMouseDown(this, point, pressed);
    //     if (!guard.alive()) return;
    class Guard {
    public:
        explicit Guard(Widget* widget);
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();
        bool alive() const { return widget != nullptr; }
        // The widget watched, null once it went.
        Widget* get() const { return widget; }

    private:
        friend class Widget;
        Widget* widget;
        Guard* next = nullptr;
    };

    // ---- Construction ----------------------------------------------------------------------

    Widget() : Widget(32, 32) {}
    Widget(int width, int height);
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget();

    // Binds the template parts after the widget was built or cloned; the widget's own: the
    // client becomes the internal part "_client" when there is one, else the widget itself.
    virtual void initialise(const Root* root, const PropertyMap& properties);
    // Called when the widget is attached to a root and after it is added to a parent.
    virtual void onRootSet() {}
    // Copies the class's own fields from a widget of the same class while cloning.
    virtual void copyData(const Widget* source) { (void)source; }

    // ---- Tree ------------------------------------------------------------------------------

    // Inserts the child at the public index in the client, an internal part among the client's
    // parts (the root widget of a root takes parts anywhere), taking it from its old parent
    // first. A widget cannot be added to itself or to one of its descendants. Classes that
    // override this also bring the other forms in (using Widget::add).
    virtual void add(Widget* child, int index);
    void add(Widget* child);               // appends a public child
    void add(Widget* child, int x, int y); // appends, then moves the child to (x, y)
    // Takes the child out of this widget's client without deleting it; false when it is not there.
    virtual bool remove(Widget* child);
    // Deletes the public children; returns how many.
    virtual int deleteChildren();
    // Takes the widget out of its parent, also when it is an internal part.
    void removeFromParent();
    // A new public child made by the root from a template (Root::createWidget), as a T unless T is
    // Widget itself; null, adding nothing, without a root or when the result is no T.
    template <typename T> T* createChild(const char* templateName, const char* name) {
        return static_cast<T*>(createChild(templateName, name, T::staticTypeName(), T::staticTypeID()));
    }
    Widget* createChild(const char* templateName, const char* name, const char* typeName, uint32_t typeId);
    // Moves the widget to the end of its direct parent's children: drawn last, hit first.
    void raise();
    // A menu entry made from the template and stacked under the last public child, stretched
    // across the widget, which grows by its height: a label gets the caption, a button the pressed
    // delegate. Null, adding nothing, when the root cannot make it.
    Widget* addMenuItem(Root* root, const char* templateName, const char* name, const char* caption,
                        const Delegate<void(Button*)>& pressed);

    // The public child of that index, or null.
    Widget* getWidget(int index) const;
    // Among the direct parent's parts for a part, among the public children otherwise; -1 when
    // not found or without parent.
    int getIndex() const;
    int getPartIndex() const;
    // The direct parent when asked for it, for a part and at the top; else the logical parent
    // (null when every ancestor is internal).
    Widget* getParent(bool direct = false) const;
    Widget* getClient() const { return client; }
    Root* getRoot() const { return root; }
    // Every child, the parts first.
    const std::vector<Widget*>& getChildren() const { return children; }
    int getPartCount() const { return partCount; }

    // Breadth-first searches by name: findWidget over public descendants, getTemplateWidget over
    // internal parts. A widget without a name matches only "" and a null name only such a widget.
    Widget* findWidget(const char* name) const;
    Widget* getTemplateWidget(const char* name) const;
    template <typename T> T* findWidget(const char* name) const { return cast<T>(findWidget(name)); }
    template <typename T> T* getTemplateWidget(const char* name) const {
        return cast<T>(getTemplateWidget(name));
    }

    // Marks the widget and every public descendant internal.
    void markInternal();
    // Attaches the subtree to a root (or detaches it with null), keeping the root's focus, hover
    // and named widgets in step.
    void setRoot(Root* root);

    // ---- Geometry and layout ---------------------------------------------------------------

    virtual void setPosition(int x, int y);
    virtual void setSize(int width, int height);
    Point getPosition() const { return {x, y}; }
    Point getSize() const { return {width, height}; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // Position and size in the direct parent's coordinates.
    Rect getRect() const { return {x, y, width, height}; }
    // The client's rectangle in this widget's coordinates; the widget's own rectangle (in its
    // parent) when it is its own client.
    Rect getClientRect() const;
    // The bounds in root coordinates.
    Rect getAbsoluteRect() const;

    // The size the widget would like: its current size unless it is autosize.
    virtual Point getPreferredSize(Point hint);
    // Applies the preferred size to an autosize widget, keeping the edges its anchor holds.
    virtual void updateAutosize();
    // Resizes to the size asked, keeping the anchored edge: far anchors move the position by the
    // change of size, centre anchors by half of it; stretched axes keep their extent.
    void resizeAnchored(Point size);
    void setAutosize(bool on);
    bool isAutosize() const { return flags & Autosize; }

    void setAnchor(int code);
    // Letters per axis: "l", "r", "c" (horizontal) and "t", "b", "m" (vertical); near and far
    // together stretch. Anything else prints "Invalid anchor %s" and returns false.
    bool setAnchor(const char* letters);
    Anchor getAnchor() const { return anchor; }
    // Also writes the letters: "l", "r", "c" or "lr", then "t", "b", "m" or "tb".
    Anchor getAnchor(char (&letters)[5]) const;

    void setRelative(float x, float y, float w, float h);
    // On: keeps the current geometry as fractions of the parent (when not relative already).
    void setRelative(bool on);
    // Takes the fractions of a relative widget from its geometry in its direct parent (0 without
    // a parent, and on an axis where the parent has no extent).
    void updateRelative();
    bool isRelative() const { return relative != nullptr; }
    const RelativeRect* getRelative() const { return relative.get(); }

    // The client holds the layout; it takes a reference and drops the old one's.
    void setLayout(Layout* layout);
    Layout* getLayout() const;
    virtual void refreshLayout();
    void pauseLayout() { flags |= LayoutPaused; }
    void resumeLayout(bool refresh = true);
    bool isLayoutPaused() const { return flags & LayoutPaused; }
    // A child's geometry or the children list changed.
    virtual void onChildChanged(Widget* child);

    const Transform& getTransform() const { return transform; }
    // Recomputes the absolute transform from the parent's, and the subtree's after it.
    virtual void updateTransform();
    void updateChildTransforms();
    // Moves the absolute transform of the widget and of every descendant.
    void translate(float dx, float dy);

    // Sets the root's changed flag.
    void invalidate();

    // ---- Input, focus and hover ------------------------------------------------------------

    // Buttons are masks: 1 left, 2 middle, 4 right. Points are in the widget's own coordinates.
    // Fires eventMouseDown for pressed buttons, then eventMouseUp for released ones, only while
    // the widget or one of its parts has the focus.
    virtual void onMouseButton(const Point& point, int pressed, int released);
    // Fires eventMouseMove with the new point and the buttons held.
    virtual void onMouseMove(const Point& last, const Point& point, int held);
    // Fires eventMouseWheel; whether the widget took the wheel (the event is bound).
    virtual bool onMouseWheel(int delta);
    virtual void onMouseEnter();
    virtual void onMouseExit();
    virtual void onKey(int code, uint16_t character, int modifiers) {
        (void)code, (void)character, (void)modifiers;
    }
    virtual void onFocus() {}
    virtual void onLostFocus() {}
    // The focus went from a widget inside this one to one outside it; called on each such
    // ancestor from the nearest up, after the old focus widget's own lost-focus events.
    virtual void onFocusLeft() {}
    // A button went down on a child (or deeper); passed on up to the top.
    virtual void onChildPressed(Widget* child, int pressed);
    // The deepest widget under a point in this widget's coordinates, never this widget itself:
    // children are tried last to first, the visible ones that can be under the mouse (or all
    // with takeIntangible); parts are searched and returned only with takeParts, which searches
    // this widget's own children instead of its client's; with checkBounds a point outside this
    // widget finds nothing. Edges count as inside. A found widget must be of the type id, or any
    // widget for Widget's. Null when none qualifies.
    virtual Widget* getWidgetAt(const Point& point, uint32_t typeId, bool takeIntangible, bool takeParts,
                                bool checkBounds);

    // Makes this the root's focus widget: the old one gets onLostFocus and eventLostFocus, then
    // this one onFocus and eventGainedFocus. Nothing without a root or when it has the focus.
    void setFocus();
    // The focus widget or one holding it among its parts.
    bool hasFocus() const;
    bool hasFocusedPart() const;
    // Makes this the root's hover widget: the old one (even this one) gets onMouseExit, then this
    // one onMouseEnter.
    void setHovered();
    // The hover widget or one holding it among its parts.
    bool isHovered() const;
    // Tangible itself, and every ancestor lets its children be.
    bool isTangible() const;
    // Every ancestor is enabled; the widget itself is not asked.
    bool areParentsEnabled() const;

    // ---- Drawing ---------------------------------------------------------------------------

    // The skin, then the children; nothing at all for a hidden widget or one without area.
    virtual void draw();
    // The state the skin is drawn in: that of the first ancestor without inherit state; disabled
    // unless it and its ancestors are enabled; else highlight when it has the mouse, pressed when
    // moreover a button is held with the pointer over it; plus StateSelected when selected.
    int getState() const;
    // A skin colour with the widget colour's red, green and blue when ColourSet is among the
    // flags, and its alpha when AlphaSet is.
    static uint32_t applyColour(uint32_t skinColour, uint32_t widgetColour, uint16_t flags);
    // The skin's record for the draw state over the widget's rectangle, through the root's
    // renderer.
    void drawSkin();
    // The children in order, clipped to this widget's rectangle, drawn in its coordinates.
    void drawChildren();

    // ---- Flags and texts -------------------------------------------------------------------

    virtual void setEnabled(bool on);
    // Shows or hides the widget, setting the root's changed flag and telling the parent. Hiding
    // the focus widget or one of its ancestors gives the focus to the root widget.
    virtual void setVisible(bool on);
    virtual void setSelected(bool on);
    // 0 to 3: Tangible is bit 0 of the value, TangibleChildren bit 1.
    virtual void setTangible(int value);
    virtual void setInheritState(bool on);
    // Also gives the new skin to each internal part that had the old one.
    virtual void setSkin(Skin* skin);

    bool isVisible() const { return flags & Visible; }
    bool isEnabled() const { return flags & Enabled; }
    bool isSelected() const { return flags & Selected; }
    bool isInternal() const { return flags & Internal; }
    int getTangible() const { return (flags >> 2) & 3; }
    void setInternal(bool on = true) { flags = on ? flags | Internal : flags & ~Internal; }
    uint16_t getFlags() const { return flags; }
    Skin* getSkin() const { return skin; }

    // 0xAARRGGBB; used only where ColourSet or AlphaSet is on.
    void setColour(uint32_t value) { colour = value; }
    uint32_t getColour() const { return colour; }
    void setColourFlags(bool colourSet, bool alphaSet);

    // A named public widget of a root is found through the root's named-widget map.
    void setName(const char* name);
    const char* getName() const { return name.empty() ? "" : name.text(); }
    void setTip(const char* text) { tip = lumtar::String(text); }
    const char* getTip() const { return tip.empty() ? "" : tip.text(); }

    Any& getUserData() { return userData; }
    const Any& getUserData() const { return userData; }
    void setUserData(const Any& value) { userData = value; }

    // ---- Cloning ---------------------------------------------------------------------------

    // A deep copy of the widget and its subtree, made by the widget registry as the registered
    // type named (this widget's own class for null); unattached, its parts bound by initialise.
    // An unregistered name prints "Error: Widget type %s not registered" and falls back to the
    // widget's own class; null when that is not registered either.
    Widget* clone(const char* typeName = nullptr) const;
    // In a clone of the source: the widget at the place the widget holds in the source's tree;
    // null when the widget is not in the source's tree.
    Widget* findCopyOf(const Widget* source, const Widget* widget);

protected:
    int32_t x = 0, y = 0;
    int32_t width, height;
    Skin* skin = nullptr; // not owned
    uint32_t colour = 0xFFFFFFFF;
    Anchor anchor = 0;
    Layout* layout = nullptr; // referenced; set on the client
    std::unique_ptr<RelativeRect> relative;
    uint16_t flags = DefaultFlags;
    int32_t partCount = 0;
    Widget* parent = nullptr; // direct parent
    Widget* client = this;
    Root* root = nullptr;
    lumtar::String name;
    lumtar::String tip;
    Transform transform; // widget to root coordinates
    std::vector<Widget*> children;

private:
    friend class Root;

    Guard* guards = nullptr; // told when the widget goes

    // onChildChanged on the logical parent (a part tells its direct parent).
    void tellParent();
    // onFocusLeft on the ancestors that do not hold the root's new focus widget.
    void tellFocusLeft();
    // Takes the widget out of its direct parent's own children list.
    void detachFromParent();
    // Ancestors from the given one up whose client lies in this widget's subtree become their own
    // clients again.
    void releaseClients(Widget* from);
    // The first index of the public children in the client's list.
    size_t firstPublic() const;
};

} // namespace gui
