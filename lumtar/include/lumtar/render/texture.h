#pragma once
// The engine's OpenGL texture: a plain value (GL name, type, format, level-0 size) copied freely
// into materials, frame buffer attachments and GUI records. Copies share the GL texture, which
// only destroy releases.
//
// Creation, settings and uploads bind the texture on its type's target of the active unit and
// leave it bound. Pixel data handed in or read back is tightly packed: rows follow each other
// with no padding, whatever their length in bytes.

#include <cstdint>
#include <vector>

namespace lumtar {

class Texture {
public:
    enum Type : int32_t {
        Tex1D = 0,
        Tex2D = 1,
        Tex3D = 2,
        TexCube = 3,
        Tex1DArray = 4,
        Tex2DArray = 5,
    };

    // Engine texture formats; 1 to 9 are also the image formats of the same numbers, 20 to 24 are
    // the formats frame buffers accept for depth.
    enum Format : int32_t {
        None = 0,
        R8 = 1,
        RG8 = 2,
        RGB8 = 3,
        RGBA8 = 4,
        BC1 = 5,
        BC2 = 6,
        BC3 = 7,
        BC4 = 8,
        BC5 = 9,
        R32F = 10,
        RG32F = 11,
        RGB32F = 12,
        RGBA32F = 13,
        R16F = 14,
        RG16F = 15,
        RGB16F = 16,
        RGBA16F = 17,
        R11G11B10F = 18,
        R5G6B5 = 19,
        D16 = 20,
        D24 = 21,
        D32 = 22,
        D32F = 23,
        D24S8 = 24,
    };

    // setFilterMode's modes.
    enum FilterMode : int32_t {
        Nearest = 0,     // linear minification, square texels when magnified
        Bilinear = 1,    // linear both ways, no mip levels
        Trilinear = 2,   // blends mip levels
        Anisotropic = 3, // trilinear with up to 4 samples along the slope
    };

    // setWrap's modes, per axis.
    enum Wrap : int32_t { Repeat = 0, Clamp = 1, Border = 2 };

    Texture() = default;

    // The general creation: one data pointer per level (six per level for cube maps, faces in
    // order +X, -X, +Y, -Y, +Z, -Z); a null array makes the levels without data. Each level halves
    // width, height and depth down to 1, except that arrays keep their layer count. The highest
    // level sampled is the last one given, so a chain that stops short of 1 x 1 still samples.
    // An invalid format prints "Error: Invalid texture format %d" and gives the default value.
    static Texture create(Type type, int width, int height, int depth, int format, const void* const* levels,
                          int levelCount);
    // One level from one data pointer (null for none; a cube map makes each face from it); with
    // mipmaps GL generates the chain down to the level where the smaller side is 1. Filtering
    // stays linear: ask for Trilinear to use it.
    static Texture create(Type type, int width, int height, int depth, int format, const void* data,
                          bool mipmaps);
    static Texture create2D(int width, int height, int format, const void* data, bool mipmaps);
    // create2D for R8, RG8, RGB8 and RGBA8; any other format gives the default value, silently.
    static Texture createUncompressed(int width, int height, int format, const void* data, bool mipmaps);
    // A texture around a GL texture made elsewhere (a swapchain image): the level-0 size and the
    // format whose internal format GL reports for it, else format 0, which destroy never deletes.
    // Depth is 0.
    static Texture wrapHandle(uint32_t name, Type type);

    // Binds on the type's target of the active unit.
    void bind() const;
    // Binds on the given unit, leaving unit 0 active afterwards.
    void bindToUnit(int unit) const;
    // Deletes the GL texture and clears name, format and size; a texture of format 0 is left alone.
    void destroy();

    // GL filter values (GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR ...) for minification and magnification.
    void setFilter(int minification, int magnification) const;
    // One of FilterMode; other values change nothing.
    void setFilterMode(int mode) const;
    // Wrap modes of the s, t and r axes; a value outside Wrap leaves its axis as it is.
    void setWrap(int s, int t, int r) const;
    // The colour Border wrapping reads outside the texture.
    void setBorderColour(float r, float g, float b, float a) const;

    // Replaces one level's image (a single slice for 3D and array textures; uploadLayer writes one
    // layer of a full level). False for cube maps, which take their faces at creation only, and for
    // an invalid format.
    bool uploadLevel(int width, int height, int format, const void* data, int level) const;
    // Replaces one layer of a level of a 3D or 2D-array texture of this format; false for other
    // types, another format and a layer the level does not have.
    bool uploadLayer(int width, int height, int layer, int format, const void* data, int level) const;
    // Replaces a rectangle of a level of a 2D texture of this format; false otherwise.
    bool updateRegion(int x, int y, int width, int height, int format, const void* data, int level) const;
    // Level 0 of a 2D texture of an uncompressed format, as GL gives it in the format's pixel format
    // and data type; empty for other textures.
    std::vector<uint8_t> readPixels() const;
    // Makes the mip chain of a 2D texture on the CPU from level 0 (`data`, in `glFormat`, one byte
    // per channel): each level averages 2 x 2 texels of the one before, down to the level whose
    // smaller side is 1, and becomes the highest level sampled. Returns the levels uploaded plus
    // one; 1 for a texture that is not 2D and a GL format other than GL_RED, GL_RG, GL_RGB and
    // GL_RGBA.
    int buildMipmaps(uint32_t glFormat, const void* data) const;

    bool isCompressed() const { return isCompressedFormat(format); }

    // Format tables; 0 (or "") for format 0 and values outside 1 to 24.
    static uint32_t getTarget(int type);
    static uint32_t getInternalFormat(int format);
    static uint32_t getPixelFormat(int format);
    static uint32_t getDataType(int format);
    static const char* getFormatName(int format);
    static bool isCompressedFormat(int format) { return format >= BC1 && format <= BC5; }
    static bool isDepthFormat(int format) { return format >= D16 && format <= D24S8; }
    // Bytes of one level: texels times texel size, or 4x4 blocks times block size when compressed.
    static int64_t getLevelSize(int format, int width, int height, int depth);

    uint32_t name = 0;
    Type type = Tex2D;
    Format format = None;
    int32_t width = 0, height = 0, depth = 0;
};

// The textures of a pass drawn without shaders of its own: one per texture unit.
struct FixedFunctionMaterial {
    static constexpr int TextureUnits = 16;
    Texture textures[TextureUnits];
};

// Binds every texture of the material that has a GL name on the unit of its index; unit 0 is
// active afterwards.
void applyFixedFunctionMaterial(const FixedFunctionMaterial& material);

} // namespace lumtar
