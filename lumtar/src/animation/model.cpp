// Models: mesh records with materials and skin maps, skeleton, clips, layout tree, extensions
// and the extension registry, and the skinned copy of a model's first mesh.

#include "lumtar/animation/model.h"

#include "lumtar/animation/animation.h"
#include "lumtar/animation/animationbank.h"
#include "lumtar/animation/animationstate.h"
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/core/xml.h"

#include <cstdio>
#include <cstring>

namespace lumtar {

namespace {

// The element name is kept as the pointer given, not copied, so that string must stay valid for as
// long as createModelExtensions may compare against it.
struct ExtensionEntry {
    const char* element;
    ModelExtensionFactory factory;
};

std::vector<ExtensionEntry>& extensionRegistry() {
    // A function-local static is constructed on first call, so registrations made during static
    // initialisation of other files still find a constructed vector.
    static std::vector<ExtensionEntry> registry;
    return registry;
}

// An empty stored name is reported to callers as null.
const char* orNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

} // namespace

// ---- layout nodes ----

LayoutNode::~LayoutNode() {
    // Move every descendant into one list first, so destruction never nests.
    std::vector<std::unique_ptr<LayoutNode>> pending = std::move(children);
    // Each popped node's children are moved onto pending before the node is destroyed, so its own
    // destructor finds no children. A deep chain is thus freed in a loop instead of by nested
    // destructor calls.
    while (!pending.empty()) {
        std::unique_ptr<LayoutNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children) pending.push_back(std::move(child));
        node->children.clear();
    }
}

const char* LayoutNode::getProperty(const char* key) const {
    unsigned slot = properties.find(key);
    // find yields a slot, and an empty slot means the key is absent, giving null.
    return properties.slots[slot] ? properties.slots[slot]->value.c_str() : nullptr;
}

LayoutNode* LayoutNode::addChild() {
    children.push_back(std::make_unique<LayoutNode>());
    children.back()->parent = this;
    return children.back().get();
}

// ---- extensions ----

AnimationBankExtension::~AnimationBankExtension() { delete bank; }

ModelExtension* AnimationPropertyExtension::create(const XMLElement& element) {
    auto* extension = new AnimationPropertyExtension();
    const char* name = element.attribute("name", "");
    std::strncpy(extension->name, name ? name : "", sizeof(extension->name) - 1);
    const XMLElement& properties = element.find("properties");
    const char* type = properties.isValid() ? properties.attribute("type", "") : "";
    // The type is left unchanged unless the properties child says "move" or "idle".
    if (type && std::strcmp(type, "move") == 0)
        extension->type = Move;
    else if (type && std::strcmp(type, "idle") == 0)
        extension->type = Idle;
    return extension;
}

void registerModelExtension(const char* element, ModelExtensionFactory factory) {
    extensionRegistry().push_back({element, factory});
}

void createModelExtensions(const XMLElement& element, std::vector<std::unique_ptr<ModelExtension>>& out) {
    const char* name = element.getName();
    if (!name) return;
    // Every entry whose element name matches runs, in registration order, so two registrations for
    // one element add two extensions; a factory returning null adds nothing.
    for (const ExtensionEntry& entry : extensionRegistry()) {
        if (std::strcmp(entry.element, name) != 0) continue;
        if (ModelExtension* extension = entry.factory(element)) out.emplace_back(extension);
    }
}

// ---- meshes ----

Model::Model() = default;

Model::~Model() {
    // Releases the one reference each record took in addMesh.
    for (MeshRecord& record : meshes) record.mesh->release();
}

int Model::addMesh(const char* name, Mesh* mesh, const char* material) {
    mesh->addReference();
    // The skin map is built against the skeleton present now; setSkeleton rebuilds it for every
    // record if a skeleton arrives later.
    meshes.push_back({mesh, name ? name : "", material ? material : "", createSkinMap(skeleton.get(), mesh)});
    return int(meshes.size()) - 1;
}

int Model::getMeshIndex(const char* name) const {
    // Null or empty names never match, even when a mesh was added with an empty name; otherwise
    // the first record with the name wins.
    if (!name || !*name) return -1;
    for (size_t i = 0; i < meshes.size(); ++i)
        if (meshes[i].name == name) return int(i);
    return -1;
}

Mesh* Model::findMesh(const char* name) const {
    int index = getMeshIndex(name);
    return index < 0 ? nullptr : meshes[size_t(index)].mesh;
}

