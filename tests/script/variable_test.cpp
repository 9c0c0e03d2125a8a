// Names, values, their readings, the operators and the text form.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "support/capture.h"
#include "lumtar/script/expression.h"
#include "lumtar/script/variable.h"

using lumtar::test::CaptureStdout;
using namespace script;

namespace {

// A value from script text, e.g. "[1, (2, 3)]", read through the parser and evaluator.
Variable value(const char* text) {
    // The text is prefixed with "v = " so it parses as an assignment. runScript executes it
    // against an empty globals object, which then holds the result as member v. The parse tree is
    // deleted before that member is returned.
    Block* block = nullptr;
    std::string source = std::string("v = ") + text;
    parseScript(block, source.c_str());
    Variable globals;
    runScript(block, globals);
    deleteScript(block);
    return globals.getMember("v");
}

// saved uses depth 8, quoted strings and 0 levels. Later tests show this gives single-line text,
// so two values compare as plain strings, e.g. "{ a = 1 b = 2 }".
std::string saved(const Variable& v) { return v.toString(8, true, 0, 0); }

} // namespace

// The checks below show that x, y, z and w exist before any test interns a name, with ids 0, 1, 2
// and 3.
TEST(VariableName, TableAndPaths) {
    EXPECT_EQ(VariableName::findId("x"), 0);
    EXPECT_EQ(VariableName::findId("y"), 1);
    EXPECT_EQ(VariableName::findId("w"), 3);
    EXPECT_STREQ(VariableName::getText(2), "z");

    // intern gives a new name the id equal to the count before it was added. A repeat of the same
    // text returns that id and leaves the count unchanged.
    unsigned before = VariableName::count();
    int id = VariableName::intern("nameTableTwice");
    EXPECT_EQ(VariableName::intern("nameTableTwice"), id);
    EXPECT_EQ(VariableName::count(), before + 1);
    EXPECT_EQ(id, int(before));

    // findId only looks a name up: a miss returns -1 and the count stays at before + 1.
    EXPECT_EQ(VariableName::findId("neverInternedAnywhere"), -1);
    EXPECT_EQ(VariableName::count(), before + 1);
    // Ids past the end, including unsigned(-1), read as "" rather than failing.
    EXPECT_STREQ(VariableName::getText(unsigned(-1)), "");
    EXPECT_STREQ(VariableName::getText(VariableName::count()), "");

    // The empty part between the two dots is dropped, so "a..b" yields exactly two ids.
    VariableName ab("a..b");
    ASSERT_EQ(ab.size(), 2u);
    EXPECT_EQ(ab[0], VariableName::findId("a"));
    EXPECT_EQ(ab[1], VariableName::findId("b"));
    // Empty text and a null pointer both yield a name with no parts, which is not valid.
    EXPECT_FALSE(VariableName("").isValid());
    EXPECT_FALSE(VariableName(nullptr).isValid());
    EXPECT_EQ(VariableName("a.b.c").toString(), "a.b.c");
    EXPECT_EQ(VariableName().toString(), "");
    // With text, the appended part becomes a single id even when it contains dots. With a
    // VariableName, it is already split into parts.
    EXPECT_EQ(VariableName(VariableName("a"), "b.c").size(), 2u); // a part is not split
    EXPECT_EQ(VariableName(VariableName("a"), VariableName("b.c")).toString(), "a.b.c");
    // The id 3 is w, per the findId check above, so the result reads "w.q".
    EXPECT_EQ(VariableName(3, VariableName("q")).toString(), "w.q");

    // A name equals an int only while it has exactly one part with that id. After the second
    // append it has two parts and no longer compares equal.
    VariableName five;
    five.append(5);
    EXPECT_TRUE(five == 5);
    EXPECT_TRUE(5 == five);
    five.append(5);
    EXPECT_FALSE(five == 5);

    // A first part far longer than any fixed buffer.
    std::string longName(600, 'n');
    std::string dotted = longName + ".rest";
    const char* rest = nullptr;
    // firstId returns the id of the text before the first dot and points rest at that dot. The
    // 600-character part comes back whole from getText, so it is not cut to a fixed length.
    int longId = VariableName::firstId(dotted.c_str(), &rest, true);
    EXPECT_STREQ(VariableName::getText(unsigned(longId)), longName.c_str());
    EXPECT_STREQ(rest, ".rest");
    // With no dot in the text, rest is left at the end of the string.
    VariableName::firstId("single", &rest, false);
    EXPECT_STREQ(rest, "");
}

