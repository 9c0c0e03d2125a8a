// Tree views: row counts as nodes are inserted, removed, expanded and deleted; the rows laid out;
// the mouse on expand buttons and rows; scrolling a node into view; row widgets from a template
// and what their controls write back; and nodes that must not dangle.
#include "lumtar/gui/button.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scrollbar.h"
#include "lumtar/gui/treeview.h"

#include "support/guitext.h"
#include "support/mousescript.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::TreeNode;
using gui::TreeView;
using gui::Widget;

namespace {

// Rows of the fixed font's 16 pixels in a 200-high client, a 2,4 8x8 expand button, indent 20.
const char* const templates = R"(
    <template name="vbar" class="Scrollbar" rect="0 0 16 200">
      <widget name="_block" rect="0 0 16 16"/>
    </template>
    <template name="tree" class="TreeView" rect="0 0 200 200">
      <widget name="_client" rect="0 0 184 200" anchor="lrtb"/>
      <widget template="vbar" name="_scroll" rect="184 0 16 200" anchor="rtb"/>
      <widget name="_expand" rect="2 4 8 8"/>
    </template>
    <template name="itemtree" class="TreeView" rect="0 0 200 200">
      <widget name="_client" rect="0 0 184 200" anchor="lrtb"/>
      <widget template="vbar" name="_scroll" rect="184 0 16 200" anchor="rtb"/>
      <widget name="_item" rect="0 0 150 20" anchor="lr">
        <widget class="Label" name="_0" rect="0 0 100 20"/>
        <widget class="Checkbox" name="_1" rect="100 0 20 20"/>
      </widget>
    </template>)";

struct Trees : ::testing::Test {
    void SetUp() override { ASSERT_EQ(readGui(gui.root, templates).messages, ""); }

    TreeView* make(const char* attributes = "", const char* templateName = "tree") {
        const GuiText read = readGui(gui.root, std::string(R"(<widget name="view" template=")") +
                                                   templateName + "\" " + attributes + "/>");
        EXPECT_EQ(read.messages, "");
        return cast<TreeView>(read.widget);
    }

    // The texts of the rows in view, after a layout.
    static std::string rows(TreeView* view) {
        view->layout();
        std::string texts;
        for (const auto& row : view->getVisibleRows())
            texts +=
                std::string(texts.empty() ? "" : " ") + (row.first->getText(0) ? row.first->getText(0) : "?");
        return texts;
    }

    // Children named after their parent with a digit added, count of them.
    static void grow(TreeNode* node, int count) {
        for (int i = 0; i < count; ++i)
            node->insert(new TreeNode((std::string(node->getText(0)) + char('1' + i)).c_str()));
    }

    // An open root with three collapsed children of one child each, its events watched.
    TreeView* makeFamily() {
        TreeView* view = make();
        if (!view) return nullptr;
        grow(view->getRootNode(), 3);
        for (TreeNode* child : *view->getRootNode()) grow(child, 1);
        view->getRootNode()->expand(true);
        watch(view);
        return view;
    }

    void watch(TreeView* view) {
        auto name = [](TreeNode* node) { return std::string(node ? node->getText(0) : "null"); };
        view->eventSelected = [=, this](TreeView*, TreeNode* node) {
            events.push_back("selected " + name(node));
        };
        view->eventExpanded = [=, this](TreeView*, TreeNode* node) {
            events.push_back("expanded " + name(node));
        };
        view->eventCollapsed = [=, this](TreeView*, TreeNode* node) {
            events.push_back("collapsed " + name(node));
        };
        view->eventNodePressed = [=, this](TreeView*, TreeNode* node, int buttons) {
            events.push_back("pressed " + name(node) + " " + std::to_string(buttons));
        };
    }

    SkinnedRoot gui{400, 300};
    std::vector<std::string> events;
};

} // namespace

