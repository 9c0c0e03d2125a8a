// The node graph widgets: links and the link-type table, connectors, pointer handling and
// the curves links are drawn and hit-tested along.

#include "lumtar/editor/nodegraph.h"

#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nodegraph {

namespace {

// Both values are compared for equality with the pressed bitmask, so a press that reports several
// buttons at once matches neither.
constexpr int LeftButton = 1, RightButton = 4;
// Horizontal length of the two inner Bezier control handles. curveBetween also uses it as the
// distance below which a link counts as turning back on itself.
constexpr int CurveHandle = 60;
// Number of sampling steps hitTestLink uses to turn a link curve into a polyline.
constexpr int HitSamples = 64;

// Removes every occurrence of the pointer and does nothing if it is absent. The Link itself is not
// deleted here; callers do that after detaching it from both nodes.
void eraseLink(std::vector<Link*>& links, const Link* link) {
    links.erase(std::remove(links.begin(), links.end(), link), links.end());
}

// The widget's position added up to (not including) the ancestor.
Point offsetTo(const gui::Widget* widget, const gui::Widget* ancestor) {
    // Sums positions while walking up the parents. If the ancestor is never met, the walk stops at
    // the top and the result is the offset to the root.
    Point offset;
    for (const gui::Widget* w = widget; w && w != ancestor; w = w->getParent(true))
        offset += w->getPosition();
    return offset;
}

// The path of child indices from the ancestor down to the widget; empty when it is not below it.
std::vector<size_t> pathFrom(const gui::Widget* ancestor, const gui::Widget* widget) {
    // Indices are collected from the widget upward, one per level. The reverse at the end makes
    // the path read from the ancestor down.
    std::vector<size_t> path;
    for (const gui::Widget* w = widget; w && w != ancestor; w = w->getParent(true)) {
        const gui::Widget* parent = w->getParent(true);
        if (!parent) return {};
        const auto& siblings = parent->getChildren();
        path.push_back(size_t(std::find(siblings.begin(), siblings.end(), w) - siblings.begin()));
    }
    // The loop produced child-to-ancestor order, but follow needs the path from the ancestor
    // downward.
    std::reverse(path.begin(), path.end());
    return path;
}

// Walks the same child indices down from another root. It returns null as soon as a level has too
// few children, so a path from a differently shaped tree fails instead of indexing out of range.
gui::Widget* follow(gui::Widget* from, const std::vector<size_t>& path) {
    for (size_t index : path) {
        if (!from || index >= from->getChildren().size()) return nullptr;
        from = from->getChildren()[index];
    }
    return from;
}

} // namespace

// Adds factories keyed by type name so widget descriptions can create editors and nodes. Each call
// of a factory returns a new heap object.
void registerWidgets() {
    gui::Root::widgetTypes()["NodeEditor"] = []() -> gui::Widget* { return new NodeEditor(); };
    gui::Root::widgetTypes()["Node"] = []() -> gui::Widget* { return new Node(); };
}

// ---- Curves ----------------------------------------------------------------------------------

Point bezierPoint(const Point points[4], float t) {
    // These are the cubic Bernstein weights, and they always sum to 1. For example, at t = 0.5
    // they are 0.125, 0.375, 0.375 and 0.125, so the result is a weighted average of the four
    // control points.
    const float u = 1 - t;
    const float w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
    float x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
        x += w[i] * float(points[i].x);
        y += w[i] * float(points[i].y);
    }
    // Adding 0.5 before the int conversion rounds non-negative coordinates to the nearest integer.
    return {int(x + 0.5f), int(y + 0.5f)};
}

// The handles are horizontal, so a link leaves an output to the right and enters an input from the
// left. Example: from (0,0) to (200,50) gives (0,0), (60,0), (140,50), (200,50).
void NodeEditor::curveBetween(Point from, Point to, Point points[4]) {
    int handle = CurveHandle;
    const int dy = std::abs(from.y - to.y);
    // A link turning back on itself over a short height gets handles no longer than that height.
    if (to.x < from.x + CurveHandle && dy < CurveHandle) handle = dy;
    points[0] = from;
    points[1] = {from.x + handle, from.y};
    points[2] = {to.x - handle, to.y};
    points[3] = to;
}

