// Listboxes built from gui files: the scroll range and bringing rows into view, the mouse
// selection matrix (single and multi, plain, Shift and Ctrl, on selected rows and empty space),
// programmatic selection, the wheel, the pool of row widgets filled one row per row scrolled,
// the default filling of row widgets and the controls that write their values back.
#include "lumtar/gui/button.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/listbox.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scrollbar.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/textbox.h"

#include "support/eventlog.h"
#include "support/guitext.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::Any;
using gui::Listbox;
using gui::ListItem;
using gui::Widget;

namespace {

// "text": text rows 16 high (the fixed font's line) in a 84 x 200 client beside a scroll bar.
// "rows": row widgets 20 high, a label "_0" and a check box "_1", in a client 200 high.
// "buttons": row widgets that are buttons themselves. "edits": a text box "_0" and a spin box
// "_1" in each row.
const char* const templates = R"(
    <template name="vbar" class="Scrollbar" rect="0 0 16 200">
      <widget name="_block" rect="0 0 16 16"/>
    </template>
    <template name="text" class="Listbox" rect="0 0 100 200">
      <widget name="_client" rect="0 0 84 200" anchor="lrtb"/>
      <widget template="vbar" name="_scroll" rect="84 0 16 200" anchor="rtb"/>
    </template>
    <template name="rows" class="Listbox" rect="0 0 100 200">
      <widget name="_client" rect="0 0 84 200" anchor="lrtb"/>
      <widget template="vbar" name="_scroll" rect="84 0 16 200" anchor="rtb"/>
      <widget name="_item" rect="0 0 84 20" anchor="lr">
        <widget class="Label" name="_0" rect="0 0 60 20"/>
        <widget class="Checkbox" name="_1" rect="60 0 20 20"/>
      </widget>
    </template>
    <template name="buttons" class="Listbox" rect="0 0 100 100">
      <widget name="_item" class="Button" rect="0 0 100 25"/>
    </template>
    <template name="edits" class="Listbox" rect="0 0 100 100">
      <widget name="_item" rect="0 0 100 20">
        <widget class="Textbox" name="_0" rect="0 0 60 20"/>
        <widget class="Spinbox" name="_1" rect="60 0 40 20"/>
      </widget>
    </template>)";

struct Listboxes : ::testing::Test {
    void SetUp() override { ASSERT_EQ(readGui(gui.root, templates).messages, ""); }

    Listbox* make(const char* templateName, int rows, const char* attributes = "") {
        const GuiText read = readGui(gui.root, std::string(R"(<widget name="list" template=")") +
                                                   templateName + "\" " + attributes + "/>");
        EXPECT_EQ(read.messages, "");
        auto* list = cast<Listbox>(read.widget);
        if (!list) return nullptr;
        for (int i = 0; i < rows; ++i) list->addItem(("row " + std::to_string(i)).c_str(), i % 2 == 1);
        list->eventSelected = [this](Listbox*, ListItem& row) {
            events.push_back("selected " + std::to_string(row.index));
        };
        list->eventItemPressed = [this](Listbox*, ListItem& row) {
            events.push_back("pressed " + std::to_string(row.index));
        };
        return list;
    }

    void click(Point point, int buttons = 1) {
        gui.root.mouseEvent(point, 0, 0);
        gui.root.mouseEvent(point, buttons, 0);
        gui.root.mouseEvent(point, 0, 0);
    }

    std::vector<std::string> take() { return std::exchange(events, {}); }

    SkinnedRoot gui{400, 300};
    std::vector<std::string> events;
};

std::vector<unsigned> selectionOf(const Listbox* list) { return list->getSelection(); }

} // namespace

TEST(Listbox, ColumnNames) {
    const struct {
        const char* name;
        int column;
    } cases[] = {{"_item", 0}, {"_0", 0},   {"_9", 9},    {"_a", 49}, {"_\x7f", 79}, {"_\x80", -1},
                 {"_/", -1},   {"_10", -1}, {"item", -1}, {"_", -1},  {"", -1},      {nullptr, -1}};
    for (const auto& c : cases) EXPECT_EQ(Listbox::getColumn(c.name), c.column) << (c.name ? c.name : "null");
}

