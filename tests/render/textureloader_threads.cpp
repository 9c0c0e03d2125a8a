// Background texture loading with the resource system's own loader thread: while the thread
// decodes, the main thread keeps asking for textures, asking whether they are loading and
// uploading what is done.
#include "lumtar/render/textureloader.h"

#include "lumtar/resource/resources.h"
#include "support/capture.h"
#include "support/glcontext.h"
#include "support/pngwriter.h"
#include "support/tempdir.h"

#include <png.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace lumtar;

// Each of the 24 images is (i+1) pixels wide and one pixel high, every byte set to i, so width and
// contents together show which file reached which texture. For example, t3.png is 4 by 1 and its
// 12 bytes are all 3.
TEST(TextureLoaderThreads, TheLoaderThreadDecodesWhileTheMainThreadUploads) {
    LUMTAR_REQUIRE_GL();
    constexpr int count = 24;
    test::TempDir folder;
    for (int i = 0; i < count; ++i) {
        std::vector<unsigned char> texels(size_t(3 * (i + 1)), (unsigned char)i);
        folder.write("t" + std::to_string(i) + ".png",
                     test::encodePNG(i + 1, 1, 8, PNG_COLOR_TYPE_RGB, texels.data()));
    }
    test::CaptureStdout capture;
    {
        Resources resources;
        resources.addPath(folder.path().c_str(), false, nullptr);
        // The rest of the test uses this thread through the global resourceLoaderThread.
        resources.update(); // starts the thread
        std::vector<Texture*> textures;
        for (int i = 0; i < count; ++i) {
            textures.push_back(resources.textures.get(("t" + std::to_string(i) + ".png").c_str()));
            ASSERT_NE(textures.back(), nullptr);
            // Calling update after every fourth request lets uploads and further decoding overlap
            // with the requests still being made.
            if (i % 4 == 0) resources.update();
        }
        auto loading = [&] {
            int waiting = 0;
            for (Texture* texture : textures) waiting += resources.textures.getLoader()->isLoading(texture);
            return waiting;
        };
        // The loop ends once no texture reports loading and the last one has its decoded width of
        // 24 rather than 1. The cap of 10000 sleeps of 1 ms turns a hang into a failed check
        // rather than a stuck test.
        for (int step = 0; step < 10000 && (loading() > 0 || textures.back()->width == 1); ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            resources.update();
        }
        // One more update after the wait, so a texture whose loading ended during the last step is
        // also uploaded before the checks.
        resources.update();
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(textures[size_t(i)]->width, i + 1) << i;
            EXPECT_EQ(textures[size_t(i)]->readPixels(),
                      std::vector<unsigned char>(size_t(3 * (i + 1)), (unsigned char)i));
        }
    }
    // Leaving the block destroyed resources, and the loader thread must have stopped with it.
    EXPECT_FALSE(resourceLoaderThread.isRunning());
    const std::string log = capture.stop();
    for (int i = 0; i < count; ++i) {
        // The captured log must hold a start line and an end line for every file, each ending in a
        // newline.
        EXPECT_NE(log.find("Loading t" + std::to_string(i) + ".png\n"), std::string::npos) << i;
        EXPECT_NE(log.find("Finished loading t" + std::to_string(i) + ".png\n"), std::string::npos) << i;
    }
}
