// Tree views: nodes with row counts, the lazy layout of the rows in view, drawing, the mouse and
// the write-back of row widget controls.

#include "lumtar/gui/treeview.h"

#include "gui/axes.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scrollbar.h"
#include "lumtar/gui/skin.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/textbox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gui {

namespace {

// Keeps a tree of nodes in which each node's rowCount is the rows it shows: 1 when collapsed, 1
// plus its children's rows when expanded, or just its children's rows as the hidden root. Every
// change passes its difference up through expanded ancestors with passRows. Structural changes
// only set dirty; draw, the hit tests and ensureVisible call layout, which walks just the rows
// within the scrolled range into visibleRows and lines. Pooled row widgets are cloned from a
// template, bound to visible nodes and filled from node values. Controls named "_" plus one
// character write edits back, and forgetSubtree clears the view's pointers into removed subtrees.
const Any& emptyValue() {
    static const Any empty;
    return empty;
}

// The value index a control's name stands for: "_" and one character from '0' up; else -1.
int valueIndex(const char* name) {
    // Exactly two characters are accepted. Codes 48 to 127 map to 0..79, so "_0" is 0 and "_3" is
    // 3.
    if (!name || name[0] != '_' || !name[1] || name[2]) return -1;
    const int code = static_cast<unsigned char>(name[1]);
    return code >= 48 && code <= 127 ? code - 48 : -1;
}

} // namespace

void setWidgetValue(Widget* widget, const Any& value) {
    // Empty values leave the widget untouched. Checkboxes are matched by exact type ID before the
    // casts below and take the value as a bool.
    if (!widget || value.empty()) return;
    if (widget->getTypeID() == Checkbox::staticTypeID()) {
        widget->setSelected(value.getValue(false));
        return;
    }
    const char* text = nullptr;
    // Text comes from a non-null C string or from a lumtar::String; any other type leaves text
    // null.
    if (const char* const* pointer = value.cast<const char*>(); pointer && *pointer)
        text = *pointer;
    else if (const lumtar::String* string = value.cast<lumtar::String>())
        text = string->text();
    // Without text, labels get an empty caption and textboxes get null. Images take the value
    // through getValue with -1 as the fallback argument.
    if (auto* label = cast<Label>(widget))
        label->setCaption(text ? text : "");
    else if (auto* box = cast<Textbox>(widget))
        box->setText(text);
    else if (auto* image = cast<Image>(widget)) {
        if (text)
            image->setImage(text);
        else
            image->setImage(value.getValue(-1));
    }
}

// ---- Nodes -----------------------------------------------------------------------------------

TreeNode::TreeNode(const char* text) {
    // A null text gives a node with no values.
    if (text) values.emplace_back(lumtar::String(text));
}

TreeNode::~TreeNode() {
    // A node being deleted first unhooks itself, either from its parent, which also fixes row
    // counts and the view, or as a root from the view's pointers.
    if (parent)
        parent->remove(this);
    else if (tree)
        tree->forgetSubtree(this);
    for (TreeNode* child : children) {
        // Each child's parent link is cleared before its delete, so its destructor does not remove
        // it from the vector being walked.
        child->parent = nullptr;
        delete child;
    }
}

const Any& TreeNode::getValue(unsigned index) const {
    // An index out of range yields a shared empty value rather than growing the list.
    return index < values.size() ? values[index] : emptyValue();
}

const char* TreeNode::getText(unsigned index) const {
    const lumtar::String* text = getValue(index).cast<lumtar::String>();
    if (!text) return nullptr;
    // An empty string comes back as "" and a non-string value as null.
    return text->empty() ? "" : text->text();
}

void TreeNode::setValue(unsigned index, const Any& value) {
    // Assigning a slot its own value is skipped; writing past the end pads the list with empty
    // values.
    if (index < values.size() && &values[index] == &value) return;
    if (index >= values.size()) values.resize(size_t(index) + 1);
    values[index] = value;
}

bool TreeNode::isHiddenRoot() const { return tree && tree->hideRoot && tree->rootNode == this; }

int TreeNode::childRows() const {
    int rows = 0;
    // Each child's rowCount already includes its own expanded descendants.
    for (const TreeNode* child : children) rows += child->rowCount;
    return rows;
}

