#pragma once
// editor::LayoutViewer, the tool that shows the edited scene as a tree: a row per node and per
// attached drawable (a node's drawables first, then its children), filtered by a case-sensitive
// text that keeps the ancestors of what matches, with a check box per node row that shows and
// hides the node's subtree. Selecting a row, or clicking a mesh in the 3D view, shows the object's
// details (what the registered node and drawable types put there) and places the transform gizmo
// on the node; dragging the gizmo moves or turns the node.
//
// The tree is rebuilt (every row anew, collapsed rows kept collapsed) on refresh, when the filter
// changes and when the number of the scene root's children changes. Rows and the selection hold
// the scene's nodes and drawables by pointer: the viewer observes the scene, and when a node or
// drawable leaves it (the game deletes a creature, say) its rows go at once and a selection on it
// is dropped with the details and the gizmo. A node "Listener" kept as the root's last child
// (never listed) tells the viewer when the whole scene goes.
//
// Main thread only, inside the editor's update and input dispatch.

#include "lumtar/editor/editorcomponent.h"
#include "lumtar/render/scene.h"

#include <cstdint>
#include <unordered_set>

namespace gui {
class Any;
class Button;
class Textbox;
class TreeNode;
class TreeView;
class Widget;
} // namespace gui

namespace lumtar {
class Drawable;
class SceneNode;
} // namespace lumtar

namespace editor {

class DrawableType;
class Gizmo;
class LayoutViewer;
class SceneNodeType;

// The scene's last child, which tells its viewer when the scene deletes it.
class SceneListenerNode : public lumtar::SceneNode {
public:
    explicit SceneListenerNode(LayoutViewer* viewer) : SceneNode("Listener"), viewer(viewer) {}
    ~SceneListenerNode() override;

private:
    LayoutViewer* viewer;
};

class LayoutViewer : public EditorComponent, private lumtar::SceneObserver {
public:
    enum Space : int { GlobalSpace = 0, ParentSpace = 1, LocalSpace = 2 };
    static constexpr int DefaultGizmoQueue = 10;

    LayoutViewer() = default;
    // Removes the gizmo and the listener (which leaves the scene).
    ~LayoutViewer() override;
    LayoutViewer(const LayoutViewer&) = delete;
    LayoutViewer& operator=(const LayoutViewer&) = delete;

    void initialise() override;
    // Rebuilds the tree when the scene root's child count changed.
    void update() override;
    bool isOpen() const override;
    void cancel() override;
    void refresh() override;
    void activate() override;
    void deactivate() override;
    bool mouseEvent(const MouseEvent& event) override;

    // Selects the node's row (its drawable's, when it has exactly one) and shows its details.
    void selectNode(lumtar::SceneNode* node);
    // The tree's selection: the details of the row's node (and drawable) and the gizmo on it;
    // null clears both.
    void showDetails(gui::TreeView* view, gui::TreeNode* row);
    void createGizmo();
    void removeGizmo();
    // 0 move, 1 rotate, 2 scale.
    void setGizmoMode(int mode);
    // 0 global, 1 parent, 2 local.
    void setGizmoSpace(int space);
    void setGizmoQueue(int queue);
    // The scene is going: no rows, no gizmo, no listener.
    void listenerRemoved();

    lumtar::SceneNode* getSelectedNode() const { return selectedNode; }
    lumtar::Drawable* getSelectedDrawable() const { return selectedDrawable; }
    SceneNodeType* getSelectedType() const { return selectedType; }
    Gizmo* getGizmo() const { return gizmo; }
    int getGizmoSpace() const { return gizmoSpace; }
    gui::Widget* getWindow() const { return window; }
    gui::TreeView* getTree() const { return tree; }
    gui::Widget* getDetails() const { return details; }
    SceneListenerNode* getListener() const { return listener; }

    // The row whose value 0 equals the value, depth first from the start row; null when none.
    static gui::TreeNode* findRow(gui::TreeNode* start, const gui::Any& value);

private:
    using CollapsedSet = std::unordered_set<const void*>;

    void addTreeNode(gui::TreeNode* row, lumtar::SceneNode* node, const char* pattern);
    void fillRow(gui::TreeNode* row, gui::Widget* widget);
    void visibilityToggled(gui::TreeView* view, gui::TreeNode* row, gui::Widget* control);
    void filterChanged(gui::Textbox* box, const char* text);
    bool matchNode(lumtar::SceneNode* node, const char* pattern) const;
    bool matchDrawable(lumtar::Drawable* drawable, const char* pattern) const;
    static void collectCollapsed(gui::TreeNode* row, CollapsedSet& collapsed);
    static void restoreExpanded(gui::TreeNode* row, const CollapsedSet& collapsed);
    // Empties the details panel but for the gizmo panel, which it hides.
    void clearDetails();
    // The selection and its details go (the object is leaving the scene).
    void dropSelection();
    // The rows of an object that is leaving the scene go with their subtrees.
    void dropRows(const gui::Any& value);
    void observe(lumtar::Scene* scene);

    // lumtar::SceneObserver
    void nodeLeaving(lumtar::SceneNode* node) override;
    void drawableLeaving(lumtar::SceneNode* node, lumtar::Drawable* drawable) override;

    gui::Widget* window = nullptr;
    gui::Widget* details = nullptr;
    gui::Widget* gizmoPanel = nullptr;
    gui::TreeView* tree = nullptr;
    gui::Textbox* filter = nullptr;
    gui::Button* clearFilter = nullptr;
    lumtar::SceneNode* selectedNode = nullptr;
    lumtar::Drawable* selectedDrawable = nullptr;
    SceneNodeType* selectedType = nullptr;
    SceneListenerNode* listener = nullptr;
    uint32_t childCount = 0;
    Gizmo* gizmo = nullptr;
    lumtar::SceneNode* gizmoRoot = nullptr; // the root the gizmo is attached to
    int gizmoQueue = DefaultGizmoQueue;
    int gizmoSpace = GlobalSpace;
    lumtar::Scene* observed = nullptr; // the scene the viewer hears from
};

} // namespace editor
