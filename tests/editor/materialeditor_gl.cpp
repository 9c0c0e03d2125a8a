// The material editor on the editor's GUI over a data folder with a material file: which assets
// open, what a window shows for a technique's pass, the render-state controls changing the live
// pass (checked in what it draws), the rows and their counts, and drops onto the window.

#include "lumtar/animation/meshshapes.h"
#include "lumtar/editor/materialeditor.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/itemlist.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/tabbedpane.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/gui/window.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/shadervars.h"
#include "lumtar/render/texture.h"
#include "support/drawtarget.h"
#include "support/editorhost.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using lumtar::test::EditorHost;
using Strings = std::vector<std::string>;

namespace {

// The fragment output is tint × diffuse texel × count × sun.y; with the material's tint 1 0.5 1 1,
// count 2, a white texel and sun.y = 1 from the shared set, the channels come to 2, 1, 2, 2, which
// drawnPixel reads back as 0xFFFFFFFF.
const char* const shaderText = R"(#version 330
uniform mat4 transform;
uniform mat4 world;
uniform vec4 tint;
uniform int count;
uniform vec3 sun;
uniform sampler2D diffuse;
#pragma vertex_shader
in vec3 vertex;
void main() { gl_Position = transform * world * vec4(vertex, 1.0); }
#pragma fragment_shader
out vec4 buf0;
void main() { buf0 = tint * texture(diffuse, vec2(0.5)) * float(count) * sun.y; }
)";

// Draws white where the box covers the target; a second pass of the scheme "shadow".
const char* const materialText = R"(<material name="rock">
  <shader name="white.glsl"/>
  <texture name="diffuse" file="#ffffff"/>
  <variable name="transform" type="auto" value="modelviewprojection_matrix"/>
  <variable name="world" type="mat4" value="1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"/>
  <variable name="tint" type="vec4" value="1 0.5 1 1"/>
  <variable name="count" type="int" value="2"/>
  <shared name="lights"/>
  <state cull="none" depth="less"/>
  <scheme name="shadow"/>
</material>)";

// The shared set "lights" supplies sun = (0, 1, 0), so sun.y is 1; without it the fragment's
// product would carry no factor from sun.
const char* const setsText = R"(<resources><shared name="lights">
  <variable name="sun" type="vec3" value="0 1 0"/>
</shared></resources>)";

// Each test builds a fresh EditorHost over the three in-memory files, so changes made to the live
// material in one test do not reach another.
struct MaterialEditing : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        // The sets file is loaded before any window opens rock.mat, so the material's shared
        // element can name "lights" when the material loads.
        ASSERT_TRUE(host.resources->loadResourceFile("sets.xml"));
        // The shader is a resource of its own, as the game's are, held by its name.
        host.resources->shaders.release(host.resources->shaders.get("white.glsl"));
        host.show();
        tool = host.tool<editor::MaterialEditor>();
        ASSERT_NE(tool, nullptr);
    }

    // A window on the material, shown in the editor's GUI as the asset browser shows it.
    gui::Widget* open(const char* name = "rock.mat") {
        // openAsset hands back a window that is not yet visible, or null when the asset is not a
        // loadable material resource.
        gui::Widget* window = tool->openAsset({editor::MaterialResource, name, nullptr});
        if (!window) return nullptr;
        host.gui().getRootWidget()->add(window);
        window->setVisible(true);
        // Raising puts this window above any other open one, so host.click at a control's centre
        // reaches this window's control.
        window->raise();
        return window;
    }
    // The find is paired with a release, the same get-and-release pattern SetUp uses for the
    // shader; the pointer is only used while a window on the material is open.
    lumtar::Material* material() {
        lumtar::Material* found = host.resources->materials.find("rock.mat");
        host.resources->materials.release(found);
        return found;
    }
    // The pane's "info" label holds its row count as text: "Empty", "1 Item", "3 Items".
    static gui::Label* info(gui::Widget* window, const char* pane) {
        return window->findWidget(pane)->getTemplateWidget<gui::Label>("info");
    }
    // Returns null past the last row; the loop that collects variables and the checks for a
    // missing fourth row rely on that.
    static gui::Widget* row(gui::Widget* window, const char* pane, int index) {
        return window->findWidget(pane)->getWidget(index);
    }
    // A row part is either a combobox, such as an automatic variable's value, or a textbox; the
    // combobox is tried first.
    static const char* rowText(gui::Widget* row, const char* part) {
        if (auto* box = row->getTemplateWidget<gui::Combobox>(part)) return box->getText();
        return row->getTemplateWidget<gui::Textbox>(part)->getText();
    }
    template <typename T> static T* control(gui::Widget* window, const char* name) {
        return window->findWidget<T>(name);
    }

    EditorHost host{
        {{"data/white.glsl", shaderText}, {"data/rock.mat", materialText}, {"data/sets.xml", setsText}}};
    editor::MaterialEditor* tool = nullptr;
};

