// The layout viewer over a small scene: what the tree lists (the listener never), the filter that
// keeps ancestors, collapsed rows across a refresh, picking a mesh in the 3D view, the gizmo after
// the viewer was closed, the visibility box, and the game deleting what the viewer shows.
#include "lumtar/editor/layoutviewer.h"

#include "lumtar/animation/meshshapes.h"
#include "lumtar/editor/gizmo.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/any.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/gui/treeview.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/shader.h"
#include "support/drawtarget.h"
#include "support/editorhost.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using editor::LayoutViewer;
using lumtar::Drawable;
using lumtar::Point;
using lumtar::SceneNode;
using lumtar::vec3;
using lumtar::test::EditorHost;

namespace {

// A box at the centre of the view, in flat red.
constexpr uint32_t Red = 0xff0000ffu, Black = 0x000000ffu;

struct Viewer : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        host = std::make_unique<EditorHost>();
        shader = lumtar::test::buildShader(lumtar::test::flatShaderSource);
        material = lumtar::test::flatMaterial(*shader, lumtar::Colour(1, 0, 0, 1));
        box = lumtar::test::holdMesh(lumtar::MeshShapes::createBox(vec3(2, 2, 2)));

        // SceneRoot: world (house [mesh], garden (Pond)), creature [mesh] (leg)
        SceneNode* root = host->scene.getRoot();
        world = root->createChild("world", vec3());
        house = world->createChild("house", vec3());
        houseMesh = addMesh(house);
        garden = world->createChild("garden", vec3(5, 0, 0));
        garden->createChild("Pond", vec3());
        creature = root->createChild("creature", vec3(-5, 0, 0));
        creatureMesh = addMesh(creature);
        creature->createChild("leg", vec3());

        host->show();
        viewer = host->tool<LayoutViewer>();
        ASSERT_NE(viewer, nullptr);
        open();
    }
    void TearDown() override {
        host.reset();
        for (Drawable* drawable : meshes) delete drawable;
    }

    Drawable* addMesh(SceneNode* node) {
        auto* mesh = new lumtar::DrawableMesh(box.get(), nullptr, material.get());
        node->attachDrawable(mesh);
        meshes.push_back(mesh);
        return mesh;
    }
    // As the toolbar button opens it.
    void open() {
        viewer->getWindow()->setVisible(true);
        viewer->activate();
        viewer->refresh();
    }
    gui::TreeNode* rootRow() const { return viewer->getTree()->getRootNode(); }
    gui::TreeNode* rowOf(const SceneNode* node) const {
        return LayoutViewer::findRow(rootRow(), gui::Any(const_cast<SceneNode*>(node)));
    }

    // The rows as "name" for a node and "*" for a drawable, indented by depth, collapsed rows
    // marked "+" and their children left out.
    static void list(const gui::TreeNode* row, std::string& out) {
        const auto* node = row->getValue(0).cast<SceneNode*>();
        out += std::string(size_t(row->getDepth()), ' ') + (node ? (*node)->getName() : "*");
        out += row->size() && !row->isExpanded() ? "+\n" : "\n";
        if (row->isExpanded())
            for (const gui::TreeNode* child : *row) list(child, out);
    }
    std::string listing() const {
        std::string out;
        list(rootRow(), out);
        return out;
    }

    // The scene drawn through its queues, the pixel at the centre.
    uint32_t centrePixel() {
        lumtar::RenderQueue queue;
        queue.getState().setCamera(&host->camera);
        lumtar::test::DrawTarget target(32, 24);
        host->scene.update();
        host->scene.collect(queue);
        target.begin(queue.getState(), lumtar::Colour(0, 0, 0, 1));
        queue.flush(0, 255, lumtar::RenderQueue::SortNone);
        const lumtar::test::Image image = target.read();
        queue.getState().reset();
        return image.rgba(16, 12);
    }

    std::unique_ptr<EditorHost> host;
    std::unique_ptr<lumtar::Shader> shader;
    std::unique_ptr<lumtar::Material> material;
    lumtar::test::MeshPointer box;
    std::vector<Drawable*> meshes; // the test's; deleted after the scene
    LayoutViewer* viewer = nullptr;
    SceneNode *world = nullptr, *house = nullptr, *garden = nullptr, *creature = nullptr;
    Drawable *houseMesh = nullptr, *creatureMesh = nullptr;
};

} // namespace