// Outputs attach at the right edge and inputs at the left edge, both at half the widget height.
// The point is then shifted into editor coordinates. A connector without a widget yields the
// origin.
Point NodeEditor::getConnectorPoint(const Connector& connector) const {
    const gui::Widget* widget = connector.widget;
    if (!widget) return {};
    Point point{connector.side == Output ? widget->getWidth() : 0, widget->getHeight() / 2};
    return point + offsetTo(widget, this);
}

// A link whose node or connector index no longer resolves gets the origin for that end, so it is
// still drawn and tested instead of failing.
void NodeEditor::getLinkCurve(const Link& link, Point points[4]) const {
    const Connector* out = link.a ? link.a->getConnector(Output, link.out) : nullptr;
    const Connector* in = link.b ? link.b->getConnector(Input, link.in) : nullptr;
    curveBetween(out ? getConnectorPoint(*out) : Point(), in ? getConnectorPoint(*in) : Point(), points);
}

// Does nothing without a renderer. The points are evenly spaced in t, not in length, so curves
// bend more finely where the parameter moves slowly.
void NodeEditor::drawCurve(const Point points[4], uint32_t colour, float lineWidth, int count) {
    gui::Renderer* renderer = root ? root->getRenderer() : nullptr;
    if (!renderer) return;
    // Clamping keeps at least one segment and keeps the strip inside the fixed-size array.
    count = std::clamp(count, 2, MaxCurvePoints);
    Point strip[MaxCurvePoints];
    for (int k = 0; k < count - 1; ++k) strip[k] = bezierPoint(points, float(k) / float(count - 1));
    // The last vertex is computed at exactly t = 1 so the strip ends on the connector point.
    strip[count - 1] = bezierPoint(points, 1);
    renderer->drawLines(count, strip, lineWidth, Point(), colour);
}

// Returns true when the point lies within tolerance of the sampled curve. Distance is measured as
// |dx| + |dy| and must be strictly below the tolerance.
bool NodeEditor::hitTestLink(const Link& link, Point point, int tolerance) const {
    Point c[4];
    getLinkCurve(link, c);
    // A cubic Bezier lies inside the hull of its control points. A point outside their box widened
    // by the tolerance therefore cannot hit, and the sampling is skipped.
    int left = c[0].x, right = c[0].x, top = c[0].y, bottom = c[0].y;
    for (const Point& p : c) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    if (point.x < left - tolerance || point.x > right + tolerance || point.y < top - tolerance ||
        point.y > bottom + tolerance)
        return false;

    Point previous = bezierPoint(c, 0);
    for (int k = 1; k <= HitSamples - 1; ++k) {
        // Samples sit at k/64 for k up to 62, and the final one is taken at exactly 1. The last
        // segment therefore spans from 62/64 to the end.
        const Point sample = bezierPoint(c, k == HitSamples - 1 ? 1.0f : float(k) / HitSamples);
        // Two samples that round to the same pixel make a zero-length segment, which would divide
        // by zero in the projection below.
        if (sample == previous) continue;
        const float sx = float(sample.x - previous.x), sy = float(sample.y - previous.y);
        // This projects the point onto the segment as a fraction s of its length. Example: a
        // segment from (0,0) to (10,0) and the point (4,3) give s = 0.4, the nearest point (4,0)
        // and distance 3.
        float s = (float(point.x - previous.x) * sx + float(point.y - previous.y) * sy) / (sx * sx + sy * sy);
        s = std::clamp(s, 0.0f, 1.0f);
        const int cx = int(float(previous.x) + s * sx), cy = int(float(previous.y) + s * sy);
        if (std::abs(cx - point.x) + std::abs(cy - point.y) < tolerance) return true;
        previous = sample;
    }
    return false;
}

// ---- Link types and links ----------------------------------------------------------------------

NodeEditor::~NodeEditor() { deleteChildren(); }

// The drag source and highlight point into nodes and links that are about to be destroyed, so both
// are cleared before the children go.
int NodeEditor::deleteChildren() {
    drag = {};
    highlight = nullptr;
    return Widget::deleteChildren();
}

// Stale drag or highlight references to the node are dropped before it leaves the editor.
bool NodeEditor::remove(gui::Widget* child) {
    if (Node* node = cast<Node>(child)) forget(node);
    return Widget::remove(child);
}

// Clears only editor state that points at the node. Its links are left for the caller or for
// ~Node.
void NodeEditor::forget(const Node* node) {
    if (drag.node == node) drag = {};
    if (highlight && (highlight->a == node || highlight->b == node)) highlight = nullptr;
}

