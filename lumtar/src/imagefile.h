#pragma once
// Whole-file reads and writes for the image readers and writers.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumtar {

// The bytes of a file; false when it does not open.
bool readImageFile(const char* path, std::vector<uint8_t>& bytes);

struct ImageFilePiece {
    const void* data;
    size_t size;
};
// Creates the file and writes the pieces in order; false unless every byte was written.
bool writeImageFile(const char* path, const ImageFilePiece* pieces, size_t count);

} // namespace lumtar
