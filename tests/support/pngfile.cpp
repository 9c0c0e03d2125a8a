/*
 * Writes 8-bit PNG files through libpng's stdio output. The colour type comes from the channel
 * count, and packed rows are written from the top.
 */
#include "support/pngfile.h"

#include <png.h>

#include <cstdio>

namespace lumtar::test {

bool writePNG(const std::string& path, int width, int height, int channels,
              const std::vector<uint8_t>& pixels) {
    // Indexed by channels - 1: 1 grey, 2 grey-alpha, 3 RGB, 4 RGBA.
    static const int colourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                      PNG_COLOR_TYPE_RGB_ALPHA};
    // A buffer shorter than width*height*channels is refused before any file is opened; for
    // example, 16x8 RGB needs 384 bytes.
    if (channels < 1 || channels > 4 || pixels.size() < size_t(width) * height * channels) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng errors jump back here, where the structures and the file are released and false is
    // returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourTypes[channels - 1],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + size_t(y) * width * channels);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // The result of fclose counts, since buffered bytes can still fail to be written at that
    // point.
    return std::fclose(file) == 0;
}

} // namespace lumtar::test
