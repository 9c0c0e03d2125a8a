// The bone-map cache of a clip filled from several threads at once: every thread gets the map of
// its own skeleton and maps stay valid while others are appended.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/skeleton.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace lumtar;

TEST(BoneMapCache, ThreadsAppendingMapsEachGetTheirOwn) {
    Animation clip;
    for (int i = 0; i < 8; ++i) clip.addKeyset(("bone" + std::to_string(i)).c_str());
    const int threads = 8, skeletonsPerThread = 25;
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int s = 0; s < skeletonsPerThread; ++s) {
                Skeleton skeleton;
                skeleton.addBone(nullptr, ("bone" + std::to_string(t)).c_str());
                skeleton.addBone(nullptr, "other");
                skeleton.createRestPose();
                const uint8_t* map = clip.getBoneMap(skeleton);
                if (map != clip.getBoneMap(skeleton) || map[0] != t || map[1] != Animation::NoKeyset)
                    ++wrong[t];
            }
        });
    }
    for (auto& w : workers) w.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}
