// Whole-file access for the image formats.

#include "imagefile.h"

#include <cstdio>

namespace lumtar {

bool readImageFile(const char* path, std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    // Cleared only after the open succeeds, so a failed open leaves the caller's bytes as they
    // were.
    bytes.clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

bool writeImageFile(const char* path, const ImageFilePiece* pieces, size_t count) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i)
        ok = pieces[i].size == 0 || std::fwrite(pieces[i].data, 1, pieces[i].size, file) == pieces[i].size;
    // fclose flushes buffered output, so its failure also makes the result false.
    return std::fclose(file) == 0 && ok;
}

} // namespace lumtar
