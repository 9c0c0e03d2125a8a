#pragma once
// A loaded model: named meshes with their material names and skin-to-bone maps, an optional
// skeleton, animation clips, a layout tree placing meshes, instances, shapes and lights, and the
// extensions that registered element readers made from the model file.

#include "lumtar/core/hashmap.h"
#include "lumtar/core/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumtar {

class Animation;
class AnimationBank;
class AnimationState;
class Mesh;
class Skeleton;
class XMLElement;

// A node of a model's layout tree.
class LayoutNode {
public:
    enum Kind : int32_t { Plain = 0, MeshNode = 1, Instance = 2, Shape = 3, Light = 4 };

    LayoutNode() = default;
    LayoutNode(const LayoutNode&) = delete;
    LayoutNode& operator=(const LayoutNode&) = delete;
    // Frees the subtree without recursing, so that any depth of nesting is safe.
    ~LayoutNode();

    // Null when the node has none.
    const char* getName() const { return name.empty() ? nullptr : name.c_str(); }
    const char* getBone() const { return bone.empty() ? nullptr : bone.c_str(); }
    const char* getValue() const { return value.empty() ? nullptr : value.c_str(); }
    // A property's text, or null.
    const char* getProperty(const char* key) const;
    int getChildCount() const { return int(children.size()); }
    LayoutNode* getChild(int index) const { return children[size_t(index)].get(); }
    LayoutNode* addChild();

    int32_t kind = Plain;
    std::string name;
    std::string bone;
    std::string value; // mesh, instance or shape name by kind
    HashMap<std::string> properties;
    Quaternion orientation;
    vec3 position{0, 0, 0};
    vec3 scale{1, 1, 1}; // a light keeps the three numbers of its light attribute here
    LayoutNode* parent = nullptr;
    std::vector<std::unique_ptr<LayoutNode>> children;
};

class ModelExtension {
public:
    virtual ~ModelExtension() = default;
    virtual int32_t getType() const = 0;
};

// Owns the action bank made for a model.
class AnimationBankExtension : public ModelExtension {
public:
    static constexpr int32_t Type = 0;
    explicit AnimationBankExtension(AnimationBank* bank = nullptr) : bank(bank) {}
    ~AnimationBankExtension() override;
    int32_t getType() const override { return Type; }

    AnimationBank* bank;
};

// What an "animation" element says about its clip: idle or movement.
class AnimationPropertyExtension : public ModelExtension {
public:
    static constexpr int32_t Type = 1;
    enum Kind : int32_t { None = 0, Idle = 1, Move = 2 };
    int32_t getType() const override { return Type; }
    // The factory registered for "animation".
    static ModelExtension* create(const XMLElement& element);

    char name[64] = {};
    int32_t type = None;
};

using ModelExtensionFactory = ModelExtension* (*)(const XMLElement&);

// Registers a factory for a model-file element; the name text is kept, not copied.
void registerModelExtension(const char* element, ModelExtensionFactory factory);
// Calls every factory registered for the element's name, in registration order.
void createModelExtensions(const XMLElement& element, std::vector<std::unique_ptr<ModelExtension>>& out);

class Model {
public:
    Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    // Releases the model's reference on each mesh: a mesh others still hold lives on.
    ~Model();

    int addMesh(const char* name, Mesh* mesh, const char* material = nullptr);
    int getMeshCount() const { return int(meshes.size()); }
    Mesh* getMesh(int index) const { return meshes[size_t(index)].mesh; }
    int getMeshIndex(const char* name) const;
    Mesh* findMesh(const char* name) const;
    const char* getMeshName(int index) const;
    const char* getMeshName(const Mesh* mesh) const;
    void removeMesh(int index);
    void removeMesh(const char* name);
    void removeMesh(const Mesh* mesh);
    void setMaterial(int index, const char* material);
    void setMaterial(const char* material);
    const char* getMaterialName(int index) const;
    const char* getMaterialName(const char* meshName) const;
    const char* getMaterialName(const Mesh* mesh) const;
    // One bone index per skin group of the mesh; empty without skeleton or skin groups.
    const std::vector<int32_t>& getSkinMap(int index) const { return meshes[size_t(index)].skinMap; }

    Skeleton* getSkeleton() const { return skeleton.get(); }
    // Takes the skeleton and remakes every mesh's skin map.
    void setSkeleton(Skeleton* skeleton);
    static std::vector<int32_t> createSkinMap(const Skeleton* skeleton, const Mesh* mesh);

    void addAnimation(Animation* animation);
    int getAnimationCount() const { return int(animations.size()); }
    Animation* getAnimation(int index) const;
    Animation* getAnimation(const char* name) const;

    void setAnimationState(AnimationState* state);
    AnimationState* getAnimationState() const { return animationState.get(); }

    void setLayout(LayoutNode* root) { layout.reset(root); }
    LayoutNode* getLayout() const { return layout.get(); }

    void addExtension(ModelExtension* extension) { extensions.emplace_back(extension); }
    int getExtensionCount() const { return int(extensions.size()); }
    ModelExtension* getExtension(int index) const { return extensions[size_t(index)].get(); }
    // The first extension of a type number, or null.
    ModelExtension* findExtension(int32_t type) const;

    // With an animation state: skins mesh 0 by the skeleton into the model's own copy of it,
    // made on first use and added as the mesh "skinned".
    void updateSkinnedMesh();

private:
    struct MeshRecord {
        Mesh* mesh;
        std::string name;
        std::string material;
        std::vector<int32_t> skinMap;
    };

    std::vector<MeshRecord> meshes;
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<LayoutNode> layout;
    std::vector<std::unique_ptr<Animation>> animations;
    std::unique_ptr<AnimationState> animationState;
    std::vector<std::unique_ptr<ModelExtension>> extensions;
    Mesh* skinnedMesh = nullptr; // the copy updateSkinnedMesh writes, held by a mesh record
};

} // namespace lumtar
