#pragma once
// PNG images: the engine's reader (chunk parser and unfilter over zlib's inflate) and writer.
// Read: 8-bit grey, grey-alpha, RGB and RGBA, 16-bit grey, and palette images of 1 to 8 bits
// (expanded to RGB); interlaced files and other kinds are refused.

#include "lumtar/core/image.h"

#include <cstddef>
#include <cstdint>

namespace lumtar {

// Reads a PNG file; an empty image (and a message, unless the file does not open) on failure.
Image loadPNG(const char* path);
// Decodes a PNG held in memory; an empty image on failure.
Image decodePNG(const uint8_t* data, size_t size);

// Undo the Average (3) and Paeth (4) filters of one row in place; previous is the row above
// (zeros for the first row).
void pngUnfilterAverage(uint8_t* row, size_t rowSize, int bitsPerPixel, const uint8_t* previous);
void pngUnfilterPaeth(uint8_t* row, size_t rowSize, int bitsPerPixel, const uint8_t* previous);

} // namespace lumtar
