// Debug lines made and destroyed on other threads while the main thread flushes and uploads.
#include "lumtar/render/debuggeometry.h"

#include "support/capture.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace lumtar;

TEST(DebugGeometryThreads, LinesComeAndGoOnOtherThreadsWhileTheMainThreadUploads) {
    LUMTAR_REQUIRE_GL();
    test::CaptureStdout capture;
    Scene scene;
    scene.addDebugGeometry(10, false);
    DebugGeometryManager* manager = DebugGeometryManager::instance;
    // Lines kept by the main thread, uploaded every frame beside the others.
    DebugLines kept(DebugLines::Static);
    kept.line({0, 0, 0}, {1, 1, 1}, 0xffffff);
    std::atomic<int> running{4};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&running] {
            for (int i = 0; i < 40; ++i) {
                DebugLines lines(DebugLines::Frame);
                std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 3)));
            }
            --running;
        });
    while (running > 0) manager->flush();
    for (std::thread& worker : workers) worker.join();
    manager->flush();
    EXPECT_EQ(manager->getNodes()[0]->getDrawableCount(), 1);
    EXPECT_EQ(kept.getDrawable()->getVertexCount(), 2);
    capture.stop(); // lines gone before a flush are reported; how many depends on the timing
    delete manager;
}
