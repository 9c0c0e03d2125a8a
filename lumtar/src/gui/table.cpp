// Tables: rows of values, columns with header widgets, and a cache of cell widgets that follows
// both.

#include "lumtar/gui/table.h"

#include "lumtar/gui/button.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scrollpane.h"
#include "lumtar/gui/textbox.h"

#include <algorithm>
#include <cstdio>

namespace gui {

namespace {

// A static empty value returned by reference for lookups out of range, so callers always get a
// valid reference.
const Any& emptyValue() {
    static const Any empty;
    return empty;
}

// A value as a cell shows it.
std::string valueText(const Any& value) {
    char buffer[64];
    if (const lumtar::String* text = value.cast<lumtar::String>()) return text->empty() ? "" : text->text();
    if (const char* const* text = value.cast<const char*>()) return *text ? *text : "";
    if (char* const* text = value.cast<char*>()) return *text ? *text : "";
    if (const bool* flag = value.cast<bool>()) return *flag ? "True" : "False";
    if (const int* number = value.cast<int>()) {
        std::snprintf(buffer, sizeof buffer, "%d", *number);
        return buffer;
    }
    if (const float* number = value.cast<float>()) {
        std::snprintf(buffer, sizeof buffer, "%g", double(*number));
        return buffer;
    }
    if (const double* number = value.cast<double>()) {
        std::snprintf(buffer, sizeof buffer, "%g", *number);
        return buffer;
    }
    return "??";
}

} // namespace

Table::Table() = default;

// ---- Rows ------------------------------------------------------------------------------------

unsigned Table::addRow(const Any& row) { return insertRow(getRowCount(), row); }

// An index at or past the end appends the row, and the returned index is the position it really
// took.
unsigned Table::insertRow(unsigned index, const Any& row) {
    if (index >= rows.size()) {
        index = getRowCount();
        rows.push_back(row);
    } else {
        rows.insert(rows.begin() + index, row);
        // The cells below move down with their rows.
        if (index < cells.size()) {
            cells.insert(cells.begin() + index, std::vector<Cell>(columns.size()));
            updateCellPositions(index, 0);
        }
    }
    // Cells are built only once a root is set.
    refreshRow(index);
    updateDataSize();
    return index;
}

// An index past the end appends the row instead.
void Table::setRow(unsigned index, const Any& row) {
    if (index >= rows.size()) {
        addRow(row);
        return;
    }
    // Assigning a row to itself is skipped.
    if (&rows[index] == &row) return;
    rows[index] = row;
    refreshRow(index);
}

void Table::removeRow(unsigned index) {
    if (index >= rows.size()) return;
    rows.erase(rows.begin() + index);
    if (index < cells.size()) {
        // The rotation moves the removed row's cells to the end. updateCellPositions then deletes
        // them, since their row index now lies past the rows, and trims the cell table. With three
        // cached rows, removing row 0 leaves the cell rows in the order 1, 2, 0, and the last one
        // is deleted.
        std::rotate(cells.begin() + index, cells.begin() + index + 1, cells.end());
        updateCellPositions(index, 0);
    }
    updateDataSize();
}

void Table::clear() {
    rows.clear();
    clearCells();
    updateDataSize();
}

const Any& Table::getRow(unsigned index) const { return index < rows.size() ? rows[index] : emptyValue(); }

// Each row must hold a vector of Any; a column past the end of a short vector gives the empty
// value.
const Any& Table::getValue(unsigned row, unsigned column) const {
    if (row >= rows.size() || column >= columns.size()) return emptyValue();
    const auto* entries = rows[row].cast<std::vector<Any>>();
    if (!entries) {
        std::printf("Error: Can't use Table::getValue when using custom row types\n");
        return emptyValue();
    }
    return column < entries->size() ? (*entries)[column] : emptyValue();
}

bool Table::setValue(unsigned row, unsigned column, const Any& value) {
    if (row >= rows.size() || column >= columns.size()) return false;
    auto* entries = rows[row].cast<std::vector<Any>>();
    if (!entries) {
        std::printf("Error: Can't use Table::setValue when using custom row types\n");
        return false;
    }
    // A short vector is grown to the column count before the value is stored.
    if (entries->size() <= column) entries->resize(columns.size());
    if (&(*entries)[column] != &value) (*entries)[column] = value;
    // Only this one cell is built or refilled.
    cacheItem(row, column);
    return true;
}

// ---- Columns ---------------------------------------------------------------------------------

unsigned Table::insertColumn(unsigned index, const char* name, const char* caption, int width,
                             const char* cellTemplate) {
    // Only a name makes a column the same as another: unnamed columns stand side by side.
    if (name && *name) {
        // A same-named column is removed first, so the new column takes its place.
        const int same = findColumn(name);
        if (same >= 0) removeColumn(unsigned(same));
    }
    // An index past the end appends the column.
    index = std::min(index, getColumnCount());
    Column column;
    column.name = name ? name : "";
    column.cellTemplate = cellTemplate ? cellTemplate : "";
    column.width = width;
    // A header widget is cloned only when both the header and its template exist. It is made a
    // regular child at the column's index, and the caption is set only if it is a Label.
    if (header && headerTemplate) {
        if (Widget* made = headerTemplate->clone()) {
            made->setInternal(false);
            header->add(made, int(index));
            made->setVisible(true);
            if (auto* label = cast<Label>(made)) label->setCaption(caption);
            bindHeader(made);
            column.header = made;
        }
    }
    columns.insert(columns.begin() + index, std::move(column));
    // Each cached row gets an empty slot, appended at the end when the row is shorter than the
    // index.
    for (std::vector<Cell>& row : cells)
        row.insert(row.begin() + std::min<size_t>(index, row.size()), nullptr);
    placeColumns();
    updateCellPositions(0, 0);
    // Row values stand by position, so every column may show another entry now.
    refresh();
    updateDataSize();
    return index;
}

// The column's header widget and its cells are deleted along with it.
void Table::removeColumn(unsigned index) {
    if (index >= columns.size()) return;
    delete columns[index].header;
    columns.erase(columns.begin() + index);
    for (std::vector<Cell>& row : cells) {
        if (index >= row.size()) continue;
        deleteCell(row[index]);
        row.erase(row.begin() + index);
    }
    placeColumns();
    updateCellPositions(0, 0);
    refresh();
    updateDataSize();
}

void Table::moveColumn(unsigned from, unsigned to) {
    if (from >= columns.size()) return;
    // The target is clamped to the last column. With columns A B C D, moving 0 to 2 gives B C A D,
    // and moving 2 to 0 gives C A B D. Lists too short for both indices are left as they are.
    to = std::min(to, getColumnCount() - 1);
    if (from == to) return;
    auto shift = [&](auto& list) {
        if (from >= list.size() || to >= list.size()) return;
        if (from < to)
            std::rotate(list.begin() + from, list.begin() + from + 1, list.begin() + to + 1);
        else
            std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
    };
    shift(columns);
    for (std::vector<Cell>& row : cells) shift(row);
    // Header buttons report their place among the header's children: it follows the column's.
    for (unsigned i = 0; i < columns.size(); ++i)
        if (Widget* widget = columns[i].header; widget && header && widget->getIndex() != int(i))
            header->add(widget, int(i));
    placeColumns();
    updateCellPositions(0, 0);
    refresh();
}

// Setting the same width does nothing.
void Table::setColumnWidth(unsigned index, int width) {
    if (index >= columns.size() || columns[index].width == width) return;
    columns[index].width = width;
    placeColumns();
    updateCellPositions(0, 0);
    updateDataSize();
}

void Table::setColumnCaption(unsigned index, const char* text) {
    if (index >= columns.size()) return;
    if (auto* label = cast<Label>(columns[index].header)) label->setCaption(text);
}

int Table::findColumn(const char* name) const {
    const std::string wanted = name ? name : "";
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == wanted) return int(i);
    return -1;
}

