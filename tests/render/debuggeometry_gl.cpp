// Debug geometry on a real context: what each mode uploads frame by frame, registration through
// the manager's flush, the nodes in the scenes that asked for it, and lines drawn behind a box
// with and without the overlay.
#include "lumtar/render/debuggeometry.h"

#include "lumtar/animation/meshshapes.h"
#include "lumtar/core/gl.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/shader.h"
#include "support/capture.h"
#include "support/drawtarget.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lumtar;

namespace {

// Each test starts without a manager (a scene component may have left the global one).
struct Debug : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        delete DebugGeometryManager::instance;
    }
    void TearDown() override { delete DebugGeometryManager::instance; }
};

} // namespace

TEST_F(Debug, EachModeUploadsItsSegmentsFrameByFrame) {
    Scene scene;
    scene.addDebugGeometry(10, false);
    DebugGeometryManager* manager = DebugGeometryManager::instance;
    ASSERT_NE(manager, nullptr);
    DebugLines manual(manager, DebugLines::Manual, false), frame(manager, DebugLines::Frame, false),
        latest(manager, DebugLines::Latest, false), fixed(manager, DebugLines::Static, false);
    DebugLines* all[4] = {&manual, &frame, &latest, &fixed};
    EXPECT_FALSE(manager->isRegistered(&frame)) << "until the flush";
    // Vertex counts drawn after each frame, by mode; each frame adds one segment to the lines
    // marked in it.
    struct Frame {
        const char* fills; // one letter per mode: '+' adds a segment
        int drawn[4];
    } frames[] = {
        {"++++", {0, 2, 2, 2}},
        {"....", {0, 0, 2, 2}},
        {"++++", {0, 2, 2, 4}},
        {".+..", {0, 2, 2, 4}},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.fills);
        for (int i = 0; i < 4; ++i)
            if (f.fills[i] == '+') all[i]->line({0, 0, 0}, {1, 0, 0}, 0xffffff);
        manager->flush();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(all[i]->getDrawable()->getVertexCount(), f.drawn[i]) << i;
    }
    EXPECT_TRUE(manager->isRegistered(&frame));
    // The manual lines hold what was added until they are uploaded.
    EXPECT_EQ(manual.getVertices().size(), 4u);
    manual.upload();
    EXPECT_EQ(manual.getDrawable()->getVertexCount(), 4);
    EXPECT_TRUE(manual.getVertices().empty());
    manager->clearAll();
    for (DebugLines* lines : all) EXPECT_EQ(lines->getDrawable()->getVertexCount(), 0);

    // Every drawable hangs below the scene's debug node with the manager's material and queue.
    ASSERT_EQ(manager->getNodes().size(), 1u);
    SceneNode* node = manager->getNodes()[0];
    EXPECT_STREQ(node->getName(), "Debug Geometry");
    EXPECT_EQ(node->getParent(), scene.getRoot());
    ASSERT_EQ(node->getDrawableCount(), 4);
    for (DebugLines* lines : all) {
        EXPECT_EQ(lines->getDrawable()->getMaterial(), DebugGeometryManager::getDefaultMaterial());
        EXPECT_EQ(lines->getDrawable()->getRenderQueue(), 10);
    }
}

TEST_F(Debug, LinesReachEveryAttachedSceneAndLeaveAtTheFlushAfterTheyGo) {
    test::CaptureStdout capture;
    auto first = std::make_unique<Scene>();
    first->addDebugGeometry(10, false);
    DebugGeometryManager* manager = DebugGeometryManager::instance;
    auto kept = std::make_unique<DebugLines>(manager, DebugLines::Frame, false);
    manager->flush();
    Scene second;
    second.addDebugGeometry(12, false);
    ASSERT_EQ(manager->getNodes().size(), 2u);
    for (SceneNode* node : manager->getNodes()) {
        ASSERT_EQ(node->getDrawableCount(), 1);
        EXPECT_EQ(node->getDrawable(0), kept->getDrawable());
    }
    EXPECT_EQ(kept->getDrawable()->getRenderQueue(), 12);

    // Made and gone within one frame: reported, never drawn. Made again at the address of lines
    // that went in the same frame: drawn.
    { DebugLines brief(manager, DebugLines::Frame, false); }
    DebugLines* former = kept.get();
    kept.reset();
    kept = std::make_unique<DebugLines>(manager, DebugLines::Frame, false);
    const bool sameAddress = kept.get() == former;
    manager->flush();
    EXPECT_EQ(capture.take(), "Error: DebugLines probably not static.\n");
    for (SceneNode* node : manager->getNodes()) {
        ASSERT_EQ(node->getDrawableCount(), 1) << sameAddress;
        EXPECT_EQ(node->getDrawable(0), kept->getDrawable());
    }

    // A scene that goes takes its node out of the manager's list.
    first.reset();
    EXPECT_EQ(manager->getNodes().size(), 1u);
    // Lines that outlive the manager draw no more and go quietly.
    delete manager;
    EXPECT_EQ(kept->getDrawable(), nullptr);
    EXPECT_EQ(second.getRoot()->getChildCount(), 0);
    kept->line({0, 0, 0}, {1, 0, 0}, 1);
    kept->upload();
    kept.reset();
    EXPECT_EQ(capture.stop(), "");
}

