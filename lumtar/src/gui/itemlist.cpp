// gui::ListItem and gui::ItemList: row values, the shared rows, sorting, sharing and selection.
//
// Sections: row values, rows, sorting, sharing, loading, selection.

#include "lumtar/gui/itemlist.h"

#include "lumtar/gui/propertymap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gui {

// ---- Row values ------------------------------------------------------------------------------

const Any& ListItem::getValue(unsigned column) const {
    static const Any none;
    // A missing column yields this shared empty value, so any column may be read.
    return column < values.size() ? values[column] : none;
}

const char* ListItem::getText(unsigned column) const {
    const Any& value = getValue(column);
    if (const lumtar::String* text = value.cast<lumtar::String>()) return text->empty() ? "" : text->text();
    if (const char* const* text = value.cast<const char*>()) return *text;
    // Values other than a String or a C string give null, which findItem skips.
    return nullptr;
}

// The value is copied before the columns grow, since it may be one of this row's own.
void ListItem::setValue(unsigned column, const Any& value) {
    // Assigning a slot its own value is a no-op.
    if (column < values.size() && &values[column] == &value) return;
    Any copy = value;
    if (column >= values.size()) values.resize(size_t(column) + 1);
    values[column] = std::move(copy);
}

void ListItem::setValue(unsigned column, const char* text) { setValue(column, Any(lumtar::String(text))); }

// ---- Rows ------------------------------------------------------------------------------------

ItemList::ItemList() : group(new Group) { group->lists.push_back(this); }

// Leaving the group deletes the rows only when this list was their last member.
ItemList::~ItemList() { leaveGroup(); }

void ItemList::addItem(const ListItem& item) {
    group->items.push_back(item);
    // Only the new last row needs its index written.
    renumber(getItemCount() - 1);
    refreshItems();
}

void ItemList::insertItem(unsigned index, const ListItem& item) {
    if (index >= getItemCount()) {
        addItem(item);
        return;
    }
    group->items.insert(group->items.begin() + index, item);
    renumber(index);
    // Every list sharing the rows keeps its own selection, so each one's entries at or after the
    // insertion point move up by one.
    for (ItemList* list : group->lists)
        for (unsigned& entry : list->selection)
            if (entry >= index) ++entry;
    refreshItems();
}

void ItemList::removeItem(unsigned index) {
    if (index >= getItemCount()) return;
    group->items.erase(group->items.begin() + index);
    renumber(index);
    for (ItemList* list : group->lists) {
        std::vector<unsigned>& entries = list->selection;
        // Entries for the removed row are dropped and later ones move down: selection {1, 3, 4}
        // after removing row 3 becomes {1, 3}.
        entries.erase(std::remove(entries.begin(), entries.end(), index), entries.end());
        for (unsigned& entry : entries)
            if (entry > index) --entry;
    }
    refreshItems();
}

void ItemList::clearItems() {
    group->items.clear();
    for (ItemList* list : group->lists) list->selection.clear();
    refreshItems();
}

ListItem* ItemList::findItem(const char* text) {
    if (!text) text = "";
    for (ListItem& item : group->items) {
        const char* own = item.getText(0);
        if (own && std::strcmp(own, text) == 0) return &item;
    }
    return nullptr;
}

const ListItem* ItemList::findItem(const char* text) const {
    return const_cast<ItemList*>(this)->findItem(text);
}

void ItemList::renumber(unsigned first) {
    std::vector<ListItem>& items = group->items;
    for (size_t i = first; i < items.size(); ++i) items[i].index = int(i);
}

// A hook may change the group, so each goes through a copy of the member list.
void ItemList::refreshItems() {
    for (ItemList* list : std::vector<ItemList*>(group->lists)) list->itemsChanged();
}

// ---- Sorting ---------------------------------------------------------------------------------

