/*
 * Offscreen drawing support for engine tests: DrawTarget owns an RGBA8 and depth frame buffer that
 * begin() binds and clears through a RenderState, and read() copies it into an Image, bottom row
 * first. Colours are packed as 0xRRGGBBAA with the rounding a frame buffer uses, so single pixels
 * can be compared exactly or within a tolerance. Shaders and flat materials are built from one
 * source holding both stages. Golden comparison flips rows to and from PNG order and writes the
 * drawing into the working folder whenever it fails.
 */
#include "support/drawtarget.h"

#include "lumtar/animation/mesh.h"
#include "lumtar/core/gl.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderstate.h"
#include "lumtar/render/shader.h"
#include "support/pngfile.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace lumtar::test {

// Red becomes the top byte: bytes 255, 0, 0, 255 give 0xff0000ff.
uint32_t Image::rgba(int x, int y) const {
    const uint8_t* p = at(x, y);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Adds one per pixel whose four bytes all match; a pixel one off in any channel is not counted.
int Image::count(uint32_t colour) const {
    int found = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) found += rgba(x, y) == colour;
    return found;
}

uint32_t packRGBA(const Colour& colour) {
    // GL stores a channel c of 0 to 1 as round(c x 255).
    auto channel = [](float c) { return uint32_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    // Channels clamp first: r 1.2, g 0.5, b 0, a 1 give 255, 128 (lround of 127.5), 0, 255, so
    // 0xff8000ff.
    return channel(colour.r) << 24 | channel(colour.g) << 16 | channel(colour.b) << 8 | channel(colour.a);
}

void expectPixelNear(uint32_t rgba, const Colour& colour, int tolerance) {
    const uint32_t expected = packRGBA(colour);
    // Shifts 24, 16, 8 and 0 check red, green, blue and alpha, each as its own expectation, so
    // several channels can fail in one call.
    for (int shift = 24; shift >= 0; shift -= 8)
        EXPECT_NEAR(int((rgba >> shift) & 0xff), int((expected >> shift) & 0xff), tolerance)
            << std::hex << "pixel " << rgba << ", expected " << expected;
}

// ---- DrawTarget ----

DrawTarget::DrawTarget(int width, int height) : frameBuffer(width, height) {
    frameBuffer.addColour(Texture::RGBA8);
    frameBuffer.addDepth(Texture::D24, 2);
    // A non-fatal check: the test is marked failed and construction goes on.
    EXPECT_TRUE(frameBuffer.isComplete()) << "the draw target is not complete";
}

DrawTarget::~DrawTarget() {
    // The screen is bound before this member goes, so FrameBuffer::current is not left pointing at
    // it.
    if (FrameBuffer::current == &frameBuffer) FrameBuffer::screen.bind();
    // The colour texture is destroyed here through a local Texture taken from attachment 0.
    Texture colour = frameBuffer.colour[0].texture;
    colour.destroy();
}

void DrawTarget::begin(RenderState& state, const Colour& background) {
    state.setTargetFull(&frameBuffer);
    frameBuffer.clear(background);
}

Image DrawTarget::read() const {
    Image image{frameBuffer.width, frameBuffer.height, {}};
    image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
    GLint bound = 0;
    // The previous read binding is saved and bound again at the end, so reading leaves the
    // engine's binding as it was.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Rows are read with no padding, filling exactly the width x height x 4 bytes reserved above.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL returns rows bottom first, the order Image keeps.
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(bound));
    return image;
}

Image readScreen(int width, int height) {
    Image image{width, height, {}};
    image.pixels.resize(size_t(width) * size_t(height) * 4);
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    // Framebuffer 0 is the window's own; its back buffer holds what was drawn since the last swap.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(bound));
    return image;
}

// ---- Shaders and materials ----

const char* const flatShaderSource = R"(#version 330
uniform mat4 modelviewprojection_matrix;
uniform vec4 tint;
#pragma vertex_shader
in vec3 vertex;
void main() { gl_Position = modelviewprojection_matrix * vec4(vertex, 1.0); }
#pragma fragment_shader
out vec4 buf0;
void main() { buf0 = tint; }
)";

std::unique_ptr<Shader> buildShader(const char* source) {
    auto shader = std::make_unique<Shader>();
    // Both parts get the whole text, told apart only by their kind.
    shader->adopt(new ShaderPart(ShaderPart::Vertex, source));
    shader->adopt(new ShaderPart(ShaderPart::Fragment, source));
    bindEngineInputs(*shader);
    // A link failure fails the test but the shader is still returned.
    EXPECT_TRUE(compileShader(*shader, "test shader")) << "the test shader did not link";
    return shader;
}

int skinnedWeights(const Pass& pass) {
    if (!pass.getShader()) return -1;
    int weights = 0;
    // A define beginning with SKINNED yields the number after those seven letters, so "SKINNED4"
    // gives 4 and a bare "SKINNED" gives 0; a later define overrides an earlier one.
    for (const ShaderPart* part : pass.getShader()->getParts())
        for (const std::string& define : part->getDefines())
            if (define.rfind("SKINNED", 0) == 0) weights = std::atoi(define.c_str() + 7);
    return weights;
}