void TreeNode::passRows(int difference) {
    // Adds the difference to each expanded ancestor. The walk stops at the first collapsed
    // ancestor, whose count stays 1 whatever its children hold, and it does nothing for a
    // difference of 0.
    for (TreeNode* p = parent; p && p->expanded && difference; p = p->parent) p->rowCount += difference;
}

void TreeNode::markDirty() {
    if (tree) tree->dirty = true;
}

void TreeNode::setRowCount(int rows) {
    const int difference = rows - rowCount;
    rowCount = rows;
    passRows(difference);
}

void TreeNode::attach(TreeNode* newParent, TreeView* view) {
    // Recomputes depth for the whole subtree, clears the selected flags and marks the view dirty.
    if (parent && parent != newParent) parent->remove(this);
    parent = newParent;
    tree = view;
    depth = newParent ? newParent->depth + 1 : 0;
    selected = false;
    for (TreeNode* child : children) child->attach(this, view);
    markDirty();
}

void TreeNode::detachTree() {
    // Drops view links across the subtree without touching the view; callers clear the view's own
    // pointers first with forgetSubtree.
    tree = nullptr;
    rowWidget = nullptr;
    for (TreeNode* child : children) child->detachTree();
}

TreeNode* TreeNode::insert(unsigned index, TreeNode* node) {
    if (!node) return nullptr;
    // Inserting a node into itself or one of its descendants is refused, and so is inserting a
    // view's root.
    for (const TreeNode* p = this; p; p = p->parent)
        if (p == node) return nullptr;
    if (node->tree && node->tree->rootNode == node) return nullptr;
    if (node->parent) node->parent->remove(node);
    node->attach(this, tree);
    // An index past the end appends.
    children.insert(children.begin() + std::min<size_t>(index, children.size()), node);
    // Only an expanded parent shows the new rows; a collapsed parent keeps its count of 1.
    if (expanded) {
        rowCount += node->rowCount;
        passRows(node->rowCount);
    }
    markDirty();
    return node;
}

TreeNode* TreeNode::remove(TreeNode* child) {
    auto it = std::find(children.begin(), children.end(), child);
    return it == children.end() ? nullptr : remove(unsigned(it - children.begin()));
}

TreeNode* TreeNode::remove(unsigned index) {
    if (index >= children.size()) return nullptr;
    TreeNode* child = children[index];
    if (expanded) {
        rowCount -= child->rowCount;
        passRows(-child->rowCount);
    }
    // Clears the view's selection, press and row widgets within the child's subtree before the
    // links go.
    if (tree) tree->forgetSubtree(child);
    children.erase(children.begin() + index);
    child->parent = nullptr;
    child->detachTree();
    // A node that loses its last child collapses back to a single row. The hidden root stays
    // expanded with 0 rows.
    if (children.empty() && !isHiddenRoot() && expanded) {
        expanded = false;
        setRowCount(1);
    }
    markDirty();
    return child;
}

void TreeNode::clear() {
    if (tree) {
        TreeNode* keep = tree->selectedNode;
        for (TreeNode* child : children) tree->forgetSubtree(child);
        if (keep && keep != tree->selectedNode) keep->selected = false;
    }
    // Children are moved out and each is unlinked and detached before its delete, so its
    // destructor neither calls back into this node nor touches the view.
    std::vector<TreeNode*> gone = std::move(children);
    children.clear();
    for (TreeNode* child : gone) {
        child->parent = nullptr;
        child->detachTree();
        delete child;
    }
    // A node with a parent ends as a collapsed single row. A root ends expanded with 0 rows if it
    // is hidden, and otherwise as a collapsed single row.
    if (parent) {
        expanded = false;
        setRowCount(1);
    } else {
        expanded = isHiddenRoot();
        rowCount = expanded ? 0 : 1;
    }
    markDirty();
}

void TreeNode::expand(bool on) {
    // The hidden root ends expanded after any call, even expand(false), and counts only its
    // children's rows.
    if (isHiddenRoot()) {
        if (expanded) return;
        expanded = true;
        rowCount = childRows();
        markDirty();
        return;
    }
    const int before = rowCount;
    // A leaf never stays expanded, so expanding it changes nothing.
    if (children.empty()) {
        if (!expanded) return;
        expanded = false;
        rowCount = 1;
    } else {
        if (expanded == on) return;
        expanded = on;
        // For example, with children of 1, 3 and 1 rows, expanding gives 6, and each expanded
        // ancestor gains 5.
        rowCount = on ? 1 + childRows() : 1;
    }
    passRows(rowCount - before);
    markDirty();
}

