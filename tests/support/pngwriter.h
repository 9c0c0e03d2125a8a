#pragma once
// PNG files written by libpng, so the engine's readers are tested on files they did not make.

#include <string>

namespace lumtar::test {

// The bytes of a PNG of packed rows (no padding between rows) in a libpng colour type
// (PNG_COLOR_TYPE_GRAY, _RGB ...) and bit depth; fails the running test on any error.
std::string encodePNG(int width, int height, int bitDepth, int colourType, const void* rows);

} // namespace lumtar::test