std::unique_ptr<Material> flatMaterial(Shader& shader, const Colour& colour) {
    auto material = std::make_unique<Material>();
    Pass* pass = material->addPass(nullptr);
    pass->setShader(&shader);
    pass->getVariables().setAuto("modelviewprojection_matrix", AutoModelViewProjectionMatrix);
    pass->getVariables().setVec4("tint", colour.r, colour.g, colour.b, colour.a);
    // Below full alpha, say a = 0.5, blending switches to the alpha preset; opaque colours leave
    // the pass's blend as it is.
    if (colour.a < 1) pass->blend = BlendState(BlendAlpha);
    EXPECT_TRUE(compilePass(*pass, "flat"));
    return material;
}

void MeshRelease::operator()(Mesh* mesh) const { mesh->release(); }

// The pointer holds what addReference returns, and MeshRelease drops that one reference when the
// pointer goes.
MeshPointer holdMesh(Mesh* mesh) { return MeshPointer(mesh->addReference()); }

// ---- Golden images ----

namespace {

// Rows top first, as PNG files hold them, from rows bottom first, or back.
std::vector<uint8_t> flipRows(const std::vector<uint8_t>& pixels, int width, int height) {
    std::vector<uint8_t> flipped(pixels.size());
    // Row y moves to row height - 1 - y: with height 3, rows 0, 1, 2 land at 2, 1, 0, so flipping
    // twice gives the input back.
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.begin() + ptrdiff_t(size_t(y) * row), row,
                    flipped.begin() + ptrdiff_t(size_t(height - 1 - y) * row));
    return flipped;
}

bool readGolden(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Asking for PNG_FORMAT_RGBA has libpng convert grey or RGB files to four channels, alpha 255
    // where the file has none.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rows(PNG_IMAGE_SIZE(png));
    // Row stride 0 lets libpng use the image's packed stride.
    if (!png_image_finish_read(&png, nullptr, rows.data(), 0, nullptr)) return false;
    image.width = int(png.width);
    image.height = int(png.height);
    // PNG rows run top first; flipping gives the Image's bottom-first order.
    image.pixels = flipRows(rows, image.width, image.height);
    return true;
}

// An opaque image is kept without its alpha channel, which reading gives back as 255.
bool writeGolden(const std::string& path, const Image& image) {
    std::vector<uint8_t> rows = flipRows(image.pixels, image.width, image.height);
    bool opaque = true;
    // Alpha is every fourth byte from index 3; one value below 255 keeps all four channels.
    for (size_t i = 3; i < rows.size() && opaque; i += 4) opaque = rows[i] == 255;
    if (!opaque) return writePNG(path, image.width, image.height, 4, rows);
    size_t kept = 0;
    // Compacts in place, skipping each index with i % 4 == 3, so two pixels' 8 bytes become 6.
    for (size_t i = 0; i < rows.size(); ++i)
        if (i % 4 != 3) rows[kept++] = rows[i];
    rows.resize(kept);
    return writePNG(path, image.width, image.height, 3, rows);
}

} // namespace

void expectMatchesGolden(const Image& image, const std::string& name, int tolerance, int allowedOver) {
    const std::string golden = std::string(LUMTAR_GOLDEN_DIR) + "/" + name + ".png";
    // Only a value beginning with '1' counts; the golden image is then written and nothing is
    // compared.
    if (const char* update = std::getenv("LUMTAR_UPDATE_GOLDEN"); update && *update == '1') {
        EXPECT_TRUE(writeGolden(golden, image)) << "could not write " << golden;
        return;
    }
    Image expected;
    int differing = 0, largest = 0;
    const bool read = readGolden(golden, expected);
    // A missing file or a size mismatch skips the comparison and goes on to the failure report.
    if (read && expected.width == image.width && expected.height == image.height) {
        // A pixel's difference is its worst channel: 10, 20, 30, 255 against 12, 20, 27, 255 gives
        // 3, counted only when above the tolerance.
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            int worst = 0;
            for (size_t c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int(image.pixels[i + c]) - int(expected.pixels[i + c])));
            differing += worst > tolerance;
            largest = std::max(largest, worst);
        }
        // Up to allowedOver pixels may exceed the tolerance; a pass returns before anything is
        // written.
        if (differing <= allowedOver) return;
    }
    // The relative name resolves against the working folder; the absolute form goes into the
    // message.
    const std::string actual = std::filesystem::absolute(name + ".actual.png").string();
    // The drawing is written with alpha, flipped into PNG's top-first rows.
    writePNG(actual, image.width, image.height, 4, flipRows(image.pixels, image.width, image.height));
    if (!read)
        ADD_FAILURE() << "no golden image " << golden << "; what was drawn is in " << actual;
    else if (expected.width != image.width || expected.height != image.height)
        ADD_FAILURE() << "the golden image " << golden << " is " << expected.width << " x " << expected.height
                      << ", the drawing " << image.width << " x " << image.height << "; see " << actual;
    else
        ADD_FAILURE() << differing << " pixels differ from " << golden << " by more than " << tolerance
                      << " (at most " << largest << "; " << allowedOver << " may); what was drawn is in "
                      << actual;
}

} // namespace lumtar::test
