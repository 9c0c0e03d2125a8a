// The model loader and the set-up step that installs it.
#include "lumtar/render/modelloader.h"

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/modelreader.h"
#include "lumtar/core/file.h"
#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/core/xml.h"
#include "lumtar/render/materialfile.h"
#include "lumtar/resource/resources.h"

#include <cstdio>
#include <string>

namespace lumtar {

// Material children are read before the model itself, so the meshes' material names can refer to
// them.
Model* ModelLoader::load(const char* name, ResourceManager<Model>*) {
    const File file = resources->openFile(name);
    if (!file.data) {
        std::printf("ModelLoader: File not found %s\n", name);
        return nullptr;
    }
    const XMLElement root = XMLElement::parse(file.data);

    for (const XMLElement& child : root.children) {
        if (child.type != XMLElement::Element || child != "material") continue;
        const char* materialName = child.attribute("name", "");
        // Materials are stored as "<model file>:<material name>"; for example, model "a.model"
        // with material "metal" gives "a.model:metal". The same key is used as the label for
        // loadMaterial.
        const std::string stored = std::string(name) + ":" + (materialName ? materialName : "");
        // An over-long key skips only that material; the remaining materials and the model still
        // load.
        if (stored.size() > MaxMaterialName) {
            std::printf("Failed to load %s\n", stored.c_str());
            continue;
        }
        resources->materials.add(stored.c_str(), loadMaterial(*resources, child, stored.c_str()), nullptr, 1);
    }

    // A file that is no model is not loaded as an empty one.
    Model* model =
        root.type == XMLElement::Element && root == "model" ? ModelReader::readModel(root) : nullptr;
    if (!model) {
        std::printf("Failed to load %s\n", name);
        return nullptr;
    }
    std::printf("Loaded %s\n", name);
    // Each mesh's present vertex, skin and index buffers get their buffers created, and its bounds
    // are computed, before the model is handed out.
    for (int i = 0; i < model->getMeshCount(); ++i) {
        Mesh* mesh = model->getMesh(i);
        if (!mesh) continue;
        if (HardwareBuffer* buffer = mesh->getVertexBuffer()) buffer->createBuffer();
        if (HardwareBuffer* buffer = mesh->getSkinBuffer()) buffer->createBuffer();
        if (HardwareBuffer* buffer = mesh->getIndexBuffer()) buffer->createBuffer();
        mesh->calculateBounds();
    }
    return model;
}

void ModelLoader::destroy(Model* model) { delete model; }

namespace {

// The model loader is installed whenever the ModelLoaderSetup step runs for a Resources object.
[[maybe_unused]] const bool installed = registerResourceSetup(
    ModelLoaderSetup, [](Resources& resources) { resources.models.setLoader(new ModelLoader(&resources)); });

} // namespace

} // namespace lumtar
