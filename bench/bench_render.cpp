// The render queue, mesh drawables and the scene graph against minimal code doing the same work:
//   - Boxes: 100, 1,000 and 10,000 boxes of one material, each a scene node with a mesh
//     drawable, collected and drawn through the render queue (EngineBoxes), against a raw loop
//     of SDL2 and GL calls drawing the same GL buffers with one draw per box, its own program and
//     glm matrices (RawBoxes). Both clear the window first and finish GL at the end.
//   - Sort: 10,000 drawables sorted front to back by the queue (from the same shuffled order
//     each time) against std::sort of their precomputed keys.
//   - SceneUpdate: 100 parents of 99 children each moved, and the 10,000 world matrices brought
//     up to date by the scene, against a glm loop computing every world matrix from the same
//     positions, orientations and scales.
// Engine / peer is the figure of interest.

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/meshshapes.h"
#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/shader.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// The window, the engine camera's orthographic extent and the raw side's viewport and projection
// all use these sizes, so one scene unit covers one pixel.
constexpr int Width = 320, Height = 240;

// The lambda runs once per process and its result is kept, so every box benchmark shares one
// window and one GL context. Without DISPLAY it asks SDL for the offscreen video driver, and
// passing 0 to setenv keeps any SDL_VIDEODRIVER already set. It reports false if the game is not
// created or glCreateShader was not loaded.
bool ensureContext() {
    static const bool made = [] {
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return lumtar::Game::create(Width, Height, 32, false, 60, 0) != nullptr && lumtar::glCreateShader;
    }();
    return made;
}

const char* const flatSource = R"(#version 330
uniform mat4 modelviewprojection_matrix;
uniform vec4 tint;
#pragma vertex_shader
in vec3 vertex;
void main() { gl_Position = modelviewprojection_matrix * vec4(vertex, 1.0); }
#pragma fragment_shader
out vec4 buf0;
void main() { buf0 = tint; }
)";

// Where box i of a grid of 100 columns stands, in pixels.
glm::vec3 boxPosition(int i) {
    // The column is i % 100 and the row is i / 100 % 100, so places repeat after 10,000 boxes. For
    // i = 1234: column 34 gives x = 112, row 12 gives y = 36.4. With a 2-unit box, spacing of 3
    // and 2.2 keeps boxes apart. The largest x is 307 and the largest y is 227.8, both inside 320
    // × 240, and z = -10 lies inside the depth range of -100 to 100.
    return {10.0f + 3.0f * float(i % 100), 10.0f + 2.2f * float(i / 100 % 100), -10};
}

// One box mesh and an orthographic camera over the window's pixels, shared by both sides.
struct Shared {
    lumtar::Mesh* box = nullptr;
    lumtar::Camera camera;

    // The instance is built on first use, which in both box benchmarks comes after ensureContext.
    // The mesh is therefore made with a GL context present.
    static Shared& get() {
        static Shared shared;
        return shared;
    }

private:
    Shared() {
        box = lumtar::MeshShapes::createBox({2, 2, 2})->addReference();
        camera.setProjection(lumtar::Camera::Orthographic, 0, Width, Height, 0, -100, 100, 0, 0);
    }
};

// ---- The engine: a scene of boxes drawn through the render queue ----

struct EngineScene {
    // The pass keeps a plain pointer to this shader. Because it is declared first, it is destroyed
    // last, after the material that uses it.
    std::unique_ptr<lumtar::Shader> shader;
    lumtar::Material material;
    lumtar::Scene scene;
    std::vector<std::unique_ptr<lumtar::DrawableMesh>> drawables;
    lumtar::RenderQueue queue;

