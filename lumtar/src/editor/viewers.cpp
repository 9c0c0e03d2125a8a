// The image viewer and the model viewer: their windows, the preview scene with its material and
// bone markers, the views, framing, rendering and the camera under the mouse.

#include "lumtar/editor/viewers.h"

#include "lumtar/animation/animation.h"
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/core/game.h"
#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/compositorchain.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace editor {

using lumtar::Point;
using lumtar::vec3;

namespace {

// A clone of the layout's hidden preview window with room for a picture of the size: the
// template's frame around it.
gui::Widget* clonePreviewWindow(gui::Root* gui, Point picture) {
    // There is no window when the GUI or its "filepreview" template is missing.
    const gui::Widget* preview = gui ? gui->getWidget("filepreview") : nullptr;
    if (!preview) return nullptr;
    gui::Widget* window = preview->clone();
    if (!window) return nullptr;
    // The clone keeps the template's border and grows its client area to the picture. For example,
    // a 200x150 template with a 180x120 client area and a 64x64 picture gives an 84x94 window.
    const gui::Rect client = preview->getClientRect();
    window->setSize(preview->getWidth() + picture.x - client.width,
                    preview->getHeight() + picture.y - client.height);
    return window;
}

// Moves each vertex by the transform matrix and turns its normal into view space for the fragment
// stage.
constexpr const char* PreviewVertex = R"(#version 330
in vec3 vertex;
in vec3 normal;
uniform mat4 transform;
uniform mat4 modelView;
out vec3 viewNormal;
void main() {
    gl_Position = transform * vec4(vertex, 1.0);
    viewNormal = mat3(modelView) * normal;
}
)";

// Shading depends only on how much a normal faces the viewer: a normal pointing straight at the
// camera gives white, and one at right angles gives black.
constexpr const char* PreviewFragment = R"(#version 330
in vec3 viewNormal;
out vec4 colour;
void main() {
    float grey = normalize(viewNormal).z;
    colour = vec4(grey, grey, grey, 1.0);
}
)";

} // namespace

// ---- Images ----------------------------------------------------------------------------------

gui::Widget* ImageViewer::openAsset(const Asset& asset) {
    // Plain files pass only as .png or .dds, texture resources always pass, and every other asset
    // type is refused.
    if (asset.type == PlainFile) {
        if (!hasExtension(asset.getPath(), {".png", ".dds"})) return nullptr;
    } else if (asset.type != TextureResource) {
        return nullptr;
    }
    gui::Root* gui = editor->getGUI();
    if (!gui || !gui->getWidget("filepreview")) return nullptr;
    lumtar::Resources* resources = lumtar::Resources::instance;
    const char* name = asset.getName();
    if (!name && resources) name = getResourceName(&resources->textures, asset.getPath());
    gui::Renderer* renderer = gui->getRenderer();
    if (!name || !renderer) return nullptr;
    // An image the renderer already knows by this name is reused. Otherwise one is made from the
    // texture resource of the same name.
    int image = renderer->getImage(name);
    if (image < 0) {
        const lumtar::Texture* texture = resources ? resources->textures.get(name) : nullptr;
        if (!texture) return nullptr;
        image = renderer->createImage(name, texture->width, texture->height, texture->name);
    }
    // An image handle of 0 is refused along with negative ones.
    if (image <= 0) return nullptr;

    Point size = renderer->getImageSize(image);
    // A 1x1 image is shown at 32x32 so the window does not collapse around it.
    if (size.x == 1 && size.y == 1) size = Point(32, 32);
    gui::Widget* window = clonePreviewWindow(gui, size);
    if (!window) return nullptr;
    // The template must have an Image as child 1 and some child 0. Child 0 is hidden here because
    // an image has no views to pick. The clone is deleted on failure because nobody else holds it.
    auto* picture = cast<gui::Image>(window->getWidget(1));
    if (!picture || !window->getWidget(0)) {
        delete window;
        return nullptr;
    }
    window->getWidget(0)->setVisible(false);
    picture->setImage(image);
    window->setName(name);
    return window;
}

