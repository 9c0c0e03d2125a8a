// The compositor editor through its GUI: its layout, the graphs it shows and lays out, the
// printed graph element (read back by the resource loader), compiling into the scene's chain
// and what a frame then shows, the graphs it keeps alive, connectors, scene pass queues and zoom.
#include "lumtar/editor/compositoreditor.h"

#include "lumtar/core/xml.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/listbox.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scalebox.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/render/compositor.h"
#include "lumtar/render/compositorchain.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/compositorpass.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/scenecomponent.h"
#include "support/capture.h"
#include "support/drawtarget.h"
#include "support/editorhost.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using editor::CompositorEditor;
using editor::CompositorNode;
// Short names for the two connector sides, passed to getConnectorWidget, countLinks and
// getConnectorName.
constexpr int In = nodegraph::Input, Out = nodegraph::Output;

namespace {

// Two compositors clearing the final target, one whose own small buffer stands for the final target, a
// chain of two passing "img" along, one with three inputs, one with a scene pass, and a graph using
// "pass" twice.
const char* const Resources =
    "<resources>"
    "<compositor name='red'><pass type='clear' target='out' colour='#ffff0000'/><output "
    "name='out'/></compositor>"
    "<compositor name='blue'><pass type='clear' target='out' colour='#ff0000ff'/><output name='out'/>"
    "</compositor>"
    "<compositor name='broken'><buffer name='out' size='8' format='R8'/><pass type='clear' target='out' "
    "colour='0'/><output name='out'/></compositor>"
    "<compositor name='source'><pass type='clear' target='img' colour='#ff00ff00'/><output name='img'/>"
    "</compositor>"
    "<compositor name='pass'><input name='img'/><pass type='clear' target='img' colour='0'/>"
    "<output name='img'/></compositor>"
    "<compositor name='mix'><input name='img'/><input name='more'/><input name='most'/><output name='img'/>"
    "</compositor>"
    "<compositor name='queues'><pass type='scene' target='out' first='10' last='10'/><output name='out'/>"
    "</compositor>"
    "<graph name='twice'><alias name='second' compositor='pass'/><link a='source' b='pass' key='img'/>"
    "<link a='pass' b='second' key='img'/><link a='second' b='out'/></graph>"
    "</resources>";

// Each test gets a fresh host whose only data file is Resources, with the compositor editor active
// and shown. The helpers below drive it through the host's mouse rather than by calling the editor
// directly.
struct CompositorTool : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        // The screen size is set before the host is built, so it matches the host's width and
        // height from the start.
        FrameBuffer::setScreenSize(EditorHost::Width, EditorHost::Height);
        host = std::make_unique<EditorHost>(EditorHost::Files{{"data/compositors.xml", Resources}});
        {
            // Loading and showing print to stdout. The capture swallows that output and ends with
            // this block, so the tests' own captures start clean.
            CaptureStdout quiet;
            host->resources->loadResourceFile("compositors.xml");
            host->show();
        }
        tool = host->tool<CompositorEditor>();
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(tool->getWindow(), nullptr);
        // The tool is activated and the host updated once, so its lists and window are filled
        // before any test clicks.
        tool->activate();
        host->update();
    }

    // The lookup's reference is handed back at once. The returned pointer is then only as
    // long-lived as the resource list's own entry, which lasts the whole test.
    Compositor* compositor(const char* name) {
        Compositor* found = host->resources->compositors.find(name);
        host->resources->compositors.release(found);
        return found;
    }
    // Nodes in the node editor's order. dragIn relies on a dropped node coming last.
    std::vector<CompositorNode*> nodes() const {
        std::vector<CompositorNode*> all;
        for (nodegraph::Node* node : tool->getNodeEditor()->getNodes())
            all.push_back(cast<CompositorNode>(node));
        return all;
    }
    // Returns the first node showing the compositor, or null. With a compositor used twice, as in
    // "twice", only the first is found.
    CompositorNode* nodeOf(const Compositor* c) const {
        for (CompositorNode* node : nodes())
            if (node->compositor == c) return node;
        return nullptr;
    }
    gui::Widget* widget(const char* name) const { return tool->getWindow()->findWidget(name); }

    void drag(Point from, Point to) { host->drag(from, to); }
    // Links by dragging from the source's output connector to the target's input connector, the
    // same path a user takes. This is what makes the editor recompile and print.
    void link(nodegraph::Node* from, int out, nodegraph::Node* to, int in) {
        drag(EditorHost::centreOf(from->getConnectorWidget(Out, out)),
             EditorHost::centreOf(to->getConnectorWidget(In, in)));
    }
    // The centre of a row of a text list.
    static Point rowCentre(gui::Listbox* list, unsigned row) {
        const gui::Rect rect = list->getAbsoluteRect();
        return {rect.x + 20, rect.y + int(row) * list->getItemHeight() + list->getItemHeight() / 2};
    }
    // ~0u marks a name that is not in the list.
    unsigned rowOf(gui::Listbox* list, const char* text) {
        const gui::ListItem* item = list->findItem(text);
        return item ? unsigned(item->index) : ~0u;
    }
    // Drags the compositor from the list into the graph, to the point.
    CompositorNode* dragIn(const char* name, Point to) {
        gui::Listbox* list = tool->getCompositorList();
        const Point row = rowCentre(list, rowOf(list, name));
        host->click(row);
        drag(row, to);
        return nodes().back();
    }
    // Turns coordinates relative to the node editor's top-left corner into absolute screen
    // coordinates.
    Point graphPoint(int x, int y) const {
        const gui::Rect rect = tool->getNodeEditor()->getAbsoluteRect();
        return {rect.x + x, rect.y + y};
    }

    std::unique_ptr<EditorHost> host;
    CompositorEditor* tool = nullptr;
};