TEST_F(Trees, RowsFollowExpandingAndInserting) {
    TreeView* view = make();
    ASSERT_NE(view, nullptr);
    TreeNode* root = view->getRootNode();
    EXPECT_EQ(rows(view), "root");
    grow(root, 2);
    EXPECT_EQ(rows(view), "root"); // a collapsed node shows no children
    grow(root->getChild(0), 2);

    const struct {
        const char* what;
        void (*step)(TreeNode* root);
        const char* rows;
        int rootRows;
    } steps[] = {
        {"expand the root", [](TreeNode* r) { r->expand(true); }, "root root1 root2", 3},
        {"expand a child", [](TreeNode* r) { r->getChild(0)->expand(true); },
         "root root1 root11 root12 root2", 5},
        {"collapse the root", [](TreeNode* r) { r->expand(false); }, "root", 1},
        {"expand it again: the child stays open", [](TreeNode* r) { r->expand(true); },
         "root root1 root11 root12 root2", 5},
        {"insert under a collapsed node", [](TreeNode* r) { r->getChild(1)->insert(new TreeNode("root21")); },
         "root root1 root11 root12 root2", 5},
        {"insert under an open one", [](TreeNode* r) { r->getChild(0)->insert(0, new TreeNode("root10")); },
         "root root1 root10 root11 root12 root2", 6},
        {"remove and delete an open subtree", [](TreeNode* r) { delete r->remove(0u); }, "root root2", 2},
        {"delete a node without removing it", [](TreeNode* r) { delete r->getChild(0)->getChild(0); },
         "root root2", 2},
        {"the last child gone collapses", [](TreeNode* r) { delete r->getChild(0); }, "root", 1},
    };
    for (const auto& s : steps) {
        s.step(root);
        EXPECT_EQ(rows(view), s.rows) << s.what;
        EXPECT_EQ(root->getRowCount(), s.rootRows) << s.what;
    }
    EXPECT_FALSE(root->isExpanded());
    EXPECT_EQ(root->size(), 0u);
}

TEST_F(Trees, AHiddenRootShowsOnlyItsChildren) {
    TreeView* view = make(R"(hideroot="1")");
    ASSERT_NE(view, nullptr);
    TreeNode* root = view->getRootNode();
    EXPECT_EQ(rows(view), "");
    EXPECT_EQ(root->getRowCount(), 0);
    grow(root, 2);
    EXPECT_EQ(rows(view), "root1 root2");
    EXPECT_EQ(root->getRowCount(), 2);
    root->clear();
    EXPECT_EQ(rows(view), "");
    EXPECT_TRUE(root->isExpanded());

    // Shown again, the root counts its own row.
    grow(root, 3);
    view->setShowRoot(true);
    EXPECT_EQ(rows(view), "root root1 root2 root3");
    EXPECT_EQ(root->getRowCount(), 4);
    view->setShowRoot(false);
    EXPECT_EQ(root->getRowCount(), 3);
}

TEST_F(Trees, NodesThatWouldDangleAreRefusedOrUnlinked) {
    TreeView* view = make();
    ASSERT_NE(view, nullptr);
    TreeNode* root = view->getRootNode();
    TreeNode* a = root->insert(new TreeNode("a"));
    TreeNode* b = a->insert(new TreeNode("b"));
    TreeNode* c = b->insert(new TreeNode("c"));
    EXPECT_EQ(c->insert(a), nullptr); // under its own descendant
    EXPECT_EQ(a->insert(a), nullptr);
    EXPECT_EQ(c->insert(root), nullptr); // the view's root
    EXPECT_EQ(a->getParent(), root);
    EXPECT_EQ(c->getDepth(), 3);

    // Moving a subtree: depths follow and the old parent lets go.
    root->insert(c);
    EXPECT_EQ(c->getDepth(), 1);
    EXPECT_EQ(b->size(), 0u);

    // A selected node deleted while in the tree clears the selection and leaves its parent.
    root->expandAll();
    b->select();
    EXPECT_EQ(view->getSelectedNode(), b);
    delete a;
    EXPECT_EQ(view->getSelectedNode(), nullptr);
    EXPECT_EQ(root->size(), 1u);
    EXPECT_EQ(rows(view), "root c");

    // A detached subtree belongs to no view: selecting in it changes nothing.
    TreeNode* loose = root->remove(c);
    ASSERT_EQ(loose, c);
    c->select();
    EXPECT_EQ(view->getSelectedNode(), nullptr);
    delete c;
}

