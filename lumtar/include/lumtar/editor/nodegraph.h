#pragma once
// The node graph widgets the editors show graphs with: boxes (nodes) joined by curved links that
// run from an output connector of one node to an input connector of another.
//
// nodegraph::NodeEditor holds the nodes as its public children, draws the links under them, owns
// the link-type table that says which connector types may be joined, and pans when its
// background is dragged (owners put it in a gui::ScaleBox to zoom). nodegraph::Node is a button
// with input connectors on one side and output connectors on the other, each a clone of the
// side's connector template. The widgets know nothing of what a graph means: owners make the
// nodes and connectors, mirror the user's edits from the editor's events, and derive their own
// node classes (the particle and compositor editors do).
//
// Links belong to their two nodes together and are freed only by NodeEditor::removeLink, which
// tells eventLinkRemoved, or silently when a node goes: a deleted node unlinks itself from its
// partners first, so no node ever keeps a pointer to a deleted one. Deleting the whole editor, or
// all of its nodes at once, discards the links without events.
//
// Connector records live in arrays that adding a connector grows: a record pointer is good until
// the next connector is added to or removed from that side.
//
// Main thread only, inside the GUI's input dispatch and drawing.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/button.h"

#include <cstdint>
#include <vector>

namespace nodegraph {

using gui::Point;
class Node;

struct Link {
    Node* a = nullptr; // node of the output connector
    Node* b = nullptr; // node of the input connector
    uint8_t out = 0;   // output index on a
    uint8_t in = 0;    // input index on b
    uint8_t type = 0;  // the output connector's type when the link was made
};

enum Side : int { Input = 0, Output = 1 };

struct Connector {
    gui::Widget* widget = nullptr;
    uint8_t side : 1 = 0;
    uint8_t type : 7 = 0;
    uint8_t single : 1 = 0; // at most one link may use it
    uint8_t index : 7 = 0;  // position in its side's list
};

// Connector types and indices fit in 7 bits.
constexpr int MaxConnectors = 128;
constexpr int MaxLinkType = 127;

struct LinkType {
    int icon = 0;
    uint32_t colour = 0xFFFFFFFF;
    uint32_t mask = 0; // bit u: an output of this type may end on an input of type u; 0 own type only
};

class NodeEditor : public gui::Widget {
    LUMTAR_WIDGET_TYPE(NodeEditor, Widget, "NodeEditor")

public:
    static constexpr int DeleteKey = 77;
    static constexpr int CurvePoints = 32;
    static constexpr int MaxCurvePoints = 128;
    static constexpr int HitTolerance = 10;

    NodeEditor() = default;
    // Deletes the nodes (their links go without events) while it is still a node editor.
    ~NodeEditor() override;

    Delegate<void(Node*)> eventNodeRemoved; // by deleteSelected, the node out of the tree
    Delegate<void(NodeEditor*)> eventGraphChanged;
    Delegate<void(const Link&)> eventLinkAdded;   // a drop the editor accepted, repeats included
    Delegate<void(const Link&)> eventLinkRemoved; // every removeLink; the link still valid

    // Grows the table with unset entries up to index; the colour's alpha is forced to 255. Types
    // past MaxLinkType are refused.
    void setLinkType(int index, int icon, uint32_t colour, uint32_t mask);
    // The entry of a type; an unset one for types past the table.
    LinkType getLinkType(int type) const;

    // A link from output outIndex of out to input inIndex of in; true when it exists afterwards
    // (also when it existed before). Single-link connectors drop their other links first. Fires
    // no event of its own beyond those of the links it removes.
    bool connect(Node* out, int outIndex, Node* in, int inIndex);
    // Whether the two may be linked, in either argument order.
    bool canConnect(const Connector* first, const Connector* second) const;
    // Types equal, or entry a allows b.
    bool canConvert(int a, int b) const;
    // Out of both nodes' lists, eventLinkRemoved, then freed.
    void removeLink(Link* link);
    void unlink(Node* out, int outIndex, Node* in, int inIndex);
    void unlinkAll(Node* node);
    // Deletes the selected deletable nodes with their links (the Delete key does this too).
    void deleteSelected();
    // Links on a shortest path between the nodes, following links of the mask's types either way,
    // when at most maxDepth; 0 otherwise and for from == to.
    unsigned isReachable(const Node* from, const Node* to, uint32_t mask, unsigned maxDepth) const;

    // The nodes, in child order.
    std::vector<Node*> getNodes() const;
    Link* getHighlightedLink() const { return highlight; }
    // The connector a link is being dragged from, or null.
    const Connector* getDragConnector() const;

    // ---- Geometry, in the editor's coordinates ----------------------------------------------