// The one "graph" element of a printout.
XMLElement printedGraph(const std::string& text) {
    const size_t start = text.find("<?xml");
    return start == std::string::npos ? XMLElement() : XMLElement::parse(text.c_str() + start);
}

} // namespace

TEST_F(CompositorTool, TheCompiledInLayoutHoldsEveryWidgetTheEditorLooksUp) {
    gui::Root& gui = host->gui();
    EXPECT_NE(gui.getSkin("smallfont"), nullptr);
    for (const char* name : {"nodeinput", "nodeoutput", "graphnode"})
        EXPECT_NE(gui.getTemplate(name), nullptr) << name;
    // Every name the editor looks up in its layout must resolve. A missing one would fail here
    // rather than inside the editor.
    for (const char* name : {"graphlist", "nodelist",  "graph",    "newgraph", "newnode",    "addbuffer",
                             "addpass",   "details",   "inputs",   "outputs",  "bufferlist", "passlist",
                             "scenepass", "clearpass", "quadpass", "copypass", "buffer",     "passtypes",
                             "newscene",  "newquad",   "newclear", "newcopy"})
        EXPECT_NE(widget(name), nullptr) << name;
    // The graph view must be a ScaleBox, because zoomGraph works on it.
    EXPECT_NE(cast<gui::ScaleBox>(widget("graph")), nullptr);
    for (const char* list : {"inputs", "outputs"})
        for (const char* part : {"add", "info"})
            EXPECT_NE(widget(list)->getTemplateWidget(part), nullptr) << list;
    // The row templates and the menu stay hidden; the details wait for a compositor.
    for (const char* name :
         {"scenepass", "clearpass", "quadpass", "copypass", "buffer", "passtypes", "details"})
        EXPECT_FALSE(widget(name)->isVisible()) << name;

    EXPECT_NE(host->toolbarButton("compositor"), nullptr);

    const gui::ItemList* formats = tool->getFormatList();
    // Each format has a shown name and a stored value in column 1. The list order is not the order
    // of the values (14 comes after 4 and before 10), so both are checked row by row.
    const std::vector<std::pair<const char*, int>> expected = {
        {"R8", 1},          {"RG8", 2},      {"RGB8", 3},   {"RGBA8", 4},  {"R16F", 14},   {"RG16F", 15},
        {"RGB16F", 16},     {"RGBA16F", 17}, {"R32F", 10},  {"RG32F", 11}, {"RGB32F", 12}, {"RGBA32F", 13},
        {"R11G11B10F", 18}, {"R5G6B5", 19},  {"D24S8", 24}, {"D16", 20},   {"D24", 21},    {"D32", 22}};
    ASSERT_EQ(formats->getItemCount(), expected.size());
    for (unsigned i = 0; i < expected.size(); ++i) {
        EXPECT_STREQ(formats->getItem(i).getText(0), expected[i].first);
        EXPECT_EQ(formats->getItem(i).getValue(1).getValue(0), expected[i].second) << expected[i].first;
    }
    // Compositors by name; graphs the other way round, ignoring case.
    gui::Listbox* compositors = tool->getCompositorList();
    // The seven compositors of Resources sorted by name: blue, broken, mix, pass, queues, red,
    // source. So row 0 is "blue" and row 6 is "source".
    ASSERT_EQ(compositors->getItemCount(), 7u);
    EXPECT_STREQ(compositors->getItem(0).getText(0), "blue");
    EXPECT_STREQ(compositors->getItem(6).getText(0), "source");
}