// ---- Model previews: shared pieces -----------------------------------------------------------

lumtar::Material* ModelViewer::createMaterial() {
    // One shader is built on the first call and shared by every material this makes.
    static const std::shared_ptr<lumtar::Shader> shader(
        lumtar::createInternalShader(PreviewVertex, PreviewFragment));
    auto* material = new lumtar::Material();
    lumtar::Pass* pass = material->addPass(nullptr);
    pass->setShader(shader);
    // The pass binds the shader's transform and modelView uniforms to the automatic
    // model-view-projection and model-view matrices.
    pass->getVariables().setAuto("transform", lumtar::AutoModelViewProjectionMatrix);
    pass->getVariables().setAuto("modelView", lumtar::AutoModelViewMatrix);
    pass->compile();
    return material;
}

// A closed double pyramid from the bone's start (0, 0, 0) to its end (0, 0, 1), flat shaded.
lumtar::Mesh* ModelViewer::getBoneMarker() {
    // Built once and shared by every bone marker of every preview.
    static lumtar::Mesh* marker = [] {
        // A tip at the origin, a square of half-width 0.06 at z = 0.1, and the far tip at z = 1.
        static constexpr float corners[6][3] = {{0, 0, 0},
                                                {0.06f, 0.06f, 0.1f},
                                                {0.06f, -0.06f, 0.1f},
                                                {-0.06f, -0.06f, 0.1f},
                                                {-0.06f, 0.06f, 0.1f},
                                                {0, 0, 1}};
        static constexpr int triangles[8][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                                                {1, 5, 2}, {2, 5, 3}, {3, 5, 4}, {4, 5, 1}};
        // There are 8 triangles of 3 vertices each, so 24 vertices. Each vertex is 6 floats (24
        // bytes), with the position at offset 0 and the normal at 12, for 576 bytes in all.
        auto* buffer = new lumtar::HardwareVertexBuffer();
        buffer->format.addAttribute(lumtar::VertexAttribute::Position, 3, 0u);
        buffer->format.addAttribute(lumtar::VertexAttribute::Normal, 3, 12u);
        buffer->vertexSize = 24;
        buffer->vertexCount = 24;
        auto* data = static_cast<float*>(buffer->allocate(24 * 24));
        for (const auto& triangle : triangles) {
            const vec3 a(corners[triangle[0]][0], corners[triangle[0]][1], corners[triangle[0]][2]);
            const vec3 b(corners[triangle[1]][0], corners[triangle[1]][1], corners[triangle[1]][2]);
            const vec3 c(corners[triangle[2]][0], corners[triangle[2]][1], corners[triangle[2]][2]);
            // Each triangle gets its own copies of its corners with one face normal, which gives
            // the flat shading. A degenerate triangle keeps a zero normal instead of being divided
            // by zero.
            vec3 normal = lumtar::cross(b - a, c - a);
            if (lumtar::length(normal) > 0) normal = lumtar::normalise(normal);
            for (const vec3& corner : {a, b, c}) {
                const float vertex[6] = {corner.x, corner.y, corner.z, normal.x, normal.y, normal.z};
                std::memcpy(data, vertex, sizeof vertex);
                data += 6;
            }
        }
        auto* mesh = new lumtar::Mesh();
        mesh->setVertexBuffer(buffer);
        mesh->setPrimitiveType(lumtar::Mesh::Triangles);
        mesh->calculateBounds();
        return mesh;
    }();
    return marker;
}

ModelViewer::Preview::Preview() : camera(90, 1, 0.1f, 100) { camera.setMouseActions(-1, -1); }

ModelViewer::Preview::~Preview() = default;

ModelViewer::~ModelViewer() = default;

// ---- Opening a model -------------------------------------------------------------------------

