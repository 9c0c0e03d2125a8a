/*
 * Encodes a PNG into memory: libpng's write callback appends each block of output to a string. The
 * rows are read packed, with no padding between them.
 */
#include "support/pngwriter.h"

#include <gtest/gtest.h>
#include <png.h>

namespace lumtar::test {

namespace {
void append(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
} // namespace

std::string encodePNG(int width, int height, int bitDepth, int colourType, const void* rows) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On a libpng error control returns here, the running test is marked failed, and an empty
    // string is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the image";
        return {};
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Taken from libpng after the header is set, so the colour type decides the channel count.
    const int channels = png_get_channels(png, info);
    // Rounded up to whole bytes for depths under 8. Five grey pixels at 1 bit give (5+7)/8 = 1
    // byte; three RGB pixels at 16 bits give (144+7)/8 = 18 bytes.
    const size_t rowBytes = (size_t(width) * size_t(channels) * size_t(bitDepth) + 7) / 8;
    const auto* bytes = static_cast<const png_byte*>(rows);
    for (int y = 0; y < height; ++y) png_write_row(png, bytes + size_t(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace lumtar::test
