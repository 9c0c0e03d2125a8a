// Reads arbitrary text, with an OpenGL context and the data pack behind it, as each kind of file
// the resource system reads: a resource file (materials with their shaders, shader parts and
// textures, which may name the pack's files; shared variable sets; compositors; graphs; includes
// of the pack's resource files or of the file itself), a material file (".mat"), a shader source
// (".glsl") and a model file (".lm", with materials of its own) through the model loader, its
// meshes put in buffers and made an object's drawables, posed by its animations. Then every graph
// the resource file left is resolved against the resources, compiled for a small window and run
// once over a scene that holds the pack's creature and a box drawn with the material file. Seeds:
// the data pack's compositor/compositor.xml, its materials (*.mat) and shaders (*.glsl, *.frag,
// *.vert), fuzz/seeds/model/ and fuzz/seeds/resourcefile/.
#include "lumtar/animation/animationcontroller.h"
#include "lumtar/animation/meshshapes.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/compositorchain.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/object.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scene.h"
#include "lumtar/resource/resources.h"
#include "offscreen.h"
#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

using namespace lumtar;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Readers report every bad part on standard output; keep the fuzzer's own output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    offscreenGame();
    Object::registerModelExtensions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file index reads a folder's names when it is added: the files are written first.
    static const ScratchFolder folder("fuzz_resourcefile");
    for (const char* name : {"fuzz.xml", "fuzz.mat", "fuzz.glsl", "fuzz.lm"}) {
        std::ofstream out(folder.file(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
    }
    Resources resources;
    resources.addPath(DataFolder.c_str(), true, nullptr);
    resources.addPath((DataFolder / "compositor").c_str(), true, nullptr);
    resources.addPath(folder.path.c_str(), true, nullptr);
    resources.loadResourceFile("fuzz.xml");
    Material* material = resources.materials.get("fuzz.mat");
    resources.shaders.get("fuzz.glsl");
    {
        // The drawables pose by the controller's skeleton: they go before it.
        AnimationController* made = nullptr;
        std::unique_ptr<AnimationController> controller;
        Object model(script::Variable(), nullptr);
        model.createModelDrawables("fuzz.lm", &made, 1);
        controller.reset(made);
        if (controller) controller->update(0.25f);
    }

    std::vector<CompositorGraph*> graphs;
    for (const auto& entry : resources.graphs)
        if (entry.value->resource) graphs.push_back(entry.value->resource);
    if (graphs.empty()) return 0;

    static Mesh* box = MeshShapes::createBox(vec3(1, 1, 1));
    // Declared after the scene, so that they leave it before it goes.
    Scene scene;
    Object creature(script::Variable(), nullptr);
    creature.createModelDrawables("cinderpup.lm");
    creature.setPosition(vec3(0, 0, -3));
    scene.getRoot()->addChild(&creature);
    SceneNode boxNode("box");
    boxNode.setPosition(vec3(1, 0, -3));
    boxNode.attachDrawable(new DrawableMesh(box, nullptr, material, 0));
    scene.getRoot()->addChild(&boxNode);
    scene.update();
    Camera camera;
    camera.setPerspective(60, 320.0f / 240, 0.1f, 100);
    RenderQueue queue;
    ResourceLookup lookup(resources);
    for (CompositorGraph* graph : graphs) {
        graph->resolvePasses(lookup);
        CompositorChain chain(graph);
        chain.setCamera(&camera);
        if (chain.compile(64, 48)) chain.execute(&scene, queue);
    }
    boxNode.deleteDrawables(false);
    return 0;
}