    // Each box is its own child of the root, with a drawable sharing the one box mesh and one
    // material. The single update here makes world transforms ready, and nothing moves afterwards,
    // so a timed frame does no scene update.
    explicit EngineScene(int count) {
        shader = std::make_unique<lumtar::Shader>();
        shader->adopt(new lumtar::ShaderPart(lumtar::ShaderPart::Vertex, flatSource));
        shader->adopt(new lumtar::ShaderPart(lumtar::ShaderPart::Fragment, flatSource));
        lumtar::bindEngineInputs(*shader);
        lumtar::compileShader(*shader, "flat");
        lumtar::Pass* pass = material.addPass(nullptr);
        pass->setShader(shader.get());
        // The matrix is filled by the engine for each drawable, matching the per-box mvp the raw
        // side computes. The tint is the same colour the raw side sets.
        pass->getVariables().setAuto("modelviewprojection_matrix", lumtar::AutoModelViewProjectionMatrix);
        pass->getVariables().setVec4("tint", 0.2f, 0.8f, 0.4f, 1);
        lumtar::compilePass(*pass, "flat");
        for (int i = 0; i < count; ++i) {
            const glm::vec3 p = boxPosition(i);
            auto& drawable = drawables.emplace_back(
                std::make_unique<lumtar::DrawableMesh>(Shared::get().box, nullptr, &material, 0));
            scene.getRoot()->createChild(nullptr, {p.x, p.y, p.z})->attachDrawable(drawable.get());
        }
        scene.update();
    }
    // This runs before any member is destroyed, so the nodes are removed while the drawables they
    // point at still exist. The drawables vector is destroyed before the scene, in reverse
    // declaration order.
    ~EngineScene() { scene.getRoot()->deleteChildren(false); }

    // The target and camera are set before the clear. The queue is then emptied and refilled from
    // the scene every frame, so collection is timed. SortNone keeps sorting out of the comparison
    // with the raw loop, which draws in grid order. glFinish makes the time include the GPU's
    // work.
    void frame() {
        lumtar::RenderState& state = queue.getState();
        state.setTargetFull(nullptr);
        state.setCamera(&Shared::get().camera);
        lumtar::clearColourDepth();
        queue.clear();
        scene.collect(queue);
        queue.flush(0, 255, lumtar::RenderQueue::SortNone);
        state.reset();
        lumtar::glFinish();
    }
};

