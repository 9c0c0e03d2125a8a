#pragma once
// gui::TreeView shows a tree of gui::TreeNodes as indented rows with connector lines and expand
// buttons. Rows are either drawn as text by the view (each node's value 0) or shown by row
// widgets cloned from an "_item" template, kept in a pool and handed to whichever rows are in
// view; controls inside a row widget write their values back into the node's values ("_0" to
// "_9" ... name the value). One node at a time is selected by a click; a press on an expand
// button toggles the node, and dragging over other expand buttons does the same to them.
//
// Every node keeps the number of rows its subtree takes, so the layout steps over whole subtrees
// above or below the view: it visits the rows in view, their ancestors and the siblings on the
// way, however large the tree. Changes only mark the view dirty; the layout runs before the next
// draw, press or ensureVisible.
//
// Nodes own their children and the view owns its root. A node deleted while in a tree leaves its
// parent first, and a node cannot be inserted under itself or one of its descendants. Event
// handlers may change the tree, the node they were called for included.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/any.h"
#include "lumtar/gui/widget.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace gui {

class Scrollbar;
class TreeView;

// Shows a value in a widget: a check box ticks for a true bool; a label takes a text as its
// caption ("" for other values), a text box its text, an image the image of a text's name or of
// an int's index. An empty value and other widgets change nothing.
void setWidgetValue(Widget* widget, const Any& value);

class TreeNode {
public:
    // Value 0 holds a copy of the text, when there is one.
    explicit TreeNode(const char* text = nullptr);
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;
    // Leaves the parent (or the view, for a view's root) and deletes the subtree.
    ~TreeNode();

    // One process-wide empty value past the end.
    const Any& getValue(unsigned index) const;
    // A lumtar::String value's characters ("" when it holds none), else null.
    const char* getText(unsigned index) const;
    void setValue(unsigned index, const Any& value);
    void setValue(unsigned index, const char* text) { setValue(index, Any(text)); }

    // Attaches the node as the child at min(index, size()), taking it from its old parent; returns
    // it, or null (changing nothing) for this node, one of its ancestors or a view's root.
    TreeNode* insert(unsigned index, TreeNode* node);
    TreeNode* insert(TreeNode* node) { return insert(unsigned(children.size()), node); }
    // Detaches the child and hands it to the caller with its subtree; null when there is none.
    TreeNode* remove(unsigned index);
    TreeNode* remove(TreeNode* child);
    TreeNode* removeFromParent() { return parent ? parent->remove(this) : nullptr; }
    // Deletes the children.
    void clear();

    // A node without children is never expanded, except the root of a view that hides it.
    void expand(bool on);
    void expandAll();
    // Expands every ancestor.
    void ensureVisible();
    // Makes this the view's selected node, without an event.
    void select();
    // Fills the node's row widget again.
    void refresh();

    unsigned size() const { return unsigned(children.size()); }
    TreeNode* getChild(unsigned index) const { return index < children.size() ? children[index] : nullptr; }
    TreeNode* operator[](unsigned index) const { return children[index]; }
    TreeNode* getLastChild() const { return children.empty() ? nullptr : children.back(); }
    // The place among the parent's children, -1 without a parent.
    int getIndex() const;
    TreeNode* getParent() const { return parent; }
    TreeView* getTree() const { return tree; }
    int getDepth() const { return depth; }
    bool isExpanded() const { return expanded; }
    bool isSelected() const { return selected; }
    Widget* getRowWidget() const { return rowWidget; }
    std::vector<TreeNode*>::const_iterator begin() const { return children.begin(); }
    std::vector<TreeNode*>::const_iterator end() const { return children.end(); }

    // The rows the subtree takes: 1, plus the children's when expanded (only the children's for
    // the hidden root of a view).
    int getRowCount() const { return rowCount; }
    // Sets the row count, passing the difference to the ancestors while they are expanded.
    void setRowCount(int rows);

private:
    friend class TreeView;

    void attach(TreeNode* newParent, TreeView* view);
    // Forgets the view in the whole subtree.
    void detachTree();
    bool isHiddenRoot() const;
    int childRows() const;
    // Adds to the row counts of the ancestors while they are expanded.
    void passRows(int difference);
    void markDirty();

    TreeView* tree = nullptr;
    TreeNode* parent = nullptr;
    bool selected = false;
    bool expanded = false;
    int depth = 0;
    int rowCount = 1;
    Widget* rowWidget = nullptr;
    std::vector<Any> values;
    std::vector<TreeNode*> children;
};

class TreeView : public Widget {
    LUMTAR_WIDGET_TYPE(TreeView, Widget, "TreeView")

public:
    // With a root node "root".
    TreeView();
    ~TreeView() override;

