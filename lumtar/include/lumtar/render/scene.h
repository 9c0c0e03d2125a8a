#pragma once
// The scene graph: a tree of SceneNodes, each with a local position, orientation and scale, a
// world matrix derived through its parents, its child nodes and the drawables attached to it. A
// Scene owns the root node "SceneRoot" and one update list per tree depth.
//
// Transforms propagate lazily. A setter marks the node changed and, inside a scene, queues it on
// the list of its depth (once, however often it changes). Scene::update walks the lists from the
// shallowest, recomputes each changed node's world matrix from its parent's, and queues its
// children on the next list, so one update carries a change through the whole subtree while
// unchanged parts of the tree cost nothing. getWorldTransform brings one node up to date at once.
//
// Attached drawables read the node's world matrix through a pointer (it stays at one address for
// the node's life) and get their own identity transform back when detached or when the node is
// deleted. A node owns its children; its drawables belong to whoever made them. An attached
// drawable is deleted through deleteDrawables or detached before it is deleted: the node reads
// the drawables it still holds. Collection queues every visible drawable of every visible subtree by the
// drawable's queue index; it makes no camera test.
//
// Tools that keep pointers to a scene's nodes and drawables (the editor's tree) register a
// SceneObserver: it hears of a node leaving the scene with its subtree (removed or deleted) and of
// a drawable leaving a node of the scene (detached or deleted), while both are still whole.
//
// Main thread only.
//
// Sections: SceneNode, SceneObserver, Scene.

#include "lumtar/core/math.h"
#include "lumtar/core/string.h"

#include <cstdint>
#include <vector>

namespace lumtar {

class Drawable;
class RenderQueue;
class Scene;

// ---- SceneNode ----

class SceneNode {
public:
    enum Flag : uint8_t {
        Changed = 1, // the world matrix is out of date
        Queued = 2,  // on the scene's update list of its depth (may stay set after the list emptied)
    };

    // Identity transform, visible, outside any scene and tree. The name is copied (null for none).
    explicit SceneNode(const char* name = nullptr);
    // Leaves its parent and the scene, deletes its children (not their drawables) and gives the
    // drawables still attached their own identity transform back.
    virtual ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    void setName(const char* text) { name = String(text); }
    // "" for a node without a name.
    const char* getName() const { return name.text() ? name.text() : ""; }

    // ---- Local transform: every setter marks the node changed ----
    void setPosition(const vec3& value);
    void setOrientation(const Quaternion& value);
    void setScale(const vec3& value);
    void setUniformScale(float value) { setScale(vec3(value, value, value)); }
    void setPose(const vec3& newPosition, const Quaternion& newOrientation);
    void setTransform(const vec3& newPosition, const Quaternion& newOrientation, const vec3& newScale);
    // Position and rotation of the matrix; the scale stays.
    void setFromMatrix(const Matrix& matrix);
    void move(const vec3& offset);
    // Moves along the node's own axes.
    void moveLocal(const vec3& offset);
    // Turns the node about its own axes: orientation = orientation x q.
    void rotate(const Quaternion& q);
    const vec3& getPosition() const { return position; }
    const Quaternion& getOrientation() const { return orientation; }
    const vec3& getScale() const { return scale; }

    // The world matrix as last computed.
    const Matrix& getDerivedTransform() const { return derived; }
    // The world matrix brought up to date now through the changed ancestors. A node without a
    // parent (a root) answers its stored matrix: only Scene::update refreshes a root.
    const Matrix& getWorldTransform();

    // Translation x rotation x scale into the matrix, which the caller presets to identity.
    virtual void updateLocalMatrix(Matrix& out) const;
    // Marks the node changed, queuing it when it is in a scene and was not changed yet.
    virtual void notifyChanged();

    void setVisible(bool value) { visible = value; }
    bool isVisible() const { return visible; }
    // Whether every ancestor is visible (the node's own flag is not asked).
    bool areParentsVisible() const;