void EngineBoxes(benchmark::State& state) {
    if (!ensureContext()) return state.SkipWithError("no OpenGL context");
    // Scenes are kept by box count across the repeated calls the library makes to a benchmark
    // function, so each is built once and its building is never timed.
    static std::map<int, std::unique_ptr<EngineScene>> scenes;
    auto& scene = scenes[int(state.range(0))];
    if (!scene) scene = std::make_unique<EngineScene>(int(state.range(0)));
    for (auto _ : state) scene->frame();
    // Items are boxes drawn, e.g. 10,000 per iteration at the largest argument.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EngineBoxes)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---- The peer: SDL2 and GL calls alone ----

struct RawGL {
    // The pointers come from SDL_GL_GetProcAddress rather than the engine's GL layer, so the peer
    // shares only the context and the box buffers with the engine.
    PFNGLCREATESHADERPROC createShader;
    PFNGLSHADERSOURCEPROC shaderSource;
    PFNGLCOMPILESHADERPROC compileShader;
    PFNGLCREATEPROGRAMPROC createProgram;
    PFNGLATTACHSHADERPROC attachShader;
    PFNGLBINDATTRIBLOCATIONPROC bindAttribLocation;
    PFNGLLINKPROGRAMPROC linkProgram;
    PFNGLGETUNIFORMLOCATIONPROC getUniformLocation;
    PFNGLUSEPROGRAMPROC useProgram;
    PFNGLUNIFORM4FPROC uniform4f;
    PFNGLUNIFORMMATRIX4FVPROC uniformMatrix4fv;
    PFNGLGENVERTEXARRAYSPROC genVertexArrays;
    PFNGLBINDVERTEXARRAYPROC bindVertexArray;
    PFNGLBINDBUFFERPROC bindBuffer;
    PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray;
    PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLVIEWPORTPROC viewport;
    PFNGLCLEARPROC clear;
    PFNGLENABLEPROC enable;
    PFNGLDISABLEPROC disable;
    PFNGLDRAWELEMENTSPROC drawElements;
    PFNGLFINISHPROC finish;

    template <class F> static void load(F& pointer, const char* name) {
        pointer = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    }
    // This is constructed inside RawScene, which RawBoxes builds only after ensureContext has
    // succeeded.
    RawGL() {
        load(createShader, "glCreateShader");
        load(shaderSource, "glShaderSource");
        load(compileShader, "glCompileShader");
        load(createProgram, "glCreateProgram");
        load(attachShader, "glAttachShader");
        load(bindAttribLocation, "glBindAttribLocation");
        load(linkProgram, "glLinkProgram");
        load(getUniformLocation, "glGetUniformLocation");
        load(useProgram, "glUseProgram");
        load(uniform4f, "glUniform4f");
        load(uniformMatrix4fv, "glUniformMatrix4fv");
        load(genVertexArrays, "glGenVertexArrays");
        load(bindVertexArray, "glBindVertexArray");
        load(bindBuffer, "glBindBuffer");
        load(enableVertexAttribArray, "glEnableVertexAttribArray");
        load(vertexAttribPointer, "glVertexAttribPointer");
        load(bindFramebuffer, "glBindFramebuffer");
        load(viewport, "glViewport");
        load(clear, "glClear");
        load(enable, "glEnable");
        load(disable, "glDisable");
        load(drawElements, "glDrawElements");
        load(finish, "glFinish");
    }
};

struct RawScene {
    RawGL gl;
    GLuint program = 0, vertexArray = 0;
    GLint mvpLocation = -1;
    GLsizei indexCount = 0;
    glm::mat4 viewProjection;
    std::vector<glm::mat4> models;

    explicit RawScene(int count) {
        const char* vertex = "#version 330\nuniform mat4 mvp;\nin vec3 vertex;\n"
                             "void main() { gl_Position = mvp * vec4(vertex, 1.0); }\n";
        const char* fragment = "#version 330\nuniform vec4 tint;\nout vec4 colour;\n"
                               "void main() { colour = tint; }\n";
        program = gl.createProgram();
        for (auto [stage, source] :
             {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
            GLuint shader = gl.createShader(stage);
            gl.shaderSource(shader, 1, &source, nullptr);
            gl.compileShader(shader);
            gl.attachShader(program, shader);
        }
        // An attribute binding takes effect only when the program is linked, so this must come
        // before linkProgram. Index 0 matches the attribute array enabled and described below.
        gl.bindAttribLocation(program, 0, "vertex");
        gl.linkProgram(program);
        mvpLocation = gl.getUniformLocation(program, "mvp");
        // glUniform4f writes to the program in use, so the program is made current first. The tint
        // is set once and stays for every frame.
        gl.useProgram(program);
        gl.uniform4f(gl.getUniformLocation(program, "tint"), 0.2f, 0.8f, 0.4f, 1);

        // The engine's box buffers, read as any GL program would.
        lumtar::Mesh* box = Shared::get().box;
        box->getVertexBuffer()->createBuffer();
        box->getIndexBuffer()->createBuffer();
        // The vertex array object records the attribute pointer and the element buffer binding, so
        // a frame only has to bind it. The pointer's offset is zero, so each vertex's position
        // must be its first three floats.
        gl.genVertexArrays(1, &vertexArray);
        gl.bindVertexArray(vertexArray);
        gl.bindBuffer(GL_ARRAY_BUFFER, box->getVertexBuffer()->buffer);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(box->getVertexBuffer()->format.getStride()),
                               nullptr);
        gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, box->getIndexBuffer()->buffer);
        indexCount = box->getIndexCount();

        // Each model matrix is a plain translation computed once here, so a timed frame only
        // multiplies it by this projection. Box 0 is translated to (10, 10, -10).
        viewProjection = glm::ortho(0.0f, float(Width), 0.0f, float(Height), -100.0f, 100.0f);
        for (int i = 0; i < count; ++i) models.push_back(glm::translate(glm::mat4(1), boxPosition(i)));
    }

    void frame() {
        // The framebuffer, viewport and states are set again each frame because engine frames in
        // the same context can leave other state behind.
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.viewport(0, 0, Width, Height);
        gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // What the engine's pass applies: depth test, back faces culled, no blending.
        gl.enable(GL_DEPTH_TEST);
        gl.enable(GL_CULL_FACE);
        gl.disable(GL_BLEND);
        gl.useProgram(program);
        gl.bindVertexArray(vertexArray);
        for (const glm::mat4& model : models) {
            const glm::mat4 mvp = viewProjection * model;
            // glm stores matrices column-major, the layout GL expects, so no transpose is
            // requested.
            gl.uniformMatrix4fv(mvpLocation, 1, GL_FALSE, glm::value_ptr(mvp));
            // Indices are read as 16-bit, which holds only while the box's index buffer stores
            // unsigned shorts.
            gl.drawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        // Finishing here makes the timed frame cover the GPU's work, as on the engine side.
        gl.finish();
    }
};

void RawBoxes(benchmark::State& state) {
    if (!ensureContext()) return state.SkipWithError("no OpenGL context");
    static std::map<int, std::unique_ptr<RawScene>> scenes;
    auto& scene = scenes[int(state.range(0))];
    if (!scene) scene = std::make_unique<RawScene>(int(state.range(0)));
    for (auto _ : state) scene->frame();
    // The engine's state cache must not take this program for its own.
    lumtar::Shader::current = nullptr;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RawBoxes)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---- Sorting ----

constexpr int SortCount = 10000;

// This drawable draws nothing. It only carries a transform for the queue to sort by.
class Placed : public lumtar::Drawable {
public:
    void draw(lumtar::RenderState&) override {}
};

struct SortInput {
    std::vector<std::unique_ptr<Placed>> drawables;
    std::vector<lumtar::Drawable*> shuffled;
    std::vector<float> keys; // each drawable's distance along the view, in the shuffled order

    // The fixed seed gives the same 10,000 positions on every run. The insertion order is
    // unrelated to depth, so every sort has real work to do. A point at z = -300 gets key 300 and
    // sorts behind one with key 50.
    SortInput() {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-500, 500);
        for (int i = 0; i < SortCount; ++i) {
            auto& drawable = drawables.emplace_back(std::make_unique<Placed>());
            const lumtar::vec3 p(coordinate(random), coordinate(random), coordinate(random));
            drawable->setTransform(lumtar::Matrix::translation(p));
            shuffled.push_back(drawable.get());
            keys.push_back(-p.z); // the camera at the origin looks down -z
        }
    }
    static SortInput& get() {
        static SortInput input;
        return input;
    }
};

