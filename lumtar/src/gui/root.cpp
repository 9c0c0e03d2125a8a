// gui::Root: construction, the renderer, mouse and key dispatch, drawing, fonts, skins, icon lists
// and templates by name, and widgets made from templates. Gui files are read in guifile.cpp.
//
// Sections: construction, input, drawing, resources by name, widgets from templates.

#include "lumtar/gui/root.h"

#include "gui/datafiles.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/skin.h"

#include <algorithm>
#include <cstdio>

namespace gui {

// ---- Construction --------------------------------------------------------------------------

Root::Root(int width, int height, Renderer* given) {
    rootWidget = new Widget();
    rootWidget->setSize(width, height);
    rootWidget->setTangible(2);
    rootWidget->root = this;
    setRenderer(given);
    makesOwnRenderer = given == nullptr;
    if (!widgetTypes().contains("Widget")) registerBuiltinTypes();
}

Root::~Root() {
    setRenderer(nullptr);
    delete rootWidget;
    rootWidget = nullptr;
    focus = nullptr;
    hover = nullptr;
    for (auto& entry : fonts) delete entry.value;
    for (auto& entry : skins) delete entry.value;
    for (auto& entry : iconLists) delete entry.value;
    for (auto& entry : templates) delete entry.value;
    for (Widget* widget : doomed) delete widget;
}

void Root::setSize(int width, int height) { rootWidget->setSize(width, height); }

// The root's own renderer reads the image files widgets and gui files name from the data folders.
Renderer* Root::getRenderer() const {
    if (makesOwnRenderer) {
        makesOwnRenderer = false;
        renderer = new Renderer();
        renderer->addReference();
        renderer->setImageLoader([](const char* path, lumtar::Image& image) { image = loadDataImage(path); });
    }
    return renderer;
}

// The new renderer is taken before the old one is let go, so setting the current one again cannot
// delete it.
void Root::setRenderer(Renderer* newRenderer) {
    makesOwnRenderer = false;
    if (newRenderer) newRenderer->addReference();
    if (renderer) renderer->release();
    renderer = newRenderer;
}

// ---- Input -----------------------------------------------------------------------------------

namespace {

// A point in root coordinates in the widget's own, each coordinate rounded to the nearest integer.
Point localPoint(const Widget* widget, Point point) {
    Point local = point;
    widget->getTransform().toLocal(point, local);
    return local;
}

} // namespace

void Root::setKeyModifiers(bool ctrl, bool shift, bool alt, bool windows) {
    modifiers = (ctrl ? ModifierCtrl : 0) | (shift ? ModifierShift : 0) | (alt ? ModifierAlt : 0) |
                (windows ? ModifierWindows : 0);
}

bool Root::isUsable(const Widget* widget) { return widget->isEnabled() && widget->areParentsEnabled(); }

// The flag is cleared before the search, so that what handlers change afterwards is seen by the
// next event.
Widget* Root::hitTest(Point point) {
    changed = false;
    return rootWidget->getWidgetAt(point, Widget::staticTypeID(), false, true, true);
}

void Root::deleteLater(Widget* widget) {
    if (!widget || widget == rootWidget) return;
    widget->removeFromParent();
    if (dispatching == 0)
        delete widget;
    else if (std::find(doomed.begin(), doomed.end(), widget) == doomed.end())
        doomed.push_back(widget);
}

void Root::endDispatch() {
    if (--dispatching > 0) return;
    while (!doomed.empty()) {
        std::vector<Widget*> now = std::move(doomed);
        doomed.clear();
        for (Widget* widget : now) delete widget;
    }
}

void Root::mouseEvent(Point point, int buttons, int wheel) {
    ++dispatching;
    dispatchMouse(point, buttons, wheel);
    endDispatch();
}

// Event handlers may delete widgets or move the focus and the hover: the hover and focus fields
// are read again after every call that can run one, and a widget held across such a call is
// guarded.
void Root::dispatchMouse(Point point, int buttons, int wheel) {
    const int previous = lastButtons;
    const int pressed = buttons & ~previous, released = previous & ~buttons;
    const Point last = lastMousePoint;
    lastButtons = buttons;
    lastMousePoint = point;

    // A move goes to the widget that has the mouse; then the widget under the pointer is looked
    // for, as it is when the tree changed.
    bool look = changed;
    if (point != last) {
        if (hover && isUsable(hover))
            hover->onMouseMove(localPoint(hover, last), localPoint(hover, point), buttons);
        look = true;
    }
    if (look) {
        Widget* found = hitTest(point);
        // While a button stays held the hover widget keeps the mouse. A button pressed in this
        // very event is not held yet: the press goes to the widget under the pointer.
        if (found != hover && (buttons & previous) == 0) {
            Widget::Guard target(found);
            if (hover && released && isUsable(hover))
                hover->onMouseButton(localPoint(hover, point), 0, released);
            if (!target.alive() || found->getRoot() != this) found = nullptr;
            if (found) {
                found->setHovered();
                if (target.alive() && hover == found)
                    found->onMouseMove(localPoint(found, last), localPoint(found, point), 0);
            } else {
                if (hover) hover->onMouseExit();
                hover = nullptr;
                if (!pressed) {
                    if (wheel) wheelUsed = false;
                    return;
                }
            }
        }
    }

    // A press gives the focus to the widget under the mouse, or takes it away over empty space.
    if (pressed && focus != hover) {
        if (hover) {
            hover->setFocus();
        } else {
            Widget* old = focus;
            focus = nullptr;
            Widget::Guard guard(old);
            old->onLostFocus();
            if (guard.alive()) old->eventLostFocus(old);
            if (guard.alive()) old->tellFocusLeft();
        }
    }
    if (!hover) {
        if (wheel) wheelUsed = false;
        return;
    }
    if (wheel) wheelUsed = dispatchWheel(wheel);

    if (buttons != previous && isUsable(hover)) {
        Widget* target = hover;
        Widget::Guard guard(target);
        if (Widget* parent = target->getParent(true)) parent->onChildPressed(target, pressed);
        if (guard.alive()) target->onMouseButton(localPoint(target, point), pressed, released);
    }

    // The last button went up: when the pointer left the widget that held the mouse, the hover
    // moves to what lies under it now.
    if (buttons != 0 || !released || !hover) return;
    const Widget* parent = hover->getParent(true);
    const Point local = parent ? localPoint(parent, point) : point;
    const Rect rect = hover->getRect();
    if (local.x >= rect.x && local.y >= rect.y && local.x <= rect.right() && local.y <= rect.bottom()) return;
    if (Widget* found = hitTest(point)) {
        if (found != hover) found->setHovered();
    } else {
        hover->onMouseExit();
        hover = nullptr;
    }
}

// The hover widget and its ancestors in turn, until one takes the wheel; a disabled widget (or
// one inside a disabled one) swallows it.
bool Root::dispatchWheel(int wheel) {
    for (Widget* widget = hover; widget;) {
        if (!isUsable(widget)) return true;
        Widget::Guard guard(widget);
        if (widget->onMouseWheel(wheel)) return true;
        if (!guard.alive()) return false;
        widget = widget->getParent(true);
    }
    return false;
}

void Root::keyEvent(int code, int character) {
    Widget* target = focus;
    if (!target || !isUsable(target)) return;
    ++dispatching;
    Widget::Guard guard(target);
    target->onKey(code, uint16_t(character), modifiers);
    if (guard.alive() && target->hasFocus()) target->eventKey(target, code, uint16_t(character), modifiers);
    endDispatch();
}

// ---- Drawing ---------------------------------------------------------------------------------

void Root::draw(Point viewportSize) {
    Renderer* target = getRenderer();
    if (!target) return;
    const Point size = rootWidget->getSize();
    target->begin(size, viewportSize.x == 0 ? size : viewportSize);
    target->transform = Transform();
    rootWidget->draw();
    target->render();
}

// The frame spans the widget's rectangle from its parent's origin; the widget draws where it
// stands in the tree.
void Root::drawTransformed(const lumtar::Matrix& matrix, Widget* widget, bool keepDepth) {
    Renderer* target = getRenderer();
    if (!target) return;
    if (!widget) widget = rootWidget;
    const Rect rect = widget->getRect();
    target->begin({rect.right(), rect.bottom()}, {0, 0});
    const Widget* parent = widget->getParent(true);
    target->transform = parent ? parent->getTransform() : Transform();
    widget->draw();
    target->renderTransformed(matrix.data(), false, keepDepth);
}

// ---- Resources by name -----------------------------------------------------------------------

Widget* Root::getWidget(const char* name) const {
    if (!name) return nullptr;
    Widget* none = nullptr;
    return namedWidgets.get(name, none);
}

namespace {

template <typename T> T* lookUp(const lumtar::HashMap<T*>& map, const char* name) {
    T* none = nullptr;
    return name ? map.get(name, none) : nullptr;
}

// Stores the object under the name; an object it displaces moves to the replaced list.
template <typename T>
void store(lumtar::HashMap<T*>& map, std::vector<std::unique_ptr<T>>& replaced, const char* name, T* object) {
    if (!name) name = "";
    T*& slot = map[name];
    if (slot && slot != object) replaced.emplace_back(slot);
    slot = object;
}

template <typename T> std::vector<const char*> namesOf(const lumtar::HashMap<T*>& map) {
    std::vector<const char*> names;
    for (const auto& entry : map)
        if (entry.value) names.push_back(entry.key);
    return names;
}

} // namespace

Font* Root::getFont(const char* name) const { return lookUp(fonts, name); }
Skin* Root::getSkin(const char* name) const { return lookUp(skins, name); }
IconList* Root::getIconList(const char* name) const { return lookUp(iconLists, name); }
Widget* Root::getTemplate(const char* name) const { return lookUp(templates, name); }
void Root::addFont(const char* name, Font* font) { store(fonts, replacedFonts, name, font); }
void Root::addSkin(const char* name, Skin* skin) { store(skins, replacedSkins, name, skin); }
void Root::addIconList(const char* name, IconList* list) { store(iconLists, replacedIconLists, name, list); }
std::vector<const char*> Root::getFontNames() const { return namesOf(fonts); }
std::vector<const char*> Root::getSkinNames() const { return namesOf(skins); }
std::vector<const char*> Root::getIconListNames() const { return namesOf(iconLists); }
std::vector<const char*> Root::getTemplateNames() const { return namesOf(templates); }

void Root::addTemplate(const char* name, Widget* widget) {
    if (!widget) return;
    widget->markInternal();
    // Every child of every widget of the tree is a part now.
    auto countParts = [](auto& self, Widget* w) -> void {
        w->partCount = int32_t(w->children.size());
        for (Widget* child : w->children) self(self, child);
    };
    countParts(countParts, widget);
    Widget*& slot = templates[name ? name : ""];
    if (slot != widget) delete slot;
    slot = widget;
}

void Root::addTemplate(const char* name, const Widget* widget, const char* typeName) {
    if (widget) addTemplate(name, widget->clone(typeName));
}

// ---- Widgets from templates ------------------------------------------------------------------

Widget* Root::createWidget(const char* templateName, const char* typeName, const char* name, bool forceType) {
    Widget* widget = nullptr;
    if (!templateName || !*templateName) {
        const char* type = typeName && *typeName ? typeName : "Widget";
        widget = createRegisteredWidget(type);
        if (!widget) {
            std::printf("Error: Widget type %s not found\n", type);
            return nullptr;
        }
    } else if (const Widget* source = getTemplate(templateName)) {
        widget = source->clone(forceType ? typeName : nullptr);
        if (!widget) return nullptr;
        if (forceType && !widget->isType(source->getTypeID()))
            std::printf("Warning: Creating %s widget as %s\n", source->getTypeName(),
                        typeName ? typeName : "");
    } else {
        // A skin of that name stands in for a template: the type, wearing it.
        Skin* skin = getSkin(templateName);
        if (skin) widget = createRegisteredWidget(typeName);
        if (!widget) {
            std::printf("Error: widget template %s not found\n", templateName);
            return nullptr;
        }
        widget->setSkin(skin);
        widget->initialise(this, PropertyMap());
    }
    widget->setName(name);
    widget->flags &= uint16_t(~Widget::Internal);
    return widget;
}

} // namespace gui
