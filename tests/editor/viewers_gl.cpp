// The image and model viewers: which assets open, the size of an image preview, a model's views,
// what a view shows, framing, the rendered picture and the animation clock.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/meshshapes.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/editor/viewers.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/texture.h"
#include "support/editorhost.h"
#include "support/glcontext.h"
#include "support/pngwriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <string>
#include <vector>

using lumtar::Point;
using lumtar::test::EditorHost;
using Strings = std::vector<std::string>;

namespace {

std::string solidPNG(int width, int height) {
    // Every byte is 200 in each of the four channels, so the whole image is one grey colour.
    const std::vector<uint8_t> pixels(size_t(width * height * 4), 200);
    return lumtar::test::encodePNG(width, height, 8, PNG_COLOR_TYPE_RGBA, pixels.data());
}

// A model of boxes with the given mesh names, optionally a layout that places each mesh, and a
// two-bone skeleton with the given animations of ten frames.
lumtar::Model* makeModel(const Strings& meshes, bool layout, const Strings& animations = {}) {
    auto* model = new lumtar::Model();
    float offset = 0;
    for (const std::string& name : meshes) {
        model->addMesh(name.c_str(), lumtar::MeshShapes::createBox({1, 1, 1}));
        offset += 2;
    }
    // One mesh node per name, spaced 2 units apart along x; a name given twice gets two nodes.
    if (layout) {
        auto* top = new lumtar::LayoutNode();
        offset = 0;
        for (const std::string& name : meshes) {
            lumtar::LayoutNode* node = top->addChild();
            node->kind = lumtar::LayoutNode::MeshNode;
            node->value = name;
            node->position = lumtar::vec3(offset, 0, 0);
            offset += 2;
        }
        model->setLayout(top);
    }
    if (!animations.empty()) {
        auto* skeleton = new lumtar::Skeleton();
        lumtar::Bone* root = skeleton->addBone(nullptr, "root");
        skeleton->addBone(root, "tip");
        // The rest pose is created once both bones exist and before any animation is added.
        skeleton->createRestPose();
        model->setSkeleton(skeleton);
        for (const std::string& name : animations) {
            auto* animation = new lumtar::Animation();
            animation->setName(name.c_str());
            animation->setRate(30);
            // The tip bone turns from no rotation at frame 0 to one radian about z at frame 10,
            // played at 30 frames a second.
            const int keys = animation->addKeyset("tip");
            animation->addRotationKey(keys, 0, lumtar::Quaternion());
            animation->addRotationKey(keys, 10, lumtar::Quaternion::fromAxisAngle(lumtar::vec3(0, 0, 1), 1));
            model->addAnimation(animation);
        }
    }
    return model;
}

// Needs a GL context; the host shows the editor and the fixture fails unless both viewer tools are
// found.
struct Viewers : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        host.show();
        images = host.tool<editor::ImageViewer>();
        models = host.tool<editor::ModelViewer>();
        ASSERT_TRUE(images && models);
    }

    // The model under the name in the resources, as if loaded.
    void hold(const char* name, lumtar::Model* model) { host.resources->models.add(name, model, nullptr, 1); }

    // The preview window's frame around a picture of the size.
    Point frameAround(Point picture) const {
        // The window's size minus its client size is the border, and the expected size is that
        // border plus the picture. For example, a 300x200 window with a 280x170 client around an
        // 8x4 picture comes to 28x34.
        const gui::Widget* preview = host.gui().getWidget("filepreview");
        const gui::Rect client = preview->getClientRect();
        return {preview->getWidth() + picture.x - client.width,
                preview->getHeight() + picture.y - client.height};
    }

    // The host's files are a 1x1 image, an 8x4 image and a text file.
    EditorHost host{
        {{"data/dot.png", solidPNG(1, 1)}, {"data/wide.png", solidPNG(8, 4)}, {"data/a.txt", "a"}}};
    editor::ImageViewer* images = nullptr;
    editor::ModelViewer* models = nullptr;
};

