/*
 * Tests the particle Value and Gradient readers and writers. Script Variables built by the helpers
 * below are read, evaluated at sample times and written back, and the written text is compared.
 * The cases cover constant, mapped, curve and random values, copies of curve graphs, NaN keys, and
 * per-channel colour blending.
 */
#include "lumtar/particles/value.h"
#include "lumtar/core/random.h"
#include "lumtar/script/variable.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace particle;
using script::Variable;

namespace {

// Sizes the array first, then assigns each element in list order; an empty list gives an array of
// size 0.
Variable array(std::initializer_list<Variable> elements) {
    Variable a;
    a.setArraySize(unsigned(elements.size()));
    unsigned i = 0;
    for (const Variable& e : elements) a.getElement(i++).assign(e);
    return a;
}
Variable number(float f) { return Variable::fromFloat(f); }
Variable pair(float x, float y) {
    Variable v;
    v.setVec2(x, y);
    return v;
}
Variable hex(uint32_t u) { return Variable::fromUnsigned(u); }

// Every expected written string in these tests is in the form this call renders.
std::string text(const Variable& v) { return v.toString(999, true, 0, 0); }

} // namespace

TEST(ParticleValue, ReadEvaluateAndWrite) {
    struct Case {
        const char* name;
        Variable source;
        int32_t mode;
        std::vector<std::pair<float, float>> samples; // (t, value) for non-random modes
        const char* written;
    };
    Case cases[] = {
        {"constant", number(5), Value::Constant, {{0, 5}, {9, 5}}, "5"},
        {"int constant", Variable::fromInt(-2), Value::Constant, {{3, -2}}, "-2"},
        {"mapped", array({number(2), number(3)}), Value::Mapped, {{0.5f, 2.5f}, {2, 4}, {-1, 1}}, "[2, 3]"},
        {"numbers make a graph",
         array({number(1), number(2), number(3)}),
         Value::Curve,
         {{1, 1}, {1.5f, 1.5f}, {3, 3}},
         "[(1, 1), (2, 2), (3, 3)]"},
        {"duplicate keys replace",
         array({pair(0, 0), pair(1, 10), pair(1, 20)}),
         Value::Curve,
         {{0.25f, 5}, {-3, 0}, {7, 20}},
         "[(0, 0), (1, 20)]"},
        {"keys sort", array({pair(2, 4), pair(0, 0)}), Value::Curve, {{1, 2}}, "[(0, 0), (2, 4)]"},
        {"empty graph", array({}), Value::Curve, {{0, 0}, {5, 0}}, "[]"},
        {"bool", Variable::fromBool(true), Value::Constant, {{0, 0}}, "0"},
        {"string", Variable::fromString("7"), Value::Constant, {{0, 0}}, "0"},
        {"null", Variable(), Value::Constant, {{0, 0}}, "0"},
    };
    // With duplicate keys, the later (1, 20) replaces (1, 10). So 0.25 blends 0 towards 20 and
    // gives 5, while -3 and 7 give the end values 0 and 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value v = readValue(c.source);
        EXPECT_EQ(v.mode, c.mode);
        for (auto [t, expected] : c.samples) EXPECT_FLOAT_EQ(v.evaluate(t), expected) << "t = " << t;
        EXPECT_EQ(text(writeValue(v)), c.written);
    }
}

// A vec2 reads as a random range: 20000 draws from seed 11 must stay within [1, 3], come within
// 0.01 of each bound and average 2 within 0.02.
TEST(ParticleValue, RandomStaysWithinBoundsAndFollowsTheSeed) {
    Value v = readValue(pair(1, 3));
    EXPECT_EQ(v.mode, Value::Random);
    EXPECT_EQ(text(writeValue(v)), "(1, 3)");
    lumtar::srand(11);
    float lowest = 3, highest = 1;
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        float x = v.evaluate(0);
        ASSERT_GE(x, 1.0f);
        ASSERT_LE(x, 3.0f);
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
        sum += x;
    }
    EXPECT_LT(lowest, 1.01f);
    EXPECT_GT(highest, 2.99f);
    EXPECT_NEAR(sum / 20000, 2.0, 0.02);
    // The draw is rand() / 32767 of the engine's generator.
    lumtar::srand(5);
    int r = lumtar::rand();
    // Reseeding with 5 makes the next draw the same r, so the value is r / 32767 scaled by the
    // width 2 and offset by 1.
    lumtar::srand(5);
    EXPECT_FLOAT_EQ(v.evaluate(0), float(r) / 32767.0f * 2 + 1);
}