gui::Widget* ModelViewer::openAsset(const Asset& asset) {
    if (!hasExtension(asset.getPath(), {".lm", ".obj"})) return nullptr;
    lumtar::Resources* resources = lumtar::Resources::instance;
    gui::Root* gui = editor->getGUI();
    if (!resources || !gui) return nullptr;
    // The name comes from the asset if it has one, or else from the model registered for its path.
    // The model taken from resources is handed back with release when no window can be made.
    const char* name =
        asset.getName() ? asset.getName() : getResourceName(&resources->models, asset.getPath());
    lumtar::Model* model = name ? resources->models.get(name) : nullptr;
    if (!model) return nullptr;
    gui::Widget* window = clonePreviewWindow(gui, Point(PreviewSize, PreviewSize));
    if (!window) {
        resources->models.release(model);
        return nullptr;
    }
    window->setName(name);
    Preview* preview = createPreview(model, window);
    gui::Renderer* renderer = gui->getRenderer();
    // The frame buffer's colour texture becomes the GUI image, so each render appears in the
    // picture widget without copying.
    const int image = renderer ? renderer->createImage(name, PreviewSize, PreviewSize, preview->picture) : -1;
    if (auto* picture = cast<gui::Image>(window->getWidget(1))) {
        picture->setImage(image);
        // The handlers reach the preview through the pointer that previews owns.
        picture->eventMouseMove = [this, preview](gui::Widget*, const Point& point, int held) {
            dragPreview(*preview, point, held);
        };
        picture->eventMouseWheel = [this, preview](gui::Widget*, int) {
            preview->camera.update(lumtar::CameraBase::WheelInput);
            renderPreview(*preview);
        };
    }
    window->eventResized = [this, preview](gui::Widget* resized) {
        // Keeps the camera's aspect ratio matching the window. A zero height is skipped to avoid
        // dividing by zero, but the preview is still redrawn.
        if (resized->getHeight() > 0)
            preview->camera.setAspect(float(resized->getWidth()) / float(resized->getHeight()));
        renderPreview(*preview);
    };
    // The views in the drop list; choosing one shows it. createPreview showed the first already.
    if (auto* views = cast<gui::Combobox>(window->getWidget(0))) {
        // Each item carries its view's index, and selecting an item maps back through that index
        // after a range check.
        for (size_t i = 0; i < preview->views.size(); ++i)
            views->addItem(preview->views[i].text.c_str(), int(i));
        views->eventSelected = [this, preview](gui::Combobox*, gui::ListItem& item) {
            if (item.index >= 0 && size_t(item.index) < preview->views.size())
                applyView(*preview, preview->views[size_t(item.index)]);
        };
        // A model with no views has no drop list to show.
        if (preview->views.empty())
            views->setVisible(false);
        else
            views->selectItem(0, false);
    }
    return window;
}

ModelViewer::Preview* ModelViewer::createPreview(lumtar::Model* model, gui::Widget* window) {
    // The Preview stays on the heap when its unique_ptr moves into previews, so the returned
    // reference and the handlers' pointers stay valid.
    auto made = std::make_unique<Preview>();
    Preview& preview = *made;
    preview.window = window;
    preview.model = model;
    // The material must exist before the scene is built, because every drawable in the scene is
    // created with it.
    preview.material.reset(createMaterial());
    preview.scene.reset(buildPreviewScene(preview));
    // A queue of its own: the game's may go with its state while the preview lives on.
    preview.queue = std::make_unique<lumtar::RenderQueue>();
    preview.chain.reset(lumtar::CompositorChain::createDefault());
    preview.chain->setCamera(&preview.camera);
    // The chain renders the preview camera into a PreviewSize square target with an RGBA8 colour
    // buffer and a depth buffer.
    preview.frameBuffer = std::make_unique<lumtar::FrameBuffer>(PreviewSize, PreviewSize);
    preview.picture = preview.frameBuffer->addColour(lumtar::Texture::RGBA8);
    preview.frameBuffer->addDepth(lumtar::Texture::D24S8, 1);
    // Markers are built under the same condition that makes listViews offer animation views.
    if (model->getAnimationCount() > 0 && model->getSkeleton()) buildBoneMarkers(preview);
    preview.views = listViews(model);
    // Without views, everything is framed and drawn now. Otherwise the first view does the hiding,
    // framing and drawing.
    if (preview.views.empty()) {
        frameView(preview);
        renderPreview(preview);
    } else {
        applyView(preview, preview.views[0]);
    }
    previews.push_back(std::move(made));
    return &preview;
}

