#pragma once
// Game objects and the world that holds them.
//
// An Object is a scene node with a script value of its own ("data": the definition it was made
// from, shared; "position": bound to the node's position), a type number for pick masks, an
// enabled flag and hooks its world calls: addedToWorld, removedFromWorld, update, intersect.
// Game classes derive from it and answer their own identity through isType, getTypeId and
// getTypeName (LUMTAR_OBJECT_TYPE declares the three). It builds its look from a model: one mesh
// drawable per mesh, each with a material made for its skin weights by getSkinnedMaterial, and
// for skinned meshes an animation controller that poses them.
//
// An ObjectWorld keeps the objects of one world below its world node. Additions, removals and
// enable changes are queued and applied together (applyChanges: after each update and at flush),
// so hooks and game code may change the world while it is being walked. Each update steps the
// enabled objects in the order they were enabled; pick finds the nearest object a ray hits.
// The world owns no object, except one queued for removal with delete, which it deletes when
// applying the queue. An object deleted while in a world or in its queue (by its owner, or by a
// second queued deletion) leaves the world's lists and queue by itself. An object is queued in
// one world at a time.
//
// Skinned materials: getSkinnedMaterial gives the material for a material name, a texture name
// or a colour ("#rrggbb"), made once per name and skin-weight count from "object.mat" (or a
// fallback) and kept in the material manager, so every mesh of that look shares it.
//
// Main thread only.

#include "lumtar/core/cast.h"
#include "lumtar/core/math.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/scene.h"
#include "lumtar/script/variable.h"

#include <cstdint>
#include <vector>