// Each case lists the expected asBool, toBool, asInt, asUnsigned and asFloat readings for one kind
// of value. Vectors read through their first component: (4.5, 1, 1) gives 4 as int, and (0, 5) is
// false. Non-empty strings read as 1 whatever their text. Floats truncate toward zero and saturate
// at the int range: -1.5 gives -1, and as unsigned that -1 wraps to 4294967295. NaN reads as 0.
// 0xffffffff reads as int -1, and as float it rounds to 4294967296.
TEST(Variable, ReadingsOfEveryType) {
    struct Case {
        const char* name;
        std::function<Variable()> make;
        bool asBool, toBool;
        int32_t asInt;
        uint32_t asUnsigned;
        float asFloat;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"null", [] { return Variable(); }, false, false, 0, 0, 0},
        {"object", [] { return value("{ a = 1 }"); }, false, true, 0, 0, 0},
        {"empty array", [] { return value("[]"); }, false, true, 0, 0, 0},
        {"true", [] { return Variable::fromBool(true); }, true, true, 1, 1, 1},
        {"int -7", [] { return Variable::fromInt(-7); }, true, true, -7, 4294967289u, -7},
        {"hex max", [] { return Variable::fromUnsigned(0xffffffffu); }, true, true, -1, 0xffffffffu,
         4294967296.0f},
        {"float -1.5", [] { return Variable::fromFloat(-1.5f); }, true, true, -1, 4294967295u, -1.5f},
        {"float 2.9", [] { return Variable::fromFloat(2.9f); }, true, true, 2, 2, 2.9f},
        {"float NaN", [=] { return Variable::fromFloat(nan); }, true, true, 0, 0, nan},
        {"float 1e20", [] { return Variable::fromFloat(1e20f); }, true, true, INT32_MAX, 0xffffffffu, 1e20f},
        {"float -1e20", [] { return Variable::fromFloat(-1e20f); }, true, true, INT32_MIN, 0, -1e20f},
        {"double 3e9", [] { return Variable::fromDouble(3e9); }, true, true, INT32_MAX, 3000000000u, 3e9f},
        {"vec2 (0, 5)", [] { return value("(0, 5)"); }, false, true, 0, 0, 0},
        {"vec3 (4.5, 1, 1)", [] { return value("(4.5, 1, 1)"); }, true, true, 4, 4, 4.5f},
        {"string 12", [] { return Variable::fromString("12"); }, true, true, 1, 1, 1},
        {"string 0", [] { return Variable::fromString("0"); }, true, true, 1, 1, 1},
        {"empty string", [] { return Variable::fromString(""); }, false, false, 0, 0, 0},
        {"function", [] { return value("function(a) { return a }"); }, false, false, 0, 0, 0},
    };
    // SCOPED_TRACE adds the case name to any failure message from the loop body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variable v = c.make();
        EXPECT_EQ(v.asBool(), c.asBool);
        EXPECT_EQ(v.toBool(), c.toBool);
        EXPECT_EQ(v.asInt(), c.asInt);
        EXPECT_EQ(v.asUnsigned(), c.asUnsigned);
        // NaN never compares equal to itself, so that case is checked with isnan.
        if (std::isnan(c.asFloat))
            EXPECT_TRUE(std::isnan(v.asFloat()));
        else
            EXPECT_FLOAT_EQ(v.asFloat(), c.asFloat);
    }

    // A scalar float fills every slot: 3 × 2.5 = 7.5. A bool fills none with 1, so the sum is 0
    // although asFloat(true) is 1.
    float out[3];
    Variable::fromFloat(2.5f).toFloats(out, 3);
    EXPECT_EQ(out[0] + out[1] + out[2], 7.5f);
    Variable::fromBool(true).toFloats(out, 3);
    EXPECT_EQ(out[0] + out[1] + out[2], 0.0f);
    // The weighted sum 1·100 + 2·10 + 0 = 120 shows that x and y fill the first two slots in order
    // and the missing z gives 0.
    value("{ x = 1 y = 2 }").toFloats(out, 3);
    EXPECT_EQ(out[0] * 100 + out[1] * 10 + out[2], 120.0f);
}

