// Native functions, the console's text ring, and the engine types values convert to.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lumtar/core/delegate.h"
#include "lumtar/script/cfunction.h"
#include "lumtar/script/textring.h"
#include "support/capture.h"

using lumtar::test::CaptureStdout;
using namespace script;

namespace {

using Command = CFunction<1, Delegate<void(const char*)>>;

// Collects the text each call passes. A null text is stored as "<null>".
struct Recorder {
    std::vector<std::string> texts;
    // The delegate captures this, so the Recorder must outlive any function holding the delegate.
    Delegate<void(const char*)> delegate() {
        return Delegate<void(const char*)>(
            [this](const char* text) { texts.push_back(text ? text : "<null>"); });
    }
};

// Parses, runs against the given globals and frees the block. Parse errors are not checked here.
void run(const char* text, Variable& globals) {
    Block* block = nullptr;
    parseScript(block, text);
    runScript(block, globals);
    deleteScript(block);
}

} // namespace

// A Command with one parameter hands its argument to the delegate as text. A number arrives as
// null, and only the first of two arguments is passed. The call itself yields null.
TEST(CFunction, ForwardsItsParameterText) {
    Recorder recorder;
    const char* x[] = {"x"};
    Variable globals;
    globals.makeObject();
    // The parameter names given here are what the function shows when printed.
    globals.getOrCreateMember("say").setFunction(new Command(x, recorder.delegate()));
    EXPECT_EQ(globals.getMember("say").toString(1, false, 0, 0), "function(x)");

    run("say(\"hello\") say(5) say() r = say(\"a\", \"b\")", globals);
    // Without an argument the name x is found in an outer scope: the globals hold none yet.
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"hello", "<null>", "<null>", "a"}));
    EXPECT_TRUE(globals.getMember("r").isNull());

    recorder.texts.clear();
    // With a global x now set, the call without an argument picks it up.
    run("x = \"global\" say()", globals);
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"global"}));

    // The console's way: an argument object as the globals of a fresh context.
    Variable arguments;
    arguments.getOrCreateMember("x").setString("rest of line");
    // The arguments object serves as the globals, so x is found there without any call syntax.
    Context context(arguments);
    Variable result;
    globals.getMember("say").getFunction()->evaluate(result, context);
    EXPECT_EQ(recorder.texts.back(), "rest of line");
}

// A ring of three: the fourth line overwrites slot 0, and next() is the slot written after that.
// An empty line is stored as null. lineByAge counts from the oldest kept line, and past the count
// gives null. A ring of size zero keeps nothing.
TEST(TextRing, OverwritesTheOldestLine) {
    TextRing ring(3);
    for (const char* line : {"one", "two", "", "four"}) ring.add(line);
    EXPECT_EQ(ring.count(), 3);
    EXPECT_EQ(ring.next(), 1u);
    EXPECT_STREQ(ring.line(0), "four");
    EXPECT_EQ(ring.line(2), nullptr); // the empty line
    EXPECT_STREQ(ring.lineByAge(0), "two");
    EXPECT_STREQ(ring.lineByAge(2), "four");
    EXPECT_EQ(ring.lineByAge(3), nullptr);

    TextRing empty(0);
    empty.add("dropped");
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.line(0), nullptr);
}

// Missing components become zero: (1, 2) gives x 1, y 2 and z 0, so 1 + 20 + 0 = 21. An object
// converts by its x and y members, giving 34. A plain number fills every component, so 4 × 2.5 =
// 10. A boolean gives zeros.
TEST(Variable, EngineTypes) {
    Variable globals;
    run("v = (1, 2) o = { x = 3 y = 4 } n = 2.5 b = true", globals);
    lumtar::vec3 v = globals.getMember("v").toVec3();
    EXPECT_EQ(v.x + 10 * v.y + 100 * v.z, 21.0f);
    lumtar::vec2 o = globals.getMember("o").toVec2();
    EXPECT_EQ(o.x * 10 + o.y, 34.0f);
    lumtar::vec4 n = globals.getMember("n").toVec4();
    EXPECT_EQ(n.x + n.y + n.z + n.w, 10.0f);
    lumtar::vec3 b = globals.getMember("b").toVec3();
    EXPECT_EQ(b.x + b.y + b.z, 0.0f);

    Variable text;
    text.setText(lumtar::String::format("%d items", 3));
    EXPECT_STREQ(text.getString(), "3 items");
    // An empty String reads back as "" rather than null.
    text.setText(lumtar::String());
    EXPECT_STREQ(text.getString(), "");
}
