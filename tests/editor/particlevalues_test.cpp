// The forms of a value-source property the particle editor's panel tells apart, and how it turns
// one into another.
#include "lumtar/editor/particleeditor.h"

#include <gtest/gtest.h>

using editor::ParticleEditor;
using script::Variable;

namespace {

// Builds a two-component value through setVec2; in the cases below such a pair reads as the Random
// form.
Variable pair(float a, float b) {
    Variable v;
    v.setVec2(a, b);
    return v;
}

// Builds an array value from the elements given, in order. An array of plain numbers reads as
// Mapped and an array of pairs as Graph, except that a one-number array is expected to read as
// Graph.
Variable array(std::initializer_list<Variable> elements) {
    Variable v;
    // The size is set first so that each getElement(i) below has a slot to assign into.
    v.setArraySize(unsigned(elements.size()));
    unsigned i = 0;
    for (const Variable& e : elements) v.getElement(i++) = e;
    return v;
}

// Values are compared and reported as text, so a failed case prints the value that caused it.
std::string text(const Variable& v) { return v.toString(999, true, 0, 0); }

} // namespace

TEST(ParticleValues, TheValueTypeOfEachScriptForm) {
    const struct {
        Variable value;
        ParticleEditor::ValueType type;
    } cases[] = {
        {Variable::fromFloat(2), ParticleEditor::Value},
        {Variable::fromInt(2), ParticleEditor::Value},
        {pair(1, 2), ParticleEditor::Random},
        {array({Variable::fromFloat(1), Variable::fromFloat(2)}), ParticleEditor::Mapped},
        {array({pair(0, 1), pair(1, 0)}), ParticleEditor::Graph},
        {array({Variable::fromFloat(1)}), ParticleEditor::Graph},
        {Variable::fromString("x"), ParticleEditor::Value},
        {Variable(), ParticleEditor::Value},
    };
    // Each case streams its value's text, so the failing form is named in the output.
    for (const auto& c : cases) EXPECT_EQ(editor::getValueType(c.value), c.type) << text(c.value);
}

// A constant c goes to (c, c), [c, c] or two points (0, c). A pair (1, 3) goes to its mean 2 as
// Value or Graph, and to [1, 3] as Mapped. An empty graph-shaped array gives int 0 and zeros. An
// unchanged form, or the unknown target 7, returns the input.
TEST(ParticleValues, ConversionsBetweenTheFourForms) {
    const Variable constant = Variable::fromFloat(3);
    const Variable random = pair(1, 3);
    const Variable mapped = array({Variable::fromFloat(1), Variable::fromFloat(3)});
    const Variable graph = array({pair(0, 1), pair(1, 3)});
    const struct {
        const Variable& from;
        int to;
        Variable expected;
    } cases[] = {
        {constant, ParticleEditor::Random, pair(3, 3)},
        {constant, ParticleEditor::Mapped, array({Variable::fromFloat(3), Variable::fromFloat(3)})},
        {constant, ParticleEditor::Graph, array({pair(0, 3), pair(0, 3)})},
        {random, ParticleEditor::Value, Variable::fromDouble(2)},
        {random, ParticleEditor::Mapped, array({Variable::fromFloat(1), Variable::fromFloat(3)})},
        {random, ParticleEditor::Graph, array({pair(0, 2), pair(0, 2)})},
        {mapped, ParticleEditor::Value, Variable::fromFloat(2)},
        {mapped, ParticleEditor::Random, pair(1, 3)},
        {mapped, ParticleEditor::Graph, array({pair(0, 1), pair(1, 3)})},
        {graph, ParticleEditor::Value, Variable::fromInt(0)},
        {graph, ParticleEditor::Random, pair(0, 0)},
        {graph, ParticleEditor::Mapped, array({Variable::fromInt(0), Variable::fromInt(0)})},
        {constant, ParticleEditor::Value, constant},
        {graph, ParticleEditor::Graph, graph},
        {random, 7, random},
    };
    for (const auto& c : cases) {
        const Variable converted = editor::convertValue(c.from, c.to);
        EXPECT_EQ(text(converted), text(c.expected)) << text(c.from) << " to " << c.to;
        // The type is checked apart from the text, because a float, double or int of equal value
        // can print alike, and the expected forms differ by exactly that.
        EXPECT_EQ(converted.type(), c.expected.type()) << text(c.from) << " to " << c.to;
    }
}
