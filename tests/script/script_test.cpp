// The parser and evaluator: script texts run into fresh globals, with the exact printed result
// and the exact standard output.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "support/capture.h"
#include "lumtar/script/expression.h"

using lumtar::test::CaptureStdout;
using namespace script;

namespace {

// The result of one script run: its printed globals and everything written to standard output.
struct Outcome {
    std::string globals; // in the saved-state form
    std::string output;
};

// Globals arrive by value, so each call works on its own copy. Capture covers both parsing and
// running, so parse errors appear in output too. The saved-state form prints members ordered by
// name, which is why "w = 4" comes first below.
Outcome run(const std::string& text, Variable globals = Variable()) {
    CaptureStdout capture;
    Block* block = nullptr;
    parseScript(block, text.c_str());
    runScript(block, globals);
    deleteScript(block);
    Outcome result;
    result.output = capture.stop();
    result.globals = globals.toString(8, true, 0, 0);
    return result;
}

// Parses one expression and prints its node form, or "<null>" when nothing was parsed.
std::string parsedText(const char* text) {
    Expression* node = parseExpressionText(text, true);
    std::string out = node ? node->toString() : "<null>";
    delete node;
    return out;
}

} // namespace

TEST(Script, TableOfScripts) {
    struct Case {
        const char* script;
        const char* globals;
        const char* output;
    };
    // Notable rules: "True" is read but "TRUE" is not. Minus and plus group from the left. == and
    // != group from the right, so 1 == (2 != 3) compares 1 with true. A leading ! applies to the
    // rest of the expression: !0 == false is !(0 == false). Object braces are a scope boundary, so
    // o's a stays its own. An object inside an array brackets writes its s to the outer scope.
    // Functions see their callers' variables, and a missing argument is looked up outside.
    const Case cases[] = {
        // literals
        {"a = 1.5 b = -5 c = 0x1F d = #1f e = \"s\" f = 'q' g = True h = false i = (1, 2) j = (1, 2, 3, 4,)",
         "{ a = 1.5 b = -5 c = 0x1f d = 0x1f e = \"s\" f = \"q\" g = true h = false i = (1, 2) j = (1, 2, 3, "
         "4) }",
         ""},
        {"a = (1) b = 1e3 c = 0X1F d = \"a\\nb\\tc\\\\d\\qe\"",
         "{ a = 1 b = 1000 c = 31 d = \"a\nb\tc\\d\\qe\" }", ""},
        {"s = \"x\\\" t = 1", "{ s = \"x\\\" t = 1 }", ""},
        {"a = TRUE", "{ a = null }", ""},
        {"a = -inf b = 2.5e-1", "{ a = -inf b = 0.25 }", ""},
        // statements and separators
        {"x = 1 y = x + 1", "{ x = 1 y = 2 }", ""},
        {"x = 1; y = 2;; // note\n z = 3 /* c */ w = 4", "{ w = 4 x = 1 y = 2 z = 3 }", ""},
        {"a = 1 /* never closed b = 2", "{ a = 1 }", ""},
        // precedence quirks
        {"x = 2 - 3 + 1", "{ x = 0 }", ""},
        {"x = 2 * 3 / 4", "{ x = 1.5 }", ""},
        {"x = 8 - 2 - 1", "{ x = 5 }", ""},
        {"x = 1 - 2 + 3 - 4", "{ x = -2 }", ""}, // (1 - 2) + (3 - 4)
        {"b = 3 x = a = b", "{ a = 3 b = 3 x = 3 }", ""},
        {"c = false x = c ? 1 : 2", "{ c = false x = 2 }", ""},
        {"a = false b = true x = a || b ? 1 : 2", "{ a = false b = true x = 1 }", ""},
        {"x = 1 == 2 != 3", "{ x = true }", ""}, // 1 == (2 != 3)
        {"x = !1 + -1", "{ x = true }", ""},
        {"x = !0 == false", "{ x = false }", ""},
        {"y = 2 x = -y * 3 + 1", "{ x = -5 y = 2 }", ""},
        {"x = - 5", "{ x = -5 }", ""},
        // blocks and boundaries
        {"o = { a = 1 b = a + 1 }", "{ o = { a = 1 b = 2 } }", ""},
        {"a = 5 o = { a = 1 b = a + 1 }", "{ a = 5 o = { a = 1 b = 2 } }", ""},
        {"s = 1 l = [ { s = 2 t = 3 } ]", "{ l = [{ t = 3 }] s = 2 }", ""},
        {"a = 1 o = { b = a }", "{ a = 1 o = { b = 1 } }", ""},
        // arrays, indexes and paths
        {"l = [1, \"a\", [2], { k = 1 }]", "{ l = [1, \"a\", [2], { k = 1 }] }", ""},
        {"l = [1, 2, 3] x = l[1] y = l[5] z = l.y", "{ l = [1, 2, 3] x = 2 y = null z = 2 }", ""},
        {"l = 1 l[]= 2 n[]= 7 o = { a = 1 } o[] = 3", "{ l = [1, 2] n = [7] o = { a = 1 } }", ""},
        {"a.b.c = 1 a.b.d = 2", "{ a = { b = { c = 1 d = 2 } } }", ""},
        {"m[\"k\"] = 1 m[2] = 3 l[1] = 4", "{ l = [null, 4] m = { 2 = 3 k = 1 } }", ""},
        {"o = { p = { q = 5 } } r = o[\"p.q\"] s = o.p.q", "{ o = { p = { q = 5 } } r = 5 s = 5 }", ""},
        {"v = (1, 2) v.x = 5 w = v", "{ v = (5, 2) w = (5, 2) }", ""},
        {"x = 1 x.y = 2", "{ x = { y = 2 } }", ""},
        // functions with dynamic scoping
        {"f = function(a) { b = a * 2 return b } r = f(3)", "{ f = function(a) r = 6 }", ""},
        {"b = 0 f = function(a) { b = a * 2 return b } r = f(3)", "{ b = 6 f = function(a) r = 6 }", ""},
        {"g = function() { return v } h = function(v) { return g() } r = h(7)",
         "{ g = function() h = function(v) r = 7 }", ""},
        {"f = function(a) { return a } r = f(1, q())", "{ f = function(a) r = 1 }", ""},
        {"f = function(a, b) { return b } b = 4 r = f(1)", "{ b = 4 f = function(a, b) r = 4 }", ""},
        {"f = function() { x = 1 break x = 2 } r = f()", "{ f = function() r = null }", ""},
        {"f = function() { return 1 2 } r = f()", "{ f = function() r = 1 }", ""},
        {"f = function() { continue } r = f() s = 1", "{ f = function() r = null s = 1 }", ""},
        {"h = function() { halt } h() z = 1", "{ h = function() }", ""},
        {"f = function() { return 1 } x = true ? 1 : f() y = f", "{ f = function() x = 1 y = function() }",
         ""},
        {"t = 0 f = function() { t = 1 } x = true ? 1 : f()", "{ f = function() t = 0 x = 1 }", ""},
        {"n = 5 r = n(1)", "{ n = 5 r = null }", "Error: n is not a function\n"},
        {"r = q.w()", "{ r = null }", "Error: q.w is not a function\n"},
        {"f = function(a) { return a } r = f([1, 2])", "{ f = function(a) r = [1, 2] }", ""},
        {"f = function(x) { return x } o = { a = 1 } r = o.f(2)",
         "{ f = function(x) o = { a = 1 } r = null }", "Error: o.f is not a function\n"},
        // a call after a member access calls the member's name and gives the value before the "."
        {"t = 0 f = function(x) { t = x return x } o = { a = 1 } r = o[\"a\"].f(2)",
         "{ f = function(x) o = { a = 1 } r = 1 t = 2 }", ""},
        // parse errors keep the statements before
        {"a = 1\nb = (2 + \nc = 3", "{ a = 1 }", "Error: Unexpected '=' on line 2\nError: - on line 1\n"},
        {"a = 1 b = (a, b)", "{ a = 1 }", "Error: Missing ')' on line 0\n"},
        // a group after an operand replaces it, and only an operator may follow the group
        {"a = 1 (b) = 2", "{}", "Error: Unexpected '=' on line 0\n"},
        {"x = 5 (3) y = 1 (2) + 3 (4) * 2", "{ x = 3 y = 10 }", ""},
        {"a = 1 b + c = 2", "{ a = 1 }", "Error: Unexpected '=' on line 0\n"},
        {"a = 1\n\nb = {\n c = 1", "{ a = 1 b = null }",
         "Error: Missing '}' on line 3\nError: Missing '}' on line 3\n"},
        {"a = 1 [2] b = 1", "{ a = 1 }", ""},
        {"a = 1 b = ? 1 : 2", "{ a = 1 }", "Error: Unexpected ? on line 0\n"},
        {"a = 1 b = c ? 1 2", "{ a = 1 }", "Error: Expected a ':' on line 0\n"},
        {"a = 1 b = [1 2]", "{ a = 1 }", "Error: Expected ] on line 0\n"},
        {"a = 1 b = x[]", "{ a = 1 }", "Error: Invalid subtext on line 0\n"},
        {"a = 1 b = x[1", "{ a = 1 }", "Error: Expected ']' on line 0\n"},
        {"a = 1 b = f(1, *)", "{ a = 1 }", "Error: Unexpected operator on line 0\nError: - on line 0\n"},
        {"f = function(a) { return a } b = f(1 + )", "{ b = 1 f = function(a) }", ""},
        {"a = 1 b = x.", "{ a = 1 b = null }", ""},
        {"a = 1 b = f(1).", "{ a = 1 }", "Error: Expected variable name on line 0\n"},
        {"a = 1 b = \"unterminated", "{ a = 1 b = null }", ""},
        {"a = 1 b = * 2", "{ a = 1 }", "Error: Unexpected operator on line 0\n"},
        {"a = 1 f = function\n(a) { }", "{ a = 1 f = 1 }", "Error: Function expects parameter list\n"},
        {"f = function(1) { }", "{ f = 1 }", "Error: Expected parameter name\n"},
        {"f = function(a b) { }", "{}", "Error: Expected ')'\nError: Missing ')' on line 0\n"},
        {"f = function(a) 1", "{ f = null }", "Error: Expected block\n"},
        {"f = function(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s) { }",
         "{ f = function(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s) }", ""},
        {"f = function(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t) { }", "{}",
         "Error: unction has too many argumentsError: Missing ')' on line 0\n"},
        // halting and sealed values
        {"a = 1 { b = 2 }", "{ a = 1 }", ""},
        {"a = b = c", "{ a = null b = null }", ""},
        // an operand is read before the other side can change it; a tree of arithmetic with a leaf
        // that is not a float follows the general rules throughout
        {"x = 1 y = x + (x = 5) s = \"ab\" s = s + s + s", "{ s = \"ababab\" x = 5 y = 6 }", ""},
        {"a = 1 b = \"x\" c = a * 2 + b d = 3 - a / 2 * (true + 1)", "{ a = 1 b = \"x\" c = \"2x\" d = 2 }",
         ""},
        // a statement's value is thrown away, but not the values inside it
        {"t = 0; (t = true) ? 1 : f() v = (w = 3) + 1", "{ t = true v = 4 w = 3 }", ""},
        {"f = function(a) { b = (a = 2) * a return b } r = f(1)", "{ f = function(a) r = 4 }", ""},
    };
    // The trace names the failing script, since cases carry no names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Outcome result = run(c.script);
        EXPECT_EQ(result.globals, c.globals);
        EXPECT_EQ(result.output, c.output);
    }
}

