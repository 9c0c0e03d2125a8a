/*
 * Checks XMLElement: how an attribute's text reads as int, unsigned, float, double or string, how
 * numbers are written back as text, how find counts matches among children of every node type, and
 * how copies share content. It also pins down that a failed find returns an empty element that
 * stays empty between misses.
 */
#include "lumtar/core/xml.h"

#include "support/capture.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using lumtar::XMLElement;
using lumtar::test::CaptureStdout;

TEST(XMLElement, AttributeConversions) {
    struct Case {
        const char* text;
        int asInt;
        unsigned asUnsigned;
        float asFloat;
    } cases[] = {
        {"0x10", 16, 16u, 16.0f}, // atof reads C hexadecimal too
        {"010", 8, 8u, 10.0f},
        {"#ff", 255, 255u, 0.0f},
        {"08", 0, 0u, 8.0f},
        {"abc", 0, 0u, 0.0f},
        {"#ffffffff", 2147483647, 4294967295u, 0.0f},
        {"-1", -1, 4294967295u, -1.0f},
        {"-5", -5, 4294967291u, -5.0f},
        {"99999999999", 2147483647, 4294967295u, 99999999999.0f},
        {"-99999999999", -2147483647 - 1, 4294967295u, -99999999999.0f},
        {"12.75xyz", 12, 12u, 12.75f},
        {"", 0, 0u, 0.0f},
    };
    // Each case reads one text through every overload with a fallback of 7 that must never appear:
    // integers accept 0x, a leading 0 as octal and # as hexadecimal, so "08" stops after its 0,
    // while floats read decimal only.
    for (const Case& c : cases) {
        XMLElement e("e");
        e.setAttribute("size", c.text);
        EXPECT_EQ(e.attribute("size", 7), c.asInt) << c.text;
        // Out-of-range integers saturate at the type's limits, while a small negative wraps for
        // unsigned: -5 becomes 4294967296 - 5 = 4294967291.
        EXPECT_EQ(e.attribute("size", 7u), c.asUnsigned) << c.text;
        EXPECT_EQ(e.attribute("size", 7.0f), c.asFloat) << c.text;
        EXPECT_EQ(e.attribute("size", 7.0), double(std::atof(c.text))) << c.text;
        EXPECT_STREQ(e.attribute("size", "fallback"), c.text);
    }
}

TEST(XMLElement, AbsentAndTextlessAttributesGiveFallbacks) {
    XMLElement e("e");
    e.setAttribute("empty", static_cast<const char*>(nullptr));
    EXPECT_TRUE(e.hasAttribute("empty"));
    EXPECT_FALSE(e.hasAttribute("size"));
    // An attribute present without text returns null for the string form, not the fallback, yet
    // every number form falls back.
    EXPECT_EQ(e.attribute("empty", "fallback"), nullptr);
    EXPECT_STREQ(e.attribute("size", "fallback"), "fallback");
    for (const char* name : {"empty", "size"}) {
        EXPECT_EQ(e.attribute(name, 5), 5);
        EXPECT_EQ(e.attribute(name, 5u), 5u);
        EXPECT_EQ(e.attribute(name, 2.5f), 2.5f);
        EXPECT_EQ(e.attribute(name, 2.5), 2.5);
    }
}

TEST(XMLElement, SetAttributeTextForms) {
    XMLElement e("e");
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"hexMinusOne", "#ffffffff"}, {"minusOne", "-1"}, {"hex", "#1a"},        {"float", "0.1"},
        {"double", "1e-05"},          {"big", "1e+06"},   {"third", "0.333333"},
    };
    // The third argument selects hexadecimal with a # prefix; -1 comes out as its 32-bit pattern.
    e.setAttribute("hexMinusOne", -1, true);
    e.setAttribute("minusOne", -1, false);
    e.setAttribute("hex", 26, true);
    e.setAttribute("float", 0.1f);
    e.setAttribute("double", 0.00001);
    // Floating values print with six significant digits, switching to exponent form for 0.00001
    // and 1000000, as printf's %g does.
    e.setAttribute("big", 1000000.0);
    e.setAttribute("third", 1.0f / 3.0f);
    for (const Case& c : cases) EXPECT_STREQ(e.attribute(c.name, ""), c.expected) << c.name;

    e.setAttribute("minusOne", "again");
    EXPECT_STREQ(e.attribute("minusOne", ""), "again");
    // Setting an existing name replaces its value in place, so the count stays at the seven set
    // above.
    EXPECT_EQ(e.attributes.count, 7u);
}

TEST(XMLElement, FindMatchesContentOfAnyNodeType) {
    XMLElement root("root");
    root.add("item").setAttribute("i", 0);
    root.add("other");
    root.add("item").setAttribute("i", 2);
    root.add("item").setAttribute("i", 3);
    // A comment whose content is "item" counts as a match, so n = 3 lands on index 4, and n = 4
    // finds nothing.
    root.children.emplace(int(XMLElement::Comment)).content = lumtar::SharedString("item");
    root.children.emplace(int(XMLElement::Text)); // no content: skipped

    struct Case {
        int n;
        int expectedIndex; // -1: the empty element
    } cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, -1}, {-1, -1}};
    const XMLElement& constRoot = root;
    for (const Case& c : cases) {
        XMLElement& found = root.find("item", c.n);
        const XMLElement& constFound = constRoot.find("item", c.n);
        // n past the last match or below zero gives the invalid empty element instead of failing.
        if (c.expectedIndex < 0) {
            EXPECT_FALSE(found.isValid()) << c.n;
            EXPECT_EQ(found.getName(), nullptr);
            EXPECT_FALSE(constFound.isValid());
        } else {
            EXPECT_EQ(&found, &root.children[size_t(c.expectedIndex)]) << c.n;
            EXPECT_EQ(&constFound, &found);
        }
    }
    EXPECT_TRUE(root.children[4] == "item");
    EXPECT_EQ(root.children[4].getName(), nullptr); // a comment has no name
    EXPECT_FALSE(root.find(nullptr).isValid());
}

