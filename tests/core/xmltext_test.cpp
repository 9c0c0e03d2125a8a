/*
 * Tests for reading and writing XMLElement trees. Reader tests pass text through parseInto and
 * check three things: the value parseBuffer returns, what it prints to stdout, and the tree as
 * flattened by describe. Writer tests build trees with add, setAttribute and addText, then compare
 * the text from toString or parse it back. Buffers returned by toString are released with
 * std::free. Tests that use random input seed lumtar::srand first, so every run sees the same
 * input.
 */
#include "lumtar/core/random.h"
#include "lumtar/core/xml.h"

#include "support/capture.h"
#include "support/tempdir.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using lumtar::XMLElement;
using lumtar::test::CaptureStdout;
using lumtar::test::TempDir;

namespace {

// A one-line picture of a tree: name, attributes (in map order, or sorted), then children in
// brackets; texts in double quotes, comments as <!...>.
std::string describe(const XMLElement& e, bool sortAttributes = false) {
    // A null name or text prints as "null", so a root that read nothing describes as "null".
    auto orNull = [](const char* t) { return t ? std::string(t) : std::string("null"); };
    // Text and comment nodes show only their content and never have attributes or children here.
    switch (e.type) {
    case XMLElement::Text:
        return "\"" + orNull(e.content.text) + "\"";
    case XMLElement::Comment:
        return "<!" + orNull(e.content.text) + ">";
    default:
        break;
    }
    // An element starts with its name, which describe reads from content.text, the same field that
    // holds a text node's content.
    std::string out = orNull(e.content.text);
    std::vector<std::string> attributes;
    // Attributes are listed in the order the attribute map iterates them. The key is used as is
    // and must not be null.
    for (const auto& a : e.attributes)
        attributes.push_back(" " + std::string(a.key) + "=" + orNull(a.value.text));
    // Sorting makes the picture independent of where the map seats each key, which the round-trip
    // test relies on.
    if (sortAttributes) std::sort(attributes.begin(), attributes.end());
    for (const std::string& a : attributes) out += a;
    // Brackets appear only when there are children, so a bare element such as "<a/>" describes as
    // just "a".
    if (!e.children.empty()) {
        out += " [";
        for (size_t i = 0; i < e.children.size(); ++i)
            out += (i ? " " : "") + describe(e.children[i], sortAttributes);
        out += "]";
    }
    return out;
}

// parseBuffer takes a writable char pointer, so the text is copied first. The copy is destroyed on
// return and the tests inspect root afterwards, so root must not point into that buffer.
int parseInto(XMLElement& root, const std::string& text) {
    std::string copy = text;
    return root.parseBuffer(copy.data());
}

// A document shared by several tests. It has a declaration, a DOCTYPE, a comment inside the root,
// attributes in both quote styles, a value holding double quotes inside single quotes, and nested
// elements with the same name.
const char* const ModelText = R"(<?xml version="1.0"?>
<!DOCTYPE model>
<model version="2">
	<!-- exported -->
	<mesh name="body" size="3">
		<material name="skin"/>
		<vertices>0 0 0 1 0 0 0 1 0</vertices>
		<polygons size='1'>0 1 2</polygons>
	</mesh>
	<layout>
		<node name="a b" value='say "hi"'>
			<node name="c"/>
		</node>
	</layout>
</model>
)";

} // namespace

