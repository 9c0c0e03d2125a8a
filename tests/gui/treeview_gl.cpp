// Tree views drawn on a real context: connector lines in the lines colour, each row's text in
// the skin's font indented by its depth, and nothing at all (children included) while a view that
// hides its root has no rows. The fixed font's glyphs are white bars 7 wide and 16 high, 8 apart.
#include "lumtar/core/gl.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/treeview.h"

#include "support/glcontext.h"
#include "support/guicanvas.h"
#include "support/guitree.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumtar;
using namespace lumtar::test;
using gui::TreeNode;

TEST(TreeViewDrawing, LinesAndTextRows) {
    LUMTAR_REQUIRE_GL();
    SkinnedRoot gui(64, 48, true);
    GuiCanvas canvas(64, 48);

    // Rows of 16, indent 20, no expand template (the lines start 3 pixels in, at mid-row):
    // "root", "a" and "b" below it.
    auto* view = new gui::TreeView();
    view->setSkin(gui.addSkin("clear", {0x00000000}));
    gui.root.getRootWidget()->add(view);
    view->initialise(&gui.root, gui::PropertyMap());
    view->setSize(64, 48);
    view->setLinesColour(Red);
    TreeNode* root = view->getRootNode();
    root->insert(new TreeNode("a"));
    root->insert(new TreeNode("b"));
    root->expand(true);
    ASSERT_EQ(view->getRowHeight(), 16);

    canvas.clear();
    gui.root.draw({64, 48});
    const Legend legend{{White, 'W'}, {Red, 'R'}};
    // Each row: its line from the depth's indent, its text one indent further.
    EXPECT_PICTURE(canvas, gui::Rect(0, 8, 64, 1), legend,
                   "...RRRRRRRRRRRRRRRRRWWWWWWW.WWWWWWW.WWWWWWW.WWWWWWW.............\n");
    EXPECT_PICTURE(canvas, gui::Rect(0, 40, 64, 1), legend,
                   ".......................RRRRRRRRRRRRRRRRRWWWWWWW.................\n");
    // The connector from below the root's row down to the last child's line.
    std::string column = std::string(16, 'W') + std::string(25, 'R') + std::string(7, '.');
    std::string expected;
    for (char c : column) expected += std::string(1, c) + "\n";
    EXPECT_PICTURE(canvas, gui::Rect(23, 0, 1, 48), legend, expected);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TreeViewDrawing, AHiddenRootWithoutChildrenDrawsNothing) {
    LUMTAR_REQUIRE_GL();
    SkinnedRoot gui(32, 32, true);
    GuiCanvas canvas(32, 32);
    auto* view = new gui::TreeView();
    view->setSkin(gui.addSkin("clear", {0x00000000}));
    gui.root.getRootWidget()->add(view);
    view->initialise(&gui.root, gui::PropertyMap());
    view->setSize(32, 32);
    view->setShowRoot(false);
    gui::Widget* child = addChild(view, "child", {0, 24, 32, 8});
    child->setSkin(gui.root.getSkin("default"));

    const std::string blank(32, '.');
    canvas.clear();
    gui.root.draw({32, 32});
    EXPECT_PICTURE(canvas, gui::Rect(0, 28, 32, 1), primaries, blank + "\n");

    view->getRootNode()->insert(new TreeNode("x"));
    canvas.clear();
    gui.root.draw({32, 32});
    EXPECT_PICTURE(canvas, gui::Rect(0, 28, 32, 1), primaries, std::string(32, 'W') + "\n");
}
