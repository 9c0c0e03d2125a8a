// The scene graph: nodes with their transforms, children and drawables, and the scene with its
// per-depth update lists and collection into the render queue.
//
// Sections: SceneNode (transform, tree, drawables), Scene.
#include "lumtar/render/scene.h"

#include "lumtar/animation/skeleton.h"
#include "lumtar/render/debuggeometry.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"

#include <algorithm>
#include <cstring>

namespace lumtar {

namespace {

// This matrix stands in for the parent's derived matrix when Scene::update reaches a node with no
// parent.
const Matrix identityMatrix;

// Swaps the entry with the last one and drops it; false when absent.
template <class T> bool swapRemove(std::vector<T*>& list, const T* entry) {
    auto found = std::find(list.begin(), list.end(), entry);
    if (found == list.end()) return false;
    *found = list.back();
    list.pop_back();
    return true;
}

} // namespace

// ---- SceneNode: transform ----------------------------------------------------------------------

SceneNode::SceneNode(const char* name) : name(name) {}

SceneNode::~SceneNode() {
    if (parent) {
        removeFromParent();
    } else if (scene) {
        // A root, or a child whose parent let it go: off the update lists first.
        scene->notifyLeaving(this, nullptr);
        onDetached();
    }
    // Each child's parent is cleared first, so the child's destructor does not call removeChild on
    // this list while the loop walks it.
    for (SceneNode* child : children) {
        child->parent = nullptr;
        delete child;
    }
    // Drawables are not deleted here. Only those still reading this node's derived matrix are
    // unhooked, so they do not keep a pointer into the destroyed node.
    for (Drawable* drawable : drawables)
        if (drawable->getTransformSource() == &derived) drawable->setTransformSource(nullptr);
}

void SceneNode::setPosition(const vec3& value) {
    position = value;
    notifyChanged();
}

void SceneNode::setOrientation(const Quaternion& value) {
    orientation = value;
    notifyChanged();
}

void SceneNode::setScale(const vec3& value) {
    scale = value;
    notifyChanged();
}

void SceneNode::setPose(const vec3& newPosition, const Quaternion& newOrientation) {
    position = newPosition;
    orientation = newOrientation;
    notifyChanged();
}

void SceneNode::setTransform(const vec3& newPosition, const Quaternion& newOrientation,
                             const vec3& newScale) {
    position = newPosition;
    orientation = newOrientation;
    scale = newScale;
    notifyChanged();
}

void SceneNode::setFromMatrix(const Matrix& matrix) {
    position = matrix.getTranslation();
    orientation = matrixRotation(matrix);
    notifyChanged();
}

void SceneNode::move(const vec3& offset) {
    position += offset;
    notifyChanged();
}

void SceneNode::moveLocal(const vec3& offset) {
    position += lumtar::rotate(orientation, offset);
    notifyChanged();
}

void SceneNode::rotate(const Quaternion& q) {
    orientation = orientation * q;
    notifyChanged();
}

void SceneNode::updateLocalMatrix(Matrix& out) const {
    out = Matrix::fromTransform(position, orientation, scale);
}

void SceneNode::notifyChanged() {
    // Only the first change since the node was last brought up to date puts it on its depth's
    // update list; later changes only keep the flag set. Without a scene, only the flag is set.
    if (!(flags & Changed) && scene) scene->queueUpdate(this);
    flags |= Changed;
}

const Matrix& SceneNode::getWorldTransform() {
    // A node without a parent returns its stored matrix even when it is flagged changed;
    // Scene::update computes that matrix from its local transform.
    if (!(flags & Changed) || !parent) return derived;
    Matrix local;
    updateLocalMatrix(local);
    // The recursion brings every changed ancestor up to date first, from the root down.
    multiplyMatrices(parent->getWorldTransform(), local, derived);
    // The node may stay on its update list; the update skips it as unchanged.
    flags &= uint8_t(~Changed);
    // Children are flagged because their world matrices rest on the one just computed.
    for (SceneNode* child : children) child->notifyChanged();
    return derived;
}

bool SceneNode::areParentsVisible() const {
    // Only the ancestors are checked; the node's own visible flag is not.
    for (const SceneNode* node = parent; node; node = node->parent)
        if (!node->visible) return false;
    return true;
}

// ---- SceneNode: tree ---------------------------------------------------------------------------

void SceneNode::addChild(SceneNode* child) {
    // A null child and a node that is already this one's child are ignored.
    if (!child || child->parent == this) return;
    // A child held by another parent is taken from it first, which tells observers that it leaves
    // and clears its scene.
    if (child->parent) child->parent->removeChild(child);
    children.push_back(child);
    child->parent = this;
    child->onAttached();
}

SceneNode* SceneNode::createChild(const char* childName, const vec3& childPosition) {
    auto* child = new SceneNode(childName);
    // The child has no scene yet, so this only sets the flag; onAttached clears it and queues the
    // child in this node's scene.
    child->setPosition(childPosition);
    addChild(child);
    return child;
}

bool SceneNode::removeChild(SceneNode* child) {
    if (!swapRemove(children, child)) return false;
    // Observers are told while the child still knows its scene; onDetached then drops any queued
    // entries for the whole subtree.
    if (child->scene) child->scene->notifyLeaving(child, nullptr);
    child->onDetached();
    child->depth = 0;
    child->parent = nullptr;
    child->scene = nullptr;
    return true;
}

bool SceneNode::removeFromParent() { return parent && parent->removeChild(this); }

SceneNode* SceneNode::getChild(int index) const {
    // An index out of range gives null instead of reading past the list.
    return index >= 0 && index < getChildCount() ? children[size_t(index)] : nullptr;
}

SceneNode* SceneNode::findChild(const char* childName) const {
    if (!childName) return nullptr;
    for (SceneNode* child : children)
        if (child->name.text() && std::strcmp(child->name.text(), childName) == 0) return child;
    return nullptr;
}

void SceneNode::deleteChildren(bool withDrawables) {
    // Drawables of this node and of all its descendants are deleted before any child goes.
    if (withDrawables) deleteDrawables(true);
    for (SceneNode* child : children) {
        // Without a parent the child's destructor does not search this list; it still leaves the
        // scene's update lists.
        child->parent = nullptr;
        delete child;
    }
    children.clear();
}

void SceneNode::onAttached() {
    // The scene and depth come from the parent, so this is only called once parent is set. The
    // children below get depth + 2 and so on.
    scene = parent->scene;
    depth = parent->depth + 1;
    for (SceneNode* child : children) child->onAttached();
    // This makes sure an update list exists for this depth before notifyChanged pushes onto it.
    if (scene) scene->reserveDepth(this);
    // The flag is cleared first because a node changed while detached would otherwise skip
    // queueing in its new scene.
    flags &= uint8_t(~Changed);
    notifyChanged();
}

void SceneNode::onDetached() {
    // Queued entries of the whole subtree are dropped so the scene never updates a node that has
    // left it.
    if (scene && (flags & Queued)) scene->removeFromUpdateList(this);
    for (SceneNode* child : children) child->onDetached();
    scene = nullptr;
}

// ---- SceneNode: drawables ----------------------------------------------------------------------

void SceneNode::attachDrawable(Drawable* drawable) {
    if (!drawable) return;
    drawables.push_back(drawable);
    // The drawable reads this node's derived matrix directly, so later updates reach it with
    // nothing copied.
    drawable->setTransformSource(&derived);
}

void SceneNode::detachDrawable(Drawable* drawable) {
    if (!swapRemove(drawables, drawable)) return;
    // Observers are told only while the node is in a scene.
    if (scene) scene->notifyLeaving(this, drawable);
    // The transform source is reset only if it still points at this node, so a drawable hooked
    // elsewhere keeps its source.
    if (drawable->getTransformSource() == &derived) drawable->setTransformSource(nullptr);
}

Drawable* SceneNode::getDrawable(int index) const {
    return index >= 0 && index < getDrawableCount() ? drawables[size_t(index)] : nullptr;
}

void SceneNode::setRenderQueue(int queue, bool recursive) {
    // This sets the queue on this node's drawables, and with recursive on those of the whole
    // subtree.
    for (Drawable* drawable : drawables) drawable->setRenderQueue(queue);
    if (recursive)
        for (SceneNode* child : children) child->setRenderQueue(queue, true);
}

void SceneNode::deleteDrawables(bool recursive) {
    if (recursive)
        for (SceneNode* child : children) child->deleteDrawables(true);
    for (Drawable* drawable : drawables) {
        // Observers hear of each drawable before it is deleted, while its pointer is still valid.
        if (scene) scene->notifyLeaving(this, drawable);
        delete drawable;
    }
    drawables.clear();
}

// ---- Scene -------------------------------------------------------------------------------------

Scene::Scene() : root(new SceneNode("SceneRoot")) {
    // The root has no parent for onAttached to copy the scene from, so it is set here, and the
    // list for depth 0 is reserved.
    root->scene = this;
    reserveDepth(root);
}

Scene::~Scene() {
    // Nothing is left to take off the lists one by one.
    for (auto& list : updateLists) list.clear();
    delete root;
}

void Scene::addObserver(SceneObserver* observer) {
    // Null and already registered observers are ignored.
    if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void Scene::removeObserver(SceneObserver* observer) {
    // Every entry equal to the observer is removed.
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

// By index: an observer may add or remove observers while it is told.
void Scene::notifyLeaving(SceneNode* node, Drawable* drawable) {
    for (size_t i = 0; i < observers.size(); ++i) {
        if (drawable)
            observers[i]->drawableLeaving(node, drawable);
        else
            observers[i]->nodeLeaving(node);
    }
}

void Scene::addDebugGeometry(int queue, bool depthOff) {
    DebugGeometryManager::attach(this, queue, false);
    if (depthOff)
        DebugGeometryManager::getDefaultMaterial()->getPass(0)->state.depth = PassState::DepthAlways;
}

void Scene::update() {
    // Depths are handled shallow to deep, so a parent's derived matrix is current before its
    // children read it. If root at depth 0 and its child A change, root is updated, A is pushed on
    // list 1, and A is updated in the same call.
    for (size_t d = 0; d < updateLists.size(); ++d) {
        // Nodes here queue their children on list d + 1 (always there for a node's depth).
        for (size_t i = 0; i < updateLists[d].size(); ++i) {
            // updateLists is indexed afresh each step because queueing a child can resize it and
            // move the inner lists.
            SceneNode* node = updateLists[d][i];
            // Entries already brought up to date by getWorldTransform, or that appear twice, are
            // skipped.
            if (!(node->flags & SceneNode::Changed)) continue;
            Matrix local;
            node->updateLocalMatrix(local);
            multiplyMatrices(node->parent ? node->parent->derived : identityMatrix, local, node->derived);
            node->flags &= uint8_t(~(SceneNode::Changed | SceneNode::Queued));
            for (SceneNode* child : node->children) child->notifyChanged();
        }
        // The list is cleared only after the whole depth is done.
        updateLists[d].clear();
    }
}

void Scene::collect(RenderQueue& queue) {
    // collectList is used as a breadth-first queue that grows while it is read.
    collectList.clear();
    collectList.push_back(root);
    for (size_t i = 0; i < collectList.size(); ++i) {
        const SceneNode* node = collectList[i];
        // An invisible node's children are never appended, so its whole subtree is left out.
        if (!node->visible) continue;
        for (Drawable* drawable : node->drawables)
            if (drawable->isVisible()) queue.add(drawable, drawable->getRenderQueue() & 255);
        collectList.insert(collectList.end(), node->children.begin(), node->children.end());
    }
}

void Scene::queueUpdate(SceneNode* node) {
    // The list is reserved before indexing, since a node may be deeper than any list so far.
    reserveDepth(node);
    updateLists[node->depth].push_back(node);
    node->flags |= SceneNode::Queued;
}

void Scene::removeFromUpdateList(SceneNode* node) {
    // A node brought up to date by getWorldTransform while queued, then changed again, is on its
    // list twice: every entry goes, or a deleted node would be read by the next update.
    if (node->depth < updateLists.size()) std::erase(updateLists[node->depth], node);
    node->flags &= uint8_t(~SceneNode::Queued);
}

void Scene::cancelUpdate(SceneNode* node) {
    if (node->flags & SceneNode::Queued) removeFromUpdateList(node);
}

void Scene::reserveDepth(const SceneNode* node) {
    // The lists grow with four spare depths: depth 5 with 3 lists gives 9.
    if (node->depth >= updateLists.size()) updateLists.resize(node->depth + 4);
}

const std::vector<SceneNode*>* Scene::getUpdateList(int depth) const {
    // A depth outside the lists gives null.
    return depth >= 0 && size_t(depth) < updateLists.size() ? &updateLists[size_t(depth)] : nullptr;
}

} // namespace lumtar