TEST(Variable, TypeChangesAndStaticNull) {
    Variable v;
    EXPECT_TRUE(v.isNull());
    // On a null value, setType(Vec3) creates three null members keyed 0, 1 and 2.
    ASSERT_TRUE(v.setType(Type::Vec3));
    EXPECT_EQ(v.size(), 3u);
    std::vector<unsigned> keys;
    for (auto [key, member] : v) {
        keys.push_back(key);
        EXPECT_TRUE(member.isNull());
    }
    EXPECT_EQ(keys, (std::vector<unsigned>{0, 1, 2}));

    Variable ro = Variable::fromFloat(3);
    // A read-only value still accepts setType to its own type, but refuses a type change. The
    // setInt and assign that follow are ignored, so it still prints 3.
    ro.setReadOnly();
    EXPECT_TRUE(ro.setType(Type::Float));
    EXPECT_FALSE(ro.setType(Type::String));
    ro.setInt(9);
    ro.assign(Variable::fromString("x"));
    EXPECT_EQ(saved(ro), "3");

    Variable object = value("{ a = 1 }");
    // getElement with an interned id looks up the member of that name. A miss returns the shared
    // static null rather than adding a member.
    Variable& missing = object.getElement(unsigned(VariableName::intern("missingMember")));
    EXPECT_TRUE(missing.isStaticNull());
    // These writes reach the shared static null. The checks after them confirm it stays null, so
    // no caller can change it.
    missing.setInt(4);
    missing.assign(object);
    missing.getOrCreateMember("q").setInt(1);
    EXPECT_TRUE(Variable::null().isNull());
    EXPECT_TRUE(object.getMember("missingMember").isStaticNull());

    // Adding a member to a vector makes it an object holding only that member.
    Variable vector = value("(1, 2)");
    // The vector's x and y are dropped, and only the new member is printed.
    vector.getOrCreateMember("extra").setFloat(5);
    EXPECT_EQ(saved(vector), "{ extra = 5 }");
}

TEST(Variable, SharingCopyingAndRemoval) {
    Variable b = value("{ a = 1 }");
    Variable a;
    // assign makes an object share its body: a member added through a shows in b, and both hold
    // the body, so refCount is 2.
    a.assign(b);
    a.getOrCreateMember("added").setInt(2);
    EXPECT_TRUE(b.hasMember("added"));
    EXPECT_EQ(b.refCount(), 2);

    Variable v2 = value("(1, 2)");
    Variable c;
    // Vectors are copied by value, so writing c.x leaves v2 unchanged.
    c.assign(v2);
    c.getMember("x").setFloat(9);
    EXPECT_EQ(saved(v2), "(1, 2)");
    EXPECT_EQ(saved(c), "(9, 2)");

    Variable v3 = value("(1, 2, 3)");
    // Assigning a Vec2 to a Vec3 takes the source type, not the target's.
    v3.assign(value("(4, 5)"));
    EXPECT_EQ(v3.type(), Type::Vec2);

    Variable s = Variable::fromString("text");
    Variable t(s);
    // Changing the copy's string leaves the original's text unchanged.
    t.setString("other");
    EXPECT_STREQ(s.getString(), "text");

    Variable three = value("{ a = 1 b = 2 c = 3 }");
    // Removing a changes the order of the remaining members: b and c come back as "cb", not in
    // source order.
    three.removeMember("a");
    std::string order;
    for (auto [key, member] : three) order += VariableName::getText(key);
    EXPECT_EQ(order, "cb");

    Variable deep = value("{ inner = { q = 1 } list = [{ r = 2 }] }");
    // Depth 8 copies nested objects and arrays too, so writing into the copy leaves deep
    // untouched. Depth 0 copies nothing and shares the same body.
    Variable copied = Variable::copy(deep, 8);
    copied.find("inner").getOrCreateMember("q").setInt(5);
    EXPECT_EQ(saved(deep), "{ inner = { q = 1 } list = [{ r = 2 }] }");
    Variable shallow = Variable::copy(deep, 0);
    EXPECT_EQ(shallow.body(), deep.body());
}

