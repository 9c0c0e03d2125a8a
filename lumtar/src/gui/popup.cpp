// gui::Popup, popup chains and their focus, menu entries (Widget::addMenuItem) and
// gui::MenuBuilder.
//
// Sections: popups, chains and focus, menu entries, menu builder.

#include "lumtar/gui/popup.h"

#include "lumtar/gui/button.h"
#include "lumtar/gui/root.h"

#include <algorithm>

namespace gui {

// ---- Popups ----------------------------------------------------------------------------------

Popup::Popup() = default;

Popup::Popup(int width, int height, bool deleteWhenHidden)
    : Widget(width, height), deleteWhenHidden(deleteWhenHidden) {}

Popup::Popup(Widget* content, bool deleteWhenHidden) : deleteWhenHidden(deleteWhenHidden) {
    if (!content) return;
    setSize(content->getWidth(), content->getHeight());
    add(content, 0, 0);
}

Popup::~Popup() {
    if (parentPopup) parentPopup->removePopup(this);
    std::vector<Popup*> owned = std::move(childPopups);
    childPopups.clear();
    for (Popup* child : owned) {
        child->parentPopup = nullptr;
        delete child;
    }
}

void Popup::initialise(const Root*, const PropertyMap&) { setVisible(false); }

void Popup::onFocusLeft() { eventLostFocus(this); }

void Popup::popup(Root* target, const Point& point, Widget* owner) {
    if (!target) return;
    Widget* top = target->getRootWidget();
    if (getParent(true) == top) {
        setPosition(point.x, point.y);
    } else {
        removeFromParent();
        top->add(this, point.x, point.y);
    }
    Guard self(this);
    setVisible(true);
    if (!self.alive()) return;
    raise();

    // A popup that lies in this one's own chain below it cannot become its parent.
    for (Widget* w = owner; w; w = w->getParent()) {
        Popup* holder = cast<Popup>(w);
        if (!holder || holder->isInChain(this)) continue;
        if (holder != parentPopup) holder->addPopup(this);
        return;
    }
    eventLostFocus = Delegate<void(Widget*)>(this, &Popup::onFocusLost);
    setFocus();
}

void Popup::popupNextTo(Widget* widget, int side) {
    if (!widget) return;
    const Rect rect = widget->getAbsoluteRect();
    Point point = rect.position();
    switch (side) {
    case Left:
        point.x -= width;
        break;
    case Right:
        point.x += rect.width;
        break;
    case Above:
        point.y -= height;
        break;
    case Below:
        point.y += rect.height;
        break;
    default:
        break;
    }
    popup(widget->getRoot(), point, widget);
}

// Hiding may run the popup's own focus event, which hides it again: the inner call returns and
// the outer one finishes.
void Popup::hide() {
    if (hiding) return;
    hiding = true;
    Guard self(this);
    hideChildren();
    if (self.alive()) setVisible(false);
    if (!self.alive()) return;
    hiding = false;
    if (!deleteWhenHidden) return;
    if (parentPopup) parentPopup->removePopup(this);
    parentPopup = nullptr;
    Root* owner = root;
    removeFromParent();
    if (owner)
        owner->deleteLater(this);
    else
        delete this;
}

// A child may leave the list while the others hide: each is looked up before it is hidden.
void Popup::hideChildren() {
    const std::vector<Popup*> children = childPopups;
    for (Popup* child : children)
        if (hasPopup(child)) child->hide();
}

void Popup::addPopup(Popup* child) {
    if (!child || child == this || isInChain(child)) return;
    if (child->parentPopup) child->parentPopup->removePopup(child);
    child->parentPopup = this;
    childPopups.push_back(child);
}

bool Popup::hasPopup(const Popup* child) const {
    return std::find(childPopups.begin(), childPopups.end(), child) != childPopups.end();
}

void Popup::removePopup(Popup* child) {
    auto it = std::find(childPopups.begin(), childPopups.end(), child);
    if (it != childPopups.end()) childPopups.erase(it);
}

// ---- Chains and focus ------------------------------------------------------------------------

bool Popup::isInChain(const Popup* top) const {
    for (const Popup* p = this; p; p = p->parentPopup)
        if (p == top) return true;
    return false;
}

Popup* getPopupOf(Widget* widget) {
    for (Widget* w = widget; w; w = w->getParent())
        if (Popup* popup = cast<Popup>(w)) return popup;
    return nullptr;
}

// The handler follows the focus: bound to the lost-focus event of the chain's popup that now has
// it. Of the top's sub-menus only the one leading to that popup stays open. A popup outside the
// chain counts as outside.
void Popup::onFocusLost(Widget*) {
    if (!root) return;
    Popup* holder = getPopupOf(root->getFocusWidget());
    if (!holder || !holder->isInChain(this)) {
        hide();
        return;
    }
    holder->eventLostFocus = Delegate<void(Widget*)>(this, &Popup::onFocusLost);
    const Popup* path = holder;
    while (path && path->parentPopup != this) path = path->parentPopup;
    const std::vector<Popup*> children = childPopups;
    for (Popup* child : children)
        if (child != path && hasPopup(child)) child->hide();
}

// ---- Menu entries ----------------------------------------------------------------------------

Widget* Widget::addMenuItem(Root* owner, const char* templateName, const char* entryName, const char* caption,
                            const Delegate<void(Button*)>& pressed) {
    if (!owner) return nullptr;
    Widget* entry = owner->createWidget(templateName, "Widget", entryName, false);
    if (!entry) return nullptr;
    const std::vector<Widget*>& list = client->children;
    const Widget* last = list.size() > client->firstPublic() ? list.back() : nullptr;
    const int top = last ? last->y + last->height : 0;

    if (Label* label = cast<Label>(entry)) label->setCaption(caption);
    if (Button* button = cast<Button>(entry)) button->eventPressed = pressed;
    entry->setName(entryName);
    entry->setSize(width, entry->getHeight());
    entry->setAnchor("lr");
    add(entry, 0, top);
    setSize(width, top + entry->getHeight());
    return entry;
}

// ---- Menu builder ----------------------------------------------------------------------------

MenuBuilder::MenuBuilder(Root* root, const char* itemTemplate, const char* subMenuTemplate)
    : MenuBuilder(root, itemTemplate ? itemTemplate : "",
                  subMenuTemplate ? subMenuTemplate
                  : itemTemplate  ? itemTemplate
                                  : "",
                  nullptr, new Popup()) {
    if (Skin* skin = root ? root->getSkin("button") : nullptr) popup->setSkin(skin);
}

MenuBuilder::MenuBuilder(Root* root, std::string itemTemplate, std::string subMenuTemplate, IconList* icons,
                         Popup* popup)
    : root(root), itemTemplate(std::move(itemTemplate)), subMenuTemplate(std::move(subMenuTemplate)),
      iconList(icons), popup(popup) {}

MenuBuilder::~MenuBuilder() = default;

void MenuBuilder::fitEntry(Widget* entry, const char* icon) {
    if (Button* button = cast<Button>(entry); button && icon) button->setIcon(iconList, icon);
    entry->setAutosize(true);
    const int wanted = entry->getPreferredSize(Point()).x;
    if (popup->getWidth() < wanted) popup->setSize(wanted, popup->getHeight());
}

// The chain is found from the pressed button when the action runs, so the entry works in
// whichever menu it ends up in.
Widget* MenuBuilder::addAction(const char* icon, const char* caption, const Delegate<void()>& action) {
    Delegate<void(Button*)> pressed = [action](Button* button) {
        Popup* top = getPopupOf(button);
        while (top && top->getParentPopup()) top = top->getParentPopup();
        if (top) top->hide();
        action();
    };
    Widget* entry = popup->addMenuItem(root, itemTemplate.c_str(), caption, caption, pressed);
    if (entry) fitEntry(entry, icon);
    return entry;
}

MenuBuilder* MenuBuilder::addMenu(const char* icon, const char* caption) {
    Popup* menu = new Popup();
    menu->setSkin(popup->getSkin());
    children.push_back(
        std::unique_ptr<MenuBuilder>(new MenuBuilder(root, itemTemplate, subMenuTemplate, iconList, menu)));

    if (Widget* entry = popup->addMenuItem(root, subMenuTemplate.c_str(), caption, caption, {})) {
        // The sub-menu is looked up in the holder's list before use: a popup not in it may be gone.
        entry->eventMouseEnter = [menu](Widget* from) {
            Popup* holder = getPopupOf(from);
            if (!holder) return;
            Widget::Guard guard(from);
            holder->hideChildren();
            if (guard.alive() && from->isEnabled() && holder->hasPopup(menu))
                menu->popupNextTo(from, Popup::Right);
        };
        entry->eventMouseExit = [menu](Widget* from) {
            Popup* holder = getPopupOf(from);
            if (!holder || !holder->hasPopup(menu) || !from->getRoot()) return;
            const Point point = from->getRoot()->getLastMousePoint();
            const Rect rect = menu->getAbsoluteRect();
            if (point.x < rect.x || point.x >= rect.right() || point.y < rect.y || point.y >= rect.bottom())
                menu->hide();
        };
        fitEntry(entry, icon);
    }
    popup->addPopup(menu);
    return children.back().get();
}

} // namespace gui