// Each case gives the input, parseBuffer's return, the described tree and the printed text. The
// returns suggest an offset where reading stopped. For example, "<a b=1>" stops at 5, the unquoted
// 1, and the message shows the rest "[1>]". A root closed by an end tag returns 0, and a
// self-closed root returns the full length.
TEST(XMLReader, ParsesDocuments) {
    struct Case {
        const char* text;
        int result;
        const char* tree;
        const char* printed;
    } cases[] = {
        {"\xEF\xBB\xBF\n\n<a/>", 9, "a", ""},
        {"<a x='1' y=\"2\"/>", 16, "a x=1 y=2", ""},
        {"<a>  hello world </a>", 0, "a [\"hello world\"]", ""},
        {"<p>one<b>two</b>three</p>", 0, "p [\"one\" b [\"two\"]]", ""},
        {"<a></b>", 7, "a", "XML: Invalid closing tag 'b'. Expected a\n"},
        {"<a b>", 4, "a", "XML Parse Error: Expected '=' [>]\n"},
        {"<a b=1>", 5, "a", "XML Parse Error: Expected \" [1>]\n"},
        {"<a b='1>", 8, "a", "XML Parse Error: No end quote []\n"},
        {"<a><!-- x -- y --></a>", 0, "a [<! x -- y >]", ""},
        {"<!--c--><a/>", 12, "a", "Warning: Comment outside root element\n"},
        {"<a>&amp;</a>", 0, "a [\"&amp;\"]", ""},
        {"<!doctype html><a/>", 0, "null", ""},
        {"<a><![CDATA[x]]></a>", 0, "a", ""},
        {"<a></a >", 8, "a", "XML: Invalid closing tag 'a '. Expected a\n"},
        {"<a x='1'/><b y='2'/>", 20, "b x=1 y=2", ""},
        {"", 0, "null", ""},
        {"no tags at all", 14, "null", ""},
        {"<a>", 3, "a", ""},
        {"<a>text", 7, "a", ""},
        {"<a><!-- open", 12, "a", "XML Parse Error: Extected '-->' []\n"},
        {"<a></a", 6, "a", "XML Parse Error: Extected '>' []\n"},
        {"<a x='1'", 8, "a x=1", "XML Parse Error: Expected '>' []\n"},
        {"<a/x>", 2, "a", "XML Parse Error: Expected > [/x>]\n"},
        {"<a x='\"<>&'/>", 13, "a x=\"<>&", ""},
        {"<a\tx\n=\r'1'y='2'>", 0 + 16, "a x=1 y=2", ""},
        {"<a x='1' x='2'/>", 16, "a x=2", ""},
        {"<1-.:_b/>", 9, "1-.:_b", ""},
        {"<>t</>", 0, " [\"t\"]", ""},
        {"</a>", 0, "null", "XML Parse Error: Closing tag without an open element [</a>]\n"},
        {"<a/></a>", 4, "a", "XML Parse Error: Closing tag without an open element [</a>]\n"},
        {"<a>\r\n\t<b>x</b>\r\n</a>\r\n", 0, "a [b [\"x\"]]", ""},
        {"<?xml version='1.0'?><a><?pi?><b/></a>trailing<c/>", 0, "a [b]", ""},
        {"<?unterminated", 14, "null", ""},
        {"<a>x<", 5, "a [\"x\" ]", "XML Parse Error: Expected '>' []\n"},
    };
    // Every case gets a fresh root and its own capture, so one case's output or partial tree
    // cannot leak into the next.
    for (const Case& c : cases) {
        XMLElement root;
        CaptureStdout capture;
        int result = parseInto(root, c.text);
        // The input text is streamed after each expectation so a failure names the case.
        EXPECT_EQ(capture.stop(), c.printed) << c.text;
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(describe(root), c.tree) << c.text;
    }
}

// Parsing from memory, loading from a file, and loading the same file with CRLF line ends must all
// give the same tree.
TEST(XMLReader, ParseAndLoadAgree) {
    TempDir dir;
    const char* expected =
        "model version=2 [<! exported > mesh name=body size=3 [material name=skin vertices "
        "[\"0 0 0 1 0 0 0 1 0\"] polygons size=1 [\"0 1 2\"]] layout [node value=say \"hi\" "
        "name=a b [node name=c]]]";
    EXPECT_EQ(describe(XMLElement::parse(ModelText)), expected);
    EXPECT_EQ(describe(XMLElement::load(dir.write("model.lm", ModelText).c_str())), expected);

    std::string crlf;
    // Every "\n" becomes "\r\n", so only the line ends differ from ModelText.
    for (const char* c = ModelText; *c; ++c) crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    EXPECT_EQ(describe(XMLElement::load(dir.write("crlf.lm", crlf).c_str())), expected);

    // A missing file, a null pointer and an empty string each give an empty root and must print
    // nothing.
    CaptureStdout capture;
    EXPECT_EQ(describe(XMLElement::load(dir.file("missing.lm").c_str())), "null");
    EXPECT_EQ(describe(XMLElement::parse(nullptr)), "null");
    EXPECT_EQ(describe(XMLElement::parse("")), "null");
    EXPECT_EQ(capture.stop(), "");
}

