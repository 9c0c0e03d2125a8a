// Shaders on a real context: the exact texts handed to GL, compiling and linking on llvmpipe,
// logs and messages, binding, uniforms and the "shader" element.
#include "lumtar/core/gl.h"
#include "lumtar/core/xml.h"
#include "lumtar/render/shader.h"
#include "lumtar/resource/resources.h"
#include "support/capture.h"
#include "support/glcallaudit.h"
#include "support/glcontext.h"
#include "support/tempdir.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// The engine's glShaderSource and glUseProgram are replaced for each test by recorders that
// forward to the driver: the strings of every glShaderSource call, and every program made current.
std::vector<std::vector<std::string>> handed;
// The program names passed to glUseProgram, in order, including 0.
std::vector<GLuint> used;
// The driver's own entry points, saved in SetUp so the recorders can forward to them and TearDown
// can restore them.
PFNGLSHADERSOURCEPROC driverShaderSource = nullptr;
PFNGLUSEPROGRAMPROC driverUseProgram = nullptr;

// Keeps each string as GL reads it: an explicit length when lengths is given and non-negative,
// otherwise up to the terminating NUL; then the call goes on to the driver.
void APIENTRY recordShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                 const GLint* lengths) {
    std::vector<std::string>& call = handed.emplace_back();
    for (GLsizei i = 0; i < count; ++i)
        call.push_back(lengths && lengths[i] >= 0 ? std::string(strings[i], size_t(lengths[i]))
                                                  : std::string(strings[i]));
    driverShaderSource(shader, count, strings, lengths);
}

void APIENTRY recordUseProgram(GLuint program) {
    used.push_back(program);
    driverUseProgram(program);
}

struct ShaderGL : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        driverShaderSource = glShaderSource;
        driverUseProgram = glUseProgram;
        glShaderSource = recordShaderSource;
        glUseProgram = recordUseProgram;
        handed.clear();
        used.clear();
        Shader::current = nullptr;
    }
    // Restores only what SetUp saved, since SetUp stops early when GL is missing. Making no
    // program current and clearing Shader::current leaves the next test with no program and no
    // stale current shader.
    void TearDown() override {
        if (driverShaderSource) glShaderSource = driverShaderSource;
        if (driverUseProgram) glUseProgram = driverUseProgram;
        if (glUseProgram) glUseProgram(0);
        Shader::current = nullptr;
    }
};

// The whole log of a shader, for comparing with what a smaller buffer receives.
std::string fullLog(const Shader& shader) {
    // collectLog returns the number of characters it wrote, which sizes the string; 65536 bytes
    // are assumed to hold any log here.
    std::vector<char> buffer(65536);
    const int count = shader.collectLog(buffer.data(), int(buffer.size()));
    return std::string(buffer.data(), size_t(count));
}

const char* const vertexSource =
    "#version 330\nin vec3 vertex;\nvoid main() { gl_Position = vec4(vertex, 1.0); }\n";
const char* const fragmentSource = "#version 330\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";

// A shader of the plain vertex stage and the fragment text, linked; null when it did not link.
std::unique_ptr<Shader> linkWithFragment(const char* fragment) {
    auto shader = std::make_unique<Shader>();
    shader->adopt(new ShaderPart(ShaderPart::Vertex, vertexSource));
    shader->adopt(new ShaderPart(ShaderPart::Fragment, fragment));
    // Attribute bindings take effect at link time, so the binding comes before link.
    shader->bindAttribute("vertex", 0);
    // A failed link gives null, which callers check with ASSERT_TRUE.
    return shader->link() ? std::move(shader) : nullptr;
}

// One text with a vertex, a geometry and a fragment stage, and shared declarations that depend on
// the stage defines.
const char* const threeStages = "#version 330\n"
                                "#ifdef FRAGMENT_SHADER\n"
                                "out vec4 colour;\n"
                                "#endif\n"
                                "#pragma vertex_shader\n"
                                "in vec3 vertex;\n"
                                "void main() { gl_Position = vec4(vertex * SCALE, 1.0); }\n"
                                "#pragma geometry_shader\n"
                                "layout(points) in;\n"
                                "layout(points, max_vertices = 1) out;\n"
                                "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n"
                                "#pragma fragment_shader\n"
                                "void main() { colour = TINT; }\n";

} // namespace

