// A frame drawn again asks GL for nothing already in place, and a frame drawn after
// GLState::forget() for everything it needs: a small scene through the scene component (a buffer
// cleared and drawn into, then shown on the window with a quad; two textured materials on one
// program, translucent boxes sorted back to front, the sky dome, debug lines with their overlay, a
// depth-cleared queue on top) and the GUI renderer over it. Once the first frame has set up its
// state, the second may not set any value GL already holds, upload a uniform or buffer with what
// it holds, or query GL; and it shows the same picture. After other code has changed GL's state
// behind the engine's back and GLState::forget(), a frame sets again all that the warm frame
// worked with, still nothing twice, and shows the same picture.
#include "lumtar/animation/meshshapes.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/debuggeometry.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/material.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/scenecomponent.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/skydome.h"
#include "lumtar/render/texture.h"
#include "support/compositorfolder.h"
#include "support/drawtarget.h"
#include "support/glcallaudit.h"
#include "support/glcontext.h"

#include <memory>

using namespace lumtar;

namespace {

constexpr int Width = 64, Height = 48;

const char* const graphs =
    "<compositor name='world'><buffer name='scene' size='1.0' format='RGBA8' depth='D24'/>"
    "<pass type='clear' target='scene' colour='#ff8fb4d8' depth='1'/>"
    "<pass type='scene' target='scene' first='0' last='4'/>"
    "<pass type='scene' target='scene' first='8' last='10'/>"
    "<pass type='scene' target='scene' queue='5' sort='back-to-front'/>"
    "<pass type='clear' target='scene' depth='1'/>"
    "<pass type='scene' target='scene' first='6' last='7'/><output name='scene'/></compositor>"
    "<compositor name='show'><input name='scene'/><pass type='quad' target='out' shader='show.frag'>"
    "<texture name='image' buffer='scene' index='0'/><state cull='none' depth='disabled' depthWrite='0'/>"
    "</pass><output name='out'/></compositor>"
    "<graph name='frame'><link a='world' b='show'/><link a='show' b='out'/></graph>";

// A diffuse map lit by a sun and a sky, as the game's objects are.
const char* const litSource = R"(#version 330
#pragma vertex_shader
in vec3 vertex;
in vec3 normal;
in vec2 texCoord;
uniform mat4 modelMatrix;
uniform mat4 viewProjection;
out vec3 n;
out vec2 uv;
void main() {
    n = mat3(modelMatrix) * normal;
    uv = texCoord;
    gl_Position = viewProjection * (modelMatrix * vec4(vertex, 1.0));
}
#pragma fragment_shader
in vec3 n;
in vec2 uv;
uniform sampler2D diffuseMap;
uniform vec3 sunDirection;
uniform vec3 skyColour;
uniform float time;
out vec4 buf0;
void main() {
    vec3 light = skyColour + vec3(max(dot(normalize(n), sunDirection), 0.0)) + vec3(fract(time) * 0.01);
    buf0 = vec4(texture(diffuseMap, uv).rgb * light, 1.0);
}
)";

std::unique_ptr<Material> litMaterial(Shader& shader, Texture& texture) {
    auto material = std::make_unique<Material>();
    Pass* pass = material->addPass(nullptr);
    pass->setShader(&shader);
    pass->setTexture("diffuseMap", &texture);
    ShaderVars& variables = pass->getVariables();
    variables.setAuto("modelMatrix", AutoModelMatrix);
    variables.setAuto("viewProjection", AutoViewProjectionMatrix);
    variables.setAuto("time", AutoTime);
    variables.setVec3("sunDirection", 0.6f, 0.8f, 0);
    variables.setVec3("skyColour", 0.3f, 0.3f, 0.35f);
    EXPECT_EQ(pass->compile(), Pass::Compiled);
    return material;
}

Texture checkerTexture(uint32_t a, uint32_t b) {
    const uint32_t pixels[4] = {a, b, b, a};
    Texture texture = Texture::create2D(2, 2, Texture::RGBA8, pixels, true);
    texture.setFilterMode(Texture::Trilinear);
    return texture;
}

// What code working on the context behind the engine's back may leave: a texture of its own on
// every unit GLState keeps and another unit active; its own vertex array, buffer and frame buffer
// bound and no program; and every setting GLState keeps changed.
void changeStateBehindTheEngine(GLuint texture, GLuint vertexArray, GLuint buffer, GLuint framebuffer) {
    for (int unit = 0; unit < 32; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    glActiveTexture(GL_TEXTURE3);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glUseProgram(0);
    glViewport(0, 0, 1, 1);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glLineWidth(2);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE);
    glBlendColor(1, 0, 1, 1);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(4, 4);
    glClearColor(1, 0, 1, 1);
    glClearDepth(0);
}

std::string lines(const std::vector<std::string>& findings) {
    std::string text;
    for (const std::string& finding : findings) text += finding + "\n";
    return text;
}

struct Frames : ::testing::Test, test::CompositorFolder {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        FrameBuffer::setScreenSize(Width, Height);
        EXPECT_EQ(read(graphs), "");
    }
    void TearDown() override { index({}); }
};

} // namespace

