/*
 * Tests the state records of a skin: how draw states left undefined are filled from those that
 * were set, what a default skin holds, which record each draw state reads, that every field given
 * to setState is stored, that counts other than the accepted ones are refused with a printed
 * error, and that a copy owns its records. The helpers build records marked by their rect's x and
 * read those marks back, so one vector compares a whole record table.
 */
#include "lumtar/gui/skin.h"

#include "support/capture.h"
#include "support/guitree.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using gui::Rect;
using gui::Skin;

namespace {

// A record told apart by its image rect's x; 0 is the default record.
Skin::State record(int mark) {
    Skin::State state;
    state.rect = Rect(mark, 0, 4, 4);
    // The mark also goes into the colour's low bits under full alpha, so mark 5 gives 0xFF000005.
    state.foreColour = 0xFF000000u | uint32_t(mark);
    return state;
}

std::vector<int> marks(const Skin& skin) {
    std::vector<int> out;
    // getRecord reads records by index, unlike getState, which maps a draw state onto a record;
    // the marks list the table as stored.
    for (int i = 0; i < skin.getStateCount(); ++i) out.push_back(skin.getRecord(i).rect.x);
    return out;
}

} // namespace

TEST(Skin, FillsUndefinedStates) {
    // Marks: 1 normal, 2 highlight, 3 pressed, 4 disabled, 5 selected, 6 selected highlight,
    // 7 selected pressed, 8 selected disabled.
    const struct {
        const char* name;
        // Order is checked too: "all four" and "all eight" set their states from the last to the
        // first and still end in order.
        std::vector<int> given; // state indices set in this order, each with mark index + 1
        int countAfter;         // a setStateCount after the records, or -1
        int count;
        // One bit for each state given: {0, 4} gives 0x11 and {1, 6} gives 0x42; filled records
        // set no bits.
        uint32_t defined;
        std::vector<int> records;
    } cases[] = {
        {"normal alone", {0}, -1, 1, 0x01, {1}},
        {"pressed alone: record 0 copies it and the rest copy record 0", {2}, -1, 4, 0x04, {3, 3, 3, 3}},
        {"normal and highlight: pressed takes highlight, disabled normal", {0, 1}, -1, 4, 0x03, {1, 2, 2, 1}},
        {"all four", {3, 2, 1, 0}, -1, 4, 0x0F, {1, 2, 3, 4}},
        {"normal and selected: the selected states follow selected, selected disabled follows disabled",
         {0, 4},
         -1,
         8,
         0x11,
         {1, 1, 1, 1, 5, 5, 5, 1}},
        {"highlight and selected pressed: what was filled passes on",
         {1, 6},
         -1,
         8,
         0x42,
         {2, 2, 2, 2, 2, 2, 7, 2}},
        {"all eight", {7, 6, 5, 4, 3, 2, 1, 0}, -1, 8, 0xFF, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"back to one keeps record 0 and forgets the others", {0, 1, 2}, 1, 1, 0x01, {1}},
        {"back to four forgets the selected records", {0, 5}, 4, 4, 0x01, {1, 1, 1, 1}},
        {"count 0 forgets every definition", {0, 2}, 0, 1, 0x00, {1}},
    };
    for (const auto& c : cases) {
        // Each case starts from a skin with one record; setting a state beyond it grows the count
        // to 4 or 8.
        Skin skin(1);
        for (int index : c.given) skin.setState(index, record(index + 1));
        if (c.countAfter >= 0) skin.setStateCount(c.countAfter);
        EXPECT_EQ(skin.getStateCount(), c.count) << c.name;
        EXPECT_EQ(skin.getDefined(), c.defined) << c.name;
        EXPECT_EQ(marks(skin), c.records) << c.name;
    }
}