TEST_F(Listboxes, ScrollRangeAndVisibility) {
    Listbox* list = make("rows", 100);
    ASSERT_NE(list, nullptr);
    gui::Scrollbar* bar = list->getScrollbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(list->getItemHeight(), 20);
    EXPECT_EQ(bar->getRange(), std::make_pair(0, 1800));
    EXPECT_EQ(bar->getStep(), 16);

    const struct {
        unsigned row;
        int before, after;
    } cases[] = {
        {50, 0, 820},    // below the view: to the bottom
        {45, 820, 820},  // in view: stays
        {49, 820, 820},  // the last row that fits
        {10, 820, 200},  // above the view: to the top
        {99, 200, 1800}, // the last row
    };
    for (const auto& c : cases) {
        bar->setValue(c.before);
        list->ensureVisible(c.row);
        EXPECT_EQ(bar->getValue(), c.after) << "row " << c.row;
    }
    bar->setValue(0);
    list->scrollToItem(60);
    EXPECT_EQ(bar->getValue(), 1020);

    // No rows: nothing to scroll, the block fills the track.
    list->clearItems();
    EXPECT_EQ(bar->getRange(), std::make_pair(0, 0));
    EXPECT_EQ(bar->getBlock()->getHeight(), bar->getHeight());
}

// Rows are 16 high: row 1 spans y 16 to 31. Three rows, then empty space.
TEST_F(Listboxes, MouseSelectionMatrix) {
    const int None = -1, Ctrl = gui::Root::ModifierCtrl, Shift = gui::Root::ModifierShift;
    const struct {
        const char* what;
        bool multi;
        std::vector<unsigned> before;
        int modifiers;
        int row; // None: empty space
        int buttons;
        std::vector<unsigned> after;
        std::vector<std::string> events;
    } cases[] = {
        {"single, a row", false, {}, 0, 1, 1, {1}, {"selected 1", "pressed 1"}},
        {"single, the selected row", false, {1}, 0, 1, 1, {1}, {"pressed 1"}},
        {"single, Shift replaces", false, {0}, Shift, 1, 1, {1}, {"selected 1", "pressed 1"}},
        {"single, empty space clears", false, {0}, 0, None, 1, {}, {"selected -1"}},
        {"single, empty space, nothing selected", false, {}, 0, None, 1, {}, {}},
        {"single, right button", false, {0}, 0, 1, 4, {0}, {}},
        {"multi, plain click replaces", true, {0}, 0, 1, 1, {1}, {"selected 1", "pressed 1"}},
        {"multi, Shift adds", true, {0}, Shift, 2, 1, {0, 2}, {"selected 2", "pressed 2"}},
        {"multi, Ctrl is a plain click", true, {0}, Ctrl, 2, 1, {2}, {"selected 2", "pressed 2"}},
        {"multi, Shift with Ctrl is a plain click",
         true,
         {0},
         Shift | Ctrl,
         2,
         1,
         {2},
         {"selected 2", "pressed 2"}},
        {"multi, a selected row is removed", true, {0, 1}, 0, 1, 1, {0}, {"pressed 1"}},
        {"multi, empty space keeps", true, {0}, 0, None, 1, {0}, {}},
    };
    for (const auto& c : cases) {
        Listbox* list = make("text", 3, c.multi ? R"(multi="1")" : "");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->isMultiSelect(), c.multi);
        for (unsigned row : c.before) list->select(row);
        take();
        gui.root.setKeyModifiers(c.modifiers);
        click({10, c.row == None ? 100 : c.row * 16 + 8}, c.buttons);
        EXPECT_EQ(selectionOf(list), c.after) << c.what;
        EXPECT_EQ(take(), c.events) << c.what;
        delete list;
    }
}

