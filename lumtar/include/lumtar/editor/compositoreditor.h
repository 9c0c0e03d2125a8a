#pragma once
// The compositor editor: the tool that shows the compositor graphs the resources hold (and the
// one the edited scene renders with) as node graphs, one editor::CompositorNode per compositor of
// the graph, and lets the user link compositors, drag new ones in from the list, start new graphs
// and compositors, and edit a compositor's connectors and passes in a details panel.
//
// Every change of the graph's nodes or links is compiled at once into a new chain that replaces
// the scene's, so the change shows in the next frame; a graph that does not compile leaves the
// scene's chain as it was. Each successful compile prints the graph as the "graph" element a
// resource file would hold: that printout is the only record of an edit, the editor writes no
// file.
//
// Graphs. The graph list holds resource graphs, the scene's, and graphs the editor made ("New
// Graph" and every compile). A compile gives the selected item the graph built from the nodes,
// and the graph the item held goes, unless something else still uses it: the resources' graphs
// are never deleted here, and neither is the graph of the chain the scene runs (after a failed
// compile, the chain installed before it); those of the editor are deleted once nothing uses
// them any more.
//
// Main thread only, inside the editor GUI's event dispatch.

#include "lumtar/editor/editorcomponent.h"
#include "lumtar/editor/nodegraph.h"

#include <vector>

namespace gui {
class Button;
class ItemList;
class ListItem;
class Listbox;
class Popup;
class Textbox;
} // namespace gui

namespace lumtar {
class Compositor;
class CompositorGraph;
class CompositorPass;
} // namespace lumtar

namespace editor {

class CompositorNode : public nodegraph::Node {
    LUMTAR_WIDGET_TYPE(CompositorNode, nodegraph::Node, "CompositorNode")

public:
    lumtar::Compositor* compositor = nullptr; // not owned
    int index = 0;                            // in the graph shown or being built
};

class CompositorEditor : public EditorComponent {
public:
    // Data of a graph-list item.
    struct GraphInfo {
        lumtar::CompositorGraph* graph = nullptr;
        std::vector<gui::Point> positions; // of node i in the node editor; empty when not recorded
        bool operator==(const GraphInfo& other) const = default;
    };

    static constexpr int DefaultChainSize = 256;
    static constexpr float MinimumScale = 0.1f, MaximumScale = 10.0f;
    // Automatic layout: columns this far apart, rows this far apart, at most this many columns.
    static constexpr int ColumnWidth = 200, RowHeight = 120, MaxColumns = 49;

    CompositorEditor() = default;
    // Deletes the two shared item lists and the graphs the editor made.
    ~CompositorEditor() override;
    CompositorEditor(const CompositorEditor&) = delete;
    CompositorEditor& operator=(const CompositorEditor&) = delete;

    void initialise() override;
    bool isOpen() const override;
    // Shows the graph of the scene's chain.
    void refresh() override;
    void activate() override;
    void deactivate() override {}

    // ---- Lists ----------------------------------------------------------------------------------

    void populateLists();
    void addCompositorItem(const char* text, lumtar::Compositor* compositor);
    // The item text of a compositor; `fallback` for the output compositor, " " when not listed.
    const char* compositorName(const lumtar::Compositor* compositor, const char* fallback) const;

    // ---- The graph ------------------------------------------------------------------------------

    void showGraph(const GraphInfo& info);
    CompositorNode* createNode(lumtar::Compositor* compositor, int index);
    void autoLayout();
    // A new graph of the nodes, their order and their links; the caller owns it.
    lumtar::CompositorGraph* buildGraph();
    // Installs a chain of the graph in the scene; false, keeping the scene's chain, when it does
    // not compile.
    bool compileGraph(lumtar::CompositorGraph* graph);
    // Prints the graph as a resource file's "graph" element.
    void exportGraph(const lumtar::CompositorGraph* graph);
    void newGraph();
    // Scales the graph box by the wheel, keeping the point under the pointer in place.
    void zoomGraph(gui::Widget* box, int delta);