// Node forms drop spaces and keep the source's parentheses. A conditional prints inside two pairs
// of parentheses, an object prints as "({" with newlines, and a function shows only its
// parameters. An append prints as "l[] =".
TEST(Script, NodeTexts) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"a = b + c * 2", "a=b+c*2"},
        {"x = (b + c) * 2", "x=(b+c)*2"},
        {"!a", "!a"},
        {"x = -5", "x=-5"},
        {"x = -y", "x=-y"},
        {"x = c ? 1 : 2", "x=((c ? 1 : 2))"},
        {"a.b[1] = f(1, \"s\")", "a.b[1]=f(1,\"s\")"},
        {"l[]= 3", "l[] =3"},
        {"o = { a = 1 }", "o=({\na=1\n})"},
        {"f = function(a) { return a }", "f=function(a)"},
        {"x = 2 - 3 + 1", "x=2-3+1"},
        {"x = 2 - (3 + 1)", "x=2-(3+1)"},
        {"x = a.b.c(1)", "x=a.b.c(1)"},
        {"x = y.z", "x=y.z"},
        {"x = f(a).b", "x=f(a).b"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsedText(c.text), c.expected) << c.text;
}

// On a sealed object an existing member can be changed and a direct new member added. A path
// needing an unseen middle member (config.c) is refused with an error, and nothing of it is
// created.
TEST(Script, SealedPathsAndCalls) {
    Variable globals;
    globals.makeObject();
    Variable& config = globals.getOrCreateMember("config");
    config.getOrCreateMember("a").setInt(1);
    config.setSealed(true);
    Outcome result = run("config.a = 2 config.b = 3 config.c.d = 4", globals);
    EXPECT_EQ(result.globals, "{ config = { a = 2 b = 3 } }");
    EXPECT_EQ(result.output, "Error: Cannot implicitly create variable: config.c.d\n");

    CaptureStdout capture;
    Variable none = Variable::null();
    Block* block = nullptr;
    parseScript(block, "a = 1");
    // Both calls answer false. The captured text below holds one message, without a newline.
    EXPECT_FALSE(runScript(block, Variable::null()));
    EXPECT_FALSE(runScript(nullptr, globals));
    deleteScript(block);
    EXPECT_EQ(capture.stop(), "Script Error: Invalid context");
    // Given null text, parseScript fails and sets the block to null.
    EXPECT_FALSE(parseScript(block, nullptr));
    EXPECT_EQ(block, nullptr);
}