namespace lumtar {

class AnimationBank;
class AnimationController;
class Material;
class Model;
class ObjectWorld;

// Declares a game object class's identity inside its class body: its type id, an isType that
// also answers for every ancestor, and its name.
#define LUMTAR_OBJECT_TYPE(Class, Base)                                                                      \
    bool isType(uint32_t id) const override { return id == ::lumtar::typeId<Class>() || Base::isType(id); }  \
    uint32_t getTypeId() const override { return ::lumtar::typeId<Class>(); }                                \
    const char* getTypeName() const override { return #Class; }

class Object : public SceneNode {
public:
    // Named by `name`, or by the definition's "name" when null.
    explicit Object(const script::Variable& definition, const char* name = nullptr);
    // Deletes the attached drawables (not the children's) and leaves the world it is in.
    ~Object() override;

    virtual bool isType(uint32_t id) const { return id == typeId<Object>(); }
    virtual uint32_t getTypeId() const { return typeId<Object>(); }
    virtual const char* getTypeName() const { return "Object"; }

    // Hooks of the world; the defaults do nothing.
    virtual void addedToWorld() {}
    virtual void removedFromWorld() {}
    virtual void update(float dt) { (void)dt; }
    // A hit nearer than `distance` (in: the limit; out: the hit's distance), with three floats
    // of detail the class may fill. The default hits nothing.
    virtual bool intersect(const Ray& ray, float radius, float& distance, float detail[3]) {
        (void)ray, (void)radius, (void)distance, (void)detail;
        return false;
    }
    // Whether the object survives the hit. The default does not.
    virtual bool takeHit(float damage, Object* attacker) {
        (void)damage, (void)attacker;
        return false;
    }

    // Outside a world sets the flag at once; in a world queues the change when it differs.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled; }
    ObjectWorld* getWorld() const { return world; }
    // Bit 1 << (type & 31) of the pick masks, set by derived classes.
    int getType() const { return type; }
    void setType(int value) { type = value; }
    script::Variable& getProperties() { return properties; }
    // The four floats of the automatic variable "custom" of the object's model drawables.
    float* getCustomValue() { return customValue; }

    // One mesh drawable per mesh of the model (only the mesh named `filter` when given; never
    // meshes named "COLLISION..."), each with getSkinnedMaterial of `material` or the mesh's
    // own material. Skinned meshes are posed by the controller in *controller, made and set
    // to the model's idle action when the slot is empty; without a slot meshes are drawn
    // unskinned. Returns the model, or null when it cannot be loaded.
    Model* createModelDrawables(const char* model, AnimationController** controller = nullptr,
                                int rootMotion = 0, const char* filter = nullptr,
                                const char* material = nullptr);

    // A pattern ("%.*s_d.png") that getSkinnedMaterial tries for the sampler of a texture
    // name; the text is kept, not copied (a literal).
    static void registerTexturePattern(const char* sampler, const char* pattern);
    // Registers the model-file elements objects read ("animation"); later calls do nothing.
    static void registerModelExtensions();

protected:
    int type = 0;

private:
    friend class ObjectWorld;

    script::Variable properties;
    ObjectWorld* world = nullptr;
    ObjectWorld* queuedIn = nullptr; // the world whose queue holds changes of the object
    bool enabled = false;
    float customValue[4] = {};
};

class ObjectWorld {
public:
    enum Change : int32_t { Add = 0, Remove = 1, RemoveAndDelete = 2, Enable = 3, Disable = 4 };

    struct PickResult {
        bool hit = false;
        Object* object = nullptr;
        float distance = 0; // meaningful with hit set
        vec3 point;
        float detail[3] = {};
    };

    ObjectWorld(SceneNode* worldNode, CameraBase* camera, const script::Variable& definitions);
    // Frees its lists; objects in it or in its queue are not deleted but told they have no world.
    virtual ~ObjectWorld();
    ObjectWorld(const ObjectWorld&) = delete;
    ObjectWorld& operator=(const ObjectWorld&) = delete;

    void setup(SceneNode* worldNode, CameraBase* camera, const script::Variable& definitions);

    void addObject(Object* object) { queue(Add, object); }
    void removeObject(Object* object, bool destroy);
    void setObjectEnabled(Object* object, bool enabled) { queue(enabled ? Enable : Disable, object); }
    // Applies the queued changes in order, including those the hooks queue meanwhile.
    void applyChanges();
    // applyChanges when the world has a world node.
    void flush();

    // Steps the enabled objects, then flushes.
    virtual void update(float dt);
    // The nearest object whose type is in the mask and that the ray (of the radius) hits within
    // maxDistance; raycastWorld first tests the world's own geometry.
    virtual PickResult pick(uint64_t typeMask, const Ray& ray, float radius, float maxDistance);
    virtual void objectAdded(Object* object) { (void)object; }
    virtual void objectRemoved(Object* object) { (void)object; }
    // Static geometry of a derived world: fills the result (hit, distance ...) and answers
    // whether it was hit. None here.
    virtual bool raycastWorld(uint64_t typeMask, const Ray& ray, float radius, float maxDistance,
                              PickResult& result);

    SceneNode* getWorldNode() const { return worldNode; }
    CameraBase* getCamera() const { return camera; }
    const script::Variable& getDefinitions() const { return definitions; }
    // Every object in the world, in the order they were added (removals fill gaps from the end).
    const std::vector<Object*>& getObjects() const { return objects; }
    // The enabled objects, in the order they were enabled.
    const std::vector<Object*>& getActiveObjects() const { return active; }

private:
    friend class Object;
    struct Entry {
        int32_t kind;
        Object* object;
    };

    void queue(int kind, Object* object);
    void apply(int kind, Object* object);
    // An object being deleted: off the lists, and its queued changes void.
    void forget(Object* object);

    std::vector<Entry> changes;
    SceneNode* worldNode;
    CameraBase* camera;
    std::vector<Object*> objects;
    std::vector<Object*> active;
    script::Variable definitions;
};

// The material of a name for meshes with that many skin weights per vertex:
//   - no name: the fallback's, else "object.mat" itself without weights, else a copy of it
//     drawn with "object.glsl|SKINNED <weights>" kept as "object.mat_W<weights>";
//   - a name with ".mat": that material file as it is;
//   - a colour "#rrggbb": a copy of the fallback's material with the colour as "diffuseMap";
//   - any other name is a texture: a copy of the fallback's material with "diffuseMap" and
//     "normalMap" from <name>.png / .dds and <name>_n.png / .dds (or the registered patterns),
//     kept as the name, or "<name>_W<weights>" when skinned.
// Null when the material cannot be had. The manager keeps every material made here.
Material* getSkinnedMaterial(const char* name, unsigned weights, const char* fallback);

// The action bank of a model: the one a model extension holds, else (for a model with clips) a
// new one of its clips, kept in the model. Null for a model without clips.
AnimationBank* getModelAnimationBank(Model* model);
// Adds every clip of the model to the bank: clips marked idle as "Idle", others by their name,
// clips marked move kept by speed. Returns how many.
int addModelAnimations(AnimationBank* bank, const Model* model);
// The action id of the model's first clip marked idle; -1 when none is.
int getIdleActionId(const Model* model);
// The two above for a model of the resources by name; null or 0 when it cannot be loaded.
AnimationBank* getAnimationBankByName(const char* model);
int addAnimationsByName(AnimationBank* bank, const char* model);

} // namespace lumtar