std::vector<ModelViewer::View> ModelViewer::listViews(const lumtar::Model* model) {
    std::vector<View> views;
    const auto listed = [&](const char* text) {
        return std::any_of(views.begin(), views.end(), [&](const View& view) { return view.text == text; });
    };
    // Suppose a model has meshes named "body", "arm" and "arm", no layout, and a skeleton with two
    // animations. The list is then Combined, body, arm, and one entry per animation. Repeated and
    // unnamed meshes get no entry of their own.
    if (model->getMeshCount() > 1) {
        views.push_back({model->getLayout() ? "Layout" : "Combined", WholeModel, nullptr});
        for (int i = 0; i < model->getMeshCount(); ++i) {
            const char* name = model->getMeshName(i);
            if (name && !listed(name)) views.push_back({name, OneMesh, nullptr});
        }
    }
    if (model->getAnimationCount() > 0 && model->getSkeleton()) {
        // A single-mesh model gets only a "Mesh" entry, and only when animations exist, so that
        // the animation views have something to switch back from. With one mesh and no animations
        // the list is empty.
        if (model->getMeshCount() == 1) views.push_back({"Mesh", WholeModel, nullptr});
        for (int i = 0; i < model->getAnimationCount(); ++i) {
            lumtar::Animation* animation = model->getAnimation(i);
            views.push_back({animation->getName(), AnimationView, animation});
        }
    }
    return views;
}

// ---- The preview scene -----------------------------------------------------------------------

lumtar::Scene* ModelViewer::buildPreviewScene(Preview& preview) {
    auto* scene = new lumtar::Scene();
    const lumtar::Model* model = preview.model;
    const auto attach = [&](lumtar::SceneNode* node, lumtar::Mesh* mesh) {
        preview.drawables.push_back(
            std::make_unique<lumtar::DrawableMesh>(mesh, nullptr, preview.material.get(), 0));
        node->attachDrawable(preview.drawables.back().get());
    };
    // Every mesh is attached once under "meshes", and again under "layout" for each mesh node
    // whose value matches its name. applyView shows only one of the two groups at a time.
    if (model->getMeshCount() > 0) {
        lumtar::SceneNode* meshes = scene->getRoot()->createChild("meshes", vec3());
        for (int i = 0; i < model->getMeshCount(); ++i) attach(meshes, model->getMesh(i));
    }
    if (const lumtar::LayoutNode* top = model->getLayout()) {
        lumtar::SceneNode* layout = scene->getRoot()->createChild("layout", vec3());
        // Depth first without recursion; the placements of enclosing nodes are not combined.
        std::vector<const lumtar::LayoutNode*> pending{top};
        while (!pending.empty()) {
            const lumtar::LayoutNode* node = pending.back();
            pending.pop_back();
            // Children are pushed in reverse so they are popped in their original order.
            for (int i = node->getChildCount(); i-- > 0;) pending.push_back(node->getChild(i));
            if (node->kind != lumtar::LayoutNode::MeshNode) continue;
            const lumtar::Quaternion& q = node->orientation;
            // A node that differs from the identity placement in any component gets its own child
            // node. An identity placement attaches straight to the layout group.
            const bool placed = node->position.x != 0 || node->position.y != 0 || node->position.z != 0 ||
                                q.w != 1 || q.x != 0 || q.y != 0 || q.z != 0 || node->scale.x != 1 ||
                                node->scale.y != 1 || node->scale.z != 1;
            lumtar::SceneNode* target = layout;
            if (placed) {
                target = layout->createChild(nullptr, node->position);
                target->setOrientation(node->orientation);
                target->setScale(node->scale);
            }
            for (int i = 0; i < model->getMeshCount(); ++i)
                if (const char* name = model->getMeshName(i); name && node->value == name)
                    attach(target, model->getMesh(i));
        }
    }
    return scene;
}