// assignText builds the path a.b in the globals. pushScope with true makes a boundary scope, so
// assignLocal puts a fresh a there instead of touching the global a. Name lookup then finds the
// inner a first until the scope is popped.
TEST(Script, ContextOperations) {
    Variable globals;
    globals.makeObject();
    Context context(globals);
    context.assignText("a.b", Variable::fromInt(3));
    EXPECT_EQ(context.lookupText("a.b").asInt(), 3);
    Variable scope;
    scope.makeObject();
    ASSERT_TRUE(context.pushScope(scope, true));
    context.assignLocal(VariableName::intern("a"), Variable::fromInt(9));
    EXPECT_EQ(scope.getMember("a").asInt(), 9); // a boundary scope gets its own a
    EXPECT_EQ(globals.toString(8, true, 0, 0), "{ a = { b = 3 } }");
    EXPECT_EQ(context.lookupName(VariableName("a")).asInt(), 9);
    context.popScope();
    EXPECT_EQ(context.lookupName(VariableName("a.b")).asInt(), 3);

    Expression* node = parseExpressionText("m[2] = 5", true);
    ASSERT_NE(node, nullptr);
    // The name of m[2] has two parts, the second being the index 2 as a number.
    VariableName name = Expression::getVariableName(node, context);
    ASSERT_EQ(name.size(), 2u);
    EXPECT_EQ(name[1], 2);
    EXPECT_FALSE(Expression::hasNoAssignment(node));
    delete node;
    node = parseExpressionText("a.b + 1", true);
    EXPECT_TRUE(Expression::hasNoAssignment(node));
    delete node;

    // Builds a function from body text and parameter names. It reads x from whatever scope is
    // innermost when evaluated, here the one pushed just below. Empty text builds nothing.
    Function* doubled = makeFunction("x * 2", 1, std::array<const char*, 1>{"x"}.data());
    Variable holder;
    holder.setFunction(doubled);
    Variable argument = Variable::fromFloat(4);
    context.pushScope(Variable(), false);
    // depth() indexes the innermost scope, the one just pushed.
    context.scope(context.depth()).getOrCreateMember("x").assign(argument);
    Variable result;
    doubled->evaluate(result, context);
    EXPECT_EQ(result.asFloat(), 8.0f);
    EXPECT_EQ(makeFunction("", 0, nullptr), nullptr);
}