TEST_F(CompositorTool, PrintsGraphsAsTheElementsTheResourceLoaderReads) {
    Compositor* out = CompositorGraph::getOutputCompositor();
    // The output compositor is shared. The scene's first chain is what gives it the single input
    // the cases below link to.
    ASSERT_EQ(out->getInputs().size(), 1u) << "the scene's first chain gives the output its input";
    Compositor* source = compositor("source");
    Compositor* pass = compositor("pass");
    Compositor* red = compositor("red");
    // A graph to build by hand, its links given as node indices with connector names, and the
    // attributes each printed child must carry, in order.
    struct Case {
        const char* name;
        std::vector<Compositor*> nodes;
        struct Link {
            size_t a, b;
            const char *sa, *sb;
        };
        std::vector<Link> links;
        std::vector<std::map<std::string, std::string>> expected; // attributes of the children
    };
    // In the first case, "pass" appears at indices 1 and 3. The later use is printed as an alias
    // named "pass~3" after its index, and links use that alias. A link with null names prints only
    // a and b. The second case shows that an empty connector name is still printed, as sb=''.
    const Case cases[] = {
        {"an alias for the second node of a compositor",
         {out, pass, source, pass},
         {{2, 3, "img", "img"}, {3, 1, "img", "img"}, {1, 0, nullptr, nullptr}},
         {{{"name", "pass~3"}, {"compositor", "pass"}},
          {{"a", "source"}, {"b", "pass~3"}, {"key", "img"}},
          {{"a", "pass~3"}, {"b", "pass"}, {"key", "img"}},
          {{"a", "pass"}, {"b", "out"}}}},
        {"the output's unnamed input",
         {out, red},
         {{1, 0, "out", ""}},
         {{{"a", "red"}, {"b", "out"}, {"sa", "out"}, {"sb", ""}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositorGraph graph;
        for (Compositor* node : c.nodes) graph.addCompositor(node);
        // The graph is wired without the GUI, so only exportGraph's printing is under test.
        for (const auto& l : c.links) graph.link(l.a, l.b, l.sa, l.sb);
        CaptureStdout capture;
        tool->exportGraph(&graph);
        const std::string text = capture.stop();
        // rfind with position 0 checks that the text starts with the declaration followed by the
        // graph element.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<graph", 0), 0u) << text;
        XMLElement element = printedGraph(text);
        // The "?" default tells a missing attribute from one that is present but empty. The name
        // must be present and empty.
        EXPECT_STREQ(element.attribute("name", "?"), "");
        EXPECT_STREQ(element.attribute("output", "?"), "out");
        ASSERT_EQ(element.children.size(), c.expected.size()) << text;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const XMLElement& child = element.children[i];
            // The count must match exactly, so any attribute the case does not list fails.
            EXPECT_EQ(child.attributes.count, c.expected[i].size()) << text;
            for (const auto& [key, value] : c.expected[i])
                EXPECT_STREQ(child.attribute(key.c_str(), "?"), value.c_str());
        }
        // The resource loader reads back the same wiring.
        CaptureStdout loading;
        // The printed element goes back through the resource loader, which must accept it without
        // printing anything.
        std::unique_ptr<CompositorGraph> read(loadCompositorGraph(*host->resources, element));
        EXPECT_EQ(loading.stop(), "");
        ASSERT_EQ(read->getLinks().size(), graph.getLinks().size());
        for (size_t i = 0; i < graph.getLinks().size(); ++i) {
            const CompositorGraph::Link& was = graph.getLinks()[i];
            const CompositorGraph::Link& is = read->getLinks()[i];
            // Links are compared by the compositor at each end, not by node index.
            EXPECT_EQ(read->getCompositor(is.source), graph.getCompositor(was.source)) << i;
            EXPECT_EQ(read->getCompositor(is.destination), graph.getCompositor(was.destination)) << i;
            // Connector indices are compared only for links whose two connectors are both resolved
            // and whose input is not 0. All other links are checked by their endpoints alone.
            if (!(was.output >= 0 && was.input >= 0 && was.input != 0)) continue;
            EXPECT_EQ(is.output, was.output) << i;
            EXPECT_EQ(is.input, was.input) << i;
        }
    }
}

TEST_F(CompositorTool, NewGraphIsOneOutputNodeAtTheOriginThatCannotBeDeleted) {
    // "newgraph" makes a graph, selects its list item and shows it.
    host->click(EditorHost::centreOf(widget("newgraph")));
    gui::Listbox* graphs = tool->getGraphList();
    ASSERT_EQ(graphs->getSelectionSize(), 1u);
    EXPECT_STREQ(graphs->getItem(graphs->getSelection()[0]).getText(0), "New Graph");
    ASSERT_EQ(nodes().size(), 1u);
    CompositorNode* output = nodes()[0];
    EXPECT_EQ(output->compositor, CompositorGraph::getOutputCompositor());
    EXPECT_STREQ(output->getCaption(), "Output");
    EXPECT_EQ(output->getPosition(), Point(0, 0));
    EXPECT_FALSE(output->deletable);
    // Clicking the caption selects the node. deleteSelected must then leave it, because it is
    // marked not deletable.
    host->click(EditorHost::centreOf(output->getTextPart()));
    EXPECT_TRUE(output->isSelected());
    tool->getNodeEditor()->deleteSelected();
    EXPECT_EQ(nodes().size(), 1u);
    EXPECT_FALSE(widget("details")->isVisible()) << "the output node shows no details";
}

TEST_F(CompositorTool, ALinkCompilesIntoTheNextFrameAndAFailedCompileKeepsTheChainThereWas) {
    host->click(EditorHost::centreOf(widget("newgraph")));
    CompositorNode* output = nodes()[0];
    CompositorNode* red = dragIn("red", graphPoint(300, 200));
    ASSERT_EQ(nodes().size(), 2u) << "one drag makes one node";
    EXPECT_EQ(red->compositor, compositor("red"));
    EXPECT_TRUE(red->isSelected());
    EXPECT_EQ(EditorHost::centreOf(red), graphPoint(300, 200));
    // The chain installed before linking, used to tell whether a compile replaced it.
    CompositorChain* before = host->sceneComponent->getChain();

    CaptureStdout capture;
    link(red, 0, output, 0);
    // take returns what has been printed so far and keeps capturing, so the failed compile below
    // is read separately.
    std::string printed = capture.take();
    // One link compiles the graph. The editor prints the header, the success line and then the
    // graph element.
    EXPECT_EQ(printed.rfind("[Compiling compositor graph: New Graph]\nCompiled succesfully\n<?xml", 0), 0u)
        << printed;
    EXPECT_STREQ(printedGraph(printed).attribute("name", "?"), "") << "the item still held the old graph";
    CompositorChain* installed = host->sceneComponent->getChain();
    ASSERT_NE(installed, before);
    EXPECT_EQ(installed->getGraph(), tool->getCurrentGraph());
    // The new chain's "default" camera is the host's camera.
    EXPECT_EQ(installed->getCamera("default"), &host->camera);
    // One frame drawn through the new chain. The low byte of the sampled pixel is masked off
    // before the comparison.
    host->sceneComponent->draw();
    EXPECT_EQ(readScreen(8, 8).rgba(4, 4) & 0xffffff00u, 0xff000000u);

    // "broken" uses its own small buffer as the output, which fails to compile.
    CompositorNode* broken = dragIn("broken", graphPoint(300, 320));
    link(broken, 0, output, 0);
    printed = capture.take();
    EXPECT_NE(printed.find("Error: "), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Compiled succesfully"), std::string::npos);
    // After a failed compile, the previous chain stays installed.
    EXPECT_EQ(host->sceneComponent->getChain(), installed);
    EXPECT_EQ(red->countLinks(Out, 0), 0) << "the output's single input took the new link";
    // The installed chain's graph was replaced in the list but is still there: recompiling it
    // reads every node.
    ASSERT_TRUE(installed->compile(64, 64));
    host->sceneComponent->draw();
    EXPECT_EQ(readScreen(8, 8).rgba(4, 4) & 0xffffff00u, 0xff000000u);
}

TEST_F(CompositorTool, AResourceGraphSurvivesTheEditsThatReplaceItsItem) {
    // The resource's own graph object, compared against what the editor shows.
    CompositorGraph* twice = host->resources->graphs.find("twice");
    host->resources->graphs.release(twice);
    gui::Listbox* graphs = tool->getGraphList();
    // Runs an action under a capture and returns everything it printed.
    auto printedBy = [](auto action) {
        CaptureStdout capture;
        action();
        return capture.stop();
    };
    // Selecting the row shows the graph and compiles it. The editor then shows the resource's
    // object itself.
    std::string printed = printedBy([&] { host->click(rowCentre(graphs, rowOf(graphs, "twice"))); });
    EXPECT_NE(printed.find("[Compiling compositor graph: twice]"), std::string::npos) << printed;
    EXPECT_EQ(tool->getCurrentGraph(), twice);
    // Four nodes: source, the two uses of "pass", and the output.
    ASSERT_EQ(nodes().size(), 4u);

    // Unlinking the output takes its input's link up: the graph changes and compiles anew. (The
    // laid-out graph is wider than the view: two nodes come into it first.)
    CompositorNode* output = nodeOf(CompositorGraph::getOutputCompositor());
    output->setPosition(250, 300);
    nodes()[1]->setPosition(20, 300);
    EXPECT_EQ(output->countLinks(In, 0), 1);
    // Dropping the output's input link on empty space unlinks it. That edit compiles a graph of
    // the editor's own, not the resource's.
    printed =
        printedBy([&] { drag(EditorHost::centreOf(output->getConnectorWidget(In, 0)), graphPoint(5, 500)); });
    EXPECT_NE(printed.find("[Compiling compositor graph: twice]"), std::string::npos) << printed;
    EXPECT_NE(tool->getCurrentGraph(), twice);
    const gui::ListItem* item = graphs->findItem("twice");
    // The list item now holds the editor's graph, with one stored position for each of the four
    // nodes.
    EXPECT_EQ(item->getValue(1).cast<CompositorEditor::GraphInfo>()->graph, tool->getCurrentGraph());
    EXPECT_EQ(item->getValue(1).cast<CompositorEditor::GraphInfo>()->positions.size(), 4u);
    // A second edit replaces the editor's own graph; the resource's stays whole.
    printedBy([&] { link(nodes()[1], 0, output, 0); });
    EXPECT_EQ(output->countLinks(In, 0), 1);
    ASSERT_EQ(twice->getCompositorCount(), 4u);
    EXPECT_EQ(twice->getLinks().size(), 3u);
    EXPECT_EQ(twice->getCompositor(1), compositor("pass"));
}

TEST_F(CompositorTool, AutomaticLayoutPlacesEveryNodeOnceColumnByColumn) {
    Compositor* out = CompositorGraph::getOutputCompositor();
    Compositor* c = compositor("pass");
    Compositor* s = compositor("source");
    Compositor* mix = compositor("mix");
    struct Case {
        const char* name;
        std::vector<Compositor*> nodes;
        struct Link {
            size_t a, b;
            const char* input;
        };
        std::vector<Link> links; // from output "img"
        std::vector<Point> expected;
    };
    // The output stands at x 400, and each column is 200 pixels to the left of the one it feeds.
    // In the first case the three sources share column 0, 120 pixels apart. A source linked twice
    // and the two nodes of a cycle are each placed once.
    const Case cases[] = {
        {"three feed one that feeds the output",
         {out, mix, s, s, s},
         {{1, 0, ""}, {2, 1, "img"}, {3, 1, "more"}, {4, 1, "most"}},
         {{400, 0}, {200, 0}, {0, 60}, {0, 180}, {0, 300}}},
        {"two links into one node",
         {out, mix, s},
         {{1, 0, ""}, {2, 1, "img"}, {2, 1, "more"}},
         {{400, 0}, {200, 0}, {0, 0}}},
        {"a cycle", {out, c, c}, {{1, 0, ""}, {2, 1, "img"}, {1, 2, "img"}}, {{400, 0}, {200, 0}, {0, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CompositorGraph graph;
        for (Compositor* node : k.nodes) graph.addCompositor(node);
        // Every link leaves from the "img" output. Only the input name differs.
        for (const auto& l : k.links) graph.link(l.a, l.b, "img", l.input);
        // The empty position list leaves placement to the automatic layout.
        tool->showGraph({&graph, {}});
        ASSERT_EQ(nodes().size(), k.expected.size());
        for (size_t i = 0; i < k.expected.size(); ++i)
            EXPECT_EQ(nodes()[i]->getPosition(), k.expected[i]) << i;
        // The view is cleared before the local graph is destroyed at the end of the iteration.
        tool->showGraph({nullptr, {}});
    }
}

TEST_F(CompositorTool, ConnectorsTakeFreeNamesAndARenameToATakenOneIsRefused) {
    host->click(EditorHost::centreOf(widget("newgraph")));
    // "newnode" makes a compositor called "New Compositor", selects it and opens its details.
    host->click(EditorHost::centreOf(widget("newnode")));
    Compositor* made = tool->getCurrentCompositor();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(tool->getCompositorList()->getItem(tool->getCompositorList()->getSelection()[0]).getText(0),
                 "New Compositor");
    EXPECT_TRUE(widget("details")->isVisible());
    CompositorNode* node =
        dragIn("New Compositor", tool->getNodeEditor()->getAbsoluteRect().position() + Point{300, 200});
    ASSERT_EQ(node->compositor, made);

    gui::Widget* inputs = widget("inputs");
    // The info label counts the rows: "Empty", then "1 Item", then "2 Items" and so on.
    auto* info = inputs->getTemplateWidget<gui::Label>("info");
    EXPECT_STREQ(info->getCaption(), "Empty");
    const char* expectedInfo[] = {"1 Item", "2 Items", "3 Items"};
    for (const char* text : expectedInfo) {
        host->click(EditorHost::centreOf(inputs->getTemplateWidget("add")));
        EXPECT_STREQ(info->getCaption(), text);
    }
    ASSERT_EQ(made->getInputs().size(), 3u);
    // The first added input takes the plain name, and later ones take ".0" and ".1" suffixes. The
    // node's connectors follow the same names.
    const char* names[] = {"input", "input.0", "input.1"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(made->getInputs()[size_t(i)].name, names[i]);
        EXPECT_STREQ(node->getConnectorName(In, i), names[i]);
    }
    // New inputs also become choices in the pass target list.
    EXPECT_NE(tool->getTargetList()->findItem("input.1"), nullptr);

    // The name textbox of an input row.
    auto value = [&](int row) { return inputs->getWidget(row)->getTemplateWidget<gui::Textbox>("value"); };
    struct Rename {
        int row;
        const char* text;
        std::vector<std::string> after;
        const char* printed;
    };
    // Renaming row 2 to "input", a name already taken, is refused with a warning and the box
    // reverts. Renaming it to a free name is accepted silently.
    const Rename renames[] = {
        {2,
         "input",
         {"input", "input.0", "input.1"},
         "Warning: Compositor '' already has connector 'input'\n"},
        {2, "colour", {"input", "input.0", "colour"}, ""},
    };
    for (const Rename& r : renames) {
        SCOPED_TRACE(r.text);
        value(r.row)->setText(r.text);
        CaptureStdout capture;
        // Committing the textbox is what applies the rename.
        value(r.row)->eventCommit(value(r.row));
        EXPECT_EQ(capture.stop(), r.printed);
        EXPECT_STREQ(value(r.row)->getText(), r.after[size_t(r.row)].c_str());
        for (size_t i = 0; i < r.after.size(); ++i) {
            EXPECT_EQ(made->getInputs()[i].name, r.after[i]);
            EXPECT_STREQ(node->getConnectorName(In, int(i)), r.after[i].c_str());
        }
    }

    // Removing row 0 leaves the others, links and all, one place up.
    CompositorNode* source =
        dragIn("source", tool->getNodeEditor()->getAbsoluteRect().position() + Point{60, 300});
    // The link goes to input 2, "colour", so removing row 0 must carry it along.
    ASSERT_TRUE(tool->getNodeEditor()->connect(source, 0, node, 2));
    // Setting the compositor again rebuilds the rows before row 0's remove button is clicked.
    tool->setCompositor(made);
    host->click(EditorHost::centreOf(inputs->getWidget(0)->getTemplateWidget("remove")));
    EXPECT_STREQ(info->getCaption(), "2 Items");
    ASSERT_EQ(made->getInputs().size(), 2u);
    EXPECT_EQ(made->getInputs()[0].name, "input.0");
    // The remaining inputs move up one place. "colour" is now connector 1, still linked, out of
    // two connectors.
    EXPECT_STREQ(node->getConnectorName(In, 1), "colour");
    EXPECT_EQ(node->countLinks(In, 1), 1);
    EXPECT_EQ(node->getConnectorCount(In), 2);
}

TEST_F(CompositorTool, SceneQueuesStayOrderedAndWithinEightBits) {
    Compositor* queues = compositor("queues");
    tool->setCompositor(queues);
    gui::Widget* row = widget("passlist")->getWidget(0);
    ASSERT_NE(row, nullptr);
    auto* first = row->findWidget<gui::Spinbox>("first");
    auto* last = row->findWidget<gui::Spinbox>("last");
    // The pass edited through the row's spinboxes.
    auto* pass = dynamic_cast<CompositorPassScene*>(queues->getPasses()[0].pass.get());
    ASSERT_TRUE(first && last && pass);
    struct Case {
        gui::Spinbox* box;
        int value;
        int first, last;
    };
    // Traced in order: first 20 pulls last up to 20. last 5 pulls first down to 5. last 300 is
    // clamped to 255 while first stays 5. first -4 is clamped to 0.
    const Case cases[] = {{first, 20, 20, 20}, {last, 5, 5, 5}, {last, 300, 5, 255}, {first, -4, 0, 255}};
    for (const Case& c : cases) {
        c.box->setValue(c.value, true);
        EXPECT_EQ(pass->first, c.first) << c.value;
        EXPECT_EQ(pass->last, c.last) << c.value;
        // The spinboxes show the pass's values after any clamping or pulling.
        EXPECT_EQ(first->getValue(), c.first);
        EXPECT_EQ(last->getValue(), c.last);
    }
}

TEST_F(CompositorTool, AWheelStepZoomsAboutThePointUnderThePointerWithinLimits) {
    host->click(EditorHost::centreOf(widget("newgraph")));
    auto* box = cast<gui::ScaleBox>(widget("graph"));
    CompositorNode* output = nodes()[0];
    // The output node is placed under the pointer, so its local coordinates can measure what lies
    // under the pointer as the view scales.
    output->setPosition(100, 80);
    const Point pointer = graphPoint(130, 90);
    host->moveTo(pointer);
    // The graph point under the pointer, in the output node's coordinates.
    auto underPointer = [&] {
        Point local;
        output->getTransform().toLocal(pointer, local);
        return local;
    };
    const Point before = underPointer();
    // One wheel step scales by 1.1. The graph point under the pointer moves by at most one pixel.
    tool->zoomGraph(box, 1);
    EXPECT_FLOAT_EQ(box->getScale(), 1.1f);
    const Point after = underPointer();
    EXPECT_NEAR(after.x, before.x, 1);
    EXPECT_NEAR(after.y, before.y, 1);
    // Steps beyond the maximum stop at MaximumScale. Thirty steps down from there land exactly on
    // 1.0.
    for (int i = 0; i < 40; ++i) tool->zoomGraph(box, 3);
    EXPECT_FLOAT_EQ(box->getScale(), CompositorEditor::MaximumScale);
    tool->zoomGraph(box, -30);
    EXPECT_FLOAT_EQ(box->getScale(), 1.0f);
    // The same holds at the small end, at MinimumScale.
    for (int i = 0; i < 40; ++i) tool->zoomGraph(box, -5);
    EXPECT_FLOAT_EQ(box->getScale(), CompositorEditor::MinimumScale);
}

TEST_F(CompositorTool, ThePassMenuAddsPassesWhoseRowsActOnThemOnceShownAgain) {
    host->click(EditorHost::centreOf(widget("newnode")));
    Compositor* made = tool->getCurrentCompositor();
    auto* menu = widget("passtypes");
    // "addpass" opens the type menu. Choosing "newclear" closes it and adds one clear pass.
    host->click(EditorHost::centreOf(widget("addpass")));
    ASSERT_TRUE(menu->isVisible());
    host->click(EditorHost::centreOf(menu->findWidget("newclear")));
    EXPECT_FALSE(menu->isVisible());
    ASSERT_EQ(made->getPassCount(), 1);
    auto* clear = dynamic_cast<CompositorPassClear*>(made->getPasses()[0].pass.get());
    ASSERT_NE(clear, nullptr);
    // A new clear pass clears colour and depth.
    EXPECT_EQ(clear->getClearFlags(), CompositorPassClear::ClearColour | CompositorPassClear::ClearDepth);
    EXPECT_EQ(widget("passlist")->getWidget(0)->getName(), std::string("clearpass"));

    // Showing nothing and then the compositor again rebuilds the pass rows, so the row used below
    // is a fresh one.
    tool->setCompositor(nullptr);
    tool->setCompositor(made);
    gui::Widget* row = widget("passlist")->getWidget(0);
    struct Case {
        const char* box;
        int flags;
        bool depthEnabled, colourShown;
    };
    // Each click toggles one bit. Starting from colour and depth: depth off leaves 1, colour off
    // leaves 0, stencil on gives 4, and depth on gives 6. The depth value is enabled only while
    // the depth bit is set, and the colour box is shown only while the colour bit is set.
    const Case cases[] = {{"depthbit", 1, false, true},
                          {"colourbit", 0, false, false},
                          {"stencilbit", 4, false, false},
                          {"depthbit", 6, true, false}};
    for (const Case& c : cases) {
        host->click(EditorHost::centreOf(row->findWidget(c.box)));
        EXPECT_EQ(clear->getClearFlags(), c.flags) << c.box;
        EXPECT_EQ(row->findWidget("depth")->isEnabled(), c.depthEnabled) << c.box;
        EXPECT_EQ(row->findWidget("colour")->isVisible(), c.colourShown) << c.box;
    }
}

TEST_F(CompositorTool, BufferRowsShowSizesAndFormatsAndTheTargetsListTheBuffersAndReferences) {
    // "broken" has one buffer, "out", of size 8 in format R8.
    tool->setCompositor(compositor("broken"));
    EXPECT_TRUE(widget("details")->isVisible());
    gui::Widget* row = widget("bufferlist")->getWidget(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(widget("bufferlist")->getWidget(1), nullptr);
    EXPECT_STREQ(row->findWidget<gui::Textbox>("name")->getText(), "out");
    // The size is absolute, so "relative" is off and the width shows 8.
    EXPECT_FALSE(row->findWidget("relative")->isSelected());
    EXPECT_EQ(row->findWidget<gui::SpinboxFloat>("width")->getValue(), 8.0f);
    gui::Widget* slots = row->findWidget("buffers");
    ASSERT_NE(slots->getWidget(0), nullptr);
    EXPECT_EQ(slots->getWidget(1), nullptr) << "no depth, one colour slot";
    // The buffer's one colour slot picks its format from every entry of the format list.
    auto* format = slots->getWidget(0)->getTemplateWidget<gui::Combobox>("value");
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->getText(), "R8");
    EXPECT_EQ(format->getItemCount(), tool->getFormatList()->getItemCount());

    const gui::ItemList* targets = tool->getTargetList();
    // The buffer "out" and the output's reference to "out" share one entry.
    ASSERT_EQ(targets->getItemCount(), 1u) << "the buffer, and the output's reference only once";
    EXPECT_STREQ(targets->getItem(0).getText(0), "out");
    gui::Widget* pass = widget("passlist")->getWidget(0);
    EXPECT_STREQ(pass->findWidget<gui::Combobox>("target")->getText(), "out");
}