const char* Table::getColumnName(unsigned index) const {
    return index < columns.size() ? columns[index].name.c_str() : nullptr;
}

// Each column's x is the sum of the widths before it: widths 50 and 80 give x 0 and 50. Header
// widgets get the same x and width.
void Table::placeColumns() {
    int x = 0;
    for (Column& column : columns) {
        column.x = x;
        x += column.width;
        if (Widget* widget = column.header) {
            widget->setPosition(column.x, widget->getPosition().y);
            widget->setSize(column.width, widget->getHeight());
        }
    }
}

// ---- Cells -----------------------------------------------------------------------------------

Widget* Table::getCell(unsigned row, unsigned column) const {
    return row < cells.size() && column < cells[row].size() ? cellOf(cells[row][column]) : nullptr;
}

// Does nothing until a root is set, and grows the cell table as needed.
void Table::cacheItem(unsigned row, unsigned column) {
    if (!root || row >= rows.size() || column >= columns.size()) return;
    if (cells.size() <= row) cells.resize(size_t(row) + 1);
    if (cells[row].size() < columns.size()) cells[row].resize(columns.size());
    Cell& entry = cells[row][column];
    Widget* cell = cellOf(entry);
    const Column& info = columns[column];
    if (!cell) {
        // The column's template is used only if the root knows it. Each kind of control reports
        // its own change through cellChanged.
        if (!info.cellTemplate.empty() && root->getTemplate(info.cellTemplate.c_str())) {
            cell = root->createWidget(info.cellTemplate.c_str(), nullptr, "", false);
            auto changed = [this](Widget* control) { cellChanged(control); };
            // The checkbox case is tested first, so a checkbox is wired through its change event.
            if (auto* box = cast<Checkbox>(cell))
                box->eventChanged = [changed](Button* control) { changed(control); };
            else if (auto* button = cast<Button>(cell))
                button->eventPressed = [changed](Button* control) { changed(control); };
            else if (auto* text = cast<Textbox>(cell))
                text->eventCommit = [changed](Textbox* control) { changed(control); };
            else if (auto* combo = cast<Combobox>(cell))
                combo->eventSelected = [changed](Combobox* control, ListItem&) { changed(control); };
        }
        // Falls back to a Label in the table's skin.
        if (!cell) {
            cell = new Label("");
            cell->setSkin(skin);
        }
        cell->setPosition(info.x, int(row) * rowHeight);
        cell->setSize(info.width, rowHeight);
        // The cell goes into the data pane when there is one, else into the table itself.
        if (data)
            data->add(cell);
        else
            add(cell);
        entry = std::make_unique<Widget::Guard>(cell);
    }
    // Runs for new and existing cells alike, so this also refreshes a cell's value.
    fill(row, column, cell);
}