// The copy b gets its own graph. The point added to b leaves a at 1.5, the midpoint of its keys 1
// and 2.
TEST(ParticleValue, CopiesOwnTheirGraphs) {
    Value a = readValue(array({pair(0, 1), pair(1, 2)}));
    Value b = a;
    b.graph->addPoint(0.5f, 100);
    EXPECT_FLOAT_EQ(a.evaluate(0.5f), 1.5f);
    EXPECT_FLOAT_EQ(b.evaluate(0.5f), 100);
    a = b; // replacing releases the old graph
    EXPECT_FLOAT_EQ(a.evaluate(0.5f), 100);
    a = Value(4);
    EXPECT_EQ(a.graph, nullptr);
}

// A NaN key is refused with -1 and adds nothing. Accepted keys return their index. Evaluating at
// NaN gives the first key's value.
TEST(ParticleValue, NaNKeysAreIgnored) {
    Graph g;
    EXPECT_EQ(g.addPoint(NAN, 1), -1);
    EXPECT_EQ(g.addPoint(0, 1), 0);
    EXPECT_EQ(g.addPoint(NAN, 5), -1);
    EXPECT_EQ(g.addPoint(2, 3), 1);
    EXPECT_EQ(g.keys.size(), 2u);
    EXPECT_FLOAT_EQ(g.evaluate(1), 2);
    EXPECT_FLOAT_EQ(g.evaluate(NAN), 1);
    Gradient gradient = readGradient(array({pair(NAN, 0xFF), pair(0, 0), pair(1, 0xFFFFFFFF)}));
    EXPECT_EQ(gradient.keys.size(), 2u);
    EXPECT_EQ(gradient.evaluate(NAN), 0u);
}

TEST(ParticleGradient, EvaluateBetweenAndBeyondKeys) {
    Gradient none;
    EXPECT_EQ(none.evaluate(0.3f), 0xFFFFFFFFu);
    Gradient g;
    g.addKey(1, 0xFFFFFFFF);
    g.addKey(0, 0);
    EXPECT_EQ(g.evaluate(0.5f), 0x7F7F7F7Fu); // 127.5 truncated in every channel
    EXPECT_EQ(g.evaluate(-1), 0u);
    EXPECT_EQ(g.evaluate(2), 0xFFFFFFFFu);
    Gradient channels;
    channels.addKey(0, 0x000000FF);
    channels.addKey(1, 0xFF000000);
    // Each byte blends on its own. The top byte is 255 × 0.25 = 63.75, which truncates to 0x3F;
    // the low byte is 255 × 0.75 = 191.25, which truncates to 0xBF.
    EXPECT_EQ(channels.evaluate(0.25f), 0x3F0000BFu);
}

TEST(ParticleGradient, ReadAndWrite) {
    struct Case {
        const char* name;
        Variable source;
        std::vector<std::pair<float, uint32_t>> keys;
        const char* written;
    };
    // Plain colours are spread evenly from 0 to 1, so the second of two elements stands at 1 even
    // when the first makes no key. A single key is written as one number, keys at exactly 0 and 1
    // as a plain list, and any other set as [t, colour] pairs. A non-colour makes no keys and is
    // written as 0xffffffff.
    Case cases[] = {
        {"one number", hex(0xFF00FF00), {{0, 0xFF00FF00}}, "0xff00ff00"},
        {"two plain colours",
         array({hex(0xFF000000), hex(0xFFFFFFFF)}),
         {{0, 0xFF000000}, {1, 0xFFFFFFFF}},
         "[0xff000000, 0xffffffff]"},
        {"three plain colours",
         array({hex(1), hex(2), hex(3)}),
         {{0, 1}, {0.5f, 2}, {1, 3}},
         "[[0, 0x1], [0.5, 0x2], [1, 0x3]]"},
        {"one plain colour stands at 0", array({hex(0x80808080)}), {{0, 0x80808080}}, "0x80808080"},
        {"pairs in any order",
         array({array({number(1), hex(9)}), pair(0.25f, 4)}),
         {{0.25f, 4}, {1, 9}},
         "[[0.25, 0x4], [1, 0x9]]"},
        {"other elements make no key", array({Variable::fromString("red"), hex(5)}), {{1, 5}}, "0x5"},
        {"not a colour", Variable::fromString("red"), {}, "0xffffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gradient g = readGradient(c.source);
        ASSERT_EQ(g.keys.size(), c.keys.size());
        for (size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_FLOAT_EQ(g.keys[i].t, c.keys[i].first);
            EXPECT_EQ(g.keys[i].colour, c.keys[i].second);
        }
        EXPECT_EQ(text(writeGradient(g)), c.written);
    }
}