// Whatever a caller writes into the element of a failed lookup, the next miss is empty again.
TEST(XMLElement, MissedFindCannotBeSpoiled) {
    XMLElement root("root");
    XMLElement& missing = root.find("absent");
    missing.content = lumtar::SharedString("absent");
    missing.setAttribute("x", 1);
    missing.add("child");
    XMLElement& again = root.find("absent");
    EXPECT_FALSE(again.isValid());
    EXPECT_TRUE(again.children.empty());
    EXPECT_EQ(again.attributes.count, 0u);
    EXPECT_FALSE(root.find("absent").find("child").isValid());
}

TEST(XMLElement, ReferencesStayValidWhileChildrenAreAdded) {
    XMLElement root("root");
    XMLElement& first = root.add("first");
    XMLElement& text = root.addText("words");
    XMLElement& found = root.find("first");
    std::vector<XMLElement*> later;
    // A thousand additions would move a vector's storage several times; the test expects the
    // earlier references to still reach the same children.
    for (int i = 0; i < 1000; ++i) later.push_back(&root.add("more"));
    first.setAttribute("still", "here");
    EXPECT_STREQ(root.children[0].attribute("still", ""), "here");
    EXPECT_EQ(&found, &first);
    EXPECT_STREQ(text.getText(), "words");
    EXPECT_EQ(later.front(), &root.children[2]);
    EXPECT_EQ(later.back(), &root.children[1001]);
}

TEST(XMLElement, TextsNamesAndEquality) {
    XMLElement element("e");
    EXPECT_STREQ(element.getName(), "e");
    EXPECT_EQ(element.getText(), nullptr);
    element.add("a");
    element.add("b");
    element.addText("x");
    // setText replaces every child, the two elements and the earlier text, with one text node.
    element.setText("only");
    ASSERT_EQ(element.children.size(), 1u);
    EXPECT_EQ(element.children[0].type, XMLElement::Text);
    EXPECT_STREQ(element.getText(), "only");

    XMLElement commentFirst("c");
    commentFirst.children.emplace(int(XMLElement::Comment)).setText("note");
    commentFirst.addText("later text");
    // getText looks only at the first child, and a comment there yields no text even though a text
    // child follows.
    EXPECT_EQ(commentFirst.getText(), nullptr);
    EXPECT_STREQ(commentFirst.children[0].getText(), "note");

    XMLElement text(int(XMLElement::Text));
    text.setText("t");
    EXPECT_EQ(text.getName(), nullptr);
    EXPECT_STREQ(text.getText(), "t");
    text.setText(nullptr);
    EXPECT_FALSE(text.isValid());

    XMLElement unnamed(static_cast<const char*>(nullptr));
    // A node of type 2 stays valid but takes no text from setText.
    XMLElement reserved(2);
    reserved.setText("ignored");
    struct Case {
        const XMLElement* node;
        const char* text;
        bool equal;
    } cases[] = {
        {&element, "e", true}, {&element, "f", false},     {&element, nullptr, false},
        {&unnamed, "", false}, {&unnamed, nullptr, false},
    };
    for (const Case& c : cases) {
        // == compares the name: an unnamed element equals neither "" nor null.
        EXPECT_EQ(*c.node == c.text, c.equal);
        EXPECT_EQ(*c.node != c.text, !c.equal);
    }
    EXPECT_FALSE(unnamed.isValid());
    EXPECT_TRUE(reserved.isValid());
    EXPECT_TRUE(reserved.children.empty());

    element.clear();
    EXPECT_TRUE(element.children.empty());
    EXPECT_STREQ(element.getName(), "e");
}

TEST(XMLElement, CopySharesTextsAndKeepsAttributeOrder) {
    XMLElement root("root");
    for (int i = 0; i < 7; ++i) root.setAttribute(("attribute" + std::to_string(i)).c_str(), i);
    // Seven attributes leave a capacity of 12, which the copy must keep along with the insertion
    // order.
    ASSERT_EQ(root.attributes.capacity, 12u);
    XMLElement& child = root.add("child");
    child.addText("text");

    XMLElement copy(root);
    EXPECT_EQ(copy.attributes.capacity, 12u);
    std::vector<std::string> original, copied;
    for (const auto& a : root.attributes) original.push_back(a.key);
    for (const auto& a : copy.attributes) copied.push_back(a.key);
    EXPECT_EQ(copied, original);
    EXPECT_EQ(copy.content.text, root.content.text);
    // The copy shares the root's content text, so its count is 2, while its children are new nodes
    // whose texts are shared in turn.
    EXPECT_EQ(*root.content.refCount, 2);
    EXPECT_EQ(copy.children[0].children[0].content.text, child.children[0].content.text);
    EXPECT_NE(&copy.children[0], &root.children[0]);
    EXPECT_EQ(copy.attribute("attribute3", 0), 3);

    XMLElement& added = root.add(copy);
    EXPECT_EQ(added.children.size(), 1u);
    EXPECT_EQ(*root.content.refCount, 3);

    // Assigning an element its own descendant keeps that descendant's contents.
    root = root.children[0];
    EXPECT_STREQ(root.getName(), "child");
    EXPECT_STREQ(root.getText(), "text");
}
