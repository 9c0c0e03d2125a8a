// Shader variables on a real context: locations found in a linked program, and every kind of
// value uploaded and read back with glGetUniform*.
#include "lumtar/render/shadervars.h"

#include "lumtar/core/gl.h"
#include "lumtar/render/shader.h"
#include "support/capture.h"
#include "support/glcontext.h"

#include <memory>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// Each uniform feeds gl_Position or the flat ints output, so the linker keeps it active and it
// gets a location. A uniform the shader never reads could be dropped and would have no location to
// read back.
const char* const vertexSource = R"(#version 330
in vec3 vertex;
uniform float f;
uniform vec2 v2;
uniform vec3 v3[2];
uniform vec4 v4;
uniform int i;
uniform ivec3 iv3;
uniform ivec2 iv2[2];
uniform mat2 m2;
uniform mat3 m3;
uniform mat3x4 m34;
uniform mat4 m4;
uniform mat4 bones[2];
uniform float time;
flat out ivec4 ints;
void main() {
    vec4 sum = vec4(f, v2, v3[0].x + v3[1].y) + v4 + vec4(m2[1], m3[2].xy) + m34[2] + m4[3] + bones[1][3];
    ints = ivec4(i, iv3.x + iv3.z + iv2[1].y, 0, 0);
    gl_Position = vec4(vertex, 1.0) * sum * time;
}
)";

// The fragment stage samples tex and uses ints, so the sampler and the flat varying stay active as
// well.
const char* const fragmentSource = R"(#version 330
uniform sampler2D tex;
flat in ivec4 ints;
out vec4 colour;
void main() { colour = texture(tex, vec2(0.5)) * float(ints.x + ints.y); }
)";

// The query entry points are fetched at run time through test::glProcAddress and cast to their GL
// function pointer types.
PFNGLGETUNIFORMFVPROC getUniformfv() {
    return reinterpret_cast<PFNGLGETUNIFORMFVPROC>(test::glProcAddress("glGetUniformfv"));
}
PFNGLGETUNIFORMIVPROC getUniformiv() {
    return reinterpret_cast<PFNGLGETUNIFORMIVPROC>(test::glProcAddress("glGetUniformiv"));
}

// The floats GL holds for a uniform (an array element is named "v3[1]").
std::vector<float> readFloats(const Shader& shader, const char* name, size_t count) {
    // The buffer starts at -1 so any element GL does not write shows up as a mismatch. GL writes
    // every component of the uniform or array element, so count must be at least that many.
    std::vector<float> values(count, -1.0f);
    getUniformfv()(shader.getProgram(), shader.getUniformLocation(name), values.data());
    return values;
}

// This is the integer twin of readFloats, and the same rule on count applies. Samplers also read
// back through this function, as their unit number.
std::vector<int> readInts(const Shader& shader, const char* name, size_t count) {
    std::vector<int> values(count, -1);
    getUniformiv()(shader.getProgram(), shader.getUniformLocation(name), values.data());
    return values;
}

// This gives count consecutive floats from first, for example iota(4, 100) gives {100, 101, 102,
// 103}.
std::vector<float> iota(size_t count, float first) {
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = first + float(i);
    return values;
}

// Answers the matrices of 2 x 2, 3 x 3 and 3 x 4 values that the built-in ids never give.
class SmallMatrices : public AutoVariableSource {
public:
    // The range check in getValue relies on these three ids being consecutive.
    static constexpr int Matrix2 = 100, Matrix3 = 101, Matrix34 = 102;

    // Ids outside 100 to 102 fall through to the base source. Inside that range, sizes is indexed
    // by id - Matrix2: Matrix3 (101) picks index 1, which gives 9 elements. All three ids point
    // data at the same values array, so each matrix reads a prefix of it.
    int getValue(int id, int& elements, int& arrayCount, const void*& data) override {
        if (id < Matrix2 || id > Matrix34)
            return AutoVariableSource::getValue(id, elements, arrayCount, data);
        static const int sizes[] = {4, 9, 12};
        elements = sizes[id - Matrix2];
        arrayCount = 1;
        data = values.data();
        return MatrixValue;
    }

