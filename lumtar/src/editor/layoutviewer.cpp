// editor::LayoutViewer: start, the tree (refresh, rows, filter, collapsed rows), details and
// selection, the gizmo, the mouse, and what leaves the scene.

#include "lumtar/editor/layoutviewer.h"

#include "lumtar/core/game.h"
#include "lumtar/editor/gizmo.h"
#include "lumtar/editor/layouts.h"
#include "lumtar/editor/nodetypes.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/any.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/gui/treeview.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"

#include <cstring>
#include <string>

namespace editor {

using lumtar::Drawable;
using lumtar::SceneNode;

namespace {

// Row values: 0 the object, 1 its type.
constexpr unsigned ObjectValue = 0, TypeValue = 1;
// Row widget children: the icon, the text, the visibility box.
constexpr int RowIcon = 0, RowText = 1, RowVisible = 2;
// Image indices that fillRow uses as default icons before a type's describe may change them.
constexpr int NodeIcon = 0, DrawableIcon = 1;
// The gizmo panel's buttons, by mode and by space.
constexpr const char* ModeButtons[3] = {"move", "rotate", "scale"};
// Shares its index order with the space values passed to setGizmoSpace, as ModeButtons does with
// the modes.
constexpr const char* SpaceButtons[3] = {"global", "parent", "local"};

// Selects the button of the chosen index among the three, and only that one.
void selectOne(gui::Widget* panel, const char* const (&buttons)[3], int chosen) {
    // A null panel or a missing button is skipped, so a partial panel still shows the right
    // selection.
    for (int i = 0; i < 3; ++i)
        if (gui::Widget* button = panel ? panel->findWidget(buttons[i]) : nullptr)
            button->setSelected(i == chosen);
}

SceneNode* nodeOf(const gui::TreeNode* row) {
    // A row holding something other than a SceneNode pointer (a drawable row) yields null here.
    const auto* node = row ? row->getValue(ObjectValue).cast<SceneNode*>() : nullptr;
    return node ? *node : nullptr;
}

Drawable* drawableOf(const gui::TreeNode* row) {
    const auto* drawable = row ? row->getValue(ObjectValue).cast<Drawable*>() : nullptr;
    return drawable ? *drawable : nullptr;
}

SceneNodeType* nodeTypeOf(const gui::TreeNode* row) {
    // Unlike nodeOf, the row is dereferenced without a check, so callers pass only rows they
    // already hold.
    const auto* type = row->getValue(TypeValue).cast<SceneNodeType*>();
    return type ? *type : nullptr;
}

DrawableType* drawableTypeOf(const gui::TreeNode* row) {
    const auto* type = row->getValue(TypeValue).cast<DrawableType*>();
    return type ? *type : nullptr;
}

// The text a type gives an object (for the filter, which needs no icon).
template <typename Type, typename Object> std::string describe(Type* type, Object* object) {
    // The icon and visibility outputs are thrown away; only the text matters for matching.
    std::string text;
    int icon = 0;
    bool visible = true;
    type->describe(object, text, icon, visible);
    return text;
}

bool contains(const std::string& text, const char* pattern) {
    // An empty pattern matches any text, because find of an empty string returns 0.
    return text.find(pattern) != std::string::npos;
}

} // namespace

SceneListenerNode::~SceneListenerNode() {
    // Lets the viewer clear its rows, gizmo and scene observation when the listener is destroyed
    // with the scene.
    if (viewer) viewer->listenerRemoved();
}

// ---- Start -----------------------------------------------------------------------------------

LayoutViewer::~LayoutViewer() {
    // The gizmo is detached before observation stops and the listener goes.
    if (gizmo) removeGizmo();
    observe(nullptr);
    // Deleting a null listener does nothing.
    delete listener; // tells this viewer, which forgets it
}

void LayoutViewer::initialise() {
    // The layout text comes from the compiled-in copy, and any lookup below may fail; each later
    // use checks its widget for null.
    window = loadLayout("layout.xml", embeddedText("layout.xml"));
    addToggleButton(window, "editors", "scene");
    if (window) {
        filter = window->findWidget<gui::Textbox>("filter");
        clearFilter = window->findWidget<gui::Button>("clearfilter");
        details = window->findWidget("details");
        gizmoPanel = window->findWidget("gizmo");
        tree = window->findWidget<gui::TreeView>("tree");
    }
    if (tree) {
        tree->eventNodeEdited = Delegate<void(gui::TreeView*, gui::TreeNode*, gui::Widget*)>(
            this, &LayoutViewer::visibilityToggled);
        tree->eventSelected =
            Delegate<void(gui::TreeView*, gui::TreeNode*)>(this, &LayoutViewer::showDetails);
        tree->eventUpdateNode = Delegate<void(gui::TreeNode*, gui::Widget*)>(this, &LayoutViewer::fillRow);
    }
    if (filter)
        filter->eventChanged = Delegate<void(gui::Textbox*, const char*)>(this, &LayoutViewer::filterChanged);
    if (clearFilter) {
        // After emptying the filter, the tree is rebuilt explicitly so every row comes back.
        clearFilter->eventPressed = [this](gui::Button*) {
            if (filter) filter->setText("");
            refresh();
        };
    }
    if (gizmoPanel) {
        // Each lambda captures i by value, so button i sets mode or space i.
        for (int i = 0; i < 3; ++i) {
            if (auto* button = gizmoPanel->findWidget<gui::Button>(ModeButtons[i]))
                button->eventPressed = [this, i](gui::Button*) { setGizmoMode(i); };
            if (auto* button = gizmoPanel->findWidget<gui::Button>(SpaceButtons[i]))
                button->eventPressed = [this, i](gui::Button*) { setGizmoSpace(i); };
        }
    }
    // The layout shows the tool panel inside a transform group; the node type builds that group.
    if (details && gizmoPanel) clearDetails();
    // Behind whatever was registered before the first viewer started; once per process.
    registerBuiltInTypes();
}

bool LayoutViewer::isOpen() const { return window && window->isVisible(); }

void LayoutViewer::update() {
    SceneNode* root = editor->getSceneRoot();
    // Only a change in the root's direct child count triggers a rebuild. The recorded count
    // includes the listener, so a root with three children and the listener records 4, and one
    // added child makes 5. Changes deeper down that keep this count go unnoticed here.
    if (isOpen() && root && uint32_t(root->getChildCount()) != childCount) refresh();
}

void LayoutViewer::activate() {
    if (window) window->setVisible(true);
    // Reselecting rebuilds the details and the gizmo for the remembered node.
    if (selectedNode) selectNode(selectedNode);
}

void LayoutViewer::deactivate() {
    // Clears the selection fields and removes the gizmo; the separate removal below covers a
    // missing details widget, where showDetails returns before doing either.
    showDetails(tree, nullptr);
    if (gizmo) removeGizmo();
}

void LayoutViewer::cancel() {
    if (gizmo) removeGizmo();
}

// ---- The tree --------------------------------------------------------------------------------

void LayoutViewer::refresh() {
    SceneNode* root = editor->getSceneRoot();
    if (!root || !tree) return;
    // A gizmo in another scene's root goes before the viewer turns to this one.
    if (gizmo && gizmoRoot != root) removeGizmo();
    // The listener is created lazily and lives as a child of the scene root, so its destruction
    // reports the scene going away.
    if (!listener) listener = new SceneListenerNode(this);
    // The listener stays the root's last child, after whatever the scene added since.
    if (listener->getParent() == root && root->getChild(root->getChildCount() - 1) != listener)
        root->removeChild(listener);
    root->addChild(listener);
    observe(root->getScene());

    // The collapsed nodes and the selected object are captured by value before clear destroys the
    // rows that hold them.
    gui::TreeNode* top = tree->getRootNode();
    CollapsedSet collapsed;
    collectCollapsed(top, collapsed);
    gui::Any kept;
    if (gui::TreeNode* selected = tree->getSelectedNode()) kept = selected->getValue(ObjectValue);

    top->clear();
    // With no filter box the empty pattern shows every row.
    addTreeNode(top, root, filter ? filter->getText() : "");
    top->expand(true);
    // The top row is always expanded; the rows below get back their earlier collapsed state.
    for (gui::TreeNode* row : *top) restoreExpanded(row, collapsed);

    // The selection is found again by object, so it survives the rebuild if that object still has
    // a row.
    if (!kept.empty()) {
        if (gui::TreeNode* row = findRow(top, kept)) {
            tree->ensureVisible(row);
            row->select();
        }
    }
    // The clear button is enabled only while the filter holds non-empty text.
    if (clearFilter) clearFilter->setEnabled(filter && *filter->getText());
    // Taken after the listener is added, so the count update compares against includes it.
    childCount = uint32_t(root->getChildCount());
}

void LayoutViewer::addTreeNode(gui::TreeNode* row, SceneNode* node, const char* pattern) {
    SceneNodeType* type = findSceneNodeType(node);
    // Each row carries the object in slot 0 and its type in slot 1; fillRow, findRow and
    // showDetails read them back.
    row->setValue(ObjectValue, gui::Any(node));
    row->setValue(TypeValue, gui::Any(type));
    // A node row is reselected only when no drawable was selected, so a selected drawable's row
    // wins over its node's.
    if (node == selectedNode && !selectedDrawable) row->select();

    // A node without a registered type shows both its drawables and its children.
    if (!type || type->showDrawables()) {
        for (int i = 0; i < node->getDrawableCount(); ++i) {
            Drawable* drawable = node->getDrawable(i);
            // Drawables are added before child nodes, so a node's drawable rows come first among
            // its rows.
            if (*pattern && !matchDrawable(drawable, pattern)) continue;
            auto* child = row->insert(new gui::TreeNode());
            child->setValue(ObjectValue, gui::Any(drawable));
            child->setValue(TypeValue, gui::Any(findDrawableType(drawable)));
            if (drawable == selectedDrawable) child->select();
        }
    }
    if (!type || type->showChildren()) {
        for (int i = 0; i < node->getChildCount(); ++i) {
            SceneNode* child = node->getChild(i);
            // The listener never gets a row, and with a pattern, children that match neither
            // themselves nor through their contents are left out.
            if (child == listener || (*pattern && !matchNode(child, pattern))) continue;
            addTreeNode(row->insert(new gui::TreeNode()), child, pattern);
        }
    }
}

bool LayoutViewer::matchDrawable(Drawable* drawable, const char* pattern) const {
    // A drawable with no registered type never matches a non-empty pattern.
    DrawableType* type = findDrawableType(drawable);
    return type && contains(describe(type, drawable), pattern);
}

// A node matches by its raw name, or through a drawable or a descendant that matches.
bool LayoutViewer::matchNode(SceneNode* node, const char* pattern) const {
    SceneNodeType* type = findSceneNodeType(node);
    // A node without a type never matches, even if its descendants would.
    if (!type) return false;
    if (contains(describe(type, node), pattern)) return true;
    if (type->showDrawables()) {
        for (int i = 0; i < node->getDrawableCount(); ++i)
            if (!*pattern || matchDrawable(node->getDrawable(i), pattern)) return true;
    }
    if (type->showChildren()) {
        for (int i = 0; i < node->getChildCount(); ++i)
            if (matchNode(node->getChild(i), pattern)) return true;
    }
    return false;
}

// Every edit of the filter text rebuilds the whole tree.
void LayoutViewer::filterChanged(gui::Textbox*, const char*) { refresh(); }

void LayoutViewer::fillRow(gui::TreeNode* row, gui::Widget* widget) {
    // The text stays "ERROR" when the row's type is missing.
    std::string text = "ERROR";
    int icon = NodeIcon;
    bool visible = true;
    const bool nodeRow = nodeOf(row) != nullptr;
    if (nodeRow) {
        if (SceneNodeType* type = nodeTypeOf(row)) {
            type->describe(nodeOf(row), text, icon, visible);
            // A type that gives a node no text gets a generic label.
            if (text.empty()) text = "Scene Node";
        }
    } else {
        // Drawable rows start with the drawable icon, which their type may change.
        icon = DrawableIcon;
        if (DrawableType* type = drawableTypeOf(row)) type->describe(drawableOf(row), text, icon, visible);
    }
    if (auto* image = cast<gui::Image>(widget->getWidget(RowIcon))) image->setImage(icon);
    if (auto* label = cast<gui::Label>(widget->getWidget(RowText))) label->setCaption(text.c_str());
    if (auto* box = cast<gui::Checkbox>(widget->getWidget(RowVisible))) {
        box->setSelected(visible);
        // Only node rows show the visibility box.
        box->setVisible(nodeRow);
    }
}

void LayoutViewer::visibilityToggled(gui::TreeView*, gui::TreeNode* row, gui::Widget* control) {
    auto* box = cast<gui::Checkbox>(control);
    if (!box || !row) return;
    // The box's new state goes to whichever object the row holds.
    if (SceneNode* node = nodeOf(row))
        node->setVisible(box->isSelected());
    else if (Drawable* drawable = drawableOf(row))
        drawable->setVisible(box->isSelected());
}

// Depth-first, checking the start row before its children; the first row whose held value equals
// the given one is returned.
gui::TreeNode* LayoutViewer::findRow(gui::TreeNode* start, const gui::Any& value) {
    if (!start) return nullptr;
    const gui::Any::AnyValue* held = start->getValue(ObjectValue).getHolder();
    // A row with no value in slot 0 has no holder and is passed over.
    if (held && held->equals(value)) return start;
    for (gui::TreeNode* child : *start)
        if (gui::TreeNode* found = findRow(child, value)) return found;
    return nullptr;
}

void LayoutViewer::collectCollapsed(gui::TreeNode* row, CollapsedSet& collapsed) {
    // Rows without children are skipped, as their expanded state has no effect.
    if (!row || row->size() == 0) return;
    if (!row->isExpanded()) {
        // Collapsed rows are remembered by node pointer, which outlives the rows destroyed on
        // rebuild.
        if (SceneNode* node = nodeOf(row)) collapsed.insert(node);
    }
    for (gui::TreeNode* child : *row) collectCollapsed(child, collapsed);
}

// Rows come up expanded unless their node's row was collapsed before.
void LayoutViewer::restoreExpanded(gui::TreeNode* row, const CollapsedSet& collapsed) {
    // Leaves keep their state; rows holding no node are expanded.
    if (row->size() == 0) return;
    SceneNode* node = nodeOf(row);
    row->expand(!(node && collapsed.contains(node)));
    for (gui::TreeNode* child : *row) restoreExpanded(child, collapsed);
}

// ---- Details and selection -------------------------------------------------------------------

void LayoutViewer::clearDetails() {
    // The gizmo panel is detached first so deleteChildren does not destroy it, then put back
    // hidden until a node is shown.
    gizmoPanel->removeFromParent();
    details->deleteChildren();
    details->add(gizmoPanel);
    gizmoPanel->setVisible(false);
}

void LayoutViewer::showDetails(gui::TreeView*, gui::TreeNode* row) {
    if (!details) return;
    if (gizmoPanel) clearDetails();
    // A null row clears the selection and the gizmo.
    if (!row) {
        if (gizmo) removeGizmo();
        selectedNode = nullptr;
        selectedDrawable = nullptr;
        selectedType = nullptr;
        return;
    }
    Drawable* drawable = drawableOf(row);
    DrawableType* drawableType = drawable ? drawableTypeOf(row) : nullptr;
    // A drawable row's parent is the row of the node that owns the drawable.
    gui::TreeNode* nodeRow = drawable ? row->getParent() : row;
    SceneNode* node = nodeOf(nodeRow);
    SceneNodeType* type = node ? nodeTypeOf(nodeRow) : nullptr;
    selectedNode = node;
    selectedDrawable = drawable;
    selectedType = type;
    // The selection is kept even when the node has no type, but no properties or gizmo are shown.
    if (!type) return;

    LayoutProperties properties(details);
    type->showProperties(properties, node);
    if (drawable && drawableType) drawableType->showProperties(properties, node, drawable);

    // An existing gizmo is kept, and the lines below reseed it from the newly selected node.
    createGizmo();
    if (!gizmo) return;
    gizmo->setPosition(node->getPosition());
    gizmo->setOrientation(node->getOrientation());
    gizmo->setScale(node->getScale());
    gizmo->setParentTransform(node->getParent() ? node->getParent()->getDerivedTransform()
                                                : lumtar::Matrix());
    // Re-applies the stored space so the axes follow the new node's parent or its own frame.
    setGizmoSpace(gizmoSpace);
}

void LayoutViewer::selectNode(SceneNode* node) {
    gui::TreeNode* row = tree ? findRow(tree->getRootNode(), gui::Any(node)) : nullptr;
    if (row) {
        // For a node with exactly one drawable, the first child row is selected instead;
        // addTreeNode fills that slot with drawables before child nodes.
        if (node->getDrawableCount() == 1 && row->size() > 0) row = row->getChild(0);
        row->select();
        row->ensureVisible();
        tree->ensureVisible(row);
    }
    // With no row found, the selection and the details are cleared.
    showDetails(tree, row);
}

// ---- The gizmo -------------------------------------------------------------------------------

void LayoutViewer::createGizmo() {
    SceneNode* root = editor->getSceneRoot();
    if (gizmo || !root) return;
    // Uses the stored render queue so a recreated gizmo keeps it.
    gizmo = new Gizmo(gizmoQueue);
    // The root is remembered so removeGizmo can detach from it after the host moves to another
    // scene.
    gizmoRoot = root;
    root->attachDrawable(gizmo);
    setGizmoMode(Gizmo::Move);
    // This also resets the stored space to global, and showDetails then re-applies that stored
    // value.
    setGizmoSpace(GlobalSpace);
}

// The pointer is cleared first: detaching tells this viewer that the gizmo leaves the scene.
void LayoutViewer::removeGizmo() {
    Gizmo* going = gizmo;
    gizmo = nullptr;
    if (!going) return;
    // The root it was attached to: the host may have forgotten the scene, which lives on.
    if (gizmoRoot) gizmoRoot->detachDrawable(going);
    gizmoRoot = nullptr;
    // Deleted only after detaching, so the scene holds no pointer to it.
    delete going;
}

void LayoutViewer::setGizmoMode(int mode) {
    if (gizmo) gizmo->setMode(mode);
    // The buttons follow the mode even when no gizmo exists.
    selectOne(gizmoPanel, ModeButtons, mode);
}

void LayoutViewer::setGizmoSpace(int space) {
    gizmoSpace = space;
    if (gizmo) {
        SceneNode* parent = selectedNode ? selectedNode->getParent() : nullptr;
        // Parent space without a parent falls through to identity axes, the same as global space.
        if (space == ParentSpace && parent)
            gizmo->setAxesFromTransform(parent->getDerivedTransform());
        else if (space == LocalSpace)
            gizmo->setLocalAxes();
        else
            gizmo->setAxes(lumtar::Quaternion());
    }
    selectOne(gizmoPanel, SpaceButtons, space);
}

void LayoutViewer::setGizmoQueue(int queue) {
    // Stored for gizmos created later, and applied at once to a current one.
    gizmoQueue = queue;
    if (gizmo) gizmo->setRenderQueue(queue);
}

// ---- The mouse -------------------------------------------------------------------------------

bool LayoutViewer::mouseEvent(const MouseEvent& event) {
    if (!isOpen() || !editor->getSceneRoot() || !event.mouse) return false;
    const lumtar::Input::Mouse& mouse = *event.mouse;
    // A selected type means a typed node is selected; its property widgets are refreshed on each
    // mouse event.
    if (selectedType) {
        selectedType->updateProperties(details);
        const lumtar::Camera* camera = editor->getCamera();
        if (gizmo && camera) {
            const bool moved = mouse.dx != 0 || mouse.dy != 0;
            const Gizmo::Ray ray = Gizmo::Ray::through(*camera, float(mouse.x), float(mouse.y),
                                                       lumtar::Game::getWidth(), lumtar::Game::getHeight());
            // A press starts a pick only off the GUI; the pressed value must equal 1 exactly,
            // while the release test checks bit 0 alone.
            if (!event.overGui && mouse.pressed == 1)
                gizmo->pick(ray);
            else if (mouse.released & 1)
                gizmo->endDrag();
            else if (moved && (!event.overGui || gizmo->isDragging()))
                gizmo->drag(ray);

            // While dragging, the gizmo drives the node; otherwise the node drives the gizmo, so
            // changes made elsewhere show on it.
            if (gizmo->isDragging() && moved) {
                selectedNode->setPosition(gizmo->getPosition());
                selectedNode->setOrientation(gizmo->getOrientation());
                selectedNode->setScale(gizmo->getScale());
            } else if (!gizmo->isDragging()) {
                gizmo->setPosition(selectedNode->getPosition());
                gizmo->setOrientation(selectedNode->getOrientation());
                gizmo->setScale(selectedNode->getScale());
            }
            // A drag consumes the event and brings this viewer to the front.
            if (gizmo->isDragging()) {
                moveToFront();
                return true;
            }
        }
    }
    if (event.overGui || (gizmo && gizmo->isDragging())) return false;
    // A click on the scene that hits a drawable selects its node and cancels the other editors'
    // tools.
    if (mouse.pressed == 1) {
        if (SceneNode* node = editor->pickDrawable(mouse.x, mouse.y)) {
            selectNode(node);
            editor->cancelOthers(this);
        }
    }
    return false;
}

// ---- What leaves the scene -------------------------------------------------------------------

void LayoutViewer::listenerRemoved() {
    // The rows point into the departing scene, so they are cleared first.
    if (tree) tree->getRootNode()->clear();
    if (gizmo) removeGizmo();
    // The listener is being destroyed, so only the pointer is dropped.
    listener = nullptr;
    observe(nullptr);
}

void LayoutViewer::observe(lumtar::Scene* scene) {
    // Re-observing the same scene does nothing, so an observer is never added twice.
    if (scene == observed) return;
    // The old scene is left before the new one is joined.
    if (observed) observed->removeObserver(this);
    observed = scene;
    if (observed) observed->addObserver(this);
}

void LayoutViewer::dropSelection() {
    if (tree) tree->clearSelection();
    showDetails(tree, nullptr);
}

// Only the first row holding the value goes; the top row is emptied rather than deleted.
void LayoutViewer::dropRows(const gui::Any& value) {
    gui::TreeNode* top = tree ? tree->getRootNode() : nullptr;
    gui::TreeNode* row = findRow(top, value);
    if (!row) return;
    if (row == top)
        top->clear();
    else
        delete row;
}

void LayoutViewer::nodeLeaving(SceneNode* node) {
    // The listener's own departure is handled by listenerRemoved.
    if (node == listener) return;
    // Walks up from the selected node, so the selection is dropped when the leaving node is it or
    // any of its ancestors.
    for (SceneNode* above = selectedNode; above; above = above->getParent()) {
        if (above == node) {
            dropSelection();
            break;
        }
    }
    dropRows(gui::Any(node));
}

void LayoutViewer::drawableLeaving(SceneNode*, Drawable* drawable) {
    // The selection goes with its drawable before that drawable's row is removed.
    if (drawable == selectedDrawable) dropSelection();
    dropRows(gui::Any(drawable));
}

} // namespace editor
