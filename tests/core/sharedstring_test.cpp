/*
 * Checks SharedString, a reference-counted C string whose copies point at one text and one heap
 * count, while a null text carries no count at all. The tests read the public text and refCount
 * fields directly to watch the count rise with copies and assignment, fall with clear and scope
 * exit, and end in an error report when released at zero.
 */
#include "lumtar/core/sharedstring.h"

#include "support/capture.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using lumtar::SharedString;

TEST(SharedString, CopiesShareOneTextAndCount) {
    SharedString none(nullptr);
    EXPECT_EQ(none.text, nullptr);
    EXPECT_EQ(none.refCount, nullptr);
    SharedString noneCopy(none);
    EXPECT_EQ(noneCopy.refCount, nullptr);

    SharedString a("abc");
    ASSERT_NE(a.text, nullptr);
    EXPECT_EQ(*a.refCount, 1);
    {
        SharedString b(a);
        SharedString c;
        c = b;
        EXPECT_EQ(b.text, a.text);
        EXPECT_EQ(c.refCount, a.refCount);
        // a, b and c share one count: the copy constructor and the assignment each add one.
        EXPECT_EQ(*a.refCount, 3);
        c = c; // assigning a string to itself keeps it
        EXPECT_STREQ(c.text, "abc");
        EXPECT_EQ(*a.refCount, 3);
        c.clear();
        EXPECT_EQ(c.text, nullptr);
        EXPECT_EQ(c.refCount, nullptr);
        EXPECT_EQ(*a.refCount, 2);
    }
    EXPECT_EQ(*a.refCount, 1);
    a = none;
    EXPECT_EQ(a.text, nullptr);
}

TEST(SharedString, AppendMakesANewTextAndLeavesSharers) {
    struct Case {
        const char* start;
        const char* more;
        const char* expected;
        bool sameText; // nothing appended: the very same text stays
    } cases[] = {
        {"abc", "def", "abcdef", false}, {nullptr, "def", "def", false}, {"", "def", "def", false},
        {"abc", "", "abc", true},        {"abc", nullptr, "abc", true},  {nullptr, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SharedString s(c.start);
        SharedString sharer(s);
        // Appending anything builds a new text for s alone, so the sharer keeps the old text and
        // its count drops back to one.
        char* before = s.text;
        s.append(c.more);
        if (c.expected)
            EXPECT_STREQ(s.text, c.expected);
        else
            EXPECT_EQ(s.text, nullptr);
        EXPECT_EQ(s.text == before, c.sameText)
            << (c.start ? c.start : "null") << " + " << (c.more ? c.more : "null");
        if (!c.sameText && s.text) {
            EXPECT_EQ(*s.refCount, 1);
            if (c.start) {
                EXPECT_STREQ(sharer.text, c.start);
                EXPECT_EQ(*sharer.refCount, 1);
            }
        }
    }
}

TEST(SharedString, AppendingItsOwnText) {
    SharedString s("ab");
    // The argument points into s's own text, so append must read it before releasing that text;
    // "ab" doubled gives "abab".
    s.append(s.text);
    EXPECT_STREQ(s.text, "abab");
}

TEST(SharedString, ReleasingACountOfZeroReportsAndFreesNothing) {
    SharedString s("abc");
    // Forcing the count to zero makes clear decrement it to -1, print the error with the text's
    // address, and free neither block.
    int32_t* count = s.refCount;
    *count = 0;
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(s.text));
    lumtar::test::CaptureStdout capture;
    s.clear();
    EXPECT_EQ(capture.text(), std::string("Error: Invalid reference ") + address + "\n");
    EXPECT_EQ(*count, -1);
    std::free(count); // the string's single allocation starts at its count
}