TEST_F(Listboxes, SelectItemFromCode) {
    Listbox* list = make("text", 3);
    ASSERT_NE(list, nullptr);
    list->selectItem(1, true);
    list->selectItem(1, true); // already selected: nothing at all
    list->selectItem(2, false);
    EXPECT_EQ(take(), std::vector<std::string>{"selected 1"});
    EXPECT_EQ(selectionOf(list), std::vector<unsigned>{2});
    list->selectItem(unsigned(-1), true);
    EXPECT_EQ(take(), std::vector<std::string>{"selected -1"});
    EXPECT_EQ(list->getSelectionSize(), 0u);
    list->selectItem(7, false);
    EXPECT_TRUE(take().empty());

    list->setMultiSelect(true);
    list->selectItem(0, false);
    list->selectItem(2, false);
    EXPECT_EQ(selectionOf(list), (std::vector<unsigned>{0, 2}));
}

// Without a scroll bar the wheel is not taken and goes on to the parent, but the list's own
// wheel event still fires.
TEST_F(Listboxes, WheelScrollsOnlyWithAScrollbar) {
    Listbox* scrolled = make("rows", 100);
    ASSERT_NE(scrolled, nullptr);
    gui.root.mouseEvent({10, 10}, 0, -2);
    EXPECT_TRUE(gui.root.isWheelUsed());
    EXPECT_EQ(scrolled->getScrollbar()->getValue(), 32);
    delete scrolled;

    Widget* holder = readGui(gui.root, R"(<widget name="holder" rect="0 0 200 200"/>)").widget;
    const GuiText read =
        readGui(gui.root, R"(<widget class="Listbox" name="plain" rect="0 0 100 100"/>)", holder);
    auto* plain = cast<Listbox>(read.widget);
    ASSERT_NE(plain, nullptr);
    EventLog log;
    log.watch(plain);
    std::vector<std::string> parentWheel;
    holder->eventMouseWheel = [&](Widget*, int delta) { parentWheel.push_back(std::to_string(delta)); };
    gui.root.mouseEvent({20, 20}, 0, 0);
    log.clear();
    gui.root.mouseEvent({20, 20}, 0, 1);
    EXPECT_EQ(log.take(), Lines{"wheel plain 1"});
    EXPECT_EQ(parentWheel, std::vector<std::string>{"1"});
}

// Row widgets: the pool holds one per visible row and each row keeps its widget while it stays in
// view; scrolling by one row fills only the row that came into view.
TEST_F(Listboxes, OneRefillPerRowScrolled) {
    Listbox* list = make("rows", 100);
    ASSERT_NE(list, nullptr);
    std::vector<int> filled;
    std::map<int, Widget*> widgets;
    list->eventUpdateItem = [&](ListItem& row, Widget* widget) {
        filled.push_back(row.index);
        widgets[row.index] = widget;
    };
    gui::Scrollbar* bar = list->getScrollbar();

    list->refreshItems(); // forced: every visible row
    EXPECT_EQ(filled, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const std::map<int, Widget*> before = widgets;
    const struct {
        const char* what;
        int value;
        std::vector<int> filled;
    } steps[] = {
        {"one row down", 20, {11}},
        {"a part of a row", 25, {}},
        {"one row up again", 0, {0}},
        {"three rows down", 60, {11, 12, 13}},
        {"far away", 1000, {50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60}},
    };
    for (const auto& step : steps) {
        filled.clear();
        bar->setValue(step.value);
        EXPECT_EQ(filled, step.filled) << step.what;
    }
    EXPECT_EQ(widgets[3], before.at(3)); // row 3 stayed in view until the jump

    // The visible row widgets stand one under the other from the first row's place, each selected
    // with its row.
    list->select(52);
    std::vector<int> places;
    for (Widget* child : list->getClient()->getChildren()) {
        if (!child->isVisible()) continue; // the hidden template
        places.push_back(child->getPosition().y);
        EXPECT_EQ(child->isSelected(), child->getPosition().y == 52 * 20 - 1000);
    }
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<int>{0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200}));

    // Fewer rows: the widgets left over leave the list but stay in the pool.
    filled.clear();
    while (list->getItemCount() > 3) list->removeItem(list->getItemCount() - 1);
    EXPECT_EQ(bar->getValue(), 0);
    int visible = 0;
    for (Widget* child : list->getClient()->getChildren()) visible += child->isVisible();
    EXPECT_EQ(visible, 3);
}

