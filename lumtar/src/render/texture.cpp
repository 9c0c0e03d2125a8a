// Texture formats and creation.
#include "lumtar/render/texture.h"

#include "lumtar/core/gl.h"

#include <cstdio>
#include <initializer_list>

namespace lumtar {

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
const FormatInfo& formatInfo(int format) { return formats[format >= 0 && format <= 24 ? format : 0]; }

constexpr GLenum targets[6] = {GL_TEXTURE_1D,       GL_TEXTURE_2D,       GL_TEXTURE_3D,
                               GL_TEXTURE_CUBE_MAP, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY};
} // namespace

uint32_t Texture::getTarget(int type) { return type >= 0 && type <= 5 ? targets[type] : 0; }
uint32_t Texture::getInternalFormat(int format) { return formatInfo(format).internalFormat; }
uint32_t Texture::getPixelFormat(int format) { return formatInfo(format).pixelFormat; }
uint32_t Texture::getDataType(int format) { return formatInfo(format).dataType; }
const char* Texture::getFormatName(int format) { return formatInfo(format).name; }

int64_t Texture::getLevelSize(int format, int width, int height, int depth) {
    const int64_t bytes = formatInfo(format).bytes;
    if (isCompressedFormat(format)) return int64_t((width + 3) / 4) * ((height + 3) / 4) * depth * bytes;
    return int64_t(width) * height * depth * bytes;
}

Texture Texture::create(Type type, int width, int height, int depth, int format, const void* const* levels,
                        int levelCount) {
    const GLenum internal = getInternalFormat(format);
    const GLenum target = getTarget(type);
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
    glBindTexture(target, texture.name);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levelCount);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levelCount < 2 ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (type == TexCube)
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            glTexParameteri(target, wrap, GL_CLAMP_TO_EDGE);

    const FormatInfo& info = formatInfo(format);
    const bool compressed = isCompressedFormat(format);
    int w = width, h = height, d = depth;
    for (int level = 0; level < levelCount; ++level) {
        const int faces = type == TexCube ? 6 : 1;
        for (int face = 0; face < faces; ++face) {
            const void* data = levels ? levels[level * faces + face] : nullptr;
            const GLenum faceTarget = type == TexCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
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
        checkGLErrors(errorSource, __LINE__);
        if (w > 1) w /= 2;
        if (h > 1 && type != Tex1DArray) h /= 2;
        if (d > 1 && type != Tex2DArray) d /= 2;
    }
    return texture;
}

Texture Texture::create(Type type, int width, int height, int depth, int format, const void* data,
                        bool mipmaps) {
    Texture texture = create(type, width, height, depth, format, &data, 1);
    if (mipmaps && texture.format == format && texture.format != None) {
        const GLenum target = getTarget(type);
        int levels = 0;
        for (int size = width < height ? width : height; size > 1; size /= 2) ++levels;
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels);
        glGenerateMipmap(target);
    }
    return texture;
}

Texture Texture::create2D(int width, int height, int format, const void* data, bool mipmaps) {
    return create(Tex2D, width, height, 1, format, data, mipmaps);
}

void Texture::bind() const { glBindTexture(getTarget(type), name); }

void Texture::destroy() {
    if (format == None) return;
    glDeleteTextures(1, &name);
    name = 0;
    format = None;
    width = height = depth = 0;
}

} // namespace lumtar
