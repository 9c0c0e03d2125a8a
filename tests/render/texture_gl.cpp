// Texture creation on a real context.
#include "lumtar/core/gl.h"
#include "lumtar/render/texture.h"
#include "support/capture.h"
#include "support/glcontext.h"

#include <vector>

using namespace lumtar;

namespace {
GLint textureParameter(GLenum target, GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}
GLint levelParameter(GLenum target, int level, GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}
} // namespace

TEST(TextureGL, Create2DUploadsAndReadsBack) {
    LUMTAR_REQUIRE_GL();
    std::vector<unsigned char> pixels(8 * 4 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (unsigned char)(i * 7);
    Texture t = Texture::create2D(8, 4, Texture::RGBA8, pixels.data(), false);
    ASSERT_NE(t.name, 0u);
    EXPECT_EQ(t.format, Texture::RGBA8);
    EXPECT_EQ(t.type, Texture::Tex2D);
    EXPECT_EQ(t.width, 8);
    EXPECT_EQ(t.height, 4);
    EXPECT_EQ(t.depth, 1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), t.name); // left bound
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 1);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    std::vector<unsigned char> back(pixels.size());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, pixels);
    t.destroy();
    EXPECT_EQ(t.name, 0u);
    EXPECT_EQ(t.format, Texture::None);
}

TEST(TextureGL, MipmapsAndLevels) {
    LUMTAR_REQUIRE_GL();
    // Generated mipmaps: the highest level is log2 of the smaller side.
    Texture generated = Texture::create2D(512, 128, Texture::RGBA8, nullptr, true);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 7);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 7, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    generated.destroy();

    // Given levels: each half the size of the one before; the maximum level is the count.
    std::vector<std::vector<unsigned char>> levels;
    std::vector<const void*> pointers;
    for (int size = 256; size >= 1; size /= 2) levels.emplace_back(size * size * 4, (unsigned char)size);
    for (auto& l : levels) pointers.push_back(l.data());
    Texture chain = Texture::create(Texture::Tex2D, 256, 256, 1, Texture::RGBA8, pointers.data(), 9);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 9);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    for (int level = 0; level < 9; ++level)
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), 256 >> level) << level;
    unsigned char corner[4 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 7, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    EXPECT_EQ(corner[0], 2);
    chain.destroy();
}

TEST(TextureGL, FormatsMakeTheirStorage) {
    LUMTAR_REQUIRE_GL();
    struct Case {
        int format;
        GLint internal;
    } cases[] = {{Texture::R32F, GL_R32F},
                 {Texture::RGBA16F, GL_RGBA16F},
                 {Texture::R11G11B10F, GL_R11F_G11F_B10F},
                 {Texture::D16, GL_DEPTH_COMPONENT16},
                 {Texture::D32F, GL_DEPTH_COMPONENT32F},
                 {Texture::D24S8, GL_DEPTH24_STENCIL8}};
    test::CaptureStdout capture;
    for (const Case& c : cases) {
        Texture t = Texture::create2D(16, 8, c.format, nullptr, false);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internal) << c.format;
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 8) << c.format;
        t.destroy();
    }
    EXPECT_EQ(capture.text(), ""); // no GL errors
}

TEST(TextureGL, InvalidFormat) {
    LUMTAR_REQUIRE_GL();
    test::CaptureStdout capture;
    Texture t = Texture::create2D(4, 4, 25, nullptr, false);
    EXPECT_EQ(capture.text(), "Error: Invalid texture format 25\n");
    EXPECT_EQ(t.name, 0u);
    EXPECT_EQ(t.type, Texture::Tex2D);
    EXPECT_EQ(t.format, Texture::None);
}