TEST_F(Trees, ThePressOnARow) {
    TreeView* view = makeFamily();
    ASSERT_NE(view, nullptr);
    // Rows of 16: root, root1, root2, root3; a child's expand button at x 22 to 29.
    const struct {
        const char* what;
        Point point;
        int buttons;
        std::vector<std::string> events;
        const char* selected;
        const char* rows;
    } steps[] = {
        {"expand button", {25, 24}, 1, {"expanded root1"}, nullptr, "root root1 root11 root2 root3"},
        {"right of it",
         {60, 24},
         1,
         {"selected root1", "pressed root1 1"},
         "root1",
         "root root1 root11 root2 root3"},
        {"again on the selected row", {60, 24}, 1, {"pressed root1 1"}, "root1", nullptr},
        {"right button", {60, 40}, 4, {"pressed root11 4"}, "root1", nullptr},
        {"left of the indentation", {15, 40}, 1, {"pressed root11 1"}, "root1", nullptr},
        {"empty space", {60, 150}, 1, {"selected null"}, nullptr, nullptr},
        {"empty space without a selection", {60, 150}, 1, {}, nullptr, nullptr},
        {"expand button again", {25, 24}, 1, {"collapsed root1"}, nullptr, "root root1 root2 root3"},
    };
    for (const auto& s : steps) {
        events.clear();
        dragMouse(gui.root, {s.point}, s.buttons);
        EXPECT_EQ(events, s.events) << s.what;
        TreeNode* selected = view->getSelectedNode();
        EXPECT_STREQ(selected ? selected->getText(0) : nullptr, s.selected) << s.what;
        if (s.rows) {
            EXPECT_EQ(rows(view), s.rows) << s.what;
        }
    }
}

// A handler may change the tree under a press, its own node included: the press goes on with the
// node only while the node is still in the view.
TEST_F(Trees, HandlersThatChangeTheTreeDuringAPress) {
    std::unique_ptr<TreeNode> taken;
    const struct {
        const char* what;
        bool onExpand; // the change is made by eventExpanded, else by eventSelected
        Point point;
        std::function<void(TreeView*, TreeNode*)> change;
        std::vector<std::string> events;
        const char* selected;
        const char* rows;
    } cases[] = {
        {"the selection clears the tree",
         false,
         {60, 40},
         [](TreeView* view, TreeNode*) { view->getRootNode()->clear(); },
         {"selected root2"},
         nullptr,
         "root"},
        {"the selection replaces the root",
         false,
         {60, 40},
         [](TreeView* view, TreeNode*) { view->setRootNode(new TreeNode("new")); },
         {"selected root2"},
         nullptr,
         "new"},
        {"the selection deletes its node",
         false,
         {60, 40},
         [](TreeView*, TreeNode* node) { delete node; },
         {"selected root2"},
         nullptr,
         "root root1 root3"},
        {"the selection takes its node out",
         false,
         {60, 40},
         [&taken](TreeView*, TreeNode* node) { taken.reset(node->removeFromParent()); },
         {"selected root2"},
         nullptr,
         "root root1 root3"},
        {"the selection adds a node elsewhere",
         false,
         {60, 40},
         [](TreeView* view, TreeNode*) { view->getRootNode()->insert(new TreeNode("root4")); },
         {"selected root2", "pressed root2 1"},
         "root2",
         "root root1 root2 root3 root4"},
        {"the expansion rebuilds the tree",
         true,
         {25, 24},
         [](TreeView* view, TreeNode*) {
             view->getRootNode()->clear();
             grow(view->getRootNode(), 2);
         },
         {"expanded root1"},
         nullptr,
         "root"},
    };
    for (const auto& c : cases) {
        TreeView* view = makeFamily();
        ASSERT_NE(view, nullptr);
        auto& event = c.onExpand ? view->eventExpanded : view->eventSelected;
        const char* verb = c.onExpand ? "expanded " : "selected ";
        event = [&, verb](TreeView* tree, TreeNode* node) {
            events.push_back(verb + std::string(node->getText(0)));
            c.change(tree, node);
        };
        events.clear();
        dragMouse(gui.root, {c.point});
        EXPECT_EQ(events, c.events) << c.what;
        TreeNode* selected = view->getSelectedNode();
        EXPECT_STREQ(selected ? selected->getText(0) : nullptr, c.selected) << c.what;
        EXPECT_EQ(rows(view), c.rows) << c.what;
        delete view;
    }
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(taken->isSelected());
    EXPECT_EQ(taken->getTree(), nullptr);
}