void Table::fill(unsigned row, unsigned column, Widget* cell) {
    // A bound handler that returns true takes over the cell, and the built-in fill is skipped.
    if (eventUpdateCell && eventUpdateCell(this, row, column, cell)) return;
    const Any& value = getValue(row, column);
    // A bool sets the selection only on a checkbox; other cells show their value as text. An image
    // takes an int as an index and anything else as a name.
    if (const bool* flag = value.cast<bool>(); flag && cast<Checkbox>(cell))
        cell->setSelected(*flag);
    else if (auto* label = cast<Label>(cell))
        label->setCaption(valueText(value).c_str());
    else if (auto* text = cast<Textbox>(cell))
        text->setText(valueText(value).c_str());
    else if (auto* combo = cast<Combobox>(cell))
        combo->setText(valueText(value).c_str());
    else if (auto* image = cast<Image>(cell)) {
        if (const int* index = value.cast<int>())
            image->setImage(*index);
        else
            image->setImage(valueText(value).c_str());
    }
}

void Table::refreshRowCells(unsigned row) {
    for (unsigned column = 0; column < columns.size(); ++column) cacheItem(row, column);
}

void Table::refreshRow(unsigned row) {
    if (root) refreshRowCells(row);
}

void Table::refreshCells() {
    for (unsigned row = 0; row < rows.size(); ++row) refreshRowCells(row);
}

void Table::refresh() {
    if (root) refreshCells();
}

// The entry is reset before the widget is deleted.
void Table::deleteCell(Cell& entry) {
    Widget* cell = cellOf(entry);
    entry.reset();
    delete cell;
}

void Table::clearCells() {
    // With a data pane every cell lives there, so deleting its children removes them all at once.
    if (data) {
        data->deleteChildren();
    } else {
        for (std::vector<Cell>& row : cells)
            for (Cell& entry : row) deleteCell(entry);
    }
    cells.clear();
}

// Cells whose row or column no longer exists are deleted, and cell rows past the last row are
// dropped.
void Table::updateCellPositions(unsigned firstRow, unsigned firstColumn) {
    for (size_t row = firstRow; row < cells.size(); ++row) {
        for (size_t column = firstColumn; column < cells[row].size(); ++column) {
            Widget* cell = cellOf(cells[row][column]);
            if (!cell) continue;
            if (row >= rows.size() || column >= columns.size()) {
                deleteCell(cells[row][column]);
                continue;
            }
            cell->setPosition(columns[column].x, int(row) * rowHeight);
            cell->setSize(columns[column].width, rowHeight);
        }
    }
    if (cells.size() > rows.size()) cells.resize(rows.size());
}

