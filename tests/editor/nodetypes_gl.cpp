// The layout viewer's node and drawable describers on the editor's GUI: the registries, the rows
// that describe drawables, the "Transform" spin boxes and how they follow the node, and the
// "Mesh" and "Material" groups of the details panel.

#include "lumtar/animation/meshshapes.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/editor/nodetypes.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/layout.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/tabbedpane.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/material.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "support/drawtarget.h"
#include "support/editorhost.h"
#include "support/glcontext.h"
#include "support/recordingdrawable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using lumtar::test::EditorHost;
using Strings = std::vector<std::string>;

namespace {

struct NodeTypes : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        host.show();
        // registerBuiltInTypes runs in every SetUp, so the first test can check that a repeated
        // call keeps the built-in describer behind any registered one.
        editor::registerBuiltInTypes();
        // Each test builds its groups into this 240 by 600 panel with a vertical layout; adding it
        // under the GUI root lets name lookups through host.gui() find the boxes made inside it.
        panel = new gui::Widget(240, 600);
        panel->setLayout(gui::Root::createLayout("VerticalLayout", 0, 0));
        host.gui().getRootWidget()->add(panel);
    }

    // The lookup goes through the whole GUI, not only the panel; showProperties names the boxes by
    // row letter and a 1-based index, such as "p1", "o2" and "s1".
    gui::SpinboxFloat* box(const char* name) const { return host.gui().getWidget<gui::SpinboxFloat>(name); }

    // The captions of the labels of a category pane, in order.
    Strings rows(const char* category) const {
        // Only Label children are collected, so the box holders between the labels are skipped;
        // with no pane of that category the result is empty, which the Mesh cases compare against.
        Strings captions;
        auto* pane = panel->findWidget<gui::CollapsePane>(category);
        // getWidget returns null past the last child, which ends the walk.
        for (int i = 0; pane && pane->getWidget(i); ++i)
            if (auto* label = cast<gui::Label>(pane->getWidget(i))) captions.push_back(label->getCaption());
        return captions;
    }

    EditorHost host;
    gui::Widget* panel = nullptr;
};

// Describes only nodes of its name; put in front of the built-in describer.
struct NamedNodeType : editor::SceneNodeType {
    // Only nodes named exactly "special" match, so "plain" still falls through to the built-in
    // describer.
    bool handles(lumtar::SceneNode* node) override { return std::string(node->getName()) == "special"; }
};

} // namespace

TEST_F(NodeTypes, RegisteredDescribersComeBeforeTheBuiltInOnes) {
    // Static, so the object whose address goes into the registry outlives the test body.
    static NamedNodeType named;
    lumtar::SceneNode plain("plain"), special("special");
    editor::SceneNodeType* builtIn = editor::findSceneNodeType(&plain);
    ASSERT_NE(builtIn, nullptr);
    // Before registration the built-in describer matches every node, "special" included.
    EXPECT_EQ(editor::findSceneNodeType(&special), builtIn);
    editor::registerSceneNodeType(&named);
    EXPECT_EQ(editor::findSceneNodeType(&special), &named);
    EXPECT_EQ(editor::findSceneNodeType(&plain), builtIn);
    editor::registerBuiltInTypes(); // once only: the built-in one stays the last
    EXPECT_EQ(editor::findSceneNodeType(&special), &named);

    std::string text;
    int icon = -1;
    bool visible = false;
    plain.setVisible(false);
    // For a scene node, describe fills in the node's name, icon 0 and its visibility; visible
    // starts false and the node is hidden, so both agree.
    builtIn->describe(&plain, text, icon, visible);
    EXPECT_EQ(text, "plain");
    EXPECT_EQ(icon, 0);
    EXPECT_FALSE(visible);
    builtIn->setVisible(&plain, true);
    EXPECT_TRUE(plain.isVisible());
    // The built-in describer lists both the node's drawables and its children.
    EXPECT_TRUE(builtIn->showDrawables() && builtIn->showChildren());
}

