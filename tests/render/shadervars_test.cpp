// Shader variables without a context: indices that survive retyping, values and their arrays,
// typed queries, copies and the "variable" element.
#include "lumtar/render/shadervars.h"

#include "lumtar/core/xml.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

std::vector<float> floatsOf(const ShaderVars& vars, const char* name) {
    // The values come from getFloatPointer, which gives null for a missing variable or a non-float
    // type, and then the result is empty. The length comes from getElementCount.
    const float* values = vars.getFloatPointer(name);
    return values ? std::vector<float>(values, values + vars.getElementCount(name)) : std::vector<float>{};
}

std::vector<int> intsOf(const ShaderVars& vars, const char* name, bool sampler = false) {
    // Samplers need getSamplerPointer because getIntPointer gives null for them, so the caller
    // chooses with the flag.
    const int32_t* values = sampler ? vars.getSamplerPointer(name) : vars.getIntPointer(name);
    return values ? std::vector<int>(values, values + vars.getElementCount(name)) : std::vector<int>{};
}

} // namespace

TEST(ShaderVars, RetypingKeepsTheIndex) {
    ShaderVars vars;
    vars.setFloat("a", 1.5f);
    vars.setInt("b", 7);
    // The index is recorded now so it can be checked after every retype below.
    const int index = vars.getVariable("a")->index;

    // Float to vec4 allocates an array of four, back to a float frees it (ASan checks both).
    vars.setVec4("a", 1, 2, 3, 4);
    EXPECT_EQ(floatsOf(vars, "a"), (std::vector<float>{1, 2, 3, 4}));
    const float values[] = {5, 6, 7, 8, 9, 10};
    vars.setFloats("a", 3, 2, values); // a new shape: the array is made again
    EXPECT_EQ(floatsOf(vars, "a"), (std::vector<float>{5, 6, 7, 8, 9, 10}));
    // The variable is retyped through matrix, sampler and automatic types before it returns to a
    // float, and its index must survive each change.
    vars.setMatrix("a", Matrix());
    vars.setSampler("a", 3);
    vars.setAuto("a", AutoTime);
    vars.setFloat("a", 2.5f);
    EXPECT_EQ(floatsOf(vars, "a"), (std::vector<float>{2.5f}));
    EXPECT_EQ(vars.getVariable("a")->index, index);
    // b was added second, so it sits one index after a.
    EXPECT_EQ(vars.getVariable("b")->index, index + 1);

    // A removed variable's index is not handed out again.
    vars.remove("a");
    EXPECT_FALSE(vars.hasVariable("a"));
    vars.setFloat("a", 1);
    EXPECT_EQ(vars.getVariable("a")->index, 2);
    EXPECT_EQ(vars.getIndexCount(), 3);
    EXPECT_EQ(vars.getVariableCount(), 2);

    // Shapes a uniform cannot have set nothing.
    vars.setFloats("c", 5, 1, values);
    vars.setInts("c", 1, 0, nullptr);
    EXPECT_FALSE(vars.hasVariable("c"));
}

