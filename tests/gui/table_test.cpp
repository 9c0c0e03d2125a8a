// Tables: cells made once there is a root and filled from the rows' values, the messages of
// custom row types, columns inserted, removed, resized and replaced with the cells following,
// rows removed and inserted with the cells following, hit tests, and the events of header
// buttons and cell controls.
#include "lumtar/gui/button.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scrollpane.h"
#include "lumtar/gui/table.h"

#include "support/capture.h"
#include "support/guitext.h"
#include "support/mousescript.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::Any;
using gui::Rect;
using gui::Table;
using gui::Widget;

namespace {

// "_headeritem" is the button used for each column's header. "tick" is a Checkbox template that a
// column can name for its cells.
const char* const templates = R"(
    <template name="grid" class="Table" rect="0 0 300 200">
      <widget name="_header" rect="0 0 300 20" anchor="lr"/>
      <widget class="Button" name="_headeritem" rect="0 0 50 20"/>
      <widget class="Scrollpane" name="_data" rect="0 20 300 180" anchor="lrtb"/>
    </template>
    <template name="tick" class="Checkbox" rect="0 0 20 20"/>)";

struct Tables : ::testing::Test {
    void SetUp() override { ASSERT_EQ(readGui(gui.root, templates).messages, ""); }

    // Reads a table named "table" from the "grid" template.
    Table* make() {
        const GuiText read = readGui(gui.root, R"(<widget name="table" template="grid"/>)");
        EXPECT_EQ(read.messages, "");
        return cast<Table>(read.widget);
    }

    static std::string caption(const Table* table, unsigned row, unsigned column) {
        const auto* label = cast<gui::Label>(table->getCell(row, column));
        return label ? label->getCaption() : "(none)";
    }

    // The rectangles of a row's cells.
    static std::vector<Rect> cellRects(const Table* table, unsigned row) {
        std::vector<Rect> rects;
        for (unsigned column = 0; column < table->getColumnCount(); ++column)
            rects.push_back(table->getCell(row, column) ? table->getCell(row, column)->getRect() : Rect());
        return rects;
    }

    SkinnedRoot gui{400, 300};
};

} // namespace

TEST_F(Tables, CellsAreMadeOnceThereIsARootAndShowTheirValues) {
    // This table is not under the root yet, so it has no cells until it is added.
    std::unique_ptr<Widget> made = readWidgetText(gui.root, R"(<widget template="grid"/>)");
    auto* table = cast<Table>(made.get());
    ASSERT_NE(table, nullptr);
    const struct {
        Any value;
        const char* shown;
    } cases[] = {{Any(), "??"},       {Any(true), "True"}, {Any(false), "False"}, {Any(1.5f), "1.5"},
                 {Any(0.25), "0.25"}, {Any(-7), "-7"},     {Any("text"), "text"}, {Any(3u), "??"}};
    std::vector<Any> values;
    for (const auto& c : cases) {
        table->addColumn(nullptr, "", 30);
        values.push_back(c.value);
    }
    // Row 0 has one value per column. Row 1 has a single entry.
    table->addRow(Any(values));
    table->addRow(Any(std::vector<Any>{Any("short")}));
    EXPECT_EQ(table->getCell(0, 0), nullptr);

    // Adding the table to the root makes the cells of both rows and fills them.
    gui.root.getRootWidget()->add(made.release());
    for (unsigned i = 0; i < std::size(cases); ++i) EXPECT_EQ(caption(table, 0, i), cases[i].shown) << i;
    EXPECT_EQ(caption(table, 1, 0), "short");
    EXPECT_EQ(caption(table, 1, 1), "??"); // a row shorter than the columns

    // Setting a value in a short row grows it to the columns first.
    EXPECT_TRUE(table->setValue(1, 2, Any(9)));
    // Row 1 has grown from one entry to one per column, eight in all.
    EXPECT_EQ(table->getRow(1).cast<std::vector<Any>>()->size(), std::size(cases));
    EXPECT_EQ(caption(table, 1, 2), "9");
    // Row 2 does not exist and column 99 does not exist, so both are refused.
    EXPECT_FALSE(table->setValue(2, 0, Any(1)));
    EXPECT_FALSE(table->setValue(0, 99, Any(1)));
}

TEST_F(Tables, CustomRowTypesAreShownOnlyByTheUpdateEvent) {
    Table* table = make();
    ASSERT_NE(table, nullptr);
    for (const char* name : {"a", "b", "c"}) table->addColumn(name, name, 40);
    const std::string getMessage = "Error: Can't use Table::getValue when using custom row types\n";
    CaptureStdout capture;
    table->addRow(Any(42u));
    // A row that is not a vector of Any makes the table print the getValue message once per
    // column, three times for three columns.
    EXPECT_EQ(capture.take(), getMessage + getMessage + getMessage);
    EXPECT_EQ(caption(table, 0, 2), "??");
    EXPECT_FALSE(table->setValue(0, 1, Any(1)));
    EXPECT_EQ(capture.take(), "Error: Can't use Table::setValue when using custom row types\n");

    table->eventUpdateCell = [](Table* owner, unsigned row, unsigned column, Widget* cell) {
        // Reads the row as the unsigned it was added as and shows value plus column: 42 + 2 = 44
        // in column 2.
        const unsigned value = *owner->getRow(row).cast<unsigned>();
        static_cast<gui::Label*>(cell)->setCaption(std::to_string(value + column).c_str());
        return true;
    };
    // refresh fills the cells through the handler, so no message is printed.
    table->refresh();
    EXPECT_EQ(capture.take(), "");
    EXPECT_EQ(caption(table, 0, 2), "44");
}