void TreeNode::expandAll() {
    // Each node expands before its children do, so every change reaches ancestors that are already
    // expanded.
    expand(true);
    for (TreeNode* child : children) child->expandAll();
}

void TreeNode::ensureVisible() {
    std::vector<TreeNode*> ancestors;
    for (TreeNode* p = parent; p; p = p->parent) ancestors.push_back(p);
    // From the top down, so each expansion passes its rows to expanded ancestors.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) (*it)->expand(true);
}

// At most one node per view carries the flag, and the old node's row widget is unselected too.
// Without a view nothing happens, and no event is sent here.
void TreeNode::select() {
    if (!tree) return;
    if (TreeNode* old = tree->selectedNode) {
        if (old->rowWidget) old->rowWidget->setSelected(false);
        old->selected = false;
    }
    tree->selectedNode = this;
    if (rowWidget) rowWidget->setSelected(true);
    selected = true;
}

void TreeNode::refresh() {
    // Only a node that holds a row widget, and so is laid out in view, is redrawn from its values.
    if (tree && rowWidget) tree->updateNodeWidget(this, rowWidget);
}

int TreeNode::getIndex() const {
    // A node without a parent has index -1.
    if (!parent) return -1;
    auto it = std::find(parent->children.begin(), parent->children.end(), this);
    return int(it - parent->children.begin());
}

// ---- View: nodes -----------------------------------------------------------------------------

TreeView::TreeView() { setRootNode(new TreeNode("root")); }

// The root is detached before its delete, so its destructor does not call back into the view being
// destroyed.
TreeView::~TreeView() {
    TreeNode* old = std::exchange(rootNode, nullptr);
    if (old) {
        old->detachTree();
        delete old;
    }
}

void TreeView::forgetSubtree(TreeNode* node) {
    // within is true when held is node or one of its descendants; a null held gives false.
    auto within = [node](const TreeNode* held) {
        for (const TreeNode* p = held; p; p = p->parent)
            if (p == node) return true;
        return false;
    };
    if (within(selectedNode)) clearSelection();
    if (within(pressedNode)) pressedNode = nullptr;
    // Row widgets bound anywhere in the subtree go back to the pool as free entries.
    releaseRowWidgets(node);
    if (rootNode == node) rootNode = nullptr;
    dirty = true;
}

void TreeView::setRootNode(TreeNode* node) {
    if (node == rootNode) return;
    // A node taken from elsewhere first leaves its old parent, or its old view if it was that
    // view's root.
    if (node && node->parent) node->parent->remove(node);
    if (node && node->tree && node->tree != this && node->tree->rootNode == node)
        node->tree->forgetSubtree(node);
    // The view owns its root, so the old root and its whole subtree are deleted.
    if (TreeNode* old = rootNode) {
        forgetSubtree(old);
        old->detachTree();
        delete old;
    }
    rootNode = node;
    if (node) {
        node->attach(nullptr, this);
        fixRootRows();
    }
    dirty = true;
}

// A hidden root is expanded with only its children's rows, and a shown root stays expanded only if
// it has children. For example, with children of 2 and 1 rows, the hidden count is 3 and the
// shown, expanded count is 4.
void TreeView::fixRootRows() {
    if (!rootNode) return;
    if (hideRoot) {
        rootNode->expanded = true;
        rootNode->rowCount = rootNode->childRows();
    } else {
        rootNode->expanded = rootNode->expanded && !rootNode->children.empty();
        rootNode->rowCount = rootNode->expanded ? 1 + rootNode->childRows() : 1;
    }
    dirty = true;
}

void TreeView::setShowRoot(bool show) {
    if (hideRoot == !show) return;
    hideRoot = !show;
    fixRootRows();
}

void TreeView::expandAll() {
    if (rootNode) rootNode->expandAll();
}

void TreeView::clearSelection() {
    if (!selectedNode) return;
    if (selectedNode->rowWidget) selectedNode->rowWidget->setSelected(false);
    selectedNode->selected = false;
    selectedNode = nullptr;
}

void TreeView::releaseRowWidgets(TreeNode* node) {
    // Walks each bound entry's ancestors. An entry inside node's subtree is unbound on both sides,
    // and its widget is left in the pool for reuse.
    for (PoolEntry& entry : pool) {
        if (!entry.node) continue;
        for (const TreeNode* p = entry.node; p; p = p->parent) {
            if (p == node) {
                entry.node->rowWidget = nullptr;
                entry.node = nullptr;
                break;
            }
        }
    }
}

