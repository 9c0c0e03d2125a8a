// What the node editor and the gradient box draw: links as curves in their type's colour under
// the nodes, and a gradient band that a key added by a click leaves as it was.
#include "lumtar/editor/curveboxes.h"
#include "lumtar/editor/nodegraph.h"

#include "lumtar/gui/root.h"
#include "support/glcontext.h"
#include "support/guicanvas.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumtar::test;
using gui::Point;

namespace {

uint32_t channelDistance(uint32_t a, uint32_t b) {
    uint32_t most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, uint32_t(std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF))));
    return most;
}

} // namespace

TEST(CurvesDrawing, ALinkIsACurveInItsTypesColourUnderTheNodes) {
    LUMTAR_REQUIRE_GL();
    SkinnedRoot gui(120, 40, true);
    gui.addSkin("node", {Blue});
    auto* editor = new nodegraph::NodeEditor();
    editor->setSize(120, 40);
    gui.root.getRootWidget()->add(editor);
    auto* source = new gui::Widget(4, 4);
    gui.root.addTemplate("connector", source);
    editor->setLinkType(1, 0, 0xFF0000, 1u << 1);
    nodegraph::Node* nodes[2];
    for (int i = 0; i < 2; ++i) {
        nodes[i] = new nodegraph::Node();
        nodes[i]->setSkin(gui.root.getSkin("node"));
        nodes[i]->setSize(20, 20);
        editor->add(nodes[i], i * 90 + 5, 10);
        nodes[i]->setConnectorTemplates(gui.root.getTemplate("connector"), gui.root.getTemplate("connector"));
        nodes[i]->addInput("", 1, false);
        nodes[i]->addOutput("", 1, false);
    }
    ASSERT_TRUE(editor->connect(nodes[0], 0, nodes[1], 0));

    GuiCanvas canvas(120, 40);
    gui.root.draw({120, 40});
    // The curve runs level from x 25 to x 95 at the connectors' middle (row 12): red between the
    // nodes, the nodes blue over its ends.
    int red = 0;
    for (int x = 30; x < 90; ++x) red += canvas.pixel(x, 11) == Red || canvas.pixel(x, 12) == Red;
    EXPECT_EQ(red, 60);
    EXPECT_EQ(canvas.pixel(15, 12), Blue);
    EXPECT_EQ(canvas.pixel(60, 30), GuiCanvas::Background);
}

TEST(CurvesDrawing, AKeyAddedByAClickLeavesTheBandAsItWas) {
    LUMTAR_REQUIRE_GL();
    constexpr int W = 64, H = 10;
    SkinnedRoot gui(W, H, true);
    auto* box = new editor::GradientBox();
    box->setSize(W, H);
    box->editable = true;
    box->gradient.keys = {{0, 0xFF000000}, {1, 0xFFFF8040}};
    gui.root.getRootWidget()->add(box);
    box->updateRange();
    box->rebuildMarkers();

    GuiCanvas canvas(W, H);
    gui.root.draw({W, H});
    const std::vector<uint32_t> before = canvas.read();
    EXPECT_EQ(canvas.pixel(W - 1, 0), 0xFF000000u); // the last key's marker, black on a light key
    gui.root.mouseEvent({20, 2}, 0, 0);
    gui.root.mouseEvent({20, 2}, 1, 0);
    gui.root.mouseEvent({20, 2}, 0, 0);
    ASSERT_EQ(box->gradient.keys.size(), 3u);
    canvas.clear();
    gui.root.draw({W, H});
    const std::vector<uint32_t> after = canvas.read();
    // Above the selection diamond, every column but the markers' shows what it showed.
    for (int y = 0; y < H - 3; ++y)
        for (int x = 1; x < W - 1; ++x) {
            if (x == 20) continue; // the new key's marker
            const size_t i = size_t(y * W + x);
            EXPECT_LE(channelDistance(before[i], after[i]), 3u) << x << "," << y;
        }
    EXPECT_EQ(canvas.pixel(20, 0), 0xFFFFFFFFu); // white on the dark colour there
}
