// Comboboxes under the root's mouse: the list opening in the root widget at its place and height,
// closing by the button, a pick, the focus, a move or hiding, choosing rows, and what becomes of
// an open list when its combobox or the whole root goes.
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/listbox.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/textbox.h"

#include "support/guitext.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::Combobox;
using gui::Listbox;
using gui::ListItem;
using gui::Widget;

namespace {

// A label showing the choice (a text box in "editable"), a button opening the list, and the list
// below them: text rows 16 high (the fixed font's line).
const char* const templates = R"(
    <template name="choices" class="Listbox" rect="0 0 100 60"/>
    <template name="drop" class="Combobox" rect="0 0 100 20">
      <widget class="Label" name="_text" rect="0 0 80 20"/>
      <widget class="Button" name="_button" rect="80 0 20 20"/>
      <widget template="choices" name="_list" rect="0 20 100 60"/>
    </template>
    <template name="editable" class="Combobox" rect="0 0 100 20">
      <widget class="Textbox" name="_text" rect="0 0 80 20"/>
      <widget class="Button" name="_button" rect="80 0 20 20"/>
      <widget template="choices" name="_list" rect="0 20 100 60"/>
    </template>)";

struct Comboboxes : ::testing::Test {
    void SetUp() override { ASSERT_EQ(readGui(gui.root, templates).messages, ""); }

    Combobox* make(Point at, int rows) {
        const GuiText read =
            readGui(gui.root, "<widget template=\"drop\" name=\"combo\" rect=\"" + std::to_string(at.x) +
                                  " " + std::to_string(at.y) + " 100 20\"/>");
        EXPECT_EQ(read.messages, "");
        auto* combo = cast<Combobox>(read.widget);
        if (!combo) return nullptr;
        for (int i = 0; i < rows; ++i) combo->addItem(("row " + std::to_string(i)).c_str(), i);
        combo->eventSelected = [this](Combobox*, ListItem& row) {
            events.push_back("selected " + std::to_string(row.index));
        };
        combo->eventOpened = [this](Combobox*, Listbox*) { events.push_back("opened"); };
        return combo;
    }

    void click(Point point) {
        gui.root.mouseEvent(point, 0, 0);
        gui.root.mouseEvent(point, 1, 0);
        gui.root.mouseEvent(point, 0, 0);
    }

    bool open(const Combobox* combo) const {
        return combo->getList()->getParent(true) == gui.root.getRootWidget() && combo->getList()->isVisible();
    }

    std::vector<std::string> take() { return std::exchange(events, {}); }

    SkinnedRoot gui{400, 1000};
    std::vector<std::string> events;
};

} // namespace

TEST_F(Comboboxes, ListHeight) {
    const struct {
        const char* what;
        int rows;
        int y;
        int height;
    } cases[] = {
        {"no rows", 0, 0, 20},
        {"three rows", 3, 0, 48},
        {"a hundred rows stop at 800", 100, 0, 800},
        {"less room below the list", 100, 900, 80},
        {"no room at all", 3, 995, 0},
    };
    for (const auto& c : cases) {
        Combobox* combo = make({10, c.y}, c.rows);
        ASSERT_NE(combo, nullptr);
        combo->showList();
        Listbox* list = combo->getList();
        EXPECT_TRUE(open(combo)) << c.what;
        EXPECT_EQ(list->getPosition(), Point(10, c.y + 20)) << c.what;
        EXPECT_EQ(list->getSize(), Point(100, c.height)) << c.what;
        EXPECT_EQ(list->getItemCount(), unsigned(c.rows)) << c.what; // it shares the rows
        EXPECT_EQ(take(), std::vector<std::string>{"opened"}) << c.what;
        combo->hideList();
        EXPECT_EQ(list->getParent(true), combo) << c.what;
        EXPECT_EQ(list->getPosition(), Point(0, 20)) << c.what;
        EXPECT_FALSE(list->isVisible()) << c.what;
        delete combo;
    }
}

// The list of a combobox at (10, 10) opens at (10, 30): row 1 spans y 46 to 61.
TEST_F(Comboboxes, ButtonOpensAndClosesAndAPickChooses) {
    Combobox* combo = make({10, 10}, 3);
    ASSERT_NE(combo, nullptr);
    auto* text = cast<gui::Label>(combo->getTextPart());
    ASSERT_NE(text, nullptr);

    click({100, 20});
    EXPECT_TRUE(open(combo));
    click({100, 20});
    EXPECT_FALSE(open(combo));
    EXPECT_EQ(take(), std::vector<std::string>{"opened"});

    click({100, 20});
    gui.root.mouseEvent({30, 50}, 0, 0);
    gui.root.mouseEvent({30, 50}, 1, 0);
    EXPECT_TRUE(open(combo)); // the press moved the focus into the list: it stays open
    gui.root.mouseEvent({30, 50}, 0, 0);
    EXPECT_FALSE(open(combo));
    EXPECT_STREQ(text->getCaption(), "row 1");
    EXPECT_STREQ(combo->getText(), "row 1");
    EXPECT_EQ(combo->getSelection(), std::vector<unsigned>{1});
    EXPECT_EQ(take(), (std::vector<std::string>{"opened", "selected 1"}));

    // A click on empty space of the list clears the choice and says so with row -1.
    combo->showList();
    combo->getList()->setSize(100, 100);
    click({30, 100});
    EXPECT_EQ(take(), (std::vector<std::string>{"opened", "selected -1"}));
    EXPECT_STREQ(combo->getText(), "");
}