TEST(ShaderVars, QueriesByType) {
    ShaderVars vars;
    Matrix matrix;
    // A non-default element checks that the stored values are copied from this matrix.
    matrix[12] = 4;
    vars.setMatrix("m", matrix);
    vars.setSampler("s", 2);
    const int32_t ints[] = {1, 2, 3, 4, 5, 6};
    vars.setInts("i", 3, 2, ints);
    vars.setAuto("mvp", AutoModelViewProjectionMatrix);

    // A matrix is a float array of 16, not an int.
    EXPECT_EQ(floatsOf(vars, "m"), std::vector<float>(matrix.m, matrix.m + 16));
    EXPECT_EQ(vars.getIntPointer("m"), nullptr);
    EXPECT_EQ(intsOf(vars, "s", true), (std::vector<int>{2}));
    EXPECT_EQ(vars.getIntPointer("s"), nullptr);
    EXPECT_EQ(intsOf(vars, "i"), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(vars.getFloatPointer("i"), nullptr);

    // getAutoId gives the automatic id, 7 for AutoModelViewProjectionMatrix. It gives -1 for a
    // non-automatic variable and for an unknown name.
    EXPECT_EQ(vars.getAutoId("mvp"), 7);
    EXPECT_EQ(vars.getAutoId("m"), -1);
    EXPECT_EQ(vars.getAutoId("missing"), -1);
    // Automatic variables store no values, so their element count is 0, the same as for a missing
    // name.
    EXPECT_EQ(vars.getElementCount("mvp"), 0);
    EXPECT_EQ(vars.getElementCount("missing"), 0);
    EXPECT_EQ(vars.getPointer("missing", ~0u), nullptr);

    std::vector<std::string> names;
    for (const char* name : vars.getNames()) names.push_back(name);
    // getNames promises no order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"i", "m", "mvp", "s"}));
}

TEST(ShaderVars, CopiesKeepTypesAndOwnTheirValues) {
    ShaderVars from;
    Matrix matrix;
    matrix[5] = 3;
    from.setMatrix("m", matrix);
    from.setSampler("s", 4);
    from.setVec3("v", 1, 2, 3);
    const int32_t ints[] = {1, 2};
    from.setInts("i", 2, 1, ints);
    from.setAuto("t", AutoTime);

    ShaderVars to;
    // own is in the target before the copy, so copyFrom returns 5, the number copied, while the
    // variable count becomes 6.
    to.setFloat("own", 1);
    EXPECT_EQ(to.copyFrom(from), 5);
    // Changing the source after the copy must leave the copy's v at 1, 2, 3.
    from.setVec3("v", 9, 9, 9); // the copy has arrays of its own

    EXPECT_EQ(to.getVariable("m")->type, MatrixValue);
    EXPECT_EQ(floatsOf(to, "m"), std::vector<float>(matrix.m, matrix.m + 16));
    EXPECT_EQ(to.getVariable("s")->type, SamplerValue);
    EXPECT_EQ(intsOf(to, "s", true), (std::vector<int>{4}));
    EXPECT_EQ(floatsOf(to, "v"), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(intsOf(to, "i"), (std::vector<int>{1, 2}));
    EXPECT_EQ(to.getAutoId("t"), AutoTime);
    EXPECT_EQ(to.getVariableCount(), 6);
    // Copying a set into itself returns its 6 variables and leaves the values intact.
    EXPECT_EQ(to.copyFrom(to), 6);
    EXPECT_EQ(floatsOf(to, "v"), (std::vector<float>{1, 2, 3}));
}

TEST(ShaderVars, ReadsVariableElements) {
    struct Case {
        const char* element;
        ShaderValueType type;
        std::vector<float> floats; // float and matrix values
        std::vector<int> ints;     // int values, or the automatic id
        // A non-empty messages field means readVariable must print exactly that and add no
        // variable.
        const char* messages;
    } cases[] = {
        {"<variable name='v' type='int' value='#10'/>", IntValue, {}, {16}, ""},
        {"<variable name='v' type='int'/>", IntValue, {}, {0}, ""},
        {"<variable name='v' type='float' value='2.5'/>", FloatValue, {2.5f}, {}, ""},
        {"<variable name='v' type='vec2' value='1,2'/>", FloatValue, {1, 0}, {}, ""},
        {"<variable name='v' type='vec3' value='1.5'/>", FloatValue, {1.5f, 0, 0}, {}, ""},
        {"<variable name='v' type='vec4' value=' 1\t2\n3 4 5'/>", FloatValue, {1, 2, 3, 4}, {}, ""},
        {"<variable name='v' type='vec3' x='1' y='2' z='3'/>", FloatValue, {1, 2, 3}, {}, ""},
        {"<variable name='v' type='vec3' value='' x='1' g='5' b='6'/>", FloatValue, {1, 5, 6}, {}, ""},
        {"<variable name='v' type='vec4' value='no' x='1' a='0.5'/>", FloatValue, {1, 0, 0, 0.5f}, {}, ""},
        {"<variable name='v' type='mat4' value='1 2'/>",
         MatrixValue,
         {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {},
         ""},
        {"<variable name='v' type='auto' value='modelviewprojection_matrix'/>", AutoValue, {}, {7}, ""},
        {"<variable name='v' type='auto' value='custom'/>", AutoValue, {}, {20}, ""},
        {"<variable name='v' type='auto' value='Time'/>",
         AutoValue,
         {},
         {},
         "Material Error: No such auto variable 'Time'\n"},
        {"<variable name='v' type='vec5' value='1'/>",
         AutoValue,
         {},
         {},
         "Material Error: Invalid variable type 'vec5'\n"},
        {"<variable name='v' type='vec' value='1'/>",
         AutoValue,
         {},
         {},
         "Error: Invalid shader variable type vec for v\n"},
        {"<variable name='v' type='double' value='1'/>",
         AutoValue,
         {},
         {},
         "Error: Invalid shader variable type double for v\n"},
        {"<!-- a note -->", AutoValue, {}, {}, "Error: Invalid shader variable type  for \n"},
    };
    // The table expects '#10' to be read as 16 and a missing value to give 0. The comma in '1,2'
    // stops the parse after 1. Extra values are ignored. Per-component x/y/z or r/g/b/a attributes
    // fill the components when value is empty or unparsable. Auto names are case-sensitive. A
    // comment node yields an empty type and name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        ShaderVars vars;
        test::CaptureStdout capture;
        // Wrapping the element in <r> gives the parser a root, so even the comment case yields
        // exactly one child.
        const XMLElement document = XMLElement::parse((std::string("<r>") + c.element + "</r>").c_str());
        ASSERT_EQ(document.children.size(), 1u);
        vars.readVariable(document.children[0]);
        EXPECT_EQ(capture.stop(), c.messages);
        if (*c.messages) {
            EXPECT_EQ(vars.getVariableCount(), 0);
            continue;
        }
        ASSERT_TRUE(vars.hasVariable("v"));
        EXPECT_EQ(vars.getVariable("v")->type, c.type);
        // Automatic variables are compared by id, ints by their values and everything else by
        // floats.
        if (c.type == AutoValue)
            EXPECT_EQ(vars.getAutoId("v"), c.ints[0]);
        else if (c.type == IntValue)
            EXPECT_EQ(intsOf(vars, "v"), c.ints);
        else
            EXPECT_EQ(floatsOf(vars, "v"), c.floats);
    }
}
