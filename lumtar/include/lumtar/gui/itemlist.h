#pragma once
// gui::ListItem, one row of typed column values, and gui::ItemList, the rows and the selection of
// the list widgets: gui::Listbox and gui::Combobox derive from it beside gui::Widget, and the
// editors fill, sort and read them through it.
//
// Sharing. Several item lists can show one set of rows: a combobox shares its rows with its
// drop-down listbox, an editor lets two panels list the same things. The rows and the list of
// the lists sharing them live in one group; the last list to leave a group frees it. Each list
// keeps a selection of its own, and every change to the rows or to one list's selection is
// announced to every list of the group through the two hooks, itemsChanged and
// selectionChanged, which the widgets use to rebuild their row widgets and scroll ranges.
//
// Invariants after every public operation: row i has index i, and every selection entry is
// below the row count. Column 0 holds a row's text by convention, column 1 often a data value.

#include "lumtar/gui/any.h"

#include <vector>

namespace gui {

class PropertyMap;

class ListItem {
public:
    // The column's value; the one shared empty value for a column that is not there.
    const Any& getValue(unsigned column) const;
    // The column as text: a String's characters ("" for a String without any), a character
    // pointer as it is; null for an empty value or one of another type.
    const char* getText(unsigned column) const;
    // Adds empty columns up to this one and stores a copy of the value.
    void setValue(unsigned column, const Any& value);
    // A String holding a copy of the text; null and "" store a String without characters.
    void setValue(unsigned column, const char* text);

    std::vector<Any> values;
    int index = -1; // the row's place in its list; -1 for a row in no list
};

class ItemList {
public:
    // Flags of sort.
    enum SortFlags : int { SortDescending = 1, SortIgnoreCase = 2 };

    // A group of its own with no rows.
    ItemList();
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    // Leaves the group; by then the hooks are the empty ones, so no widget hears of it.
    virtual ~ItemList();

    // The rows changed (in any list of the group).
    virtual void itemsChanged() {}
    // The selection of one list of the group changed.
    virtual void selectionChanged() {}

    // ---- Rows: shared by the group; changes call itemsChanged on every list of it -------------

    unsigned getItemCount() const { return unsigned(group->items.size()); }
    // The index must be below the row count.
    ListItem& getItem(unsigned index) { return group->items.at(index); }
    const ListItem& getItem(unsigned index) const { return group->items.at(index); }
    void addItem(const ListItem& item);
    // A row with the text in column 0 and the data in column 1.
    template <typename T> void addItem(const char* text, const T& data) {
        ListItem& row = group->items.emplace_back();
        row.setValue(0, text);
        row.setValue(1, Any(data));
        renumber(getItemCount() - 1);
        refreshItems();
    }
    // Before row index, or appended from the end on; selected indices of every list of the group
    // at or above it move up by one.
    void insertItem(unsigned index, const ListItem& item);
    // Nothing past the end; the row leaves every list's selection and higher indices move down.
    void removeItem(unsigned index);
    // Every row goes, and with them every list's selection.
    void clearItems();
    // The first row whose column-0 text is the text (null counts as ""); rows without text in
    // column 0 never match. Null when none.
    ListItem* findItem(const char* text);
    const ListItem* findItem(const char* text) const;
    // By the column-0 texts (null as ""), byte by byte, or ignoring case with SortIgnoreCase,
    // reversed with SortDescending. Rows with equal texts keep no particular order. Selections
    // keep their indices, which then name whatever rows moved there.
    void sort(int flags);
    // Sets the index of every row from the position on.
    void renumber(unsigned first);
    void refreshItems();

    // Joins other's group (leaving its own, with an emptied selection), or with null takes a
    // group of its own again when it shares with anybody. Nothing when already in other's group.
    void shareItems(ItemList* other);
    // Leaves the group for one of its own without rows; the rows stay with the group's other
    // lists, and go when this list was the last.
    void releaseItems();
    bool isShared() const { return group->lists.size() > 1; }

    // One row per item a gui file gave the widget: the texts of properties "0" to "count".
    void loadItems(const PropertyMap& properties);

    // ---- Selection: this list's own; changes call selectionChanged on every list of the group --

    // Adds a row below the count that is not selected yet.
    void select(unsigned index);
    void deselect(unsigned index);
    // Empties the selection and announces it, also when it was empty.
    void clearSelection();
    bool isSelected(unsigned index) const;
    unsigned getSelectionSize() const { return unsigned(selection.size()); }
    // The selected rows in the order they were selected.
    const std::vector<unsigned>& getSelection() const { return selection; }
    void refreshSelection();

    // The rows a gui file gives one list at most: a larger "count" is cut down to this.
    static constexpr int MaxLoadedItems = 65536;

private:
    struct Group {
        std::vector<ListItem> items;
        std::vector<ItemList*> lists; // every list of the group, this one included
    };

    // Takes this list out of its group, clearing and freeing the group when it was the last.
    void leaveGroup();

    Group* group; // owned by its lists together; never null while the list lives
    std::vector<unsigned> selection;
};

} // namespace gui
