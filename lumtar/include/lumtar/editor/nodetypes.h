#pragma once
// What the layout viewer knows of scene nodes and drawables: nothing itself. It asks describers
// from two registries: an editor::SceneNodeType for a lumtar::SceneNode and an
// editor::DrawableType for a lumtar::Drawable. A describer says whether it handles an object,
// gives the text, icon and visibility of the object's tree row, switches its visibility, and fills
// the details panel (an editor::LayoutProperties) with the object's properties.
//
// The first describer in list order whose handles accepts an object describes it. Registering
// puts a describer in front of the others; the built-in ones (registerBuiltInTypes) stand last as
// the fallbacks: one SceneNodeType for every node (a "Transform" group of spin boxes bound to the
// node's position, orientation and scale), a DrawableMeshType for mesh drawables (mesh, model,
// skin and material rows) and a DrawableType for every other drawable (material rows). The lists
// never own their describers.
//
// Main thread only.

#include <string>

namespace gui {
class CollapsePane;
class Label;
class Widget;
} // namespace gui

namespace lumtar {
class Drawable;
class Material;
class SceneNode;
} // namespace lumtar

namespace editor {

// The details panel as the describers fill it. Rows go into the panel it was made on; the groups
// (addTransform, addMaterial) go into a category pane of their own inside it. Needs the panel to
// be in a gui::Root, whose templates make the widgets.
class LayoutProperties {
public:
    explicit LayoutProperties(gui::Widget* panel) : panel(panel) {}

    gui::Widget* getPanel() const { return panel; }

    // The panel's category pane of the caption, made from the template "category" when there is
    // none yet. Null without a panel, a root or the template.
    gui::CollapsePane* addCategory(const char* caption);
    // A label of the text in the font size (0: the template's).
    gui::Label* addRow(const char* text, int fontSize = 0);
    // An empty row that lays out its children side by side.
    gui::Widget* addHorizontal();
    // The "Transform" group: rows "Position", "Orientation" (w, x, y, z as stored) and "Scale" of
    // spin boxes "p1" to "p3", "o1" to "o4" and "s1" to "s3" that write the node's values as they
    // change. An orientation is written a component at a time and never normalised. A widget
    // "gizmo" of the panel moves into the group.
    void addTransform(lumtar::SceneNode* node);
    // The "Material" group: the material's name, and of its first pass the shader, the textures
    // and the shader's active uniforms. Read-only.
    void addMaterial(const lumtar::Material* material);

private:
    gui::Widget* panel;
};

class SceneNodeType {
public:
    virtual ~SceneNodeType() = default;

    // Every node.
    virtual bool handles(lumtar::SceneNode* node);
    // The node's name ("" for none), icon 0 and its visible flag.
    virtual void describe(lumtar::SceneNode* node, std::string& text, int& icon, bool& visible);
    virtual void setVisible(lumtar::SceneNode* node, bool visible);
    // Remembers the node and adds its "Transform" group.
    virtual void showProperties(LayoutProperties& properties, lumtar::SceneNode* node);
    // Brings the transform spin boxes (found by name in the panel's root) up to the remembered
    // node's values where these changed since they were last written. A spin box with the
    // keyboard focus keeps what is being typed.
    virtual void updateProperties(gui::Widget* panel);
    // The node's drawables and children get rows of their own.
    virtual bool showDrawables() { return true; }
    virtual bool showChildren() { return true; }

    lumtar::SceneNode* getNode() const { return node; }

private:
    lumtar::SceneNode* node = nullptr; // last shown
    // The values last written to the spin boxes, whatever node they came from: position x, y, z;
    // orientation w, x, y, z; scale x, y, z.
    float position[3] = {0, 0, 0};
    float orientation[4] = {1, 0, 0, 0};
    float scale[3] = {0, 0, 0};
};

class DrawableType {
public:
    virtual ~DrawableType() = default;

    // Every drawable.
    virtual bool handles(lumtar::Drawable* drawable);
    // "Drawable", icon 1 and its visible flag.
    virtual void describe(lumtar::Drawable* drawable, std::string& text, int& icon, bool& visible);
    virtual void setVisible(lumtar::Drawable* drawable, bool visible);
    // The "Material" group.
    virtual void showProperties(LayoutProperties& properties, lumtar::SceneNode* node,
                                lumtar::Drawable* drawable);
};

class DrawableMeshType : public DrawableType {
public:
    // Mesh drawables.
    bool handles(lumtar::Drawable* drawable) override;
    // "Null Mesh", "Instanced mesh" (a custom attribute buffer), "Skinned Mesh" (the mesh has
    // weights) or "Mesh"; icon 1 and its visible flag.
    void describe(lumtar::Drawable* drawable, std::string& text, int& icon, bool& visible) override;
    // The "Mesh" group (the loaded model holding the mesh, the skin and skeleton with a
    // skeleton), then the "Material" group.
    void showProperties(LayoutProperties& properties, lumtar::SceneNode* node,
                        lumtar::Drawable* drawable) override;
};

// Put the describer in front of those of its kind.
void registerSceneNodeType(SceneNodeType* type);
void registerDrawableType(DrawableType* type);
// The first describer that handles the object; null when none does.
SceneNodeType* findSceneNodeType(lumtar::SceneNode* node);
DrawableType* findDrawableType(lumtar::Drawable* drawable);
// Appends the built-in describers behind the registered ones, once per process (later calls do
// nothing).
void registerBuiltInTypes();

} // namespace editor