TEST_F(Viewer, ListsEveryNodeAndDrawableButTheListenerItKeepsLast) {
    SceneNode* root = host->scene.getRoot();
    // The scene component's debug geometry node came first.
    ASSERT_EQ(root->getChildCount(), 4);
    EXPECT_STREQ(root->getChild(3)->getName(), "Listener");
    EXPECT_EQ(root->getChild(3), viewer->getListener());
    EXPECT_EQ(listing(), "SceneRoot\n"
                         " Debug Geometry\n"
                         " world\n"
                         "  house\n"
                         "   *\n"
                         "  garden\n"
                         "   Pond\n"
                         " creature\n"
                         "  *\n"
                         "  leg\n");

    // A child the game adds to the root shows at the next update; the listener moves behind it.
    root->createChild("late", vec3());
    host->update();
    EXPECT_STREQ(root->getChild(4)->getName(), "Listener");
    EXPECT_EQ(rootRow()->getLastChild()->getValue(0), gui::Any(root->getChild(3)));
}

TEST_F(Viewer, TheFilterKeepsTheAncestorsOfWhatMatchesAndMindsCase) {
    const struct {
        const char* pattern;
        const char* listed;
    } cases[] = {
        {"Pond", "SceneRoot\n world\n  garden\n   Pond\n"},
        {"pond", "SceneRoot\n"},
        {"Mesh", "SceneRoot\n world\n  house\n   *\n creature\n  *\n"},
        {"e", "SceneRoot\n Debug Geometry\n world\n  house\n   *\n  garden\n creature\n  *\n  leg\n"},
    };
    auto* filter = viewer->getWindow()->findWidget<gui::Textbox>("filter");
    auto* clear = viewer->getWindow()->findWidget<gui::Button>("clearfilter");
    ASSERT_NE(filter, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        filter->setText(c.pattern);
        viewer->refresh();
        EXPECT_EQ(listing(), c.listed);
        EXPECT_TRUE(clear->isEnabled());
    }
    host->click(EditorHost::centreOf(clear));
    EXPECT_STREQ(filter->getText(), "");
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(
        listing(),
        "SceneRoot\n Debug Geometry\n world\n  house\n   *\n  garden\n   Pond\n creature\n  *\n  leg\n");
}

TEST_F(Viewer, CollapsedRowsStayCollapsedAcrossARefreshAndNewRowsComeUpExpanded) {
    rowOf(world)->expand(false);
    SceneNode* added = host->scene.getRoot()->createChild("added", vec3());
    added->createChild("inside", vec3());
    host->update(); // the root has one child more: the tree is rebuilt
    EXPECT_EQ(listing(), "SceneRoot\n"
                         " Debug Geometry\n"
                         " world+\n"
                         " creature\n"
                         "  *\n"
                         "  leg\n"
                         " added\n"
                         "  inside\n");
}

TEST_F(Viewer, ClickingAMeshSelectsItsDrawableRowWithTheNodesAndTheDrawablesDetails) {
    host->click(Point(EditorHost::Width / 2, EditorHost::Height / 2));
    EXPECT_EQ(viewer->getSelectedNode(), house);
    EXPECT_EQ(viewer->getSelectedDrawable(), houseMesh);
    gui::TreeNode* selected = viewer->getTree()->getSelectedNode();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->getValue(0), gui::Any(houseMesh));
    for (const char* group : {"Transform", "Mesh", "Material"})
        EXPECT_NE(viewer->getDetails()->findWidget(group), nullptr) << group;
    ASSERT_NE(viewer->getGizmo(), nullptr);
    EXPECT_EQ(viewer->getGizmo()->getPosition(), house->getPosition());

    // A click on empty space keeps the selection.
    host->click(Point(EditorHost::Width - 40, EditorHost::Height - 40));
    EXPECT_EQ(viewer->getSelectedDrawable(), houseMesh);
}

// A quick click on a window's close button over the mesh is the window's: the window is gone by
// the time the viewer is asked, and still the viewer does not pick what was behind it.
TEST_F(Viewer, AQuickClickThatClosesAWindowOverAMeshPicksNothing) {
    const Point centre(EditorHost::Width / 2, EditorHost::Height / 2);
    auto* close = new gui::Button("x");
    close->eventPressed = [](gui::Button* button) { button->setVisible(false); };
    host->gui().getRootWidget()->add(close, centre.x - 10, centre.y - 10);
    close->setSize(20, 20);
    host->quickClick(centre);
    EXPECT_FALSE(close->isVisible());
    EXPECT_EQ(viewer->getSelectedNode(), nullptr);
    EXPECT_TRUE(host->state.inputTaken & lumtar::GameState::MouseTaken);
    EXPECT_EQ(host->state.getPressesTaken(0), lumtar::Input::LeftButton);

    host->quickClick(centre); // with the window gone the mesh is there to pick
    EXPECT_EQ(viewer->getSelectedNode(), house);
}