void TreeView::setRowHeight(int height) {
    // Layout and the hit tests divide by the row height, so it is kept at 1 pixel or more.
    rowHeight = std::max(height, 1);
    dirty = true;
}

void TreeView::setIndent(int pixels) {
    indent = pixels;
    dirty = true;
}

// ---- View: layout ----------------------------------------------------------------------------

Point TreeView::clientOrigin() const { return client == this ? Point(0, 0) : getClientRect().position(); }

int TreeView::clientHeight() const { return client->getHeight(); }

void TreeView::layout() {
    const int view = clientHeight();
    int scroll = 0;
    if (scrollbar) {
        // The content height is computed in 64 bits, since rows times height can pass int. For
        // example, 50 rows of 20 in a 300-pixel view give a range of 0..700 and a block of 0.3.
        const int64_t content = int64_t(rootNode ? rootNode->rowCount : 0) * rowHeight;
        scrollbar->setRange(0, saturate(std::max<int64_t>(content - view, 0)), 16);
        scrollbar->setBlockSize(view < content ? float(double(view) / double(content)) : 1.0f);
        scroll = scrollbar->getValue();
    }

    visibleRows.clear();
    lines.clear();
    // Every pooled widget is hidden here. Those on rows still visible are shown again below, and
    // the rest lose their nodes.
    for (PoolEntry& entry : pool) entry.widget->setVisible(false);

    // A hidden root takes no row: its children start at y 0, and the loop stops at the first child
    // starting below the view.
    if (rootNode && !hideRoot) {
        layoutNode(rootNode, 0, scroll, scroll + view);
    } else if (rootNode) {
        int y = 0;
        for (TreeNode* child : rootNode->children) {
            if (y > scroll + view) break; // the rest lies below
            y += layoutNode(child, y, scroll, scroll + view);
        }
    }
    // rowOrigin is how much of the first visible row is cut off at the top; for example, scroll 45
    // with rows of 20 gives -5.
    rowOrigin = -(scroll % rowHeight);

    // Nodes that kept their widget from the last layout keep it. Other visible nodes take free
    // entries, and pool[0] is cloned when none is free.
    if (!pool.empty()) {
        for (const auto& row : visibleRows)
            if (row.first->rowWidget) row.first->rowWidget->setVisible(true);
        for (PoolEntry& entry : pool) {
            if (entry.node && !entry.widget->isVisible()) {
                entry.node->rowWidget = nullptr;
                entry.node = nullptr;
            }
        }
        size_t next = 0;
        for (const auto& row : visibleRows) {
            TreeNode* node = row.first;
            if (node->rowWidget) continue;
            while (next < pool.size() && pool[next].node) ++next;
            if (next == pool.size()) {
                Widget* copy = pool[0].widget->clone();
                // If a clone fails, the remaining visible rows get no widgets.
                if (!copy) break;
                pool.push_back({copy, nullptr});
                add(copy);
                bindEvents(copy);
            }
            PoolEntry& entry = pool[next++];
            entry.node = node;
            node->rowWidget = entry.widget;
            entry.widget->setVisible(true);
            entry.widget->setSelected(node->selected);
            // Rows indent by depth, plus one level when the root is shown; for example, indent 20
            // at depth 2 with the root shown gives x 60.
            const int x = indent * (node->depth + (hideRoot ? 0 : 1));
            if (horizontalMode(entry.widget->getAnchor()) == AnchorStretch)
                entry.widget->setSize(client->getWidth() - x, rowHeight);
            updateNodeWidget(node, entry.widget);
        }
        for (size_t j = 0; j < visibleRows.size(); ++j) {
            const TreeNode* node = visibleRows[j].first;
            if (!node->rowWidget) continue;
            const int x = indent * (node->depth + (hideRoot ? 0 : 1));
            // Row j sits at j rows down plus rowOrigin, computed in 64 bits and saturated.
            node->rowWidget->setPosition(x, saturate(int64_t(rowHeight) * int64_t(j) + rowOrigin));
        }
    }
    dirty = false;
}