TEST_F(Listboxes, RowWidgetsShowAndWriteBackTheirColumns) {
    Listbox* list = make("rows", 2);
    ASSERT_NE(list, nullptr);
    ListItem extra;
    extra.setValue(0, "third");
    extra.setValue(1, Any(true));
    list->addItem(extra);

    // Row 2's widget: the label shows column 0, the check box column 1.
    Widget* rowWidget = nullptr;
    for (Widget* child : list->getClient()->getChildren())
        if (child->isVisible() && child->getPosition().y == 40) rowWidget = child;
    ASSERT_NE(rowWidget, nullptr);
    auto* label = rowWidget->getTemplateWidget<gui::Label>("_0");
    auto* box = rowWidget->getTemplateWidget<gui::Checkbox>("_1");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(label->getCaption(), "third");
    EXPECT_TRUE(box->isSelected());

    // A click on the check box stores its new state in column 1 and tells the list's owner.
    std::vector<std::string> edits;
    list->eventItemEdited = [&](Listbox*, ListItem& row, Widget* control) {
        edits.push_back(std::to_string(row.index) + " " + control->getName());
    };
    const gui::Rect at = box->getAbsoluteRect();
    click({at.x + 5, at.y + 5});
    EXPECT_FALSE(box->isSelected());
    EXPECT_EQ(list->getItem(2).getValue(1).getValue(true), false);
    EXPECT_EQ(edits, std::vector<std::string>{"2 _1"});

    // While rows are filled by the owner, edits store nothing but are still told.
    list->eventUpdateItem = [](ListItem&, Widget*) {};
    click({at.x + 5, at.y + 5});
    EXPECT_TRUE(box->isSelected());
    EXPECT_EQ(list->getItem(2).getValue(1).getValue(true), false);
    EXPECT_EQ(edits.size(), 2u);
}

// A row widget without parts of its own shows column 0 itself; a button writes true.
TEST_F(Listboxes, ButtonRowsShowTheirTextAndWriteTrue) {
    Listbox* list = make("buttons", 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getItemHeight(), 25);
    std::vector<std::string> captions;
    for (Widget* child : list->getChildren())
        if (auto* button = cast<gui::Button>(child); button && button->isVisible())
            captions.push_back(button->getCaption());
    EXPECT_EQ(captions, (std::vector<std::string>{"row 0", "row 1"}));
    click({50, 30});
    EXPECT_EQ(list->getItem(1).getValue(0).getValue(false), true); // "_item" stands for column 0
}

TEST_F(Listboxes, ReplacingTheTemplateRebuildsEveryRow) {
    Listbox* list = make("rows", 3);
    ASSERT_NE(list, nullptr);
    auto* plain = new gui::Label();
    plain->setSize(84, 20);
    list->setItemTemplate(plain); // unattached: the list deletes it
    std::vector<std::string> captions;
    for (Widget* child : list->getClient()->getChildren())
        if (auto* label = cast<gui::Label>(child); label && label->isVisible())
            captions.push_back(label->getCaption());
    EXPECT_EQ(captions, (std::vector<std::string>{"row 0", "row 1", "row 2"}));
    EXPECT_EQ(list->getItemTemplate(), plain);
}