// Indices run from 0 to MaxLinkType inclusive. Growing the table gives each new entry a mask with
// only its own bit, so it converts just to itself. Example: setting index 3 on an empty table
// creates entries 0 to 2 with masks 1, 2 and 4. The colour is always forced opaque.
void NodeEditor::setLinkType(int index, int icon, uint32_t colour, uint32_t mask) {
    if (index < 0 || index > MaxLinkType) return;
    if (size_t(index) >= linkTypes.size()) {
        const size_t from = linkTypes.size();
        linkTypes.resize(size_t(index) + 1);
        for (size_t t = from; t < linkTypes.size(); ++t) linkTypes[t].mask = 1u << t;
    }
    linkTypes[size_t(index)] = {icon, colour | 0xFF000000u, mask};
}

// A type outside the table still returns an entry whose mask holds its own bit. Negative types and
// types from 32 up get mask 0.
LinkType NodeEditor::getLinkType(int type) const {
    if (type >= 0 && size_t(type) < linkTypes.size()) return linkTypes[size_t(type)];
    LinkType unset;
    unset.mask = type >= 0 && type < 32 ? 1u << type : 0;
    return unset;
}

// Equal types always convert. Otherwise the bit for b must be set in a's mask, and a zero mask is
// read as a's own bit. Example: a mask of 0b1010 lets type a feed types 1 and 3.
bool NodeEditor::canConvert(int a, int b) const {
    if (a == b) return true;
    uint32_t mask = getLinkType(a).mask;
    if (mask == 0 && a >= 0 && a < 32) mask = 1u << a;
    return b >= 0 && b < 32 && (mask & (1u << b));
}

// Needs exactly one input and one output, in either argument order. The check runs from the
// output's type to the input's type, so the direction matters.
bool NodeEditor::canConnect(const Connector* first, const Connector* second) const {
    if (!first || !second || first->side == second->side) return false;
    const Connector* output = first->side == Output ? first : second;
    const Connector* input = output == first ? second : first;
    return canConvert(output->type, input->type);
}

// Returns true both for a new link and for one that already exists. No event is raised here;
// onConnectorReleased raises it for links made by the pointer.
bool NodeEditor::connect(Node* out, int outIndex, Node* in, int inIndex) {
    if (!out || !in || outIndex < 0 || outIndex >= out->getConnectorCount(Output) || inIndex < 0 ||
        inIndex >= in->getConnectorCount(Input))
        return false;
    // The connectors are copied, so the removeLinks calls below cannot disturb the values being
    // read.
    const Connector output = out->outputs[size_t(outIndex)];
    const Connector input = in->inputs[size_t(inIndex)];
    if (!canConnect(&output, &input)) return false;
    for (const Link* link : out->links)
        if (link->a == out && link->b == in && link->out == outIndex && link->in == inIndex) return true;

    // A single connector holds at most one link, so its old link is removed before the new one is
    // made.
    if (output.single) out->removeLinks(Output, outIndex);
    if (input.single) in->removeLinks(Input, inIndex);
    // The link takes the output's type, which decides its drawn colour and what isReachable
    // follows. It is recorded in both nodes' lists and owned jointly through them.
    Link* link = new Link{out, in, output.index, input.index, output.type};
    out->links.push_back(link);
    in->links.push_back(link);
    return true;
}

// The link is detached from both nodes and from the highlight before the event. Handlers still see
// a valid link, and it is deleted straight after they return.
void NodeEditor::removeLink(Link* link) {
    if (!link) return;
    if (link->a) eraseLink(link->a->links, link);
    if (link->b) eraseLink(link->b->links, link);
    if (highlight == link) highlight = nullptr;
    eventLinkRemoved(*link);
    delete link;
}

// Only the first link matching all four values is removed. Returning right after is required,
// because removeLink shrinks the list being iterated.
void NodeEditor::unlink(Node* out, int outIndex, Node* in, int inIndex) {
    if (!out) return;
    for (Link* link : out->links)
        if (link->a == out && link->b == in && link->out == outIndex && link->in == inIndex) {
            removeLink(link);
            return;
        }
}

// Each removeLink takes the link out of this list, so taking from the back until it is empty
// avoids iterating a vector that changes under the loop.
void NodeEditor::unlinkAll(Node* node) {
    if (!node) return;
    while (!node->links.empty()) removeLink(node->links.back());
}