// Rows are found by integer division: a point less than a row above the first is in it.
TEST_F(Trees, TheNodeAtAPoint) {
    TreeView* view = makeFamily();
    ASSERT_NE(view, nullptr);
    const struct {
        int y;
        const char* node;
    } cases[] = {{0, "root"}, {-1, "root"}, {-15, "root"}, {-16, nullptr}, {63, "root3"}, {64, nullptr}};
    for (const auto& c : cases) {
        const TreeNode* node = view->getNodeAt({60, c.y});
        EXPECT_STREQ(node ? node->getText(0) : nullptr, c.node) << c.y;
    }
}

TEST_F(Trees, DraggingFromAnExpandButtonExpandsTheOnesPassed) {
    TreeView* view = makeFamily();
    ASSERT_NE(view, nullptr);
    // Each expansion pushes the next sibling one row further down.
    dragMouse(gui.root, {{25, 24}, {25, 56}, {25, 88}});
    EXPECT_EQ(events, (std::vector<std::string>{"expanded root1", "expanded root2", "expanded root3"}));
    EXPECT_EQ(rows(view), "root root1 root11 root2 root21 root3 root31");
    // The release ended the drag: a move with the button held elsewhere changes nothing.
    events.clear();
    gui.root.mouseEvent({25, 24}, 0, 0);
    view->onMouseMove({25, 24}, {25, 40}, 1);
    EXPECT_EQ(events, std::vector<std::string>{});

    // A collapse drag collapses.
    dragMouse(gui.root, {{25, 24}, {25, 40}, {25, 56}});
    EXPECT_EQ(events, (std::vector<std::string>{"collapsed root1", "collapsed root2", "collapsed root3"}));
}

// 100 rows of 20 in a client 200 high.
TEST_F(Trees, EnsureVisibleScrollsTheRowIntoView) {
    TreeView* view = make(R"(hideroot="1")", "itemtree");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->getRowHeight(), 20);
    TreeNode* root = view->getRootNode();
    for (int i = 0; i < 100; ++i) root->insert(new TreeNode(("row" + std::to_string(i)).c_str()));
    view->layout();
    gui::Scrollbar* bar = view->getScrollbar();
    EXPECT_EQ(bar->getRange(), (std::pair<int, int>{0, 1800}));

    const struct { int row, value; } cases[] = {{50, 820}, {45, 820}, {40, 800}, {99, 1800}, {0, 0}};
    for (const auto& c : cases) {
        view->ensureVisible(root->getChild(unsigned(c.row)));
        EXPECT_EQ(bar->getValue(), c.value) << c.row;
    }
    // Rows are reused: no more row widgets than the rows in view.
    bar->setValue(1000);
    view->layout();
    EXPECT_EQ(view->getVisibleRows().size(), 11u);
    EXPECT_EQ(view->getVisibleRows().front().first, root->getChild(50));
    EXPECT_LE(view->getClient()->getChildren().size(), 12u);

    // The wheel scrolls by the bar's step.
    view->onMouseWheel(-2);
    EXPECT_EQ(bar->getValue(), 1032);
    EXPECT_TRUE(view->isDirty());
}

