// Passes on a real context: the GL state that blend and pass states set, read back with glGet;
// texture units; compiling with its messages; and binding a pass.
#include "lumtar/render/material.h"

#include "lumtar/core/gl.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "support/capture.h"
#include "support/glcontext.h"

#include <memory>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// Looks up glGetIntegeri_v on each call and reads the value for one indexed target, such as one
// draw buffer's blend factor. The value starts at -1, which is no GL enum, so a query that writes
// nothing fails the comparison instead of passing by chance.
GLint integerOf(GLenum name, GLuint index) {
    auto getIntegeri = reinterpret_cast<PFNGLGETINTEGERI_VPROC>(test::glProcAddress("glGetIntegeri_v"));
    GLint value = -1;
    getIntegeri(name, index, &value);
    return value;
}

// Reads whether a capability is on for one index, so blending of each draw buffer can be checked
// apart from the others.
bool enabledOf(GLenum name, GLuint index) {
    auto isEnabledi = reinterpret_cast<PFNGLISENABLEDIPROC>(test::glProcAddress("glIsEnabledi"));
    return isEnabledi(name, index);
}

std::vector<GLboolean> colourMask() {
    // Entries start at 2, neither GL_FALSE nor GL_TRUE, so any of the four channels glGetBooleanv
    // leaves unwritten cannot match an expected 0 or 1.
    std::vector<GLboolean> mask(4, 2);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask.data());
    return mask;
}

// Both uniforms feed gl_Position, so the linker keeps them active and they have locations that
// uniformOf and the compile checks can find.
const char* const vertexSource = "#version 330\nin vec3 vertex;\nuniform float f;\nuniform float time;\n"
                                 "void main() { gl_Position = vec4(vertex * f * time, 1.0); }\n";
const char* const fragmentSource = "#version 330\nuniform sampler2D tex;\nout vec4 colour;\n"
                                   "void main() { colour = texture(tex, vec2(0.5)); }\n";

// SetUp runs LUMTAR_REQUIRE_GL before each test. When GL functions are loaded, TearDown puts back
// program 0, the default pass and blend states and texture unit 0, so state one test leaves cannot
// reach the next.
struct PassGL : ::testing::Test {
    void SetUp() override { LUMTAR_REQUIRE_GL(); }
    void TearDown() override {
        Shader::current = nullptr;
        // glUseProgram is a null function pointer when no GL entry points were loaded; returning
        // here keeps TearDown from calling through it.
        if (!glUseProgram) return;
        glUseProgram(0);
        PassState().apply();
        BlendState().apply();
        glActiveTexture(GL_TEXTURE0);
    }
};

// Reads one float uniform back from the shader's linked program by its location; -1 stays if
// nothing is written.
float uniformOf(const Shader& shader, const char* name) {
    auto getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(test::glProcAddress("glGetUniformfv"));
    float value = -1;
    getUniformfv(shader.getProgram(), shader.getUniformLocation(name), &value);
    return value;
}

} // namespace

