// One frame of a node graph: 200 captioned nodes with an input and an output connector each and
// 500 links between them, drawn by the node editor widget through the GUI root and its renderer,
// against Dear ImGui 1.86 with its OpenGL 3 back end drawing the same boxes, captions, connectors
// and the same cubic curves of 32 points (ImDrawList::AddBezierCubic) in a 1280 x 720 window.
// Each iteration builds the frame, submits it to GL and waits for GL to finish. The curves are
// recomputed every frame on both sides.

#include "guipeer.h"
#include "lumtar/editor/nodegraph.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Width = 1280, Height = 720, FontSize = 16;
constexpr int Nodes = 200, Links = 500, Columns = 20;
constexpr int NodeWidth = 56, NodeHeight = 40, Connector = 8;

gui::Point nodePosition(int i) { return {i % Columns * 64 + 4, i / Columns * 72 + 8}; }
// Link k runs from the output of node k % Nodes to the input of another node; no two links join
// the same pair.
int linkSource(int k) { return k % Nodes; }
int linkTarget(int k) {
    const int target = (k * 7 + 13 + k / Nodes * 31) % Nodes;
    return target == linkSource(k) ? (target + 1) % Nodes : target;
}

void LumtarNodeGraph(benchmark::State& state) {
    ensureContext(Width, Height);
    nodegraph::registerWidgets();
    gui::Root root(Width, Height);
    gui::Renderer* renderer = root.getRenderer();
    gui::Skin* skin = addDefaultSkin(root, FontSize);
    skin->align = gui::Skin::AlignCentre | gui::Skin::AlignBottom; // the caption clear of the connectors
    auto* connector = new gui::Widget(Connector, Connector);
    connector->setSkin(skin);
    root.addTemplate("connector", connector);

    auto* editor = new nodegraph::NodeEditor();
    editor->setSize(Width, Height);
    root.getRootWidget()->add(editor);
    std::vector<nodegraph::Node*> nodes;
    char text[16];
    for (int i = 0; i < Nodes; ++i) {
        auto* node = new nodegraph::Node();
        std::snprintf(text, sizeof text, "N%d", i);
        node->setCaption(text);
        node->setSkin(skin);
        node->setSize(NodeWidth, NodeHeight);
        editor->add(node, nodePosition(i).x, nodePosition(i).y);
        node->setConnectorTemplates(root.getTemplate("connector"), root.getTemplate("connector"));
        node->addInput("", 0, false);
        node->addOutput("", 0, false);
        nodes.push_back(node);
    }
    for (int k = 0; k < Links; ++k)
        editor->connect(nodes[size_t(linkSource(k))], 0, nodes[size_t(linkTarget(k))], 0);

    for (auto _ : state) {
        root.draw({Width, Height});
        lumtar::glFinish();
    }
    int batches = 0;
    for (const gui::Renderer::GLBatch& batch : renderer->getGLBatches()) batches += batch.indexCount > 0;
    state.counters["draw_calls"] = batches;
}
BENCHMARK(LumtarNodeGraph)->Unit(benchmark::kMicrosecond);

void ImGuiNodeGraph(benchmark::State& state) {
    if (!startImGui(state, Width, Height, FontSize)) return;
    // Attachment points as the node editor has them: the middle of the input's left edge and of
    // the output's right edge, the output standing at the node's right side.
    auto inputPoint = [](int i) { return gui::Point{nodePosition(i).x, nodePosition(i).y + Connector / 2}; };
    auto outputPoint = [](int i) {
        return gui::Point{nodePosition(i).x + NodeWidth, nodePosition(i).y + Connector / 2};
    };
    char text[16];
    ImDrawData* data = nullptr;
    for (auto _ : state) {
        beginImGuiScreen("graph");
        ImDrawList* list = ImGui::GetWindowDrawList();
        for (int k = 0; k < Links; ++k) {
            gui::Point c[4];
            nodegraph::NodeEditor::curveBetween(outputPoint(linkSource(k)), inputPoint(linkTarget(k)), c);
            list->AddBezierCubic(ImVec2(float(c[0].x), float(c[0].y)), ImVec2(float(c[1].x), float(c[1].y)),
                                 ImVec2(float(c[2].x), float(c[2].y)), ImVec2(float(c[3].x), float(c[3].y)),
                                 IM_COL32_WHITE, 1.0f, 31);
        }
        for (int i = 0; i < Nodes; ++i) {
            const gui::Point p = nodePosition(i);
            list->AddRectFilled(ImVec2(float(p.x), float(p.y)),
                                ImVec2(float(p.x + NodeWidth), float(p.y + NodeHeight)),
                                IM_COL32(48, 48, 48, 255));
            list->AddRect(ImVec2(float(p.x), float(p.y)),
                          ImVec2(float(p.x + NodeWidth), float(p.y + NodeHeight)),
                          IM_COL32(128, 128, 128, 255));
            std::snprintf(text, sizeof text, "N%d", i);
            list->AddText(ImVec2(float(p.x + 16), float(p.y + 22)), IM_COL32_WHITE, text);
            list->AddRectFilled(ImVec2(float(p.x), float(p.y)),
                                ImVec2(float(p.x + Connector), float(p.y + Connector)),
                                IM_COL32(128, 128, 128, 255));
            list->AddRectFilled(ImVec2(float(p.x + NodeWidth - Connector), float(p.y)),
                                ImVec2(float(p.x + NodeWidth), float(p.y + Connector)),
                                IM_COL32(128, 128, 128, 255));
        }
        data = endImGuiScreen();
    }
    const int commands = stopImGui(data);
    state.counters["draw_calls"] = commands;
}
BENCHMARK(ImGuiNodeGraph)->Unit(benchmark::kMicrosecond);

} // namespace
