// The compositor editor: set-up, the graph and compositor lists, showing, laying out, building,
// compiling and printing graphs, zoom, and the details panel of a compositor (connectors,
// buffers, passes).

#include "lumtar/editor/compositoreditor.h"

#include "editor/panefit.h"

#include "lumtar/core/xml.h"
#include "lumtar/editor/colourpicker.h"
#include "lumtar/editor/layouts.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/listbox.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scalebox.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/render/compositor.h"
#include "lumtar/render/compositorchain.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/compositorpass.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/resources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

namespace editor {

using lumtar::Compositor;
using lumtar::CompositorGraph;
using nodegraph::Input;
using nodegraph::Output;

namespace {

// Runs the compositor editor window. It lists graphs and compositors from the resources and shows
// the selected graph as nodes in a node editor. On each edit it rebuilds a CompositorGraph from
// the nodes, compiles it into a chain that replaces the scene editor's chain, and prints the graph
// as XML. A details panel edits the connectors, buffers and passes of the compositor picked in the
// list or on a node; it writes straight into that compositor and mirrors connector changes onto
// every node showing it. Graphs and compositors made here sit in ownGraphs and ownCompositors,
// releaseUnusedGraphs frees graphs nothing shows, runs or lists, and the destructor keeps the
// installed graph alive. initialise must run first, since it finds the widgets the other methods
// check for.
Compositor* outputCompositor() { return CompositorGraph::getOutputCompositor(); }

// A named widget of a row: a public one, else a template part.
template <typename T = gui::Widget> T* partOf(const gui::Widget* row, const char* name) {
    if (!row) return nullptr;
    gui::Widget* found = row->findWidget(name);
    // Falls back to the row's template parts when no public widget has the name; the cast gives
    // null when the widget found is of another type.
    if (!found) found = row->getTemplateWidget(name);
    return cast<T>(found);
}

// The widget's ancestor (or itself) that is a row of the list.
gui::Widget* rowIn(gui::Widget* widget, const gui::Widget* list) {
    while (widget && widget->getParent() != list) widget = widget->getParent();
    // The walk runs off the top and gives null when the widget is not inside the list.
    return widget;
}

// 0xFFRRGGBB of a clear colour.
uint32_t opaqueColour(const lumtar::Colour& colour) {
    // Clamps, then truncates: 0.5 becomes 127.
    auto channel = [](float value) { return uint32_t(std::clamp(value, 0.0f, 1.0f) * 255); };
    return 0xFF000000u | channel(colour.r) << 16 | channel(colour.g) << 8 | channel(colour.b);
}

// Graphs and compositors a chain may still run with after the editor went: the scene keeps its
// chain, so they stay for the rest of the process.
void keepForGood(CompositorGraph* graph, const std::vector<Compositor*>& compositors) {
    // Held through pointers that are never deleted, so these lists and what they hold outlive even
    // static destruction at exit.
    static auto* graphs = new std::vector<CompositorGraph*>();
    static auto* kept = new std::vector<Compositor*>();
    graphs->push_back(graph);
    kept->insert(kept->end(), compositors.begin(), compositors.end());
}

struct FormatName {
    const char* name;
    int format;
};
// The order here is the order of the format combo boxes, and each item's value is the texture
// format number.
constexpr FormatName formats[] = {
    {"R8", lumtar::Texture::R8},
    {"RG8", lumtar::Texture::RG8},
    {"RGB8", lumtar::Texture::RGB8},
    {"RGBA8", lumtar::Texture::RGBA8},
    {"R16F", lumtar::Texture::R16F},
    {"RG16F", lumtar::Texture::RG16F},
    {"RGB16F", lumtar::Texture::RGB16F},
    {"RGBA16F", lumtar::Texture::RGBA16F},
    {"R32F", lumtar::Texture::R32F},
    {"RG32F", lumtar::Texture::RG32F},
    {"RGB32F", lumtar::Texture::RGB32F},
    {"RGBA32F", lumtar::Texture::RGBA32F},
    {"R11G11B10F", lumtar::Texture::R11G11B10F},
    {"R5G6B5", lumtar::Texture::R5G6B5},
    {"D24S8", lumtar::Texture::D24S8},
    {"D16", lumtar::Texture::D16},
    {"D24", lumtar::Texture::D24},
    {"D32", lumtar::Texture::D32},
};

} // namespace

// ---- Set-up ------------------------------------------------------------------------------------

CompositorEditor::~CompositorEditor() {
    // Both lists are made with new in initialise.
    delete targetList;
    delete formatList;
    // The graph of the chain installed last may still be what the scene renders with.
    std::vector<Compositor*> used;
    // Every owned graph except the installed one is freed. The installed graph is kept together
    // with each owned compositor it contains.
    for (CompositorGraph* graph : ownGraphs) {
        if (graph != installedGraph) {
            delete graph;
            continue;
        }
        for (Compositor* compositor : ownCompositors)
            if (graph->findCompositor(compositor) >= 0) used.push_back(compositor);
        keepForGood(graph, used);
    }
    // Owned compositors that the kept graph does not use are freed.
    for (Compositor* compositor : ownCompositors)
        if (std::find(used.begin(), used.end(), compositor) == used.end()) delete compositor;
}

void CompositorEditor::initialise() {
    window = loadLayout("compositor.xml", embeddedText("compositor.xml"));
    if (!window) {
        std::printf("ERROR: Missing compositor editor widget\n");
        return;
    }
    // Registered here so that createWidget with the class name "CompositorNode" builds one for
    // createNode.
    gui::Root::widgetTypes()["CompositorNode"] = []() -> gui::Widget* { return new CompositorNode(); };
    nodegraph::registerWidgets();
    addToggleButton(window, "editors", "compositor");

    graphList = window->findWidget<gui::Listbox>("graphlist");
    compositorList = window->findWidget<gui::Listbox>("nodelist");
    if (auto* graph = window->findWidget("graph")) {
        // The template children of the graph area are hidden, and the node editor fills the area,
        // anchored to all sides.
        for (int i = 0; gui::Widget* child = graph->getWidget(i); ++i) child->setVisible(false);
        nodeEditor = new nodegraph::NodeEditor();
        nodeEditor->setSize(graph->getWidth(), graph->getHeight());
        graph->add(nodeEditor);
        nodeEditor->setAnchor("tlrb");
        nodeEditor->eventGraphChanged =
            Delegate<void(nodegraph::NodeEditor*)>(this, &CompositorEditor::onGraphChanged);
        // Zooming is wired only when the graph area is a scale box, since zoomGraph needs its
        // transform.
        if (cast<gui::ScaleBox>(graph))
            graph->eventMouseWheel = Delegate<void(gui::Widget*, int)>(this, &CompositorEditor::zoomGraph);
    }
    scenePassTemplate = window->findWidget("scenepass");
    clearPassTemplate = window->findWidget("clearpass");
    quadPassTemplate = window->findWidget("quadpass");
    copyPassTemplate = window->findWidget("copypass");
    // These rows are never shown themselves; they are cloned for each pass and buffer row.
    bufferTemplate = window->findWidget("buffer");

    if (compositorList) {
        // Dragging from the compositor list onto the graph drops a node; see onNodeListDrag.
        compositorList->eventMouseMove =
            Delegate<void(gui::Widget*, const gui::Point&, int)>(this, &CompositorEditor::onNodeListDrag);
        compositorList->eventSelected =
            Delegate<void(gui::Listbox*, gui::ListItem&)>(this, &CompositorEditor::onCompositorSelected);
    }
    if (graphList)
        graphList->eventSelected =
            Delegate<void(gui::Listbox*, gui::ListItem&)>(this, &CompositorEditor::onGraphSelected);

    // Calls the given member function when the named button is pressed. Buttons the layout lacks
    // are skipped.
    auto bind = [this](const char* name, auto action) {
        if (auto* button = window->findWidget<gui::Button>(name))
            button->eventPressed = [this, action](gui::Button*) { (this->*action)(); };
    };
    bind("newgraph", &CompositorEditor::newGraph);
    bind("newnode", &CompositorEditor::newCompositor);
    bind("addbuffer", &CompositorEditor::addBuffer);
    bind("addpass", &CompositorEditor::showPassTypes);
    // Each press makes a fresh pass. addPassRow takes it and deletes it when no row can be made.
    auto passButton = [this](const char* name, gui::Widget*& rowTemplate, auto make) {
        if (auto* button = window->findWidget<gui::Button>(name))
            button->eventPressed = [this, &rowTemplate, make](gui::Button*) {
                if (currentCompositor) addPassRow(rowTemplate, make());
            };
    };
    passButton("newscene", scenePassTemplate,
               [] { return new lumtar::CompositorPassScene(0, 10, static_cast<const char*>(nullptr)); });
    passButton("newquad", quadPassTemplate,
               [] { return new lumtar::CompositorPassQuad(static_cast<const char*>(nullptr), nullptr); });
    passButton("newclear", clearPassTemplate, [] {
        return new lumtar::CompositorPassClear(
            lumtar::CompositorPassClear::ClearColour | lumtar::CompositorPassClear::ClearDepth, 0u, 1.0f);
    });
    passButton("newcopy", copyPassTemplate, [] { return new lumtar::CompositorPassCopy(nullptr, 0); });
    passTypes = window->findWidget<gui::Popup>("passtypes");

    details = window->findWidget("details");
    bufferList = window->findWidget("bufferlist");
    passList = window->findWidget("passlist");
    inputList = window->findWidget("inputs");
    outputList = window->findWidget("outputs");
    // The add buttons give each new connector the base name "input" or "output"; addConnector
    // makes the name unique.
    if (auto* add = partOf<gui::Button>(inputList, "add"))
        add->eventPressed = [this](gui::Button*) { addConnector("input", inputList, Input); };
    if (auto* add = partOf<gui::Button>(outputList, "add"))
        add->eventPressed = [this](gui::Button*) { addConnector("output", outputList, Output); };

    // One list is shared by every buffer slot's format combo box, with the format number as each
    // item's value.
    formatList = new gui::ItemList();
    for (const FormatName& format : formats) formatList->addItem(format.name, format.format);
    targetList = new gui::ItemList();
    populateLists();
    // With no compositor, the details panel starts hidden.
    setCompositor(nullptr);
}

bool CompositorEditor::isOpen() const { return window && window->isVisible(); }

void CompositorEditor::activate() {
    if (!window) return;
    window->setVisible(true);
    window->raise();
}

void CompositorEditor::refresh() {
    lumtar::CompositorChain* chain = editor ? editor->getCompositorChain() : nullptr;
    if (!window || !chain) return;
    // showGraph returns at once when the chain's graph is already shown, so refreshing keeps the
    // node positions.
    showGraph({chain->getGraph(), {}});
    selectGraphItem(currentGraph);
}

// ---- Lists ---------------------------------------------------------------------------------------

void CompositorEditor::populateLists() {
    if (!graphList || !compositorList) return;
    graphList->clearItems();
    compositorList->clearItems();
    if (lumtar::Resources* resources = lumtar::Resources::instance) {
        // Entries without a loaded resource are skipped.
        for (const auto& pair : resources->compositors)
            if (pair.value && pair.value->resource) addCompositorItem(pair.key, pair.value->resource);
        for (const auto& pair : resources->graphs)
            if (pair.value && pair.value->resource)
                graphList->addItem(pair.key, GraphInfo{pair.value->resource, {}});
    }
    compositorList->sort(0);
    // Graphs sort descending and ignore case; compositors sort with no flags.
    graphList->sort(gui::ItemList::SortDescending | gui::ItemList::SortIgnoreCase);
}

void CompositorEditor::addCompositorItem(const char* text, Compositor* compositor) {
    if (!compositorList) return;
    compositorList->addItem(text, compositor);
    compositorList->sort(0);
}

const char* CompositorEditor::compositorName(const Compositor* compositor, const char* fallback) const {
    // The output compositor gets the caller's fallback, "Output" on nodes and "out" in the XML. A
    // compositor that is not listed, or an item with no text, gives " ".
    if (compositor == outputCompositor()) return fallback;
    for (unsigned i = 0; compositorList && i < compositorList->getItemCount(); ++i) {
        const gui::ListItem& item = compositorList->getItem(i);
        // Column 1 holds the compositor pointer; items holding anything else give null and are
        // passed over.
        Compositor* const* held = item.getValue(1).cast<Compositor*>();
        if (held && *held == compositor) return item.getText(0) ? item.getText(0) : " ";
    }
    return " ";
}

gui::ListItem* CompositorEditor::findGraphItem(const CompositorGraph* graph) const {
    for (unsigned i = 0; graphList && i < graphList->getItemCount(); ++i) {
        const GraphInfo* info = graphList->getItem(i).getValue(1).cast<GraphInfo>();
        if (info && info->graph == graph) return &graphList->getItem(i);
    }
    return nullptr;
}

void CompositorEditor::selectGraphItem(const CompositorGraph* graph) {
    if (gui::ListItem* item = graph ? findGraphItem(graph) : nullptr)
        graphList->selectItem(unsigned(item->index), false);
}

// ---- The graph -----------------------------------------------------------------------------------

void CompositorEditor::showGraph(const GraphInfo& info) {
    // Showing the graph already on screen does nothing, so edits keep their layout. A null graph
    // clears the nodes and leaves nothing shown.
    if (!nodeEditor || info.graph == currentGraph) return;
    nodeEditor->deleteChildren();
    currentGraph = info.graph;
    if (!currentGraph) return;
    if (graphList) {
        if (findGraphItem(currentGraph)) {
            selectGraphItem(currentGraph);
        } else {
            // A graph that no item lists, such as a running chain's graph, is added as "Unknown"
            // and selected.
            graphList->addItem("Unknown", info);
            graphList->selectItem(graphList->getItemCount() - 1, false);
        }
    }

    std::vector<CompositorNode*> nodes;
    for (size_t i = 0; i < currentGraph->getCompositorCount(); ++i) {
        CompositorNode* node = createNode(currentGraph->getCompositor(i), int(i));
        // Null nodes are kept as well, so nodes[i] stays the node of compositor i when the links
        // below are resolved.
        nodes.push_back(node);
        if (!node) continue;
        if (i < info.positions.size())
            node->setPosition(info.positions[i].x, info.positions[i].y);
        else
            node->setPosition(140 * int(i) + 60, 80 * int(i));
    }
    for (const CompositorGraph::Link& link : currentGraph->getLinks()) {
        CompositorNode* a = link.source < nodes.size() ? nodes[link.source] : nullptr;
        CompositorNode* b = link.destination < nodes.size() ? nodes[link.destination] : nullptr;
        if (!a || !b || !a->compositor || !b->compositor) continue;
        const auto& outputs = a->compositor->getOutputs();
        const auto& inputs = b->compositor->getInputs();
        // Links with connector indices join those indices. Otherwise a single output joins a
        // single input, or else each output joins the input of the same name.
        if (link.output >= 0 && link.input >= 0) {
            nodeEditor->connect(a, link.output, b, link.input);
        } else if (outputs.size() == 1 && inputs.size() == 1) {
            nodeEditor->connect(a, 0, b, 0);
        } else {
            for (size_t o = 0; o < outputs.size(); ++o) {
                const int in = b->compositor->findInput(outputs[o].name.c_str());
                if (in >= 0) nodeEditor->connect(a, int(o), b, in);
            }
        }
    }
    // Saved positions are used as they are; only a graph without them is laid out.
    if (info.positions.empty()) autoLayout();
}

CompositorNode* CompositorEditor::createNode(Compositor* compositor, int index) {
    gui::Root* root = editor ? editor->getGUI() : nullptr;
    if (!root || !nodeEditor) return nullptr;
    gui::Widget* made = root->createWidget("graphnode", "CompositorNode", "", true);
    auto* node = cast<CompositorNode>(made);
    if (!node) {
        // A widget of another type is deleted, so nothing stray stays in the editor.
        delete made;
        return nullptr;
    }
    nodeEditor->add(node);
    node->index = index;
    node->compositor = compositor;
    node->setCaption(compositorName(compositor, "Output"));
    node->setConnectorTemplates(root->getTemplate("nodeinput"), root->getTemplate("nodeoutput"));
    node->eventPressed = Delegate<void(gui::Button*)>(this, &CompositorEditor::onNodePressed);
    // The output node cannot be deleted from the graph.
    node->deletable = compositor != outputCompositor();
    if (compositor) {
        for (const Compositor::Connector& input : compositor->getInputs())
            node->addInput(input.name.c_str(), 0, true);
        for (const Compositor::Connector& output : compositor->getOutputs())
            node->addOutput(output.name.c_str(), 0, false);
    }
    return node;
}

// Columns from the output node leftwards, each holding the sources of the one before. Every node
// is placed once, in the first column that reaches it: placing it again for every link would
// grow the columns geometrically where two links reach one node, and never end on a cycle.
void CompositorEditor::autoLayout() {
    if (!nodeEditor) return;
    const std::vector<nodegraph::Node*> nodes = nodeEditor->getNodes();
    nodegraph::Node* output = nullptr;
    for (nodegraph::Node* node : nodes)
        if (auto* n = cast<CompositorNode>(node); n && n->compositor == outputCompositor()) {
            output = n;
            break;
        }
    if (!output) return;
    // The output node starts at the origin, and minimum tracks the smallest coordinates placed.
    output->setPosition(0, 0);
    gui::Point minimum = output->getPosition();
    std::unordered_set<const nodegraph::Node*> placed{output};
    std::vector<nodegraph::Node*> column{output};
    int x = 0;
    for (int c = 0; c < MaxColumns; ++c) {
        std::vector<nodegraph::Node*> next;
        for (nodegraph::Node* node : column)
            for (const nodegraph::Link* link : node->getLinks())
                if (link->b == node && placed.insert(link->a).second) next.push_back(link->a);
        x -= ColumnWidth;
        // Stops when a column finds no new sources, or after MaxColumns columns.
        if (next.empty()) break;
        const int count = int(next.size());
        for (int k = 0; k < count; ++k) {
            nodegraph::Node* node = next[size_t(k)];
            // The count / 2 × RowHeight / 2 offset starts larger columns lower. With three nodes
            // it is one half row, so the rows sit at 0.5, 1.5 and 2.5 RowHeight.
            node->setPosition(x, count / 2 * (RowHeight / 2) + RowHeight * k);
            // Nodes without a size yet do not move the minimum.
            if (node->getWidth() > 0 && node->getHeight() > 0) {
                minimum.x = std::min(minimum.x, node->getPosition().x);
                minimum.y = std::min(minimum.y, node->getPosition().y);
            }
        }
        column = std::move(next);
    }
    // Shifts every node so the smallest coordinates become 0, which moves the output node right of
    // all its sources.
    for (nodegraph::Node* node : nodes)
        node->setPosition(node->getPosition().x - minimum.x, node->getPosition().y - minimum.y);
}

CompositorGraph* CompositorEditor::buildGraph() {
    // The caller owns the graph, which is empty when there is no node editor.
    auto* graph = new CompositorGraph;
    if (!nodeEditor) return graph;
    std::vector<CompositorNode*> nodes;
    for (nodegraph::Node* node : nodeEditor->getNodes())
        if (auto* n = cast<CompositorNode>(node)) {
            // Indices are set again to the order of the nodes here, so they match the graph's
            // compositor order for the links.
            n->index = int(nodes.size());
            nodes.push_back(n);
            graph->addCompositor(n->compositor);
        }
    for (CompositorNode* node : nodes)
        for (const nodegraph::Link* link : node->getLinks()) {
            auto* b = cast<CompositorNode>(link->b);
            // Each link is added once, from the node where it starts.
            if (link->a != node || !b) continue;
            // Links are added by connector name, so the graph matches by name rather than by
            // position.
            graph->link(size_t(node->index), size_t(b->index), node->getConnectorName(Output, link->out),
                        b->getConnectorName(Input, link->in));
        }
    return graph;
}

bool CompositorEditor::compileGraph(CompositorGraph* graph) {
    lumtar::CompositorChain** slot = editor ? editor->getCompositorSlot() : nullptr;
    lumtar::CompositorChain* previous = slot ? *slot : nullptr;
    int width = DefaultChainSize, height = DefaultChainSize;
    // A new chain keeps the size of the one it replaces, and uses DefaultChainSize in both
    // directions when there is none.
    if (previous && previous->getWidth() > 0) {
        width = previous->getWidth();
        height = previous->getHeight();
    }
    auto* chain = new lumtar::CompositorChain(graph);
    // ~0u marks no selection, so no name is looked up.
    const unsigned selected = graphList && graphList->getSelectionSize() ? graphList->getSelection()[0] : ~0u;
    const char* name =
        selected < graphList->getItemCount() ? graphList->getItem(selected).getText(0) : nullptr;
    std::printf("[Compiling compositor graph: %s]\n", name ? name : "");
    if (!chain->compile(width, height)) {
        // Only the chain is freed on failure; the graph stays with its caller, and the old chain
        // stays installed.
        delete chain;
        return false;
    }
    std::printf("Compiled succesfully\n");
    // Cameras carry over from the chain being replaced.
    if (previous) chain->copyCameras(*previous);
    if (slot) {
        editor->setCompositorGraph(chain);
        // Recorded so that the destructor keeps this graph and releaseUnusedGraphs can forget it.
        installedGraph = graph;
    } else {
        // Nobody would run or free it.
        delete chain;
    }
    // Only a graph that compiled is printed.
    exportGraph(graph);
    return true;
}

void CompositorEditor::exportGraph(const CompositorGraph* graph) {
    if (!graph) return;
    lumtar::XMLElement element("graph");
    const gui::ListItem* item = findGraphItem(graph);
    const char* itemName = item ? item->getText(0) : nullptr;
    element.setAttribute("name", itemName ? itemName : "");
    element.setAttribute("output", "out");

    std::vector<std::string> names;
    for (size_t i = 0; i < graph->getCompositorCount(); ++i) {
        const Compositor* compositor = graph->getCompositor(i);
        const char* name = compositorName(compositor, "out");
        const int first = graph->findCompositor(compositor);
        // The first use of a compositor keeps its plain name. A later use becomes name~index with
        // an alias element: "blur" at index 1 and again at 3 gives "blur" and "blur~3".
        if (first < 0 || size_t(first) == i) {
            names.emplace_back(name);
            continue;
        }
        char alias[64];
        std::snprintf(alias, sizeof alias, "%s~%d", name, int(i));
        names.emplace_back(alias);
        lumtar::XMLElement& child = element.add("alias");
        child.setAttribute("name", alias);
        child.setAttribute("compositor", compositor ? compositor->getName() : "");
    }
    for (const CompositorGraph::Link& link : graph->getLinks()) {
        lumtar::XMLElement& child = element.add("link");
        child.setAttribute("a", link.source < names.size() ? names[link.source].c_str() : "");
        child.setAttribute("b", link.destination < names.size() ? names[link.destination].c_str() : "");
        const Compositor* a = graph->getCompositor(link.source);
        const Compositor* b = graph->getCompositor(link.destination);
        const char* out = a && link.output >= 0 && size_t(link.output) < a->getOutputs().size()
                              ? a->getOutputs()[size_t(link.output)].name.c_str()
                              : nullptr;
        const char* in = b && link.input >= 0 && size_t(link.input) < b->getInputs().size()
                             ? b->getInputs()[size_t(link.input)].name.c_str()
                             : nullptr;
        // When both connector names are the same, one key attribute stands for both; otherwise the
        // sides are written as sa and sb.
        if (out && in && std::strcmp(out, in) == 0) {
            child.setAttribute("key", out);
            continue;
        }
        if (out) child.setAttribute("sa", out);
        if (in) child.setAttribute("sb", in);
    }
    // The text is released with free once it is printed.
    char* text = element.toString();
    std::printf("%s", text);
    std::free(text);
}

void CompositorEditor::onGraphChanged(nodegraph::NodeEditor*) {
    // Every edit makes a new graph, owned by the editor, instead of changing the shown one.
    CompositorGraph* graph = buildGraph();
    ownGraphs.push_back(graph);
    compileGraph(graph);
    GraphInfo info{graph, {}};
    for (int i = 0; gui::Widget* child = nodeEditor->getWidget(i); ++i)
        info.positions.push_back(child->getPosition());
    if (graphList && graphList->getSelectionSize())
        graphList->getItem(graphList->getSelection()[0]).setValue(1, gui::Any(info));
    // Set directly instead of through showGraph, so the nodes on screen stay where they are.
    currentGraph = graph;
    releaseUnusedGraphs();
}

void CompositorEditor::releaseUnusedGraphs() {
    lumtar::CompositorChain* chain = editor ? editor->getCompositorChain() : nullptr;
    const CompositorGraph* running = chain ? chain->getGraph() : nullptr;
    // i only advances past kept graphs, since erase shifts the next graph into the same index.
    for (size_t i = 0; i < ownGraphs.size();) {
        CompositorGraph* graph = ownGraphs[i];
        // A graph is kept while it is shown, run by the scene's chain, or held by a list item.
        if (graph == currentGraph || graph == running || findGraphItem(graph)) {
            ++i;
            continue;
        }
        // Cleared so the destructor never compares against a freed graph.
        if (graph == installedGraph) installedGraph = nullptr;
        delete graph;
        ownGraphs.erase(ownGraphs.begin() + std::ptrdiff_t(i));
    }
}

void CompositorEditor::onGraphSelected(gui::Listbox*, gui::ListItem& item) {
    if (item.index >= 0) {
        const GraphInfo* held = item.getValue(1).cast<GraphInfo>();
        if (!held) return;
        // Copied, so showing and compiling work from their own value instead of the list item's
        // storage.
        const GraphInfo info = *held;
        showGraph(info);
        if (info.graph) compileGraph(info.graph);
        releaseUnusedGraphs();
    } else if (currentGraph) {
        selectGraphItem(currentGraph);
    }
}

void CompositorEditor::newGraph() {
    if (!graphList) return;
    auto* graph = new CompositorGraph;
    // A new graph starts with just the output compositor.
    graph->addCompositor(outputCompositor());
    ownGraphs.push_back(graph);
    graphList->addItem("New Graph", GraphInfo{graph, {}});
    graphList->selectItem(graphList->getItemCount() - 1, false);
    showGraph({graph, {}});
    releaseUnusedGraphs();
}

void CompositorEditor::onNodeListDrag(gui::Widget* list, const gui::Point& point, int buttons) {
    // Acts only while a button is held over a non-empty list with a selection, with a graph shown
    // and a compositor current.
    if (!buttons || !compositorList || !compositorList->getItemCount() ||
        !compositorList->getSelectionSize() || !currentGraph || !nodeEditor || !currentCompositor)
        return;
    const gui::Rect from = list->getAbsoluteRect();
    // The pointer is moved to screen coordinates so it can be tested against the node editor's
    // rectangle.
    const gui::Point pointer{point.x + from.x, point.y + from.y};
    const gui::Rect area = nodeEditor->getAbsoluteRect();
    if (pointer.x < area.x || pointer.y < area.y || pointer.x >= area.right() || pointer.y >= area.bottom())
        return;
    for (nodegraph::Node* node : nodeEditor->getNodes()) node->setSelected(false);
    // Index 0 is a placeholder; buildGraph numbers the nodes again.
    CompositorNode* node = createNode(currentCompositor, 0);
    if (!node) return;
    node->setSelected(true);
    node->beginDrag();
}

void CompositorEditor::zoomGraph(gui::Widget* sender, int delta) {
    auto* box = cast<gui::ScaleBox>(sender);
    gui::Root* root = editor ? editor->getGUI() : nullptr;
    if (!box || !root || !nodeEditor) return;
    const gui::Point pointer = root->getLastMousePoint();
    gui::Point before, after;
    box->getTransform().toLocal(pointer, before);
    // A long turn down would otherwise make the factor zero or negative.
    const float factor = std::max(1.0f + 0.1f * float(delta), MinimumScale);
    box->setScale(std::clamp(box->getScale() * factor, MinimumScale, MaximumScale));
    box->getTransform().toLocal(pointer, after);
    // Moves every node by how far the point under the pointer moved in local coordinates, so the
    // zoom centres on the pointer.
    for (nodegraph::Node* node : nodeEditor->getNodes())
        node->setPosition(node->getPosition().x + after.x - before.x,
                          node->getPosition().y + after.y - before.y);
}

void CompositorEditor::onNodePressed(gui::Button* pressed) {
    auto* node = cast<CompositorNode>(pressed);
    // The output node has no details, so pressing it changes nothing.
    if (node && node->compositor != outputCompositor()) setCompositor(node->compositor);
}

void CompositorEditor::onCompositorSelected(gui::Listbox*, gui::ListItem& item) {
    Compositor* const* held = item.index >= 0 ? item.getValue(1).cast<Compositor*>() : nullptr;
    // A selection without an item clears the compositor and hides the details.
    setCompositor(held ? *held : nullptr);
}

std::vector<CompositorNode*> CompositorEditor::nodesOf(const Compositor* compositor) const {
    std::vector<CompositorNode*> found;
    if (!nodeEditor) return found;
    for (nodegraph::Node* node : nodeEditor->getNodes())
        if (auto* n = cast<CompositorNode>(node); n && n->compositor == compositor) found.push_back(n);
    return found;
}

// ---- The details of a compositor -------------------------------------------------------------------

void CompositorEditor::setCompositor(Compositor* compositor) {
    if (!window) return;
    // The list selection follows only a real change; the rows below are filled again on every
    // call.
    if (compositor != currentCompositor) {
        currentCompositor = compositor;
        for (unsigned i = 0; compositorList && i < compositorList->getItemCount(); ++i) {
            Compositor* const* held = compositorList->getItem(i).getValue(1).cast<Compositor*>();
            if (held && *held == compositor) {
                compositorList->selectItem(i, false);
                compositorList->ensureVisible(i);
                break;
            }
        }
    }
    // The output compositor has no editable details.
    if (details) details->setVisible(compositor && compositor != outputCompositor());
    if (!compositor) return;

    fillConnectorRows(inputList, Input);
    fillConnectorRows(outputList, Output);
    fillBufferRows();
    refreshTargets();
    if (gui::Widget* passes = passList) {
        passes->pauseLayout();
        passes->deleteChildren();
        for (const Compositor::PassEntry& entry : compositor->getPasses()) {
            lumtar::CompositorPass* pass = entry.pass.get();
            gui::Widget* rowTemplate = dynamic_cast<lumtar::CompositorPassClear*>(pass)   ? clearPassTemplate
                                       : dynamic_cast<lumtar::CompositorPassQuad*>(pass)  ? quadPassTemplate
                                       : dynamic_cast<lumtar::CompositorPassScene*>(pass) ? scenePassTemplate
                                                                                          : nullptr;
            gui::Widget* row = rowTemplate ? rowTemplate->clone() : nullptr;
            if (!row) continue;
            row->setVisible(true);
            passes->add(row);
            fillPassRow(row, pass);
            // The target is set after fillPassRow has shared the target list with the combo box.
            if (auto* target = partOf<gui::Combobox>(row, "target")) target->setText(entry.target.c_str());
        }
        passes->resumeLayout();
    }
}

void CompositorEditor::fillConnectorRows(gui::Widget* list, int side) {
    if (!list || !currentCompositor) return;
    list->pauseLayout();
    list->deleteChildren();
    const auto& connectors =
        side == Output ? currentCompositor->getOutputs() : currentCompositor->getInputs();
    // Rows come in the compositor's connector order, so row k is connector k on every node.
    for (const Compositor::Connector& connector : connectors) addConnectorRow(list, connector.name.c_str());
    list->resumeLayout();
    updateItemCount(list);
}

gui::Widget* CompositorEditor::addConnectorRow(gui::Widget* list, const char* name) {
    gui::Root* root = editor ? editor->getGUI() : nullptr;
    // Connector rows come from the "textitem" template and not from a cloned row.
    gui::Widget* row = root ? root->createWidget("textitem", nullptr, "", false) : nullptr;
    if (!row) return nullptr;
    list->add(row);
    if (auto* value = partOf<gui::Textbox>(row, "value")) {
        value->setText(name);
        value->eventCommit = Delegate<void(gui::Textbox*)>(this, &CompositorEditor::renameConnector);
    }
    if (auto* remove = partOf<gui::Button>(row, "remove"))
        remove->eventPressed = Delegate<void(gui::Button*)>(this, &CompositorEditor::removeRow);
    return row;
}

void CompositorEditor::fillBufferRows() {
    gui::Widget* list = bufferList;
    gui::Root* root = editor ? editor->getGUI() : nullptr;
    if (!list || !bufferTemplate || !root) return;
    list->pauseLayout();
    list->deleteChildren();
    // Reads currentCompositor without a check; callers reach it only through setCompositor with a
    // compositor.
    for (const auto& buffer : currentCompositor->getBuffers()) {
        gui::Widget* row = bufferTemplate->clone();
        if (!row) continue;
        row->setVisible(true);
        list->add(row);
        if (auto* remove = partOf<gui::Button>(row, "remove"))
            remove->eventPressed = Delegate<void(gui::Button*)>(this, &CompositorEditor::removeRow);
        if (auto* name = partOf<gui::Textbox>(row, "name")) name->setText(buffer->name.c_str());
        // A nonzero relativeWidth marks a relative buffer, and the size boxes then show both
        // relative factors instead of pixels.
        const bool relative = buffer->relativeWidth != 0;
        if (auto* box = partOf<gui::Checkbox>(row, "relative")) box->setSelected(relative);
        if (auto* width = partOf<gui::SpinboxFloat>(row, "width"))
            width->setValue(relative ? buffer->relativeWidth : float(buffer->width), false);
        if (auto* height = partOf<gui::SpinboxFloat>(row, "height"))
            height->setValue(relative ? buffer->relativeHeight : float(buffer->height), false);
        gui::Widget* slots = partOf(row, "buffers");
        if (!slots) continue;
        // Depth first, then the four colour attachments. Format 0 gets no slot, so only the
        // attachments in use are shown.
        const int shown[] = {buffer->depth.format, buffer->colour[0].format, buffer->colour[1].format,
                             buffer->colour[2].format, buffer->colour[3].format};
        for (const int format : shown) {
            if (format == 0) continue;
            gui::Widget* slot = root->createWidget("listitem", nullptr, "", false);
            if (!slot) continue;
            slots->add(slot);
            auto* value = partOf<gui::Combobox>(slot, "value");
            if (!value) continue;
            value->shareItems(formatList);
            // Selects the combo item whose value is this slot's format.
            for (unsigned i = 0; i < formatList->getItemCount(); ++i)
                if (const int* held = formatList->getItem(i).getValue(1).cast<int>(); held && *held == format)
                    value->selectItem(int(i), false);
        }
    }
    list->resumeLayout();
}

void CompositorEditor::fillPassRow(gui::Widget* row, lumtar::CompositorPass* pass) {
    // Captured, so a target chosen later goes to this compositor even after another one has been
    // selected.
    Compositor* owner = currentCompositor;
    if (auto* remove = partOf<gui::Button>(row, "remove"))
        remove->eventPressed = Delegate<void(gui::Button*)>(this, &CompositorEditor::removeRow);
    if (auto* target = partOf<gui::Combobox>(row, "target")) {
        target->shareItems(targetList);
        target->eventSelected = [owner, pass](gui::Combobox*, gui::ListItem& item) {
            if (item.index >= 0) owner->setPassTarget(pass, item.getText(0) ? item.getText(0) : "");
        };
    }

    if (auto* clear = dynamic_cast<lumtar::CompositorPassClear*>(pass)) {
        using Clear = lumtar::CompositorPassClear;
        const int flags = clear->getClearFlags();
        auto* depth = partOf<gui::SpinboxFloat>(row, "depth");
        auto* colour = partOf(row, "colour");
        auto bit = [clear](int flag, bool on) {
            // Reads the current flags on each change, so the three boxes never undo each other's
            // bits.
            clear->setClearFlags(on ? clear->getClearFlags() | flag : clear->getClearFlags() & ~flag);
        };
        if (auto* box = partOf<gui::Checkbox>(row, "depthbit")) {
            box->setSelected(flags & Clear::ClearDepth);
            // The depth box is enabled only while depth is cleared, and the colour swatch is shown
            // only while colour is cleared.
            box->eventChanged = [bit, depth](gui::Button* b) {
                bit(Clear::ClearDepth, b->isSelected());
                if (depth) depth->setEnabled(b->isSelected());
            };
        }
        if (auto* box = partOf<gui::Checkbox>(row, "colourbit")) {
            box->setSelected(flags & Clear::ClearColour);
            box->eventChanged = [bit, colour](gui::Button* b) {
                bit(Clear::ClearColour, b->isSelected());
                if (colour) colour->setVisible(b->isSelected());
            };
        }
        if (auto* box = partOf<gui::Checkbox>(row, "stencilbit")) {
            box->setSelected(flags & Clear::ClearStencil);
            box->eventChanged = [bit](gui::Button* b) { bit(Clear::ClearStencil, b->isSelected()); };
        }
        if (depth) {
            depth->setValue(clear->depth, false);
            depth->setEnabled(flags & Clear::ClearDepth);
            depth->eventChanged = [clear](gui::SpinboxFloat*, float value) { clear->depth = value; };
        }
        if (colour) {
            // The swatch shows clear colour 0 at full opacity.
            colour->setColour(opaqueColour(clear->getColour(0)));
            colour->setColourFlags(true, true);
            colour->setVisible(flags & Clear::ClearColour);
            colour->eventMouseDown = [this, clear](gui::Widget* image, const gui::Point&, int) {
                gui::Root* root = editor ? editor->getGUI() : nullptr;
                if (!root) return;
                // Each press opens a new picker in a popup below the swatch.
                auto* picker = new gui::ColourPicker(root, 100, 80);
                auto* popup = new gui::Popup(picker, true);
                picker->setColour(clear->getColour(0));
                picker->eventChanged = [clear, image](const lumtar::Colour& picked) {
                    // Only red, green and blue are kept; the picked alpha is dropped from the
                    // buffer colour, and the swatch is forced opaque.
                    const uint32_t rgb = opaqueColour(picked) & 0x00FFFFFFu;
                    clear->setBufferColour(0, rgb);
                    image->setColour(rgb | 0xFF000000u);
                };
                popup->popupNextTo(image, gui::Popup::Below);
            };
        }
    } else if (auto* scene = dynamic_cast<lumtar::CompositorPassScene*>(pass)) {
        if (auto* camera = partOf<gui::Textbox>(row, "camera")) {
            camera->setText(scene->getCamera() ? scene->getCamera() : "");
            camera->eventCommit = [scene](gui::Textbox* box) { scene->setCamera(box->getText()); };
        }
        auto* first = partOf<gui::Spinbox>(row, "first");
        auto* last = partOf<gui::Spinbox>(row, "last");
        if (first && last) {
            first->setValue(scene->first, false);
            last->setValue(scene->last, false);
            // The queues are 8-bit: a wider spin box range must not wrap them.
            auto store = [scene, first, last] {
                scene->first = uint8_t(std::clamp(first->getValue(), 0, 255));
                scene->last = uint8_t(std::clamp(last->getValue(), 0, 255));
            };
            // Raising first past last pulls last up with it, and lowering last below first pulls
            // first down, so first ≤ last holds before the values are stored: setting first to 5
            // while last is 3 sets last to 5.
            first->eventChanged = [store, last](gui::Spinbox*, int value) {
                if (value > last->getValue()) last->setValue(value, false);
                store();
            };
            last->eventChanged = [store, first](gui::Spinbox*, int value) {
                if (value < first->getValue()) first->setValue(value, false);
                store();
            };
        }
    }
}

void CompositorEditor::refreshTargets() {
    if (!targetList) return;
    targetList->clearItems();
    if (!currentCompositor) return;
    // The list is shared by every pass row's target box, so one refresh updates them all.
    auto add = [this](const std::string& name) {
        gui::ListItem item;
        item.setValue(0, name.c_str());
        targetList->addItem(item);
    };
    for (const auto& buffer : currentCompositor->getBuffers()) add(buffer->name);
    for (const auto* connectors : {&currentCompositor->getInputs(), &currentCompositor->getOutputs()})
        for (const Compositor::Connector& connector : *connectors)
            if (!connector.reference.empty() && !targetList->findItem(connector.reference.c_str()))
                add(connector.reference);
}

void CompositorEditor::addConnector(const char* name, gui::Widget* list, int side) {
    if (!currentCompositor || !list || !name) return;
    auto taken = [this, side](const std::string& candidate) {
        return side == Output ? currentCompositor->findOutput(candidate.c_str()) >= 0
                              : currentCompositor->findInput(candidate.c_str()) >= 0;
    };
    std::string chosen = name;
    // Tries the name, then name.0, name.1 and so on: with "input" and "input.0" taken, the new
    // connector is "input.1".
    for (int i = 0; taken(chosen); ++i) chosen = std::string(name) + "." + std::to_string(i);
    addConnectorRow(list, chosen.c_str());
    if (side == Output)
        currentCompositor->addOutput(chosen.c_str(), nullptr);
    else
        currentCompositor->addInput(chosen.c_str(), nullptr);
    updateItemCount(list);
    // Every node that shows the compositor gets the connector, so nodes keep matching it by
    // position.
    for (CompositorNode* node : nodesOf(currentCompositor)) {
        if (side == Output)
            node->addOutput(chosen.c_str(), 0, false);
        else
            node->addInput(chosen.c_str(), 0, true);
    }
    refreshTargets();
}

void CompositorEditor::rebuildConnectors(gui::Widget* list, int side) {
    Compositor* compositor = currentCompositor;
    // Removes every connector by name, then adds them back in row order, so the compositor's order
    // matches the rows.
    while (!(side == Output ? compositor->getOutputs() : compositor->getInputs()).empty()) {
        const std::string name =
            (side == Output ? compositor->getOutputs() : compositor->getInputs())[0].name;
        side == Output ? compositor->removeOutput(name.c_str()) : compositor->removeInput(name.c_str());
    }
    for (int i = 0; gui::Widget* row = list->getWidget(i); ++i) {
        auto* value = partOf<gui::Textbox>(row, "value");
        const char* name = value ? value->getText() : "";
        side == Output ? compositor->addOutput(name, nullptr) : compositor->addInput(name, nullptr);
    }
}

// A name another connector of the side has is refused: the compositor would drop the duplicate,
// and its connectors would no longer match the rows and the nodes' connectors by position.
void CompositorEditor::renameConnector(gui::Textbox* box) {
    if (!currentCompositor || !box) return;
    // The side is set by which list holds the text box, and k is the row's position in it.
    const int side = rowIn(box, outputList) ? Output : Input;
    gui::Widget* list = side == Output ? outputList : inputList;
    gui::Widget* row = rowIn(box, list);
    if (!row) return;
    const int k = row->getIndex();
    const char* name = box->getText() ? box->getText() : "";
    const auto& connectors =
        side == Output ? currentCompositor->getOutputs() : currentCompositor->getInputs();
    for (size_t i = 0; i < connectors.size(); ++i)
        if (int(i) != k && connectors[i].name == name) {
            std::printf("Warning: Compositor '%s' already has connector '%s'\n", currentCompositor->getName(),
                        name);
            // Restores the name the connector had at this row.
            box->setText(size_t(k) < connectors.size() ? connectors[size_t(k)].name.c_str() : "");
            return;
        }
    const std::string text = name;
    rebuildConnectors(list, side);
    for (CompositorNode* node : nodesOf(currentCompositor)) {
        // Nodes are updated by position k, the index the rebuild just gave the renamed connector.
        node->setConnector(side, k, text.c_str(), 0);
        if (gui::Widget* widget = node->getConnectorWidget(side, k)) widget->setName(text.c_str());
    }
    refreshTargets();
}

void CompositorEditor::removeRow(gui::Button* remove) {
    for (gui::Widget* list : {inputList, outputList, bufferList, passList}) {
        gui::Widget* row = list ? rowIn(remove, list) : nullptr;
        if (!row) continue;
        // Connector rows also leave the compositor, by name, and every node's connector at the
        // same position.
        if ((list == inputList || list == outputList) && currentCompositor) {
            const int side = list == outputList ? Output : Input;
            const int k = row->getIndex();
            auto* value = partOf<gui::Textbox>(row, "value");
            const char* name = value && value->getText() ? value->getText() : "";
            if (side == Output)
                currentCompositor->removeOutput(name);
            else
                currentCompositor->removeInput(name);
            for (CompositorNode* node : nodesOf(currentCompositor)) node->removeConnector(side, k);
        }
        // Buffer and pass rows are only deleted as widgets here.
        delete row;
        updateItemCount(list);
        refreshTargets();
        return;
    }
}

void CompositorEditor::updateItemCount(gui::Widget* list) {
    if (!list) return;
    // A list with a client of its own grows and shrinks with the rows there.
    if (gui::Widget* client = list->getClient(); client != list) {
        client->updateAutosize();
        // Sizes the list to the bottom of its last row.
        list->setSize(list->getWidth(), client->getRect().bottom());
    }
    showRowCount(list);
}

// ---- New compositors, passes and buffers -------------------------------------------------------------

void CompositorEditor::newCompositor() {
    // Starts with an empty name; the list shows it as "New Compositor".
    auto* compositor = new Compositor("");
    ownCompositors.push_back(compositor);
    addCompositorItem("New Compositor", compositor);
    setCompositor(compositor);
}

void CompositorEditor::showPassTypes() {
    gui::Widget* button = window ? window->findWidget("addpass") : nullptr;
    // Shows the pass type popup below the add button, and only while a compositor is selected.
    if (currentCompositor && passTypes && button) passTypes->popupNextTo(button, gui::Popup::Below);
}

gui::Widget* CompositorEditor::addPassRow(gui::Widget* rowTemplate, lumtar::CompositorPass* pass) {
    gui::Widget* passes = passList;
    gui::Widget* row = rowTemplate && passes && currentCompositor ? rowTemplate->clone() : nullptr;
    if (!row) {
        // Takes the pass over; with no row to show it the pass is deleted.
        delete pass;
        return nullptr;
    }
    if (auto* remove = partOf<gui::Button>(row, "remove"))
        remove->eventPressed = Delegate<void(gui::Button*)>(this, &CompositorEditor::removePassRow);
    row->setVisible(true);
    passes->add(row);
    if (auto* target = partOf<gui::Combobox>(row, "target")) target->shareItems(targetList);
    // The new pass starts with an empty target.
    currentCompositor->addPass("", pass);
    if (passTypes) passTypes->hide();
    return row;
}

void CompositorEditor::removePassRow(gui::Button* remove) {
    gui::Widget* passes = passList;
    // Deleting null does nothing, so a button outside the pass list changes nothing.
    delete rowIn(remove, passes);
}

void CompositorEditor::addBuffer() {
    gui::Widget* list = window ? bufferList : nullptr;
    gui::Widget* row = list && bufferTemplate ? bufferTemplate->clone() : nullptr;
    if (!row) return;
    if (auto* remove = partOf<gui::Button>(row, "remove"))
        remove->eventPressed = Delegate<void(gui::Button*)>(this, &CompositorEditor::removeRow);
    row->setVisible(true);
    list->add(row);
    // A new row adds no buffer to the compositor, so the targets list stays as the buffers are.
    refreshTargets();
}

} // namespace editor