// Sets the data pane's content size to the right edge of the last column by the rows' total
// height. A last column at x 50 with width 80 and four rows of 20 give 130 by 80; with no columns
// the width is 0.
void Table::updateDataSize() {
    if (!data) return;
    if (rows.empty() || columns.empty()) {
        data->setClientSize(0, rows.empty() ? 0 : int(rows.size()) * rowHeight);
        return;
    }
    data->setClientSize(columns.back().x + columns.back().width, int(rows.size()) * rowHeight);
}

void Table::setRowHeight(int height) {
    if (height == rowHeight) return;
    // Kept at 1 or more, so the divisions in getCellAt and cellChanged never divide by zero.
    rowHeight = std::max(height, 1);
    updateCellPositions(0, 0);
    refresh();
    updateDataSize();
}

void Table::showHeader(bool show) {
    if (header) header->setVisible(show);
}

// The column is found by subtracting widths: with widths 50 and 80, x 60 lands in column 1. A
// point past every column gives the column count.
Point Table::getCellAt(Point point, bool absolute) const {
    if (absolute) {
        const Widget* area = data ? data->getClient() : client;
        point -= area->getAbsoluteRect().position();
    }
    const int row = point.y / rowHeight;
    int column = 0;
    int x = point.x;
    while (column < int(columns.size()) && x >= columns[size_t(column)].width)
        x -= columns[size_t(column++)].width;
    return {column, row};
}

void Table::cellChanged(Widget* cell) {
    if (!eventCellChanged.isBound()) return;
    // The row comes from the cell's y, and the column is the first whose x is not less than the
    // cell's x.
    const unsigned row = unsigned(std::max(cell->getPosition().y, 0) / rowHeight);
    unsigned column = 0;
    while (column < columns.size() && columns[column].x < cell->getPosition().x) ++column;
    eventCellChanged(this, row, column, cell);
}

// Only Button headers report presses.
void Table::bindHeader(Widget* widget) {
    if (auto* button = cast<Button>(widget))
        button->eventPressed = [this](Button* pressed) { onHeaderPressed(pressed); };
}

void Table::onHeaderPressed(Widget* button) {
    // Reports the header widget's index, which moveColumn keeps matching the column's.
    if (eventHeaderPressed.isBound()) eventHeaderPressed(this, button->getIndex());
}

// ---- Widget ----------------------------------------------------------------------------------

void Table::setSize(int newWidth, int newHeight) {
    Widget::setSize(newWidth, newHeight);
    updateDataSize();
}

void Table::initialise(const Root* owner, const PropertyMap& properties) {
    Widget::initialise(owner, properties);
    header = getTemplateWidget("_header");
    headerTemplate = getTemplateWidget("_headeritem");
    data = getTemplateWidget<Scrollpane>("_data");
    // The data pane is stripped of its skins, fills the table and does not autosize.
    if (data) {
        if (Widget* viewport = data->getTemplateWidget("_client")) viewport->setSkin(nullptr);
        data->setSkin(nullptr);
        data->setFullSize(true);
        data->setAutosize(false);
    }
    const bool shown = properties.getInt("header", 1) != 0;
    rowHeight = std::max(properties.getInt("rowheight", rowHeight), 1);
    if (headerTemplate) headerTemplate->setVisible(false);
    if (header) header->setVisible(shown);
}

void Table::onRootSet() {
    // Cells could not be built before a root existed, so they are all built now.
    if (root) refreshCells();
}

void Table::copyData(const Widget* source) {
    const auto* other = cast<Table>(source);
    if (!other) return;
    // The copied column entries still point at the source's header widgets, so each is repointed
    // to this table's own header child at the same index.
    columns = other->columns;
    // The copied cells showed the source's rows, which stay behind.
    if (auto* pane = getTemplateWidget<Scrollpane>("_data")) pane->deleteChildren();
    Widget* ownHeader = getTemplateWidget("_header");
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i].header = ownHeader ? ownHeader->getWidget(int(i)) : nullptr;
        bindHeader(columns[i].header);
    }
}

} // namespace gui