// Children that are not Nodes are skipped. Counting stops at the first index where getWidget
// returns null.
std::vector<Node*> NodeEditor::getNodes() const {
    std::vector<Node*> nodes;
    for (int i = 0; gui::Widget* child = getWidget(i); ++i)
        if (Node* node = cast<Node>(child)) nodes.push_back(node);
    return nodes;
}

// Returns null both when no drag is active and when the dragged connector's index no longer
// exists.
const Connector* NodeEditor::getDragConnector() const {
    return drag.node ? drag.node->getConnector(drag.side, drag.index) : nullptr;
}

// Deletes selected, deletable nodes together with their links. After a deletion the position stays
// put, because the next child shifts into that index.
void NodeEditor::deleteSelected() {
    const int before = int(client->getChildren().size());
    int count = before, position = 0;
    while (position < count) {
        Node* node = cast<Node>(getWidget(position));
        if (!node || !node->isSelected() || !node->deletable) {
            ++position;
            continue;
        }
        // Event handlers may destroy the editor, so the loop returns at once if that happens.
        Guard self(this);
        while (!node->links.empty()) removeLink(node->links.back());
        remove(node);
        eventNodeRemoved(node);
        delete node;
        if (!self.alive()) return;
        --count;
    }
    // The graph-changed event fires only if at least one node was actually removed.
    if (int(client->getChildren().size()) != before) eventGraphChanged(this);
}

// Breadth-first search over links whose type bit is in the mask, followed in both directions. It
// returns the number of links on the shortest path. It returns 0 when there is no path, when that
// path is longer than maxDepth, or when from equals to.
unsigned NodeEditor::isReachable(const Node* from, const Node* to, uint32_t mask, unsigned maxDepth) const {
    if (!from || !to) return 0;
    std::vector<std::pair<const Node*, unsigned>> queue{{from, 0}};
    auto queued = [&](const Node* n) {
        return std::any_of(queue.begin(), queue.end(), [n](const auto& e) { return e.first == n; });
    };
    // Types from 32 up have no bit in the mask and are never followed.
    auto typeOn = [mask](const Link* link) { return link->type < 32 && (mask & (1u << link->type)); };
    for (size_t i = 0; i < queue.size(); ++i) {
        const auto [node, depth] = queue[i];
        // Depths in the queue never decrease, so the first entry past maxDepth means no later
        // entry can be within it.
        if (depth > maxDepth) return 0;
        if (node == to) return depth;
        for (const Link* link : node->links)
            if (link->b == node && typeOn(link) && !queued(link->a)) queue.push_back({link->a, depth + 1});
        for (const Link* link : node->links)
            if (link->a == node && typeOn(link) && !queued(link->b)) queue.push_back({link->b, depth + 1});
    }
    return 0;
}

// ---- Drawing and the pointer ---------------------------------------------------------------

Point NodeEditor::pointerPoint() const {
    // Converts the root's last pointer position into editor-local coordinates. It gives the origin
    // when there is no root.
    Point local;
    if (root) transform.toLocal(root->getLastMousePoint(), local);
    return local;
}

// Links are drawn under the editor's transform and clip, and the renderer transform is restored
// before the children draw, so nodes appear on top of links.
void NodeEditor::draw() {
    if (width <= 0 || height <= 0 || !isVisible()) return;
    gui::Renderer* renderer = root ? root->getRenderer() : nullptr;
    if (!renderer) return;
    drawSkin();
    const gui::Transform previous = renderer->transform;
    renderer->transform = transform;
    renderer->pushClipRect({0, 0, width, height});
    for (Node* node : getNodes())
        for (const Link* link : node->links) {
            // Every link sits in both nodes' lists, so it is drawn only from its source node to
            // avoid drawing it twice.
            if (link->a != node) continue;
            Point curve[4];
            getLinkCurve(*link, curve);
            drawCurve(curve, getLinkType(link->type).colour, link == highlight ? 2.0f : 1.0f, CurvePoints);
        }
    if (const Connector* from = getDragConnector()) {
        Point curve[4];
        const Point attached = getConnectorPoint(*from), pointer = pointerPoint();
        // The preview always runs from the output side to the input side, which keeps its handles
        // pointing the same way as a finished link.
        if (from->side == Output)
            curveBetween(attached, pointer, curve);
        else
            curveBetween(pointer, attached, curve);
        drawCurve(curve, 0xFFFFFFFF, 2.0f, CurvePoints);
    }
    renderer->popClipRect();
    renderer->transform = previous;
    drawChildren();
}

