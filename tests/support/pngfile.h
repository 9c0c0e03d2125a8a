#pragma once
// 8-bit PNG files written with libpng, for tests that give the engine images to read.
//
//     writePNG(dir.file("font.png"), 16, 8, 3, pixels); // RGB, rows top to bottom

#include <cstdint>
#include <string>
#include <vector>

namespace lumtar::test {

// Writes width x height pixels of 1 (grey), 2 (grey-alpha), 3 (RGB) or 4 (RGBA) channels, packed
// rows from the top; false when the file cannot be written.
bool writePNG(const std::string& path, int width, int height, int channels,
              const std::vector<uint8_t>& pixels);

} // namespace lumtar::test