    // Where links attach: the inner edge's middle of an input, the outer one's of an output.
    Point getConnectorPoint(const Connector& connector) const;
    // The four control points of a link's curve.
    void getLinkCurve(const Link& link, Point points[4]) const;
    // The control points of a curve between two attachment points.
    static void curveBetween(Point from, Point to, Point points[4]);
    void drawCurve(const Point points[4], uint32_t colour, float width, int count);
    bool hitTestLink(const Link& link, Point point, int tolerance) const;

    void draw() override;
    void onMouseButton(const Point& point, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& point, int held) override;
    void onKey(int code, uint16_t character, int modifiers) override;
    // Both forget what pointed into the nodes that go: the drag and the highlighted link.
    int deleteChildren() override;
    using Widget::add;
    bool remove(gui::Widget* child) override;

private:
    friend class Node;

    // A node left: nothing of the editor may point into it any more.
    void forget(const Node* node);
    // Every connector of every node shown usable (alpha 255) or not (102) for the pressed one;
    // with null, all usable.
    void shadeConnectors(const Connector* pressed);
    Point pointerPoint() const;

    struct DragSource {
        Node* node = nullptr;
        int side = 0, index = 0;
    } drag;                    // where a link is being dragged from; node null when none
    Link* highlight = nullptr; // the link under the pointer
    std::vector<LinkType> linkTypes;
};

class Node : public gui::Button {
    LUMTAR_WIDGET_TYPE(Node, Button, "Node")

public:
    // An empty caption; the node and its children take the mouse.
    Node();
    // Unlinks itself from its partners without events.
    ~Node() override;

    void setConnectorTemplates(gui::Widget* input, gui::Widget* output);
    const Connector* addInput(const char* name, int type, bool single);
    const Connector* addOutput(const char* name, int type, bool single);
    // A clone of the side's template stacked below the side's others; null without a template,
    // when the clone fails, or when the side is full or the type past MaxLinkType.
    const Connector* addConnector(const char* name, int side, int type, bool single);
    bool removeConnector(int side, int index);
    // Every link at that connector (-1: any connector of the side); how many.
    int removeLinks(int side, int index);
    int countLinks(int side, int index) const;

    int getConnectorCount(int side) const;
    const Connector* getConnector(int side, int index) const;
    gui::Widget* getConnectorWidget(int side, int index) const;
    const char* getConnectorName(int side, int index) const;
    int getConnectorType(int side, int index) const;
    bool setConnector(int side, int index, const char* caption, int type, bool single);
    bool setConnector(int side, int index, const char* caption, int type) {
        return setConnector(side, index, caption, type, side == Input);
    }
    // Inputs searched first.
    const Connector* findConnector(const gui::Widget* widget) const;

    const std::vector<Link*>& getLinks() const { return links; }
    // Starts a drag of the node centred under the pointer, which then follows it.
    void beginDrag();
    bool isDragging() const { return dragging; }
    // Every internal label's font size: its skin's times the factor.
    void scaleText(float factor);
    NodeEditor* getEditor() const;

    bool deletable = true;

    void initialise(const gui::Root* root, const gui::PropertyMap& properties) override;
    void onMouseButton(const Point& point, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& point, int held) override;
    void onKey(int code, uint16_t character, int modifiers) override;
    void copyData(const gui::Widget* source) override;

private:
    friend class NodeEditor;

    std::vector<Connector>& list(int side) { return side == Output ? outputs : inputs; }
    const std::vector<Connector>& list(int side) const { return side == Output ? outputs : inputs; }
    void onConnectorPressed(gui::Widget* widget, const Point& point, int buttons);
    void onConnectorReleased(gui::Widget* widget, const Point& point, int buttons);
    void bindConnector(gui::Widget* widget);

    Point pressPoint;
    bool dragging = false;
    std::vector<Connector> inputs, outputs;
    std::vector<Link*> links; // every link of which this node is a or b, in making order
    gui::Widget* inputTemplate = nullptr;
    gui::Widget* outputTemplate = nullptr;
    gui::Widget* inputContainer = this;
    gui::Widget* outputContainer = this;
};

// Walks a node's links on one side (as a for outputs, as b for inputs), at one connector index or
// any (-1), in list order.
class LinkIterator {
public:
    LinkIterator(const Node* node, int side, int index) : node(node), side(side), index(index) {}
    // The next matching link, null at the end.
    Link* next();

private:
    const Node* node;
    int side, index;
    size_t position = 0;
};

// Registers "NodeEditor" and "Node" with the widget registry (again is harmless).
void registerWidgets();

// The cubic Bezier curve's point at t, rounded half up.
Point bezierPoint(const Point points[4], float t);
// The nearest node at or above the widget.
Node* findNode(gui::Widget* widget);

} // namespace nodegraph
