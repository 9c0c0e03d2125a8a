// Textures: the format table, creation, settings, uploads and read-back.
//
// Sections: the format table, creation, use and settings, uploads and read-back.
#include "lumtar/render/texture.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace lumtar {

// ---- The format table ----

namespace {
// Error lines of this file name it without its extension.
constexpr const char* errorSource = "lumtar/src/scene/texture";

struct FormatInfo {
    const char* name;
    GLenum internalFormat, pixelFormat, dataType;
    int bytes; // per texel, or per 4x4 block for the compressed formats
};
constexpr FormatInfo formats[25] = {
    {"", 0, 0, 0, 0},
    {"R8", GL_RED, GL_RED, GL_UNSIGNED_BYTE, 1},
    {"RG8", GL_RG, GL_RG, GL_UNSIGNED_BYTE, 2},
    {"RGB8", GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 3},
    {"RGBA8", GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {"BC1", 0x83F1 /* COMPRESSED_RGB_S3TC_DXT1 */, 0, GL_UNSIGNED_BYTE, 8},
    {"BC2", 0x83F2 /* COMPRESSED_RGBA_S3TC_DXT3 */, 0, GL_UNSIGNED_BYTE, 16},
    {"BC3", 0x83F3 /* COMPRESSED_RGBA_S3TC_DXT5 */, 0, GL_UNSIGNED_BYTE, 16},
    {"BC4", GL_COMPRESSED_RED_RGTC1, 0, GL_UNSIGNED_BYTE, 8},
    {"BC5", GL_COMPRESSED_RG_RGTC2, 0, GL_UNSIGNED_BYTE, 16},
    {"R32F", GL_R32F, GL_RED, GL_FLOAT, 4},
    {"RG32F", GL_RG32F, GL_RG, GL_FLOAT, 8},
    {"RGB32F", GL_RGB32F, GL_RGB, GL_FLOAT, 12},
    {"RGBA32F", GL_RGBA32F, GL_RGBA, GL_FLOAT, 16},
    {"R16F", GL_R16F, GL_RED, GL_HALF_FLOAT, 2},
    {"RG16F", GL_RG16F, GL_RG, GL_HALF_FLOAT, 4},
    {"RGB16F", GL_RGB16F, GL_RGB, GL_HALF_FLOAT, 6},
    {"RGBA16F", GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8},
    {"R11G11B10F", GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_BYTE, 4},
    {"R5G6B5", GL_RGB565, GL_RGB, GL_UNSIGNED_BYTE, 2},
    {"D16", GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 2},
    {"D24", GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 3},
    {"D32", GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 4},
    {"", GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4}, // no name: files cannot select it
    {"D24S8", GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4},
};
// Out-of-range values fall back to entry 0. Its internal format of 0 makes create and uploadLevel
// fail and getFormatName return an empty name.
const FormatInfo& formatInfo(int format) { return formats[format >= 0 && format <= 24 ? format : 0]; }

// Indexed by Texture::Type. getTarget returns 0 for any other value, and create and wrapHandle
// treat that as failure.
constexpr GLenum targets[6] = {GL_TEXTURE_1D,       GL_TEXTURE_2D,       GL_TEXTURE_3D,
                               GL_TEXTURE_CUBE_MAP, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY};

// GL steps rows to 4-byte boundaries unless told otherwise; the engine's pixel data has none, so
// a row of an R8, RG8 or RGB8 level would be read (or written) past its end.
void unpackTightly() { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }

// Channels of the pixel formats the CPU mip builder takes; 0 for any other.
int channelCount(GLenum glFormat) {
    // buildMipmaps works on unsigned bytes, so the channel count is also its bytes per texel.
    switch (glFormat) {
    case GL_RED:
        return 1;
    case GL_RG:
        return 2;
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    default:
        return 0;
    }
}
} // namespace

uint32_t Texture::getTarget(int type) { return type >= 0 && type <= 5 ? targets[type] : 0; }
uint32_t Texture::getInternalFormat(int format) { return formatInfo(format).internalFormat; }
uint32_t Texture::getPixelFormat(int format) { return formatInfo(format).pixelFormat; }
uint32_t Texture::getDataType(int format) { return formatInfo(format).dataType; }
const char* Texture::getFormatName(int format) { return formatInfo(format).name; }

// Compressed sizes round each side up to whole 4×4 blocks: BC1 at 10×6 is 3 × 2 blocks × 8 bytes =
// 48. Uncompressed sizes are texels times bytes; RGB16F at 4×2 is 4 × 2 × 6 = 48 too.
int64_t Texture::getLevelSize(int format, int width, int height, int depth) {
    const int64_t bytes = formatInfo(format).bytes;
    if (isCompressedFormat(format)) return int64_t((width + 3) / 4) * ((height + 3) / 4) * depth * bytes;
    return int64_t(width) * height * depth * bytes;
}

// ---- Creation ----

Texture Texture::create(Type type, int width, int height, int depth, int format, const void* const* levels,
                        int levelCount) {
    const GLenum internal = getInternalFormat(format);
    const GLenum target = getTarget(type);
    // Only a bad format prints an error; a bad type returns the empty texture silently.
    if (!internal || !target) {
        if (!internal) std::printf("Error: Invalid texture format %d\n", format);
        return Texture();
    }
    Texture texture;
    texture.type = type;
    texture.format = Format(format);
    texture.width = width;
    texture.height = height;
    texture.depth = depth;
    glGenTextures(1, &texture.name);
    GLState::bindTexture(target, texture.name, true);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // The level range matches levelCount, so the texture is complete with just the levels given.
    // With one level, a plain linear minification filter avoids needing mip levels that do not
    // exist.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, std::max(levelCount - 1, 0));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levelCount < 2 ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Cube faces clamp on all three axes, so filtering at a face edge does not wrap to the
    // opposite edge of the same face.
    if (type == TexCube)
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            glTexParameteri(target, wrap, GL_CLAMP_TO_EDGE);

    unpackTightly();
    const FormatInfo& info = formatInfo(format);
    const bool compressed = isCompressedFormat(format);
    int w = width, h = height, d = depth;
    for (int level = 0; level < levelCount; ++level) {
        const int faces = type == TexCube ? 6 : 1;
        for (int face = 0; face < faces; ++face) {
            // levels is laid out level by level, with six consecutive face pointers per level for
            // a cube map. A null array or null entry allocates the level without data.
            const void* data = levels ? levels[level * faces + face] : nullptr;
            const GLenum faceTarget = type == TexCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
            // Computed from the current w, h and d, so each compressed mip gets its own block
            // count.
            const GLsizei imageSize = GLsizei(getLevelSize(format, w, h, d));
            switch (type) {
            case Tex1D:
                if (compressed)
                    glCompressedTexImage1D(target, level, internal, w, 0, imageSize, data);
                else
                    glTexImage1D(target, level, GLint(internal), w, 0, info.pixelFormat, info.dataType, data);
                break;
            case Tex2D:
            case Tex1DArray:
            case TexCube:
                if (compressed)
                    glCompressedTexImage2D(faceTarget, level, internal, w, h, 0, imageSize, data);
                else
                    glTexImage2D(faceTarget, level, GLint(internal), w, h, 0, info.pixelFormat, info.dataType,
                                 data);
                break;
            case Tex3D:
            case Tex2DArray:
                if (compressed)
                    glCompressedTexImage3D(target, level, internal, w, h, d, 0, imageSize, data);
                else
                    glTexImage3D(target, level, GLint(internal), w, h, d, 0, info.pixelFormat, info.dataType,
                                 data);
                break;
            }
        }
        // Errors are checked once per level, after all its faces.
        checkGLErrors(errorSource, __LINE__);
        // Sizes halve per level but never go below 1. A 1D array's height and a 2D array's depth
        // are layer counts and stay fixed: a 64×32×8 array gives 64×32, 32×16 and 16×8, each with
        // 8 layers.
        if (w > 1) w /= 2;
        if (h > 1 && type != Tex1DArray) h /= 2;
        if (d > 1 && type != Tex2DArray) d /= 2;
    }
    return texture;
}

Texture Texture::create(Type type, int width, int height, int depth, int format, const void* data,
                        bool mipmaps) {
    // A cube map reads a pointer per face: each face is made from the one image.
    const void* const faces[6] = {data, data, data, data, data, data};
    // With levelCount 1, every type but a cube map reads only the first pointer.
    Texture texture = create(type, width, height, depth, format, faces, 1);
    // The format test detects a failed create, which returns a texture without the requested
    // format.
    if (mipmaps && texture.format == format && texture.format != None) {
        const GLenum target = getTarget(type);
        int levels = 0;
        // Levels are counted from the smaller side. For 256×64, halving 64 takes six steps, so the
        // maximum level is 6 and glGenerateMipmap fills levels 1 to 6.
        for (int size = width < height ? width : height; size > 1; size /= 2) ++levels;
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels);
        glGenerateMipmap(target);
    }
    return texture;
}