const char* Model::getMeshName(int index) const { return orNull(meshes[size_t(index)].name); }

const char* Model::getMeshName(const Mesh* mesh) const {
    for (const MeshRecord& record : meshes)
        if (record.mesh == mesh) return orNull(record.name);
    return nullptr;
}

void Model::removeMesh(int index) {
    if (index < 0 || index >= getMeshCount()) return;
    Mesh* mesh = meshes[size_t(index)].mesh;
    // Clearing skinnedMesh before the release makes updateSkinnedMesh build a fresh clone. Records
    // after index each move down by one.
    if (mesh == skinnedMesh) skinnedMesh = nullptr;
    meshes.erase(meshes.begin() + index);
    mesh->release();
}

void Model::removeMesh(const char* name) { removeMesh(getMeshIndex(name)); }

void Model::removeMesh(const Mesh* mesh) {
    for (size_t i = 0; i < meshes.size(); ++i)
        if (meshes[i].mesh == mesh) return removeMesh(int(i));
}

void Model::setMaterial(int index, const char* material) {
    meshes[size_t(index)].material = material ? material : "";
}

void Model::setMaterial(const char* material) {
    for (size_t i = 0; i < meshes.size(); ++i) setMaterial(int(i), material);
}

const char* Model::getMaterialName(int index) const { return meshes[size_t(index)].material.c_str(); }

const char* Model::getMaterialName(const char* meshName) const {
    int index = getMeshIndex(meshName);
    return index < 0 ? "" : getMaterialName(index);
}

const char* Model::getMaterialName(const Mesh* mesh) const {
    for (const MeshRecord& record : meshes)
        if (record.mesh == mesh) return record.material.c_str();
    return "";
}

// ---- skeleton, clips, state ----

void Model::setSkeleton(Skeleton* s) {
    skeleton.reset(s);
    // Takes ownership of the new skeleton, freeing the old one, then remaps every mesh so bone
    // numbers refer to the new skeleton.
    for (MeshRecord& record : meshes) record.skinMap = createSkinMap(skeleton.get(), record.mesh);
}

// Entry g is the bone index for the mesh's skin group g, looked up by name. A group naming no bone
// maps to bone 0 after a message. No skeleton, no mesh or no groups gives an empty map.
std::vector<int32_t> Model::createSkinMap(const Skeleton* skeleton, const Mesh* mesh) {
    std::vector<int32_t> map;
    if (!skeleton || !mesh || mesh->getSkinGroupCount() == 0) return map;
    map.resize(size_t(mesh->getSkinGroupCount()));
    for (int g = 0; g < mesh->getSkinGroupCount(); ++g) {
        const char* name = mesh->getSkinGroupName(g);
        int bone = skeleton->getBoneIndex(name);
        if (bone < 0) {
            std::printf("Error: No bone for skin %s\n", name ? name : "");
            bone = 0;
        }
        map[size_t(g)] = bone;
    }
    return map;
}

void Model::addAnimation(Animation* animation) { animations.emplace_back(animation); }

Animation* Model::getAnimation(int index) const {
    return index >= 0 && index < getAnimationCount() ? animations[size_t(index)].get() : nullptr;
}

Animation* Model::getAnimation(const char* name) const {
    if (!name) return nullptr;
    // The first clip with a matching name wins.
    for (const auto& animation : animations)
        if (std::strcmp(animation->getName(), name) == 0) return animation.get();
    return nullptr;
}

void Model::setAnimationState(AnimationState* state) { animationState.reset(state); }

ModelExtension* Model::findExtension(int32_t type) const {
    for (const auto& extension : extensions)
        if (extension->getType() == type) return extension.get();
    return nullptr;
}

void Model::updateSkinnedMesh() {
    if (!animationState || !skeleton || meshes.empty()) return;
    // The copy is the model's own mesh record, never a mesh of the file that happens to sit at
    // index 1.
    if (!skinnedMesh) {
        // The clone is made once and added as a record named "skinned", so it holds its own
        // reference, released in the destructor, and removing it resets skinnedMesh.
        skinnedMesh = meshes[0].mesh->clone();
        addMesh("skinned", skinnedMesh);
    }
    const std::vector<int32_t>& map = meshes[0].skinMap;
    if (map.empty()) return;
    // Skinning reads meshes[0] with its own map and writes into the clone; an empty map leaves the
    // clone as first copied.
    meshes[0].mesh->applySkin(*skeleton, map.data(), *skinnedMesh);
}

} // namespace lumtar