// With a pressed connector, those it can connect to stay opaque and the rest drop to alpha 102.
// That includes the pressed one itself and every connector on the same side. A null argument
// restores full alpha and keeps each colour's RGB.
void NodeEditor::shadeConnectors(const Connector* pressed) {
    for (Node* node : getNodes())
        for (int side = Input; side <= Output; ++side)
            for (const Connector& c : node->list(side)) {
                if (!c.widget) continue;
                const uint32_t alpha = !pressed || canConnect(&c, pressed) ? 255 : 102;
                c.widget->setColourFlags(true, true);
                c.widget->setColour((c.widget->getColour() & 0xFFFFFFu) | alpha << 24);
            }
}

// The base handler may destroy this editor, hence the guard. A left press clears the whole
// selection, and a right press deletes the link currently highlighted.
void NodeEditor::onMouseButton(const Point& point, int pressed, int released) {
    Guard self(this);
    Widget::onMouseButton(point, pressed, released);
    if (!self.alive()) return;
    if (pressed == LeftButton)
        for (Node* node : getNodes()) node->setSelected(false);
    if (pressed == RightButton && highlight) removeLink(highlight);
}

void NodeEditor::onMouseMove(const Point& last, const Point& point, int held) {
    Guard self(this);
    Widget::onMouseMove(last, point, held);
    if (!self.alive()) return;
    // The highlight is recomputed on every move, so it lasts only while the pointer stays over a
    // link.
    highlight = nullptr;
    if (held) {
        // With any button held and the editor focused, every child is shifted by the pointer's
        // movement, which pans the whole graph.
        if (hasFocus())
            for (int i = 0; gui::Widget* child = getWidget(i); ++i) {
                const Point at = child->getPosition() + (point - last);
                child->setPosition(at.x, at.y);
            }
        return;
    }
    // Links are not highlighted while a connector drag is in progress.
    if (drag.node) return;
    for (Node* node : getNodes())
        for (Link* link : node->links)
            if (link->a == node && hitTestLink(*link, point, HitTolerance)) {
                highlight = link;
                break;
            }
}

void NodeEditor::onKey(int code, uint16_t character, int modifiers) {
    Widget::onKey(code, character, modifiers);
    // The base handler runs first, then the Delete key removes the selected nodes.
    if (code == DeleteKey) deleteSelected();
}

// ---- Nodes -----------------------------------------------------------------------------------

Node::Node() { setTangible(3); }

// The editor forgets this node first so it keeps no dangling drag or highlight. The list is
// swapped out and deduplicated so a link listed more than once is deleted once. Each link is
// erased from the other node's list. No link-removed event is raised here, unlike removeLink.
Node::~Node() {
    if (NodeEditor* editor = getEditor()) editor->forget(this);
    std::vector<Link*> mine;
    mine.swap(links);
    std::sort(mine.begin(), mine.end());
    mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
    for (Link* link : mine) {
        Node* other = link->a == this ? link->b : link->a;
        if (other && other != this) eraseLink(other->links, link);
        delete link;
    }
}

// Null when the node's parent is not a NodeEditor, for example before it is added to one.
NodeEditor* Node::getEditor() const { return cast<NodeEditor>(getParent()); }

// Starts at the widget itself and walks up, so a connector deep inside a node resolves to that
// node. A null widget gives null.
Node* findNode(gui::Widget* widget) {
    for (gui::Widget* w = widget; w; w = w->getParent(true))
        if (Node* node = cast<Node>(w)) return node;
    return nullptr;
}

// Both templates must be set, here or through initialise, before addConnector can succeed.
void Node::setConnectorTemplates(gui::Widget* input, gui::Widget* output) {
    inputTemplate = input;
    outputTemplate = output;
}

const Connector* Node::addInput(const char* name, int type, bool single) {
    return addConnector(name, Input, type, single);
}

const Connector* Node::addOutput(const char* name, int type, bool single) {
    return addConnector(name, Output, type, single);
}