// A hostile file cannot nest elements deeply enough to exhaust the stack of recursive walkers.
TEST(XMLReader, NestingDepthIsBounded) {
    // 100000 open tags with no closing tags, far past the nesting limit.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    XMLElement root;
    CaptureStdout capture;
    int result = parseInto(root, deep);
    EXPECT_EQ(capture.stop(),
              "XML Parse Error: Elements nested too deeply [<a><a><a><a><a><a><a><a><a><a><a]\n");
    // 512 elements are kept. Each "<a>" is 3 bytes, so reading stops at 1536, the start of the
    // 513th tag.
    EXPECT_EQ(result, 512 * 3);
    size_t depth = 0;
    // Following first children from root counts 511 steps, so the chain is root plus 511
    // descendants.
    for (const XMLElement* e = &root; !e->children.empty(); e = &e->children[0]) ++depth;
    EXPECT_EQ(depth, 511u);
    // Copying and writing the tree exercise recursion at the full depth. There are 511 elements
    // with a child, each taking an open line and a close line (1022). The leaf and the declaration
    // take one line each, giving 1024 newlines.
    XMLElement copy(root);
    char* written = copy.toString();
    EXPECT_EQ(std::count(written, written + std::strlen(written), '\n'), 2 * 511 + 2);
    std::free(written);
}

// Every prefix of a valid document, and random bytes, read without faults; each prints at most
// one line, and only a whole document closes its root (result 0).
TEST(XMLReader, PrefixesAndNoiseReadSafely) {
    // Tries every cut of ModelText, from empty to whole.
    std::string text = ModelText;
    for (size_t length = 0; length <= text.size(); ++length) {
        std::string prefix = text.substr(0, length);
        XMLElement root;
        CaptureStdout capture;
        int result = parseInto(root, prefix);
        std::string printed = capture.stop();
        // The root counts as closed only once the prefix holds all 8 characters of "</model>".
        bool closed = length >= text.find("</model>") + 8;
        // An unfinished "<!" construct (not yet "<!DOCTYPE" or "<!--") also stops with 0.
        size_t bang = prefix.rfind("<!");
        // Fewer than 4 characters after "<!" cannot yet show whether it is "<!--". A non-comment
        // with fewer than 9 cannot yet hold all of "<!DOCTYPE". For example, a prefix ending in
        // "<!DOC" has 5 characters and is unfinished.
        bool unfinishedBang =
            bang != std::string::npos &&
            (length - bang < 4 || (length - bang < 9 && prefix.compare(bang, 4, "<!--") != 0));
        // Whole documents and the empty prefix must return 0. Any other prefix may return 0 only
        // while a "<!" construct is unfinished.
        if (closed || length == 0) {
            EXPECT_EQ(result, 0) << length;
        } else if (result == 0) {
            EXPECT_TRUE(unfinishedBang) << prefix;
        }
        // The return never points past the text it was given.
        EXPECT_LE(result, int(length));
        // Only parse errors may be printed, so no warnings appear for these prefixes.
        EXPECT_TRUE(printed.empty() || printed.rfind("XML Parse Error: ", 0) == 0) << printed;
        EXPECT_LE(std::count(printed.begin(), printed.end(), '\n'), 1);
    }

    // A fixed seed makes the noise identical on every run.
    lumtar::srand(2024);
    // Markup characters raise the chance of reaching deep parser states. sizeof minus 1 leaves out
    // the terminating zero.
    const char alphabet[] = "<>/!?-='\" \n\tabc&[]";
    for (int round = 0; round < 3000; ++round) {
        std::string noise;
        int length = lumtar::rand() % 64;
        for (int i = 0; i < length; ++i) {
            int r = lumtar::rand();
            // Odd values pick a markup character and even values give an arbitrary byte. That byte
            // may be zero, which ends the text parseBuffer sees early, still within noise.size().
            noise += r & 1 ? alphabet[r % (sizeof alphabet - 1)] : char(r >> 3);
        }
        XMLElement root;
        CaptureStdout capture;
        int result = root.parseBuffer(noise.data());
        capture.stop();
        EXPECT_GE(result, 0);
        EXPECT_LE(result, int(noise.size()));
        // Writing whatever partial tree was read must also work, and its buffer is freed at once.
        std::free(root.toString());
    }
}