void QueueSort(benchmark::State& state) {
    SortInput& input = SortInput::get();
    lumtar::Camera camera;
    lumtar::RenderQueue queue;
    queue.getState().setCamera(&camera);
    // The queue is emptied and refilled each iteration, so every sort starts from the same
    // shuffled order. The cost of adding drawables is timed along with the sort.
    for (auto _ : state) {
        queue.clear();
        for (lumtar::Drawable* drawable : input.shuffled) queue.add(drawable, 0);
        queue.sort(0, lumtar::RenderQueue::SortFrontToBack);
        benchmark::DoNotOptimize(queue.getQueue(0).data());
    }
    state.SetItemsProcessed(state.iterations() * SortCount);
}
BENCHMARK(QueueSort)->Unit(benchmark::kMicrosecond);

void StdSortKeys(benchmark::State& state) {
    SortInput& input = SortInput::get();
    std::vector<float> keys;
    for (auto _ : state) {
        // Copying before each sort restores the unsorted order. An ascending sort of these keys
        // puts nearer drawables first.
        keys = input.keys;
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * SortCount);
}
BENCHMARK(StdSortKeys)->Unit(benchmark::kMicrosecond);

// ---- Scene update ----

constexpr int Parents = 100, ChildrenEach = 99;

// The axis is (1, i % 3, 2), normalised, and the angle grows as 0.01·i. For example, i = 5 gives
// axis (1, 2, 2)/3 and angle 0.05.
lumtar::Quaternion turnOf(int i) {
    return lumtar::Quaternion::fromAxisAngle(lumtar::normalise(lumtar::vec3(1, float(i % 3), 2)),
                                             0.01f * float(i));
}

