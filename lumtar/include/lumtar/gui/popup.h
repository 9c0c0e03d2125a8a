#pragma once
// gui::Popup, a floating widget shown in the root widget at a point or beside another widget, and
// gui::MenuBuilder, which builds popup menus with sub-menus from templates.
//
// Chains. A popup opened from inside another (a sub-menu from its menu) becomes that popup's
// child popup: it takes no focus, hides when its parent hides and is deleted with it. A popup
// opened from anywhere else is the top of a chain: it takes the focus, and the chain closes as
// soon as the focus goes to a widget outside it. While the focus moves within the chain the
// other sub-menus of the top close. A popup counts as losing the focus also when the focus leaves
// a widget inside it (a menu entry that was clicked) for one outside it.
//
// Ownership. A popup owns its child popups, although a shown child stands in the root widget: a
// popup deleted first takes its shown children out of the root widget as it deletes them, and a
// child deleted first (with the tree) leaves its parent's list, so no list ever holds a deleted
// popup. A popup made to delete itself when hidden leaves the tree and its parent's list at once
// and is deleted after the input event that hid it (Root::deleteLater), since it is typically
// hidden inside its own focus event.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/widget.h"

#include <memory>
#include <string>
#include <vector>

namespace gui {

class Button;
class IconList;

class Popup : public Widget {
    LUMTAR_WIDGET_TYPE(Popup, Widget, "Popup")

public:
    enum Side : int { Left = 0, Right = 1, Above = 2, Below = 3 };

    Popup();
    Popup(int width, int height, bool deleteWhenHidden);
    // As big as the content, which becomes its child at its top-left corner.
    Popup(Widget* content, bool deleteWhenHidden);
    // Leaves its parent popup's list and deletes its child popups.
    ~Popup() override;

    // Shows the popup at the point of the root widget, raised, as a child popup of the first
    // popup holding the owner, else as the top of a chain with the focus.
    void popup(Root* root, const Point& point, Widget* owner);
    // Beside the widget: its top-left corner moved to the left by the popup's width, to the right
    // by the widget's, up by the popup's height or down by the widget's.
    void popupNextTo(Widget* widget, int side);
    // Hides the child popups, depth first, then the popup; deletes it when it is made to.
    void hide();
    void hideChildren();
    // Makes the popup a child popup of this one (taking it from its old parent popup's list).
    void addPopup(Popup* child);
    bool hasPopup(const Popup* child) const;
    Popup* getParentPopup() const { return parentPopup; }
    const std::vector<Popup*>& getPopups() const { return childPopups; }
    void setDeleteWhenHidden(bool on) { deleteWhenHidden = on; }
    bool isDeleteWhenHidden() const { return deleteWhenHidden; }

    // The focus left a popup of the chain this popup tops: it follows the focus through the chain
    // and hides the chain when the focus went outside it.
    void onFocusLost(Widget* widget);

    // The focus left a widget inside the popup: the popup has lost it as well.
    void onFocusLeft() override;
    // Hides the popup: one from a gui file starts hidden.
    void initialise(const Root* root, const PropertyMap& properties) override;

private:
    // Whether this popup lies in the chain below top (or is top).
    bool isInChain(const Popup* top) const;
    void removePopup(Popup* child);

    bool deleteWhenHidden = false;
    bool hiding = false;
    Popup* parentPopup = nullptr;
    std::vector<Popup*> childPopups; // owned
};

// The popup holding a widget: the widget itself or its first popup ancestor; null when none.
Popup* getPopupOf(Widget* widget);

class MenuBuilder {
public:
    // A new menu popup, wearing the root's skin "button" when it has one. The sub-menu entries
    // are made from the item template when no sub-menu template is given.
    MenuBuilder(Root* root, const char* itemTemplate, const char* subMenuTemplate = nullptr);
    // Deletes the builders of the sub-menus; the popups stay (the top one is the caller's, the
    // sub-menus their parents').
    ~MenuBuilder();
    MenuBuilder(const MenuBuilder&) = delete;
    MenuBuilder& operator=(const MenuBuilder&) = delete;

    void setIconList(IconList* list) { iconList = list; }
    // An entry that closes the whole menu chain, then runs the action. The icon (a name in the
    // icon list; null for none) shows on a button entry's icon part.
    Widget* addAction(const char* icon, const char* caption, const Delegate<void()>& action);
    // An entry that opens a sub-menu to its right while the mouse is on it; the builder that fills
    // the sub-menu.
    MenuBuilder* addMenu(const char* icon, const char* caption);
    Popup* getPopup() const { return popup; }

private:
    MenuBuilder(Root* root, std::string itemTemplate, std::string subMenuTemplate, IconList* icons,
                Popup* popup);
    // The icon on the entry, autosize on, and the menu widened to the entry's preferred width.
    void fitEntry(Widget* entry, const char* icon);

    Root* root;
    std::string itemTemplate;
    std::string subMenuTemplate;
    IconList* iconList = nullptr;
    Popup* popup;
    std::vector<std::unique_ptr<MenuBuilder>> children;
};

} // namespace gui