TEST_F(ShaderGL, HandsGLTheHeaderAndTheStageText) {
    struct Case {
        const char* name;
        const char* source;
        int stage;
        const char* defines;
        const char* header;
        const char* text;
    } cases[] = {
        {"no version: the text unchanged", "void main() { gl_FragColor = vec4(HALF); }\n",
         ShaderPart::Fragment, "HALF=0.5", "#define HALF 0.5\n#define FRAGMENT_SHADER\n",
         "void main() { gl_FragColor = vec4(HALF); }\n"},
        {"vertex of three stages", threeStages, ShaderPart::Vertex, "SCALE=2.0",
         "#version 330\n#define SCALE 2.0\n#define VERTEX_SHADER\n",
         "//  --   330\n#ifdef FRAGMENT_SHADER\nout vec4 colour;\n#endif\n#line 4\n// vertex_shader\nin vec3 "
         "vertex;\n"
         "void main() { gl_Position = vec4(vertex * SCALE, 1.0); }\n"},
        {"geometry of three stages", threeStages, ShaderPart::Geometry, "",
         "#version 330\n#define GEOMETRY_SHADER\n",
         "//  --   330\n#ifdef FRAGMENT_SHADER\nout vec4 colour;\n#endif\n#line 7\n// geometry_shader\n"
         "layout(points) in;\nlayout(points, max_vertices = 1) out;\n"
         "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n"},
        {"fragment of three stages, a define with a blank", threeStages, ShaderPart::Fragment,
         "TINT vec4(0.75)", "#version 330\n#define TINT vec4(0.75)\n#define FRAGMENT_SHADER\n",
         "//  --   330\n#ifdef FRAGMENT_SHADER\nout vec4 colour;\n#endif\n#line 11\n// fragment_shader\n"
         "void main() { colour = TINT; }\n"},
        {"another pragma stays",
         "#version 330 core\n#pragma once\n#pragma fragment_shader\nout vec4 c;\nvoid main() { c = "
         "vec4(1.0); }\n",
         ShaderPart::Fragment, nullptr, "#version 330\n#define FRAGMENT_SHADER\n",
         "//  --   330 core\n#pragma once\n#line 2\n// fragment_shader\nout vec4 c;\nvoid main() { c = "
         "vec4(1.0); }\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handed.clear();
        ShaderPart part(c.stage, c.source, c.defines);
        char log[1024];
        // The comma expression fills log and streams it, and it is evaluated only when the
        // expectation fails.
        EXPECT_TRUE(part.compile()) << (part.getInfoLog(log, sizeof log), log);
        EXPECT_TRUE(part.isCompiled());
        // A successful compile clears the part's changed flag.
        EXPECT_FALSE(part.isChanged());
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0], (std::vector<std::string>{c.header, c.text}));
    }
}

TEST_F(ShaderGL, ThreeStagesOfOneTextLink) {
    ShaderPart vertex(ShaderPart::Vertex, threeStages, "SCALE=1.0");
    ShaderPart geometry(ShaderPart::Geometry, threeStages);
    ShaderPart fragment(ShaderPart::Fragment, threeStages, "TINT=vec4(1.0)");
    Shader shader;
    shader.attach(&vertex);
    shader.attach(&geometry);
    shader.attach(&fragment);
    test::CaptureStdout capture;
    EXPECT_TRUE(compileShader(shader, "three"));
    EXPECT_EQ(capture.take(), "");
    EXPECT_TRUE(shader.isLinked());
    // Three parts, so three glShaderSource calls.
    EXPECT_EQ(handed.size(), 3u);
    EXPECT_FALSE(shader.needsRelink());

    // Linking again compiles only what changed.
    handed.clear();
    // Nothing changed, so the relink sends no source again.
    EXPECT_TRUE(shader.link());
    EXPECT_TRUE(handed.empty());
    // New defines mark only the fragment part, so exactly one source is sent.
    fragment.setDefines("TINT=vec4(0.5)");
    EXPECT_TRUE(shader.needsRelink());
    EXPECT_TRUE(shader.link());
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0][0], "#version 330\n#define TINT vec4(0.5)\n#define FRAGMENT_SHADER\n");

    // A define that breaks the fragment stage: the link fails, and with nothing changed since,
    // there is nothing to link again.
    fragment.addDefine("colour");
    EXPECT_FALSE(shader.link());
    EXPECT_FALSE(shader.isLinked());
    // The failed link already used the current defines, so nothing is left to relink.
    EXPECT_FALSE(shader.needsRelink());
}