TEST_F(Frames, ASecondFrameSetsNothingAlreadySet) {
    Texture bricks = checkerTexture(0xff3050a0u, 0xff80a0d0u),
            grass = checkerTexture(0xff20a040u, 0xff60d080u);
    auto lit = test::buildShader(litSource);
    auto flat = test::buildShader(test::flatShaderSource);
    auto brickMaterial = litMaterial(*lit, bricks), grassMaterial = litMaterial(*lit, grass);
    auto glass = test::flatMaterial(*flat, Colour(0.2f, 0.4f, 1, 0.5f));
    auto handMaterial = test::flatMaterial(*flat, Colour(1, 0.8f, 0.2f, 1));
    test::MeshPointer box = test::holdMesh(MeshShapes::createBox({1, 1, 1}));
    DrawableMesh wall(box.get(), nullptr, brickMaterial.get(), 0),
        lawn(box.get(), nullptr, grassMaterial.get(), 0);
    DrawableMesh near(box.get(), nullptr, glass.get(), 5), far(box.get(), nullptr, glass.get(), 5);
    DrawableMesh held(box.get(), nullptr, handMaterial.get(), 6);
    Scene scene;
    scene.getRoot()->createChild("wall", {-1, 0, 0})->attachDrawable(&wall);
    scene.getRoot()->createChild("lawn", {1, -1, 0})->attachDrawable(&lawn);
    scene.getRoot()->createChild("near", {0.5f, 0.5f, 1.5f})->attachDrawable(&near);
    scene.getRoot()->createChild("far", {-0.5f, 0.5f, -1.5f})->attachDrawable(&far);
    scene.getRoot()->createChild("held", {0.3f, -0.2f, 3.8f})->attachDrawable(&held);
    SkyDome sky(50, 8, 8);
    sky.updateSun();
    scene.getRoot()->attachDrawable(&sky);
    Camera camera(60, float(Width) / Height, 0.1f, 100);
    camera.lookAt({1, 1.5f, 5}, {0, 0, 0}, {0, 1, 0});

    GLuint foreignTexture = 0, foreignVertexArray = 0, foreignBuffer = 0;
    glGenTextures(1, &foreignTexture);
    glGenVertexArrays(1, &foreignVertexArray);
    glGenBuffers(1, &foreignBuffer);
    FrameBuffer foreign(Width, Height);
    foreign.addColour();

    gui::Renderer* gui = new gui::Renderer;
    test::Image pictures[3];
    {
        SceneComponent component(&scene, &camera, graph("frame"));
        DebugLines axes(DebugLines::Static);
        axes.axes(Matrix::fromTransform({-1, 0, 0}, Quaternion(), {1, 1, 1}), 1.2f);
        auto frame = [&] {
            component.update();
            component.draw();
            gui->begin({Width, Height}, {Width, Height});
            gui->drawRect({2, 2, 20, 8}, 0xc0202020u);
            gui->pushClipRect({4, 30, 40, 10});
            gui->drawRect({0, 32, 60, 4}, 0xffffff00u);
            const gui::Point points[3] = {{6, 40}, {30, 44}, {50, 36}};
            gui->drawLines(3, points, 2, {0, 0}, 0xff00ffffu);
            gui->popClipRect();
            gui->render();
        };
        // The first frame makes what the frame draws with, and sets every value it needs where the
        // audit sees it: the audit knows all that the later frames work with.
        GLState::forget();
        test::GLCallAudit audit;
        ASSERT_TRUE(audit.isInstalled());
        frame();
        frame();
        pictures[0] = test::readScreen(Width, Height);
        audit.startChecking();
        frame();
        EXPECT_GT(audit.getCallCount(), 0);
        EXPECT_EQ(lines(audit.getFindings()), "");
        pictures[1] = test::readScreen(Width, Height);
        const std::vector<test::GLCallAudit::Use> warm = audit.getUses();

        changeStateBehindTheEngine(foreignTexture, foreignVertexArray, foreignBuffer, foreign.framebuffer);
        GLState::forget();
        audit.forget();
        audit.startChecking();
        frame();
        EXPECT_EQ(lines(audit.getFindings()), "") << "after forget()";
        EXPECT_EQ(test::GLCallAudit::compareUses(warm, audit.getUses()), "");
        pictures[2] = test::readScreen(Width, Height);
    }
    // Every frame shows what the scene is: a cache that binds too little in every frame alike would
    // show the same wrong picture each time.
    test::expectMatchesGolden(pictures[0], "render_frame", 2);
    EXPECT_TRUE(pictures[0] == pictures[1]);
    EXPECT_TRUE(pictures[0] == pictures[2]) << "after forget()";
    glDeleteTextures(1, &foreignTexture);
    glDeleteVertexArrays(1, &foreignVertexArray);
    glDeleteBuffers(1, &foreignBuffer);
    foreign.colour[0].texture.destroy();
    gui->release();
    delete DebugGeometryManager::instance;
    scene.getRoot()->detachDrawable(&sky);
    scene.getRoot()->deleteChildren(false);
    bricks.destroy();
    grass.destroy();
}