Texture Texture::create2D(int width, int height, int format, const void* data, bool mipmaps) {
    return create(Tex2D, width, height, 1, format, data, mipmaps);
}

Texture Texture::createUncompressed(int width, int height, int format, const void* data, bool mipmaps) {
    // Only formats from R8 to RGBA8 in the Format order are accepted; anything else gives an empty
    // texture.
    if (format < R8 || format > RGBA8) return Texture();
    return create2D(width, height, format, data, mipmaps);
}

// Adopts an existing name without creating storage and reads width, height and internal format
// back from GL. Depth is not queried, and an internal format that matches no table entry leaves
// the default format.
Texture Texture::wrapHandle(uint32_t name, Type type) {
    const GLenum target = getTarget(type);
    if (!target) return Texture();
    Texture texture;
    texture.name = name;
    texture.type = type;
    GLState::bindTexture(target, name);
    // A cube map answers for its faces only.
    const GLenum levelTarget = type == TexCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target;
    GLint internal = 0;
    glGetTexLevelParameteriv(levelTarget, 0, GL_TEXTURE_WIDTH, &texture.width);
    glGetTexLevelParameteriv(levelTarget, 0, GL_TEXTURE_HEIGHT, &texture.height);
    glGetTexLevelParameteriv(levelTarget, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    // The first matching entry from R8 to D24S8 wins.
    for (int format = R8; format <= D24S8; ++format) {
        if (formats[format].internalFormat == GLenum(internal)) {
            texture.format = Format(format);
            break;
        }
    }
    return texture;
}

// ---- Use and settings ----

void Texture::bind() const { GLState::bindTexture(getTarget(type), name); }

void Texture::bindToUnit(int unit) const {
    // The active unit goes back to 0 afterwards, so later binds that name no unit land on unit 0.
    GLState::activeTexture(GL_TEXTURE0 + unit);
    bind();
    GLState::activeTexture(GL_TEXTURE0);
}

// Takes GL filter enums directly. The texture is bound first because glTexParameteri acts on the
// bound texture.
void Texture::setFilter(int minification, int magnification) const {
    const GLenum target = getTarget(type);
    bind();
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minification);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magnification);
}