TEST_F(Trees, RowWidgetsShowAndWriteBackValues) {
    TreeView* view = make("", "itemtree");
    ASSERT_NE(view, nullptr);
    TreeNode* root = view->getRootNode();
    TreeNode* a = root->insert(new TreeNode("a"));
    a->setValue(1, gui::Any(true));
    root->expand(true);
    view->layout();
    ASSERT_NE(a->getRowWidget(), nullptr);
    auto* caption = a->getRowWidget()->getTemplateWidget<gui::Label>("_0");
    auto* tick = a->getRowWidget()->getTemplateWidget<gui::Checkbox>("_1");
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(tick, nullptr);
    EXPECT_STREQ(caption->getCaption(), "a");
    EXPECT_TRUE(tick->isSelected());
    EXPECT_EQ(a->getRowWidget()->getPosition(), Point(40, 20)); // indent x (depth + 1), row 1

    std::vector<std::string> edited;
    view->eventNodeEdited = [&](TreeView*, TreeNode* node, Widget* control) {
        edited.push_back(std::string(node->getText(0) ? node->getText(0) : "?") + " " + control->getName());
    };
    const gui::Rect box = tick->getAbsoluteRect();
    dragMouse(gui.root, {{box.x + 5, box.y + 5}});
    EXPECT_EQ(edited, std::vector<std::string>{"a _1"});
    EXPECT_FALSE(a->getValue(1).getValue(true));

    // Written from code the same way; while eventUpdateNode fills the rows nothing is stored.
    view->setNodeValue(caption, 5);
    EXPECT_EQ(a->getValue(0).getValue(0), 5);
    view->eventUpdateNode = [](TreeNode*, Widget*) {};
    view->setNodeValue(caption, 6);
    EXPECT_EQ(a->getValue(0).getValue(0), 5);
    EXPECT_EQ(edited, (std::vector<std::string>{"a _1", "? _0", "? _0"}));

    // A node whose row widget goes with it leaves no binding behind.
    delete a;
    view->layout();
    EXPECT_EQ(rows(view), "root");
}

TEST_F(Trees, ValuesShownInWidgets) {
    gui::Label label;
    gui::setWidgetValue(&label, gui::Any("text"));
    EXPECT_STREQ(label.getCaption(), "text");
    gui::setWidgetValue(&label, gui::Any(5));
    EXPECT_STREQ(label.getCaption(), "");
    gui::setWidgetValue(&label, gui::Any("kept"));
    gui::setWidgetValue(&label, gui::Any());
    EXPECT_STREQ(label.getCaption(), "kept");
    gui::Checkbox box;
    gui::setWidgetValue(&box, gui::Any(true));
    EXPECT_TRUE(box.isSelected());
    gui::setWidgetValue(&box, gui::Any(1));
    EXPECT_FALSE(box.isSelected());
}

TEST_F(Trees, TheLinesColourIsReadAsHex) {
    const struct {
        const char* lines;
        uint32_t colour;
    } cases[] = {{"#ff0000", 0xFFFF0000}, {"ff0000", 0xFF808080}, {"#12345678", 0xFF345678}};
    for (const auto& c : cases) {
        TreeView* view = make((std::string("lines=\"") + c.lines + "\"").c_str());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getLinesColour(), c.colour) << c.lines;
        delete view;
    }
}

// Without a font there is no text to measure the rows by: they are one pixel, not zero.
TEST_F(Trees, WithoutAFontRowsStillHaveAHeight) {
    TreeView view;
    view.setSize(100, 10);
    view.initialise(&gui.root, gui::PropertyMap());
    EXPECT_EQ(view.getRowHeight(), 1);
    grow(view.getRootNode(), 20);
    view.getRootNode()->expand(true);
    view.layout();
    EXPECT_EQ(view.getVisibleRows().size(), 11u); // rows 0 to 10 of a view 10 high
    EXPECT_EQ(view.getNodeAt({50, 3}), view.getRootNode()->getChild(2));
    EXPECT_EQ(view.getNodeAt({50, 30}), nullptr);
}