TEST_F(Viewers, ImagesOpenAsTexturesAtTheirSizeATinyOneAt32) {
    struct Case {
        editor::Asset asset;
        bool opens;
        Point picture;
    };
    const Case cases[] = {
        {{editor::TextureResource, "dot.png", "./data/dot.png"}, true, {32, 32}},
        {{editor::TextureResource, "wide.png", nullptr}, true, {8, 4}},
        {{editor::PlainFile, nullptr, "./data/dot.png"}, false, {}}, // a file without a resource name
        {{editor::PlainFile, nullptr, "./data/a.txt"}, false, {}},
        {{editor::MaterialResource, "dot.png", nullptr}, false, {}},
        {{editor::TextureResource, "missing.png", nullptr}, false, {}},
    };
    for (const Case& c : cases) {
        gui::Widget* window = images->openAsset(c.asset);
        // An ASSERT here stops the loop at the first case that opens when it should not, or fails
        // to open when it should.
        ASSERT_EQ(window != nullptr, c.opens) << c.asset.displayName();
        if (!window) continue;
        EXPECT_EQ(window->getSize(), frameAround(c.picture)) << c.asset.displayName();
        EXPECT_STREQ(window->getName(), c.asset.getName());
        // The view list, widget 0, stays hidden for images; widget 1 is the image the renderer
        // keeps under the asset's name.
        EXPECT_FALSE(window->getWidget(0)->isVisible());
        EXPECT_EQ(static_cast<gui::Image*>(window->getWidget(1))->getImage(),
                  host.gui().getRenderer()->getImage(c.asset.getName()));
        // Each opened window belongs to the caller and is deleted before the next case.
        delete window;
    }
}

TEST_F(Viewers, AModelListsItsLayoutMeshesAndAnimations) {
    struct Case {
        Strings meshes;
        bool layout;
        Strings animations;
        Strings views;
    };
    const Case cases[] = {
        {{"body", "head", "body"}, true, {}, {"Layout", "body", "head"}},
        {{"body", "head"}, false, {}, {"Combined", "body", "head"}},
        {{"body"}, false, {"walk", "run"}, {"Mesh", "walk", "run"}},
        {{"body", "head"}, true, {"walk"}, {"Layout", "body", "head", "walk"}},
        {{"body"}, false, {}, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<lumtar::Model> model(makeModel(c.meshes, c.layout, c.animations));
        Strings views;
        // The views begin with Layout when there is a layout, Combined for several meshes without
        // one, and Mesh for a single mesh with animations. The mesh names follow once each, then
        // the animations. A single mesh with no animations lists nothing.
        for (const editor::ModelViewer::View& view : editor::ModelViewer::listViews(model.get()))
            views.push_back(view.text);
        EXPECT_EQ(views, c.views) << c.views.size();
    }
}

TEST_F(Viewers, AMeshViewShowsOnlyThatMeshAndThePreviewIsDrawn) {
    hold("thing.lm", makeModel({"body", "head"}, true));
    // The same resource under a path with another extension does not open.
    EXPECT_EQ(models->openAsset({editor::ModelResource, "thing.lm", "./data/thing.txt"}), nullptr);
    gui::Widget* window = models->openAsset({editor::ModelResource, "thing.lm", "./data/thing.lm"});
    ASSERT_NE(window, nullptr);
    host.gui().getRootWidget()->add(window);
    EXPECT_EQ(window->getSize(), frameAround({512, 512}));
    // The preview just created is the last in the list.
    editor::ModelViewer::Preview& preview = *models->getPreviews().back();
    EXPECT_EQ(static_cast<gui::Image*>(window->getWidget(1))->getImage(),
              host.gui().getRenderer()->getImage("thing.lm"));

    // Whole model with a layout: the placed meshes show, the plain list does not.
    const lumtar::SceneNode* top = preview.scene->getRoot();
    EXPECT_FALSE(top->findChild("meshes")->isVisible());
    EXPECT_TRUE(top->findChild("layout")->isVisible());

    const std::vector<uint8_t> pixels =
        lumtar::Texture::wrapHandle(preview.picture, lumtar::Texture::Tex2D).readPixels();
    ASSERT_EQ(pixels.size(), size_t(512 * 512 * 4));
    const auto at = [&](int x, int y) {
        return std::vector<uint8_t>(&pixels[size_t(y * 512 + x) * 4], &pixels[size_t(y * 512 + x) * 4] + 4);
    };
    int drawn = 0;
    // Every 8th pixel in both directions gives 64 x 64 = 4096 samples; each one that differs from
    // the corner pixel counts as drawn.
    for (int y = 0; y < 512; y += 8)
        for (int x = 0; x < 512; x += 8) drawn += at(x, y) != at(0, 0);
    EXPECT_GT(drawn, 100) << "the boxes cover part of the picture";

    auto* views = cast<gui::Combobox>(window->getWidget(0));
    ASSERT_NE(views, nullptr);
    EXPECT_TRUE(views->isVisible());
    EXPECT_STREQ(views->getText(), "Layout");
    // The items are Layout, body and head, so index 2 selects head.
    views->selectItem(2, true); // "head"
    const lumtar::SceneNode* meshes = top->findChild("meshes");
    EXPECT_TRUE(meshes->isVisible());
    EXPECT_FALSE(top->findChild("layout")->isVisible());
    // Every drawable in the mesh list stays, but only the one whose mesh is head is visible.
    for (int i = 0; i < meshes->getDrawableCount(); ++i) {
        auto* drawable = static_cast<lumtar::DrawableMesh*>(meshes->getDrawable(i));
        EXPECT_EQ(drawable->isVisible(),
                  std::string(preview.model->getMeshName(drawable->getMesh())) == "head")
            << i;
    }
}

TEST_F(Viewers, AModelWithNothingToShowIsFramedAsAUnitBox) {
    lumtar::Model* empty = makeModel({}, false);
    hold("empty.lm", empty);
    editor::ModelViewer::Preview* preview = models->createPreview(empty, nullptr);
    const lumtar::vec3 eye = preview->camera.getPosition();
    EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));
    // With no meshes the bounds fall back to a unit box, giving a finite eye and a distance of 0.6
    // x √3 ≈ 1.039.
    EXPECT_NEAR(preview->camera.getDistance(), 0.6f * std::sqrt(3.0f), 1e-4f);
    EXPECT_NEAR(preview->camera.getTarget().x, 0, 1e-6f);
}