// Mode values other than the four listed leave the filters unchanged. Anisotropic is trilinear
// plus a fixed maximum anisotropy of 4.
void Texture::setFilterMode(int mode) const {
    switch (mode) {
    case Nearest:
        setFilter(GL_LINEAR, GL_NEAREST);
        break;
    case Bilinear:
        setFilter(GL_LINEAR, GL_LINEAR);
        break;
    case Trilinear:
        setFilter(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        break;
    case Anisotropic:
        setFilter(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        glTexParameterf(getTarget(type), GL_TEXTURE_MAX_ANISOTROPY, 4.0f);
        break;
    default:
        break;
    }
}

void Texture::setWrap(int s, int t, int r) const {
    // The mode value indexes this array directly.
    static constexpr GLint modes[3] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER};
    const GLenum target = getTarget(type);
    bind();
    const std::pair<GLenum, int> axes[3] = {
        {GL_TEXTURE_WRAP_S, s}, {GL_TEXTURE_WRAP_T, t}, {GL_TEXTURE_WRAP_R, r}};
    // An axis whose mode is out of range keeps its current wrap.
    for (auto [axis, mode] : axes)
        if (mode >= Repeat && mode <= Border) glTexParameteri(target, axis, modes[mode]);
}

// This colour is only sampled where a wrap mode is Border.
void Texture::setBorderColour(float r, float g, float b, float a) const {
    const float colour[4] = {r, g, b, a};
    bind();
    glTexParameterfv(getTarget(type), GL_TEXTURE_BORDER_COLOR, colour);
}

void Texture::destroy() {
    // A texture whose format is None has nothing to delete, so destroying an empty or already
    // destroyed texture does nothing.
    if (format == None) return;
    GLState::deleteTextures(1, &name);
    name = 0;
    format = None;
    width = height = depth = 0;
}

// Units whose texture has name 0 are skipped and keep whatever was bound there before.
void applyFixedFunctionMaterial(const FixedFunctionMaterial& material) {
    for (int unit = 0; unit < FixedFunctionMaterial::TextureUnits; ++unit) {
        const Texture& texture = material.textures[unit];
        if (!texture.name) continue;
        GLState::activeTexture(GL_TEXTURE0 + unit);
        texture.bind();
    }
    GLState::activeTexture(GL_TEXTURE0);
}

// ---- Uploads and read-back ----

bool Texture::uploadLevel(int levelWidth, int levelHeight, int levelFormat, const void* data,
                          int level) const {
    const GLenum internal = getInternalFormat(levelFormat);
    const GLenum target = getTarget(type);
    // Cube maps are refused because each face needs its own target. The level's format may differ
    // from the texture's, and the texture's own format field is left as it was.
    if (!internal || !target || type == TexCube) return false;
    const FormatInfo& info = formatInfo(levelFormat);
    const bool compressed = isCompressedFormat(levelFormat);
    const GLsizei imageSize = GLsizei(getLevelSize(levelFormat, levelWidth, levelHeight, 1));
    bind();
    unpackTightly();
    switch (type) {
    case Tex1D:
        if (compressed)
            glCompressedTexImage1D(target, level, internal, levelWidth, 0, imageSize, data);
        else
            glTexImage1D(target, level, GLint(internal), levelWidth, 0, info.pixelFormat, info.dataType,
                         data);
        break;
    case Tex2D:
    case Tex1DArray:
        if (compressed)
            glCompressedTexImage2D(target, level, internal, levelWidth, levelHeight, 0, imageSize, data);
        else
            glTexImage2D(target, level, GLint(internal), levelWidth, levelHeight, 0, info.pixelFormat,
                         info.dataType, data);
        break;
    // Uploads to a 3D texture or a 2D array define the level with a depth of one.
    default: // 3D and 2D arrays
        if (compressed)
            glCompressedTexImage3D(target, level, internal, levelWidth, levelHeight, 1, 0, imageSize, data);
        else
            glTexImage3D(target, level, GLint(internal), levelWidth, levelHeight, 1, 0, info.pixelFormat,
                         info.dataType, data);
        break;
    }
    checkGLErrors(errorSource, __LINE__);
    return true;
}

bool Texture::uploadLayer(int layerWidth, int layerHeight, int layer, int layerFormat, const void* data,
                          int level) const {
    // The layer's format must match the texture's, and only 3D textures and 2D arrays have layers.
    if (layerFormat != format || format == None || (type != Tex3D && type != Tex2DArray)) return false;
    // A 2D array keeps its layer count at every level, while a 3D texture's depth halves per
    // level, never below 1: depth 16 at level 2 has 4 slices. The clamp keeps the shift within an
    // int's width.
    const int layers = type == Tex2DArray ? depth : std::max(depth >> std::clamp(level, 0, 31), 1);
    // A negative level passes through the clamp above as 0, so it is rejected here.
    if (level < 0 || layer < 0 || layer >= layers) return false;
    const GLenum target = getTarget(type);
    const FormatInfo& info = formatInfo(format);
    bind();
    unpackTightly();
    // Writes from offset (0, 0) of the chosen slice; compressed data is sized in whole blocks.
    if (isCompressed())
        glCompressedTexSubImage3D(target, level, 0, 0, layer, layerWidth, layerHeight, 1, info.internalFormat,
                                  GLsizei(getLevelSize(format, layerWidth, layerHeight, 1)), data);
    else
        glTexSubImage3D(target, level, 0, 0, layer, layerWidth, layerHeight, 1, info.pixelFormat,
                        info.dataType, data);
    checkGLErrors(errorSource, __LINE__);
    return true;
}

bool Texture::updateRegion(int x, int y, int regionWidth, int regionHeight, int regionFormat,
                           const void* data, int level) const {
    // Only 2D textures are updated, and only with data in the texture's own format. The rectangle
    // starts at (x, y) in the given level.
    if (type != Tex2D || regionFormat != format || format == None) return false;
    const FormatInfo& info = formatInfo(format);
    bind();
    unpackTightly();
    if (isCompressed())
        glCompressedTexSubImage2D(GL_TEXTURE_2D, level, x, y, regionWidth, regionHeight, info.internalFormat,
                                  GLsizei(getLevelSize(format, regionWidth, regionHeight, 1)), data);
    else
        glTexSubImage2D(GL_TEXTURE_2D, level, x, y, regionWidth, regionHeight, info.pixelFormat,
                        info.dataType, data);
    checkGLErrors(errorSource, __LINE__);
    return true;
}

std::vector<uint8_t> Texture::readPixels() const {
    // Only uncompressed 2D textures with a size are read, and only level 0.
    if (type != Tex2D || format == None || isCompressed() || width <= 0 || height <= 0) return {};
    const FormatInfo& info = formatInfo(format);
    // What GL writes for the format's pixel format and data type, which is not always the size
    // the format stores (R5G6B5 comes back as three bytes per texel).
    const size_t channels = info.pixelFormat == GL_RG     ? 2
                            : info.pixelFormat == GL_RGB  ? 3
                            : info.pixelFormat == GL_RGBA ? 4
                                                          : 1;
    // D24S8 packs depth and stencil into one 4-byte word, so it is sized like a float channel.
    const size_t element = info.dataType == GL_FLOAT || info.dataType == GL_UNSIGNED_INT_24_8 ? 4
                           : info.dataType == GL_HALF_FLOAT                                   ? 2
                                                                                              : 1;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * channels * element);
    bind();
    // Rows are written without padding so they fit the tightly sized vector. The default 4-byte
    // alignment would pad RGB8 rows whose width is not a multiple of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, info.pixelFormat, info.dataType, pixels.data());
    checkGLErrors(errorSource, __LINE__);
    return pixels;
}

