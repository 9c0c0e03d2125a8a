// Textures on a real context: creation, settings, uploads and read-back, and what sampling gives.
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/render/texture.h"
#include "support/capture.h"
#include "support/glcontext.h"
#include "support/texturedraw.h"

#include <array>
#include <numeric>
#include <vector>

using namespace lumtar;

namespace {
// Reads an integer parameter of whatever texture is bound to target on the active unit; if GL
// writes nothing, -1 comes back.
GLint textureParameter(GLenum target, GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}
// Same as textureParameter, but for one mip level, so that width, height, depth and internal
// format can be checked level by level.
GLint levelParameter(GLenum target, int level, GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}
// A level as GL holds it, tightly packed.
std::vector<unsigned char> levelBytes(GLenum target, int level, GLenum format, size_t size) {
    // With pack alignment 1, rows come back with no padding, so size must be the exact packed byte
    // count, e.g. 16 x 4 x 8 = 512 for level 2 of a 64 x 16 x 8 R8 array; the alignment also stays
    // at 1 for later code.
    std::vector<unsigned char> bytes(size);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}
using Pixel = std::array<unsigned char, 4>;
// There are four bytes per texel, so texel i starts at byte i * 4; only meant for RGBA read-backs.
Pixel pixelAt(const std::vector<uint8_t>& pixels, size_t index) {
    return {pixels[index * 4], pixels[index * 4 + 1], pixels[index * 4 + 2], pixels[index * 4 + 3]};
}
} // namespace

TEST(TextureGL, Create2DUploadsAndReadsBack) {
    LUMTAR_REQUIRE_GL();
    std::vector<unsigned char> pixels(8 * 4 * 4);
    // Byte i holds i * 7 wrapped to 8 bits, so neighbouring texels differ and a shifted or swapped
    // row would show in the read-back.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (unsigned char)(i * 7);
    // The last argument false asks for no mipmaps, which the checks below see as max level 0 and
    // plain GL_LINEAR minification.
    Texture t = Texture::create2D(8, 4, Texture::RGBA8, pixels.data(), false);
    ASSERT_NE(t.name, 0u);
    EXPECT_EQ(t.format, Texture::RGBA8);
    EXPECT_EQ(t.type, Texture::Tex2D);
    EXPECT_EQ(t.width, 8);
    EXPECT_EQ(t.height, 4);
    EXPECT_EQ(t.depth, 1);
    // create2D leaves its texture bound on GL_TEXTURE_2D, and every parameter read below goes
    // through that binding.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), t.name); // left bound
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 0);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    std::vector<unsigned char> back(pixels.size());
    // The pack alignment does not matter here: 8 texels x 4 bytes gives 32-byte rows, a multiple
    // of any alignment.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, pixels);
    // destroy brings name back to 0 and format back to None, the same state a default Texture has.
    t.destroy();
    EXPECT_EQ(t.name, 0u);
    EXPECT_EQ(t.format, Texture::None);
}

TEST(TextureGL, MipmapsAndLevels) {
    LUMTAR_REQUIRE_GL();
    // Generated mipmaps: the highest level is log2 of the smaller side.
    Texture generated = Texture::create2D(512, 128, Texture::RGBA8, nullptr, true);
    // The smaller side is 128 and log2(128) = 7, so the highest level is 7, and it is 512 >> 7 = 4
    // wide.
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 7);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 7, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    generated.destroy();

    // Given levels: each half the size of the one before; the highest level is the last given.
    std::vector<std::vector<unsigned char>> levels;
    std::vector<const void*> pointers;
    // Nine levels, from 256 down to 1, each filled with its own size cast to a byte: level 0 holds
    // 0 (256 wraps) and level 7 holds 2.
    for (int size = 256; size >= 1; size /= 2) levels.emplace_back(size * size * 4, (unsigned char)size);
    for (auto& l : levels) pointers.push_back(l.data());
    // With all nine levels supplied, minification becomes trilinear rather than the plain linear
    // of a single level.
    Texture chain = Texture::create(Texture::Tex2D, 256, 256, 1, Texture::RGBA8, pointers.data(), 9);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 8);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    for (int level = 0; level < 9; ++level)
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), 256 >> level) << level;
    unsigned char corner[4 * 4] = {};
    // Level 7 is 2 x 2, four RGBA texels, which is exactly the 16 bytes of corner; its first byte
    // must be the fill value 2.
    glGetTexImage(GL_TEXTURE_2D, 7, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    EXPECT_EQ(corner[0], 2);
    chain.destroy();
}