TEST_F(Viewers, AnAnimationPlaysInALoopOnlyWhileItsWindowIsShown) {
    // A plain widget on the root is visible, and tying the preview to it lets its visibility
    // decide whether the clock runs.
    gui::Widget* window = host.gui().createWidget(nullptr, "Widget", "", false);
    host.gui().getRootWidget()->add(window);
    lumtar::Model* model = makeModel({"body"}, false, {"wave"});
    hold("wave.lm", model);
    editor::ModelViewer::Preview* preview = models->createPreview(model, window);
    // A single mesh with one animation gives two views, Mesh and wave.
    ASSERT_EQ(preview->views.size(), 2u);
    models->applyView(*preview, preview->views[1]);
    EXPECT_TRUE(preview->scene->getRoot()->findChild("animation")->isVisible());
    EXPECT_FALSE(preview->scene->getRoot()->findChild("meshes")->isVisible());

    for (int update = 0; update < 25; ++update) models->update(); // 25 steps of half a frame
    // The steps add up to 12.5 frames; the ten-frame animation loops, so the time wraps to 2.5.
    EXPECT_NEAR(preview->time, 2.5f, 1e-3f);
    window->setVisible(false);
    // With its window hidden the preview's clock does not advance.
    models->update();
    EXPECT_NEAR(preview->time, 2.5f, 1e-3f);

    // The tip's marker reaches along the turned bone.
    const lumtar::Matrix& marker =
        preview->scene->getRoot()->findChild("animation")->getDrawable(1)->getTransform();
    const lumtar::Matrix& bone = model->getSkeleton()->getBone(1)->getAbsoluteMatrix();
    for (int element = 0; element < 16; ++element)
        EXPECT_NEAR(marker.m[element], bone.m[element], 1e-5f) << element;
}

// A left drag moves the camera with its target across the view, by 0.005 of the distance per pixel.
TEST_F(Viewers, ALeftDragPansTheView) {
    lumtar::Model* model = makeModel({"body"}, false);
    hold("box.lm", model);
    editor::ModelViewer::Preview* preview = models->createPreview(model, nullptr);
    const lumtar::vec3 target = preview->camera.getTarget(), eye = preview->camera.getPosition();
    const lumtar::vec3 across = preview->camera.getRight(), up = preview->camera.getUp();
    const float distance = preview->camera.getDistance();
    // The first call sets the starting point and the second drags 10 pixels right and 4 up on
    // screen from it.
    models->dragPreview(*preview, {100, 100}, 0);
    models->dragPreview(*preview, {110, 96}, 1);
    // For example, at distance 2 the factor is -0.01, so both target and eye move 0.1 against the
    // right vector and 0.04 along up.
    const lumtar::vec3 moved = (across * 10.0f + up * -4.0f) * (-distance * 0.005f);
    for (const auto& [now, before] :
         {std::pair{preview->camera.getTarget(), target}, std::pair{preview->camera.getPosition(), eye}}) {
        EXPECT_NEAR(now.x, before.x + moved.x, 1e-5f);
        EXPECT_NEAR(now.y, before.y + moved.y, 1e-5f);
        EXPECT_NEAR(now.z, before.z + moved.z, 1e-5f);
    }
    // The last mouse position becomes the drag's new reference point.
    EXPECT_EQ(preview->lastMouse, Point(110, 96));
}

} // namespace