// The pixel at the centre of an 8 x 8 target after drawing a box with the material's pass 0 over
// a clear of transparent black.
uint32_t drawnPixel(lumtar::Material* material) {
    // The target, camera and queue are all local, so each call draws from a fresh clear.
    lumtar::test::DrawTarget target(8, 8);
    lumtar::Camera camera;
    // An orthographic view of 0..8 across and 8..0 down, with depth from -100 to 100, so the box's
    // ±10 in z is never clipped.
    camera.setProjection(lumtar::Camera::Orthographic, 0, 8, 8, 0, -100, 100, 0, 0);
    lumtar::RenderQueue queue;
    queue.getState().setCamera(&camera);
    // A 20-unit box centred at (4, 4) covers the whole 8 × 8 view, so pixel (4, 4) is always drawn
    // by the pass.
    lumtar::test::MeshPointer box = lumtar::test::holdMesh(lumtar::MeshShapes::createBox({20, 20, 20}));
    lumtar::DrawableMesh drawable(box.get(), nullptr, material, 0);
    drawable.setTransform(lumtar::Matrix::translation({4, 4, 0}));
    queue.add(&drawable, 0);
    // The clear is transparent black, so any channel the pass masks off reads back as 0 at that
    // channel's byte.
    target.begin(queue.getState(), lumtar::Colour(0, 0, 0, 0));
    queue.flush(0, 255, lumtar::RenderQueue::SortNone);
    const uint32_t pixel = target.read().rgba(4, 4);
    // The state holds a pointer to the local camera; resetting it keeps that pointer from
    // outliving this call.
    queue.getState().reset();
    return pixel;
}

} // namespace