// Returns how far y advances past this subtree and appends the rows it lays out in order. A
// subtree wholly above the range returns its full height without adding rows, and one starting
// below the range returns 0, which callers take as the signal to stop.
int TreeView::layoutNode(TreeNode* node, int y, int top, int bottom) {
    const int height = node->rowCount * rowHeight;
    if (y + height < top) return height;
    if (bottom < y) return 0;
    // The node's own row is listed when any part of it lies below top.
    if (y + rowHeight > top) visibleRows.emplace_back(node, 0);
    if (!node->expanded || node->children.empty()) return rowHeight;

    int offset = rowHeight;
    int last = 0;
    size_t lastFirstRow = 0;
    const size_t count = node->children.size();
    for (size_t i = 0; i < count; ++i) {
        const size_t rowsBefore = visibleRows.size();
        last = layoutNode(node->children[i], y + offset, top, bottom);
        // lastFirstRow is one plus the index of the first row that the last laid child added, or 0
        // if that child added none.
        lastFirstRow = visibleRows.size() > rowsBefore ? rowsBefore + 1 : 0;
        if (i + 1 == count) break;
        if (last == 0) break; // the child lies below, and so do the ones after it
        offset += last;
    }
    // The connector from this node down to its last child (or as far as the view reaches).
    const int length = offset - rowHeight / 2;
    // If the last child's row is visible, the length is stored on that row. Otherwise it goes to
    // lines with its x column and is drawn up from the bottom of the visible rows.
    if (lastFirstRow)
        visibleRows[lastFirstRow - 1].second = length;
    else
        lines.emplace_back((node->depth + 1) * indent, length);
    // Adds the last child's height to the offset of that child.
    return offset + last;
}

// ---- View: drawing ---------------------------------------------------------------------------

void TreeView::draw() {
    if (!isVisible() || width <= 0 || height <= 0) return;
    drawSkin();
    if (dirty) layout();
    Renderer* renderer = root ? root->getRenderer() : nullptr;
    if (visibleRows.empty() || !renderer) return;

    // The renderer's transform is swapped for this widget's own and restored before the children
    // are drawn.
    const Transform saved = renderer->transform;
    renderer->transform = transform;
    const Point origin = clientOrigin();
    renderer->pushClipRect({origin, client->getSize()});

    // With the root hidden, everything shifts one indent to the left, matching the x that layout
    // gives row widgets.
    const int x0 = origin.x - (hideRoot ? indent : 0);
    const int y0 = origin.y + rowOrigin;
    // centre is where the connectors meet in a row: the middle of the expand button template, or 3
    // pixels in and half a row down when there is none.
    Point centre(3, rowHeight / 2);
    if (expandTemplate)
        centre = expandTemplate->getPosition() +
                 Point(expandTemplate->getWidth() / 2, expandTemplate->getHeight() / 2);

    for (size_t i = 0; i < visibleRows.size(); ++i) {
        const auto& [node, length] = visibleRows[i];
        const int x = x0 + centre.x + indent * node->depth;
        const int y = y0 + centre.y + rowHeight * int(i);
        // Each row gets a horizontal stub from its centre to the next level, and a vertical line
        // upwards when it carries a connector length.
        renderer->drawRect({x, y, indent - centre.x, 1}, linesColour);
        if (length) renderer->drawRect({x, y - length, 1, length}, linesColour);
    }
    const int bottom = y0 + int(visibleRows.size()) * rowHeight;
    // Connectors whose last child lies below the view run up from the bottom of the last visible
    // row.
    for (const auto& [x, length] : lines)
        renderer->drawRect({x0 + centre.x + x, bottom - length, 1, length}, linesColour);

    if (expandTemplate && expandTemplate->getSkin()) {
        const Skin* look = expandTemplate->getSkin();
        const Rect button = expandTemplate->getRect();
        for (size_t i = 0; i < visibleRows.size(); ++i) {
            const TreeNode* node = visibleRows[i].first;
            if (node->children.empty()) continue;
            // The button shows the selected state for expanded nodes; leaves get no button.
            const int state = node->expanded ? StateSelected : StateNormal;
            const uint32_t tint = applyColour(look->getState(state).backColour, expandTemplate->getColour(),
                                              expandTemplate->getFlags());
            renderer->drawSkin(look,
                               {x0 + indent * node->depth + button.x, y0 + button.y + rowHeight * int(i),
                                button.width, button.height},
                               tint, state, nullptr);
        }
    }
    // Without row widgets, the text of value 0 is drawn with the tree's skin, one indent right of
    // the row's level.
    if (pool.empty() && skin) {
        for (size_t i = 0; i < visibleRows.size(); ++i) {
            const TreeNode* node = visibleRows[i].first;
            if (const char* text = node->getText(0))
                renderer->drawSkinText({x0 + indent * node->depth + indent, y0 + rowHeight * int(i)}, text,
                                       -1, skin, node->selected ? StateSelected : StateNormal);
        }
    }
    renderer->popClipRect();
    renderer->transform = saved;
    drawChildren();
}