// A row template of no height gives rows one pixel high rather than dividing by zero.
TEST_F(Listboxes, ARowHeightOfZeroDividesByNothing) {
    ASSERT_EQ(readGui(gui.root, R"(<template name="flat" class="Listbox" rect="0 0 50 10">
        <widget name="_item" rect="0 0 50 0"/></template>)")
                  .messages,
              "");
    Listbox* list = make("flat", 30);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getItemHeight(), 1);
    EXPECT_EQ(list->getItemAt({5, 4}), &list->getItem(4));
    list->onMouseButton({5, 4}, 1, 0);
    EXPECT_EQ(selectionOf(list), std::vector<unsigned>{4});
}

TEST_F(Listboxes, ClonesCopyRowsAndMulti) {
    Listbox* list = make("text", 3, R"(multi="1")");
    ASSERT_NE(list, nullptr);
    const std::unique_ptr<Widget> copy(list->clone());
    auto* clone = cast<Listbox>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getItemCount(), 3u);
    EXPECT_STREQ(clone->getItem(2).getText(0), "row 2");
    EXPECT_TRUE(clone->isMultiSelect());
    EXPECT_FALSE(clone->isShared());

    // A copy of a list showing row widgets shows only its own, one per visible row.
    Listbox* rows = make("rows", 5);
    ASSERT_NE(rows, nullptr);
    const std::unique_ptr<Widget> rowsCopy(rows->clone());
    auto* copied = cast<Listbox>(rowsCopy.get());
    ASSERT_NE(copied, nullptr);
    int visible = 0;
    for (Widget* child : copied->getClient()->getChildren()) visible += child->isVisible();
    EXPECT_EQ(visible, 5);
}

TEST_F(Listboxes, ItemsFromTheGuiFile) {
    const GuiText read = readGui(gui.root, R"(<widget class="Listbox" name="named" rect="0 0 80 80">
        <item>first</item><item text="second"/><item>third</item></widget>)");
    auto* list = cast<Listbox>(read.widget);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItemCount(), 3u);
    EXPECT_STREQ(list->getItem(1).getText(0), "second");
    EXPECT_EQ(list->getItemHeight(), 16); // the skin font's line

    const GuiText huge = readGui(gui.root, R"(<widget class="Listbox" name="huge" rect="0 0 80 80"
        count="2000000000"/>)");
    auto* capped = cast<Listbox>(huge.widget);
    ASSERT_NE(capped, nullptr);
    EXPECT_EQ(capped->getItemCount(), unsigned(gui::ItemList::MaxLoadedItems));
}

// A text box in a row: entering it selects its row, leaving it stores its text in its column and
// tells the owner; a spin box shows its column's number.
TEST_F(Listboxes, TextBoxesInRowsEditTheirColumn) {
    Listbox* list = make("edits", 3);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> edits;
    list->eventItemEdited = [&](Listbox*, ListItem& row, Widget* control) {
        edits.push_back(std::to_string(row.index) + " " + control->getName());
    };
    gui::Textbox* box = nullptr;
    for (Widget* child : list->getChildren())
        if (child->isVisible() && child->getPosition().y == 20)
            box = child->getTemplateWidget<gui::Textbox>("_0");
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->getText(), "row 1");
    auto* spin = box->getParent(true)->getTemplateWidget<gui::Spinbox>("_1");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->getValue(), 0); // column 1 holds a bool, no int

    click({10, 30});
    EXPECT_EQ(take(), std::vector<std::string>{"selected 1"});
    box->select(0, 3);
    box->setText("edited");
    click({300, 250}); // empty space of the root takes the focus away
    EXPECT_STREQ(list->getItem(1).getText(0), "edited");
    EXPECT_EQ(edits, std::vector<std::string>{"1 _0"});
    EXPECT_EQ(box->getSelection(), 0);

    ListItem numbered;
    numbered.setValue(0, "n");
    numbered.setValue(1, Any(42));
    list->removeItem(2);
    list->addItem(numbered);
    gui::Spinbox* third = nullptr;
    for (Widget* child : list->getChildren())
        if (child->isVisible() && child->getPosition().y == 40)
            third = child->getTemplateWidget<gui::Spinbox>("_1");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->getValue(), 42);
}
