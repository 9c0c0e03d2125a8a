// Info plates drawn in the world on a real context: a plate stands upright above its point, and
// what the render queue draws after it is still depth-tested.

#include "lumtar/animation/meshshapes.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/shader.h"

#include "infoplate.h"
#include "support/drawtarget.h"
#include "support/glcontext.h"
#include "support/guicanvas.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

using namespace lumtar;

namespace {

constexpr int Size = 32;

// An orthographic camera over the target's pixels looks down -Z, so world x and y are pixels;
// at scale 500 a widget pixel is a world unit, a target pixel.
TEST(PlatesGL, APlateStandsAboveItsPointAndLaterMeshesStillDepthTest) {
    LUMTAR_REQUIRE_GL();
    test::DrawTarget target(Size, Size);
    Camera camera;
    camera.setProjection(Camera::Orthographic, 0, Size, Size, 0, -100, 100, 0, 0);
    camera.updateFrustum();
    RenderQueue queue;
    queue.getState().setCamera(&camera);

    test::SkinnedRoot gui(Size, Size, true);
    gui.addSkin("red", {test::Red});
    auto* shape = new gui::Widget(8, 6);
    shape->setSkin(gui.root.getSkin("red"));
    gui.root.addTemplate("plate", shape);

    Scene scene;
    auto* manager = new InfoPlateManager(&camera, &scene);
    gui.root.getRootWidget()->add(manager);
    InfoPlate* plate = manager->addPlate("plate", 1000, 500);
    plate->position = {16, 4, -10};
    manager->update();
    ASSERT_TRUE(plate->widget->isVisible());

    // Two boxes of one mesh (so of one vertex array): a near green one over the left of the top,
    // and after the plate a far blue one overlapping it; where they overlap the near one wins.
    std::unique_ptr<Shader> flat = test::buildShader(test::flatShaderSource);
    auto green = test::flatMaterial(*flat, Colour(0, 1, 0));
    auto blue = test::flatMaterial(*flat, Colour(0, 0, 1));
    test::MeshPointer box = test::holdMesh(MeshShapes::createBox({16, 12, 2}));
    SceneNode* nearNode = scene.getRoot()->createChild("near", {8, 26, -5});
    nearNode->attachDrawable(new DrawableMesh(box.get(), nullptr, green.get(), 0));
    SceneNode* farNode = scene.getRoot()->createChild("far", {12, 26, -50});
    farNode->attachDrawable(new DrawableMesh(box.get(), nullptr, blue.get(), 6));

    scene.update();
    scene.collect(queue);
    target.begin(queue.getState(), Colour(0, 0, 0, 1));
    queue.flush(0, 255, RenderQueue::SortNone);
    const test::Image image = target.read();
    queue.getState().reset();

    const uint32_t red = 0xff0000ffu, greenPixel = 0x00ff00ffu, bluePixel = 0x0000ffffu, black = 0x000000ffu;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            uint32_t expected = black;
            if (y >= 20)
                expected = x < 16 ? greenPixel : x < 20 ? bluePixel : black;
            else if (x >= 12 && x < 20 && y >= 4 && y < 10)
                expected = red;
            ASSERT_EQ(image.rgba(x, y), expected) << "at " << x << ", " << y;
        }

    nearNode->deleteDrawables(false);
    farNode->deleteDrawables(false);
    plate->release();
    delete plate;
    delete manager;
}

} // namespace