// Each case is a default PassState with a few fields changed, and its expected values are what
// glGet reports once that state is applied.
TEST_F(PassGL, AppliesPassStates) {
    struct Case {
        const char* name;
        PassState state;
        bool cull;
        GLint cullFace, depthFunction;
        bool depthTest, depthWrite;
        std::vector<GLboolean> mask;
        bool offsetFill, offsetLine;
        float offset;
        GLint polygonMode;
    };
    PassState plain;
    PassState open;
    // Turning culling and depth testing off leaves their modes alone: the case still expects
    // GL_BACK and GL_LEQUAL, set by the default state applied just before.
    open.cull = PassState::CullNone;
    open.depth = PassState::DepthDisabled;
    open.depthWrite = false;
    // Red | Green gives the mask {1, 1, 0, 0}: only the first two channels are written.
    open.colourMask = PassState::Red | PassState::Green;
    PassState lines;
    lines.cull = PassState::CullFront;
    lines.depth = PassState::DepthGreater;
    // A nonzero offset on a wireframe pass enables GL_POLYGON_OFFSET_LINE only, with factor 2 and
    // units 1.
    lines.offset = 2.0f;
    lines.wireframe = true;
    PassState filled;
    filled.depth = PassState::DepthAlways;
    // Without wireframe the same kind of offset enables GL_POLYGON_OFFSET_FILL instead, here with
    // factor 1.5.
    filled.offset = 1.5f;
    filled.colourMask = PassState::Alpha;
    const Case cases[] = {
        {"defaults", plain, true, GL_BACK, GL_LEQUAL, true, true, {1, 1, 1, 1}, false, false, 0, GL_FILL},
        {"open", open, false, GL_BACK, GL_LEQUAL, false, false, {1, 1, 0, 0}, false, false, 0, GL_FILL},
        {"offset lines",
         lines,
         true,
         GL_FRONT,
         GL_GREATER,
         true,
         true,
         {1, 1, 1, 1},
         false,
         true,
         2,
         GL_LINE},
        {"offset fill",
         filled,
         true,
         GL_BACK,
         GL_ALWAYS,
         true,
         true,
         {0, 0, 0, 1},
         true,
         false,
         1.5f,
         GL_FILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Applying the defaults first means a case never inherits culling, masks or offsets from
        // the case before it.
        PassState().apply();
        c.state.apply();
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE), c.cull);
        EXPECT_EQ(test::glInteger(GL_CULL_FACE_MODE), c.cullFace);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), c.depthTest);
        EXPECT_EQ(test::glInteger(GL_DEPTH_FUNC), c.depthFunction);
        EXPECT_EQ(test::glInteger(GL_DEPTH_WRITEMASK), c.depthWrite);
        EXPECT_EQ(colourMask(), c.mask);
        EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL), c.offsetFill);
        EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_LINE), c.offsetLine);
        // Factor and units are read only for the two offset cases; in both the factor equals the
        // offset and the units are 1.
        if (c.offset != 0) {
            float factor = 0, units = 0;
            glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
            glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
            EXPECT_EQ(factor, c.offset);
            EXPECT_EQ(units, 1.0f);
        }
        EXPECT_EQ(test::glInteger(GL_POLYGON_MODE), c.polygonMode);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Buffer 1 gets the add preset and buffer 2 explicit factors, so the state holds records for those
