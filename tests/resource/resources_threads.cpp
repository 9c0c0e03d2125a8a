// Background loading: update() runs the texture loader's queue on the loader thread, moves the
// progress by what the loader reports, and the destructor stops the thread before anything goes.

#include "lumtar/resource/resources.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

using lumtar::Resources;
using lumtar::Texture;

namespace {

// Reports the jobs it is told to and counts the worker steps it is given.
class QueueLoader : public lumtar::ResourceLoader<Texture> {
public:
    Texture* load(const char*, lumtar::ResourceManager<Texture>*) override { return nullptr; }
    void destroy(Texture*) override {}
    uint64_t update() override { return finished | uint64_t(waiting) << 32; }
    void processQueue() override {
        std::lock_guard<std::recursive_mutex> lock(lumtar::resourceLock);
        ++steps;
    }

    uint32_t finished = 0, waiting = 0;
    std::atomic<int> steps{0};
};

bool waitForSteps(const QueueLoader& loader, int steps) {
    for (int i = 0; i < 10000 && loader.steps.load() < steps; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return loader.steps.load() >= steps;
}

} // namespace

TEST(ResourcesThreads, TheLoaderThreadWorksTheQueueUntilTheResourcesGo) {
    lumtar::test::CaptureStdout capture;
    {
        Resources resources;
        auto* loader = new QueueLoader;
        resources.textures.setLoader(loader);
        EXPECT_FALSE(lumtar::resourceLoaderThread.isRunning());
        resources.update();
        EXPECT_TRUE(lumtar::resourceLoaderThread.isRunning());
        EXPECT_TRUE(waitForSteps(*loader, 3));
        resources.update(); // the one thread goes on
        EXPECT_TRUE(waitForSteps(*loader, 6));
    }
    EXPECT_FALSE(lumtar::resourceLoaderThread.isRunning());
    EXPECT_EQ(capture.stop(), "");
}

TEST(ResourcesThreads, ProgressFollowsFinishedAndWaitingJobs) {
    Resources resources;
    auto* loader = new QueueLoader;
    resources.textures.setLoader(loader);
    resources.progress = 0;
    struct Step {
        uint32_t finished, waiting;
        float progress;
    } steps[] = {
        {1, 3, 0.25f}, // a quarter of what there is to do
        {1, 2, 0.5f},  // a third of the rest
        {0, 2, 0.5f},  // nothing finished: unchanged
        {2, 0, 1.0f},  // the last ones
        {0, 0, 0.0f},  // nothing to do
    };
    for (const Step& step : steps) {
        loader->finished = step.finished;
        loader->waiting = step.waiting;
        resources.update();
        EXPECT_FLOAT_EQ(resources.progress, step.progress) << step.finished << " of " << step.waiting;
    }
}