TEST(TextureGL, FormatsMakeTheirStorage) {
    LUMTAR_REQUIRE_GL();
    // Each format number is paired with the sized internal format GL must report for level 0.
    struct Case {
        int format;
        GLint internal;
    } cases[] = {{Texture::R32F, GL_R32F},
                 {Texture::RGBA16F, GL_RGBA16F},
                 {Texture::R11G11B10F, GL_R11F_G11F_B10F},
                 {Texture::D16, GL_DEPTH_COMPONENT16},
                 {Texture::D32F, GL_DEPTH_COMPONENT32F},
                 {Texture::D24S8, GL_DEPTH24_STENCIL8}};
    // Anything printed while the storage is made is captured; an error line here would mean GL
    // rejected it.
    test::CaptureStdout capture;
    for (const Case& c : cases) {
        // With nullptr data only storage is made, and that works for the depth formats as well.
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
    // 25 is past the last format the tables know, so creation prints an error and gives a texture
    // with no GL name that still keeps its type.
    Texture t = Texture::create2D(4, 4, 25, nullptr, false);
    EXPECT_EQ(capture.text(), "Error: Invalid texture format 25\n");
    EXPECT_EQ(t.name, 0u);
    EXPECT_EQ(t.type, Texture::Tex2D);
    EXPECT_EQ(t.format, Texture::None);
}

TEST(TextureGL, ArraysKeepTheirLayersAndVolumesHalve) {
    LUMTAR_REQUIRE_GL();
    // Array layers stay at 8 on every level, while the 3D depth halves along with width and
    // height: 8, 4, 2.
    struct Case {
        Texture::Type type;
        GLenum target;
        int depths[3];
    } cases[] = {{Texture::Tex2DArray, GL_TEXTURE_2D_ARRAY, {8, 8, 8}},
                 {Texture::Tex3D, GL_TEXTURE_3D, {8, 4, 2}}};
    for (const Case& c : cases) {
        std::vector<std::vector<unsigned char>> levels;
        std::vector<const void*> pointers;
        // A level holds (64 >> level) x (16 >> level) x its depth bytes, one per R8 texel, e.g. 16
        // x 4 x 2 = 128 bytes for level 2 of the volume; each level is filled with level + 1.
        for (int level = 0; level < 3; ++level)
            levels.emplace_back(size_t(64 >> level) * (16 >> level) * c.depths[level],
                                (unsigned char)(level + 1));
        for (auto& l : levels) pointers.push_back(l.data());
        test::CaptureStdout capture;
        // Depth 8 is the layer count for the array and the slice count for the volume; three level
        // pointers are passed.
        Texture t = Texture::create(c.type, 64, 16, 8, Texture::R8, pointers.data(), 3);
        EXPECT_EQ(capture.text(), "") << c.type; // no GL errors: every level got what GL read
        for (int level = 0; level < 3; ++level) {
            EXPECT_EQ(levelParameter(c.target, level, GL_TEXTURE_WIDTH), 64 >> level) << c.type;
            EXPECT_EQ(levelParameter(c.target, level, GL_TEXTURE_HEIGHT), 16 >> level) << c.type;
            EXPECT_EQ(levelParameter(c.target, level, GL_TEXTURE_DEPTH), c.depths[level]) << c.type;
        }
        // Level 2, read back whole, must match its upload byte for byte.
        EXPECT_EQ(levelBytes(c.target, 2, GL_RED, levels[2].size()), levels[2]) << c.type;
        t.destroy();
    }
}

TEST(TextureGL, CubeFacesComeInOrderLevelByLevel) {
    LUMTAR_REQUIRE_GL();
    // Entry level x 6 + face holds that number in every byte.
    std::vector<std::vector<unsigned char>> faces;
    std::vector<const void*> pointers;
    // Entries 0 to 5 are the level 0 faces, 4 x 4 RGBA (64 bytes); entries 6 to 11 are the level 1
    // faces, 2 x 2 (16 bytes). Within each level the face index runs fastest.
    for (int entry = 0; entry < 12; ++entry) faces.emplace_back(size_t(entry < 6 ? 4 * 4 : 2 * 2) * 4, entry);
    for (auto& f : faces) pointers.push_back(f.data());
    // Two levels of a cube take twelve pointers, six per level in face order.
    Texture cube = Texture::create(Texture::TexCube, 4, 4, 1, Texture::RGBA8, pointers.data(), 2);
    EXPECT_EQ(cube.type, Texture::TexCube);
    EXPECT_EQ(test::glInteger(GL_TEXTURE_BINDING_CUBE_MAP), GLint(cube.name));
    for (int level = 0; level < 2; ++level)
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(levelBytes(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, GL_RGBA,
                                 faces[level * 6 + face].size()),
                      faces[level * 6 + face])
                << "level " << level << " face " << face;
    // The cube is made with clamp-to-edge on all three axes.
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        EXPECT_EQ(textureParameter(GL_TEXTURE_CUBE_MAP, wrap), GL_CLAMP_TO_EDGE);
    cube.destroy();
}

// A chain that stops before 1 x 1 (a file with fewer levels) is sampled from its last level when
// minified far, not read as an incomplete texture (black).
TEST(TextureGL, APartialChainSamplesItsLastLevel) {
    LUMTAR_REQUIRE_GL();
    std::vector<unsigned char> red(16 * 16 * 4), green(8 * 8 * 4);
    // Level 0 is all red and level 1 all green, both opaque, so the colour drawn tells which level
    // was sampled.
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = 255, green[i + 3] = 255;
    const void* levels[2] = {red.data(), green.data()};
    // Two levels stop at 8 x 8, short of 1 x 1; max level must be 1 so that GL sees a complete
    // chain.
    Texture t = Texture::create(Texture::Tex2D, 16, 16, 1, Texture::RGBA8, levels, 2);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 1);
    // Drawn at 1 x 1, the 16 x 16 texture is minified past level 1 and gives green; drawn at its
    // own size, it gives the red of level 0.
    EXPECT_EQ(pixelAt(test::drawTexture(t, 1, 1), 0), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(test::drawTexture(t, 16, 16), 0), (Pixel{255, 0, 0, 255}));
    t.destroy();
}