TEST_F(Comboboxes, ClosingTriggers) {
    Combobox* combo = make({10, 10}, 3);
    ASSERT_NE(combo, nullptr);
    auto* away = new Widget(20, 20);
    away->setPosition(300, 900);
    gui.root.getRootWidget()->add(away);

    click({100, 20});
    ASSERT_TRUE(open(combo));
    click({305, 905}); // the focus goes elsewhere
    EXPECT_FALSE(open(combo));

    combo->showList();
    combo->setPosition(10, 200);
    EXPECT_FALSE(open(combo));
    combo->showList();
    EXPECT_EQ(combo->getList()->getPosition(), Point(10, 220)); // it moved along
    combo->setVisible(false);
    EXPECT_FALSE(open(combo));
}

TEST_F(Comboboxes, SelectItemFromCode) {
    Combobox* combo = make({10, 10}, 3);
    ASSERT_NE(combo, nullptr);
    combo->selectItem(2, true);
    combo->selectItem(1, false);
    EXPECT_EQ(take(), std::vector<std::string>{"selected 2"});
    EXPECT_STREQ(combo->getText(), "row 1");
    combo->selectItem(-1, true); // clears the choice and the text, and says nothing
    combo->selectItem(5, true);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(combo->getSelectionSize(), 0u);
    EXPECT_STREQ(combo->getText(), "");

    // Without a text part the text is the chosen row's; none without a choice.
    const GuiText read = readGui(gui.root, R"(<widget class="Combobox" name="bare" rect="0 0 50 20">
        <item>alpha</item><item>beta</item></widget>)");
    auto* bare = cast<Combobox>(read.widget);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getText(), nullptr);
    bare->selectItem(1, false);
    EXPECT_STREQ(bare->getText(), "beta");
    bare->showList(); // no list: nothing
    EXPECT_EQ(bare->getList(), nullptr);
}

// An open list stands in the root widget: a combobox that goes takes it along, and a root that
// goes with a combobox open deletes each once (the address sanitizer checks both).
TEST_F(Comboboxes, AnOpenListGoesWithItsCombobox) {
    Combobox* combo = make({10, 10}, 3);
    ASSERT_NE(combo, nullptr);
    combo->showList();
    Widget::Guard list(combo->getList());
    delete combo;
    EXPECT_FALSE(list.alive());
    EXPECT_EQ(gui.root.getRootWidget()->getChildren().size(), 0u);

    auto root = std::make_unique<SkinnedRoot>(400, 300);
    ASSERT_EQ(readGui(root->root, templates).messages, "");
    auto* first = cast<Combobox>(readGui(root->root, R"(<widget template="drop" name="a"/>)").widget);
    auto* second = cast<Combobox>(
        readGui(root->root, R"(<widget template="drop" name="b" rect="0 100 100 20"/>)").widget);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->showList();
    second->showList();
    second->getList()->raise();
    root.reset();
}

// Typing into a text-box text part: each edit closes the list, clears the choice and hands on the
// whole text; Enter commits.
TEST_F(Comboboxes, TypingIntoTheTextPart) {
    constexpr int KeyA = 30, KeyEnter = 67;
    const GuiText read = readGui(gui.root, R"(<widget template="editable" name="typed" rect="10 10 100 20"
        text="x"><item>alpha</item><item>beta</item></widget>)");
    auto* combo = cast<Combobox>(read.widget);
    ASSERT_NE(combo, nullptr);
    auto* box = cast<gui::Textbox>(combo->getTextPart());
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(combo->getText(), "x");
    std::vector<std::string> seen;
    combo->eventTextChanged = [&](Combobox*, const char* text) { seen.push_back(text); };
    combo->eventCommit = [&](Combobox*) { seen.push_back("commit"); };

    combo->selectItem(1, false);
    EXPECT_STREQ(combo->getText(), "beta");
    combo->showList();
    click({20, 20}); // into the text box
    ASSERT_EQ(gui.root.getFocusWidget(), box);
    combo->showList();
    box->select(4, 0);
    gui.root.keyEvent(KeyA, 's');
    EXPECT_FALSE(open(combo));
    EXPECT_EQ(combo->getSelectionSize(), 0u);
    gui.root.keyEvent(KeyA, '!');
    gui.root.keyEvent(KeyEnter, '\r');
    EXPECT_EQ(seen, (std::vector<std::string>{"betas", "betas!", "commit"}));
}
