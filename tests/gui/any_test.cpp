/*
 * Tests gui::Any, which holds one value of any type by copy and can be empty. Two Anys compare
 * equal only when both hold the same exact type and that type's equality says so, or when both are
 * empty; an AnyTraits specialization can replace that equality for one type. Typed access with
 * cast<T> gives a pointer only for the exact held type, and getValue gives the held value or the
 * given fallback. The tests also check that copies are deep and that an Any can be assigned a part
 * of its own value.
 */
#include "lumtar/gui/any.h"
#include "lumtar/render/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using gui::Any;
using Values = std::vector<Any>;

// A value held by copy that compares by one member only, the way an editor's graph record
// compares by its graph and not by its node positions.
struct GraphRecord {
    // The only member the AnyTraits specialization below compares; positions are ignored.
    const void* graph = nullptr;
    std::vector<std::pair<int, int>> positions;
};

} // namespace

// With this in place, records with one graph compare equal even when their positions differ, as
// the "graph records by graph" case expects.
template <> struct gui::AnyTraits<GraphRecord> {
    static bool equals(const GraphRecord& a, const GraphRecord& b) { return a.graph == b.graph; }
};

TEST(Any, ComparesValuesOfTheSameTypeOnly) {
    int first = 0, second = 0;
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        Any a, b;
        bool equal;
    } cases[] = {
        {"int 3 and int 3", 3, 3, true},
        {"int 3 and int 4", 3, 4, false},
        {"int 3 and unsigned 3", 3, 3u, false},
        {"unsigned 3 and unsigned 3", 3u, 3u, true},
        {"bool", true, true, true},
        {"bool and int", true, 1, false},
        {"float", 1.5f, 1.5f, true},
        {"float and double", 1.5f, 1.5, false},
        {"NaN equals nothing", nan, nan, false},
        {"text", "earth", "earth", true},
        {"different text", "earth", "fire", false},
        {"empty text and null text", "", static_cast<const char*>(nullptr), true},
        {"text and string", "earth", lumtar::String("earth"), true},
        {"texture format", lumtar::Texture::RGBA8, lumtar::Texture::RGBA8, true},
        {"texture formats", lumtar::Texture::RGBA8, lumtar::Texture::RGB8, false},
        {"format and int", lumtar::Texture::RGBA8, 4, false},
        {"same pointer", &first, &first, true},
        {"other pointer", &first, &second, false},
        {"value and empty", 3, Any(), false},
        {"empty and value", Any(), 3, false},
        {"empty and empty", Any(), Any(), true},
        {"vectors", Values{1, "a"}, Values{1, "a"}, true},
        {"vector lengths", Values{1, "a"}, Values{1}, false},
        {"vector elements", Values{1, "a"}, Values{1, "b"}, false},
        {"vector element types", Values{1}, Values{1u}, false},
        {"empty elements at one place", Values{Any(), 2}, Values{Any(), 2}, true},
        {"empty element and value", Values{Any(), 2}, Values{1, 2}, false},
        {"value and empty element", Values{1, 2}, Values{Any(), 2}, false},
        {"nested vectors", Values{Values{1, 2}}, Values{Values{1, 2}}, true},
        {"graph records by graph", GraphRecord{&first, {{1, 2}}}, GraphRecord{&first, {}}, true},
        {"graph records of other graphs", GraphRecord{&first, {}}, GraphRecord{&second, {}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // The holder's equals is called directly only on a non-empty a, and it must agree with
        // operator== case by case.
        if (!c.a.empty()) {
            EXPECT_EQ(c.a.getHolder()->equals(c.b), c.equal) << c.name;
        }
    }
}

TEST(Any, TypedAccessAsksForTheExactType) {
    Any number = 3;
    ASSERT_NE(number.cast<int>(), nullptr);
    EXPECT_EQ(*number.cast<int>(), 3);
    EXPECT_EQ(number.cast<unsigned>(), nullptr);
    // A fallback of another type is returned as it is: the held int 3 never converts to unsigned,
    // so 7u comes back.
    EXPECT_EQ(number.getValue(7u), 7u);
    EXPECT_EQ(number.getValue(7), 3);
    EXPECT_EQ(number.type(), typeid(int));

    Any none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.cast<int>(), nullptr);
    EXPECT_EQ(none.getValue(9), 9);
    EXPECT_EQ(none.type(), typeid(void));

    Any text = "water";
    // A text literal is held as lumtar::String, so the cast succeeds for "water" and for "".
    const lumtar::String* held = text.cast<lumtar::String>();
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held->text(), "water");
    Any emptyText = "";
    ASSERT_NE(emptyText.cast<lumtar::String>(), nullptr);
    EXPECT_TRUE(emptyText.cast<lumtar::String>()->empty());

    *number.cast<int>() = 5;
    EXPECT_EQ(number, Any(5));
}

TEST(Any, CopiesAreDeepAndOutliveTheirSource) {
    Any copy;
    {
        Any source = Values{"earth", Values{1u, "fire"}, Any()};
        // The source's first element is changed after this copy and the source then goes out of
        // scope, yet the copy still reads "earth", so nested vectors are copied and not shared.
        copy = source;
        *(*source.cast<Values>())[0].cast<lumtar::String>() = lumtar::String("changed");
    }
    const Values* values = copy.cast<Values>();
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->size(), 3u);
    EXPECT_STREQ((*values)[0].cast<lumtar::String>()->text(), "earth");
    EXPECT_EQ((*values)[1], Any(Values{1u, "fire"}));
    EXPECT_TRUE((*values)[2].empty());

    GraphRecord record{&copy, {{3, 4}, {5, 6}}};
    Any held = record;
    Any second = held;
    record.positions.clear();
    EXPECT_EQ(second.cast<GraphRecord>()->positions, (std::vector<std::pair<int, int>>{{3, 4}, {5, 6}}));
}

TEST(Any, TakesAPartOfItsOwnValue) {
    Any row = Values{1, Values{2, 3}};
    // The right side is an element inside the very value being replaced; the expectation shows row
    // ends up holding that element.
    row = (*row.cast<Values>())[1];
    EXPECT_EQ(row, Any(Values{2, 3}));
    row = std::move((*row.cast<Values>())[0]);
    EXPECT_EQ(row, Any(2));
    Any moved = std::move(row);
    // A moved-from Any is left empty.
    EXPECT_TRUE(row.empty());
    EXPECT_EQ(moved, Any(2));
    const Any& same = moved;
    // Assigning an Any to itself through a reference keeps its value.
    moved = same;
    EXPECT_EQ(moved, Any(2));
}
