#pragma once
// The models manager's loader: ".lm" model files found through the file index. The "material"
// elements at the top of a model file are stored as materials named "<model>:<material>" (the
// material wall of siheyuan.lm is siheyuan.lm:wall) before the model itself is read, and stay
// stored when it fails. A loaded model has the GL buffers of its meshes made and their bounds
// worked out.

#include "lumtar/resource/resourcemanager.h"

#include <cstddef>

namespace lumtar {

class Model;
class Resources;

class ModelLoader : public ResourceLoader<Model> {
public:
    // The longest name a model's material is stored under; a material whose name would be longer
    // is left out with "Failed to load <name>".
    static constexpr size_t MaxMaterialName = 127;

    explicit ModelLoader(Resources* resources) : resources(resources) {}
    // Prints "ModelLoader: File not found <name>" for a file the index does not hold, "Loaded
    // <name>" for a model and "Failed to load <name>" for a file whose root is not "model".
    Model* load(const char* name, ResourceManager<Model>* manager) override;
    void destroy(Model* model) override;

private:
    Resources* resources;
};

} // namespace lumtar