TEST_F(NodeTypes, DrawablesAreNamedByWhatTheyDraw) {
    lumtar::test::MeshPointer box = lumtar::test::holdMesh(lumtar::MeshShapes::createBox({1, 1, 1}));
    lumtar::test::MeshPointer skinned = lumtar::test::holdMesh(lumtar::MeshShapes::createBox({1, 1, 1}));
    // A mesh with skin groups is described as "Skinned Mesh" rather than "Mesh".
    skinned->setSkinGroups(1, 2);
    // The custom buffer holds one vertex of three floats, 3 × 4 = 12 bytes, all zero. Setting it
    // on a drawable makes the describer call that drawable "Instanced mesh".
    auto* offsets = new lumtar::HardwareVertexBuffer();
    offsets->format.addAttribute(lumtar::VertexAttribute::Custom, 3, "offset", 1);
    offsets->vertexSize = 12;
    offsets->vertexCount = 1;
    std::fill_n(static_cast<float*>(offsets->allocate(12)), 3, 0.0f);

    // empty holds no mesh, which is described as "Null Mesh".
    lumtar::DrawableMesh empty, plain(box.get()), weighted(skinned.get()), instanced(box.get());
    instanced.setCustomBuffer(offsets);
    lumtar::test::RecordingDrawable gizmo("gizmo"); // any drawable that is no mesh, as the gizmo
    gizmo.setVisible(false);
    struct Case {
        lumtar::Drawable* drawable;
        const char* text;
        bool visible;
    } cases[] = {
        {&empty, "Null Mesh", true},          {&plain, "Mesh", true},      {&weighted, "Skinned Mesh", true},
        {&instanced, "Instanced mesh", true}, {&gizmo, "Drawable", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        editor::DrawableType* type = editor::findDrawableType(c.drawable);
        ASSERT_NE(type, nullptr);
        std::string text;
        int icon = -1;
        // visible starts as the opposite of the expected value, so the check proves that describe
        // writes it.
        bool visible = !c.visible;
        type->describe(c.drawable, text, icon, visible);
        EXPECT_EQ(text, c.text);
        // Every drawable kind, meshes and others, gets icon 1, against icon 0 for nodes.
        EXPECT_EQ(icon, 1);
        EXPECT_EQ(visible, c.visible);
    }
    editor::findDrawableType(&gizmo)->setVisible(&gizmo, true);
    EXPECT_TRUE(gizmo.isVisible());
}

TEST_F(NodeTypes, TheTransformGroupHoldsSpinBoxesThatWriteTheNode) {
    lumtar::SceneNode* node = host.scene.getRoot()->createChild("moved", {1, 2, 3});
    // Each component 0.5 gives a unit quaternion, since 4 × 0.25 = 1.
    node->setOrientation({0.5f, 0.5f, 0.5f, 0.5f});
    editor::SceneNodeType* type = editor::findSceneNodeType(node);
    editor::LayoutProperties properties(panel);
    type->showProperties(properties, node);

    auto* pane = panel->findWidget<gui::CollapsePane>("Transform");
    ASSERT_NE(pane, nullptr);
    EXPECT_STREQ(pane->getCaption(), "Transform");
    EXPECT_EQ(rows("Transform"), (Strings{"Position", "Orientation", "Scale"}));
    const int counts[] = {3, 4, 3};
    const char letters[] = {'p', 'o', 's'};
    const float values[][4] = {{1, 2, 3}, {0.5f, 0.5f, 0.5f, 0.5f}, {1, 1, 1}};
    for (int row = 0; row < 3; ++row) {
        // A label and its box holder alternate in the pane, so the holder of row r is child 2r +
        // 1: 1, 3 and 5.
        gui::Widget* holder = pane->getWidget(2 * row + 1);
        ASSERT_NE(holder, nullptr);
        int boxes = 0;
        while (holder->getWidget(boxes)) ++boxes;
        EXPECT_EQ(boxes, counts[row]) << letters[row];
        for (int i = 0; i < counts[row]; ++i) {
            auto* spin = cast<gui::SpinboxFloat>(holder->getWidget(i));
            ASSERT_NE(spin, nullptr);
            // For example, row 1, box 2 is named "o2".
            EXPECT_EQ(std::string(spin->getName()), (std::string{letters[row], char('1' + i)}));
            // Orientation boxes run w, x, y, z, as the check at 169 shows: "o2" writes q.x.
            EXPECT_EQ(spin->getValue(), values[row][i]);
        }
    }

    // The pane grows to hold its rows.
    const gui::Widget* last = pane->getWidget(5);
    // The client must reach the bottom of the last holder (child 5).
    EXPECT_GE(pane->getClient()->getHeight(), last->getPosition().y + last->getHeight());

    // One orientation component is written alone, not normalised; the node is marked changed.
    host.scene.update();
    // Passing true makes the box report the change, and the describer writes it into the node; at
    // 196, false changes only the box.
    box("o2")->setValue(2, true);
    const lumtar::Quaternion q = node->getOrientation();
    // Only x became 2; the other three stay 0.5, so the quaternion is left with length above 1.
    EXPECT_EQ((std::vector<float>{q.w, q.x, q.y, q.z}), (std::vector<float>{0.5f, 2, 0.5f, 0.5f}));
    EXPECT_TRUE(node->getFlags() & lumtar::SceneNode::Changed);
    box("p3")->setValue(-4, true);
    box("s1")->setValue(0.25f, true);
    // "p3" is the z position and "s1" the x scale.
    EXPECT_EQ(node->getPosition(), lumtar::vec3(1, 2, -4));
    EXPECT_EQ(node->getScale(), lumtar::vec3(0.25f, 1, 1));

    // The gizmo panel of the details panel moves into the group.
    panel->deleteChildren();
    auto* gizmo = new gui::Widget(100, 24);
    gizmo->setName("gizmo");
    gizmo->setVisible(false);
    panel->add(gizmo);
    type->showProperties(properties, node);
    EXPECT_EQ(gizmo->getParent(), panel->findWidget("Transform"));
    EXPECT_TRUE(gizmo->isVisible());
}

TEST_F(NodeTypes, UpdatesFollowTheNodeButNotAFocusedBox) {
    lumtar::SceneNode* node = host.scene.getRoot()->createChild("turned", {0, 0, 0});
    // A fresh SceneNodeType starts with its own cache of what it last wrote, unlike the shared
    // registered describer.
    editor::SceneNodeType own; // a cache of its own, as at start
    editor::SceneNodeType* type = &own;
    editor::LayoutProperties properties(panel);
    type->showProperties(properties, node);

    // The first update writes every row that differs from what was last written (scale was
    // cached as 0, 0, 0); the position equals the cache, so its boxes keep their text.
    box("p1")->setValue(7, false);
    // Position (0, 0, 0) matches the cache, so p1 keeps its hand-set 7. Scale (1, 1, 1) differs
    // from the cached zeros, so s1 becomes 1.
    type->updateProperties(panel);
    EXPECT_EQ(box("p1")->getValue(), 7);
    EXPECT_EQ(box("s1")->getValue(), 1);

    // A drag turns and moves the node while the user types into "o1".
    box("o1")->getTextPart()->setFocus();
    box("o1")->getTextPart()->setText("0.3");
    node->setOrientation({0.6f, 0.8f, 0, 0});
    node->setPosition({5, 0, 0});
    type->updateProperties(panel);
    EXPECT_STREQ(box("o1")->getTextPart()->getText(), "0.3");
    EXPECT_EQ(box("o2")->getValue(), 0.8f);
    EXPECT_EQ(box("p1")->getValue(), 5);
    // p2 was already 0, so this shows that the x change rewrote the position row as a whole.
    EXPECT_EQ(box("p2")->getValue(), 0); // the whole row is written

    // Nothing changed since: a box set by hand stays.
    box("o2")->setValue(3, false);
    // The node matches the cache, so the update writes nothing and overwrites no box.
    type->updateProperties(panel);
    EXPECT_EQ(box("o2")->getValue(), 3);
}

TEST_F(NodeTypes, TheMeshGroupNamesTheModelAndShowsSkinsOnlyWithASkeleton) {
    auto* model = new lumtar::Model();
    lumtar::Mesh* skinned = lumtar::MeshShapes::createBox({1, 1, 1});
    // The second count, 3, is shown as "Skin: 3 weights".
    skinned->setSkinGroups(1, 3);
    skinned->setSkinGroupName(0, "root");
    model->addMesh("body", skinned);
    // With the model in the resources under "creature.lm", the group can name the model and the
    // mesh's name in it ("body").
    host.resources->models.add("creature.lm", model, nullptr, 1);
    lumtar::Skeleton skeleton;
    lumtar::Bone* root = skeleton.addBone(nullptr, "root");
    skeleton.addBone(root, "tip");
    // Two bones give "Skeleton: 2 bones".
    skeleton.createRestPose();
    lumtar::test::MeshPointer loose = lumtar::test::holdMesh(lumtar::MeshShapes::createBox({1, 1, 1}));

    // All three mesh drawables use skinned except unknown, whose mesh belongs to no model, so its
    // group shows only "Model: Unknown". withoutSkeleton has weights but no skeleton, which drops
    // the Skin and Skeleton rows.
    lumtar::DrawableMesh withSkeleton(skinned, &skeleton), withoutSkeleton(skinned), unknown(loose.get());
    lumtar::test::RecordingDrawable other("other");
    struct Case {
        const char* name;
        lumtar::Drawable* drawable;
        Strings mesh; // no "Mesh" group for an empty list
    } cases[] = {
        {"skinned",
         &withSkeleton,
         {"Model: creature.lm", "Mesh: body", "Skin: 3 weights", "Skeleton: 2 bones"}},
        {"weights but no skeleton", &withoutSkeleton, {"Model: creature.lm", "Mesh: body"}},
        {"a mesh of no model", &unknown, {"Model: Unknown"}},
        {"not a mesh", &other, {}},
    };
    lumtar::SceneNode node("holder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->deleteChildren();
        editor::LayoutProperties properties(panel);
        // Each drawable describer adds a Material group even with no material, showing "Material:
        // None".
        editor::findDrawableType(c.drawable)->showProperties(properties, &node, c.drawable);
        EXPECT_EQ(rows("Mesh"), c.mesh);
        EXPECT_EQ(rows("Material"), (Strings{"Material: None"}));
        // Mesh comes before Material, so Material is child 1 when Mesh exists and child 0
        // otherwise; the next index must be empty.
        EXPECT_EQ(panel->getWidget(c.mesh.empty() ? 1 : 2), nullptr); // no other group
    }
}

TEST_F(NodeTypes, TheMaterialGroupListsTheFirstPass) {
    // The resources own what is added to them.
    lumtar::Shader* shader = lumtar::test::buildShader(lumtar::test::flatShaderSource).release();
    host.resources->shaders.add("flat.glsl", shader, nullptr, 1);
    lumtar::Material* named = lumtar::test::flatMaterial(*shader, {1, 0, 0, 1}).release();
    host.resources->materials.add("red.mat", named, nullptr, 1);
    auto* texture = new lumtar::Texture();
    host.resources->textures.add("stone.png", texture, nullptr, 1);
    // Slot 0 stays empty and slot 1 gets the texture, so the texture rows read "  None" then "
    // stone.png".
    named->getPass(0)->setTextureSlot(1, nullptr, texture);
    lumtar::Material unnamed;
    // A pass with no shader shows "Shader: None" and no Textures or Variables rows.
    unnamed.addPass(nullptr);

    struct Case {
        const char* name;
        const lumtar::Material* material;
        Strings rows;
    } cases[] = {
        {"named, with a shader and textures",
         named,
         {"Material: red.mat", "Shader: flat.glsl", "Textures", "  None", "  stone.png", "Variables"}},
        {"unknown, without a shader", &unnamed, {"Material: Unknown", "Shader: None"}},
        {"none", nullptr, {"Material: None"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->deleteChildren();
        // A temporary LayoutProperties is enough here; the rows live on in the panel.
        editor::LayoutProperties(panel).addMaterial(c.material);
        Strings shown = rows("Material");
        if (c.material == named) {
            // The active uniforms, in the order GL reports them.
            ASSERT_EQ(shown.size(), c.rows.size() + 2);
            // The last two rows are the uniforms; sorting them makes the check independent of
            // their order.
            Strings uniforms(shown.end() - 2, shown.end());
            std::sort(uniforms.begin(), uniforms.end());
            EXPECT_EQ(uniforms, (Strings{"  modelviewprojection_matrix", "  tint"}));
            shown.resize(c.rows.size());
        }
        EXPECT_EQ(shown, c.rows);
    }
    // The category is found again rather than added twice.
    editor::LayoutProperties properties(panel);
    // addCategory returns the existing "Material" pane at child 0, and no second one appears at
    // child 1.
    EXPECT_EQ(properties.addCategory("Material"), panel->getWidget(0));
    EXPECT_EQ(panel->getWidget(1), nullptr);
}