// ---- View: mouse -----------------------------------------------------------------------------

// Integer division, as for list boxes: a point less than a row above the first row is in it.
int TreeView::rowAt(const Point& point, int& inside) {
    // For example, with rows of 20 and rowOrigin 0, y 45 gives row 2 with inside 5.
    const int y = point.y - clientOrigin().y - rowOrigin;
    const int row = y / rowHeight;
    inside = y % rowHeight;
    return row >= 0 && row < int(visibleRows.size()) ? row : -1;
}

Point TreeView::inRow(const Point& point, const TreeNode* node, int inside) const {
    // Converts to row-local coordinates: x measured from the node's level, which is the expand
    // template's frame, and y the offset within the row.
    return {point.x - clientOrigin().x - indent * node->depth + (hideRoot ? indent : 0), inside};
}

bool TreeView::onExpandButton(const Point& at) const {
    if (!expandTemplate) return false;
    const Rect button = expandTemplate->getRect();
    // The button test is half-open: the right and bottom edges are outside.
    return at.x >= button.x && at.x < button.right() && at.y >= button.y && at.y < button.bottom();
}

TreeNode* TreeView::getNodeAt(const Point& point) {
    if (dirty) layout();
    int inside = 0;
    const int row = rowAt(point, inside);
    return row < 0 ? nullptr : visibleRows[size_t(row)].first;
}

void TreeView::onMouseButton(const Point& point, int pressed, int released) {
    if (dirty) layout();
    // Any click ends a drag over expand buttons; a press on an expand button below may start a new
    // one.
    dragMode = 0;
    Guard self(this);
    int inside = 0;
    const int row = rowAt(point, inside);
    if (row >= 0) {
        // Handlers may remove or delete the node (an editor rebuilds its tree on a selection):
        // after each event the node is used only while pressedNode says it is still in the view.
        TreeNode* node = visibleRows[size_t(row)].first;
        pressedNode = node;
        const Point at = inRow(point, node, inside);
        if (pressed == 1) {
            if (expandTemplate && !node->children.empty() && onExpandButton(at)) {
                node->expand(!node->expanded);
                // dragMode 1 expands, and 2 collapses, the further buttons the pointer drags
                // across.
                dragMode = node->expanded ? 1 : 2;
                if (node->expanded)
                    eventExpanded(this, node);
                else
                    eventCollapsed(this, node);
            } else if (at.x > 0 && !node->selected) {
                eventSelected(this, node);
                if (!self.alive()) return;
                // forgetSubtree clears pressedNode when a handler removes the node, and that skips
                // the select.
                if (pressedNode) node->select();
            }
        }
        if (!self.alive()) return;
        // Any button press off the expand button reports, including the press that has just
        // selected.
        if (pressedNode && pressed && eventNodePressed.isBound() && !onExpandButton(at))
            eventNodePressed(this, node, pressed);
        if (!self.alive()) return;
        pressedNode = nullptr;
    } else if (pressed == 1 && selectedNode) {
        eventSelected(this, nullptr);
        if (!self.alive()) return;
        clearSelection();
    }
    if (self.alive()) Widget::onMouseButton(point, pressed, released);
}

void TreeView::onMouseMove(const Point&, const Point& point, int) {
    if (dragMode == 0) return;
    if (dirty) layout();
    int inside = 0;
    const int row = rowAt(point, inside);
    if (row < 0) return;
    TreeNode* node = visibleRows[size_t(row)].first;
    const bool target = dragMode == 1;
    // Only a node whose state differs and whose expand button is under the pointer changes, so
    // dragging down a column of buttons toggles each one once.
    if (node->children.empty() || node->expanded == target || !onExpandButton(inRow(point, node, inside)))
        return;
    node->expand(target);
    if (target)
        eventExpanded(this, node);
    else
        eventCollapsed(this, node);
}

bool TreeView::onMouseWheel(int delta) {
    if (!scrollbar) return false;
    // A positive delta lowers the scroll value by one step per unit, moving the view up.
    scrollbar->setValue(scrollbar->getValue() - delta * scrollbar->getStep());
    dirty = true;
    Widget::onMouseWheel(delta);
    return true;
}

