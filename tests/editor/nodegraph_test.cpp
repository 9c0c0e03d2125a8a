// The node graph widgets under the root's mouse and keys: which links connect makes, what a drop,
// a lifted link and the Delete key do with their events, the curves' geometry, reachability,
// connectors going away, and nodes deleted alone while linked.
#include "lumtar/editor/nodegraph.h"

#include "lumtar/gui/root.h"
#include "support/capture.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace lumtar::test;
using gui::Point;
using nodegraph::Link;
using nodegraph::Node;
using nodegraph::NodeEditor;

namespace {

// Button states passed to mouseEvent; 0 means no button is held.
constexpr int Left = 1, Right = 4;

// An editor filling a 600 x 400 root, connector templates of 12 x 12 buttons, and a log of the
// editor's events.
struct Graph {
    SkinnedRoot gui{600, 400};
    // The editor is put into the root's widget tree in the constructor and is not deleted by Graph
    // itself.
    NodeEditor* editor = new NodeEditor();
    gui::Widget* connector = nullptr;
    std::vector<std::string> events;

    Graph() {
        nodegraph::registerWidgets();
        // One 12 × 12 button serves as the template for both inputs and outputs; connector holds
        // the root's registered copy.
        auto* source = new gui::Button();
        source->setSize(12, 12);
        gui.root.addTemplate("connector", source);
        connector = gui.root.getTemplate("connector");
        editor->setSize(600, 400);
        gui.root.getRootWidget()->add(editor);
        // The handlers log each event as text, so tests can compare both which events fire and
        // their order.
        editor->eventLinkAdded = [this](const Link& l) { events.push_back("added " + describe(l)); };
        editor->eventLinkRemoved = [this](const Link& l) { events.push_back("removed " + describe(l)); };
        editor->eventGraphChanged = [this](NodeEditor*) { events.push_back("changed"); };
        editor->eventNodeRemoved = [this](Node* n) { events.push_back(std::string("node ") + n->getName()); };
    }

    // A 100 x 40 node with inputs and outputs of the types given (single-link where flagged).
    Node* node(const char* name, Point at, std::vector<int> inputs, std::vector<int> outputs,
               bool singleInputs = false) {
        auto* n = new Node();
        n->setName(name);
        n->setSize(100, 40);
        // The node goes into the editor and gets its templates before any connector is added;
        // without templates addInput and addOutput return null.
        editor->add(n, at.x, at.y);
        n->setConnectorTemplates(connector, connector);
        for (int type : inputs) n->addInput("", type, singleInputs);
        for (int type : outputs) n->addOutput("", type, false);
        return n;
    }

    // a at (10, 10) linked to b at (300, 10) linked to c at (450, 10).
    std::tuple<Node*, Node*, Node*> chain() {
        Node* a = node("a", {10, 10}, {}, {0});
        Node* b = node("b", {300, 10}, {0}, {0});
        Node* c = node("c", {450, 10}, {0}, {});
        editor->connect(a, 0, b, 0);
        editor->connect(b, 0, c, 0);
        return {a, b, c};
    }

    std::string describe(const Link& l) const {
        // The output node comes first: "a:out>b:in", as in "a:0>b:0".
        return std::string(l.a->getName()) + ":" + std::to_string(l.out) + ">" + l.b->getName() + ":" +
               std::to_string(l.in);
    }

    // The links of the editor, as "a:out>b:in", in node and list order.
    std::vector<std::string> links() const {
        std::vector<std::string> all;
        // Both ends of a link list it, as a and c each do in a chain, so it is written only from
        // the node that is its l->a, and so only once.
        for (Node* n : editor->getNodes())
            for (const Link* l : n->getLinks())
                if (l->a == n) all.push_back(describe(*l));
        return all;
    }