void ModelViewer::buildBoneMarkers(Preview& preview) {
    const lumtar::Skeleton* skeleton = preview.model->getSkeleton();
    lumtar::SceneNode* markers = preview.scene->getRoot()->createChild("animation", vec3());
    // Drawable i is bone i's marker, which applyAnimation relies on. The first transform here is
    // the unscaled absolute matrix, which the first applyAnimation replaces.
    for (int i = 0; i < skeleton->getBoneCount(); ++i) {
        preview.drawables.push_back(
            std::make_unique<lumtar::DrawableMesh>(getBoneMarker(), nullptr, preview.material.get(), 0));
        lumtar::DrawableMesh* marker = preview.drawables.back().get();
        markers->attachDrawable(marker);
        marker->setTransform(skeleton->getBone(i)->getAbsoluteMatrix());
    }
}

// ---- Views, animation, framing and drawing ---------------------------------------------------

void ModelViewer::applyView(Preview& preview, const View& view) {
    preview.animation = nullptr;
    const lumtar::SceneNode* top = preview.scene->getRoot();
    const int mode = view.mode;
    if (lumtar::SceneNode* meshes = top->findChild("meshes")) {
        // With a layout, the layout group stands for the whole model, so the flat "meshes" group
        // shows only in single-mesh mode. In that mode every drawable whose mesh has the view's
        // name is shown, so same-named meshes show together.
        meshes->setVisible(mode == OneMesh || (mode == WholeModel && !preview.model->getLayout()));
        for (int i = 0; i < meshes->getDrawableCount(); ++i) {
            auto* drawable = static_cast<lumtar::DrawableMesh*>(meshes->getDrawable(i));
            const char* name = preview.model->getMeshName(drawable->getMesh());
            drawable->setVisible(mode == WholeModel || (name && view.text == name));
        }
    }
    if (lumtar::SceneNode* layout = top->findChild("layout")) layout->setVisible(mode == WholeModel);
    // An animation view shows only the bone markers and starts its clip from frame 0.
    if (lumtar::SceneNode* markers = top->findChild("animation")) markers->setVisible(mode == AnimationView);
    if (mode == AnimationView) {
        preview.time = 0;
        preview.animation = view.animation;
        applyAnimation(preview, 0);
    }
    frameView(preview);
    renderPreview(preview);
}

// Each marker reaches from its bone's start to its end: the bone's matrix with its axes
// stretched by the bone's length.
void ModelViewer::applyAnimation(Preview& preview, float frame) {
    // The pose is reset before the animation is applied, so frames do not build on one another.
    // With no animation set, the markers show the rest pose.
    lumtar::Skeleton* skeleton = preview.model->getSkeleton();
    if (skeleton) {
        skeleton->resetPose();
        if (preview.animation) skeleton->applyAnimation(preview.animation, frame);
        skeleton->update();
        const lumtar::SceneNode* top = preview.scene->getRoot();
        const lumtar::SceneNode* markers = nullptr;
        // Markers are the first root child whose name starts with 'a'. Of the names built here,
        // only "animation" does.
        for (int i = 0; i < top->getChildCount() && !markers; ++i)
            if (top->getChild(i)->getName()[0] == 'a') markers = top->getChild(i);
        for (int i = 0; markers && i < skeleton->getBoneCount() && i < markers->getDrawableCount(); ++i) {
            const lumtar::Bone* bone = skeleton->getBone(i);
            lumtar::Matrix matrix = bone->getAbsoluteMatrix();
            // Elements 0–2, 4–6 and 8–10 are multiplied by the bone length, while 3, 7, 11 and the
            // last four keep their values. With a length of 2, the marker's tip at z = 1 moves to
            // z = 2 in bone space.
            for (int element = 0; element < 12; ++element)
                if (element % 4 != 3) matrix.m[element] *= bone->getLength();
            markers->getDrawable(i)->setTransform(matrix);
        }
    }
    renderPreview(preview);
}