// The scene holds 100 parents with 99 children each, 10,000 nodes in all. The untimed update below
// computes the first world matrices. After that, each iteration moves only the parents, so every
// child's world matrix has to follow its parent.
void SceneUpdate(benchmark::State& state) {
    lumtar::Scene scene;
    std::vector<lumtar::SceneNode*> parents;
    for (int p = 0; p < Parents; ++p) {
        lumtar::SceneNode* parent = scene.getRoot()->createChild(nullptr, {float(p), 0, 0});
        parent->setOrientation(turnOf(p));
        for (int c = 0; c < ChildrenEach; ++c) {
            lumtar::SceneNode* child = parent->createChild(nullptr, {0, float(c), 1});
            // This keeps the position given at creation and adds the orientation and the (1, 2, 1)
            // scale the glm children use.
            child->setTransform({0, float(c), 1}, turnOf(c), {1, 2, 1});
        }
        parents.push_back(parent);
    }
    scene.update();
    float step = 0;
    for (auto _ : state) {
        // Step grows every iteration, so each update sees positions different from the last.
        step += 1;
        for (int p = 0; p < Parents; ++p) parents[size_t(p)]->setPosition({float(p), step, 0});
        scene.update();
        // Reading one child of the last parent keeps the update's result observed.
        benchmark::DoNotOptimize(parents.back()->getChild(0)->getDerivedTransform().m);
    }
    state.SetItemsProcessed(state.iterations() * Parents * (ChildrenEach + 1));
}
BENCHMARK(SceneUpdate)->Unit(benchmark::kMicrosecond);

struct GlmNode {
    glm::vec3 position;
    glm::quat orientation;
    glm::vec3 scale;
    // This is an index into the same vector, and parents come before their children in it.
    int parent; // -1 for the root's children
    glm::mat4 world;
};

// glm's quaternion constructor takes w first, then x, y and z.
glm::quat toGlm(const lumtar::Quaternion& q) { return {q.w, q.x, q.y, q.z}; }

void GlmSceneUpdate(benchmark::State& state) {
    // Parents first, so each parent's world matrix is ready when its children need it.
    std::vector<GlmNode> nodes;
    for (int p = 0; p < Parents; ++p)
        nodes.push_back({{float(p), 0, 0}, toGlm(turnOf(p)), {1, 1, 1}, -1, glm::mat4(1)});
    // Children of parent p sit at indices 100 + 99p through 100 + 99p + 98.
    for (int p = 0; p < Parents; ++p)
        for (int c = 0; c < ChildrenEach; ++c)
            nodes.push_back({{0, float(c), 1}, toGlm(turnOf(c)), {1, 2, 1}, p, glm::mat4(1)});
    float step = 0;
    for (auto _ : state) {
        step += 1;
        // This matches SceneUpdate moving parent p to (p, step, 0).
        for (int p = 0; p < Parents; ++p) nodes[size_t(p)].position.y = step;
        for (GlmNode& node : nodes) {
            // The product is translate × rotate × scale, so a vertex is scaled first, then turned,
            // then moved.
            const glm::mat4 local = glm::translate(glm::mat4(1), node.position) *
                                    glm::mat4_cast(node.orientation) * glm::scale(glm::mat4(1), node.scale);
            node.world = node.parent < 0 ? local : nodes[size_t(node.parent)].world * local;
        }
        benchmark::DoNotOptimize(nodes.back().world);
    }
    // The count is 100 parents plus 9,900 children, 10,000 nodes, the same number SceneUpdate
    // counts.
    state.SetItemsProcessed(state.iterations() * int64_t(nodes.size()));
}
BENCHMARK(GlmSceneUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