    // Absolute centre, in the same coordinates mouseEvent takes.
    static Point centre(const gui::Widget* w) {
        const gui::Rect r = w->getAbsoluteRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // A press at one point, a move to the other and the release there.
    void drag(Point from, Point to, int button = Left) {
        // A first move with no button puts the hover on the start point before the press.
        gui.root.mouseEvent(from, 0, 0);
        gui.root.mouseEvent(from, button, 0);
        gui.root.mouseEvent(to, button, 0);
        gui.root.mouseEvent(to, 0, 0);
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

} // namespace

// With type 1's mask set to bit 2, a type-1 output may feed a type-2 input; a type-0 output
// reaches only a type-0 input; an out-of-range index or a type past the table makes no link.
TEST(NodeGraph, ConnectMakesOnlyTheLinksTheTypesAllow) {
    const struct {
        const char* what;
        int outType, inType;
        int outIndex, inIndex;
        bool made;
    } cases[] = {
        {"equal types", 0, 0, 0, 0, true},
        {"an unset type joins only its own", 0, 1, 0, 0, false},
        {"the table's mask lets 1 reach 2", 1, 2, 0, 0, true},
        {"but not 3", 1, 3, 0, 0, false},
        {"a type past the table", 5, 6, 0, 0, false},
        {"output index out of range", 0, 0, 1, 0, false},
        {"negative input index", 0, 0, 0, -1, false},
    };
    for (const auto& c : cases) {
        Graph g;
        g.editor->setLinkType(1, 0, 0x00FF00, 1u << 2);
        Node* a = g.node("a", {10, 10}, {}, {c.outType});
        Node* b = g.node("b", {300, 10}, {c.inType}, {});
        EXPECT_EQ(g.editor->connect(a, c.outIndex, b, c.inIndex), c.made) << c.what;
        EXPECT_EQ(g.links().size(), c.made ? 1u : 0u) << c.what;
        // connect() itself fires no events; only links made by the mouse are reported.
        EXPECT_TRUE(g.take().empty()) << c.what;
    }
}

TEST(NodeGraph, LinkTypesFillTheTableWithUnsetEntries) {
    Graph g;
    // Setting type 3 fills entries 0 to 2 as unset; the colour gets an FF alpha byte, 0x123456
    // becoming 0xFF123456, and unset entries read 0xFFFFFFFF.
    g.editor->setLinkType(3, 7, 0x123456, 0);
    EXPECT_EQ(g.editor->getLinkType(3).colour, 0xFF123456u);
    EXPECT_EQ(g.editor->getLinkType(1).colour, 0xFFFFFFFFu);
    EXPECT_TRUE(g.editor->canConvert(1, 1));
    EXPECT_FALSE(g.editor->canConvert(3, 1)); // a zero mask is the type's own
    EXPECT_TRUE(g.editor->canConvert(3, 3));
    // Types must fit seven bits; 200 is refused and reading it back gives a zero mask.
    g.editor->setLinkType(200, 0, 0, 0); // past 127: refused
    EXPECT_EQ(g.editor->getLinkType(200).mask, 0u);
}

TEST(NodeGraph, ADroppedLinkFiresAddedAndChangedAndARepeatAddsNoSecondLink) {
    Graph g;
    Node* a = g.node("a", {10, 10}, {}, {0});
    Node* b = g.node("b", {300, 100}, {0}, {});
    // Side 1 is a node's outputs and side 0 its inputs; a has only an output and b only an input.
    const Point from = Graph::centre(a->getConnectorWidget(1, 0)),
                to = Graph::centre(b->getConnectorWidget(0, 0));
    for (int drop = 0; drop < 2; ++drop) {
        g.drag(from, to);
        // The second drop reports added and changed again, yet the list still holds a single link.
        EXPECT_EQ(g.take(), (std::vector<std::string>{"added a:0>b:0", "changed"})) << drop;
        EXPECT_EQ(g.links(), (std::vector<std::string>{"a:0>b:0"})) << drop;
        EXPECT_EQ(g.editor->getDragConnector(), nullptr);
    }
    // Dropped on its own node, on empty space or on the wrong side: nothing.
    g.drag(from, Graph::centre(a));
    g.drag(from, {500, 350});
    // b's input is not single-link, so pressing it does not lift its link, and a drag from an
    // input makes nothing.
    g.drag(Graph::centre(b->getConnectorWidget(0, 0)), to);
    EXPECT_TRUE(g.take().empty());
}

TEST(NodeGraph, ASecondLinkOntoASingleInputReplacesTheFirst) {
    Graph g;
    Node* a = g.node("a", {10, 10}, {}, {0});
    Node* c = g.node("c", {10, 200}, {}, {0});
    Node* b = g.node("b", {300, 100}, {0}, {}, true);
    ASSERT_TRUE(g.editor->connect(a, 0, b, 0));
    g.drag(Graph::centre(c->getConnectorWidget(1, 0)), Graph::centre(b->getConnectorWidget(0, 0)));
    // The old link is removed before the new one is added, and a single changed follows both.
    EXPECT_EQ(g.take(), (std::vector<std::string>{"removed a:0>b:0", "added c:0>b:0", "changed"}));
    EXPECT_EQ(g.links(), (std::vector<std::string>{"c:0>b:0"}));
}

TEST(NodeGraph, PressingALinkedSingleInputLiftsTheLinkAndDragsFromItsOutput) {
    Graph g;
    Node* a = g.node("a", {10, 10}, {}, {0});
    Node* b = g.node("b", {300, 100}, {0}, {}, true);
    Node* d = g.node("d", {300, 250}, {0}, {}, true);
    ASSERT_TRUE(g.editor->connect(a, 0, b, 0));
    const Point input = Graph::centre(b->getConnectorWidget(0, 0));
    g.gui.root.mouseEvent(input, 0, 0);
    g.gui.root.mouseEvent(input, Left, 0);
    // Pressing a linked single input lifts its link at once, firing removed and changed before any
    // release, and the drag continues from a's output.
    EXPECT_EQ(g.take(), (std::vector<std::string>{"removed a:0>b:0", "changed"}));
    EXPECT_EQ(g.editor->getDragConnector(), a->getConnector(1, 0));
    // Released over another input, the lifted link lands there.
    const Point other = Graph::centre(d->getConnectorWidget(0, 0));
    g.gui.root.mouseEvent(other, Left, 0);
    g.gui.root.mouseEvent(other, 0, 0);
    EXPECT_EQ(g.take(), (std::vector<std::string>{"added a:0>d:0", "changed"}));
    // Lifted again and let go over empty space: the input stays unlinked.
    g.drag(other, {550, 380});
    EXPECT_EQ(g.take(), (std::vector<std::string>{"removed a:0>d:0", "changed"}));
    EXPECT_TRUE(g.links().empty());
}

TEST(NodeGraph, ShortLinksThatTurnBackGetHandlesAsLongAsTheirHeight) {
    const struct {
        Point from, to;
        int handle;
    } cases[] = {
        {{100, 100}, {70, 120}, 20}, // 30 left and 20 lower
        {{100, 100}, {300, 120}, 60},
        {{100, 100}, {70, 200}, 60}, // far below: full handles
        {{100, 100}, {100, 100}, 0},
    };
    for (const auto& c : cases) {
        Point p[4];
        NodeEditor::curveBetween(c.from, c.to, p);
        EXPECT_EQ(p[1], (Point{c.from.x + c.handle, c.from.y}));
        EXPECT_EQ(p[2], (Point{c.to.x - c.handle, c.to.y}));
    }
    const Point line[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    EXPECT_EQ(nodegraph::bezierPoint(line, 0), (Point{0, 0}));
    // Control points spaced evenly on a line put t = 0.5 at the midpoint, x = 15.
    EXPECT_EQ(nodegraph::bezierPoint(line, 0.5f), (Point{15, 0}));
    EXPECT_EQ(nodegraph::bezierPoint(line, 1), (Point{30, 0}));
}

TEST(NodeGraph, ConnectorPointsAndLinkHitsAreInEditorCoordinates) {
    Graph g;
    g.editor->setPosition(50, 30);
    Node* a = g.node("a", {10, 10}, {}, {0});
    Node* b = g.node("b", {300, 10}, {0}, {});
    ASSERT_TRUE(g.editor->connect(a, 0, b, 0));
    // Moving the editor to (50, 30) does not shift these: a's output is at its right edge, 10 +
    // 100 = 110, and at half the 12-high connector below its top, 10 + 6 = 16.
    EXPECT_EQ(g.editor->getConnectorPoint(*a->getConnector(1, 0)), (Point{110, 16}));
    EXPECT_EQ(g.editor->getConnectorPoint(*b->getConnector(0, 0)), (Point{300, 16}));
    const Link& link = *a->getLinks()[0];
    // The link runs straight along y = 16 from x 110 to 300, so (200, 20) is 4 away, inside 10;
    // (200, 40) is 24 away; (500, 16) lies past the end.
    EXPECT_TRUE(g.editor->hitTestLink(link, {200, 20}, 10));
    EXPECT_FALSE(g.editor->hitTestLink(link, {200, 40}, 10));
    EXPECT_FALSE(g.editor->hitTestLink(link, {500, 16}, 10));
}

TEST(NodeGraph, ReachabilityFollowsLinksBothWays) {
    Graph g;
    Node* a = g.node("a", {10, 10}, {}, {0});
    Node* b = g.node("b", {200, 10}, {0}, {0});
    Node* c = g.node("c", {400, 10}, {0}, {});
    Node* lone = g.node("lone", {400, 300}, {0}, {});
    g.editor->connect(a, 0, b, 0);
    g.editor->connect(b, 0, c, 0);
    // The result is the number of links between the nodes, 2 from a to c, counted against the
    // following arguments: a mask of link types and a depth limit.
    EXPECT_EQ(g.editor->isReachable(a, c, ~0u, 999), 2u);
    EXPECT_EQ(g.editor->isReachable(c, a, ~0u, 999), 2u); // upstream
    EXPECT_EQ(g.editor->isReachable(a, a, ~0u, 999), 0u);
    EXPECT_EQ(g.editor->isReachable(a, lone, ~0u, 999), 0u);
    // A depth limit of 1 is short of the two steps needed, so 0.
    EXPECT_EQ(g.editor->isReachable(a, c, ~0u, 1), 0u);
    // Both links are of type 0, and the mask allows only type 3.
    EXPECT_EQ(g.editor->isReachable(a, c, 1u << 3, 999), 0u); // no link of type 3
}

TEST(NodeGraph, RemovingAConnectorRenumbersTheLaterOnesAndTheirLinks) {
    Graph g;
    Node* a = g.node("a", {10, 10}, {}, {0});
    Node* b = g.node("b", {300, 10}, {0, 0}, {});
    g.editor->connect(a, 0, b, 0);
    g.editor->connect(a, 0, b, 1);
    g.take();
    // b has inputs 0 and 1 only, so index 2 is refused.
    EXPECT_FALSE(b->removeConnector(0, 2));
    EXPECT_TRUE(b->removeConnector(0, 0));
    // Removing the connector fires removed for its link but no changed.
    EXPECT_EQ(g.take(), (std::vector<std::string>{"removed a:0>b:0"}));
    EXPECT_EQ(b->getConnectorCount(0), 1);
    EXPECT_EQ(b->getConnector(0, 0)->index, 0);
    // The old input 1 is now index 0, so its link now reads a:0>b:0.
    EXPECT_EQ(g.links(), (std::vector<std::string>{"a:0>b:0"}));
    EXPECT_EQ(b->countLinks(0, 0), 1);
}

TEST(NodeGraph, ConnectorsNeedTemplatesAndFitSevenBits) {
    Graph g;
    auto* bare = new Node();
    g.editor->add(bare);
    CaptureStdout capture;
    EXPECT_EQ(bare->addInput("x", 0, false), nullptr);
    // A node without templates refuses connectors and prints the error to stdout.
    EXPECT_EQ(capture.take(), "Error: Graph connector templates not set\n");
    Node* n = g.node("n", {10, 10}, {}, {});
    EXPECT_EQ(n->addOutput("o", 128, false), nullptr);
    for (int i = 0; i < nodegraph::MaxConnectors; ++i) ASSERT_NE(n->addInput("", 0, false), nullptr);
    EXPECT_EQ(n->addInput("", 0, false), nullptr);
    // The last input's index is 127, the highest seven bits can number.
    EXPECT_EQ(n->getConnector(0, 127)->index, 127);
    EXPECT_GE(n->getHeight(), 128 * 12); // the node grew to hold them
}

TEST(NodeGraph, DeleteRemovesSelectedDeletableNodesWithTheirLinks) {
    Graph g;
    auto [a, b, c] = g.chain();
    a->deletable = false;
    a->setSelected(true);
    b->setSelected(true);
    g.take();
    // Focus sends the key to the editor; a is selected but not deletable, so only b goes.
    g.editor->setFocus();
    g.gui.root.keyEvent(NodeEditor::DeleteKey, 0);
    // b's outgoing link is removed first, then its incoming one, then the node, with a single
    // changed at the end.
    EXPECT_EQ(g.take(),
              (std::vector<std::string>{"removed b:0>c:0", "removed a:0>b:0", "node b", "changed"}));
    EXPECT_EQ(g.editor->getNodes(), (std::vector<Node*>{a, c}));
    EXPECT_TRUE(a->getLinks().empty());
}

TEST(NodeGraph, ClickingSelectsDraggingMovesTheSelectionAndTheBackgroundPans) {
    Graph g;
    Node* a = g.node("a", {10, 10}, {}, {});
    Node* b = g.node("b", {200, 10}, {}, {});
    // A click at (50, 30) lands inside a, which spans 10..110 across and 10..50 down.
    g.drag({50, 30}, {50, 30});
    EXPECT_TRUE(a->isSelected());
    g.gui.root.setKeyModifiers(gui::Root::ModifierShift);
    g.drag({250, 30}, {250, 30});
    g.gui.root.setKeyModifiers(0);
    EXPECT_TRUE(a->isSelected() && b->isSelected());
    // Dragging b by (20, 30) moves both selected nodes: a to (30, 40) and b to (220, 40).
    g.drag({250, 30}, {270, 60});
    EXPECT_EQ(a->getPosition(), (Point{30, 40}));
    EXPECT_EQ(b->getPosition(), (Point{220, 40}));
    // A background drag of (-10, +10) moves a from (30, 40) to (20, 50).
    g.drag({500, 300}, {490, 310}); // the background: deselects, then pans everything
    EXPECT_FALSE(a->isSelected() || b->isSelected());
    EXPECT_EQ(a->getPosition(), (Point{20, 50}));
}

// A right press removes the highlighted link; a second right press without a move finds no
// highlight left to remove.
TEST(NodeGraph, RightPressesRemoveTheHighlightedLinkOnce) {
    Graph g;
    Node* a = g.node("a", {10, 10}, {}, {0});
    Node* b = g.node("b", {300, 10}, {0}, {});
    g.editor->connect(a, 0, b, 0);
    g.take();
    // Hovering at (200, 17), 1 from the link's line at y = 16, highlights it.
    g.gui.root.mouseEvent({200, 17}, 0, 0);
    ASSERT_NE(g.editor->getHighlightedLink(), nullptr);
    // The right press removes the link, fires only removed and clears the highlight, so the second
    // press finds nothing.
    g.gui.root.mouseEvent({200, 17}, Right, 0);
    g.gui.root.mouseEvent({200, 17}, 0, 0);
    g.gui.root.mouseEvent({200, 17}, Right, 0);
    g.gui.root.mouseEvent({200, 17}, 0, 0);
    EXPECT_EQ(g.take(), (std::vector<std::string>{"removed a:0>b:0"}));
    EXPECT_EQ(g.editor->getHighlightedLink(), nullptr);
}

// Deleting a linked node by itself leaves its partners without a pointer to it; the sanitizers
// would catch one.
TEST(NodeGraph, ALinkedNodeDeletedAloneUnlinksItselfSilently) {
    Graph g;
    auto [a, b, c] = g.chain();
    // (200, 17) lies on a's link to b, from x 110 to 300.
    g.gui.root.mouseEvent({200, 17}, 0, 0); // highlights a's link
    g.take();
    // b's destructor fires none of the editor's events, yet clears the link lists of a and c and
    // the highlight.
    delete b;
    EXPECT_TRUE(g.take().empty());
    EXPECT_TRUE(a->getLinks().empty());
    EXPECT_TRUE(c->getLinks().empty());
    EXPECT_EQ(g.editor->getHighlightedLink(), nullptr);
    // A hover after the delete looks for links again while b is gone.
    g.gui.root.mouseEvent({200, 30}, 0, 0);
    EXPECT_EQ(a->countLinks(1, -1), 0);
}

TEST(NodeGraph, ACloneKeepsItsConnectorsOnItsOwnWidgets) {
    Graph g;
    Node* a = g.node("a", {10, 10}, {0}, {0, 0});
    // The clone brings its own connector widgets, parented to itself, and none of a's links.
    auto* copy = static_cast<Node*>(a->clone());
    ASSERT_NE(copy, nullptr);
    g.editor->add(copy, 200, 200);
    ASSERT_EQ(copy->getConnectorCount(1), 2);
    EXPECT_EQ(copy->getConnectorWidget(1, 1)->getParent(true), copy);
    EXPECT_NE(copy->getConnectorWidget(1, 1), a->getConnectorWidget(1, 1));
    EXPECT_TRUE(copy->getLinks().empty());
    Node* b = g.node("b", {400, 200}, {0}, {});
    g.drag(Graph::centre(copy->getConnectorWidget(1, 1)), Graph::centre(b->getConnectorWidget(0, 0)));
    // Only the copy has the link, so it appears once under the copy's name, "a".
    EXPECT_EQ(g.links(), (std::vector<std::string>{"a:1>b:0"})); // the copy keeps the name "a"
    EXPECT_EQ(copy->countLinks(1, 1), 1);
}
