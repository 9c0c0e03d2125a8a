#pragma once
// A frame buffer the GUI tests draw into, read back as 0xAARRGGBB pixels with the top row first
// (GUI rows), and shown as pictures in characters so that whole areas compare at once. A picture
// that differs writes the canvas as "<suite>.<test>.png" in the working directory.
//
//     GuiCanvas canvas(32, 32);
//     ... draw through a renderer ...
//     EXPECT_PICTURE(canvas, gui::Rect(0, 0, 4, 2), (Legend{{0xFFFF0000, 'R'}}), "RR..\n"
//                                                                              "RR..\n");

#include "lumtar/gui/geometry.h"
#include "lumtar/render/framebuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumtar::test {

// Characters for exact colours; Background is '.', every other colour '?'.
using Legend = std::map<uint32_t, char>;

// Opaque colours the GUI tests draw with, and their characters.
constexpr uint32_t Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF, White = 0xFFFFFFFF;
inline const Legend primaries{{Red, 'R'}, {Green, 'G'}, {Blue, 'B'}, {White, 'W'}};

class GuiCanvas {
public:
    static constexpr uint32_t Background = 0xFF000000;

    // An RGBA8 target of that size, bound (with its whole area as viewport) and cleared.
    GuiCanvas(int width, int height);
    // Binds the screen again.
    ~GuiCanvas();
    GuiCanvas(const GuiCanvas&) = delete;
    GuiCanvas& operator=(const GuiCanvas&) = delete;

    void clear(uint32_t colour = Background);
    // Every pixel, rows from the top.
    std::vector<uint32_t> read() const;
    uint32_t pixel(int x, int y) const { return read()[size_t(y) * size_t(width) + size_t(x)]; }
    // One character per pixel of the area, each row ended by '\n'.
    std::string picture(const gui::Rect& area, const Legend& legend) const;
    // Writes the canvas as a PNG in the working directory; its path.
    std::string save(const std::string& name) const;

    int getWidth() const { return width; }
    int getHeight() const { return height; }

private:
    int width, height;
    FrameBuffer target;
};

// Counts the GL draws made while it lives (the engine's glDrawElements is routed through it).
class DrawCounter {
public:
    DrawCounter();
    ~DrawCounter();
    DrawCounter(const DrawCounter&) = delete;
    DrawCounter& operator=(const DrawCounter&) = delete;
    int count() const;
};

// The area's picture equals the expected text; otherwise the canvas is saved for a look.
::testing::AssertionResult pictureMatches(const GuiCanvas& canvas, const gui::Rect& area,
                                          const Legend& legend, const std::string& expected);

} // namespace lumtar::test

#define EXPECT_PICTURE(canvas, area, legend, expected)                                                       \
    EXPECT_TRUE(::lumtar::test::pictureMatches(canvas, area, legend, expected))
