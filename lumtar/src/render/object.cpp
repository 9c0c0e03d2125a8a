// Game objects: their script values, model drawables and skinned materials, the action banks of
// their models, and the object world with its change queue and picking.
//
// Sections: skinned materials, action banks, Object, ObjectWorld.
#include "lumtar/render/object.h"

#include "lumtar/animation/animation.h"
#include "lumtar/animation/animationbank.h"
#include "lumtar/animation/animationcontroller.h"
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/core/hashmap.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/material.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace lumtar {

// ---- Skinned materials -------------------------------------------------------------------------

namespace {

// Sampler name -> patterns ("%.*s_d.png") tried in order for a texture name.
HashMap<std::vector<const char*>>& texturePatterns() {
    // A function-local static is built on its first call, whichever caller comes first.
    static HashMap<std::vector<const char*>> patterns(8);
    return patterns;
}

// printf of a pattern with "%.*s" and the name's first `length` characters, of any length.
std::string formatName(const char* pattern, int length, const char* name) {
    // The first snprintf call only measures the result; the second writes into size + 1 bytes, and
    // the terminator is then dropped. For example, "%.*s_d.png" with length 5 and "stone.png"
    // gives "stone_d.png".
    const int size = std::snprintf(nullptr, 0, pattern, length, name);
    // A negative size signals a formatting error and gives an empty name.
    if (size < 0) return {};
    std::string text(size_t(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, length, name);
    text.pop_back();
    return text;
}

// The first of the names that loads as a texture; null when none does.
Texture* firstTexture(ResourceManager<Texture>& textures, std::initializer_list<std::string> names) {
    // Names are tried in the order listed, and the first texture found is returned.
    for (const std::string& name : names)
        if (Texture* texture = textures.get(name.c_str())) return texture;
    return nullptr;
}

void setTextureIfAny(Pass& pass, const char* sampler, Texture* texture) {
    if (texture) pass.setTexture(sampler, texture);
}

// The textures of a texture name on the pass of its material.
void setNamedTextures(Pass& pass, ResourceManager<Texture>& textures, const char* name) {
    // A name starting with '#' is used as it is, and only for the diffuse map; it gets no
    // extension stripping and no patterns.
    if (name[0] == '#') {
        setTextureIfAny(pass, "diffuseMap", textures.get(name));
        return;
    }
    int length = int(std::strlen(name));
    // A trailing ".png" is cut from the name: "rock.png" gives length 4, so "rock" is used.
    if (length > 4 && std::strcmp(name + length - 4, ".png") == 0) length -= 4;
    const HashMap<std::vector<const char*>>& patterns = texturePatterns();
    // Registered patterns replace the built-in lookup entirely. For each sampler the first pattern
    // that loads wins, because the break leaves only the inner loop.
    if (patterns.count > 0) {
        for (const auto& pair : patterns)
            for (const char* pattern : pair.value)
                if (Texture* texture = textures.get(formatName(pattern, length, name).c_str())) {
                    pass.setTexture(pair.key, texture);
                    break;
                }
        return;
    }
    const std::string base(name, size_t(length));
    // Without patterns, "rock.png" tries rock.png, then rock.dds for diffuseMap, and rock_n.png,
    // then rock_n.dds for normalMap. A sampler with no match keeps the copied pass's texture.
    setTextureIfAny(pass, "diffuseMap", firstTexture(textures, {base + ".png", base + ".dds"}));
    setTextureIfAny(pass, "normalMap", firstTexture(textures, {base + "_n.png", base + "_n.dds"}));
}

// A copy of the material kept under the key, with one reference for the caller as get gives.
Material* storeCopy(ResourceManager<Material>& materials, const std::string& key, Material* source) {
    Material* copy = source->clone();
    // The caller's reference to the source is released here, so the source must have been obtained
    // by a get or an equivalent lookup.
    materials.release(source);
    materials.add(key.c_str(), copy, nullptr, 2);
    return copy;
}

} // namespace

void Object::registerTexturePattern(const char* sampler, const char* pattern) {
    // Patterns for a sampler are tried in the order they were registered. Only the pointer is
    // kept, so the pattern text must stay alive.
    texturePatterns()[sampler].push_back(pattern);
}

// An empty name gives the fallback or the base "object.mat" for the weight count. A name
// containing ".mat" is loaded as a material as it is. Any other name is treated as a texture name,
// giving a textured copy of the fallback material. For example, "rock.png" with 4 weights is keyed
// "rock.png_W4" and copies "object.mat_W4", which is built once with shader "object.glsl|SKINNED
// 4".
Material* getSkinnedMaterial(const char* name, unsigned weights, const char* fallback) {
    Resources* resources = Resources::instance;
    if (!resources) return nullptr;
    ResourceManager<Material>& materials = resources->materials;
    if (!name || !*name) {
        // The recursive call passes a null fallback, so the fallback is followed for one level
        // only.
        if (fallback && *fallback) return getSkinnedMaterial(fallback, weights, nullptr);
        // Unskinned objects share "object.mat" itself rather than a copy.
        if (weights == 0) return materials.get("object.mat");
        const std::string key = "object.mat_W" + std::to_string(weights);
        if (Material* found = materials.find(key.c_str())) return found;
        std::printf("Creating base material for %u weights\n", weights);
        Material* base = materials.get("object.mat");
        if (!base) return nullptr;
        Material* skinned = storeCopy(materials, key, base);
        if (Pass* pass = skinned->getPass(0)) {
            const std::string shader = "object.glsl|SKINNED " + std::to_string(weights);
            pass->setShader(resources->shaders.get(shader.c_str()));
            // Skinned passes get their bone matrices filled automatically; compiling afterwards
            // applies the new shader and variable.
            pass->getVariables().setAuto("boneMatrices", AutoSkinMatrices);
            pass->compile();
        }
        return skinned;
    }
    // A name that contains ".mat" anywhere is loaded as it is, and the weight count is ignored.
    if (std::strstr(name, ".mat")) return materials.get(name);

    const std::string key =
        weights > 0 ? std::string(name) + "_W" + std::to_string(weights) : std::string(name);
    if (Material* found = materials.find(key.c_str())) return found;
    // The base is the fallback, or the object.mat variant for the same weight count, so the copy
    // inherits the skinning shader.
    Material* base = getSkinnedMaterial(fallback, weights, nullptr);
    if (!base) return nullptr;
    Material* material = storeCopy(materials, key, base);
    if (Pass* pass = material->getPass(0)) {
        setNamedTextures(*pass, resources->textures, name);
        pass->compile();
    }
    return material;
}

// ---- Action banks ------------------------------------------------------------------------------

namespace {

const AnimationPropertyExtension* propertiesOf(const Model& model, const char* clip) {
    for (int i = 0; i < model.getExtensionCount(); ++i) {
        const ModelExtension* extension = model.getExtension(i);
        if (extension->getType() != AnimationPropertyExtension::Type) continue;
        const auto* properties = static_cast<const AnimationPropertyExtension*>(extension);
        // The first animation property extension whose name matches the clip is returned; null if
        // there is none.
        if (std::strcmp(properties->name, clip) == 0) return properties;
    }
    return nullptr;
}

Model* loadModel(const char* name) {
    return Resources::instance ? Resources::instance->models.get(name) : nullptr;
}

} // namespace

int addModelAnimations(AnimationBank* bank, const Model* model) {
    for (int i = 0; i < model->getAnimationCount(); ++i) {
        const Animation* clip = model->getAnimation(i);
        const char* action = clip->getName();
        bool move = false;
        if (const AnimationPropertyExtension* properties = propertiesOf(*model, clip->getName())) {
            // A clip marked idle is added under "Idle" instead of its own name, and a clip marked
            // move is flagged as a move.
            if (properties->type == AnimationPropertyExtension::Idle) action = "Idle";
            move = properties->type == AnimationPropertyExtension::Move;
        }
        bank->addAction(getActionID(action), clip, -1, 1.0f, move);
    }
    // Returns the number of clips the model holds, which is also the number of actions added.
    return model->getAnimationCount();
}

AnimationBank* getModelAnimationBank(Model* model) {
    // A bank built once is cached on the model as an extension and reused by later calls.
    if (ModelExtension* extension = model->findExtension(AnimationBankExtension::Type))
        return static_cast<AnimationBankExtension*>(extension)->bank;
    // Nothing is cached for a model without clips, so each call checks it again and returns null.
    if (model->getAnimationCount() == 0) return nullptr;
    auto* bank = new AnimationBank("root", vec3(0, -1, 0));
    model->addExtension(new AnimationBankExtension(bank));
    addModelAnimations(bank, model);
    return bank;
}

// The bank stores a clip marked idle as "Idle", so that is the id that plays it.
int getIdleActionId(const Model* model) {
    for (int i = 0; i < model->getExtensionCount(); ++i) {
        const ModelExtension* extension = model->getExtension(i);
        if (extension->getType() == AnimationPropertyExtension::Type &&
            static_cast<const AnimationPropertyExtension*>(extension)->type ==
                AnimationPropertyExtension::Idle)
            return getActionID("Idle");
    }
    // -1 means the model marks no clip as idle.
    return -1;
}

AnimationBank* getAnimationBankByName(const char* name) {
    Model* model = loadModel(name);
    return model ? getModelAnimationBank(model) : nullptr;
}

int addAnimationsByName(AnimationBank* bank, const char* name) {
    Model* model = loadModel(name);
    return model ? addModelAnimations(bank, model) : 0;
}

// ---- Object ------------------------------------------------------------------------------------

Object::Object(const script::Variable& definition, const char* name)
    : SceneNode(name ? name : definition.getMember("name").getString()) {
    // The definition is kept under "data", and "position" is bound to the node's position storage,
    // so script access goes straight to the node.
    properties.getOrCreateMember("data").assign(definition);
    properties.getOrCreateMember("position").bindVec3(&positionStorage().x);
}

Object::~Object() {
    // The object is unlinked from both its world and any other world that still holds queued
    // changes for it. Otherwise those worlds would keep a pointer to a deleted object.
    deleteDrawables(false);
    if (world) world->forget(this);
    if (queuedIn && queuedIn != world) queuedIn->forget(this);
}

void Object::setEnabled(bool value) {
    // Without a world the flag is set directly; otherwise the change goes through the world, and
    // only when the value actually differs.
    if (!world)
        enabled = value;
    else if (value != enabled)
        world->setObjectEnabled(this, value);
}

void Object::registerModelExtensions() {
    // The lambda runs once, on the first call, so repeated model loads do not register the
    // extension again.
    static const bool registered = [] {
        registerModelExtension("animation", AnimationPropertyExtension::create);
        return true;
    }();
    (void)registered;
}

Model* Object::createModelDrawables(const char* modelName, AnimationController** controller, int rootMotion,
                                    const char* filter, const char* materialName) {
    registerModelExtensions();
    Model* model = loadModel(modelName);
    if (!model) return nullptr;
    // A model without a skeleton, when the caller has no controller yet, is drawn unskinned: with
    // no controller, weights stays 0.
    if (controller && !model->getSkeleton() && !*controller) controller = nullptr;
    for (int i = 0; i < model->getMeshCount(); ++i) {
        // A mesh the file left unnamed has no name to match.
        const char* meshName = model->getMeshName(i) ? model->getMeshName(i) : "";
        // With a filter, only the mesh whose name matches exactly is drawn.
        if (filter && std::strcmp(meshName, filter) != 0) continue;
        // Meshes whose names start with "COLLISION" are never drawn.
        if (std::strncmp(meshName, "COLLISION", 9) == 0) continue;
        Mesh* mesh = model->getMesh(i);
        auto* drawable = new DrawableMesh(mesh, nullptr, nullptr, 0);
        const unsigned weights = controller ? unsigned(mesh->getWeightsPerVertex()) : 0;
        drawable->setMaterial(
            getSkinnedMaterial(materialName ? materialName : model->getMaterialName(i), weights, nullptr));
        drawable->setCustom(customValue);
        if (weights > 0) {
            // The first skinned mesh creates the controller, and the following meshes reuse it.
            // The idle action is set only when a skeleton was found.
            if (!*controller) {
                *controller = new AnimationController();
                (*controller)->setModel(model, getModelAnimationBank(model), rootMotion != 0);
                if ((*controller)->getSkeleton()) (*controller)->setIdleAction(getIdleActionId(model));
            }
            drawable->setSkeleton((*controller)->getSkeleton());
        }
        attachDrawable(drawable);
    }
    return model;
}

// ---- ObjectWorld -------------------------------------------------------------------------------

namespace {

// Swaps the entry with the last one and drops it.
void swapRemove(std::vector<Object*>& list, const Object* object) {
    // Order is not kept: the last entry takes the removed one's place.
    auto found = std::find(list.begin(), list.end(), object);
    if (found == list.end()) return;
    *found = list.back();
    list.pop_back();
}

bool isBelow(const SceneNode* node, const SceneNode* ancestor) {
    // Only the parents are checked, so a node does not count as being below itself.
    for (const SceneNode* parent = node->getParent(); parent; parent = parent->getParent())
        if (parent == ancestor) return true;
    return false;
}

} // namespace

ObjectWorld::ObjectWorld(SceneNode* worldNode, CameraBase* camera, const script::Variable& definitions)
    : worldNode(worldNode), camera(camera), definitions(definitions) {}

ObjectWorld::~ObjectWorld() {
    // The back-pointers are cleared so that objects outliving this world never call into it from
    // their destructors.
    for (Object* object : objects)
        if (object->world == this) object->world = nullptr;
    for (const Entry& entry : changes)
        if (entry.object && entry.object->queuedIn == this) entry.object->queuedIn = nullptr;
}

void ObjectWorld::setup(SceneNode* newWorldNode, CameraBase* newCamera,
                        const script::Variable& newDefinitions) {
    worldNode = newWorldNode;
    camera = newCamera;
    definitions = newDefinitions;
}

void ObjectWorld::queue(int kind, Object* object) {
    changes.push_back({kind, object});
    // queuedIn records the last world an object was queued in, so the object's destructor can null
    // its entries there.
    object->queuedIn = this;
}

void ObjectWorld::removeObject(Object* object, bool destroy) {
    queue(destroy ? RemoveAndDelete : Remove, object);
}

void ObjectWorld::applyChanges() {
    // By index: the hooks may queue more, which this call applies too.
    for (size_t i = 0; i < changes.size(); ++i) {
        // Entries are copied because queuing more during apply may grow and move the vector.
        // Deleting an object during apply makes its destructor null its remaining entries here,
        // which is why entries are checked for null.
        const Entry entry = changes[i];
        if (entry.object) apply(entry.kind, entry.object);
    }
    // queuedIn is cleared only where it still points to this world; an object queued in another
    // world since then keeps that link.
    for (const Entry& entry : changes)
        if (entry.object && entry.object->queuedIn == this) entry.object->queuedIn = nullptr;
    changes.clear();
}

void ObjectWorld::flush() {
    // Changes wait in the queue while the world has no node.
    if (worldNode) applyChanges();
}

void ObjectWorld::apply(int kind, Object* object) {
    switch (kind) {
    case Add:
        if (object->world == this) return;
        // Moving between worlds unlinks the object from the old world without running that world's
        // remove hooks.
        if (object->world) object->world->forget(object);
        object->world = this;
        // The object is parented to the world node unless it already sits somewhere below it.
        if (worldNode && !isBelow(object, worldNode)) worldNode->addChild(object);
        if (object->enabled) active.push_back(object);
        objects.push_back(object);
        // The hooks run after the lists are updated, so they see the object as already added.
        objectAdded(object);
        object->addedToWorld();
        return;
    case Remove:
    case RemoveAndDelete:
        if (object->world == this) {
            // The remove hooks run while the object is still linked, before it leaves the node and
            // the lists.
            object->removedFromWorld();
            objectRemoved(object);
            object->world = nullptr;
            if (worldNode) worldNode->removeChild(object);
            swapRemove(objects, object);
            if (object->enabled) swapRemove(active, object);
        }
        // Deletion happens even when the object was not in this world.
        if (kind == RemoveAndDelete) delete object;
        return;
    case Enable:
        // Guards keep an object from being listed in active twice, or being listed while it
        // belongs to another world.
        if (object->enabled || object->world != this) return;
        active.push_back(object);
        object->enabled = true;
        return;
    case Disable:
        if (!object->enabled || object->world != this) return;
        object->enabled = false;
        swapRemove(active, object);
        return;
    default:
        return;
    }
}

void ObjectWorld::forget(Object* object) {
    // The object is unlinked without hooks; its entries are nulled rather than erased, so the
    // indices used by applyChanges stay valid.
    swapRemove(objects, object);
    swapRemove(active, object);
    for (Entry& entry : changes)
        if (entry.object == object) entry.object = nullptr;
}

void ObjectWorld::update(float dt) {
    // The hooks only queue changes, so the list holds still while it is walked.
    for (size_t i = 0; i < active.size(); ++i) active[i]->update(dt);
    flush();
}

bool ObjectWorld::raycastWorld(uint64_t typeMask, const Ray& ray, float radius, float maxDistance,
                               PickResult& result) {
    (void)typeMask, (void)ray, (void)radius, (void)maxDistance, (void)result;
    return false;
}

ObjectWorld::PickResult ObjectWorld::pick(uint64_t typeMask, const Ray& ray, float radius,
                                          float maxDistance) {
    PickResult result;
    // Only hits nearer than best count; best starts at maxDistance and shrinks with each nearer
    // hit.
    float best = maxDistance;
    if (raycastWorld(typeMask, ray, radius, maxDistance, result)) {
        result.hit = true;
        best = result.distance;
    }
    // intersect writes the hit distance and its detail through these.
    float distance = maxDistance;
    float detail[3] = {};
    for (Object* object : objects) {
        // Type 31 is the sign bit, widened as such.
        const uint64_t bit = uint64_t(int64_t(int32_t(1u << (unsigned(object->type) & 31))));
        if (!(typeMask & bit)) continue;
        if (object->intersect(ray, radius, distance, detail) && distance < best) {
            result.hit = true;
            result.object = object;
            result.distance = distance;
            std::copy(detail, detail + 3, result.detail);
            best = distance;
        }
    }
    // The point is computed from the final, nearest distance.
    if (result.hit) result.point = ray.origin + ray.direction * result.distance;
    return result;
}

} // namespace lumtar
