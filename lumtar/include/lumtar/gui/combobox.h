#pragma once
// gui::Combobox, the drop-down choice: a text part "_text" that shows the chosen row's text (or,
// a text box, lets the user type one), a button part "_button" (or, without one, the combobox
// itself) that opens and closes a popup gui::Listbox "_list" sharing the combobox's rows, and
// events for a chosen row, typed text, Enter and the list opening. It has no keyboard handling
// of its own.
//
// The list. Closed, it is a hidden part of the combobox. Open, it is a child of the root widget,
// placed where it stood, so that it draws above everything and no ancestor of the combobox clips
// it; closing puts it back. It closes when the mouse button goes up over it, when the focus
// leaves the combobox, its button and the list, and when the combobox moves or is hidden. The
// combobox owns its list wherever it stands: a combobox destroyed while its list is open takes
// the list out of the root widget and destroys it.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/itemlist.h"
#include "lumtar/gui/widget.h"

#include <memory>

namespace gui {

class Listbox;
class Textbox;

class Combobox : public Widget, public ItemList {
    LUMTAR_WIDGET_TYPE(Combobox, Widget, "Combobox")

public:
    // The widget's selected flag and the item list's selected rows.
    using ItemList::isSelected;
    using Widget::isSelected;

    Combobox();
    ~Combobox() override;

    // The user picked a row in the list (the row of index -1 when they clicked empty space of
    // the list while it had a selection), or selectItem with fire chose one.
    Delegate<void(Combobox*, ListItem&)> eventSelected;
    // The text of a text-box text part was edited: the whole new text.
    Delegate<void(Combobox*, const char*)> eventTextChanged;
    // Enter in a text-box text part.
    Delegate<void(Combobox*)> eventCommit;
    // The list has opened.
    Delegate<void(Combobox*, Listbox*)> eventOpened;

    // Makes the row the only one selected (none past the end) and shows its text; with fire,
    // eventSelected for a row that exists.
    void selectItem(int index, bool fire);
    // The caption of a label text part, or the text of a text box; nothing for any other part.
    void setText(const char* text);
    // The text part's text; without one the first selected row's text; null when none.
    const char* getText() const;

    void showList();
    void hideList();
    void toggleList();
    bool isOpen() const;
    Listbox* getList() const { return list; }
    Widget* getTextPart() const { return textPart; }

    // Closes the list first.
    void setPosition(int x, int y) override;
    // Closes the list after.
    void setVisible(bool on) override;
    // Binds "_list", "_text" (with "text" for a text box) and "_button", then reads the rows.
    void initialise(const Root* root, const PropertyMap& properties) override;
    // Closes the list unless it has the focus.
    void onLostFocus() override;
    // The rows, copied.
    void copyData(const Widget* source) override;
    void itemsChanged() override;

private:
    void onListSelected(Listbox* from, ListItem& row);
    void onListReleased(Widget* from, const Point& point, int buttons);
    void onPartLostFocus(Widget* from);
    void onToggle(Widget* from, const Point& point, int buttons);
    void onTextEdited(Textbox* box, const char* text);
    void onTextCommitted(Textbox* box);

    Listbox* list = nullptr;                 // the part "_list"
    std::unique_ptr<Widget::Guard> listSeen; // tells whether the list is still there
    Widget* textPart = nullptr;              // the part "_text"
};

} // namespace gui