    // ---- The details of a compositor --------------------------------------------------------------

    void setCompositor(lumtar::Compositor* compositor);
    void refreshTargets();
    // A new connector on the side (0 input, 1 output) named after `name`, made unique.
    void addConnector(const char* name, gui::Widget* list, int side);
    void newCompositor();
    void showPassTypes();
    gui::Widget* addPassRow(gui::Widget* rowTemplate, lumtar::CompositorPass* pass);
    void addBuffer();
    // The count text of a row list.
    static void updateItemCount(gui::Widget* list);

    // ---- State ----------------------------------------------------------------------------------

    gui::Widget* getWindow() const { return window; }
    lumtar::CompositorGraph* getCurrentGraph() const { return currentGraph; }
    lumtar::Compositor* getCurrentCompositor() const { return currentCompositor; }
    gui::Listbox* getGraphList() const { return graphList; }
    gui::Listbox* getCompositorList() const { return compositorList; }
    nodegraph::NodeEditor* getNodeEditor() const { return nodeEditor; }
    const gui::ItemList* getTargetList() const { return targetList; }
    const gui::ItemList* getFormatList() const { return formatList; }

private:
    // Event handlers of the widgets.
    void onGraphChanged(nodegraph::NodeEditor* editor);
    void onGraphSelected(gui::Listbox* list, gui::ListItem& item);
    void onCompositorSelected(gui::Listbox* list, gui::ListItem& item);
    void onNodeListDrag(gui::Widget* list, const gui::Point& point, int buttons);
    void onNodePressed(gui::Button* node);
    void renameConnector(gui::Textbox* box);
    void removeRow(gui::Button* remove);
    void removePassRow(gui::Button* remove);

    // Rows of the details panel.
    void fillConnectorRows(gui::Widget* list, int side);
    gui::Widget* addConnectorRow(gui::Widget* list, const char* name);
    void fillBufferRows();
    void fillPassRow(gui::Widget* row, lumtar::CompositorPass* pass);
    // Every connector of the side named after the rows of its list, in row order.
    void rebuildConnectors(gui::Widget* list, int side);
    // Every node of the compositor shown.
    std::vector<CompositorNode*> nodesOf(const lumtar::Compositor* compositor) const;
    // The graph-list item holding the graph; null when none.
    gui::ListItem* findGraphItem(const lumtar::CompositorGraph* graph) const;
    void selectGraphItem(const lumtar::CompositorGraph* graph);
    // Deletes the graphs the editor made that no item, no shown graph and no installed chain uses.
    void releaseUnusedGraphs();

    gui::Widget* window = nullptr;
    lumtar::CompositorGraph* currentGraph = nullptr;
    lumtar::Compositor* currentCompositor = nullptr;
    gui::Listbox* graphList = nullptr;
    gui::Listbox* compositorList = nullptr;
    nodegraph::NodeEditor* nodeEditor = nullptr;
    gui::Popup* passTypes = nullptr;
    gui::ItemList* targetList = nullptr; // owned
    gui::ItemList* formatList = nullptr; // owned
    gui::Widget* scenePassTemplate = nullptr;
    gui::Widget* clearPassTemplate = nullptr;
    gui::Widget* quadPassTemplate = nullptr;
    gui::Widget* copyPassTemplate = nullptr;
    gui::Widget* bufferTemplate = nullptr;
    gui::Widget* details = nullptr;
    gui::Widget* inputList = nullptr;  // "inputs"
    gui::Widget* outputList = nullptr; // "outputs"
    gui::Widget* bufferList = nullptr;
    gui::Widget* passList = nullptr;

    std::vector<lumtar::CompositorGraph*> ownGraphs;   // made here: "New Graph" and compiles
    std::vector<lumtar::Compositor*> ownCompositors;   // made by "New Node"
    lumtar::CompositorGraph* installedGraph = nullptr; // of the chain this editor installed last
};

} // namespace editor