// Only a MaterialResource whose name loads opens a window; the same file given as a plain path, or
// the name given as a texture, does not.
TEST_F(MaterialEditing, OpensMaterialResourcesOnly) {
    struct Case {
        const char* name;
        editor::Asset asset;
        bool opens;
    } cases[] = {
        {"a material resource", {editor::MaterialResource, "rock.mat", nullptr}, true},
        {"a material file without a resource name", {editor::PlainFile, nullptr, "./data/rock.mat"}, false},
        {"a texture", {editor::TextureResource, "rock.mat", nullptr}, false},
        {"a material that does not load", {editor::MaterialResource, "missing.mat", nullptr}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui::Widget* window = tool->openAsset(c.asset);
        EXPECT_EQ(window != nullptr, c.opens);
        // Windows that fail to open are skipped; the ones that open were never added to the GUI,
        // so they are deleted here.
        if (!window) continue;
        EXPECT_STREQ(cast<gui::Window>(window)->getCaption(), "rock.mat");
        EXPECT_FALSE(window->isVisible()); // the caller shows it
        EXPECT_EQ(tool->getWindows().back(), window);
        delete window;
    }
    const char* label = nullptr;
    const char* file = nullptr;
    const char* contents = "kept";
    // newAsset fills in the label and file name but leaves the contents pointer as it was, so
    // "kept" survives.
    EXPECT_TRUE(tool->newAsset(label, file, contents));
    EXPECT_STREQ(label, "Material");
    EXPECT_STREQ(file, "material.mat");
    EXPECT_STREQ(contents, "kept");
}

TEST_F(MaterialEditing, AWindowShowsThePassOfTheTechnique) {
    gui::Widget* window = open();
    ASSERT_NE(window, nullptr);
    auto* technique = control<gui::Combobox>(window, "technique");
    // Two techniques: the default one, which is item 0 and selected, plus "shadow" from the scheme
    // element.
    ASSERT_EQ(technique->getItemCount(), 2u);
    EXPECT_STREQ(technique->getItem(1).getText(0), "shadow");
    EXPECT_STREQ(technique->getText(), technique->getItem(0).getText(0));
    EXPECT_STREQ(control<gui::Combobox>(window, "shader")->getText(), "white.glsl");

    EXPECT_STREQ(rowText(row(window, "textures", 0), "name"), "diffuse");
    EXPECT_STREQ(rowText(row(window, "textures", 0), "tex"), "#ffffff");
    EXPECT_STREQ(info(window, "textures")->getCaption(), "1 Item");
    // Automatic variables show their names; the mat4 and the sampler get no row.
    std::map<std::string, std::string> variables;
    // Collected into a map by name, so the check does not depend on the order of the rows; world
    // (mat4) is among the four declared variables yet gets no row, leaving three.
    for (int i = 0; row(window, "variables", i); ++i)
        variables[rowText(row(window, "variables", i), "name")] =
            rowText(row(window, "variables", i), "value");
    EXPECT_EQ(variables,
              (std::map<std::string, std::string>{
                  {"transform", "modelviewprojection_matrix"}, {"tint", "1 0.5 1 1"}, {"count", "2"}}));
    EXPECT_STREQ(info(window, "variables")->getCaption(), "3 Items");
    auto* values = row(window, "variables", 0)->getTemplateWidget<gui::Combobox>("value");
    // An automatic variable's value box lists 20 automatic names, from "time" to "skin_matrices".
    ASSERT_EQ(values->getItemCount(), 20u);
    EXPECT_STREQ(values->getItem(0).getText(0), "time");
    EXPECT_STREQ(values->getItem(19).getText(0), "skin_matrices");
    // A shared row shows the set's name in its "tex" part and hides its "name" part.
    EXPECT_STREQ(rowText(row(window, "shared", 0), "tex"), "lights");
    EXPECT_FALSE(row(window, "shared", 0)->getTemplateWidget("name")->isVisible());

    // cull="none" selects item 0 and depth="less" item 1; the masks and wireframe are not set in
    // the state element and show as all on and off.
    EXPECT_EQ(control<gui::Combobox>(window, "cull")->getSelection(), (std::vector<unsigned>{0}));
    EXPECT_EQ(control<gui::Combobox>(window, "depthtest")->getSelection(), (std::vector<unsigned>{1}));
    for (const char* box : {"depthmask", "redmask", "greenmask", "bluemask", "alphamask"})
        EXPECT_TRUE(control<gui::Checkbox>(window, box)->isSelected()) << box;
    EXPECT_FALSE(control<gui::Checkbox>(window, "wireframe")->isSelected());

    // Choosing a technique again shows its pass without adding to the rows there are.
    for (int item : {0, 1, 0}) {
        technique->selectItem(item, true);
        EXPECT_STREQ(info(window, "textures")->getCaption(), "1 Item");
        EXPECT_STREQ(info(window, "variables")->getCaption(), "3 Items");
        EXPECT_STREQ(info(window, "shared")->getCaption(), "1 Item");
        EXPECT_EQ(row(window, "variables", 3), nullptr);
    }
}

TEST_F(MaterialEditing, RenderStateControlsChangeTheLivePass) {
    gui::Widget* window = open();
    gui::Widget* other = open();
    ASSERT_TRUE(window && other);
    // The second window was opened and raised last; moving it keeps it off the first window's
    // controls, which the clicks below aim at.
    other->setPosition(600, 80); // beside the first
    // The reference is taken once; every later check reads the live pass state through it.
    lumtar::Pass& pass = *material()->getPass(0);
    EXPECT_EQ(drawnPixel(material()), 0xFFFFFFFFu);

    host.click(host.centreOf(control<gui::Checkbox>(window, "bluemask")));
    EXPECT_FALSE(control<gui::Checkbox>(window, "bluemask")->isSelected());
    // Clearing blue from the full mask 0xF leaves Red | Green | Alpha.
    EXPECT_EQ(pass.state.colourMask,
              lumtar::PassState::Red | lumtar::PassState::Green | lumtar::PassState::Alpha);
    // Packed as RRGGBBAA, so the blue byte drops from FF to 00.
    EXPECT_EQ(drawnPixel(material()), 0xFFFF00FFu);                       // blue keeps the clear's 0
    EXPECT_TRUE(control<gui::Checkbox>(other, "bluemask")->isSelected()); // the other window's control stays

    host.click(host.centreOf(control<gui::Checkbox>(window, "bluemask")));
    // With blue back on, the mask is again all four bits, 0xF.
    EXPECT_EQ(pass.state.colourMask, 0xF);
    host.click(host.centreOf(control<gui::Checkbox>(window, "depthmask")));
    host.click(host.centreOf(control<gui::Checkbox>(window, "wireframe")));
    EXPECT_FALSE(pass.state.depthWrite);
    EXPECT_TRUE(pass.state.wireframe);
    // Cull item 2 maps to CullFront and depth item 6 to DepthDisabled.
    control<gui::Combobox>(window, "cull")->selectItem(2, true);
    control<gui::Combobox>(window, "depthtest")->selectItem(6, true);
    EXPECT_EQ(pass.state.cull, lumtar::PassState::CullFront);
    EXPECT_EQ(pass.state.depth, lumtar::PassState::DepthDisabled);

    // The controls follow the technique chosen: now the second pass.
    control<gui::Combobox>(window, "technique")->selectItem(1, true);
    lumtar::Pass& shadow = *material()->getPass(1);
    // The shadow pass still has cull item 0 while pass 0 is now at item 2, so the controls show
    // the chosen pass's state.
    EXPECT_EQ(control<gui::Combobox>(window, "cull")->getSelection(), (std::vector<unsigned>{0}));
    host.click(host.centreOf(control<gui::Checkbox>(window, "redmask")));
    // Only the shadow pass loses red: 0xF without the red bit is 0xE, while pass 0 stays at 0xF.
    EXPECT_EQ(shadow.state.colourMask, 0xE);
    EXPECT_EQ(pass.state.colourMask, 0xF);
}

TEST_F(MaterialEditing, RowsCountAndOnlySharedSetsLeaveThePass) {
    gui::Widget* window = open();
    ASSERT_NE(window, nullptr);
    lumtar::Pass& pass = *material()->getPass(0);
    // The set's entry resource is the same object the pass lists among its shared sets.
    const lumtar::ShaderVars* lights = host.resources->sharedVariables.getEntry("lights")->resource;
    ASSERT_TRUE(pass.hasShared(lights));

    host.click(host.centreOf(row(window, "textures", 0)->getTemplateWidget("del")));
    EXPECT_EQ(row(window, "textures", 0), nullptr);
    EXPECT_STREQ(info(window, "textures")->getCaption(), "Empty");
    // Deleting a texture row changes only the window; the pass keeps its diffuse texture.
    EXPECT_NE(pass.getTexture("diffuse"), nullptr);
    auto* add = window->findWidget("textures")->getTemplateWidget<gui::Button>("add");
    // Each click on the pane's add button appends one empty row; the caption counts up from 1 to
    // 3.
    for (const char* count : {"1 Item", "2 Items", "3 Items"}) {
        host.click(host.centreOf(add));
        EXPECT_STREQ(info(window, "textures")->getCaption(), count);
    }
    EXPECT_STREQ(rowText(row(window, "textures", 2), "tex"), "");
    // The three added rows have no texture, so the pass still has its single slot.
    EXPECT_EQ(pass.getTextureSlots().size(), 1u);

    host.click(host.centreOf(row(window, "shared", 0)->getTemplateWidget("del")));
    EXPECT_STREQ(info(window, "shared")->getCaption(), "Empty");
    // A shared row's delete, unlike a texture row's, removes the set from the pass itself.
    EXPECT_FALSE(pass.hasShared(lights));
}

TEST_F(MaterialEditing, DropsChangeTheWindowNotThePass) {
    gui::Widget* window = open();
    ASSERT_NE(window, nullptr);
    // The pass's texture is read before the drops so that the end of the test can show it
    // unchanged.
    lumtar::Pass& pass = *material()->getPass(0);
    const lumtar::Texture* texture = pass.getTexture("diffuse");
    gui::Widget* slot = row(window, "textures", 0);
    auto* shader = control<gui::Combobox>(window, "shader");
    struct Case {
        const char* name;
        gui::Widget* target;
        editor::Asset asset;
        bool taken;
    } cases[] = {
        {"a plain png has no resource name", slot, {editor::PlainFile, nullptr, "./data/stone.png"}, false},
        {"a shader onto a texture row", slot, {editor::ShaderResource, "other.glsl", nullptr}, false},
        {"a texture onto the window", window, {editor::TextureResource, "stone.png", nullptr}, false},
        {"a texture onto the shader box", shader, {editor::TextureResource, "stone.png", nullptr}, false},
        {"a texture onto a texture row", slot, {editor::TextureResource, "/stone.png", nullptr}, true},
        {"a shader onto the shader box", shader, {editor::ShaderResource, "/other.glsl", nullptr}, true},
    };
    // With false as the last argument, assetDropped only answers whether the target would take the
    // asset; the row text staying "#ffffff" shows nothing was applied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tool->assetDropped(c.target, {0, 0}, c.asset, false), c.taken);
        EXPECT_STREQ(rowText(slot, "tex"), "#ffffff"); // only asked
    }
    // Dropped for real, through the host, onto the row and onto the box.
    host.editor->dropAsset(host.centreOf(slot), {editor::TextureResource, "/stone.png", nullptr});
    // The shader box takes "other.glsl" without a leading slash as well as with one.
    host.editor->dropAsset(host.centreOf(shader), {editor::ShaderResource, "other.glsl", nullptr});
    EXPECT_STREQ(rowText(slot, "tex"), "stone.png");
    EXPECT_STREQ(shader->getText(), "other.glsl");
    // Both drops only change the window; the pass keeps its texture and the white.glsl shader.
    EXPECT_EQ(pass.getTexture("diffuse"), texture);
    EXPECT_STREQ(host.resources->shaders.getName(pass.getShader()), "white.glsl");
}
