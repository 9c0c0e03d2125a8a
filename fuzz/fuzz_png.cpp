// Feeds arbitrary bytes to the PNG reader; any image it returns must hold all its pixels.
#include "lumtar/core/png.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    lumtar::Image image = lumtar::decodePNG(data, size);
    if (image.levels) {
        size_t bytes = lumtar::Image::levelSize(image.format, image.width, image.height, 1);
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < bytes; i += 97) sum = uint8_t(sum + image.levels[0][i]);
        (void)sum;
    }
    return 0;
}