namespace {

constexpr int Size = 32;

// An orthographic view over the target's pixels, a grey box in front, and a red line behind it
// across row 10.
struct Overlay : Debug {
    void SetUp() override {
        Debug::SetUp();
        target = std::make_unique<test::DrawTarget>(Size, Size);
        flat = test::buildShader(test::flatShaderSource);
        grey = test::flatMaterial(*flat, Colour(0.5f, 0.5f, 0.5f));
        boxMesh = test::holdMesh(MeshShapes::createBox({8, 8, 8}));
        box = std::make_unique<DrawableMesh>(boxMesh.get(), nullptr, grey.get(), 0);
        camera.setProjection(Camera::Orthographic, 0, Size, Size, 0, -100, 100, 0, 0);
        queue.getState().setCamera(&camera);
        scene.getRoot()->createChild("box", {12, 12, -20})->attachDrawable(box.get());
    }
    void TearDown() override {
        queue.getState().reset();
        Debug::TearDown();
    }

    test::Image draw() {
        DebugGeometryManager::instance->flush();
        scene.update();
        queue.clear();
        scene.collect(queue);
        target->begin(queue.getState(), Colour(0, 0, 0, 1));
        queue.flush(0, 255, RenderQueue::SortNone);
        return target->read();
    }

    static void behindTheBox(DebugLines& lines) { lines.line({0, 10.5f, -50}, {Size, 10.5f, -50}, 0xff0000); }

    std::unique_ptr<test::DrawTarget> target;
    std::unique_ptr<Shader> flat;
    std::unique_ptr<Material> grey;
    test::MeshPointer boxMesh;
    std::unique_ptr<DrawableMesh> box;
    Camera camera;
    RenderQueue queue;
    Scene scene;
};

} // namespace

TEST_F(Overlay, LinesBehindABoxShowFaintlyWithTheOverlayOnly) {
    scene.addDebugGeometry(10, false);
    struct {
        DebugLines plain{DebugGeometryManager::instance, DebugLines::Static, false};
        DebugLines overlaid{DebugGeometryManager::instance, DebugLines::Static, true};
    } lines;
    behindTheBox(lines.plain);
    lines.overlaid.line({0, 20.5f, -50}, {Size, 20.5f, -50}, 0x00ff00);
    lines.overlaid.line({0, 10.5f, -50}, {Size, 10.5f, -50}, 0x00ff00);
    test::CaptureStdout capture;
    const test::Image image = draw();
    EXPECT_EQ(capture.stop(), "");
    // Outside the box the later lines cover the earlier; row 20 is the overlaid lines' alone.
    EXPECT_EQ(image.rgba(2, 10), 0x00ff00ffu);
    EXPECT_EQ(image.rgba(2, 20), 0x00ff00ffu);
    // Behind the box: the plain lines are hidden, the overlaid ones blended at 0.1 over the grey.
    test::expectPixelNear(image.rgba(12, 10), Colour(0.45f, 0.55f, 0.45f), 2);
    // The box's own pixels elsewhere stay grey.
    test::expectPixelNear(image.rgba(12, 14), Colour(0.5f, 0.5f, 0.5f), 1);
}

TEST_F(Overlay, TheOverlayLeavesLaterLinesTheirMaterialsDepthTest) {
    // Lines over everything: the overlay of the first lines must not depth-test the second.
    scene.addDebugGeometry(10, true);
    struct {
        DebugLines overlaid{DebugGeometryManager::instance, DebugLines::Static, true};
        DebugLines later{DebugGeometryManager::instance, DebugLines::Static, false};
    } lines;
    lines.overlaid.line({0, 20.5f, -50}, {Size, 20.5f, -50}, 0x00ff00);
    behindTheBox(lines.later);
    const test::Image image = draw();
    EXPECT_EQ(image.rgba(12, 10), 0xff0000ffu);
    EXPECT_EQ(image.rgba(2, 10), 0xff0000ffu);
    EXPECT_EQ(image.rgba(2, 20), 0x00ff00ffu);
    // The depth function is the pass's own again.
    EXPECT_EQ(test::glInteger(GL_DEPTH_FUNC), GL_ALWAYS);
}