// Widths 50, 60, 70; the cells of two rows follow every change of the columns.
TEST_F(Tables, CellsFollowTheColumns) {
    Table* table = make();
    ASSERT_NE(table, nullptr);
    table->addColumn("a", "A", 50);
    table->addColumn("b", "B", 60);
    table->addColumn("c", "C", 70, "tick");
    for (int row = 0; row < 2; ++row) table->addRow(Any(std::vector<Any>{Any("x"), Any("y"), Any(true)}));

    // The steps change the same table one after another, each starting from the last step's
    // result.
    const struct {
        const char* what;
        void (*change)(Table*);
        std::vector<std::string> names;
        std::vector<Rect> row1; // the cells of row 1
        int dataWidth;
    } steps[] = {
        {"as added",
         [](Table*) {},
         {"a", "b", "c"},
         {{0, 20, 50, 20}, {50, 20, 60, 20}, {110, 20, 70, 20}},
         180},
        {"the middle one removed",
         [](Table* t) { t->removeColumn(1); },
         {"a", "c"},
         {{0, 20, 50, 20}, {50, 20, 70, 20}},
         120},
        {"the first one widened",
         [](Table* t) { t->setColumnWidth(0, 80); },
         {"a", "c"},
         {{0, 20, 80, 20}, {80, 20, 70, 20}},
         150},
        {"moved",
         [](Table* t) { t->moveColumn(1, 0); },
         {"c", "a"},
         {{0, 20, 70, 20}, {70, 20, 80, 20}},
         150},
        {"a named one replaced",
         [](Table* t) { t->insertColumn(5, "c", "C2", 30); },
         {"a", "c"},
         {{0, 20, 80, 20}, {80, 20, 30, 20}},
         110},
        {"unnamed ones side by side",
         [](Table* t) { t->insertColumn(0, "", "", 10), t->insertColumn(0, nullptr, "", 10); },
         {"", "", "a", "c"},
         {{0, 20, 10, 20}, {10, 20, 10, 20}, {20, 20, 80, 20}, {100, 20, 30, 20}},
         130},
    };
    for (const auto& s : steps) {
        s.change(table);
        std::vector<std::string> names;
        for (unsigned i = 0; i < table->getColumnCount(); ++i) names.push_back(table->getColumnName(i));
        EXPECT_EQ(names, s.names) << s.what;
        EXPECT_EQ(cellRects(table, 1), s.row1) << s.what;
        // The data pane's client is at least the pane's 300 width. Otherwise it is the sum of the
        // column widths, for example 50 + 60 + 70 = 180.
        EXPECT_EQ(table->getDataPane()->getClientSize().x, std::max(s.dataWidth, 300)) << s.what;
        // One header button per column, at the column.
        ASSERT_EQ(table->getHeader()->getChildren().size(), table->getColumnCount()) << s.what;
        for (unsigned i = 0; i < table->getColumnCount(); ++i)
            EXPECT_EQ(table->getHeader()->getWidget(int(i))->getPosition().x, table->getColumnX(i)) << s.what;
        // Nothing is left in the data pane but the cells of the columns there are.
        EXPECT_EQ(table->getDataPane()->getClient()->getChildren().size(), 2 * table->getColumnCount())
            << s.what;
    }
    // Row values stand by position: every cell shows its column's entry at once.
    const char* const shown[] = {"x", "y", "True", "??"};
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(caption(table, 0, i), shown[i]) << i;
}

TEST_F(Tables, CellsFollowTheRows) {
    Table* table = make();
    ASSERT_NE(table, nullptr);
    table->addColumn("a", "A", 50);
    for (const char* text : {"r0", "r1", "r2"}) table->addRow(Any(std::vector<Any>{Any(text)}));
    // The guard shows whether the first row's cell still exists after its row is removed.
    Widget::Guard first(table->getCell(0, 0));

    table->removeRow(0);
    EXPECT_FALSE(first.alive());
    EXPECT_EQ(caption(table, 0, 0), "r1");
    // Later rows move up one row height: 20 pixels each.
    EXPECT_EQ(table->getCell(0, 0)->getPosition(), Point(0, 0));
    EXPECT_EQ(table->getCell(1, 0)->getPosition(), Point(0, 20));
    EXPECT_EQ(table->getCell(2, 0), nullptr);

    table->insertRow(1, Any(std::vector<Any>{Any("new")}));
    EXPECT_EQ(caption(table, 1, 0), "new");
    EXPECT_EQ(caption(table, 2, 0), "r2");
    // The inserted row pushes "r2" down to y 40.
    EXPECT_EQ(table->getCell(2, 0)->getPosition(), Point(0, 40));

    table->setRowHeight(10);
    // With 10-pixel rows, row 2 sits at y 20.
    EXPECT_EQ(table->getCell(2, 0)->getRect(), Rect(0, 20, 50, 10));
    table->clear();
    EXPECT_EQ(table->getCell(0, 0), nullptr);
    EXPECT_EQ(table->getDataPane()->getClient()->getChildren().size(), 0u);
}

