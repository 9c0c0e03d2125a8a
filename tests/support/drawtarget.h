#pragma once
// Drawing tests: a small offscreen frame buffer to draw into through the engine and read back,
// shaders and flat-colour materials to draw with, and golden images.
//
//     test::DrawTarget target(32, 32);
//     target.begin(queue.getState(), Colour(0, 0, 0, 1));
//     queue.flush(0, 255, RenderQueue::SortByQueue);
//     test::Image image = target.read();
//     EXPECT_EQ(image.rgba(10, 4), 0xff0000ffu);
//
// Where the arithmetic is exact (flat colours, edges on pixel boundaries) tests compare pixels
// byte for byte. Where it is not (perspective, lighting), they compare with a golden image made
// by the engine, kept in tests/golden/, within a stated tolerance: a mismatch writes what was
// drawn as "<name>.actual.png" in the working folder (the test binary's build folder), and
// LUMTAR_UPDATE_GOLDEN=1 in the environment writes the golden image anew instead of comparing.
//
// Needs the test binary's GL context (LUMTAR_REQUIRE_GL first).

#include "lumtar/core/math.h"
#include "lumtar/render/framebuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumtar {
class Material;
class Mesh;
class Pass;
class RenderState;
class Shader;
} // namespace lumtar

namespace lumtar::test {

// RGBA8 pixels, bottom row first (as GL reads them).
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    // The four bytes of a pixel (x from the left, y from the bottom).
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    // A pixel as 0xRRGGBBAA.
    uint32_t rgba(int x, int y) const;
    // How many pixels are exactly that colour.
    int count(uint32_t rgba) const;
    bool operator==(const Image&) const = default;
};

// The packed form of a colour as a frame buffer stores it.
uint32_t packRGBA(const Colour& colour);

// Every channel of the pixel (0xRRGGBBAA) within the tolerance of the colour's.
void expectPixelNear(uint32_t rgba, const Colour& colour, int tolerance);

// An RGBA8 colour attachment and a 24-bit depth render buffer.
class DrawTarget {
public:
    DrawTarget(int width, int height);
    ~DrawTarget();
    DrawTarget(const DrawTarget&) = delete;
    DrawTarget& operator=(const DrawTarget&) = delete;

    // Binds the target through the render state over its whole size and clears colour and depth
    // (with depth writes and every colour channel on).
    void begin(RenderState& state, const Colour& background);
    // What the target holds now.
    Image read() const;

    FrameBuffer frameBuffer;
};

// What the window's back buffer holds now, width x height pixels from its bottom left corner.
Image readScreen(int width, int height);

// A linked shader of a text with "#pragma vertex_shader" and "#pragma fragment_shader" sections
// and the engine's attribute and output names bound; fails the running test when it does not
// link.
std::unique_ptr<Shader> buildShader(const char* source);

// Positions by "modelviewprojection_matrix" and the colour of the vec4 "tint".
extern const char* const flatShaderSource;

// A material of one unnamed pass: the shader, "tint" set to the colour and the automatic
// "modelviewprojection_matrix", compiled. Blending stays off unless the colour is translucent,
// which gets the alpha preset.
std::unique_ptr<Material> flatMaterial(Shader& shader, const Colour& colour);

// The n of the SKINNED n define of the pass's shader: 0 without one, -1 without a shader.
int skinnedWeights(const Pass& pass);

// Holds a reference on a mesh (a new one from the shape makers has none) and drops it at the end.
struct MeshRelease {
    void operator()(Mesh* mesh) const;
};
using MeshPointer = std::unique_ptr<Mesh, MeshRelease>;
MeshPointer holdMesh(Mesh* mesh);

// Compares with tests/golden/<name>.png pixel by pixel: every channel of every pixel within the
// tolerance, but for at most `allowedOver` pixels (edges the rasteriser may place a pixel apart).
void expectMatchesGolden(const Image& image, const std::string& name, int tolerance, int allowedOver = 0);

} // namespace lumtar::test
