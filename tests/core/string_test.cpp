/*
 * Checks String, which owns a private copy of its text: format output on both sides of the
 * 128-character stack buffer, empty results stored as no text at all, and the behaviour of copies
 * and moves.
 */
#include "lumtar/core/string.h"

#include <cwchar>
#include <gtest/gtest.h>
#include <string>

using lumtar::String;

TEST(String, FormatLengths) {
    // Results shorter than 128 characters are formatted on the stack and copied; longer ones are
    // formatted again into their own buffer.
    struct Case {
        const char* name;
        int length;
    } cases[] = {{"one", 1}, {"last on the stack", 127}, {"first on the heap", 128}, {"long", 5000}};
    for (const Case& c : cases) {
        // body holds length - 1 characters and the format adds "!", so the case of 127 yields
        // exactly 127 characters, the last length formatted on the stack.
        std::string body(size_t(c.length - 1), 'x');
        std::string expected = body + "!";
        String s = String::format("%s!", body.c_str());
        ASSERT_NE(s.text(), nullptr) << c.name;
        EXPECT_EQ(std::string(s.text()), expected) << c.name;
        EXPECT_EQ(s.length(), size_t(c.length)) << c.name;
    }
}

TEST(String, FormatUsesEveryArgumentOnBothPasses) {
    std::string pad(150, '-');
    // The 150-character pad forces the second, heap pass, so the result is only right if every
    // argument reaches both passes.
    String s = String::format("%s|%d|%.2f|%c|%s", pad.c_str(), -42, 2.5, 'z', "end");
    EXPECT_STREQ(s.text(), (pad + "|-42|2.50|z|end").c_str());
    String path = String::format("%s/%s", "data", "models");
    EXPECT_STREQ(path.text(), "data/models");
}

TEST(String, EmptyResultsHaveNoText) {
    const char* empty = "";
    EXPECT_EQ(String::format("%s", empty).text(), nullptr);
    EXPECT_EQ(String::format("%.0s", "hidden").text(), nullptr);
    // A wide character the "C" locale cannot encode makes the C library fail: no text either.
    EXPECT_EQ(String::format("%ls", L"\u0100").text(), nullptr);
    EXPECT_TRUE(String().empty());
    EXPECT_EQ(String("").text(), nullptr);
    EXPECT_EQ(String(nullptr).text(), nullptr);
}

TEST(String, CopiesOwnTheirText) {
    String a("name");
    String b(a);
    // A copy gets its own buffer, not the source's pointer.
    EXPECT_NE(a.text(), b.text());
    EXPECT_STREQ(b.text(), "name");
    String c;
    c = a;
    EXPECT_STREQ(c.text(), "name");
    c = c;
    EXPECT_STREQ(c.text(), "name");
    String d(std::move(a));
    EXPECT_STREQ(d.text(), "name");
    // A move takes the text over and leaves the source empty.
    EXPECT_EQ(a.text(), nullptr);
    b = std::move(d);
    EXPECT_STREQ(b.text(), "name");
}
