// Texture format tables (no GL needed).
#include "lumtar/render/texture.h"

#include <GL/glcorearb.h>
#include <gtest/gtest.h>

using lumtar::Texture;

// Each row gives the name, internal format, pixel format and data type that a format number maps
// to. Compressed formats have pixel format 0; format 23 has an internal format but an empty name;
// 25 and -1 fall outside the tables and give an empty name and zeros.
TEST(TextureFormats, Tables) {
    struct Case {
        int format;
        const char* name;
        uint32_t internal, pixel, type;
    } cases[] = {
        {0, "", 0, 0, 0},
        {1, "R8", GL_RED, GL_RED, GL_UNSIGNED_BYTE},
        {4, "RGBA8", GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
        {5, "BC1", 0x83F1, 0, GL_UNSIGNED_BYTE},
        {7, "BC3", 0x83F3, 0, GL_UNSIGNED_BYTE},
        {9, "BC5", GL_COMPRESSED_RG_RGTC2, 0, GL_UNSIGNED_BYTE},
        {13, "RGBA32F", GL_RGBA32F, GL_RGBA, GL_FLOAT},
        {16, "RGB16F", GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
        {18, "R11G11B10F", GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_BYTE},
        {19, "R5G6B5", GL_RGB565, GL_RGB, GL_UNSIGNED_BYTE},
        {20, "D16", GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE},
        {23, "", GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
        {24, "D24S8", GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
        {25, "", 0, 0, 0},
        {-1, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Texture::getFormatName(c.format), c.name) << c.format;
        EXPECT_EQ(Texture::getInternalFormat(c.format), c.internal) << c.format;
        EXPECT_EQ(Texture::getPixelFormat(c.format), c.pixel) << c.format;
        EXPECT_EQ(Texture::getDataType(c.format), c.type) << c.format;
    }
    EXPECT_TRUE(Texture::isCompressedFormat(Texture::BC1));
    EXPECT_FALSE(Texture::isCompressedFormat(Texture::R32F));
    EXPECT_TRUE(Texture::isDepthFormat(Texture::D24S8));
    EXPECT_FALSE(Texture::isDepthFormat(Texture::R5G6B5));
}

// Block formats count whole 4 x 4 blocks: BC1 at 10 x 10 is 3 x 3 blocks of 8 bytes, 72; BC4 at 1
// x 1 still takes one 8-byte block; BC2 at 8 x 4 x 3 is 2 blocks of 16 bytes per slice, times 3
// slices, 96. Other formats multiply texels by bytes per texel: 3 x 5 x 2 x 6 = 180 for RGB16F, 2
// x 2 x 3 = 12 for D24. Unknown formats give 0.
TEST(TextureFormats, LevelSizes) {
    struct Case {
        int format, width, height, depth;
        int64_t bytes;
    } cases[] = {
        {Texture::BC1, 10, 10, 1, 72},
        {Texture::BC3, 4, 4, 1, 16},
        {Texture::BC4, 1, 1, 1, 8},
        {Texture::BC2, 8, 4, 3, 96},
        {Texture::RGBA8, 256, 256, 1, 262144},
        {Texture::RGB16F, 3, 5, 2, 180},
        {Texture::D24, 2, 2, 1, 12},
        {0, 8, 8, 1, 0},
        {30, 8, 8, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texture::getLevelSize(c.format, c.width, c.height, c.depth), c.bytes) << c.format;
}

// A default Texture is an empty 2D texture with no GL name.
TEST(Texture, DefaultValue) {
    Texture t;
    EXPECT_EQ(t.name, 0u);
    EXPECT_EQ(t.type, Texture::Tex2D);
    EXPECT_EQ(t.format, Texture::None);
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.height, 0);
    t.destroy(); // format 0: nothing to delete, no GL touched
    EXPECT_EQ(t.name, 0u);
}
