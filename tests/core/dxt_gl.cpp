// Block decoding against OpenGL: the same blocks uploaded compressed and read back as RGBA bytes
// must match what the image conversion decodes, within the rounding the two may differ by.

#include "lumtar/core/gl.h"
#include "lumtar/core/image.h"

#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

using namespace lumtar;

// The S3TC names (an extension every desktop driver, llvmpipe included, carries).
#ifndef GL_COMPRESSED_RGB_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGB_S3TC_DXT1_EXT 0x83F0
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace {

// What OpenGL decodes from one level of blocks, as RGBA bytes.
std::vector<uint8_t> decodeWithGL(GLenum internalFormat, const uint8_t* blocks, size_t size, int width,
                                  int height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GLsizei(size), blocks);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glDeleteTextures(1, &texture);
    return pixels;
}

} // namespace

TEST(BlockDecoding, MatchesOpenGL) {
    LUMTAR_REQUIRE_GL();
    ASSERT_TRUE(initialiseGLExtensions());
    struct Case {
        const char* name;
        int format;
        GLenum glFormat;
        int decoded;  // pixel format the blocks convert to
        int channels; // channels compared
    } cases[] = {
        {"BC1", 5, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 3},
        {"BC2", 6, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 4},
        {"BC3", 7, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4},
        {"BC4", 8, GL_COMPRESSED_RED_RGTC1, 1, 1},
        {"BC5", 9, GL_COMPRESSED_RG_RGTC2, 2, 2},
    };
    struct Size {
        int width, height;
    } sizes[] = {{32, 32}, {6, 10}, {2, 2}, {13, 5}};
    std::mt19937 random(1234);
    for (const Case& c : cases) {
        for (const Size& s : sizes) {
            Image image(0, c.format, s.width, s.height, 1, 1);
            size_t size = Image::levelSize(c.format, s.width, s.height, 1);
            int blockSize = lumtar::getFormatBlockSize(c.format);
            uint8_t* blocks = image.levels[0].get();
            for (size_t i = 0; i < size; ++i) blocks[i] = uint8_t(random());
            if (c.format == 5) {
                // OpenGL decodes BC1 blocks with c0 <= c1 as three colours and black, the engine
                // always with four: compare the four-colour blocks only.
                for (size_t b = 0; b < size; b += blockSize) {
                    uint16_t c0 = uint16_t(blocks[b] | blocks[b + 1] << 8),
                             c1 = uint16_t(blocks[b + 2] | blocks[b + 3] << 8);
                    if (c0 == c1) c0 = uint16_t(c1 ^ 0x8000);
                    if (c0 < c1) std::swap(c0, c1);
                    blocks[b] = uint8_t(c0), blocks[b + 1] = uint8_t(c0 >> 8);
                    blocks[b + 2] = uint8_t(c1), blocks[b + 3] = uint8_t(c1 >> 8);
                }
            }
            std::vector<uint8_t> expected = decodeWithGL(c.glFormat, blocks, size, s.width, s.height);
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
            Image decoded = image.convert(c.decoded, nullptr);
            ASSERT_TRUE(decoded.levels) << c.name;
            int bpp = lumtar::getFormatPixelSize(c.decoded);
            int worst = 0;
            for (int p = 0; p < s.width * s.height; ++p)
                for (int ch = 0; ch < c.channels; ++ch)
                    worst = std::max(
                        worst, std::abs(int(decoded.levels[0][p * bpp + ch]) - int(expected[p * 4 + ch])));
            // Integer thirds and sevenths truncate where the hardware path rounds.
            EXPECT_LE(worst, 2) << c.name << " " << s.width << "x" << s.height;
        }
    }
}