// Adding fails on a missing template, on a full side (MaxConnectors), on a type outside 0 to
// MaxLinkType, or when the clone fails. The returned pointer points into the connector vector, and
// a later add or remove may move it.
const Connector* Node::addConnector(const char* name, int side, int type, bool single) {
    gui::Widget* source = side == Output ? outputTemplate : inputTemplate;
    if (!source) {
        std::printf("Error: Graph connector templates not set\n");
        return nullptr;
    }
    std::vector<Connector>& connectors = list(side);
    if (connectors.size() >= size_t(MaxConnectors) || type < 0 || type > MaxLinkType) return nullptr;
    gui::Widget* widget = source->clone();
    if (!widget) return nullptr;
    widget->setInternal(false);

    // Connectors stack in rows of the clone's height. Example: with h = 20 the third connector (n
    // = 2) goes at y = 40.
    const int n = int(connectors.size()), h = widget->getHeight();
    gui::Widget* container = side == Output ? outputContainer : inputContainer;
    int x = 0;
    // When inputs and outputs share one container, outputs are right-aligned against the client
    // width.
    if (side == Output && outputContainer == inputContainer) x = getClientRect().width - widget->getWidth();
    container->add(widget, x, n * h);
    if (auto* label = cast<gui::Label>(widget)) label->setCaption(name);
    widget->setName(name);
    refreshLayout();

    NodeEditor* editor = getEditor();
    // The icon and colour come from the link-type table only when the clone is a button and the
    // node already has an editor with that type set.
    if (auto* button = cast<gui::Button>(widget);
        button && editor && size_t(type) < editor->linkTypes.size()) {
        const LinkType& entry = editor->linkTypes[size_t(type)];
        button->setIcon(entry.icon);
        button->setIconColour(entry.colour & 0xFFFFFFu, 1);
    }
    // The node grows just enough to fit the new row. Example: three rows of 20 in a client area 50
    // high grow the node by 10.
    const int grow = (n + 1) * h - getClientRect().height;
    if (grow > 0) setSize(getWidth(), getHeight() + grow);
    bindConnector(widget);

    Connector record;
    record.widget = widget;
    record.side = uint8_t(side);
    record.type = uint8_t(type);
    record.single = single;
    record.index = uint8_t(n);
    connectors.push_back(record);
    return &connectors.back();
}

// Routes the connector widget's own press and release to this node's handlers, which drive the
// editor's drag.
void Node::bindConnector(gui::Widget* widget) {
    widget->eventMouseDown = Delegate<void(gui::Widget*, const Point&, int)>(this, &Node::onConnectorPressed);
    widget->eventMouseUp = Delegate<void(gui::Widget*, const Point&, int)>(this, &Node::onConnectorReleased);
}

// Matching links are collected first, because removing them rewrites the list the iterator walks.
// An index of -1 matches every connector on that side. Without an editor, links are unhooked and
// deleted directly and no event is raised.
int Node::removeLinks(int side, int index) {
    std::vector<Link*> found;
    LinkIterator it(this, side, index);
    while (Link* link = it.next()) found.push_back(link);
    NodeEditor* editor = getEditor();
    for (Link* link : found) {
        if (editor) {
            editor->removeLink(link);
        } else {
            eraseLink(link->a->links, link);
            eraseLink(link->b->links, link);
            delete link;
        }
    }
    return int(found.size());
}

int Node::countLinks(int side, int index) const {
    int count = 0;
    LinkIterator it(this, side, index);
    while (it.next()) ++count;
    return count;
}

// After erasing, later connectors are renumbered. The indices stored in this node's links on that
// side are shifted down too, so links keep pointing at the same connectors. The widgets of the
// remaining connectors are not moved.
bool Node::removeConnector(int side, int index) {
    std::vector<Connector>& connectors = list(side);
    if (index < 0 || size_t(index) >= connectors.size()) return false;
    removeLinks(side, index);
    delete connectors[size_t(index)].widget;
    connectors.erase(connectors.begin() + index);
    for (size_t i = size_t(index); i < connectors.size(); ++i) connectors[i].index = uint8_t(i);
    for (Link* link : links) {
        if (side == Output && link->a == this && link->out > index) --link->out;
        if (side == Input && link->b == this && link->in > index) --link->in;
    }
    return true;
}

int Node::getConnectorCount(int side) const { return int(list(side).size()); }

const Connector* Node::getConnector(int side, int index) const {
    const std::vector<Connector>& connectors = list(side);
    return index >= 0 && size_t(index) < connectors.size() ? &connectors[size_t(index)] : nullptr;
}

gui::Widget* Node::getConnectorWidget(int side, int index) const {
    const Connector* c = getConnector(side, index);
    return c ? c->widget : nullptr;
}

const char* Node::getConnectorName(int side, int index) const {
    const gui::Widget* widget = getConnectorWidget(side, index);
    return widget ? widget->getName() : nullptr;
}

// Returns -1 for a missing connector, which is below every valid type.
int Node::getConnectorType(int side, int index) const {
    const Connector* c = getConnector(side, index);
    return c ? c->type : -1;
}

