#pragma once
// gui::Table, a grid: named columns with header widgets across the top ("_header", each a clone
// of "_headeritem") and a scrolling data area below ("_data", a scroll pane) in which every cell
// is a widget of its own: a label, or a clone of the root's template the column names (a check
// box, button, text box, combobox ...). Rows are gui::Any values that normally hold a vector of
// gui::Any, one per column; a row of another type can only be shown by eventUpdateCell.
//
// Cells are made once the table has a root, for every row and column, and kept in a cache (row
// by column) that follows the rows and columns as they are inserted, removed and moved: a cell
// always stands at its column's x and its row's y, with its column's width. A cell deleted from
// outside leaves the cache, and is made again when its row or column is next filled. The table
// takes no mouse buttons itself; its cells' controls report through eventCellChanged and header
// buttons through eventHeaderPressed.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/any.h"
#include "lumtar/gui/widget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gui {

class Scrollpane;

class Table : public Widget {
    LUMTAR_WIDGET_TYPE(Table, Widget, "Table")

public:
    struct Column {
        Widget* header = nullptr; // in the header part, or null
        std::string name;         // empty for an unnamed column
        std::string cellTemplate; // empty for label cells
        int x = 0;                // the widths of the columns before it
        int width = 0;
    };

    Table();

    // Before the default filling of a cell; true when it filled the cell itself.
    std::function<bool(Table*, unsigned row, unsigned column, Widget* cell)> eventUpdateCell;
    // A control in a cell changed: a check box toggled, a button pressed, Enter in a text box, a
    // combobox row chosen.
    Delegate<void(Table*, unsigned, unsigned, Widget*)> eventCellChanged;
    // A header button was pressed; its column is passed.
    Delegate<void(Table*, int)> eventHeaderPressed;

    // ---- Rows ------------------------------------------------------------------------------------

    // Appends a copy (an empty vector without a row); returns its index.
    unsigned addRow(const Any& row);
    unsigned addRow() { return addRow(Any(std::vector<Any>())); }
    // Before the index (appends at or past the end); returns the index used.
    unsigned insertRow(unsigned index, const Any& row);
    unsigned insertRow(unsigned index) { return insertRow(index, Any(std::vector<Any>())); }
    void setRow(unsigned index, const Any& row);
    void removeRow(unsigned index);
    void clear();
    // One process-wide empty value past the end.
    const Any& getRow(unsigned index) const;
    unsigned getRowCount() const { return unsigned(rows.size()); }
    // A row's entry for the column; the empty value out of range, for a short row, and (with a
    // message) for a custom row type.
    const Any& getValue(unsigned row, unsigned column) const;
    // Stores a copy and refills the cell; false out of range or (with a message) for a custom row
    // type.
    bool setValue(unsigned row, unsigned column, const Any& value);

    // ---- Columns ---------------------------------------------------------------------------------

    // A named column replaces the column of that name; returns the index used.
    unsigned insertColumn(unsigned index, const char* name, const char* caption, int width,
                          const char* cellTemplate = nullptr);
    unsigned addColumn(const char* name, const char* caption, int width, const char* cellTemplate = nullptr) {
        return insertColumn(getColumnCount(), name, caption, width, cellTemplate);
    }
    void removeColumn(unsigned index);
    void moveColumn(unsigned from, unsigned to);
    void setColumnWidth(unsigned index, int width);
    void setColumnCaption(unsigned index, const char* text);
    // The first column of the name (a null or empty name finds an unnamed column), else -1.
    int findColumn(const char* name) const;
    // "" for an unnamed column, null past the end.
    const char* getColumnName(unsigned index) const;
    int getColumnWidth(unsigned index) const { return index < columns.size() ? columns[index].width : 0; }
    int getColumnX(unsigned index) const { return index < columns.size() ? columns[index].x : 0; }
    unsigned getColumnCount() const { return unsigned(columns.size()); }

    // ---- Cells -----------------------------------------------------------------------------------

    // Makes the cell when missing and fills it; nothing without a root.
    void cacheItem(unsigned row, unsigned column);
    void refreshRowCells(unsigned row);
    void refreshRow(unsigned row);
    void refreshCells();
    void refresh();
    // Deletes every cell.
    void clearCells();
    // Places and sizes the cached cells from the row on; cells of rows that are gone go.
    void updateCellPositions(unsigned firstRow, unsigned firstColumn);
    // The data pane's content: the columns' width by the rows' height.
    void updateDataSize();
    void setRowHeight(int height);
    int getRowHeight() const { return rowHeight; }
    void showHeader(bool show);
    // The cell widget, null when none was made.
    Widget* getCell(unsigned row, unsigned column) const;
    // (column, row) under a point of the data area: the column count past the last column, and the
    // row by integer division (0 up to a row above the first, negative further up); an absolute
    // point is in root coordinates.
    Point getCellAt(Point point, bool absolute) const;
    Scrollpane* getDataPane() const { return data; }
    Widget* getHeader() const { return header; }

    // ---- Widget ----------------------------------------------------------------------------------

    void setSize(int width, int height) override;
    // Binds "_header", "_headeritem" and "_data", and reads "header" and "rowheight".
    void initialise(const Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point&, int, int) override {}
    // Makes and fills every cell.
    void onRootSet() override;
    // The columns and their header widgets; not the rows.
    void copyData(const Widget* source) override;

private:
    // Each column's x from the widths before it; header widgets placed and sized to match.
    void placeColumns();
    void fill(unsigned row, unsigned column, Widget* cell);
    void cellChanged(Widget* cell);
    void onHeaderPressed(Widget* button);
    void bindHeader(Widget* widget);
    // A cache entry watches its cell, which may be deleted by others.
    using Cell = std::unique_ptr<Widget::Guard>;
    static Widget* cellOf(const Cell& entry) { return entry ? entry->get() : nullptr; }
    void deleteCell(Cell& entry);

    Widget* headerTemplate = nullptr; // the part "_headeritem", hidden
    Widget* header = nullptr;         // the part "_header"
    Scrollpane* data = nullptr;       // the part "_data"
    int rowHeight = 20;
    std::vector<Any> rows;
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> cells; // by row, then column; null where none was made
};

} // namespace gui