namespace {

const char* sortKey(const ListItem& item) {
    const char* text = item.getText(0);
    return text ? text : "";
}

// Position by position with bit 0x20 cleared, so that 'a' and 'A' are equal; a key that ends
// first orders first.
int compareIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int x = *a & 0xDF, y = *b & 0xDF;
        // The end of either string is tested before the masked comparison: both ending gives 0,
        // only b ending gives 1, only a ending gives -1.
        if (!*a || !*b) return (*a != 0) - (*b != 0);
        if (x != y) return x < y ? -1 : 1;
    }
}

int compareBytes(const char* a, const char* b) { return std::strcmp(a, b); }

} // namespace

void ItemList::sort(int flags) {
    int (*compare)(const char*, const char*) = flags & SortIgnoreCase ? compareIgnoringCase : compareBytes;
    const bool descending = flags & SortDescending;
    // Rows are ordered by their column 0 text, a missing text counting as empty; std::sort is not
    // stable, so rows with equal keys may change their relative order.
    std::sort(group->items.begin(), group->items.end(), [&](const ListItem& a, const ListItem& b) {
        const int order = compare(sortKey(a), sortKey(b));
        return descending ? order > 0 : order < 0;
    });
    // Sorting moves rows, so every row's index is rewritten from 0.
    renumber(0);
    refreshItems();
}

// ---- Sharing ---------------------------------------------------------------------------------

void ItemList::leaveGroup() {
    std::vector<ItemList*>& lists = group->lists;
    // Other members keep the rows; the last one out clears them, which notifies it through
    // itemsChanged, and then frees the group.
    if (lists.size() > 1) {
        lists.erase(std::find(lists.begin(), lists.end(), this));
    } else {
        clearItems();
        delete group;
    }
    // group is null afterwards, so a caller must attach a group before any other call.
    group = nullptr;
}

void ItemList::releaseItems() {
    leaveGroup();
    group = new Group;
    group->lists.push_back(this);
}

void ItemList::shareItems(ItemList* other) {
    // Nothing to do when already in other's group, or when asked to go private while not shared.
    if (other ? other->group == group : !isShared()) return;
    // Old selection indices refer to the previous rows, so they are dropped before switching.
    selection.clear();
    if (other) {
        leaveGroup();
        group = other->group;
        group->lists.push_back(this);
    } else {
        // A null other gives this list a fresh empty group of its own.
        releaseItems();
    }
    refreshItems();
    refreshSelection();
}

// ---- Loading ---------------------------------------------------------------------------------

// The gui file reader stores the index of the last "item" as "count", so the rows run from 0 to
// count inclusive.
void ItemList::loadItems(const PropertyMap& properties) {
    if (!properties.getText("count")) return;
    // The clamp caps one call at MaxLoadedItems rows; rows are appended after any already present
    // rather than replacing them.
    const int count = std::min(properties.getInt("count", -1), MaxLoadedItems - 1);
    char key[16];
    for (int i = 0; i <= count; ++i) {
        std::snprintf(key, sizeof key, "%d", i);
        ListItem& row = group->items.emplace_back();
        row.setValue(0, properties.getText(key));
        renumber(getItemCount() - 1);
        // Each loaded row notifies every sharing list as soon as it is added.
        refreshItems();
    }
}

// ---- Selection -------------------------------------------------------------------------------

void ItemList::select(unsigned index) {
    // Out-of-range or already selected rows are ignored, so select never adds an index twice; the
    // selection keeps the order in which rows were selected.
    if (index >= getItemCount() || std::find(selection.begin(), selection.end(), index) != selection.end())
        return;
    selection.push_back(index);
    refreshSelection();
}

// Unlike select, no range check is needed: only existing entries can be found.
void ItemList::deselect(unsigned index) {
    auto it = std::find(selection.begin(), selection.end(), index);
    if (it == selection.end()) return;
    selection.erase(it);
    refreshSelection();
}

void ItemList::clearSelection() {
    selection.clear();
    refreshSelection();
}

bool ItemList::isSelected(unsigned index) const {
    // The row is checked against the current count before the selection is searched.
    return index < getItemCount() && std::find(selection.begin(), selection.end(), index) != selection.end();
}

void ItemList::refreshSelection() {
    for (ItemList* list : std::vector<ItemList*>(group->lists)) list->selectionChanged();
}

} // namespace gui