TEST_F(ShaderGL, IncompleteShadersAreNotLinked) {
    ShaderPart vertex(ShaderPart::Vertex, vertexSource);
    Shader lonely;
    lonely.attach(&vertex);
    Shader empty;
    test::CaptureStdout capture;
    // A vertex part alone, or no part at all, is reported as incomplete; no source reaches GL and
    // no program is made.
    EXPECT_FALSE(compileShader(lonely, "lonely"));
    EXPECT_FALSE(compileShader(empty, "empty"));
    EXPECT_EQ(capture.take(), "Incomplete shader lonely\nIncomplete shader empty\n");
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(lonely.getProgram(), 0u);

    // A tessellation stage is never compiled.
    ShaderPart tessellation(ShaderPart::TessControl, vertexSource);
    // A tessellation control part fails to compile and has no object.
    EXPECT_FALSE(tessellation.compile());
    EXPECT_EQ(tessellation.getObject(), 0u);
}

TEST_F(ShaderGL, CompileErrorsAreReportedWithTheLog) {
    ShaderPart vertex(ShaderPart::Vertex, vertexSource);
    ShaderPart fragment(ShaderPart::Fragment,
                        "#version 330\nout vec4 colour;\nvoid main() { colour = oops; }\n");
    Shader shader;
    shader.attach(&vertex);
    shader.attach(&fragment);
    test::CaptureStdout capture;
    EXPECT_FALSE(compileShader(shader, "broken"));
    const std::string printed = capture.take();
    char partLog[2048];
    ASSERT_GT(fragment.getInfoLog(partLog, sizeof partLog), 0);
    // The message is the shader's name in a heading, followed by the fragment part's own log.
    EXPECT_EQ(printed, std::string("Errors compiling broken:\n") + partLog);
    EXPECT_EQ(shader.getProgram(), 0u); // a failed part stops the link before a program is made
    EXPECT_NE(std::string(partLog).find("oops"), std::string::npos);

    // A part that was never compiled has no object to ask.
    ShaderPart fresh(ShaderPart::Vertex, vertexSource);
    char small[8];
    // With no object, the part writes "Error: " cut to 7 characters plus the NUL that fills the
    // 8-byte buffer.
    EXPECT_EQ(fresh.getInfoLog(small, sizeof small), 7);
    EXPECT_STREQ(small, "Error: ");
}