TEST_F(Viewer, AfterDeactivateTheGizmoComesBackInMoveModeAndGlobalSpace) {
    viewer->selectNode(garden);
    ASSERT_NE(viewer->getGizmo(), nullptr);
    gui::Widget* panel = viewer->getDetails()->findWidget("gizmo");
    ASSERT_NE(panel, nullptr);
    host->click(EditorHost::centreOf(panel->findWidget("rotate")));
    host->click(EditorHost::centreOf(panel->findWidget("local")));
    EXPECT_EQ(viewer->getGizmo()->getMode(), editor::Gizmo::Rotate);
    EXPECT_TRUE(viewer->getGizmo()->isLocal());

    viewer->deactivate();
    EXPECT_EQ(viewer->getGizmo(), nullptr);
    EXPECT_EQ(host->scene.getRoot()->getDrawableCount(), 0);
    open();
    viewer->selectNode(garden);
    ASSERT_NE(viewer->getGizmo(), nullptr);
    EXPECT_EQ(viewer->getGizmo()->getMode(), editor::Gizmo::Move);
    EXPECT_EQ(viewer->getGizmoSpace(), LayoutViewer::GlobalSpace);
    EXPECT_FALSE(viewer->getGizmo()->isLocal());
    panel = viewer->getDetails()->findWidget("gizmo");
    for (const char* name : {"move", "rotate", "scale", "global", "parent", "local"})
        EXPECT_EQ(panel->findWidget(name)->isSelected(),
                  std::string(name) == "move" || std::string(name) == "global")
            << name;
}

TEST_F(Viewer, UntickingANodeHidesItsSubtree) {
    EXPECT_EQ(centrePixel(), Red);
    gui::TreeNode* row = rowOf(world);
    viewer->getTree()->layout();
    ASSERT_NE(row->getRowWidget(), nullptr);
    auto* box = cast<gui::Checkbox>(row->getRowWidget()->getWidget(2));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isSelected());
    host->click(EditorHost::centreOf(box));
    EXPECT_FALSE(world->isVisible());
    EXPECT_EQ(centrePixel(), Black);
    // Drawable rows have no box.
    viewer->getTree()->layout();
    gui::TreeNode* meshRow = LayoutViewer::findRow(rootRow(), gui::Any(houseMesh));
    ASSERT_NE(meshRow->getRowWidget(), nullptr);
    EXPECT_FALSE(meshRow->getRowWidget()->getWidget(2)->isVisible());
}

TEST_F(Viewer, TheGameDeletingWhatIsSelectedLeavesNothingBehind) {
    const struct {
        const char* name;
        bool wholeNode; // else only the node's drawables go
    } cases[] = {{"the node", true}, {"its drawables", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneNode* doomed = host->scene.getRoot()->createChild("doomed", vec3());
        Drawable* doomedMesh = new lumtar::DrawableMesh(box.get(), nullptr, material.get());
        doomed->attachDrawable(doomedMesh);
        SceneNode* child = doomed->createChild("child", vec3());
        host->update();
        viewer->selectNode(child);
        ASSERT_EQ(viewer->getSelectedNode(), child);
        ASSERT_NE(viewer->getGizmo(), nullptr);
        if (c.wholeNode) {
            doomed->deleteDrawables(true);
            delete doomed;
        } else {
            viewer->selectNode(doomed);
            ASSERT_NE(viewer->getSelectedDrawable(), nullptr);
            doomed->deleteDrawables(false);
        }
        EXPECT_EQ(viewer->getSelectedNode(), nullptr);
        EXPECT_EQ(viewer->getSelectedDrawable(), nullptr);
        EXPECT_EQ(viewer->getGizmo(), nullptr);
        // The rows went with what they showed (compared by address only).
        EXPECT_EQ(LayoutViewer::findRow(rootRow(), gui::Any(doomedMesh)), nullptr);
        EXPECT_EQ(LayoutViewer::findRow(rootRow(), gui::Any(child)) == nullptr, c.wholeNode);
        host->moveTo(Point(600, 300));
        host->editor->draw();
        if (!c.wholeNode) delete doomed;
        host->update();
    }
}