// Each fixture must run silently, then survive being written back as "name = value" lines and run
// again with the same printed globals. The last check pins the exact form: members sorted, 'imp'
// printed with double quotes, and 0x00ff00 printed as 0xff00.
TEST(Script, FixturesRoundTrip) {
    const char* creatures = R"(// creature definitions
creatures = {
    goblin = { model = "models/goblin.lm" material = "goblin" element = "earth" speed = 2.5 }
    imp = { model = "models/imp.lm" material = 'imp' element = "fire" speed = 4 flying = true }
    wisp = { model = "models/wisp.lm" material = "wisp" element = "air" speed = 6.25 size = (0.5, 0.5, 1) }
}
settings = { difficulty = 2 colours = [0xff0000, 0x00ff00] names = ["a", "b"] spawn = { rate = 0.1 } }
)";
    const char* state =
        R"(player = { position = (1, 2, 3) health = 100 name = "Hero" inventory = ["sword", "potion"] }
characters = [{ kind = "goblin" hp = 3 }, { kind = "imp" hp = 1.5 }]
spawners = { north = { active = true next = 12.75 } }
arenas = []
volume = 0.8
)";
    for (const char* fixture : {creatures, state}) {
        Outcome first = run(fixture);
        EXPECT_EQ(first.output, "");
        // Written back as the state file writes values, then read and written again.
        std::string written;
        Variable globals;
        {
            Block* block = nullptr;
            parseScript(block, fixture);
            runScript(block, globals);
            deleteScript(block);
        }
        // Iterating the globals yields each key and member. getText gives the key back as its
        // name.
        for (auto [key, member] : globals)
            written +=
                std::string(VariableName::getText(key)) + " = " + member.toString(8, true, 0, 0) + "\n";
        Outcome second = run(written);
        EXPECT_EQ(second.output, "");
        EXPECT_EQ(second.globals, first.globals);
    }
    Outcome creaturesRun = run(creatures);
    EXPECT_EQ(
        creaturesRun.globals,
        "{ creatures = { goblin = { element = \"earth\" material = \"goblin\" model = \"models/goblin.lm\" "
        "speed = 2.5 } imp = { element = \"fire\" flying = true material = \"imp\" model = \"models/imp.lm\" "
        "speed = 4 } wisp = { element = \"air\" material = \"wisp\" model = \"models/wisp.lm\" size = (0.5, "
        "0.5, 1) speed = 6.25 } } settings = { colours = [0xff0000, 0xff00] difficulty = 2 names = [\"a\", "
        "\"b\"] spawn = { rate = 0.1 } } }");
}

