// The render state on a real context: overrides reaching the next draw, choosing a material's
// pass, what binding the current pass again uploads, target caching and the reset after a frame.
#include "lumtar/render/renderstate.h"

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/meshshapes.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/shader.h"
#include "support/drawtarget.h"
#include "support/glcontext.h"

#include <functional>
#include <memory>

using namespace lumtar;

namespace {

struct RenderStateGL : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        shader = test::buildShader(test::flatShaderSource);
    }
    void TearDown() override {
        if (shader) state.reset();
    }

    std::unique_ptr<Shader> shader;
    RenderState state;
};

bool blending() { return glIsEnabled(GL_BLEND); }

float uniformOf(const Shader& shader, const char* name) {
    auto getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(test::glProcAddress("glGetUniformfv"));
    float value[4] = {-1, -1, -1, -1};
    getUniformfv(shader.getProgram(), shader.getUniformLocation(name), value);
    return value[0];
}

} // namespace

TEST_F(RenderStateGL, OverridesSetWhileAPassIsBoundReachTheNextDraw) {
    auto material = test::flatMaterial(*shader, Colour(1, 0, 0));
    auto other = test::flatMaterial(*shader, Colour(0, 1, 0));
    PassState always;
    always.depth = PassState::DepthAlways;
    struct Case {
        const char* name;
        std::function<void()> override;
        std::function<bool()> inForce;
    } cases[] = {
        {"blend", [&] { state.setBlendOverride(BlendState(BlendAdd)); },
         [] { return blending() && test::glInteger(GL_BLEND_DST_RGB) == GL_ONE; }},
        {"pass state", [&] { state.setStateOverride(always); },
         [] { return test::glInteger(GL_DEPTH_FUNC) == GL_ALWAYS; }},
        {"material", [&] { state.setMaterialOverride(other.get()); },
         [&] { return state.getPass() == other->getPass(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.setMaterial(material.get());
        ASSERT_FALSE(c.inForce());
        c.override();
        state.setMaterial(material.get());
        EXPECT_TRUE(c.inForce());
        // Dropping the overrides gives the pass its own states back at the next draw.
        state.setMaterialOverride(nullptr);
        EXPECT_EQ(state.getBlendOverride(), nullptr);
        EXPECT_EQ(state.getStateOverride(), nullptr);
        state.setMaterial(material.get());
        EXPECT_FALSE(c.inForce());
        EXPECT_FALSE(blending());
        EXPECT_EQ(test::glInteger(GL_DEPTH_FUNC), GL_LEQUAL);
    }
}

namespace {

// A box over the whole of an 8 x 8 target, seen through an orthographic camera, drawn with the
// material through a queue: the target is cleared by begin, each draw flushes the queue.
struct BoxDraw {
    explicit BoxDraw(Material& material) : drawable(box.get(), nullptr, &material, 0) {
        drawable.setTransform(Matrix::translation({4, 4, -10}));
        camera.setProjection(Camera::Orthographic, 0, 8, 8, 0, -100, 100, 0, 0);
        queue.add(&drawable, 0);
        queue.getState().setCamera(&camera);
        target.begin(queue.getState(), Colour(0, 0, 0, 1));
    }
    ~BoxDraw() { queue.getState().reset(); }
    void draw() { queue.flush(0, 0, RenderQueue::SortNone); }
    RenderState& state() { return queue.getState(); }

    test::DrawTarget target{8, 8};
    test::MeshPointer box = test::holdMesh(MeshShapes::createBox({8, 8, 1}));
    DrawableMesh drawable;
    Camera camera;
    RenderQueue queue;
};

} // namespace

TEST_F(RenderStateGL, ABlendOverrideReachesTheNextDrawOfTheSamePass) {
    // A half-transparent box drawn without blending, then again with adding forced: the second
    // draw adds to the first although its pass is still bound.
    const Colour tint(0.2f, 0.6f, 1.0f, 0.5f);
    auto material = test::flatMaterial(*shader, tint);
    material->getPass(0)->blend = BlendState();
    BoxDraw box(*material);
    box.draw();
    test::expectPixelNear(box.target.read().rgba(4, 4), tint, 1);
    box.state().setBlendOverride(BlendState(BlendAdd));
    box.draw();
    EXPECT_EQ(box.state().getPass(), material->getPass(0));
    test::expectPixelNear(box.target.read().rgba(4, 4), Colour(0.4f, 1, 1, 1), 1);
}

// A clear between two draws of one pass leaves that pass's masks in force for the second, though
// the clear wrote every channel and depth: the second draw keeps the clear's blue and its depth.
TEST_F(RenderStateGL, AClearBetweenTwoDrawsOfAPassKeepsItsMasks) {
    auto material = test::flatMaterial(*shader, Colour(1, 0, 0, 1));
    PassState& masked = material->getPass(0)->state;
    masked.depthWrite = false;
    masked.colourMask = PassState::Red | PassState::Alpha;
    BoxDraw box(*material);
    box.draw();
    box.target.frameBuffer.clear(Colour(0, 0, 1, 1), 1);
    box.draw();
    EXPECT_EQ(box.state().getPass(), material->getPass(0));
    float depth = 0;
    glReadPixels(4, 4, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f) << "the second draw wrote depth";
    EXPECT_EQ(box.target.read().rgba(4, 4), 0xff00ffffu) << "the second draw wrote blue";
}

TEST_F(RenderStateGL, TheTechniqueChoosesTheMaterialsPass) {
    Material material;
    Pass* plain = material.addPass(nullptr);
    Pass* shadow = material.addPass("shadow");
    Material overriding;
    Pass* forced = overriding.addPass("shadow");
    Material empty;
    struct Case {
        const char* name;
        const char* technique;
        Material* override;
        Material* drawn;
        Pass* bound;
    } cases[] = {
        {"no technique", "", nullptr, &material, plain},
        {"a technique the material has", "shadow", nullptr, &material, shadow},
        {"a technique it lacks: pass 0", "glow", nullptr, &material, plain},
        {"the override, whatever is drawn", "glow", &overriding, &material, forced},
        {"the override without a material", "", &overriding, nullptr, forced},
        {"no material", "", nullptr, nullptr, nullptr},
        {"a material without passes", "", nullptr, &empty, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.setTechnique(c.technique);
        state.setMaterialOverride(c.override);
        state.setMaterial(c.drawn);
        EXPECT_EQ(state.getPass(), c.bound);
    }
    state.setMaterialOverride(nullptr);
}

TEST_F(RenderStateGL, TheBoundPassOnlyRefreshesItsAutomaticVariables) {
    const char* source = "#version 330\nuniform float time;\nuniform float level;\n"
                         "#pragma vertex_shader\nin vec3 vertex;\n"
                         "void main() { gl_Position = vec4(vertex * time * level, 1.0); }\n"
                         "#pragma fragment_shader\nout vec4 buf0;\nvoid main() { buf0 = vec4(1.0); }\n";
    auto timed = test::buildShader(source);
    Material material;
    Pass* pass = material.addPass(nullptr);
    pass->setShader(timed.get());
    pass->getVariables().setAuto("time", AutoTime);
    pass->getVariables().setFloat("level", 1);
    ASSERT_TRUE(compilePass(*pass, "timed"));

    state.getAutoVariables()->setTime(2, 0.1f);
    state.setPass(pass);
    EXPECT_EQ(uniformOf(*timed, "time"), 2);
    EXPECT_EQ(uniformOf(*timed, "level"), 1);

    state.getAutoVariables()->setTime(3, 0.1f);
    pass->getVariables().setFloat("level", 5);
    state.setPass(pass);
    EXPECT_EQ(uniformOf(*timed, "time"), 3);
    EXPECT_EQ(uniformOf(*timed, "level"), 1) << "the pass's own values were uploaded when it was bound";

    // Another program made current behind the state's back: the pass is bound in full again.
    shader->bind();
    state.setPass(pass);
    EXPECT_EQ(Shader::current, timed.get());
    EXPECT_EQ(uniformOf(*timed, "level"), 5);

    // Or none, with GL itself, and GLState::forget(): so too.
    glUseProgram(0);
    GLState::forget();
    pass->getVariables().setFloat("level", 7);
    state.setPass(pass);
    EXPECT_EQ(test::glInteger(GL_CURRENT_PROGRAM), int(timed->getProgram()));
    EXPECT_EQ(uniformOf(*timed, "level"), 7);
}

TEST_F(RenderStateGL, TargetsAreBoundOnlyWhenTheyChange) {
    FrameBuffer frameBuffer(16, 16);
    frameBuffer.addColour(Texture::RGBA8);
    const int32_t corner[4] = {0, 0, 8, 8};
    state.setTarget(&frameBuffer, corner);
    EXPECT_EQ(FrameBuffer::current, &frameBuffer);
    EXPECT_EQ(test::glInteger(GL_VIEWPORT), 0);
    glViewport(1, 1, 2, 2); // behind the state's back: the cache does not see it
    state.setTarget(&frameBuffer, corner);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 2) << "the same target and viewport are not bound again";

    // The whole of a frame buffer bound with a smaller viewport.
    state.setTargetFull(&frameBuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 16);
    EXPECT_EQ(state.getViewport()[2], 16);

    state.setTargetFull(nullptr);
    EXPECT_EQ(FrameBuffer::current, &FrameBuffer::screen);
    Texture colour = frameBuffer.colour[0].texture;
    colour.destroy();
}

TEST_F(RenderStateGL, ResetLeavesTheDefaultsAndNothingBound) {
    auto material = test::flatMaterial(*shader, Colour(1, 1, 1));
    Pass* pass = material->getPass(0);
    pass->blend = BlendState(BlendAdd);
    pass->state.depth = PassState::DepthGreater;
    pass->state.depthWrite = false;
    pass->state.cull = PassState::CullNone;
    test::MeshPointer box = test::holdMesh(MeshShapes::createBox({1, 1, 1}));
    DrawableMesh drawable(box.get(), nullptr, material.get(), 0);
    state.setTechnique("shadow");
    state.setMaterial(material.get());
    drawable.bindVertexArray();

    state.reset();
    EXPECT_EQ(state.getTechnique(), 0);
    EXPECT_EQ(state.getPass(), nullptr);
    EXPECT_EQ(Shader::current, &Shader::nullShader);
    EXPECT_TRUE(blending());
    EXPECT_EQ(test::glInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(test::glInteger(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(test::glInteger(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(test::glInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(test::glInteger(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(test::glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    const int vertexArray = test::glInteger(GL_VERTEX_ARRAY_BINDING);
    EXPECT_NE(vertexArray, 0) << "a core context needs a vertex array to record into";
    EXPECT_NE(vertexArray, int(drawable.getVertexArray()));
    EXPECT_EQ(FrameBuffer::current, &FrameBuffer::screen);
    // The drawable's vertex array still holds its index buffer.
    drawable.bindVertexArray();
    EXPECT_NE(test::glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    RenderState::unbindBuffers();
}

// Names belong to the context that made them: on a new context the reset binds an empty vertex
// array made there, not the first context's.
TEST_F(RenderStateGL, ANewContextGetsAnEmptyVertexArrayOfItsOwn) {
    state.reset();
    test::OtherGLContext other;
    ASSERT_TRUE(other.isCurrent());
    while (glGetError() != GL_NO_ERROR) {
    }
    state.reset();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const int vertexArray = test::glInteger(GL_VERTEX_ARRAY_BINDING);
    EXPECT_NE(vertexArray, 0);
    auto isVertexArray = reinterpret_cast<PFNGLISVERTEXARRAYPROC>(test::glProcAddress("glIsVertexArray"));
    EXPECT_TRUE(isVertexArray(GLuint(vertexArray)));
}