TEST(XMLWriter, WritesTheIndentedLayout) {
    XMLElement a("a");
    a.setAttribute("x", "1");
    a.add("b");
    a.add("c").addText("t");
    XMLElement& d = a.add("d");
    d.addText("text");
    // A comment child is made directly by type, since no add call for comments is used here.
    d.children.emplace(int(XMLElement::Comment)).setText(" note ");
    XMLElement& e = d.add("e");
    e.add("f").addText("deep");
    // The expected text shows only this element's child g, indented one level deeper than a's own
    // children, with no tag for reserved itself.
    XMLElement reserved(2);
    reserved.add("g");
    a.add(reserved);

    // A text node written on its own gives just its text after the declaration.
    XMLElement text(int(XMLElement::Text));
    text.setText("loose");
    // A null name and a null attribute value are written as empty. The empty text child makes the
    // writer use an open and close pair, "< v=\"\"></>", instead of "/>".
    XMLElement unnamed;
    unnamed.setAttribute("v", static_cast<const char*>(nullptr));
    unnamed.children.emplace(int(XMLElement::Text));

    struct Case {
        const XMLElement* node;
        const char* text;
    } cases[] = {
        {&a, "<?xml version=\"1.0\"?>\n"
             "<a x=\"1\">\n"
             "\t<b/>\n"
             "\t<c>t</c>\n"
             "\t<d>\n"
             "\t\ttext\n"
             "\t\t<!-- note -->\n"
             "\t\t<e>\n"
             "\t\t\t<f>deep</f>\n"
             "\t\t</e>\n"
             "\t</d>\n"
             "\t\t<g/>\n"
             "</a>\n"},
        {&a.children[0], "<?xml version=\"1.0\"?>\n<b/>\n"},
        {&text, "<?xml version=\"1.0\"?>\nloose\n"},
        {&unnamed, "<?xml version=\"1.0\"?>\n< v=\"\"></>\n"},
    };
    // Every case writes through toString and releases the buffer with std::free.
    for (const Case& c : cases) {
        char* written = c.node->toString();
        EXPECT_EQ(std::string(written), c.text);
        std::free(written);
    }
}