// The box around every shown drawable; a model that shows nothing is framed as a unit box at the
// origin, so the camera stays at a sane distance.
void ModelViewer::frameView(Preview& preview) {
    // The scene is updated before any bounds are read.
    preview.scene->update();
    vec3 low(1e37f, 1e37f, 1e37f), high(-1e37f, -1e37f, -1e37f);
    bool found = false;
    std::vector<const lumtar::SceneNode*> pending{preview.scene->getRoot()};
    while (!pending.empty()) {
        const lumtar::SceneNode* node = pending.back();
        pending.pop_back();
        // A hidden node hides its whole subtree from framing, not just its own drawables.
        if (!node->isVisible()) continue;
        for (int i = 0; i < node->getChildCount(); ++i) pending.push_back(node->getChild(i));
        for (int i = 0; i < node->getDrawableCount(); ++i) {
            lumtar::Drawable* drawable = node->getDrawable(i);
            if (!drawable->isVisible()) continue;
            drawable->updateBounds();
            const lumtar::BoundingBox& box = drawable->getBounds();
            // A box with max below min on any axis is empty and is skipped.
            if (box.max.x < box.min.x || box.max.y < box.min.y || box.max.z < box.min.z) continue;
            low = vec3(std::min(low.x, box.min.x), std::min(low.y, box.min.y), std::min(low.z, box.min.z));
            high =
                vec3(std::max(high.x, box.max.x), std::max(high.y, box.max.y), std::max(high.z, box.max.z));
            found = true;
        }
    }
    if (!found) low = vec3(-0.5f, -0.5f, -0.5f), high = vec3(0.5f, 0.5f, 0.5f);
    // The camera aims at the box centre, at 0.6 times the box diagonal. A box from (-1,-1,-1) to
    // (1,1,1) has a diagonal of about 3.46, so the distance is about 2.08; the unit fallback gives
    // about 1.04.
    preview.camera.setTarget((low + high) * 0.5f);
    preview.camera.setOrbit(2.5f, 2.5f, 0.6f * lumtar::length(high - low));
}

void ModelViewer::renderPreview(Preview& preview) {
    // Each preview renders with its own chain, queue and frame buffer.
    preview.chain->execute(preview.frameBuffer.get(), preview.scene.get(), *preview.queue);
}

void ModelViewer::dragPreview(Preview& preview, const Point& point, int held) {
    // When held is 4 the camera handles the motion itself. When held is 1 the view pans. Any other
    // value only records the position.
    if (held == 4) {
        preview.camera.update(lumtar::CameraBase::MouseInput);
        renderPreview(preview);
    } else if (held == 1) {
        const float distance = preview.camera.getDistance();
        const lumtar::Matrix& axes = preview.camera.getOrientation();
        const vec3 across(axes.m[0], axes.m[1], axes.m[2]), up(axes.m[4], axes.m[5], axes.m[6]);
        const float dx = float(point.x - preview.lastMouse.x), dy = float(point.y - preview.lastMouse.y);
        // The target moves against the mouse along the camera's across and up axes, scaled by
        // distance so panning keeps pace with the view. At distance 10, a 20-pixel move shifts the
        // target 1 unit.
        preview.camera.setTarget(preview.camera.getTarget() - (across * dx + up * dy) * (distance * 0.005f));
        renderPreview(preview);
    }
    // The position is recorded even when nothing is held, so a drag's first step measures from the
    // last known point.
    preview.lastMouse = point;
}

void ModelViewer::update() {
    for (const std::unique_ptr<Preview>& preview : previews) {
        const lumtar::Animation* animation = preview->animation;
        // Previews without an animation, with a single frame, or in a hidden or absent window are
        // not advanced.
        if (!animation || animation->getFrameCount() <= 1 || !preview->window ||
            !preview->window->isVisible())
            continue;
        const float frames = float(animation->getFrameCount());
        // Each call advances the clip by rate/60 frames and wraps past the end. With rate 30 and
        // 10 frames, a time of 9.8 becomes 10.3, which wraps to 0.3.
        preview->time = std::fmod(preview->time + animation->getRate() / 60.0f, frames);
        applyAnimation(*preview, preview->time);
    }
}

} // namespace editor