// two buffers only.
TEST_F(PassGL, AppliesBlendStates) {
    BlendState perBuffer;
    perBuffer.setBufferPreset(1, BlendAdd);
    perBuffer.setBufferFactors(2, GL_ZERO, GL_SRC_COLOR, GL_ONE, GL_DST_ALPHA);
    struct Case {
        const char* name;
        BlendState state;
        bool enabled;
        GLuint buffer;
        GLint src, dst, srcAlpha, dstAlpha;
    } cases[] = {
        {"off", BlendState(), false, 0, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO},
        {"alpha", BlendState(BlendAlpha), true, 0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA},
        {"multiply and add", BlendState(BlendMultiply, BlendAdd), true, 0, GL_DST_COLOR, GL_ZERO, GL_ONE,
         GL_ONE},
        {"buffer 1 of a per-buffer state", perBuffer, true, 1, GL_ONE, GL_ONE, GL_ONE, GL_ONE},
        {"buffer 2 of a per-buffer state", perBuffer, true, 2, GL_ZERO, GL_SRC_COLOR, GL_ONE, GL_DST_ALPHA},
        // A buffer without a record keeps the function it had.
        {"buffer 0 of a per-buffer state", perBuffer, true, 0, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The non-indexed calls reset every draw buffer to ONE, ZERO with blending off, so a
        // factor read afterwards shows only what apply wrote. Buffer 0 of the per-buffer state is
        // expected enabled yet still at ONE, ZERO.
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_BLEND);
        c.state.apply();
        EXPECT_EQ(enabledOf(GL_BLEND, c.buffer), c.enabled);
        EXPECT_EQ(integerOf(GL_BLEND_SRC_RGB, c.buffer), c.src);
        EXPECT_EQ(integerOf(GL_BLEND_DST_RGB, c.buffer), c.dst);
        EXPECT_EQ(integerOf(GL_BLEND_SRC_ALPHA, c.buffer), c.srcAlpha);
        EXPECT_EQ(integerOf(GL_BLEND_DST_ALPHA, c.buffer), c.dstAlpha);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// bindTextures is called with unit 5 active and must end with unit 0 active. The three textures
// must land on units 0, 1 and 2, in the order their names were set.
TEST_F(PassGL, BindsTexturesOnTheirUnits) {
    Texture textures[3];
    const unsigned char pixel[4] = {};
    for (Texture& texture : textures) texture = Texture::create2D(1, 1, Texture::RGBA8, pixel, false);
    Material material;
    Pass& pass = *material.addPass("default");
    pass.setTexture("a", &textures[0]);
    pass.setTexture("b", &textures[1]);
    pass.setTexture("c", &textures[2]);
    glActiveTexture(GL_TEXTURE5);
    pass.bindTextures();
    EXPECT_EQ(test::glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    for (int unit = 0; unit < 3; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        EXPECT_EQ(test::glInteger(GL_TEXTURE_BINDING_2D), GLint(textures[unit].name)) << unit;
    }

    // Slots up to the context's units are bound; the next one is refused.
    const int limit = getTextureUnitLimit();
    // The limit is the context's combined texture image units. With, say, 32 of them, slot 31 is
    // accepted and slots 32 and -1 are each refused with one message.
    EXPECT_EQ(limit, test::glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS));
    test::CaptureStdout capture;
    EXPECT_TRUE(pass.setTextureSlot(limit - 1, "last", &textures[0]));
    EXPECT_FALSE(pass.setTextureSlot(limit, "past", &textures[0]));
    EXPECT_FALSE(pass.setTextureSlot(-1, "before", &textures[0]));
    EXPECT_EQ(capture.stop(), "Error: Texture slot " + std::to_string(limit) + " is past the " +
                                  std::to_string(limit) +
                                  " texture units\nError: Texture slot -1 is past the " +
                                  std::to_string(limit) + " texture units\n");
    // A refused slot adds no sampler name, and the slot list stays at limit entries, the size
    // reached when slot limit - 1 was set.
    EXPECT_FALSE(pass.hasSampler("past"));
    EXPECT_EQ(int(pass.getTextureSlots().size()), limit);
    pass.bindTextures();
    glActiveTexture(GLenum(GL_TEXTURE0 + limit - 1));
    EXPECT_EQ(test::glInteger(GL_TEXTURE_BINDING_2D), GLint(textures[0].name));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (Texture& texture : textures) texture.destroy();
}

TEST_F(PassGL, CompilesAndReports) {
    // The broken shader has a fragment stage that does not compile; it is used only at the end to
    // make a compile fail.
    std::unique_ptr<Shader> shader(createInternalShader(vertexSource, fragmentSource));
    std::unique_ptr<Shader> broken(
        createInternalShader(vertexSource, "#version 330\nvoid main() { nonsense; }\n"));
    ASSERT_TRUE(shader->isLinked());
    ShaderVars shared;
    shared.setFloat("absent", 1); // missing uniforms of shared sets are not reported
    shared.setFloat("time", 1);

    Material material;
    Pass& pass = *material.addPass("default");
    test::CaptureStdout capture;
    // A pass without a shader compiles to true and prints nothing.
    EXPECT_TRUE(compilePass(pass, "empty")); // nothing to link
    EXPECT_EQ(capture.take(), "");

    pass.setShader(shader.get());
    pass.getVariables().setFloat("f", 2);
    pass.addShared(&shared);
    EXPECT_TRUE(pass.needsCompiling());
    EXPECT_TRUE(compilePass(pass, "lit"));
    EXPECT_EQ(capture.take(), "");
    EXPECT_FALSE(pass.needsCompiling());
    // Set 0 is the pass's own variables and set 1 the shared one. Its locations hold one entry per
    // variable, found or not, so absent and time give 2.
    EXPECT_EQ(pass.getVariableSets()[1].locations.size(), 2u);

    pass.getVariables().setFloat("nowhere", 1);
    // Pass::compile only prints the missing name. compilePass prints it, adds a warning line
    // naming the material and still returns true.
    EXPECT_EQ(pass.compile(), Pass::CompiledWithWarnings);
    EXPECT_EQ(capture.take(), "Missing shader variable nowhere\n");
    EXPECT_TRUE(compilePass(pass, "lit"));
    EXPECT_EQ(capture.take(), "Missing shader variable nowhere\nWarnings compiling material lit\n");

    // A shader that changed is linked again by the compile; one that does not link fails it.
    shader->setDefines("UNUSED 1");
    // Changing the defines marks the shader for relinking, and the next compile of the pass links
    // it again.
    EXPECT_TRUE(shader->needsRelink());
    pass.compile();
    EXPECT_TRUE(shader->isLinked());
    EXPECT_FALSE(shader->needsRelink());
    capture.take();
    pass.setShader(broken.get());
    // A shader that fails to link makes compilePass return false with one failure line, and the
    // pass then reports its shader unlinked.
    EXPECT_FALSE(compilePass(pass, "broken"));
    EXPECT_EQ(capture.stop(), "Failed to compile material broken\n");
    EXPECT_FALSE(pass.isShaderLinked());
}

TEST_F(PassGL, BindingUploadsVariablesAndSetsState) {
    std::unique_ptr<Shader> shader(createInternalShader(vertexSource, fragmentSource));
    std::unique_ptr<Shader> other(createInternalShader(vertexSource, fragmentSource));
    const unsigned char pixel[4] = {};
    Texture texture = Texture::create2D(1, 1, Texture::RGBA8, pixel, false);
    Material material;
    Pass& pass = *material.addPass("default");
    pass.setShader(shader.get());
    pass.setTexture("tex", &texture);
    pass.getVariables().setFloat("f", 3);
    pass.getVariables().setAuto("time", AutoTime);
    pass.blend = BlendState(BlendAdd);
    pass.state.depth = PassState::DepthEqual;
    ASSERT_TRUE(compilePass(pass, "bound"));

    AutoVariableSource source;
    source.setTime(4, 0.5f);
    // bind makes the pass's shader current and uploads f and the automatic time, which is 4, the
    // first value given to setTime. It also binds tex on unit 0 and applies the blend and depth
    // state.
    pass.bind(&source);
    EXPECT_EQ(Shader::current, shader.get());
    EXPECT_EQ(uniformOf(*shader, "f"), 3);
    EXPECT_EQ(uniformOf(*shader, "time"), 4);
    EXPECT_EQ(test::glInteger(GL_TEXTURE_BINDING_2D), GLint(texture.name));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(test::glInteger(GL_DEPTH_FUNC), GL_EQUAL);

    // Automatic values follow while the pass's shader is current, and only then.
    source.setTime(5, 0.5f);
    pass.updateAutoVariables(&source, true);
    EXPECT_EQ(uniformOf(*shader, "time"), 5);
    other->bind();
    source.setTime(6, 0.5f);
    // With another shader current the update is skipped, so time keeps 5 rather than taking 6.
    pass.updateAutoVariables(&source, true);
    EXPECT_EQ(uniformOf(*shader, "time"), 5);

    // A pass without a shader binds no program.
    Pass& bare = *material.addPass("bare");
    // With no shader the pass makes Shader::nullShader current and leaves program 0 in use.
    bare.bind(&source);
    EXPECT_EQ(Shader::current, &Shader::nullShader);
    EXPECT_EQ(test::glInteger(GL_CURRENT_PROGRAM), 0);
    texture.destroy();
}