TEST(Variable, ObjectsAndArrays) {
    Variable array = value("[1, 2, 3]");
    // makeObject turns array indexes into member keys 0, 1 and 2.
    ASSERT_TRUE(array.makeObject());
    EXPECT_EQ(saved(array), "{ 0 = 1 1 = 2 2 = 3 }");

    Variable object = value("{ a = 1 b = 2 }");
    // setArraySize(0) on an object keeps its member values as elements, in key order a, b.
    ASSERT_TRUE(object.setArraySize(0));
    EXPECT_EQ(saved(object), "[1, 2]");

    Variable four = value("[1, 2, 3, 4]");
    // A size smaller than the current one does not shrink the array, which keeps all 4 elements.
    four.setArraySize(1);
    EXPECT_EQ(four.size(), 4u);

    Variable list = value("[1, 2, 3]");
    // Removing element 0 shifts the later elements down by one.
    list.removeElement(0);
    EXPECT_EQ(saved(list), "[2, 3]");

    Variable root = value("{ a = { b = 1 } }");
    EXPECT_EQ(saved(root.find("a.b")), "1");
    // A leading dot, or any missing part, makes find return static null.
    EXPECT_TRUE(root.find(".a").isStaticNull());
    EXPECT_TRUE(root.find("a.c").isStaticNull());
    // getOrCreatePath creates c as a new object so that d can be set inside it.
    root.getOrCreatePath("a.c.d").setInt(3);
    EXPECT_EQ(saved(root), "{ a = { b = 1 c = { d = 3 } } }");
    // Once a is sealed, a path that needs a new object under it fails, while adding the single
    // member g still succeeds.
    root.find("a").setSealed(true);
    EXPECT_TRUE(root.getOrCreatePath("a.e.f").isStaticNull());
    EXPECT_FALSE(root.getOrCreatePath("a.g").isStaticNull());
    // resolve only looks up and creates nothing, so the missing h gives static null.
    EXPECT_TRUE(root.resolve(VariableName("a.h.i")).isStaticNull());
    EXPECT_TRUE(root.hasPath(VariableName("a.c.d")));
}

TEST(Variable, Binding) {
    int32_t storage = 7;
    Variable v;
    // The bound value reads the int's storage directly, so it starts at 7.
    ASSERT_TRUE(v.bindInt(&storage));
    EXPECT_EQ(v.asInt(), 7);
    {
        CaptureStdout capture;
        // A string cannot convert to the bound int. The assign prints this message and leaves the
        // storage unchanged.
        v.assign(Variable::fromString("no"));
        EXPECT_EQ(capture.text(), "Unsupported type conversion\n");
    }
    // The float is truncated to 2 when written into the bound int.
    v.assign(Variable::fromFloat(2.9f));
    EXPECT_EQ(storage, 2);
    storage = 11;
    // A bound value reads its storage each time, so the external write of 11 shows here.
    EXPECT_EQ(saved(v), "11");
    // After unbind the value keeps its last reading, 11, and no longer follows later writes to
    // storage.
    v.unbind();
    storage = 12;
    EXPECT_EQ(v.asInt(), 11);
    EXPECT_FALSE(v.bindFloat(nullptr)); // fixed to int now
    // BindWriteCurrent copies the value's current 11 into the storage at bind time.
    EXPECT_TRUE(v.bindInt(&storage, BindWriteCurrent));
    EXPECT_EQ(storage, 11);

    float xyz[3] = {1, 2, 3};
    Variable position;
    // Binding a vec3 to three floats reads them as (1, 2, 3). An assign then writes all three
    // components back into the array.
    ASSERT_TRUE(position.bindVec3(xyz));
    EXPECT_EQ(saved(position), "(1, 2, 3)");
    position.assign(value("(4, 5, 6)"));
    EXPECT_EQ(xyz[2], 6.0f);

    char* text = nullptr;
    Variable name = Variable::fromString("mine");
    // With BindWriteCurrent the string "mine" is written into text. Later setString calls update
    // text as well.
    ASSERT_TRUE(name.bindString(&text, BindWriteCurrent));
    EXPECT_STREQ(text, "mine");
    name.setString("changed");
    EXPECT_STREQ(text, "changed");
    name.unbind();
    // After unbind the char buffer is the caller's to release, and the value still holds its own
    // "changed".
    std::free(text);
    EXPECT_STREQ(name.getString(), "changed");

    bool flag = false;
    Variable ro;
    // BindReadOnly ignores setBool, so flag stays false.
    ASSERT_TRUE(ro.bindBool(&flag, BindReadOnly));
    ro.setBool(true);
    EXPECT_FALSE(flag);

    // A value tells which storage it reads; binding it anew moves it, unbinding ends it.
    bool first = true, second = false;
    Variable setting;
    EXPECT_FALSE(setting.isBoundTo(&first));
    ASSERT_TRUE(setting.bindBool(&first));
    EXPECT_TRUE(setting.isBoundTo(&first));
    EXPECT_FALSE(setting.isBoundTo(&second));
    // Binding anew with BindWriteCurrent moves the binding to second and writes the current true
    // into it.
    ASSERT_TRUE(setting.bindBool(&second, BindWriteCurrent));
    EXPECT_TRUE(second);
    EXPECT_FALSE(setting.isBoundTo(&first));
    EXPECT_TRUE(setting.isBoundTo(&second));
    setting.unbind();
    EXPECT_FALSE(setting.isBoundTo(&second));
}

