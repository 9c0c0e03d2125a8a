// The node and drawable describers of the layout viewer: their registries, the details panel's
// rows and groups, and the built-in describers.

#include "lumtar/editor/nodetypes.h"

#include "editor/panefit.h"
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/layout.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/tabbedpane.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/material.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/resources.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace editor {

using lumtar::Quaternion;
using lumtar::vec3;

namespace {

// Searched front to back by findSceneNodeType, so the first describer whose handles() accepts a
// node wins. The registries hold pointers only and never delete them.
std::vector<SceneNodeType*> nodeTypes;
std::vector<DrawableType*> drawableTypes;

// "None" for no resource, "Unknown" for one the manager has no name for.
template <typename T> std::string resourceName(const lumtar::ResourceManager<T>* manager, const T* resource) {
    // Null is tested before the manager, so a missing resource reads "None" even without a
    // manager.
    if (!resource) return "None";
    // Without a manager, a resource that is present reads "Unknown", as does one the manager
    // cannot name.
    const char* name = manager ? manager->getName(resource) : nullptr;
    return name ? name : "Unknown";
}

// May be null; every caller here checks it before use.
lumtar::Resources* resources() { return lumtar::Resources::instance; }

// The three rows of the "Transform" group: each value is a float of the node's position,
// orientation (w, x, y, z as stored) or scale.
struct TransformRow {
    // Caption of the row's label inside the "Transform" group.
    const char* caption;
    // Prefix of the row's spin box names: 'o' gives "o1" to "o4". updateProperties finds the boxes
    // again by these names.
    char letter;
    // Number of floats in the row and of spin boxes built for it.
    int count;
};
// The array index is the row number that getValues and setValue use: 0 is position, 1 is
// orientation, 2 is scale.
constexpr TransformRow transformRows[] = {{"Position", 'p', 3}, {"Orientation", 'o', 4}, {"Scale", 's', 3}};

// Any row other than 0 or 1 reads the scale. values must have room for four floats, because row 1
// fills four.
void getValues(const lumtar::SceneNode& node, int row, float* values) {
    if (row == 0) {
        const vec3& p = node.getPosition();
        values[0] = p.x, values[1] = p.y, values[2] = p.z;
    } else if (row == 1) {
        const Quaternion& q = node.getOrientation();
        values[0] = q.w, values[1] = q.x, values[2] = q.y, values[3] = q.z;
    } else {
        const vec3& s = node.getScale();
        values[0] = s.x, values[1] = s.y, values[2] = s.z;
    }
}

// Writes one value into the node; the others stay as they are.
void setValue(lumtar::SceneNode& node, int row, int index, float value) {
    // Four slots so that orientation fits; rows 0 and 2 leave the last slot unused. Reading the
    // current values first keeps the untouched components: editing "o3" to 0.5 rebuilds the
    // quaternion from the stored w, x and z with y set to 0.5.
    float values[4];
    getValues(node, row, values);
    values[index] = value;
    if (row == 0)
        node.setPosition(vec3(values[0], values[1], values[2]));
    else if (row == 1)
        node.setOrientation(Quaternion(values[0], values[1], values[2], values[3]));
    else
        node.setScale(vec3(values[0], values[1], values[2]));
}

// Sets the spin box of the name found in the root, unless it is missing or being typed into.
void showValue(gui::Root* root, const char* name, float value) {
    // A null root or a missing name leaves everything as it is.
    auto* box = root ? root->getWidget<gui::SpinboxFloat>(name) : nullptr;
    // A focused box is skipped so that values polled from the node do not overwrite what the user
    // is typing.
    if (box && !box->hasFocus()) box->setValue(value, false);
}

// A NaN counts as a change: it never equals itself.
bool differs(const float* a, const float* b, int count) {
    // Exact comparison, returning at the first mismatch; only the first count entries are looked
    // at.
    for (int i = 0; i < count; ++i)
        if (a[i] != b[i]) return true;
    return false;
}

} // namespace

// ---- Registries ------------------------------------------------------------------------------

void registerSceneNodeType(SceneNodeType* type) { nodeTypes.insert(nodeTypes.begin(), type); }

// Inserted at the front, so a describer registered later is asked before earlier ones, the
// built-ins included.
void registerDrawableType(DrawableType* type) { drawableTypes.insert(drawableTypes.begin(), type); }

// Returns null only for a null node once the built-ins are registered, because the built-in
// SceneNodeType accepts any non-null node.
SceneNodeType* findSceneNodeType(lumtar::SceneNode* node) {
    for (SceneNodeType* type : nodeTypes)
        if (type->handles(node)) return type;
    return nullptr;
}

// DrawableMeshType sits ahead of the catch-all DrawableType. If the order were reversed, the
// catch-all would accept every mesh first.
DrawableType* findDrawableType(lumtar::Drawable* drawable) {
    for (DrawableType* type : drawableTypes)
        if (type->handles(drawable)) return type;
    return nullptr;
}

// The built-in describers live as long as the process.
void registerBuiltInTypes() {
    // Guard against a second call, which would append duplicate entries.
    static bool registered = false;
    if (registered) return;
    registered = true;
    // Function statics, so the pointers kept in the registries stay valid for the life of the
    // process.
    static SceneNodeType nodeType;
    static DrawableMeshType meshType;
    static DrawableType drawableType;
    // Appended rather than registered at the front, so built-ins stay behind describers registered
    // earlier; later ones go ahead of them anyway.
    nodeTypes.push_back(&nodeType);
    drawableTypes.push_back(&meshType);
    drawableTypes.push_back(&drawableType);
}

// ---- The details panel -----------------------------------------------------------------------

gui::CollapsePane* LayoutProperties::addCategory(const char* caption) {
    // Both the panel and its root are needed: the root creates the pane and the panel holds it.
    gui::Root* root = panel ? panel->getRoot() : nullptr;
    if (!root) return nullptr;
    // A pane whose name equals the caption is reused, so two calls with "Material" put their rows
    // into one group. The scan stops at the first null child.
    for (int i = 0; gui::Widget* child = panel->getWidget(i); ++i)
        if (auto* pane = cast<gui::CollapsePane>(child); pane && std::strcmp(pane->getName(), caption) == 0)
            return pane;
    // The caption is passed as the widget name, which is what the search above compares against.
    auto* pane = cast<gui::CollapsePane>(root->createWidget("category", "CollapsePane", caption, true));
    if (!pane) return nullptr;
    pane->setLayout(gui::Root::createLayout("VerticalLayout", 0, 0));
    pane->setAnchor("lr");
    pane->setAutosize(true);
    pane->setCaption(caption);
    panel->add(pane);
    return pane;
}

// A fontSize of 0 keeps the label's default; headings pass 12. Returns null when there is no panel
// or root or the label cannot be created.
gui::Label* LayoutProperties::addRow(const char* text, int fontSize) {
    gui::Root* root = panel ? panel->getRoot() : nullptr;
    auto* label = root ? cast<gui::Label>(root->createWidget("label", "Label", "", true)) : nullptr;
    if (!label) return nullptr;
    if (fontSize != 0) label->setFontSize(fontSize);
    label->setCaption(text);
    label->setAutosize(true);
    panel->add(label);
    // Refits after each row; fitPane does nothing unless the panel is an expanded collapse pane.
    fitPane(panel);
    return label;
}

gui::Widget* LayoutProperties::addHorizontal() {
    if (!panel) return nullptr;
    // An empty row with a horizontal layout (spacing 2) for the caller to fill; the panel is
    // refitted for it.
    auto* row = new gui::Widget(100, 20);
    row->setLayout(gui::Root::createLayout("HorizontalLayout", 0, 2));
    row->setAnchor("lr");
    row->setAutosize(true);
    panel->add(row);
    fitPane(panel);
    return row;
}

void LayoutProperties::addTransform(lumtar::SceneNode* node) {
    gui::CollapsePane* pane = addCategory("Transform");
    if (!pane || !node) return;
    // A widget named "gizmo" found under the panel is added to the Transform pane and shown above
    // the value rows.
    if (gui::Widget* gizmo = panel->findWidget("gizmo")) {
        pane->add(gizmo);
        gizmo->setVisible(true);
        fitPane(pane);
    }
    gui::Root* root = panel->getRoot();
    // Wrapping the pane makes addRow add to and refit the pane instead of the outer panel.
    LayoutProperties group(pane);
    for (int row = 0; row < 3; ++row) {
        const TransformRow& transform = transformRows[row];
        group.addRow(transform.caption, 12);
        auto* holder = new gui::Widget(100, 20);
        float values[4];
        getValues(*node, row, values);
        for (int i = 0; i < transform.count; ++i) {
            // For row 1, index 3 this is {'o', '4', 0}, the name "o4".
            const char name[3] = {transform.letter, char('1' + i), 0};
            auto* box = cast<gui::SpinboxFloat>(root->createWidget("spinboxf", "SpinboxFloat", name, true));
            // A box that cannot be created is skipped, leaving the holder with fewer fields.
            if (!box) continue;
            box->setStep(1, 0.1f);
            box->setRange(-1000000, 1000000);
            box->setValue(values[i], false);
            box->setAnchor("lr");
            // Each box writes only its own component through setValue; the other values are read
            // fresh from the node.
            box->eventChanged = [node, row, i](gui::SpinboxFloat*, float value) {
                setValue(*node, row, i, value);
            };
            holder->add(box);
        }
        holder->setLayout(gui::Root::createLayout("HorizontalLayout", 0, 2));
        holder->setAnchor("lr");
        pane->add(holder);
        fitPane(pane);
    }
}

// Rows in order: material name, then pass 0's shader, textures and uniform names. Without a
// material or a pass 0, only the material row appears.
void LayoutProperties::addMaterial(const lumtar::Material* material) {
    gui::CollapsePane* pane = addCategory("Material");
    if (!pane) return;
    LayoutProperties group(pane);
    lumtar::Resources* hub = resources();
    group.addRow(("Material: " + resourceName(hub ? &hub->materials : nullptr, material)).c_str());
    const lumtar::Pass* pass = material ? material->getPass(0) : nullptr;
    if (!pass) return;
    const lumtar::Shader* shader = pass->getShader();
    group.addRow(("Shader: " + resourceName(hub ? &hub->shaders : nullptr, shader)).c_str());
    // The heading appears only when there are slots. Each slot gets an indented row, and a slot
    // without a texture reads "None".
    if (!pass->getTextureSlots().empty()) {
        group.addRow("Textures", 12);
        for (const lumtar::Pass::TextureSlot& slot : pass->getTextureSlots())
            group.addRow(("  " + resourceName(hub ? &hub->textures : nullptr, slot.texture)).c_str());
    }
    if (shader) {
        group.addRow("Variables", 12);
        for (const lumtar::Shader::UniformInfo& uniform : shader->getUniformNames())
            group.addRow((std::string("  ") + uniform.name).c_str());
    }
}

// ---- Scene nodes -----------------------------------------------------------------------------

bool SceneNodeType::handles(lumtar::SceneNode* node) { return node != nullptr; }

void SceneNodeType::describe(lumtar::SceneNode* node, std::string& text, int& icon, bool& visible) {
    text = node->getName();
    icon = 0;
    visible = node->isVisible();
}

void SceneNodeType::setVisible(lumtar::SceneNode* node, bool visible) { node->setVisible(visible); }

void SceneNodeType::showProperties(LayoutProperties& properties, lumtar::SceneNode* shown) {
    // Remembered so that updateProperties can poll this node later.
    node = shown;
    properties.addTransform(shown);
}

// Polls the remembered node and touches a row's spin boxes only when that row differs from its
// cache, so unchanged rows cost no widget lookups.
void SceneNodeType::updateProperties(gui::Widget* panel) {
    gui::Root* root = panel ? panel->getRoot() : nullptr;
    if (!node || !root) return;
    float* caches[] = {position, orientation, scale};
    for (int row = 0; row < 3; ++row) {
        const TransformRow& transform = transformRows[row];
        float values[4];
        getValues(*node, row, values);
        float* cache = caches[row];
        // If only the scale moved, rows 0 and 1 are skipped here and only "s1" to "s3" are set.
        if (!differs(values, cache, transform.count)) continue;
        for (int i = 0; i < transform.count; ++i) {
            cache[i] = values[i];
            const char name[3] = {transform.letter, char('1' + i), 0};
            showValue(root, name, values[i]);
        }
    }
}

// ---- Drawables -------------------------------------------------------------------------------

bool DrawableType::handles(lumtar::Drawable* drawable) { return drawable != nullptr; }

void DrawableType::describe(lumtar::Drawable* drawable, std::string& text, int& icon, bool& visible) {
    text = "Drawable";
    icon = 1;
    visible = drawable->isVisible();
}

void DrawableType::setVisible(lumtar::Drawable* drawable, bool visible) { drawable->setVisible(visible); }

void DrawableType::showProperties(LayoutProperties& properties, lumtar::SceneNode* node,
                                  lumtar::Drawable* drawable) {
    (void)node;
    properties.addMaterial(drawable->getMaterial());
}

// The run-time type check sends every other kind of drawable on to the catch-all DrawableType.
bool DrawableMeshType::handles(lumtar::Drawable* drawable) {
    return dynamic_cast<lumtar::DrawableMesh*>(drawable) != nullptr;
}

void DrawableMeshType::describe(lumtar::Drawable* drawable, std::string& text, int& icon, bool& visible) {
    // Relies on findDrawableType having chosen this describer only after handles() accepted a
    // DrawableMesh.
    const auto* meshDrawable = static_cast<const lumtar::DrawableMesh*>(drawable);
    const lumtar::Mesh* mesh = meshDrawable->getMesh();
    // A missing mesh is tested first, and a custom buffer is tested before the weights, so an
    // instanced skinned mesh reads "Instanced mesh".
    text = !mesh                              ? "Null Mesh"
           : meshDrawable->getCustomBuffer()  ? "Instanced mesh"
           : mesh->getWeightsPerVertex() != 0 ? "Skinned Mesh"
                                              : "Mesh";
    icon = 1;
    visible = drawable->isVisible();
}

void DrawableMeshType::showProperties(LayoutProperties& properties, lumtar::SceneNode* node,
                                      lumtar::Drawable* drawable) {
    (void)node;
    const auto* meshDrawable = static_cast<const lumtar::DrawableMesh*>(drawable);
    const lumtar::Mesh* mesh = meshDrawable->getMesh();
    // The Mesh group is created before addMaterial, so it sits above the Material group.
    if (gui::CollapsePane* pane = properties.addCategory("Mesh")) {
        LayoutProperties group(pane);
        // The first loaded model that holds the mesh, in the manager's table order.
        const char* modelName = nullptr;
        const char* meshName = nullptr;
        if (lumtar::Resources* hub = resources(); hub && mesh) {
            for (const auto& pair : hub->models) {
                const lumtar::Model* model = pair.value->resource;
                // Scans each model's meshes until the first match; the break below then ends the
                // outer loop, so the first model in table order names the mesh.
                for (int i = 0; model && i < model->getMeshCount() && !modelName; ++i)
                    if (model->getMesh(i) == mesh) modelName = pair.key, meshName = model->getMeshName(i);
                if (modelName) break;
            }
        }
        group.addRow((std::string("Model: ") + (modelName ? modelName : "Unknown")).c_str());
        // The mesh row appears only when a model was found; an unnamed mesh gives an empty name.
        if (modelName) group.addRow((std::string("Mesh: ") + (meshName ? meshName : "")).c_str());
        if (const lumtar::Skeleton* skeleton = meshDrawable->getSkeleton()) {
            char text[64];
            // A skeleton with no mesh reports 0 weights.
            std::snprintf(text, sizeof text, "Skin: %d weights", mesh ? mesh->getWeightsPerVertex() : 0);
            group.addRow(text);
            std::snprintf(text, sizeof text, "Skeleton: %u bones", unsigned(skeleton->getBoneCount()));
            group.addRow(text);
        }
    }
    // Added to the outer panel, not to the Mesh group.
    properties.addMaterial(drawable->getMaterial());
}

} // namespace editor