TEST_F(ShaderGL, LogsStayInsideTheirBuffers) {
    // Both parts compile, the link fails (a stage without main): the program's log.
    ShaderPart vertex(ShaderPart::Vertex, vertexSource);
    ShaderPart noMain(ShaderPart::Vertex, "#version 330\nvoid helper() {}\n");
    ShaderPart fragment(ShaderPart::Fragment, fragmentSource);
    Shader linkFails;
    linkFails.attach(&noMain);
    linkFails.attach(&fragment);
    linkFails.bindAttribute("vertex", 0);
    ASSERT_FALSE(linkFails.link());
    // A failed link still leaves a program object, unlike a failed compile, which makes none.
    ASSERT_NE(linkFails.getProgram(), 0u);

    // A part fails: its log, then the program's (none was linked).
    ShaderPart broken(ShaderPart::Fragment, "#version 330\nvoid main() { nothing(); more(); }\n");
    Shader compileFails;
    compileFails.attach(&vertex);
    compileFails.attach(&broken);
    compileFails.bindAttribute("vertex", 0);
    ASSERT_FALSE(compileFails.link());

    for (const Shader* shader : {&linkFails, &compileFails}) {
        const std::string full = fullLog(*shader);
        ASSERT_GT(full.size(), 16u);
        // The sizes run from 1 (an empty string, count 0) to one more than the log: size 8 gives
        // the first 7 characters, and the full size cuts off only the last one.
        const int sizes[] = {1, 2, 8, 16, int(full.size()), int(full.size()) + 1};
        for (int size : sizes) {
            SCOPED_TRACE(size);
            // Exactly `size` bytes on the heap, so that one byte more is caught.
            auto buffer = std::make_unique<char[]>(size_t(size));
            const int count = shader->collectLog(buffer.get(), size);
            EXPECT_EQ(count, std::min(int(full.size()), size - 1));
            EXPECT_EQ(std::string(buffer.get()), full.substr(0, size_t(count)));
            // getLog returns the same count as collectLog.
            EXPECT_EQ(shader->getLog(buffer.get(), size), count);
        }
    }

    // A linked shader has nothing to say.
    ShaderPart good(ShaderPart::Fragment, fragmentSource);
    Shader linked;
    linked.attach(&vertex);
    linked.attach(&good);
    ASSERT_TRUE(linked.link());
    // Prefilled with "stale" to show that getLog writes an empty string.
    char buffer[64] = "stale";
    EXPECT_EQ(linked.getLog(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(ShaderGL, BindingSkipsTheCurrentProgram) {
    ShaderPart vertex(ShaderPart::Vertex, vertexSource);
    ShaderPart fragment(ShaderPart::Fragment, fragmentSource);
    Shader shader;
    shader.attach(&vertex);
    shader.attach(&fragment);
    ASSERT_TRUE(shader.link());
    shader.bind();
    shader.bind();
    // The second bind finds the shader already current and makes no GL call.
    EXPECT_EQ(used, std::vector<GLuint>{shader.getProgram()});
    EXPECT_EQ(Shader::current, &shader);

    // An unlinked shader makes no program current; once none is, binding it again calls nothing.
    Shader unlinked;
    used.clear();
    unlinked.bind();
    unlinked.bind();
    // The unlinked shader makes program 0 current once and becomes current as nullShader, so the
    // second bind calls nothing.
    EXPECT_EQ(used, (std::vector<GLuint>{0}));
    EXPECT_EQ(Shader::current, &Shader::nullShader);

    // A shader destroyed while current is current no longer.
    {
        // A copy, linked to a program of its own.
        Shader temporary(shader);
        ASSERT_TRUE(temporary.link());
        EXPECT_NE(temporary.getProgram(), shader.getProgram());
        temporary.bind();
        EXPECT_EQ(Shader::current, &temporary);
    }
    // The destructor cleared Shader::current, so binding shader again does reach glUseProgram.
    EXPECT_EQ(Shader::current, nullptr);
    used.clear();
    shader.bind();
    EXPECT_EQ(used, std::vector<GLuint>{shader.getProgram()});
}

TEST_F(ShaderGL, UniformsUploadThroughTheSetters) {
    // Every uniform feeds the output so that the linker keeps it active and it gets a location.
    const char* fragment = "#version 330\n"
                           "uniform int i1; uniform ivec2 i2; uniform ivec3 i3; uniform ivec4 i4;\n"
                           "uniform float f1; uniform vec2 f2; uniform vec3 f3; uniform vec4 f4[2];\n"
                           "uniform mat2 m2; uniform mat3 m3; uniform mat4 m4; uniform mat3x4 m34;\n"
                           "out vec4 colour;\n"
                           "void main() {\n"
                           "  float s = float(i1 + i2.y + i3.z + i4.w) + f1 + f2.y + f3.z + f4[1].w;\n"
                           "  s += m2[1][1] + m3[2][2] + m4[3][3] + m34[2][3];\n"
                           "  colour = vec4(s);\n"
                           "}\n";
    auto linked = linkWithFragment(fragment);
    ASSERT_TRUE(linked);
    Shader& shader = *linked;
    shader.bind();

    float values[16];
    // Values 0.5 to 15.5 are all distinct, so a misplaced component shows up in the comparison.
    for (int i = 0; i < 16; ++i) values[i] = float(i) + 0.5f;
    const int ints[4] = {3, -4, 5, 6};
    using IntSetter = void (*)(int, int, const int*);
    using FloatSetter = void (*)(int, int, const float*);
    const struct {
        const char* name;
        IntSetter set;
        int components;
    } intCases[] = {{"i1", Shader::setUniform1i, 1},
                    {"i2", Shader::setUniform2i, 2},
                    {"i3", Shader::setUniform3i, 3},
                    {"i4", Shader::setUniform4i, 4}};
    for (const auto& c : intCases) {
        SCOPED_TRACE(c.name);
        const int location = shader.getUniformLocation(c.name);
        ASSERT_GE(location, 0);
        c.set(location, 1, ints);
        GLint back[4] = {};
        // GL is read directly through glGetUniformiv, which bypasses the engine.
        reinterpret_cast<PFNGLGETUNIFORMIVPROC>(test::glProcAddress("glGetUniformiv"))(shader.getProgram(),
                                                                                       location, back);
        EXPECT_EQ(std::vector<int>(back, back + c.components), std::vector<int>(ints, ints + c.components));
    }
    const struct {
        const char* name;
        FloatSetter set;
        int floats, count;
    } floatCases[] = {{"f1", Shader::setUniform1f, 1, 1},       {"f2", Shader::setUniform2f, 2, 1},
                      {"f3", Shader::setUniform3f, 3, 1},       {"f4", Shader::setUniform4f, 4, 2},
                      {"m2", Shader::setUniformMatrix2, 4, 1},  {"m3", Shader::setUniformMatrix3, 9, 1},
                      {"m4", Shader::setUniformMatrix4, 16, 1}, {"m34", Shader::setUniformMatrix3x4, 12, 1}};
    auto getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(test::glProcAddress("glGetUniformfv"));
    for (const auto& c : floatCases) {
        SCOPED_TRACE(c.name);
        const int location = shader.getUniformLocation(c.name);
        ASSERT_GE(location, 0);
        // f4 gets count 2, that is 8 floats, read back from location and location + 1; a matrix
        // element has 4, 9, 16 or 12 floats (mat3x4 is 3 columns of 4).
        c.set(location, c.count, values);
        for (int element = 0; element < c.count; ++element) {
            float back[16] = {};
            getUniformfv(shader.getProgram(), location + element, back);
            const float* sent = values + element * c.floats;
            EXPECT_EQ(std::vector<float>(back, back + c.floats), std::vector<float>(sent, sent + c.floats));
        }
    }
    EXPECT_EQ(shader.getUniformLocation("absent"), -1);
    // A shader with no program answers -1.
    EXPECT_EQ(Shader().getUniformLocation("i1"), -1);

    // GL's list of the active uniforms.
    const std::vector<Shader::UniformInfo> uniforms = shader.getUniformNames();
    // All 12 declared uniforms are active; GL lists the array once, as "f4[0]" with size 2.
    ASSERT_EQ(uniforms.size(), 12u);
    bool sawArray = false;
    for (const Shader::UniformInfo& info : uniforms) {
        if (std::strcmp(info.name, "f4[0]") != 0) continue;
        sawArray = true;
        EXPECT_EQ(info.arraySize, 2);
        EXPECT_EQ(info.type, GL_FLOAT_VEC4);
    }
    EXPECT_TRUE(sawArray);
}

// Uploads that overlap within one array, each made from the location of one of its elements (the
// elements take consecutive locations): GL holds the values sent last to each element, and an
// upload is skipped only when the program holds all of its values already.
TEST_F(ShaderGL, OverlappingArrayUploadsLeaveTheLastValuesInGL) {
    const char* fragment = "#version 330\n"
                           "uniform vec2 v[4];\n"
                           "out vec4 colour;\n"
                           "void main() { colour = vec4(v[0] + v[1], v[2] + v[3]); }\n";
    constexpr int Elements = 4;
    struct Upload {
        int first;                 // element
        std::vector<float> values; // two per element
        bool made;                 // whether it reaches GL
    };
    const std::vector<float> whole = {1, 2, 3, 4, 5, 6, 7, 8};
    // made tells whether the upload should reach GL. In the first case the whole array is sent,
    // element 1 changes, then the whole array goes again because element 1 differs, and a fourth
    // identical send is skipped. In the last case, sending (1,2) to element 0 is skipped because
    // the program holds exactly those values again.
    const struct {
        const char* name;
        std::vector<Upload> uploads;
    } cases[] = {
        {"one element changed, then the whole array as before",
         {{0, whole, true}, {1, {-1, -2}, true}, {0, whole, true}, {0, whole, false}}},
        {"one element, the whole array over it, the element again",
         {{2, {-1, -2}, true}, {0, whole, true}, {2, {-1, -2}, true}, {2, {-1, -2}, false}}},
        {"the tail, the whole array over it, the tail again",
         {{1, {-1, -2, -3, -4, -5, -6}, true}, {0, whole, true}, {1, {-1, -2, -3, -4, -5, -6}, true}}},
        {"one element, an upload from before it over it, the element again",
         {{0, whole, true}, {2, {-1, -2}, true}, {1, {3, 4, 5, 6}, true}, {2, {-1, -2}, true}}},
        {"the head shorter, the whole array as before",
         {{0, whole, true}, {0, {-1, -2}, true}, {0, whole, true}, {0, {1, 2}, false}}},
    };
    auto getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(test::glProcAddress("glGetUniformfv"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto linked = linkWithFragment(fragment);
        ASSERT_TRUE(linked);
        Shader& shader = *linked;
        shader.bind();
        const int location = shader.getUniformLocation("v");
        ASSERT_GE(location, 0);
        // Element 3 is at location + 3, which the offsets by upload.first rely on.
        ASSERT_EQ(shader.getUniformLocation("v[3]"), location + 3);
        // Mirrors the last values sent to each element, for the read-back at the end.
        std::vector<float> sent(Elements * 2, 0.0f); // what each element was sent last
        test::GLCallAudit audit;
        ASSERT_TRUE(audit.isInstalled());
        for (size_t step = 0; step < c.uploads.size(); ++step) {
            const Upload& upload = c.uploads[step];
            audit.startChecking();
            Shader::setUniform2f(location + upload.first, int(upload.values.size() / 2),
                                 upload.values.data());
            // Each upload is expected to make one GL call when it reaches GL and none when it is
            // skipped.
            EXPECT_EQ(audit.getCallCount(), upload.made ? 1 : 0) << "upload " << step;
            std::copy(upload.values.begin(), upload.values.end(), sent.begin() + upload.first * 2);
        }
        for (int element = 0; element < Elements; ++element) {
            float back[2] = {};
            getUniformfv(shader.getProgram(), location + element, back);
            EXPECT_EQ(std::vector<float>(back, back + 2),
                      std::vector<float>(sent.begin() + element * 2, sent.begin() + element * 2 + 2))
                << "element " << element;
        }
    }
}

// 13 + 8 + 1 + 24 = 46 characters, plus "PAD" and MaxHeader − 49 blanks, gives a header of exactly
// MaxHeader characters.
TEST_F(ShaderGL, HeaderLimit) {
    // "#version 330\n" + "#define " + define + "\n" + "#define FRAGMENT_SHADER\n" = 46 + define.
    const std::string longest = "PAD" + std::string(ShaderPart::MaxHeader - 46 - 3, ' ');
    ShaderPart part(ShaderPart::Fragment, fragmentSource);
    part.addDefine(longest.c_str());
    test::CaptureStdout capture;
    EXPECT_TRUE(part.compile());
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0][0].size(), size_t(ShaderPart::MaxHeader));

    part.removeDefine("PAD");
    // One blank more puts the header one past the limit; the part is rejected before any source is
    // sent, so handed keeps its single entry.
    part.addDefine((longest + " ").c_str());
    EXPECT_FALSE(part.compile());
    EXPECT_EQ(capture.take(), "Error: Shader header longer than 2047 characters: 2048\n");
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_FALSE(part.isCompiled());
}

TEST_F(ShaderGL, InternalShaders) {
    test::CaptureStdout capture;
    // A missing vertex or fragment text gives null.
    EXPECT_EQ(createInternalShader(nullptr, fragmentSource), nullptr);
    EXPECT_EQ(createInternalShader(vertexSource, nullptr), nullptr);

    const char* withNormals = "#version 330\nin vec3 vertex;\nin vec3 normal;\nout vec3 n;\n"
                              "void main() { n = normal; gl_Position = vec4(vertex, 1.0); }\n";
    std::unique_ptr<Shader> good(createInternalShader(
        withNormals, "#version 330\nin vec3 n;\nout vec4 colour;\nvoid main() { colour = vec4(n, 1.0); }\n"));
    ASSERT_NE(good, nullptr);
    EXPECT_TRUE(good->isLinked());
    // The internal shader binds vertex to location 0 and normal to location 1.
    EXPECT_EQ(good->getAttributeLocation("normal"), 1);
    EXPECT_EQ(good->getAttributeLocation("vertex"), 0);
    EXPECT_EQ(capture.take(), "");

    std::unique_ptr<Shader> bad(createInternalShader(vertexSource, "#version 330\nvoid main() { wrong }\n"));
    // A failing internal shader is still returned, unlinked, and its full log is printed after the
    // error line.
    ASSERT_NE(bad, nullptr); // returned all the same
    EXPECT_FALSE(bad->isLinked());
    EXPECT_EQ(capture.take(), "Error: Failed to compile internal shader:\n" + fullLog(*bad) + "\n");
}

TEST_F(ShaderGL, ShadingLanguageVersion) {
    const char* text = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    ASSERT_NE(text, nullptr);
    // atoi reads only the leading integer of a version string such as "4.50", giving 4.
    EXPECT_EQ(getShadingLanguageVersion(), std::atoi(text));
    EXPECT_EQ(getShadingLanguageVersion(), 4); // Mesa's llvmpipe: 4.50
}

// ---- The "shader" element ----

namespace {

// A data folder with shader sources, and the resource system over it.
struct ShaderElement : ShaderGL {
    test::TempDir folder;
    std::unique_ptr<Resources> resources;

    void SetUp() override {
        ShaderGL::SetUp();
        // SetUp stops here when the base fixture failed, for instance with no GL.
        if (HasFatalFailure()) return;
        folder.write("object.glsl", "#version 330\n"
                                    "#pragma vertex_shader\n"
                                    "in vec3 vertex; in vec4 weights;\n"
                                    "void main() { gl_Position = vec4(vertex, 1.0) * weights.x; }\n"
                                    "#pragma fragment_shader\n"
                                    "out vec4 buf0; out vec4 buf1;\n"
                                    "void main() { buf0 = vec4(1.0); buf1 = vec4(TINT); }\n");
        folder.write("shaders/v.glsl", vertexSource);
        folder.write("shaders/f.glsl",
                     "#version 330\nout vec4 colour;\nvoid main() { colour = vec4(RED, 0, 0, 1); }\n");
        resources = std::make_unique<Resources>();
        resources->addPath(folder.path().c_str(), true, "");
    }
    void TearDown() override {
        resources.reset();
        ShaderGL::TearDown();
    }

    std::unique_ptr<Shader> load(const char* text) {
        // The caller owns the loaded shader.
        return std::unique_ptr<Shader>(loadShaderElement(*resources, XMLElement::parse(text)));
    }
};

std::vector<std::vector<std::string>> definesOf(const Shader& shader) {
    std::vector<std::vector<std::string>> defines;
    for (const ShaderPart* part : shader.getParts()) defines.push_back(part->getDefines());
    return defines;
}

std::vector<int> stagesOf(const Shader& shader) {
    std::vector<int> stages;
    for (const ShaderPart* part : shader.getParts()) stages.push_back(part->getStage());
    return stages;
}

} // namespace

TEST_F(ShaderElement, BuildsAndLinksFromFilesAndSources) {
    struct Case {
        const char* name;
        const char* element;
        std::vector<int> stages;
        std::vector<std::vector<std::string>> defines;
        bool linked;
        const char* messages;
    } cases[] = {
        {"one file, both stages",
         "<shader file='object.glsl' defines='TINT=0.5'/>",
         {0, 1},
         {{"TINT=0.5"}, {"TINT=0.5"}},
         true,
         ""},
        {"sources, defines of their own or the element's",
         "<shader name='split' defines='RED=1.0'><source type='vertex' file='shaders/v.glsl'/>"
         "<source type='fragment' file='shaders/f.glsl' defines='RED=0.25'/></shader>",
         {0, 1},
         {{"RED=1.0"}, {"RED=0.25"}},
         true,
         ""},
        {"a file and a source",
         "<shader file='shaders/v.glsl'><source type='fragment' file='shaders/f.glsl' "
         "defines='RED=1.0'/></shader>",
         {0, 1, 1},
         {{}, {}, {"RED=1.0"}},
         false,
         nullptr},
        {"a missing file",
         "<shader file='nope.glsl'/>",
         {},
         {},
         false,
         "Error: Shader file not found: nope.glsl\nIncomplete shader nope.glsl\n"},
        {"a missing source file",
         "<shader name='m'><source type='vertex' file='shaders/v.glsl'/><source type='fragment' "
         "file='gone.glsl'/></shader>",
         {0},
         {{}},
         false,
         "Error: Shader file not found: gone.glsl\nIncomplete shader m\n"},
        {"attachment types that are not stages",
         "<shader name='odd'><source type='pixel' file='shaders/f.glsl'/><source "
         "file='shaders/f.glsl'/></shader>",
         {},
         {},
         false,
         "Error: Invalid resource enum value 'pixel'\nInvalid shader attachment type pixel\n"
         "Invalid shader attachment type \nIncomplete shader odd\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CaptureStdout capture;
        std::unique_ptr<Shader> shader = load(c.element);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(stagesOf(*shader), c.stages);
        EXPECT_EQ(definesOf(*shader), c.defines);
        EXPECT_EQ(shader->isLinked(), c.linked);
        if (c.messages) {
            EXPECT_EQ(capture.take(), c.messages);
        }
        // A loaded shader is not entered into the resources' shader manager.
        EXPECT_EQ(resources->shaders.size(), 0u); // not stored
    }
}

TEST_F(ShaderElement, BindsTheEngineAttributesAndOutputs) {
    std::unique_ptr<Shader> shader = load("<shader file='object.glsl' defines='TINT=1.0'/>");
    ASSERT_TRUE(shader->isLinked());
    EXPECT_EQ(shader->getAttributeLocation("vertex"), 0);
    // The element binds weights to location 6 and vertex to 0.
    EXPECT_EQ(shader->getAttributeLocation("weights"), 6);
    auto getFragDataLocation =
        reinterpret_cast<PFNGLGETFRAGDATALOCATIONPROC>(test::glProcAddress("glGetFragDataLocation"));
    // The outputs buf0 and buf1 are bound to colour outputs 0 and 1.
    EXPECT_EQ(getFragDataLocation(shader->getProgram(), "buf0"), 0);
    EXPECT_EQ(getFragDataLocation(shader->getProgram(), "buf1"), 1);
}

TEST_F(ShaderElement, ANamedShaderTheResourcesHoldIsShared) {
    resources->shaders.setDeleter([](Shader* shader) { delete shader; });
    Shader* held = new Shader;
    resources->shaders.add("lit", held, nullptr, 1);
    test::CaptureStdout capture;
    // Nothing else of the element is read: no file, no source, no messages.
    std::unique_ptr<Shader> same(loadShaderElement(
        *resources,
        XMLElement::parse("<shader name='lit' file='nope.glsl'><source type='pixel'/></shader>")));
    EXPECT_EQ(same.get(), held);
    // The name alone finds the held shader and raises its count from 1 to 2.
    EXPECT_EQ(resources->shaders.getEntry("lit")->count, 2);
    EXPECT_EQ(capture.take(), "");
    // Released so that the unique_ptr does not delete a shader the resources still hold.
    same.release();

    // A failed name is no shader: a new one is made.
    resources->shaders.add("failed", nullptr, nullptr, ResourceManager<Shader>::Failed);
    // A name entered as Failed is passed over: the element is loaded anew and links.
    std::unique_ptr<Shader> made = load("<shader name='failed' file='object.glsl' defines='TINT=1.0'/>");
    EXPECT_NE(made.get(), nullptr);
    EXPECT_TRUE(made->isLinked());
}