TEST(Variable, CompareAndLocate) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // compare returns -1, 0 or 1 for ordered values and 2 for values that differ without an order.
    // Strings holding numbers compare as numbers ("5" equals 5), and true equals 1.
    const Case cases[] = {
        {"1", "2", -1},          {"\"5\"", "5", 0},       {"null", "null", 0},   {"0x10", "2", 1},
        {"(1, 2)", "(1, 2)", 0}, {"(1, 2)", "(1, 3)", 2}, {"\"b\"", "\"a\"", 1}, {"true", "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compare(value(c.a), value(c.b)), c.expected);
    }
    // An array, or a function, compared with itself still gives 2.
    Variable array = value("[1]");
    EXPECT_EQ(compare(array, array), 2);
    Variable function = value("function() { }");
    EXPECT_EQ(compare(function, function), 2);
    Variable nan = Variable::fromFloat(std::numeric_limits<float>::quiet_NaN());
    // NaN compares as 0 against 1, yet equals is false for NaN with itself. It is also false for
    // null with null, while a function equals itself.
    EXPECT_EQ(compare(nan, Variable::fromFloat(1)), 0);
    EXPECT_FALSE(nan.equals(nan));
    EXPECT_FALSE(Variable().equals(Variable()));
    EXPECT_TRUE(function.equals(function));

    Variable root = value("{ a = 1 b = { c = [5, { d = 1 }] } }");
    Variable inner = root.find("b");
    // locate returns the path from root to a value it holds. The direct member b is found with the
    // limit 0.
    EXPECT_EQ(VariableName::locate(root, inner, 0).toString(), "b");
    Variable element = root.find("b.c").getElement(1);
    // The element sits at b, c, then index 1. That is three parts, found with a limit of 4 but not
    // with 0.
    VariableName path = VariableName::locate(root, element, 4);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[2], 1); // the element index
    EXPECT_FALSE(VariableName::locate(root, element, 0).isValid());
    // A fresh value not held anywhere under root gives an invalid name.
    EXPECT_FALSE(VariableName::locate(root, Variable::fromInt(1), 4).isValid());
}