// Values holding quotes and texts holding "<" still give a document that reads back in shape.
TEST(XMLWriter, QuotesAndAnglesReadBack) {
    // Each row gives a value, the quoted form the writer must produce, and what parsing gives
    // back. Double quotes alone switch the value to single quotes. With both kinds present the
    // writer keeps double quotes and writes &quot;, which reading leaves undecoded.
    XMLElement root("root");
    struct Case {
        const char* value;
        const char* written;
        const char* readBack;
    } values[] = {
        {"plain", "\"plain\"", "plain"},
        {"say \"hi\"", "'say \"hi\"'", "say \"hi\""},
        {"it's", "\"it's\"", "it's"},
        {"both ' and \"", "\"both ' and &quot;\"", "both ' and &quot;"},
        {"<tag> & more", "\"<tag> & more\"", "<tag> & more"},
    };
    for (size_t i = 0; i < std::size(values); ++i) root.add("v").setAttribute("value", values[i].value);
    // In text, "<" must be written as &lt; while ">" stays as is.
    root.add("t").addText("a < b > c");
    // A comment containing "-->" must not end early, so the writer turns its ">" into &gt;.
    root.children.emplace(int(XMLElement::Comment)).setText("x --> y");
    root.add("after");

    char* written = root.toString();
    std::string text = written;
    std::free(written);
    for (const Case& c : values)
        EXPECT_NE(text.find(std::string("value=") + c.written), std::string::npos) << text;
    EXPECT_NE(text.find("<t>a &lt; b > c</t>"), std::string::npos) << text;
    EXPECT_NE(text.find("<!--x --&gt; y-->"), std::string::npos) << text;

    CaptureStdout capture;
    XMLElement back = XMLElement::parse(text.c_str());
    EXPECT_EQ(capture.stop(), "");
    // Five "v" elements, then "t", the comment and "after", which is why 3 is added.
    ASSERT_EQ(back.children.size(), std::size(values) + 3);
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_STREQ(back.children[i].attribute("value", ""), values[i].readBack);
    // Reading does not decode entities, so &lt; comes back literally.
    EXPECT_STREQ(back.find("t").getText(), "a &lt; b > c");
    // Finding "after" shows the comment's escaped "-->" did not swallow the elements after it.
    EXPECT_TRUE(back.find("after").isValid());
}

// Trees of elements, attributes and single texts survive writing and reading unchanged.
TEST(XMLWriter, RandomTreesRoundTrip) {
    // Seed 7 keeps the 50 random trees the same on every run.
    lumtar::srand(7);
    auto word = [] {
        // A word is 1 to 8 lowercase letters.
        std::string w;
        for (int i = 1 + lumtar::rand() % 8; i > 0; --i) w += char('a' + lumtar::rand() % 26);
        return w;
    };
    for (int round = 0; round < 50; ++round) {
        XMLElement root("root");
        // Elements that may still receive children. Elements given text are not added, so each
        // text stays the only child of its element.
        std::vector<XMLElement*> nodes{&root};
        for (int i = 0; i < 40; ++i) {
            XMLElement& parent = *nodes[size_t(lumtar::rand()) % nodes.size()];
            if (!parent.children.empty() && parent.children[0].type == XMLElement::Text) continue;
            XMLElement& child = parent.add(word().c_str());
            // Zero to three attributes, with values holding single quotes and "<&>" so the writer
            // has to choose quotes and keep the markup characters.
            for (int k = lumtar::rand() % 4; k > 0; --k)
                child.setAttribute(word().c_str(), (word() + " '" + word() + "' <&>").c_str());
            // One child in three becomes a leaf with text holding double quotes and ">".
            if (lumtar::rand() % 3 == 0)
                child.addText((word() + " \"" + word() + "\" > " + word()).c_str());
            else
                nodes.push_back(&child);
        }
        // The written buffer is freed after parsing, so back must own its strings.
        char* written = root.toString();
        XMLElement back = XMLElement::parse(written);
        std::free(written);
        // Re-inserting keys in slot order may seat colliding keys differently: compare them sorted.
        EXPECT_EQ(describe(back, true), describe(root, true));
    }
}

// Saving over an existing file must replace its contents exactly with toString's output, and
// loading that file must give the same tree.
TEST(XMLWriter, SaveReplacesTheFile) {
    TempDir dir;
    XMLElement root = XMLElement::parse(ModelText);
    std::string path = dir.write("saved.xml", "previous");
    ASSERT_TRUE(root.save(path.c_str()));
    char* expected = root.toString();
    EXPECT_EQ(dir.read("saved.xml"), expected);
    std::free(expected);
    EXPECT_EQ(describe(XMLElement::load(path.c_str())), describe(root));

    // Saving fails into a folder that does not exist and onto a path that is a directory.
    EXPECT_FALSE(root.save(dir.file("no/such/folder/x.xml").c_str()));
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_FALSE(root.save(dir.file("folder").c_str()));
}