// Changes only the caption, when the widget is a label, and the stored type and flag. Existing
// links are left as they are even if the new type no longer converts.
bool Node::setConnector(int side, int index, const char* caption, int type, bool single) {
    std::vector<Connector>& connectors = list(side);
    if (index < 0 || size_t(index) >= connectors.size() || type < 0 || type > MaxLinkType) return false;
    Connector& c = connectors[size_t(index)];
    if (auto* label = cast<gui::Label>(c.widget)) label->setCaption(caption);
    c.type = uint8_t(type);
    c.single = single;
    return true;
}

// Matches the exact connector widget, not its children. Searches inputs first, then outputs.
const Connector* Node::findConnector(const gui::Widget* widget) const {
    for (int side = Input; side <= Output; ++side)
        for (const Connector& c : list(side))
            if (c.widget == widget) return &c;
    return nullptr;
}

// Resumes from the stored position, so each call returns the next match. Output matches links
// where this node is the source. Input matches links where it is the target and not the source. An
// index of -1 accepts any connector.
Link* LinkIterator::next() {
    const std::vector<Link*>& links = node->getLinks();
    while (position < links.size()) {
        Link* link = links[position++];
        const bool asSource = link->a == node;
        if (asSource != (side == Output) || (side == Input && link->b != node)) continue;
        if (index == -1 || (side == Output ? link->out : link->in) == index) return link;
    }
    return nullptr;
}

// ---- Node input ----------------------------------------------------------------------------

void Node::initialise(const gui::Root* owner, const gui::PropertyMap& properties) {
    // Templates are looked up by the names given in the "input" and "output" properties.
    // "_client1" puts both sides in one container, and "_in" and "_out" then override each side.
    // That is why they are checked after it.
    Button::initialise(owner, properties);
    if (owner) {
        if (const char* name = properties.getText("input")) inputTemplate = owner->getTemplate(name);
        if (const char* name = properties.getText("output")) outputTemplate = owner->getTemplate(name);
    }
    if (gui::Widget* both = getTemplateWidget("_client1")) inputContainer = outputContainer = both;
    if (gui::Widget* in = getTemplateWidget("_in")) inputContainer = in;
    if (gui::Widget* out = getTemplateWidget("_out")) outputContainer = out;
}

void Node::copyData(const gui::Widget* source) {
    Button::copyData(source);
    const Node* node = cast<Node>(source);
    if (!node) return;
    inputTemplate = node->inputTemplate;
    outputTemplate = node->outputTemplate;
    // The clone's connector widgets stand where the source's stand in its tree.
    for (int side = Input; side <= Output; ++side) {
        std::vector<Connector>& mine = list(side);
        mine.clear();
        for (const Connector& c : node->list(side)) {
            gui::Widget* widget = follow(this, pathFrom(node, c.widget));
            if (!widget) continue;
            Connector copy = c;
            copy.widget = widget;
            copy.index = uint8_t(mine.size());
            bindConnector(widget);
            mine.push_back(copy);
        }
    }
}

void Node::onMouseButton(const Point& point, int pressed, int released) {
    // A left press records where in the node it happened, and onMouseMove measures movement from
    // there. Any release ends the move.
    if (pressed == LeftButton) {
        pressPoint = point;
        dragging = true;
    }
    if (released) dragging = false;
    const bool shift = root && (root->getKeyModifiers() & gui::Root::ModifierShift);
    // Without Shift, pressing an unselected node makes it the only selected one. Pressing an
    // already selected node keeps the group so it can be moved together.
    if (NodeEditor* editor = getEditor(); editor && !isSelected() && !shift)
        for (Node* other : editor->getNodes())
            if (other != this) other->setSelected(false);
    setSelected(true);
    Button::onMouseButton(point, pressed, released);
}

void Node::onMouseMove(const Point& last, const Point& point, int held) {
    NodeEditor* editor = getEditor();
    // Only a held left button moves nodes. Every selected child of the editor, not just this node,
    // is shifted by the pointer's offset from the press point.
    if (dragging && held == LeftButton && editor) {
        const Point delta = point - pressPoint;
        for (int i = 0; gui::Widget* child = editor->getWidget(i); ++i)
            if (child->isSelected())
                child->setPosition(child->getPosition().x + delta.x, child->getPosition().y + delta.y);
    }
    Widget::onMouseMove(last, point, held);
}

