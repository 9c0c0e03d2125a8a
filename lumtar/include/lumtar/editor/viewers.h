#pragma once
// The asset browser's previews. editor::ImageViewer shows a texture in a window cloned from the
// hidden "filepreview" window of the asset layout. editor::ModelViewer shows a model rendered off
// screen into a 512 x 512 picture of that window, with an orbit camera, a choice between the whole
// model, its layout, one mesh and its animations, and the skeleton drawn as bone markers while an
// animation plays. A preview renders only when something changes and while it animates.
//
// Main thread only, with the GL context current.

#include "lumtar/editor/editorcomponent.h"
#include "lumtar/render/camera.h"

#include <memory>
#include <string>
#include <vector>

namespace lumtar {
class Animation;
class CompositorChain;
class DrawableMesh;
class FrameBuffer;
class Material;
class Mesh;
class Model;
class RenderQueue;
class Scene;
} // namespace lumtar

namespace editor {

class ImageViewer : public EditorComponent {
public:
    void initialise() override {}
    // A texture, or a ".png" or ".dds" file held as a texture under the asset's name; null
    // otherwise.
    gui::Widget* openAsset(const Asset& asset) override;
};

class ModelViewer : public EditorComponent {
public:
    enum ViewMode : int { WholeModel = 0, OneMesh = 1, AnimationView = 2 };

    // An entry of the preview's view list.
    struct View {
        std::string text;
        int mode = WholeModel;
        lumtar::Animation* animation = nullptr;
    };

    struct Preview {
        Preview();
        ~Preview();
        Preview(const Preview&) = delete;
        Preview& operator=(const Preview&) = delete;

        gui::Widget* window = nullptr;
        lumtar::Model* model = nullptr; // referenced
        std::vector<std::unique_ptr<lumtar::DrawableMesh>> drawables;
        // Declared after the drawables, so its nodes go first and no node outlives one.
        std::unique_ptr<lumtar::Scene> scene;
        lumtar::OrbitCamera camera;
        std::unique_ptr<lumtar::Material> material;
        std::unique_ptr<lumtar::RenderQueue> queue;
        std::unique_ptr<lumtar::CompositorChain> chain;
        std::unique_ptr<lumtar::FrameBuffer> frameBuffer;
        uint32_t picture = 0; // the frame buffer's colour texture
        std::vector<View> views;
        lumtar::Animation* animation = nullptr;
        float time = 0;
        lumtar::Point lastMouse;
    };

    static constexpr int PreviewSize = 512;

    ~ModelViewer() override;
    void initialise() override {}
    // A ".lm" or ".obj" path whose model the model manager holds under the asset's name; null
    // otherwise.
    gui::Widget* openAsset(const Asset& asset) override;
    // Advances the animations of visible previews by a fixed step per update.
    void update() override;

    // The preview of a model in a window of the layout's "filepreview" (null: none), rendered.
    Preview* createPreview(lumtar::Model* model, gui::Widget* window);
    const std::vector<std::unique_ptr<Preview>>& getPreviews() const { return previews; }

    // "Layout" or "Combined" and each mesh when there are several meshes; "Mesh" and each
    // animation when the model has animations and a skeleton.
    static std::vector<View> listViews(const lumtar::Model* model);
    void applyView(Preview& preview, const View& view);
    void applyAnimation(Preview& preview, float frame);
    void frameView(Preview& preview);
    void renderPreview(Preview& preview);
    // The drag of the mouse over the preview picture: right orbits, left pans.
    void dragPreview(Preview& preview, const lumtar::Point& point, int held);

    // The shared shader of every preview material, and the shared bone marker mesh.
    static lumtar::Material* createMaterial();
    static lumtar::Mesh* getBoneMarker();
    lumtar::Scene* buildPreviewScene(Preview& preview);
    void buildBoneMarkers(Preview& preview);

private:
    std::vector<std::unique_ptr<Preview>> previews;
};

} // namespace editor
