#pragma once
// DirectDraw Surface files: 2D images, cube maps and volumes with their mip chains, in BC1 to BC5
// or 8-, 24- and 32-bit uncompressed pixels (stored byte order kept, channel masks ignored).

#include "lumtar/core/image.h"

#include <cstddef>
#include <cstdint>

namespace lumtar {

// Reads a DDS file; an empty image on failure.
Image loadDDS(const char* path);
// Reads a DDS file held in memory; levels the data does not fully hold stay null.
Image loadDDS(const uint8_t* data, size_t size);
// Writes an image of formats 1 to 9 with all its faces and mips; false when nothing was written.
bool saveDDS(const Image& image, const char* path);

} // namespace lumtar