void Node::onKey(int code, uint16_t character, int modifiers) {
    // Forwards keys so Delete works while a node has focus.
    if (NodeEditor* editor = getEditor()) editor->onKey(code, character, modifiers);
}

// Centres the node under the pointer and starts a move as if it had been pressed at its middle.
// Example: a 100 by 40 node with the pointer at (300,200) is placed at (250,180).
void Node::beginDrag() {
    pressPoint = {getWidth() / 2, getHeight() / 2};
    dragging = true;
    if (!root) return;
    Point local = root->getLastMousePoint();
    if (gui::Widget* parent = getParent(true))
        parent->getTransform().toLocal(root->getLastMousePoint(), local);
    setPosition(local.x - pressPoint.x, local.y - pressPoint.y);
    setHovered();
}

// Only the first getPartCount children are checked. Each label's size comes from its skin's base
// size, so repeated calls do not compound. Example: 12 with factor 1.5 gives 18.
void Node::scaleText(float factor) {
    for (int i = 0; i < getPartCount(); ++i)
        if (auto* label = cast<gui::Label>(getChildren()[size_t(i)]); label && label->getSkin())
            label->setFontSize(int(float(label->getSkin()->fontSize) * factor));
}

// Pressing a single connector that already has a link detaches that link and continues the drag
// from its far end, so the link can be moved elsewhere. Otherwise a new drag starts here and the
// connectors are shaded.
void Node::onConnectorPressed(gui::Widget* widget, const Point&, int) {
    NodeEditor* editor = getEditor();
    const Connector* pressed = findConnector(widget);
    if (!editor || !pressed) return;
    const int side = pressed->side, index = pressed->index;

    Link* lifted = nullptr;
    if (pressed->single) {
        LinkIterator it(this, side, index);
        while (Link* link = it.next()) lifted = link;
    }
    if (lifted) {
        // The link comes off this connector and the drag goes on from its other end.
        Node* other = side == Output ? lifted->b : lifted->a;
        const int otherSide = side == Output ? Input : Output;
        const int otherIndex = side == Output ? lifted->in : lifted->out;
        // removeLink raises an event whose handlers may delete the other node or the editor, so
        // both are guarded before the drag is set on them.
        Guard keep(other);
        Guard self(editor);
        editor->removeLink(lifted);
        if (!keep.alive() || !self.alive()) return;
        editor->drag = {other, otherSide, otherIndex};
        if (gui::Widget* held = other->getConnectorWidget(otherSide, otherIndex)) {
            held->setHovered();
            held->setFocus();
        }
        editor->eventGraphChanged(editor);
        return;
    }
    editor->shadeConnectors(pressed);
    editor->drag = {this, side, index};
}

// The drag source is read before it is cleared, and the shading is always undone, even when the
// release makes no link.
void Node::onConnectorReleased(gui::Widget* widget, const Point& point, int) {
    NodeEditor* editor = getEditor();
    if (!editor) return;
    const NodeEditor::DragSource source = editor->drag;
    editor->shadeConnectors(nullptr);
    editor->drag = {};
    if (!source.node) return;
    const Connector* from = source.node->getConnector(source.side, source.index);

    // The release point is local to the pressed widget, so it is moved into editor coordinates
    // before asking what lies under it.
    const Point at = point + offsetTo(widget, editor);
    gui::Widget* under = editor->getWidgetAt(at, gui::Widget::staticTypeID(), false, true, true);
    Node* target = findNode(under);
    // Links between two connectors of the same node are refused.
    if (!from || !target || target == source.node) return;
    const Connector* to = target->findConnector(under);
    if (!to || !editor->canConnect(from, to)) return;

    const bool fromOutput = from->side == Output;
    // The event gets this locally built description in output-to-input order, not the stored Link
    // object.
    Link made;
    made.a = fromOutput ? source.node : target;
    made.b = fromOutput ? target : source.node;
    made.out = fromOutput ? from->index : to->index;
    made.in = fromOutput ? to->index : from->index;
    made.type = fromOutput ? from->type : to->type;
    Guard self(editor);
    // connect returns true for an existing identical link as well, so the events still fire in
    // that case. Each event is guarded because its handlers may destroy the editor.
    if (!editor->connect(made.a, made.out, made.b, made.in)) return;
    if (!self.alive()) return;
    editor->eventLinkAdded(made);
    if (self.alive()) editor->eventGraphChanged(editor);
}

} // namespace nodegraph