TEST_F(Tables, ACellDeletedFromOutsideLeavesTheTable) {
    Table* table = make();
    ASSERT_NE(table, nullptr);
    table->addColumn("a", "A", 50);
    table->addColumn("b", "B", 60);
    for (const char* text : {"r0", "r1"}) table->addRow(Any(std::vector<Any>{Any(text), Any(text)}));
    // Cells deleted from outside report null afterwards instead of leaving a stale pointer.
    delete table->getCell(0, 1);
    delete table->getCell(1, 0);
    EXPECT_EQ(table->getCell(0, 1), nullptr);
    EXPECT_EQ(table->getCell(1, 0), nullptr);

    // What walks the cells passes over the gaps; filling a cell again makes it anew.
    table->setColumnWidth(0, 40);
    // Resizing column 0 to 40 moves column 1's remaining cell to x 40 and passes over the gaps.
    EXPECT_EQ(table->getCell(1, 1)->getRect(), Rect(40, 20, 60, 20));
    ASSERT_TRUE(table->setValue(0, 1, Any("again")));
    EXPECT_EQ(caption(table, 0, 1), "again");
    // The cell made again sits in row 0 of column 1: x 40, y 0.
    EXPECT_EQ(table->getCell(0, 1)->getRect(), Rect(40, 0, 60, 20));
    table->removeColumn(0); // values stand by position: "b" shows the rows' first entries
    EXPECT_EQ(caption(table, 0, 0), "r0");
    EXPECT_EQ(caption(table, 1, 0), "r1");
    table->removeRow(0);
    // Removing a row still works with the gaps left earlier, and "r1" moves up to row 0.
    EXPECT_EQ(caption(table, 0, 0), "r1");
    table->clear();
    EXPECT_EQ(table->getDataPane()->getClient()->getChildren().size(), 0u);
}

TEST_F(Tables, TheCellAtAPoint) {
    Table* table = make();
    ASSERT_NE(table, nullptr);
    table->addColumn("a", "A", 50);
    table->addColumn("b", "B", 60);
    const struct {
        Point point;
        bool absolute;
        Point cell;
    } cases[] = {{{55, 45}, false, {1, 2}},
                 {{200, 0}, false, {2, 0}},
                 {{49, 19}, false, {0, 0}},
                 // Integer division: less than a row above the first is in it.
                 {{0, -1}, false, {0, 0}},
                 {{0, -19}, false, {0, 0}},
                 {{0, -20}, false, {0, -1}},
                 {{-5, -41}, false, {0, -2}},
                 {{55, 45}, true, {1, 1}}};
    for (const auto& c : cases)
        EXPECT_EQ(table->getCellAt(c.point, c.absolute), c.cell) << c.point.x << "," << c.point.y;
}

TEST_F(Tables, HeaderButtonsAndCellControlsReport) {
    Table* table = make();
    ASSERT_NE(table, nullptr);
    table->addColumn("a", "A", 50);
    table->addColumn("b", "B", 60, "tick");
    for (int row = 0; row < 3; ++row) table->addRow(Any(std::vector<Any>{Any("x"), Any(false)}));
    std::vector<std::string> events;
    table->eventHeaderPressed = [&](Table*, int column) {
        events.push_back("header " + std::to_string(column));
    };
    table->eventCellChanged = [&](Table*, unsigned row, unsigned column, Widget* cell) {
        events.push_back("cell " + std::to_string(row) + "," + std::to_string(column) + " " +
                         (cell->isSelected() ? "on" : "off"));
    };
    // A click at y 10 lands on the header, and x 60 falls in column 1, which spans 50 to 109.
    dragMouse(gui.root, {{60, 10}});
    // y 65 is 45 below the header, which is row 2. x 55 is column 1's checkbox, and the click
    // turns it on.
    dragMouse(gui.root, {{55, 20 + 45}});
    EXPECT_EQ(events, (std::vector<std::string>{"header 1", "cell 2,1 on"}));
}

TEST_F(Tables, AClonedTableKeepsItsColumnsButNotItsRows) {
    Table* table = make();
    ASSERT_NE(table, nullptr);
    table->addColumn("a", "A", 50);
    table->addRow(Any(std::vector<Any>{Any("x")}));
    // The clone copies the columns but neither the rows nor their cells.
    std::unique_ptr<Widget> copy(table->clone());
    auto* other = cast<Table>(copy.get());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getColumnCount(), 1u);
    EXPECT_EQ(other->getRowCount(), 0u);
    EXPECT_EQ(other->getDataPane()->getClient()->getChildren().size(), 0u);
    // Removing the copy's only column empties its own header.
    other->removeColumn(0);
    EXPECT_EQ(other->getHeader()->getChildren().size(), 0u);
}