TEST(TextureGL, WrapHandleTakesTheFormatGLReports) {
    LUMTAR_REQUIRE_GL();
    struct Case {
        Texture::Type type;
        GLenum target;
        GLenum internal; // as another library would make it
        int format;
    } cases[] = {
        {Texture::Tex2D, GL_TEXTURE_2D, GL_DEPTH24_STENCIL8, Texture::D24S8},
        {Texture::Tex2D, GL_TEXTURE_2D, GL_RGBA16F, Texture::RGBA16F},
        {Texture::Tex2D, GL_TEXTURE_2D, GL_RGBA, Texture::RGBA8},
        {Texture::TexCube, GL_TEXTURE_CUBE_MAP, GL_R32F, Texture::R32F},
        // A format the engine has no name for (a swapchain image): format 0, so destroy leaves the
        // texture to its owner.
        {Texture::Tex2D, GL_TEXTURE_2D, GL_SRGB8_ALPHA8, Texture::None},
    };
    for (const Case& c : cases) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(c.target, name);
        // GL_DEPTH24_STENCIL8 needs a depth-stencil pixel format and the packed 24/8 type even
        // when no data is given; the colour cases use RGBA bytes.
        const bool depth = c.internal == GL_DEPTH24_STENCIL8;
        const GLenum pixels = depth ? GL_DEPTH_STENCIL : GL_RGBA;
        const GLenum type = depth ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_BYTE;
        const int width = c.type == Texture::TexCube ? 16 : 32, height = 16; // cube faces are square
        // A cube needs storage on all six faces.
        if (c.type == Texture::TexCube)
            for (int face = 0; face < 6; ++face)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GLint(c.internal), width, height, 0,
                             pixels, type, nullptr);
        else
            glTexImage2D(c.target, 0, GLint(c.internal), width, height, 0, pixels, type, nullptr);
        // Unbinding before the wrap lets the binding check below show that wrapHandle binds the
        // name itself.
        glBindTexture(c.target, 0);

        // The format comes from what GL holds: GL_RGBA, an unsized format, must be read as RGBA8,
        // and depth is left at 0.
        Texture wrapped = Texture::wrapHandle(name, c.type);
        EXPECT_EQ(
            test::glInteger(c.type == Texture::TexCube ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D),
            GLint(name)); // bound
        EXPECT_EQ(wrapped.name, name);
        EXPECT_EQ(wrapped.type, c.type);
        EXPECT_EQ(wrapped.format, c.format) << c.internal;
        EXPECT_EQ(wrapped.width, width);
        EXPECT_EQ(wrapped.height, height);
        EXPECT_EQ(wrapped.depth, 0);
        wrapped.destroy();
        // destroy deletes only a texture whose format it knows, so glIsTexture is true exactly for
        // the format-None case.
        EXPECT_EQ(bool(glIsTexture(name)), c.format == Texture::None) << c.internal;
        // This deletes whatever destroy left, so no texture carries over into the next case.
        glDeleteTextures(1, &name);
    }
}

