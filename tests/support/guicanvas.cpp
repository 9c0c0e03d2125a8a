/*
 * Wraps an RGBA8 frame buffer for GUI tests: the constructor binds and clears it, and read() pulls
 * its pixels back with glReadPixels, turning them into 0xAARRGGBB with the top row first.
 * picture() and pixel() work on read()'s result, and save() writes it as a PNG; pictureMatches
 * joins picture and save for EXPECT_PICTURE. DrawCounter swaps the engine's glDrawElements pointer
 * for a counting function while it lives.
 */
#include "support/guicanvas.h"

#include "lumtar/core/gl.h"
#include "support/pngfile.h"

namespace lumtar::test {

GuiCanvas::GuiCanvas(int width, int height) : width(width), height(height), target(width, height) {
    target.addColour(Texture::RGBA8);
    target.bind();
    clear();
}

GuiCanvas::~GuiCanvas() {
    FrameBuffer::screen.bind();
    Texture colour = target.colour[0].texture;
    colour.destroy();
}

void GuiCanvas::clear(uint32_t colour) {
    // glClear honours the scissor test, so one left enabled by a GUI draw would clear only part of
    // the target.
    glDisable(GL_SCISSOR_TEST);
    target.clear(Colour::fromPacked(colour));
}

std::vector<uint32_t> GuiCanvas::read() const {
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    // With alignment 1 the rows come back unpadded, matching the width*4 byte stride the loop
    // below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // GL returns the bottom row first, so GUI row y comes from GL row height-1-y; on a
            // 32-high canvas, row 0 reads GL row 31.
            const uint8_t* p = &bytes[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
            // Bytes R,G,B,A become 0xAARRGGBB: opaque red, bytes FF 00 00 FF, gives 0xFFFF0000,
            // the Red constant.
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
        }
    }
    return pixels;
}

std::string GuiCanvas::picture(const gui::Rect& area, const Legend& legend) const {
    const std::vector<uint32_t> pixels = read();
    std::string text;
    for (int y = area.y; y < area.bottom(); ++y) {
        for (int x = area.x; x < area.right(); ++x) {
            // The area is not checked against the canvas, so it must lie inside it.
            const uint32_t colour = pixels[size_t(y) * size_t(width) + size_t(x)];
            const auto found = legend.find(colour);
            // The legend wins over Background, so a legend entry for 0xFF000000 replaces '.'; a
            // colour in neither gives '?'.
            text += found != legend.end() ? found->second : colour == Background ? '.' : '?';
        }
        text += '\n';
    }
    return text;
}

std::string GuiCanvas::save(const std::string& name) const {
    const std::vector<uint32_t> pixels = read();
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels.size() * 4);
    for (uint32_t p : pixels)
        bytes.insert(bytes.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    const std::string path = name + ".png";
    writePNG(path, width, height, 4, bytes);
    return path;
}

namespace {
PFNGLDRAWELEMENTSPROC driverDrawElements = nullptr;
int drawCalls = 0;
// Counts the call, then forwards it unchanged to the pointer saved by the constructor.
void APIENTRY countDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    ++drawCalls;
    driverDrawElements(mode, count, type, indices);
}
} // namespace

DrawCounter::DrawCounter() {
    // The pointer in place is saved before replacement, and the count restarts at zero for each
    // counter.
    driverDrawElements = glDrawElements;
    glDrawElements = countDrawElements;
    drawCalls = 0;
}

// Puts back the pointer that was in place when this counter was made.
DrawCounter::~DrawCounter() { glDrawElements = driverDrawElements; }

int DrawCounter::count() const { return drawCalls; }

::testing::AssertionResult pictureMatches(const GuiCanvas& canvas, const gui::Rect& area,
                                          const Legend& legend, const std::string& expected) {
    const std::string actual = canvas.picture(area, legend);
    if (actual == expected) return ::testing::AssertionSuccess();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Named "<suite>.<test>" from the running test, or "canvas" outside one; save adds ".png".
    const std::string path =
        canvas.save(test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("canvas"));
    return ::testing::AssertionFailure() << "picture differs (canvas written to " << path << ")\nexpected:\n"
                                         << expected << "actual:\n"
                                         << actual;
}

} // namespace lumtar::test