// Each hostile script must end with an error rather than a crash. Depth and length limits stop
// nesting and long chains. A recursion limit stops runaway calls. Out-of-range indexes are
// refused, with 1e12 reported as 2147483647. Size limits stop growing strings and arrays. A null
// globals entry means the globals are not compared.
TEST(Script, HostileScriptsDoNotCrash) {
    struct Case {
        const char* name;
        std::string script;
        const char* globals;
        const char* outputStart;
    };
    // Builds a script piece by piece, count times over.
    auto repeat = [](const char* piece, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += piece;
        return text;
    };
    const Case cases[] = {
        {"parentheses", "a = 1 b = " + repeat("(", 100000) + "1", "{ a = 1 }",
         "Error: Nesting too deep on line 0\n"},
        {"brackets", "a = 1 b = " + repeat("[", 100000), "{ a = 1 }", "Error: Nesting too deep on line 0\n"},
        {"braces", "a = 1 b = " + repeat("{", 100000), "{ a = 1 b = null }",
         "Error: Nesting too deep on line 0\n"},
        {"indexes", "a = 1 b = x" + repeat("[x", 100000), "{ a = 1 }", "Error: Nesting too deep on line 0\n"},
        {"sum chain", "a = 1 b = 1" + repeat("+1", 100000), "{ a = 1 }",
         "Error: Expression too complex on line 0\n"},
        {"assignment chain", "a = 1 " + repeat("b=", 100000) + "1", "{ a = 1 }",
         "Error: Expression too complex on line 0\n"},
        {"recursion", "f = function(n) { return f(n) } r = f(1) s = 2", "{ f = function(n) r = null s = 2 }",
         "Error: Too many nested scopes\n"},
        {"nested blocks", "a = " + repeat("{ b = ", 20) + "1" + repeat(" }", 20), nullptr,
         "Error: Too many nested scopes\n"},
        {"index changes the object", "o = { a = 1 } o[o.b = 2 o.c = 3 o.d = 4 \"k\"] = 5", nullptr, ""},
        {"negative index", "l = [1] l[-1] = 2 l[-1 - 0] = 3", "{ l = [1] }",
         "Script Error: Array index -1 is out of range\n"},
        {"huge index", "l = [1] l[1e12] = 2", "{ l = [1] }",
         "Script Error: Array index 2147483647 is out of range\n"},
        {"doubling", "s = \"ab\" " + repeat("s = s + s ", 30), nullptr, "Script Error: String of "},
        {"repetition", "l = [0] " + repeat("l = l * 4 ", 20), nullptr, "Script Error: Array size "},
        {"unterminated comment", "a = 1 /* b = 2", "{ a = 1 }", ""},
        {"unterminated string", "a = 'x", "{ a = null }", ""},
        {"lone brace", "a = 1 {", "{ a = 1 }", "Error: Missing '}' on line 0\n"},
        {"integer division by zero", "a = 0x8 / 0x0", "{ a = 0 }", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome result = run(c.script);
        if (c.globals) {
            EXPECT_EQ(result.globals, c.globals);
        }
        // rfind with position 0 is a starts-with test, so only the start of long output is fixed.
        // A failure shows its first 200 characters.
        EXPECT_EQ(result.output.rfind(c.outputStart, 0), 0u) << result.output.substr(0, 200);
    }
}

// A block that fails is read once: the statement after it, which starts at its "{", fails at
// once with the same message instead of reading the block again at every enclosing level.
TEST(Script, UnclosedNestingIsReadOnce) {
    std::string twice;
    // Three unclosed levels give two messages each.
    for (int i = 0; i < 6; ++i) twice += "Error: Missing '}' on line 0\n";
    Outcome three = run("a = 1 j={j={j={");
    ASSERT_EQ(three.output, twice);
    EXPECT_EQ(three.globals, "{ a = 1 j = null }");

    auto repeat = [](const char* piece, int count) {
        std::string text = "a = 1;\n";
        for (int i = 0; i < count; ++i) text += piece;
        return text;
    };
    auto lines = [](const std::string& output) { return std::count(output.begin(), output.end(), '\n'); };
    // Before, each level of this one tripled the work and the messages.
    ASSERT_LE(lines(run(repeat("o={a=1 j={", 8)).output), 4 * 8);

    // Each piece opens nesting that never closes. Repeated 500 times, each must stay quick, keep
    // the statement before it, and print at most four lines per allowed nesting level.
    const char* pieces[] = {"j={", "j[]={", "c=b={", "o={a=1 j={",   "f=function(){j={", "(", "x=(", "[",
                            "x=[", "x[",    "f(",    "function() {", "x=function() {",   "{", "j={("};
    for (const char* piece : pieces) {
        SCOPED_TRACE(piece);
        auto begin = std::chrono::steady_clock::now();
        Outcome result = run(repeat(piece, 500));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_LT(seconds, 0.25);
        EXPECT_EQ(result.globals.rfind("{ a = 1", 0), 0u) << result.globals;
        EXPECT_LE(lines(result.output), 4 * MaxParseNesting);
    }
}

// Repeating an empty array gives an empty array at once, however large the count.
TEST(Script, RepeatingAnEmptyArrayTakesNoTime) {
    auto begin = std::chrono::steady_clock::now();
    // A count of zero empties even an array that is not empty.
    Outcome result = run("l = [] * 2147483647 m = [[]] * 0");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(result.globals, "{ l = [] m = [] }");
    EXPECT_LT(seconds, 0.25);
}

// A whole script tells where it could not be read: the line of the first error reported, else of
// where reading stopped short of the end, as an editor numbers it; -1 when every byte was read.
TEST(Script, ParseScriptTellsTheLineWhereReadingStopped) {
    const struct {
        const char* script;
        int line;
    } cases[] = {
        {"x = 1\ny = 2 // the end\n", -1},
        {"x = 1\n/* closed */ y = 2\n\n", -1},
        {"x = 1\ny = (1, 2\nz = 3\n", 2},                  // a group never closed
        {"x = 1\ny = { a = 1\nz = 3\n", 4},                // the brace is missed at the end
        {"x = 1\ny = 2\n[1, 2]\nz = 3\n", 3},              // an array cannot start a statement: no message
        {"x = 1\n) y = 2\n", 2},                           // a stray parenthesis ends the script
        {"p = { pos = (5, 1.6, 12) look = (5, 1.6, 1", 1}, // a save cut short
        {"\nx = (1, 2\n", 2},                              // a blank first line counts
        {"\n\n) y = 2\n", 3},
    };
    for (const auto& c : cases) {
        CaptureStdout quiet;
        Block* block = nullptr;
        // -2 shows whether parseScript set the line at all. It answers true even when reading
        // stopped short.
        int line = -2;
        EXPECT_TRUE(parseScript(block, c.script, &line));
        EXPECT_EQ(line, c.line) << c.script;
        deleteScript(block);
    }
}

// Calls nest only 14 deep but may branch: six functions each calling the one below fifty times
// would run 50^6 calls. A run given a limit of steps stops when it is used up, says so once, and
// answers false; a run within its limit is as without one.
TEST(Script, ARunStopsWhenItsStepsAreUsedUp) {
    // f0 only sets n. Each higher fN calls the one below 50 times, so f6 would take 50^6 calls.
    std::string calls = "f0 = function() { n = 1 }\n";
    for (int level = 1; level <= 6; ++level) {
        calls += "f" + std::to_string(level) + " = function() {";
        for (int i = 0; i < 50; ++i) calls += " f" + std::to_string(level - 1) + "()";
        calls += " }\n";
    }
    const struct {
        std::string script;
        int64_t steps;
        bool finished;
        const char* output;
    } cases[] = {
        {"x = 1 y = x + 1", 100, true, ""},
        {"x = 1 y = x + 1", -1, true, ""},
        {calls + "f6() z = 1", 100000, false, "Error: Script ran too long\n"},
    };
    for (const auto& c : cases) {
        CaptureStdout capture;
        Block* block = nullptr;
        parseScript(block, c.script.c_str());
        Variable globals;
        // A limit of -1 runs without limit, as the second case shows.
        EXPECT_EQ(runScript(block, globals, c.steps), c.finished) << c.script;
        deleteScript(block);
        EXPECT_EQ(capture.stop(), c.output);
        // A missing member reads as 0, so y is 2 only in runs that finished. z follows f6() and is
        // never reached when the steps run out.
        EXPECT_EQ(globals.getMember("y").asInt(), c.finished ? 2 : 0);
        EXPECT_FALSE(globals.hasMember("z"));
    }
}

// Arithmetic over floats is worked out without the general rules, but takes the same steps: a
// script finishes with exactly the same smallest limit whether its leaves are floats or not.
TEST(Script, FloatArithmeticTakesTheStepsOfTheGeneralRules) {
    const struct {
        const char* floats;
        const char* mixed; // the same script with a leaf that is not a float
    } cases[] = {
        {"a = 1.5 b = 2.5 x = (a * b + a) * (b - a / b)", "a = 1.5 b = 0x2 x = (a * b + a) * (b - a / b)"},
        {"f = function(a, b) { return (a * b + 1) / (a - b) } x = f(1.5, 2.5)",
         "f = function(a, b) { return (a * b + 1) / (a - b) } x = f(1.5, 0x2)"},
    };
    // Raises the limit from 1 until a run finishes, giving up just past 1000. The block is parsed
    // once and rerun each time, with fresh globals and quiet output.
    auto smallestLimit = [](const char* script) {
        Block* block = nullptr;
        parseScript(block, script);
        int64_t limit = 1;
        for (;; ++limit) {
            CaptureStdout quiet;
            Variable globals;
            if (runScript(block, globals, limit) || limit > 1000) break;
        }
        deleteScript(block);
        return limit;
    };
    for (const auto& c : cases) {
        const int64_t floats = smallestLimit(c.floats);
        EXPECT_LE(floats, 1000) << c.floats;
        // Equal smallest limits show that all-float arithmetic is charged the same steps as the
        // general rules.
        EXPECT_EQ(floats, smallestLimit(c.mixed)) << c.floats;
    }
}