TEST(Skin, Defaults) {
    const Skin skin;
    EXPECT_EQ(skin.getStateCount(), 1);
    EXPECT_EQ(skin.getDefined(), 0u);
    EXPECT_EQ(skin.font, nullptr);
    EXPECT_EQ(skin.fontSize, 0);
    EXPECT_EQ(skin.align, Skin::AlignLeft | Skin::AlignTop);
    // AlignLeft and AlignTop together make 5.
    EXPECT_EQ(skin.align, 5);
    EXPECT_EQ(skin.image, -1);
    const Skin::State& state = skin.getState(0);
    EXPECT_EQ(state.rect, Rect());
    EXPECT_EQ(state.borderLeft + state.borderTop + state.borderRight + state.borderBottom, 0);
    EXPECT_EQ(state.foreColour, 0xFFFFFFFFu);
    EXPECT_EQ(state.backColour, 0xFFFFFFFFu);
    EXPECT_EQ(state.textOffset, lumtar::Point(0, 0));

    // A skin made with no records gets one when its count is reset.
    Skin empty(0);
    EXPECT_EQ(empty.getStateCount(), 0);
    // An empty skin still answers for any state, here 3, with a default State.
    EXPECT_EQ(empty.getState(3), Skin::State());
    empty.setStateCount(0);
    EXPECT_EQ(empty.getStateCount(), 1);
    EXPECT_EQ(empty.getState(0), Skin::State());
}

TEST(Skin, RecordOfADrawState) {
    Skin four;
    for (int i = 0; i < 4; ++i) four.setState(i, record(i + 1));
    Skin eight;
    for (int i = 0; i < 8; ++i) eight.setState(i, record(i + 1));
    Skin one;
    one.setState(0, record(9));
    for (int state = 0; state < 8; ++state) {
        // A four-record skin reads states 4 to 7 from records 0 to 3, and a one-record skin reads
        // record 0 for every state.
        EXPECT_EQ(four.getState(state).rect.x, state % 4 + 1) << state;
        EXPECT_EQ(eight.getState(state).rect.x, state + 1) << state;
        EXPECT_EQ(one.getState(state).rect.x, 9) << state;
    }
}

TEST(Skin, SetStateStoresEveryField) {
    Skin skin;
    skin.setState(2, Rect(1, 2, 3, 4), 5, 6, 7, 8, 0x11223344u, 0x55667788u, lumtar::Point(9, 10));
    const Skin::State& state = skin.getState(2);
    EXPECT_EQ(state.rect, Rect(1, 2, 3, 4));
    EXPECT_EQ(state.borderLeft, 5);
    EXPECT_EQ(state.borderTop, 6);
    EXPECT_EQ(state.borderRight, 7);
    EXPECT_EQ(state.borderBottom, 8);
    EXPECT_EQ(state.foreColour, 0x11223344u);
    EXPECT_EQ(state.backColour, 0x55667788u);
    EXPECT_EQ(state.textOffset, lumtar::Point(9, 10));
}

TEST(Skin, RefusesOtherCounts) {
    Skin skin;
    skin.setState(1, record(2));
    // setState(1) grew the skin to four records; each refused count prints its error and leaves
    // both the count and the defined bits as they were.
    for (int count : {2, 3, 5, 9, -1}) {
        lumtar::test::CaptureStdout capture;
        skin.setStateCount(count);
        EXPECT_EQ(capture.text(), "Error: count " + std::to_string(count) + "\n");
        EXPECT_EQ(skin.getStateCount(), 4);
        EXPECT_EQ(skin.getDefined(), 0x02u);
    }
}

// A copy has records of its own; the font stays shared.
TEST(Skin, CopiesItsRecords) {
    Skin original;
    original.setState(0, record(1));
    original.fontSize = 18;
    original.image = 3;
    Skin copy(original);
    // Setting state 1 grows only the copy to four records, filled from its records 0 and 1; the
    // original keeps its one.
    copy.setState(1, record(2));
    EXPECT_EQ(original.getStateCount(), 1);
    EXPECT_EQ(marks(original), std::vector<int>{1});
    EXPECT_EQ(marks(copy), (std::vector<int>{1, 2, 2, 1}));
    EXPECT_EQ(copy.fontSize, 18);
    EXPECT_EQ(copy.image, 3);
}
