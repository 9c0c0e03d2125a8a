// Feeds arbitrary bytes to the DDS reader, then flips and converts what it returns, so level
// sizes the reader accepts are also walked by the image operations.
#include "lumtar/core/dds.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    lumtar::Image image = lumtar::loadDDS(data, size);
    if (!image.levels) return 0;
    for (int i = 0; i < image.faces() * image.mipCount; ++i)
        if (!image.levels[i]) return 0; // partly read chains are for the caller to judge
    // Keep the work per input small: very large claimed images are legal but slow to walk.
    if (lumtar::Image::levelSize(image.format, image.width, image.height, image.depth) > (1u << 22)) return 0;
    image.flipVertical();
    lumtar::Image converted = image.convert(4, "rgba");
    (void)converted;
    return 0;
}