TEST(Variable, Operators) {
    struct Case {
        Operator op;
        const char* a;
        const char* b;
        const char* expected;
        Type type;
    };
    // Each row applies op to two script values and gives the expected text and type. Adding a
    // string to anything joins the other value's text form. Arrays add to arrays and repeat under
    // multiplication by a count, and a negative count gives []. A vector missing z counts it as 0:
    // (1,2) + (1,2,3) = (2,4,3). Hex arithmetic wraps: 0xffffffff + 2 = 0x1. Hex division by zero
    // gives 0, and a negative or string index gives null.
    const Case cases[] = {
        {Operator::Add, "\"a\"", "1", "\"a1\"", Type::String},
        {Operator::Add, "1", "\"a\"", "\"1a\"", Type::String},
        {Operator::Add, "\"a\"", "[1, \"b\"]", "\"a[1, \"b\"]\"", Type::String},
        {Operator::Add, "[1]", "[2, 3]", "[1, 2, 3]", Type::Array},
        {Operator::Add, "[1]", "2", "null", Type::Null},
        {Operator::Multiply, "[0]", "3", "[0, 0, 0]", Type::Array},
        {Operator::Multiply, "3", "[1]", "[1, 1, 1]", Type::Array},
        {Operator::Multiply, "[1]", "-2", "[]", Type::Array},
        {Operator::Divide, "7", "2", "3.5", Type::Float},
        {Operator::Divide, "1", "0", "inf", Type::Float},
        {Operator::Subtract, "0", "0x1", "-1", Type::Float},
        {Operator::Add, "true", "true", "null", Type::Null},
        {Operator::Add, "(1, 2)", "(1, 2, 3)", "(2, 4, 3)", Type::Vec3},
        {Operator::Multiply, "(1, 2)", "3", "(3, 6)", Type::Vec2},
        {Operator::Divide, "(1, 2)", "(0, 2)", "(inf, 1)", Type::Vec2},
        {Operator::Subtract, "{ x = 5 y = 1 }", "(1, 1)", "(4, 0)", Type::Vec2},
        {Operator::Add, "0xffffffff", "0x2", "0x1", Type::HexInt},
        {Operator::Divide, "0x7", "0x0", "0", Type::HexInt},
        {Operator::Equal, "null", "0", "false", Type::Bool},
        {Operator::NotEqual, "null", "0", "true", Type::Bool},
        {Operator::Less, "null", "1", "true", Type::Bool},
        {Operator::GreaterEqual, "[1]", "[1]", "true", Type::Bool},
        {Operator::Equal, "[1]", "[1]", "false", Type::Bool},
        {Operator::Equal, "\"5\"", "5", "true", Type::Bool},
        {Operator::LessEqual, "2", "2", "true", Type::Bool},
        {Operator::Greater, "\"b\"", "\"a\"", "true", Type::Bool},
        {Operator::Or, "0", "\"x\"", "true", Type::Bool},
        {Operator::And, "[]", "0", "false", Type::Bool},
        {Operator::Index, "[5, 6]", "1", "6", Type::Float},
        {Operator::Index, "[5, 6]", "-1", "null", Type::Null},
        {Operator::Index, "[5, 6]", "\"1\"", "null", Type::Null},
        {Operator::Index, "{ a = { b = 2 } }", "\"a.b\"", "2", Type::Float},
        {Operator::Index, "(3, 4)", "\"y\"", "4", Type::Float},
        {Operator::Subtract, "\"a\"", "\"b\"", "null", Type::Null},
    };
    for (const Case& c : cases) {
        // The operator is shown as its int value in the failure trace.
        SCOPED_TRACE(std::string(c.a) + " op " + std::to_string(int(c.op)) + " " + c.b);
        Variable result = applyOperator(c.op, value(c.a), value(c.b));
        EXPECT_EQ(saved(result), c.expected);
        EXPECT_EQ(result.type(), c.type);
    }

    // Integer arithmetic wraps at 32 bits without undefined behaviour; division by zero gives 0.
    struct IntCase {
        Operator op;
        int32_t a, b, expected;
    };
    // 65536 × 65536 = 2^32, which wraps to 0. INT32_MIN / -1 gives INT32_MIN, and -7 / 2 truncates
    // toward zero to -3.
    const IntCase ints[] = {
        {Operator::Add, INT32_MAX, 1, INT32_MIN},     {Operator::Subtract, INT32_MIN, 1, INT32_MAX},
        {Operator::Multiply, 65536, 65536, 0},        {Operator::Divide, 7, 0, 0},
        {Operator::Divide, INT32_MIN, -1, INT32_MIN}, {Operator::Divide, -7, 2, -3},
    };
    for (const IntCase& c : ints) {
        Variable result = applyOperator(c.op, Variable::fromInt(c.a), Variable::fromInt(c.b));
        EXPECT_EQ(result.type(), Type::Int);
        EXPECT_EQ(result.asInt(), c.expected);
    }
    // Negating true gives the int -1. INT32_MIN negates to itself, and a string negates to null.
    EXPECT_EQ(negate(Variable::fromBool(true)).asInt(), -1);
    EXPECT_EQ(negate(Variable::fromInt(INT32_MIN)).asInt(), INT32_MIN);
    EXPECT_EQ(saved(negate(Variable::fromFloat(2))), "-2");
    EXPECT_TRUE(negate(Variable::fromString("x")).isNull());
    // An empty array counts as true, so its logical not is false.
    EXPECT_EQ(saved(logicalNot(value("[]"))), "false");
}