void TreeView::ensureVisible(TreeNode* node) {
    if (!node || node->tree != this) return;
    // A node that already has a row in an up-to-date layout needs nothing.
    for (const auto& row : visibleRows)
        if (row.first == node && !dirty) return;
    // Ancestors are expanded and the layout redone, so the scrollbar range covers the rows now
    // above the node.
    node->ensureVisible();
    if (dirty) layout();

    int64_t rows = 0;
    // Counts the node's row index from the top: one for each ancestor's row plus every earlier
    // sibling's rows. For example, with the root shown and the node second under the root after a
    // 3-row sibling, rows = 1 + 3 = 4.
    for (const TreeNode* n = node; n->parent; n = n->parent) {
        rows += 1;
        for (const TreeNode* sibling : n->parent->children) {
            if (sibling == n) break;
            rows += sibling->rowCount;
        }
    }
    const int64_t top = (hideRoot ? rows - 1 : rows) * rowHeight;
    if (!scrollbar) return;
    const int64_t value = scrollbar->getValue(), view = clientHeight();
    // Scrolls only if the row is not wholly in view: down so that it ends at the bottom, or up so
    // that it starts at the top.
    if (top >= value && top + rowHeight - view <= value) return;
    scrollbar->setValue(saturate(top >= value ? top + rowHeight - view : top));
    dirty = true;
}

// ---- View: row widgets -----------------------------------------------------------------------

TreeNode* TreeView::getWidgetNode(const Widget* widget) const {
    // Climbs from a control to the widget directly under the view or its client, which is the
    // pooled row widget if there is one.
    while (widget && widget->getParent(true) != this && widget->getParent(true) != client)
        widget = widget->getParent(true);
    if (!widget) return nullptr;
    for (const PoolEntry& entry : pool)
        if (entry.widget == widget) return entry.node;
    return nullptr;
}

void TreeView::updateNodeWidget(TreeNode* node, Widget* widget) {
    // A bound eventUpdateNode takes over the filling entirely.
    if (eventUpdateNode.isBound()) {
        eventUpdateNode(node, widget);
        return;
    }
    // A row widget with no children or parts is itself the control for value 0.
    if (!widget->getWidget(0) && widget->getPartCount() == 0) {
        setWidgetValue(widget, node->getValue(0));
        return;
    }
    // Row widgets cloned from a template hold their controls as parts.
    auto show = [&](Widget* control) {
        const int index = valueIndex(control->getName());
        if (index >= 0) setWidgetValue(control, node->getValue(unsigned(index)));
    };
    // Both child widgets and template parts are scanned; names such as "_1" pick the value index,
    // and other names are skipped.
    for (int i = 0; Widget* child = widget->getWidget(i); ++i) show(child);
    for (int i = 0; i < widget->getPartCount(); ++i) show(widget->getChildren()[size_t(i)]);
}

void TreeView::refresh() {
    for (const auto& row : visibleRows)
        if (row.first->rowWidget) updateNodeWidget(row.first, row.first->rowWidget);
}

void TreeView::bindEvents(Widget* widget) {
    // Buttons pass true to setNodeValue, checkboxes their state and spinboxes their value.
    if (auto* button = cast<Button>(widget))
        button->eventPressed = [this](Button* control) { setNodeValue(control, true); };
    if (auto* box = cast<Checkbox>(widget))
        box->eventChanged = [this](Button* control) { setNodeValue(control, control->isSelected()); };
    if (auto* spin = cast<Spinbox>(widget))
        spin->eventChanged = [this](Spinbox* control, int value) { setNodeValue(control, value); };
    if (auto* spin = cast<SpinboxFloat>(widget))
        spin->eventChanged = [this](SpinboxFloat* control, float value) { setNodeValue(control, value); };
    if (auto* box = cast<Textbox>(widget)) {
        // Enter leaves the box for its row; entering it selects the node; leaving it stores the text.
        box->eventCommit = [](Textbox* control) {
            if (Widget* owner = control->getParent()) owner->setFocus();
        };
        box->eventGainedFocus = [this](Widget* control) {
            if (TreeNode* node = getWidgetNode(control)) node->select();
        };
        box->eventLostFocus = [this](Widget* control) { onTextLeft(control); };
    }
    for (int i = 0; Widget* child = widget->getWidget(i); ++i) bindEvents(child);
    // Parts are descended into only for a plain Widget.
    if (widget->getTypeID() == Widget::staticTypeID())
        for (int i = 0; i < widget->getPartCount(); ++i) bindEvents(widget->getChildren()[size_t(i)]);
}