    // Before a left press selects a node; with null before one on empty space clears the selection.
    Delegate<void(TreeView*, TreeNode*)> eventSelected;
    // After a press or a drag toggled the node.
    Delegate<void(TreeView*, TreeNode*)> eventExpanded;
    Delegate<void(TreeView*, TreeNode*)> eventCollapsed;
    // Any press on a row outside its expand button; the pressed buttons are passed.
    Delegate<void(TreeView*, TreeNode*, int)> eventNodePressed;
    // A control inside a row widget changed.
    Delegate<void(TreeView*, TreeNode*, Widget*)> eventNodeEdited;
    // Fills a row widget instead of the default; while bound, controls write nothing back.
    Delegate<void(TreeNode*, Widget*)> eventUpdateNode;

    TreeNode* getRootNode() const { return rootNode; }
    TreeNode* getSelectedNode() const { return selectedNode; }
    // Deletes the old root with its subtree; the node leaves its parent first.
    void setRootNode(TreeNode* node);
    void setShowRoot(bool show);
    bool isRootShown() const { return !hideRoot; }
    void expandAll();
    // Without an event.
    void clearSelection();
    // Expands the node's ancestors and scrolls its row into view.
    void ensureVisible(TreeNode* node);
    // The node of the row in view under a point in the view's coordinates, or null.
    TreeNode* getNodeAt(const Point& point);
    // The node whose row widget holds the widget, or null.
    TreeNode* getWidgetNode(const Widget* widget) const;

    void setRowHeight(int height);
    int getRowHeight() const { return rowHeight; }
    void setIndent(int pixels);
    int getIndent() const { return indent; }
    void setLinesColour(uint32_t colour) { linesColour = colour; }
    uint32_t getLinesColour() const { return linesColour; }
    Scrollbar* getScrollbar() const { return scrollbar; }
    Widget* getExpandTemplate() const { return expandTemplate; }

    // Rebuilds the rows in view when dirty.
    void layout();
    // Lays out a subtree at y for the view from top to bottom; the height it takes (0 below).
    int layoutNode(TreeNode* node, int y, int top, int bottom);
    bool isDirty() const { return dirty; }
    void markDirty() { dirty = true; }
    // The rows in view after the last layout, with the lengths of their connector lines.
    const std::vector<std::pair<TreeNode*, int>>& getVisibleRows() const { return visibleRows; }

    void updateNodeWidget(TreeNode* node, Widget* widget);
    // Fills again the row widgets of the rows in view.
    void refresh();
    // Unbinds the row widgets of the node's subtree.
    void releaseRowWidgets(TreeNode* node);
    // Connects the controls of a row widget to write-back.
    void bindEvents(Widget* widget);
    // Write-back: stores a control's value in the value of its row's node that its name stands for
    // (none while eventUpdateNode is bound), then fires eventNodeEdited.
    void setNodeValue(Widget* control, bool value) { writeBack(control, Any(value)); }
    void setNodeValue(Widget* control, float value) { writeBack(control, Any(value)); }
    void setNodeValue(Widget* control, int value) { writeBack(control, Any(value)); }

    void draw() override;
    void setSize(int width, int height) override;
    // Binds "_scroll", "_client", "_expand" and the "_item" template, and reads "hideroot",
    // "indent" and "lines" ("#RRGGBB").
    void initialise(const Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& point, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& point, int held) override;
    bool onMouseWheel(int delta) override;
    void copyData(const Widget* source) override;

private:
    friend class TreeNode;

    struct PoolEntry {
        Widget* widget;
        TreeNode* node;
    };

    // The root's row count as the view shows it: without the root's own row while hidden.
    void fixRootRows();
    // Forgets a node of the view's that is going: its row widgets, the selection within it.
    void forgetSubtree(TreeNode* node);
    // Where rows start inside the view: the client's offset.
    Point clientOrigin() const;
    int clientHeight() const;
    // The visible row under a point in the view's coordinates and the point's y inside it; -1 when
    // none.
    int rowAt(const Point& point, int& inside);
    // The point relative to the node's row, for the expand button's rectangle.
    Point inRow(const Point& point, const TreeNode* node, int inside) const;
    bool onExpandButton(const Point& inRowPoint) const;
    void writeBack(Widget* control, const Any& value);
    void onTextLeft(Widget* control);
    void onScrolled(Scrollbar*, int) { dirty = true; }

    Scrollbar* scrollbar = nullptr; // the part "_scroll"
    int rowHeight = 16;
    int indent = 20;
    bool hideRoot = false;
    uint32_t linesColour = 0xFF808080;
    int dragMode = 0;                 // 1 expanding, 2 collapsing
    Widget* expandTemplate = nullptr; // the part "_expand"
    TreeNode* rootNode = nullptr;     // owned
    TreeNode* selectedNode = nullptr;
    TreeNode* pressedNode = nullptr; // the node a press is handling; null once it leaves the view
    std::vector<PoolEntry> pool;
    std::vector<std::pair<TreeNode*, int>> visibleRows;
    std::vector<std::pair<int, int>> lines; // (x, length) of connectors whose end is out of view
    int rowOrigin = 0;
    bool dirty = true;
};

} // namespace gui