    // ---- Children ----
    // Takes the child from its previous parent; nothing when this is its parent already.
    void addChild(SceneNode* child);
    // A new child with the name and position.
    SceneNode* createChild(const char* childName, const vec3& childPosition);
    // False when it is not a direct child. The child keeps its subtree and drawables, outside
    // any scene.
    bool removeChild(SceneNode* child);
    bool removeFromParent();
    SceneNode* getParent() const { return parent; }
    // Null out of range.
    SceneNode* getChild(int index) const;
    int getChildCount() const { return int(children.size()); }
    // The first direct child with the name; null when none.
    SceneNode* findChild(const char* childName) const;
    // Deletes every child with its subtree; with the flag set, first every drawable of this node
    // and the subtree.
    void deleteChildren(bool withDrawables);

    // ---- Drawables ----
    // The drawable reads this node's world matrix from now on (no test for duplicates).
    void attachDrawable(Drawable* drawable);
    // The drawable goes back to its own identity transform when it was reading this node's.
    void detachDrawable(Drawable* drawable);
    bool hasDrawable() const { return !drawables.empty(); }
    // Null out of range.
    Drawable* getDrawable(int index) const;
    int getDrawableCount() const { return int(drawables.size()); }
    // Sets the queue index of every attached drawable, and with recursive of the subtree's too.
    void setRenderQueue(int queue, bool recursive);
    // Deletes the attached drawables (with recursive, the subtree's first).
    void deleteDrawables(bool recursive);

    Scene* getScene() const { return scene; }
    // 0 for a root or a node outside a scene; the parent's depth + 1 inside one.
    uint64_t getDepth() const { return depth; }
    uint8_t getFlags() const { return flags; }

protected:
    // The local position's storage, for bindings that read and write it in place (a write there
    // marks nothing changed).
    vec3& positionStorage() { return position; }
    // Joining a parent: takes its scene and the depth below it, for the whole subtree, and
    // queues the node.
    virtual void onAttached();
    // Leaving the scene: the subtree leaves the update lists.
    virtual void onDetached();

private:
    friend class Scene;

    vec3 position{0, 0, 0};
    Quaternion orientation;
    vec3 scale{1, 1, 1};
    Matrix derived;
    uint64_t depth = 0;
    bool visible = true;
    String name;
    Scene* scene = nullptr;
    SceneNode* parent = nullptr;
    std::vector<SceneNode*> children;
    std::vector<Drawable*> drawables;
    uint8_t flags = 0;
};

// ---- SceneObserver ----

class SceneObserver {
public:
    virtual ~SceneObserver() = default;
    // The node and its subtree are leaving the scene: taken from their parent, or deleted (then
    // only the node's SceneNode part is left).
    virtual void nodeLeaving(SceneNode* node) = 0;
    // The drawable is leaving a node of the scene: detached, or about to be deleted.
    virtual void drawableLeaving(SceneNode* node, Drawable* drawable) = 0;
};

// ---- Scene ----

class Scene {
public:
    // A root named "SceneRoot".
    Scene();
    // Deletes the root and so the whole tree (not the drawables).
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    SceneNode* getRoot() const { return root; }

    // Draws the debug geometry (DebugGeometryManager) in this scene in the queue; with
    // `depthOff` the default debug material draws lines over everything.
    void addDebugGeometry(int queue, bool depthOff);

    // Recomputes the world matrices of the changed nodes and their subtrees; once per update.
    void update();
    // Adds the visible drawables of the visible subtrees to the queue, each to the list its queue
    // index names, breadth first from the root.
    void collect(RenderQueue& queue);

    // The observer (not owned) hears of what leaves the scene until it is removed again.
    void addObserver(SceneObserver* observer);
    void removeObserver(SceneObserver* observer);
    // Tells the observers, for the nodes.
    void notifyLeaving(SceneNode* node, Drawable* drawable);

    // The update lists, for the nodes: a node is appended to the list of its depth ...
    void queueUpdate(SceneNode* node);
    // ... and taken off it again (every entry it has there).
    void removeFromUpdateList(SceneNode* node);
    // removeFromUpdateList when the node is marked queued.
    void cancelUpdate(SceneNode* node);
    // Makes sure there is a list for the node's depth (with room for four more levels).
    void reserveDepth(const SceneNode* node);

    int getUpdateListCount() const { return int(updateLists.size()); }
    // Null out of range.
    const std::vector<SceneNode*>* getUpdateList(int depth) const;

private:
    SceneNode* root;
    std::vector<std::vector<SceneNode*>> updateLists;
    std::vector<SceneNode*> collectList; // scratch of collect, kept between frames
    std::vector<SceneObserver*> observers;
};

} // namespace lumtar