// Builds levels 1 and up on the CPU from the base image, which must be w × h tightly packed
// unsigned-byte texels in glFormat; level 0 itself is not uploaded. Returns the total level count
// including the base, or 1 when nothing is built.
int Texture::buildMipmaps(uint32_t glFormat, const void* data) const {
    const int bytes = channelCount(glFormat);
    if (!bytes || !data || type != Tex2D) return 1;
    bind();
    unpackTightly();
    int w = width, h = height, level = 0;
    // Two work areas, the first level's size and a quarter of it, taken in turn.
    std::vector<uint8_t> areas[2];
    // The first reduction writes into areas[0], and each later one into the other area. Reading
    // one area while writing the other keeps the source intact, and a quarter of the first size
    // holds every later level that lands in areas[1].
    areas[0].resize(size_t(w / 2) * size_t(h / 2) * size_t(bytes));
    areas[1].resize(areas[0].size() / 4);
    const uint8_t* source = static_cast<const uint8_t*>(data);
    // Stops once either side drops below 2: 8×2 gives one extra 4×1 level, so the call returns 2.
    while (w >= 2 && h >= 2) {
        const int nextWidth = w / 2, nextHeight = h / 2;
        uint8_t* target = areas[level & 1].data();
        const size_t row = size_t(w) * size_t(bytes);
        for (int y = 0; y < nextHeight; ++y) {
            const uint8_t* top = source + size_t(2 * y) * row;
            const uint8_t* bottom = top + row;
            uint8_t* out = target + size_t(y) * size_t(nextWidth) * size_t(bytes);
            for (int x = 0; x < nextWidth * bytes; ++x) {
                // x is a byte in the output row: texel x / bytes, channel x % bytes. The matching
                // byte of the left source texel is at 2 × texel × bytes + channel; with bytes = 3
                // and x = 4 that is 7.
                const int left = (x / bytes) * 2 * bytes + x % bytes;
                // A 2×2 box average rounded down: 10, 11, 12 and 13 give 46 >> 2 = 11. With an odd
                // width or height the last column or row is dropped.
                out[x] = uint8_t((top[left] + top[left + bytes] + bottom[left] + bottom[left + bytes]) >> 2);
            }
        }
        ++level;
        // Each level is uploaded as soon as it is built, before its buffer becomes the next
        // source.
        glTexImage2D(GL_TEXTURE_2D, level, GLint(glFormat), nextWidth, nextHeight, 0, glFormat,
                     GL_UNSIGNED_BYTE, target);
        source = target;
        w = nextWidth;
        h = nextHeight;
    }
    // The maximum level is the last one built, so sampling uses exactly these levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
    checkGLErrors(errorSource, __LINE__);
    return level + 1;
}

} // namespace lumtar