    // These are the twelve floats 100 to 111. m2 expects 100 to 103, m3 expects 100 to 108 and m34
    // expects all twelve.
    std::vector<float> values = iota(12, 100);
};

struct ShaderVarsGL : ::testing::Test {
    std::unique_ptr<Shader> shader;

    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        shader.reset(createInternalShader(vertexSource, fragmentSource));
        // ASSERT ends the test if linking failed, so the tests can dereference shader and query
        // its locations.
        ASSERT_TRUE(shader->isLinked());
    }
    // The shader is destroyed first, then Shader::current is cleared and program 0 is bound, so a
    // later test does not find a deleted program recorded as current. glUseProgram is called only
    // if its pointer is loaded.
    void TearDown() override {
        shader.reset();
        Shader::current = nullptr;
        if (glUseProgram) glUseProgram(0);
    }

    std::vector<int32_t> locate(const ShaderVars& vars, bool report = true) {
        // The array is sized by getIndexCount, not by the variable count, because indices are
        // positions in this array. Entries start at -1 until findLocations fills them.
        std::vector<int32_t> locations(size_t(vars.getIndexCount()), -1);
        vars.findLocations(*shader, locations.data(), int(locations.size()), report);
        return locations;
    }
};

} // namespace

TEST_F(ShaderVarsGL, UploadsEveryKindOfValue) {
    // Fourteen variables are set here, one for each active uniform, and both the find and the
    // upload counts below expect 14.
    ShaderVars vars;
    vars.setFloat("f", 1.5f);
    vars.setVec2("v2", 2, 3);
    // Three components and two array elements take the values 10 to 15. v3[0] reads back 10, 11,
    // 12 and v3[1] reads back 13, 14, 15.
    vars.setFloats("v3", 3, 2, iota(6, 10).data());
    vars.setVec4("v4", 4, 5, 6, 7);
    vars.setInt("i", -8);
    const int32_t iv3[] = {1, 2, 3}, iv2[] = {4, 5, 6, 7};
    vars.setInts("iv3", 3, 1, iv3);
    // Two components over two elements: the second element, iv2[1], holds 6 and 7.
    vars.setInts("iv2", 2, 2, iv2);
    vars.setMatrix("m4", Matrix(iota(16, 20).data()));
    vars.setSampler("tex", 3);
    vars.setAuto("m2", SmallMatrices::Matrix2);
    vars.setAuto("m3", SmallMatrices::Matrix3);
    vars.setAuto("m34", SmallMatrices::Matrix34);
    vars.setAuto("bones", AutoSkinMatrices);
    vars.setAuto("time", AutoTime);

    SmallMatrices source;
    const Matrix bones[] = {Matrix(iota(16, 40).data()), Matrix(iota(16, 60).data())};
    // These are the two matrices AutoSkinMatrices uploads to bones[0] and bones[1].
    source.setSkinMatrices(2, bones, nullptr);
    // AutoTime uploads the first argument, so time reads back 0.25.
    source.setTime(0.25f, 0.5f);

    // Nothing may be printed, so no variable is reported missing.
    test::CaptureStdout capture;
    std::vector<int32_t> locations = locate(vars);
    // Finding again over locations already found still counts all 14.
    EXPECT_EQ(vars.findLocations(*shader, locations.data(), int(locations.size()), true), 14);
    // The last argument is false, so plain values and automatic ones are all uploaded.
    EXPECT_EQ(vars.upload(*shader, locations.data(), int(locations.size()), &source, false), 14);
    EXPECT_EQ(capture.stop(), "");

    EXPECT_EQ(readFloats(*shader, "f", 1), (std::vector<float>{1.5f}));
    EXPECT_EQ(readFloats(*shader, "v2", 2), (std::vector<float>{2, 3}));
    EXPECT_EQ(readFloats(*shader, "v3[0]", 3), (std::vector<float>{10, 11, 12}));
    EXPECT_EQ(readFloats(*shader, "v3[1]", 3), (std::vector<float>{13, 14, 15}));
    EXPECT_EQ(readFloats(*shader, "v4", 4), (std::vector<float>{4, 5, 6, 7}));
    EXPECT_EQ(readInts(*shader, "i", 1), (std::vector<int>{-8}));
    EXPECT_EQ(readInts(*shader, "iv3", 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(readInts(*shader, "iv2[1]", 2), (std::vector<int>{6, 7}));
    EXPECT_EQ(readFloats(*shader, "m4", 16), iota(16, 20));
    EXPECT_EQ(readInts(*shader, "tex", 1), (std::vector<int>{3}));
    EXPECT_EQ(readFloats(*shader, "m2", 4), iota(4, 100));
    EXPECT_EQ(readFloats(*shader, "m3", 9), iota(9, 100));
    EXPECT_EQ(readFloats(*shader, "m34", 12), iota(12, 100));
    EXPECT_EQ(readFloats(*shader, "bones[0]", 16), iota(16, 40));
    EXPECT_EQ(readFloats(*shader, "bones[1]", 16), iota(16, 60));
    EXPECT_EQ(readFloats(*shader, "time", 1), (std::vector<float>{0.25f}));
}

TEST_F(ShaderVarsGL, AutoOnlyLeavesTheOwnValues) {
    ShaderVars vars;
    vars.setFloat("f", 1);
    vars.setAuto("time", AutoTime);
    AutoVariableSource source;
    source.setTime(2, 0.5f);
    std::vector<int32_t> locations = locate(vars);
    // The program is bound before the first upload.
    shader->bind();
    vars.upload(*shader, locations.data(), int(locations.size()), &source, false);

    vars.setFloat("f", 5);
    source.setTime(3, 0.5f);
    // With true, only the automatic time is re-sent. f keeps 1 even though it was set to 5, while
    // the return still counts 2.
    EXPECT_EQ(vars.upload(*shader, locations.data(), int(locations.size()), &source, true), 2);
    EXPECT_EQ(readFloats(*shader, "f", 1), (std::vector<float>{1}));
    EXPECT_EQ(readFloats(*shader, "time", 1), (std::vector<float>{3}));

    // Without a source an automatic variable has nothing to upload.
    vars.upload(*shader, locations.data(), int(locations.size()), nullptr, false);
    // With a null source and false, f gets its new 5 while time stays at 3.
    EXPECT_EQ(readFloats(*shader, "f", 1), (std::vector<float>{5}));
    EXPECT_EQ(readFloats(*shader, "time", 1), (std::vector<float>{3}));
    // A null shader or a null location array makes uploadShaderVars upload nothing and return 0.
    EXPECT_EQ(uploadShaderVars(&vars, nullptr, locations.data(), 2, &source, false), 0);
    EXPECT_EQ(uploadShaderVars(&vars, shader.get(), nullptr, 2, &source, false), 0);
}

TEST_F(ShaderVarsGL, ReportsWhatTheShaderLacks) {
    ShaderVars vars;
    vars.setFloat("f", 1);
    vars.setFloat("nowhere", 1);
    test::CaptureStdout capture;
    // The entries are prefilled with 7 to show that a variable not found gets -1 written over it.
    std::vector<int32_t> locations(2, 7);
    EXPECT_EQ(vars.findLocations(*shader, locations.data(), 2, true), 1);
    EXPECT_EQ(capture.take(), "Missing shader variable nowhere\n");
    EXPECT_EQ(locations[size_t(vars.getVariable("nowhere")->index)], -1);
    // With report false the message is suppressed, but the found count is unchanged.
    EXPECT_EQ(vars.findLocations(*shader, locations.data(), 2, false), 1);
    EXPECT_EQ(capture.take(), "");

    // A variable added after the locations were found is past the array.
    vars.setFloat("v2", 1);
    // v2 takes index 2, one past the two-entry array. The recompile message is printed even with
    // report false, and only f is counted.
    EXPECT_EQ(vars.findLocations(*shader, locations.data(), 2, false), 1);
    EXPECT_EQ(capture.take(), "Material needs recompiling\n");
    // Only f is uploaded: nowhere has location -1 and v2 lies past the array.
    EXPECT_EQ(vars.upload(*shader, locations.data(), 2, nullptr, false), 1);

    // An unlinked shader has no locations.
    Shader unlinked;
    // A default-constructed, unlinked Shader finds nothing and prints nothing, even with report
    // true.
    EXPECT_EQ(vars.findLocations(unlinked, locations.data(), 2, true), 0);
    EXPECT_EQ(capture.stop(), "");
}
