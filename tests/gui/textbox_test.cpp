// Text boxes: what keys do to text, caret and selection, whole UTF-8 characters, the buffer's
// growth, lines and the caret under Up and Down, the mouse, sideways scrolling, commits and the
// gui file's properties. The fixed font makes every character 8 pixels wide and lines 16 high.
#include "lumtar/gui/scrollpane.h"
#include "lumtar/gui/skin.h"
#include "lumtar/gui/textbox.h"

#include "support/capture.h"
#include "support/guitext.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::Textbox;

namespace {

constexpr int Backspace = 63, Enter = 67, Delete = 77, Home = 78, End = 79;
constexpr int Left = 82, Right = 83, Up = 84, Down = 85;
constexpr int Ctrl = 1, Shift = 2;

struct Key {
    int code;
    uint16_t character = 0;
    int modifiers = 0;
};

// Typing a text: one key per byte (code 0, the byte as its character).
std::vector<Key> typing(const char* text) {
    std::vector<Key> keys;
    for (const char* c = text; *c; ++c) keys.push_back({0, uint16_t(uint8_t(*c))});
    return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TextboxFixture : ::testing::Test {
    // A box of the default skin at (x, y), 200 x 64, in the root.
    Textbox* make(bool multiline = false, int x = 0, int y = 0) {
        auto* box = new Textbox();
        box->setSkin(gui.root.getSkin("default"));
        box->setSize(200, 64);
        box->setMultiline(multiline);
        gui.root.getRootWidget()->add(box, x, y);
        box->eventChanged = [this](Textbox*, const char* text) { changes.push_back(text); };
        box->eventCommit = [this](Textbox*) { ++commits; };
        return box;
    }

    static void press(Textbox* box, const std::vector<Key>& keys) {
        for (const Key& key : keys) box->onKey(key.code, key.character, key.modifiers);
    }

    SkinnedRoot gui{400, 300};
    std::vector<std::string> changes;
    int commits = 0;
};

using TextboxKeys = TextboxFixture;

// Each script starts from a text with the caret at a position and ends with the text, caret,
// selection and the number of change events.
TEST_F(TextboxKeys, ScriptsLeaveTextCaretAndSelection) {
    const struct {
        const char* name;
        const char* text;
        bool multiline;
        bool readOnly;
        int caret;
        std::vector<Key> keys;
        const char* expected;
        int expectedCaret, expectedSelection, expectedChanges;
    } cases[] = {
        {"Shift+Left twice selects backwards", "", false, false, 0,
         typing("abc") + std::vector<Key>{{Left, 0, Shift}, {Left, 0, Shift}}, "abc", 1, 2, 3},
        {"typing replaces the selection", "", false, false, 0,
         typing("abc") + std::vector<Key>{{Left, 0, Shift}, {Left, 0, Shift}} + typing("x"), "ax", 2, 0, 4},
        {"Backspace at the start", "ab", false, false, 0, {{Backspace}}, "ab", 0, 0, 1},
        {"Backspace deletes before the caret", "abc", false, false, 2, {{Backspace}}, "ac", 1, 0, 1},
        {"Delete at the end", "ab", false, false, 2, {{Delete}}, "ab", 2, 0, 1},
        {"Delete deletes the selection",
         "abcd",
         false,
         false,
         0,
         {{Right, 0, Shift}, {Right, 0, Shift}, {Delete}},
         "cd",
         0,
         0,
         1},
        {"Home and End on the second line", "ab\ncd", true, false, 4, {{Home}}, "ab\ncd", 3, 0, 0},
        {"End on the second line", "ab\ncd", true, false, 4, {{End}}, "ab\ncd", 5, 0, 0},
        {"End on the first line", "ab\ncd", true, false, 0, {{End}}, "ab\ncd", 2, 0, 0},
        {"Shift+End selects to the line end",
         "ab\ncd",
         true,
         false,
         3,
         {{End, 0, Shift}},
         "ab\ncd",
         5,
         -2,
         0},
        {"single-line Home and End",
         "abc",
         false,
         false,
         1,
         {{End}, {Left}, {Home, 0, Shift}},
         "abc",
         0,
         2,
         0},
        {"Left and Right stop at the ends",
         "ab",
         false,
         false,
         0,
         {{Left}, {Right}, {Right}, {Right}},
         "ab",
         2,
         0,
         0},
        {"Up and Down in a single line", "ab", false, false, 1, {{Up}, {Down}}, "ab", 1, 0, 0},
        {"Enter in many lines is a newline", "ab", true, false, 1, {{Enter, '\n'}}, "a\nb", 2, 0, 1},
        {"Enter in one line types nothing", "ab", false, false, 1, {{Enter, '\n'}}, "ab", 1, 0, 0},
        {"control characters are not typed", "ab", false, false, 1, {{0, 9}, {0, 27}}, "ab", 1, 0, 0},
        {"Ctrl+letter is not typed", "ab", false, false, 1, {{0, 'a', Ctrl}}, "ab", 1, 0, 0},
        {"Ctrl+Shift+letter is", "ab", false, false, 1, {{0, 'A', Ctrl | Shift}}, "aAb", 2, 0, 1},
        {"read-only ignores edits but reports them",
         "ab",
         false,
         true,
         1,
         {{Backspace}, {Delete}, {0, 'x'}, {Right, 0, Shift}, {Delete}},
         "ab",
         2,
         -1,
         3},
        // UTF-8: a, the pound sign (C2 A3), b.
        {"Left steps over a whole character",
         "a\xC2\xA3"
         "b",
         false,
         false,
         3,
         {{Left}},
         "a\xC2\xA3"
         "b",
         1,
         0,
         0},
        {"Right steps over a whole character",
         "a\xC2\xA3"
         "b",
         false,
         false,
         1,
         {{Right}},
         "a\xC2\xA3"
         "b",
         3,
         0,
         0},
        {"Backspace deletes a whole character",
         "a\xC2\xA3"
         "b",
         false,
         false,
         3,
         {{Backspace}},
         "ab",
         1,
         0,
         1},
        {"Delete deletes a whole character",
         "a\xE2\x82\xAC"
         "b",
         false,
         false,
         1,
         {{Delete}},
         "ab",
         1,
         0,
         1},
        {"a character above 127 is typed as UTF-8",
         "ab",
         false,
         false,
         1,
         {{0, 0xA3}, {0, 0x20AC}},
         "a\xC2\xA3\xE2\x82\xAC"
         "b",
         6,
         0,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Textbox* box = make(c.multiline);
        box->setText(c.text);
        box->setReadOnly(c.readOnly);
        box->select(c.caret, 0);
        changes.clear();
        press(box, c.keys);
        EXPECT_STREQ(box->getText(), c.expected);
        EXPECT_EQ(box->getCaret(), c.expectedCaret);
        EXPECT_EQ(box->getSelection(), c.expectedSelection);
        EXPECT_EQ(int(changes.size()), c.expectedChanges);
        if (!changes.empty()) {
            EXPECT_EQ(changes.back(), c.expected);
        }
        delete box;
    }
}

TEST_F(TextboxKeys, TheSelectionIsReadAsText) {
    Textbox* box = make();
    box->setText("hello");
    box->select(4, -3);
    EXPECT_STREQ(box->getSelectedText(), "ell");
    box->select(0, 0);
    EXPECT_STREQ(box->getSelectedText(), "");
    box->select(2, 99); // cut at the end of the text
    EXPECT_STREQ(box->getSelectedText(), "llo");
    box->select(-5, -2); // the caret kept inside, the selection at the start
    EXPECT_EQ(box->getCaret(), 0);
    EXPECT_EQ(box->getSelection(), 0);
}

TEST_F(TextboxKeys, AnInsertionBeyondTheBufferGrowsIt) {
    Textbox* box = make();
    CaptureStdout capture;
    box->insertText("0123456789abcdefghij");
    box->insertText("k");
    box->setReadOnly(true);
    box->insertText("ignored");
    EXPECT_EQ(capture.stop(), "Resize buffer 36\n");
    EXPECT_STREQ(box->getText(), "0123456789abcdefghijk");
    EXPECT_EQ(box->getCaret(), 21);
}

// The caret goes to the nearest character of the line above or below, also in a box that is not
// at its parent's origin and whose skin moves its text.
TEST_F(TextboxKeys, UpAndDownMoveBetweenLines) {
    constexpr uint32_t white = 0xFFFFFFFF;
    gui::Skin* skin = gui.addSkin("offset", {white});
    skin->setState(0, gui::Rect(0, 0, 4, 4), 0, 0, 0, 0, white, white, Point(3, 5));
    for (const Point at : {Point(0, 0), Point(50, 30)}) {
        SCOPED_TRACE(at.x);
        Textbox* box = make(true, at.x, at.y);
        box->setSkin(skin);
        box->setText("abcd\nef\nghij");
        EXPECT_EQ(box->getLineCount(), 3);
        box->select(3, 0); // after "abc"
        EXPECT_EQ(box->getCaretRect(), gui::Rect(at.x + 3 + 24, at.y + 5, 1, 16));
        const struct { int key, caret; } steps[] = {{Down, 7}, {Down, 10}, {Up, 7}, {Up, 2}, {Up, 2}};
        for (const auto& step : steps) {
            press(box, {{step.key}});
            EXPECT_EQ(box->getCaret(), step.caret);
        }
        delete box;
    }
}

TEST_F(TextboxKeys, PointsFindPositions) {
    Textbox* box = make(true);
    box->setText("abcd\nef");
    const struct {
        Point point;
        int index;
    } cases[] = {
        {{0, 0}, 0},   {{3, 0}, 0},    {{4, 0}, 1},  {{100, 0}, 4}, // a newline ends the line
        {{9, 20}, 6},  {{100, 20}, 7}, {{9, 90}, 6},                // below the last line: the last line
        {{9, -40}, 1},                                              // above the first: the first
    };
    for (const auto& c : cases) EXPECT_EQ(box->getIndexAt(c.point), c.index) << c.point.x << "," << c.point.y;
    box->setPassword('*');
    EXPECT_EQ(box->getIndexAt({12, 0}), 2);

    // Seven-pixel glyphs (the font at 14): a glyph's middle pixel belongs to the position after it.
    gui::Skin* narrow = gui.addSkin("narrow", {0xFFFFFFFF});
    narrow->fontSize = 14;
    box->setSkin(narrow);
    box->setPassword(0);
    const struct { int x, index; } narrowCases[] = {{2, 0}, {3, 1}, {9, 1}, {10, 2}};
    for (const auto& c : narrowCases) EXPECT_EQ(box->getIndexAt({c.x, 0}), c.index) << c.x;
}

// Without a skin there is no font: nothing has a width, no line a height, and nothing divides by it.
TEST_F(TextboxKeys, ABoxWithoutFontStillEdits) {
    auto* box = new Textbox();
    box->setMultiline(true);
    gui.root.getRootWidget()->add(box);
    box->setText("ab\ncd");
    box->select(4, 0);
    press(box, {{Up}, {Down}, {0, 'x'}});
    EXPECT_EQ(box->getIndexAt({10, 10}), 3); // the first line's newline
    EXPECT_EQ(std::string(box->getText()).size(), 6u);
}

TEST_F(TextboxKeys, TheMouseSelects) {
    Textbox* box = make(false, 20, 10);
    box->setText("abcdef");
    gui.root.mouseEvent({20 + 21, 15}, 1, 0); // press on the right half of "c"
    EXPECT_EQ(box->getCaret(), 3);
    EXPECT_TRUE(box->hasFocus());
    gui.root.mouseEvent({20 + 4, 15}, 1, 0); // drag back onto the right half of "a"
    EXPECT_EQ(box->getCaret(), 1);
    EXPECT_EQ(box->getSelection(), 2);
    gui.root.mouseEvent({20 + 4, 15}, 0, 0);
    gui.root.mouseEvent({20 + 45, 15}, 2, 0); // the middle button does not select
    EXPECT_EQ(box->getCaret(), 1);
}

// A single line shifts its text left to keep the caret in the box, and back right.
TEST_F(TextboxKeys, OneLineScrollsToTheCaret) {
    Textbox* box = make(false, 10, 0);
    box->setSize(40, 16);
    press(box, typing("0123456789"));
    EXPECT_EQ(box->getScrollOffset(), 41); // the caret at 80 in a box whose last pixel is 39
    EXPECT_EQ(box->getCaretRect().x, 10 + 39);
    EXPECT_EQ(box->getIndexAt({39, 0}), 10);
    press(box, {{Home}});
    EXPECT_EQ(box->getScrollOffset(), 0);
    EXPECT_EQ(box->getCaretRect().x, 10);
    box->setAutosize(true);
    press(box, {{End}});
    EXPECT_EQ(box->getScrollOffset(), 0);
    EXPECT_EQ(box->getSize(), Point(81, 16));
}

// In a scroll pane the box does not scroll itself: the pane brings the caret's line into view.
TEST_F(TextboxKeys, AScrollPaneScrollsToTheCaret) {
    const GuiText read = readGui(gui.root, R"(
        <template name="bare" class="Scrollpane" rect="0 0 100 40"/>
        <widget name="pane" template="bare">
          <widget name="notes" class="Textbox" skin="default" rect="0 0 100 160" multiline="1"/>
        </widget>)");
    ASSERT_EQ(read.messages, "");
    auto* pane = gui.root.getWidget<gui::Scrollpane>("pane");
    auto* box = gui.root.getWidget<Textbox>("notes");
    ASSERT_TRUE(pane && box);
    pane->setAutosize(false);
    pane->setClientSize(100, 160);
    CaptureStdout capture;
    box->setText("1\n2\n3\n4\n5\n6");
    box->select(10, 0); // the start of the sixth line, 80 to 96
    EXPECT_NE(capture.stop().find("EnsureVisible 0,96"), std::string::npos);
    EXPECT_EQ(box->getScrollOffset(), 0);
    const gui::Rect view = pane->getView();
    EXPECT_LE(view.y, 80);
    EXPECT_GE(view.bottom(), 96);
}

TEST_F(TextboxKeys, EnterAndTheFocusCommitByMode) {
    const struct {
        int mode;
        int commitsAfterEnter, commitsAfterLeaving;
        bool focusedAfterEnter;
    } cases[] = {
        {Textbox::CommitOnEnter, 1, 1, true},
        {Textbox::CommitAndLeave, 1, 1, false},
        {Textbox::CommitOnLeave, 1, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Textbox* box = make();
        box->setCommitMode(c.mode);
        box->setFocus();
        commits = 0;
        gui.root.keyEvent(Enter, '\n');
        EXPECT_EQ(commits, c.commitsAfterEnter);
        EXPECT_EQ(box->hasFocus(), c.focusedAfterEnter);
        gui.root.getRootWidget()->setFocus();
        EXPECT_EQ(commits, c.commitsAfterLeaving);
        delete box;
    }
}

TEST_F(TextboxKeys, AGuiFileSetsTheProperties) {
    const GuiText read = readGui(gui.root, R"(
        <template name="field" class="Textbox" rect="0 0 100 20" hint="name" suffix=" kg"/>
        <widget name="a" class="Textbox" text="one" multiline="1" readonly="1" password="*x"/>
        <widget name="b" template="field"/>)");
    ASSERT_EQ(read.messages, "");
    auto* a = gui.root.getWidget<Textbox>("a");
    auto* b = gui.root.getWidget<Textbox>("b");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->isMultiline());
    EXPECT_TRUE(a->isReadOnly());
    EXPECT_EQ(a->getPassword(), '*');
    EXPECT_STREQ(b->getHint(), "name");
    EXPECT_STREQ(b->getSuffix(), " kg");
    EXPECT_FALSE(b->isMultiline());
}

} // namespace