TEST(Variable, TextForm) {
    struct Args {
        int depth;
        bool quote;
        int levels;
        int indent;
    };
    // The four argument sets are depth, quote, levels and indent. With levels 0 the output is a
    // single line. With depth 1 and levels 1000, members go one per line and nested objects show
    // as {...}.
    const Args plain{1, false, 1000, 0}, state{8, true, 0, 0}, editor{2, false, 1000, 0},
        writer{999, true, 0, 0};
    struct Case {
        const char* name;
        std::function<Variable()> make;
        Args args;
        const char* expected;
    };
    // Floats print with six significant digits and switch to exponent form past that range:
    // 1234567 gives 1.23457e+06 and 0.00001 gives 1e-05. The sign of NaN is dropped. Hex 0 prints
    // as 0 and 31 as 0x1f. Quoted strings are not escaped. Members sort bytewise, so B comes
    // before a. Empty containers print in full even at the depth limit.
    const Case cases[] = {
        {"null", [] { return Variable(); }, plain, "null"},
        {"bools", [] { return value("[true, false]"); }, state, "[true, false]"},
        {"int", [] { return Variable::fromInt(-12); }, plain, "-12"},
        {"hex 0", [] { return Variable::fromUnsigned(0); }, plain, "0"},
        {"hex 31", [] { return Variable::fromUnsigned(31); }, plain, "0x1f"},
        {"float 0.1", [] { return Variable::fromFloat(0.1f); }, plain, "0.1"},
        {"float 1234567", [] { return Variable::fromFloat(1234567); }, plain, "1.23457e+06"},
        {"float tiny", [] { return Variable::fromFloat(0.0001f); }, plain, "0.0001"},
        {"float tinier", [] { return Variable::fromFloat(0.00001f); }, plain, "1e-05"},
        {"double", [] { return Variable::fromDouble(100000); }, plain, "100000"},
        {"nan", [] { return Variable::fromFloat(-std::numeric_limits<float>::quiet_NaN()); }, plain, "nan"},
        {"inf", [] { return Variable::fromFloat(-INFINITY); }, plain, "-inf"},
        {"vec2", [] { return value("(1, 2.5)"); }, plain, "(1, 2.5)"},
        {"vec4", [] { return value("(1, 2, 3, 4)"); }, state, "(1, 2, 3, 4)"},
        {"empty string quoted", [] { return Variable::fromString(""); }, state, "\"\""},
        {"empty string plain", [] { return Variable::fromString(""); }, plain, ""},
        {"string unescaped", [] { return Variable::fromString("a\"b\nc"); }, state, "\"a\"b\nc\""},
        {"function", [] { return value("function(a, b) { return a }"); }, plain, "function(a, b)"},
        {"array", [] { return value("[1, 2.5, true]"); }, plain, "[1, 2.5, true]"},
        {"array of strings", [] { return value("[\"s\"]"); }, plain, "[\"s\"]"},
        {"array depth 0", [] { return value("[[1]]"); }, plain, "[[...]]"},
        {"empty inner", [] { return value("{ o = {} l = [] }"); }, Args{1, true, 0, 0}, "{ l = [] o = {} }"},
        {"inner at depth 1", [] { return value("{ o = { a = 1 } }"); }, plain, "{\n  o = {...}\n}"},
        {"single line", [] { return value("{ b = 2 a = 1 }"); }, state, "{ a = 1 b = 2 }"},
        {"multi line", [] { return value("{ b = 2 a = 1 }"); }, editor, "{\n  a = 1\n  b = 2\n}"},
        {"sorted bytewise", [] { return value("{ b = 1 B = 2 a = 3 }"); }, state, "{ B = 2 a = 3 b = 1 }"},
        {"vector member", [] { return value("{ pos = (1, 2) }"); }, state, "{ pos = (1, 2) }"},
        {"nested multi line", [] { return value("{ a = { b = { c = 1 } } }"); }, Args{8, false, 2, 0},
         "{\n  a = {\n    b = { c = 1 }\n  }\n}"},
        {"editor depth", [] { return value("{ a = { b = { c = 1 } } s = \"t\" }"); }, editor,
         "{\n  a = {\n    b = {...}\n  }\n  s = \"t\"\n}"},
        {"writer", [] { return value("{ a = [{ b = \"x\" }] }"); }, writer, "{ a = [{ b = \"x\" }] }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case passes its own depth, quote, levels and indent to toString.
        EXPECT_EQ(c.make().toString(c.args.depth, c.args.quote, c.args.levels, c.args.indent), c.expected);
    }

    // Bound null never comes from binding, but a bound string prints its storage.
    char* storage = nullptr;
    Variable bound;
    // A string bound to a null pointer prints as an empty quoted string.
    bound.bindString(&storage);
    EXPECT_EQ(bound.toString(1, true, 0, 0), "\"\"");

    // Numbers ignore the process locale.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!old) old = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    // plainText and the saved form both show the decimal point under a comma locale.
    EXPECT_EQ(Variable::fromFloat(2.5f).plainText(), "2.5");
    EXPECT_EQ(saved(value("1.5")), "1.5");
    std::setlocale(LC_NUMERIC, "C");
}

TEST(Variable, HostileValuesAreRefused) {
    CaptureStdout capture;
    Variable array = value("[1]");
    // Index 0xffffffff is refused with a printed error, and the array keeps its single element.
    EXPECT_TRUE(array.getOrCreateElement(0xffffffffu).isStaticNull());
    EXPECT_EQ(capture.take(), "Script Error: Array index 4294967295 is out of range\n");
    EXPECT_EQ(array.size(), 1u);

    // 2 elements × 2^20 = 2097152 elements, which is over the limit. The result is null and an
    // error is printed.
    Variable repeated = applyOperator(Operator::Multiply, value("[1, 2]"), Variable::fromInt(1 << 20));
    EXPECT_TRUE(repeated.isNull());
    EXPECT_EQ(capture.take(), "Script Error: Array size 2097152 is too large\n");

    Variable text;
    // Twice (MaxStringLength / 2 + 1) is the 16777218 bytes reported, so the concatenation ends up
    // just over the limit and gives null.
    text.setString(std::string(MaxStringLength / 2 + 1, 'a').c_str());
    EXPECT_TRUE(applyOperator(Operator::Add, text, text).isNull());
    EXPECT_EQ(capture.take(), "Script Error: String of 16777218 bytes is too long\n");

    Variable object;
    // Adding exactly MaxMembers members prints nothing.
    for (int i = 0; i < MaxMembers; ++i)
        object.getOrCreateMember(("m" + std::to_string(i)).c_str()).setInt(i);
    EXPECT_EQ(capture.take(), "");
    EXPECT_TRUE(object.getOrCreateMember("oneTooMany").isStaticNull());
    EXPECT_EQ(capture.take(), "Script Error: Too many members for oneTooMany\n");
    // The refused member is not added, so the size stays at the 255 added before it.
    EXPECT_EQ(object.size(), 255u);
    EXPECT_EQ(object.getMember("m254").asInt(), 254);
    object.removeMember("m0");
    // Removing m0 leaves m254 still found by name.
    EXPECT_EQ(object.getMember("m254").asInt(), 254);

    // Only interned ids are member keys.
    Variable plain;
    // 0x7fffffff is not an interned id, so no member is created for it.
    EXPECT_TRUE(plain.getOrCreateElement(0x7fffffffu).isStaticNull());

    // A value that contains itself prints in bounded form at a negative depth.
    Variable cyclic = value("{ a = 1 }");
    cyclic.getOrCreateMember("self").assign(cyclic);
    // With depth -1 and the cycle through self, the output stays under 10000 characters and shows
    // {...} where the text stops.
    std::string text2 = cyclic.toString(-1, true, 0, 0);
    EXPECT_LT(text2.size(), 10000u);
    EXPECT_NE(text2.find("{...}"), std::string::npos);
    // Copying with depth -1 through the same cycle still produces an object.
    Variable copiedCycle = Variable::copy(cyclic, -1);
    EXPECT_TRUE(copiedCycle.isObject());
    cyclic.removeMember("self"); // break the cycle so the body is freed
    copiedCycle = Variable();

    // A value that holds the same rows many times over prints no more than a string can hold.
    Variable row = applyOperator(Operator::Multiply, value("[0]"), Variable::fromInt(1000));
    Variable table;
    table.setArraySize(0);
    table.append(row);
    // The table holds the same row 1000 times rather than 1000 separate rows, so the value stays
    // small while its text would not.
    table = applyOperator(Operator::Multiply, table, Variable::fromInt(1000));
    Variable tables;
    tables.setArraySize(0);
    tables.append(table);
    tables = applyOperator(Operator::Multiply, tables, Variable::fromInt(30)); // 30 million zeros
    // The text is cut off before it passes MaxStringLength plus a small margin.
    std::string shared = tables.toString(8, true, 0, 0);
    EXPECT_LT(shared.size(), MaxStringLength + 100);
    // rfind at position 0 works as a starts-with check.
    EXPECT_EQ(shared.rfind("[[[0, 0, 0", 0), 0u);
    // Each of the three levels closes with ", ...]", showing that each level is cut off at the
    // limit.
    EXPECT_EQ(shared.substr(shared.size() - 19), "0, ...], ...], ...]");

    // Nesting far deeper than the stack could recurse is released without recursion.
    Variable nested;
    // Each pass wraps the previous value in a one-element array, building 100000 levels.
    for (int i = 0; i < 100000; ++i) {
        Variable outer;
        outer.setArraySize(0);
        outer.append(nested);
        nested = outer;
    }
    // Depth 3 prints four brackets with ... inside.
    EXPECT_EQ(nested.toString(3, true, 0, 0), "[[[[...]]]]");
    nested = Variable();
    // Vectors nested through their x members are copied to a bounded depth.
    Variable v = value("(1, 2)");
    // Each pass puts the previous vector in the x of a new one, MaxNesting + 10 times over.
    for (int i = 0; i < MaxNesting + 10; ++i) {
        Variable outer = value("(0, 0)");
        outer.getMember("x").assign(v);
        v = outer;
    }
    // The first error printed is the nesting limit. Past that limit x reads 0, so the outer vector
    // reads 0.
    EXPECT_EQ(capture.take().rfind("Script Error: Vector nested too deeply\n", 0), 0u);
    EXPECT_EQ(v.asFloat(), 0.0f);
}
