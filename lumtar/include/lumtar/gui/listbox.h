#pragma once
// gui::Listbox, the scrolling list of the toolkit: the rows of its gui::ItemList shown either as
// text it draws itself (each row's column-0 text in the skin's font) or, when the gui file gives
// it an item template "_item", as row widgets cloned from the template whose named parts show
// the row's columns. Rows are selected with the left button, one at a time, or several with
// Shift in a multi list; controls inside row widgets write their values back into the row.
//
// Parts: "_scroll" (a gui::Scrollbar) scrolls the rows, "_client" holds them; without a client
// the list is its own. A part named "_item" stands for column 0, "_0" to "_9" (and on up to
// "_" followed by character 127) for columns 0 to 79; other names stand for no column.
//
// Row widgets. Only as many exist as rows fit in the view: a pool, used as a ring, keeps each
// visible row's widget while the row stays in view, so scrolling by one row fills only the one
// row that came into view. The pool grows to the largest count ever shown and never shrinks;
// widgets beyond the rows shown are taken out of the list until needed again.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/itemlist.h"
#include "lumtar/gui/widget.h"

#include <vector>

namespace gui {

class Scrollbar;
class Textbox;

class Listbox : public Widget, public ItemList {
    LUMTAR_WIDGET_TYPE(Listbox, Widget, "Listbox")

public:
    // The widget's selected flag and the item list's selected rows.
    using ItemList::isSelected;
    using Widget::isSelected;

    Listbox();
    ~Listbox() override;

    // Every left-button press on a row, after the selection changed.
    Delegate<void(Listbox*, ListItem&)> eventItemPressed;
    // A press or selectItem with fire selected a row; the row of index -1 when it cleared the
    // selection.
    Delegate<void(Listbox*, ListItem&)> eventSelected;
    // A control of a row widget changed (its value written back or not): row and control.
    Delegate<void(Listbox*, ListItem&, Widget*)> eventItemEdited;
    // Fills a row widget instead of the default; while bound, controls write nothing back.
    Delegate<void(ListItem&, Widget*)> eventUpdateItem;

    // Selects the row, clearing the others unless multi; an index past the end clears the
    // selection. A row already selected: nothing, and no event.
    void selectItem(unsigned index, bool fire);
    // Scrolls so that the row lies within the client's height on screen (its own height).
    void ensureVisible(unsigned index);
    void scrollToItem(unsigned index);
    // The row under a point in the list's coordinates, or null.
    ListItem* getItemAt(const Point& point);
    // The row a widget inside a row widget stands in; -1 for a widget that is in none.
    int getWidgetRow(const Widget* widget) const;

    // The widget rows are cloned from; null for text rows. The old template goes when it has no
    // parent, and so do every row widget.
    void setItemTemplate(Widget* widget);
    Widget* getItemTemplate() const { return itemTemplate; }
    void setMultiSelect(bool on) { multi = on; }
    bool isMultiSelect() const { return multi; }
    int getItemHeight() const { return rowHeight; }
    Scrollbar* getScrollbar() const { return scrollbar; }

    // The scroll range for the rows and the client's height; needs a scrollbar.
    void updateScrollbar();
    void refreshScrollbar();

    // Connects the controls of a row widget (and of its children) to the write-back.
    void bindEvents(Widget* widget);
    // Shows a row in a row widget.
    void updateItemWidget(ListItem& item, Widget* widget);
    // Puts the pooled row widgets on the rows in view; force fills every one of them.
    void updateItemWidgets(bool force);
    // The write-back of a control: into the column its name stands for, in the row it shows.
    void setItemValue(Widget* control, bool value);
    void setItemValue(Widget* control, int value);
    void setItemValue(Widget* control, float value);

    // The column a part's name stands for, or -1.
    static int getColumn(const char* name);

    void draw() override;
    void setSize(int width, int height) override;
    // Binds "_scroll", "_client" and the item template, reads "multi" and the rows.
    void initialise(const Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& point, int pressed, int released) override;
    // Scrolls by a step per notch; taken only with a scrollbar.
    bool onMouseWheel(int delta) override;
    // The rows (copied) and multi.
    void copyData(const Widget* source) override;
    void itemsChanged() override;
    void selectionChanged() override;

protected:
    // The state a text row is drawn in, from the list's: highlight and pressed only for the row
    // under the mouse; plus StateSelected for a selected row.
    int getRowState(int listState, unsigned row, const Rect& rowRect, const Point& mouse) const;

private:
    int getScroll() const;
    // Scrolls the row into a view of that height.
    void scrollTo(int view, unsigned index);
    // The value into the row's column, then eventItemEdited.
    void writeBack(Widget* control, const Any& value);
    void onScrolled(Scrollbar* bar, int value);
    void onTextLeft(Textbox* box);

    Scrollbar* scrollbar = nullptr; // the part "_scroll"
    bool multi = false;
    int rowHeight = 20;
    Widget* itemTemplate = nullptr;
    std::vector<Widget*> pool; // row widgets: children of the client or taken out of it
    int ringStart = 0;
    int firstShown = 0;
    int shownCount = 0;
};

} // namespace gui