TEST(TextureGL, CreateUncompressedTakesTheByteFormatsOnly) {
    LUMTAR_REQUIRE_GL();
    test::CaptureStdout capture;
    for (int format : {Texture::R8, Texture::RG8, Texture::RGB8, Texture::RGBA8}) {
        // 8 x 8 with mipmaps gives levels 8, 4, 2 and 1, so max level 3.
        Texture t = Texture::createUncompressed(8, 8, format, nullptr, true);
        EXPECT_NE(t.name, 0u) << format;
        EXPECT_EQ(t.format, format);
        EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 3);
        t.destroy();
    }
    for (int format :
         {0, int(Texture::BC1), int(Texture::BC3), int(Texture::R32F), int(Texture::D24S8), 25}) {
        Texture t = Texture::createUncompressed(8, 8, format, nullptr, false);
        EXPECT_EQ(t.name, 0u) << format;
        EXPECT_EQ(t.format, Texture::None);
    }
    EXPECT_EQ(capture.text(), ""); // refused silently
}

TEST(TextureGL, FilterAndWrapSettings) {
    LUMTAR_REQUIRE_GL();
    // For each filter mode, the minification and magnification filters GL must hold afterwards.
    struct Case {
        int mode;
        GLint minification, magnification;
    } modes[] = {
        {Texture::Nearest, GL_LINEAR, GL_NEAREST},
        {Texture::Bilinear, GL_LINEAR, GL_LINEAR},
        {Texture::Trilinear, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {Texture::Anisotropic, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {7, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST}, // unknown: left as set before
    };
    test::CaptureStdout capture;
    Texture plane = Texture::create2D(8, 8, Texture::RGBA8, nullptr, true);
    Texture cube = Texture::create(Texture::TexCube, 8, 8, 1, Texture::RGBA8, nullptr, true);
    for (const Case& c : modes) {
        // Both filters are reset to a known pair before each mode, so it can be seen that the
        // unknown mode 7 leaves them alone.
        cube.setFilter(GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST);
        cube.setFilterMode(c.mode);
        EXPECT_EQ(textureParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), c.minification) << c.mode;
        EXPECT_EQ(textureParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER), c.magnification) << c.mode;
    }
    // Anisotropy goes to the texture's own target, not to whatever 2D texture is bound beside it.
    auto getFloat = reinterpret_cast<PFNGLGETTEXPARAMETERFVPROC>(test::glProcAddress("glGetTexParameterfv"));
    float anisotropy = 0;
    getFloat(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    // The cube's anisotropy was last set by the Anisotropic case, to 4; the unknown mode after it
    // left that value in place.
    EXPECT_EQ(anisotropy, 4.0f);
    // plane never got an anisotropic mode, and it must be bound because the read goes through the
    // 2D binding; 1 is GL's default.
    plane.bind();
    getFloat(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    EXPECT_EQ(anisotropy, 1.0f);

    plane.setWrap(Texture::Clamp, Texture::Border, Texture::Repeat);
    // 9 and -1 are not wrap modes: s becomes Border, t keeps the Border it already had, and r
    // keeps Repeat from the call before.
    plane.setWrap(Texture::Border, 9, -1); // t and r stay
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R), GL_REPEAT);
    plane.setWrap(Texture::Repeat, Texture::Clamp, Texture::Clamp);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    // Texture::Clamp maps to GL_CLAMP_TO_EDGE, not to clamp-to-border.
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);

    plane.setBorderColour(0.25f, 0.5f, 0.75f, 1.0f);
    float border[4] = {};
    getFloat(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(std::vector<float>(border, border + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(capture.text(), "");
    plane.destroy();
    cube.destroy();
}

TEST(TextureGL, BindToUnitAndFixedFunctionMaterials) {
    LUMTAR_REQUIRE_GL();
    Texture a = Texture::create2D(2, 2, Texture::RGBA8, nullptr, false);
    Texture b = Texture::create2D(2, 2, Texture::RGBA8, nullptr, false);
    Texture cube = Texture::create(Texture::TexCube, 2, 2, 1, Texture::RGBA8, nullptr, false);
    // Switches to the unit, reads the binding there and returns to unit 0, so each check leaves
    // unit 0 active as the test expects.
    auto boundOn = [](int unit, GLenum binding) {
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint name = test::glInteger(binding);
        glActiveTexture(GL_TEXTURE0);
        return GLuint(name);
    };
    // bindToUnit binds on unit 3 but leaves unit 0 active afterwards.
    a.bindToUnit(3);
    EXPECT_EQ(test::glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(boundOn(3, GL_TEXTURE_BINDING_2D), a.name);

    FixedFunctionMaterial material;
    // The textures sit at slots 0, 2 and 5, and slots 1, 3 and 4 stay empty; slot 2 holds a cube,
    // which must land on the cube-map binding.
    material.textures[0] = b;
    material.textures[2] = cube;
    material.textures[5] = a;
    GLState::activeTexture(GL_TEXTURE4); // wherever the caller left it, unit 0 gets the first texture
    applyFixedFunctionMaterial(material);
    EXPECT_EQ(test::glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(boundOn(0, GL_TEXTURE_BINDING_2D), b.name);
    EXPECT_EQ(boundOn(2, GL_TEXTURE_BINDING_CUBE_MAP), cube.name);
    EXPECT_EQ(boundOn(5, GL_TEXTURE_BINDING_2D), a.name);
    EXPECT_EQ(boundOn(4, GL_TEXTURE_BINDING_2D), 0u); // units without a texture are not touched
    for (Texture* t : {&a, &b, &cube}) t->destroy();
}

// Rows of odd byte lengths (one, two and three bytes per texel at odd widths) go up and come back
// without padding.
TEST(TextureGL, UploadsReadBackWithReadPixels) {
    LUMTAR_REQUIRE_GL();
    // GL's own row alignment, which other tests may have changed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The format numbers of R8 to RGBA8 double as their bytes per texel, 1 to 4, so 5-wide rows
    // are 5, 10, 15 and 20 bytes, and three of these are not multiples of 4.
    test::CaptureStdout capture;
    for (int format : {Texture::R8, Texture::RG8, Texture::RGB8, Texture::RGBA8}) {
        const int bytes = format;
        std::vector<unsigned char> level(size_t(5 * 3 * bytes));
        // Bytes count up from 1, so a lost or doubled row shows as a shift.
        std::iota(level.begin(), level.end(), (unsigned char)1);
        Texture t = Texture::create2D(5, 3, format, level.data(), false);
        EXPECT_EQ(t.readPixels(), level) << format;

        // A new level 0 of another size, then a patch of it.
        std::vector<unsigned char> replaced(size_t(7 * 2 * bytes), 200);
        // uploadLevel gives level 0 new 7 x 2 storage; width and height are set by hand on the
        // next line before the read-back.
        EXPECT_TRUE(t.uploadLevel(7, 2, format, replaced.data(), 0));
        t.width = 7, t.height = 2;
        std::vector<unsigned char> patch(size_t(3 * 1 * bytes), 9);
        // The patch covers x 1 to 3 of row 1.
        EXPECT_TRUE(t.updateRegion(1, 1, 3, 1, format, patch.data(), 0));
        for (int x = 1; x < 4; ++x)
            for (int c = 0; c < bytes; ++c) replaced[size_t((7 + x) * bytes + c)] = 9;
        EXPECT_EQ(t.readPixels(), replaced) << format;
        t.destroy();
    }

    // A layer of an array, with its neighbours untouched.
    std::vector<unsigned char> zeros(3 * 3 * 3, 0);
    // nullptr data makes four 3 x 3 RGB8 layers with no content; each is zeroed next so that the
    // read-back is defined.
    Texture array = Texture::create(Texture::Tex2DArray, 3, 3, 4, Texture::RGB8, nullptr, false);
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_TRUE(array.uploadLayer(3, 3, layer, Texture::RGB8, zeros.data(), 0));
    std::vector<unsigned char> layer2(3 * 3 * 3);
    std::iota(layer2.begin(), layer2.end(), (unsigned char)50);
    EXPECT_TRUE(array.uploadLayer(3, 3, 2, Texture::RGB8, layer2.data(), 0));
    // Four layers of 27 bytes each, packed with alignment 1, so layer n starts at byte 27 x n: 0,
    // 27, 54 and 81.
    std::vector<unsigned char> all = levelBytes(GL_TEXTURE_2D_ARRAY, 0, GL_RGB, 3 * 3 * 3 * 4);
    // Bytes 54 to 80 are layer 2, and layer 1 just before them stays zero.
    EXPECT_EQ(std::vector<unsigned char>(all.begin() + 27 * 2, all.begin() + 27 * 3), layer2);
    EXPECT_EQ(std::vector<unsigned char>(all.begin() + 27, all.begin() + 27 * 2),
              std::vector<unsigned char>(27, 0));
    EXPECT_EQ(capture.text(), "");
    array.destroy();
}

TEST(TextureGL, UploadsRefuseWhatTheTextureCannotTake) {
    LUMTAR_REQUIRE_GL();
    // 256 zero bytes, more than any upload below reads (4 x 4 RGBA is 64).
    unsigned char data[64 * 4] = {};
    Texture plane = Texture::create2D(4, 4, Texture::RGBA8, nullptr, false);
    Texture array = Texture::create(Texture::Tex2DArray, 4, 4, 2, Texture::RGBA8, nullptr, false);
    Texture volume = Texture::create(Texture::Tex3D, 4, 4, 4, Texture::RGBA8, nullptr, true);
    Texture cube = Texture::create(Texture::TexCube, 4, 4, 1, Texture::RGBA8, nullptr, false);
    Texture compressed = Texture::create2D(4, 4, Texture::BC1, nullptr, false);
    test::CaptureStdout capture;
    // uploadLevel refuses a cube, and refuses any texture when given format None.
    EXPECT_FALSE(cube.uploadLevel(4, 4, Texture::RGBA8, data, 0));
    EXPECT_FALSE(plane.uploadLevel(4, 4, Texture::None, data, 0));
    // uploadLayer refuses textures without layers (cube, plain 2D), a format other than the
    // texture's, and a layer outside 0 to layers - 1.
    EXPECT_FALSE(cube.uploadLayer(4, 4, 1, Texture::RGBA8, data, 0));
    EXPECT_FALSE(plane.uploadLayer(4, 4, 0, Texture::RGBA8, data, 0));
    EXPECT_FALSE(array.uploadLayer(4, 4, 0, Texture::RGB8, data, 0));
    EXPECT_FALSE(array.uploadLayer(4, 4, 2, Texture::RGBA8, data, 0));
    EXPECT_FALSE(array.uploadLayer(4, 4, -1, Texture::RGBA8, data, 0));
    EXPECT_TRUE(volume.uploadLayer(2, 2, 1, Texture::RGBA8, data, 1)); // level 1 has 2 slices
    // At level 1 the 4 x 4 x 4 volume has 4 >> 1 = 2 slices, so slice 2 is out of range.
    EXPECT_FALSE(volume.uploadLayer(2, 2, 2, Texture::RGBA8, data, 1));
    // updateRegion refuses array textures and a format other than the texture's; the compressed
    // texture takes a whole 4 x 4 block of its own format.
    EXPECT_FALSE(array.updateRegion(0, 0, 1, 1, Texture::RGBA8, data, 0));
    EXPECT_FALSE(plane.updateRegion(0, 0, 1, 1, Texture::R8, data, 0));
    EXPECT_TRUE(compressed.updateRegion(0, 0, 4, 4, Texture::BC1, data, 0));
    EXPECT_EQ(capture.text(), "");
    // readPixels gives an empty vector for compressed textures, array textures and a default
    // Texture that has no GL name.
    EXPECT_TRUE(compressed.readPixels().empty());
    EXPECT_TRUE(array.readPixels().empty());
    EXPECT_TRUE(Texture().readPixels().empty());
    for (Texture* t : {&plane, &array, &volume, &cube, &compressed}) t->destroy();
}

// readPixels makes room for what GL writes, which for R5G6B5 read as RGB bytes is more than the
// format stores.
TEST(TextureGL, ReadPixelsSizesByWhatGLWrites) {
    LUMTAR_REQUIRE_GL();
    // For each format, the bytes per texel GL writes when readPixels reads it back; R5G6B5 stores
    // 16 bits but comes back as 3 bytes, and D16 as 1.
    struct Case {
        int format;
        size_t bytesPerTexel;
    } cases[] = {{Texture::R5G6B5, 3},
                 {Texture::R32F, 4},
                 {Texture::RGBA16F, 8},
                 {Texture::D24S8, 4},
                 {Texture::D16, 1}};
    test::CaptureStdout capture;
    for (const Case& c : cases) {
        Texture t = Texture::create2D(3, 5, c.format, nullptr, false);
        // 3 x 5 = 15 texels, so e.g. R5G6B5 must give 45 bytes and RGBA16F 120.
        EXPECT_EQ(t.readPixels().size(), 3 * 5 * c.bytesPerTexel) << c.format;
        t.destroy();
    }
    EXPECT_EQ(capture.text(), "");
}

TEST(TextureGL, BuildMipmapsAveragesOnTheCPU) {
    LUMTAR_REQUIRE_GL();
    // 4 x 4 RGBA: texel (x, y) holds x * 40 + y * 10 + channel in each channel.
    std::vector<unsigned char> top(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                top[size_t((y * 4 + x) * 4 + c)] = (unsigned char)(x * 40 + y * 10 + c);
    Texture t = Texture::create2D(4, 4, Texture::RGBA8, top.data(), false);
    // buildMipmaps returns the number of levels in the chain, here 3 (4, 2 and 1 wide), and sets
    // max level to the last one, 2.
    EXPECT_EQ(t.buildMipmaps(GL_RGBA, top.data()), 3);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 2);
    std::vector<unsigned char> level1 = levelBytes(GL_TEXTURE_2D, 1, GL_RGBA, 2 * 2 * 4);
    // (0 + 40 + 10 + 50) / 4 = 25 for texel (0, 0); x adds 80, y adds 20.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(level1[size_t((y * 2 + x) * 4 + c)], 25 + x * 80 + y * 20 + c) << x << "," << y;
    // The level 1 values of channel 0 are 25, 105, 45 and 125, which sum to 300; 300 >> 2 = 75.
    // Channels 1 to 3 add 1, 2 and 3, giving 76, 77 and 78.
    const unsigned char corner = (unsigned char)((25 + 105 + 45 + 125) >> 2);
    EXPECT_EQ(levelBytes(GL_TEXTURE_2D, 2, GL_RGBA, 4), (std::vector<unsigned char>{corner, 76, 77, 78}));
    // The chain is complete: sampled far away it gives the last level.
    t.setFilterMode(Texture::Trilinear);
    EXPECT_EQ(pixelAt(test::drawTexture(t, 1, 1), 0), (Pixel{corner, 76, 77, 78}));
    t.destroy();

    // Three bytes per texel, odd sizes: 5 x 3 becomes 2 x 1, where the chain ends.
    std::vector<unsigned char> rgb(5 * 3 * 3);
    std::iota(rgb.begin(), rgb.end(), (unsigned char)0);
    Texture odd = Texture::create2D(5, 3, Texture::RGB8, rgb.data(), false);
    // 5 x 3 halves to 2 x 1 by integer division and the chain stops there: 2 levels. Texel (1, 0)
    // of level 1 averages bytes 6, 9, 21 and 24, so 60 / 4 = 15.
    EXPECT_EQ(odd.buildMipmaps(GL_RGB, rgb.data()), 2);
    // Texel (0, 0) averages bytes 0, 3, 15 and 18 of each channel.
    EXPECT_EQ(levelBytes(GL_TEXTURE_2D, 1, GL_RGB, 2 * 3),
              (std::vector<unsigned char>{9, 10, 11, 15, 16, 17}));
    // For a pixel format it does not build, buildMipmaps returns 1.
    EXPECT_EQ(odd.buildMipmaps(GL_BGRA, rgb.data()), 1); // not a format it builds
    odd.destroy();
}