void TreeView::onTextLeft(Widget* control) {
    auto* box = static_cast<Textbox*>(control);
    Guard guard(box);
    // The text is stored as a lumtar::String. The selection is collapsed afterwards unless the
    // guard shows the box was destroyed.
    writeBack(box, Any(lumtar::String(box->getText())));
    if (guard.alive()) box->select(0, 0, false);
}

void TreeView::writeBack(Widget* control, const Any& value) {
    TreeNode* node = getWidgetNode(control);
    if (!node) return;
    // With eventUpdateNode bound, the node's values are left alone, and eventNodeEdited alone
    // reports the edit.
    if (!eventUpdateNode.isBound()) {
        const int index = valueIndex(control->getName());
        if (index >= 0) node->setValue(unsigned(index), value);
    }
    eventNodeEdited(this, node, control);
}

// ---- View: widget --------------------------------------------------------------------------------

void TreeView::setSize(int newWidth, int newHeight) {
    Widget::setSize(newWidth, newHeight);
    dirty = true;
}

void TreeView::initialise(const Root* owner, const PropertyMap& properties) {
    // Template parts are found by name: _scroll, _client, _expand and _item.
    scrollbar = getTemplateWidget<Scrollbar>("_scroll");
    Widget* part = getTemplateWidget("_client");
    // Without a client part the view is its own client.
    client = part ? part : this;
    if (scrollbar) scrollbar->eventChanged = Delegate<void(Scrollbar*, int)>(this, &TreeView::onScrolled);
    if (part && part != this) {
        // The client part takes no skin, so the view draws the rows over it.
        part->setTangible(2);
        part->setSkin(nullptr);
    }

    expandTemplate = getTemplateWidget("_expand");
    Widget* item = findWidget("_item");
    if (!item) item = getTemplateWidget("_item");
    if (expandTemplate) expandTemplate->setVisible(false);

    if (!item) {
        const Font* font = skin ? skin->font : nullptr;
        // With no row template, a row is one line of skin text high and at least 1 pixel.
        rowHeight = std::max(font ? font->measure("X", skin->fontSize).y : 0, 1);
    } else {
        item->setVisible(false);
        // Keeps only the horizontal anchoring of the row template.
        item->setAnchor(horizontalMode(item->getAnchor()));
        rowHeight = std::max(item->getHeight(), 1);
        // Any earlier pool is unbound before it is rebuilt.
        for (PoolEntry& entry : pool) {
            entry.widget->setVisible(false);
            if (entry.node) entry.node->rowWidget = nullptr;
        }
        pool.clear();
        // When the client holds no widgets, a hidden clone becomes pool entry 0 in place of the
        // template itself.
        if (!client->getWidget(0)) {
            if (Widget* copy = item->clone()) {
                add(copy);
                copy->setVisible(false);
                item = copy;
            }
        }
        pool.push_back({item, nullptr});
        bindEvents(item);
    }

    // Root visibility and indent go back to their defaults before the properties are read, and
    // fixRootRows runs once hideRoot is settled.
    hideRoot = false;
    indent = 20;
    if (properties.getInt("hideroot", 0)) hideRoot = true;
    fixRootRows();
    indent = properties.getInt("indent", indent);
    if (const char* colour = properties.getText("lines"); colour && colour[0] == '#')
        linesColour = uint32_t(std::strtoul(colour + 1, nullptr, 16));
    linesColour |= 0xFF000000u;
    (void)owner;
    dirty = true;
}

// The copies of the source's row widgets go: the copy makes its own from its template.
void TreeView::copyData(const Widget* source) {
    if (const auto* other = cast<TreeView>(source)) {
        // Widgets that findCopyOf reports for the source's pool entries are deleted.
        std::vector<Widget*> stale;
        for (const PoolEntry& entry : other->pool)
            if (Widget* copy = findCopyOf(other, entry.widget)) stale.push_back(copy);
        for (Widget* copy : stale) delete copy;
        indent = other->indent;
        linesColour = other->linesColour;
        hideRoot = other->hideRoot;
        // The root's row count is redone for the copied hideRoot.
        fixRootRows();
    }
}

} // namespace gui
