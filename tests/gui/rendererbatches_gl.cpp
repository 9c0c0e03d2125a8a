// The GUI renderer's drawing side on a real context: which primitives share a batch (read from
// the GL batches of the frame and the draw calls made), the 16-bit index limit, text placement,
// and the pixels that fills, clips, nine-slices, gradients, lines and turned images land on.
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/skin.h"

#include "support/capture.h"
#include "support/fixedfont.h"
#include "support/glcontext.h"
#include "support/guicanvas.h"
#include "support/guitree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <numbers>
#include <string>
#include <vector>

using namespace lumtar;
using gui::Rect;
using gui::Renderer;
using test::GuiCanvas;
using test::Legend;

namespace {

using test::Blue;
using test::Green;
using test::Red;
using test::White;

std::vector<uint8_t> solid(int width, int height, int channels, uint8_t value) {
    return std::vector<uint8_t>(size_t(width) * height * channels, value);
}

struct RendererDrawing : ::testing::Test {
    static constexpr int Size = 64;

    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        draws.emplace(); // counts the renderer's draws from here on
        renderer = std::make_unique<Renderer>();
        font = test::makeFixedFont(16, 8, 16, true);
        // An image with a texture of its own: three channels never go into the page.
        own = renderer->addImage("own", 2, 2, 3, solid(2, 2, 3, 255).data());
    }

    void begin(Point gui = {Size, Size}, Point viewport = {Size, Size}) { renderer->begin(gui, viewport); }

    // The frame's draws: "texture indices [w line width] [@ clip]", the clip shown where it
    // changes, joined by " | ".
    std::string batches() const {
        std::string text;
        for (const Renderer::GLBatch& batch : renderer->getGLBatches()) {
            if (!batch.indexCount) continue;
            if (!text.empty()) text += " | ";
            text += batch.texture == renderer->getImageTexture(0)     ? "atlas"
                    : batch.texture == renderer->getImageTexture(own) ? "own"
                    : batch.texture == font->getTexture()             ? "font"
                                                                      : "other";
            text += " " + std::to_string(batch.indexCount);
            if (batch.lineWidth != 0) text += " w" + std::to_string(int(batch.lineWidth));
            const Rect& c = batch.clip;
            if (c.width != 0)
                text += " @" + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                        std::to_string(c.width) + "," + std::to_string(c.height);
        }
        return text;
    }

    std::optional<test::DrawCounter> draws;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<gui::Font> font;
    int own = -1;
};

} // namespace

// Which primitives share a batch. Clips pushed over a whole-GUI clip stand for a widget tree,
// whose root widget clips to the whole GUI first.
TEST_F(RendererDrawing, Batching) {
    gui::IconList icons;
    icons.setImage(own);
    icons.addIcon("dot", {0, 0, 1, 1});
    const Point line1[2] = {{2, 5}, {20, 5}}, line2[2] = {{2, 15}, {20, 15}}, line3[2] = {{2, 25}, {20, 25}};
    const Point square[4] = {{30, 30}, {40, 30}, {40, 40}, {30, 40}};

    const struct {
        const char* name;
        std::function<void(Renderer&)> draw;
        std::string expected;
    } cases[] = {
        {"A, B, then A' under B: A' goes after B",
         [&](Renderer& r) {
             r.drawRect({0, 0, 10, 10}, Red);
             r.drawImage(own, {20, 0, 10, 10}, 0, White, 1);
             r.drawRect({25, 5, 10, 10}, Red);
         },
         "atlas 6 @0,0,64,64 | own 6 | atlas 6"},
        {"A, B, then A' apart from B: A' joins A",
         [&](Renderer& r) {
             r.drawRect({0, 0, 10, 10}, Red);
             r.drawImage(own, {20, 0, 10, 10}, 0, White, 1);
             r.drawRect({40, 5, 10, 10}, Red);
         },
         "atlas 12 @0,0,64,64 | own 6"},
        {"a child inside its parent shares its batch",
         [&](Renderer& r) {
             r.pushClipRect({0, 0, 64, 64});
             r.drawRect({0, 0, 40, 40}, Green);
             r.pushClipRect({0, 0, 40, 40});
             r.drawRect({5, 5, 10, 10}, Red);
             r.pushClipRect({20, 20, 10, 10});
             r.drawRect({22, 22, 4, 4}, Red);
         },
         "atlas 18 @0,0,64,64"},
        {"a child its own clip cuts takes that clip",
         [&](Renderer& r) {
             r.pushClipRect({0, 0, 64, 64});
             r.drawRect({0, 0, 40, 40}, Green);
             r.pushClipRect({0, 0, 40, 40});
             r.pushClipRect({30, 30, 5, 5});
             r.drawRect({32, 32, 10, 10}, Red);
         },
         "atlas 6 @0,0,64,64 | atlas 6 @30,30,5,5"},
        {"siblings in clips of their own share one batch",
         [&](Renderer& r) {
             r.pushClipRect({0, 0, 64, 64});
             r.drawRect({50, 50, 5, 5}, Green);
             r.pushClipRect({0, 0, 20, 20});
             r.drawRect({2, 2, 5, 5}, Red);
             r.popClipRect();
             r.pushClipRect({30, 0, 20, 20});
             r.drawRect({32, 2, 5, 5}, Red);
         },
         "atlas 18 @0,0,64,64"},
        {"the first primitive of a frame keeps the clip it is drawn in",
         [&](Renderer& r) {
             r.pushClipRect({0, 0, 64, 64});
             r.pushClipRect({0, 0, 20, 20});
             r.drawRect({2, 2, 5, 5}, Red);
             r.popClipRect();
             r.pushClipRect({30, 0, 20, 20});
             r.drawRect({32, 2, 5, 5}, Red);
         },
         "atlas 6 @0,0,20,20 | atlas 6 @0,0,64,64"},
        {"nor does a clip below the first pushed serve",
         [&](Renderer& r) {
             r.pushClipRect({0, 0, 20, 20});
             r.drawRect({2, 2, 5, 5}, Red);
             r.popClipRect();
             r.pushClipRect({30, 0, 20, 20});
             r.drawRect({32, 2, 5, 5}, Red);
         },
         "atlas 6 @0,0,20,20 | atlas 6 @30,0,20,20"},
        {"a batch takes the current clip when that cuts none of it",
         [&](Renderer& r) {
             r.pushClipRect({0, 0, 64, 64});
             r.drawRect({31, 31, 2, 2}, Red);
             r.pushClipRect({30, 30, 10, 10});
             r.drawRect({35, 35, 10, 10}, Red);
         },
         "atlas 12 @30,30,10,10"},
        {"a batch whose clip cut a primitive keeps its clip",
         [&](Renderer& r) {
             r.pushClipRect({0, 0, 30, 30});
             r.drawRect({15, 15, 30, 30}, Red);
             r.popClipRect();
             r.pushClipRect({15, 15, 30, 30});
             r.drawRect({10, 20, 10, 5}, Red);
         },
         "atlas 6 @0,0,30,30 | atlas 6 @15,15,30,30"},
        {"lines: a strip per width, joined within one",
         [&](Renderer& r) {
             r.drawLines(2, line1, 1, {}, Red);
             r.drawLines(2, line2, 2, {}, Red);
             r.drawLines(2, line3, 1, {}, Red);
         },
         "atlas 6 w1 @0,0,64,64 | atlas 2 w2"},
        {"text keeps its own texture",
         [&](Renderer& r) {
             r.drawRect({0, 0, 10, 10}, Red);
             r.drawText({20, 0}, "ab", 0, font.get(), 16, White);
             r.drawRect({40, 0, 10, 10}, Red);
         },
         "atlas 12 @0,0,64,64 | font 12"},
        {"a fill over text goes after it",
         [&](Renderer& r) {
             r.drawRect({0, 0, 10, 10}, Red);
             r.drawText({20, 0}, "ab", 0, font.get(), 16, White);
             r.drawRect({22, 2, 4, 4}, Red);
         },
         "atlas 6 @0,0,64,64 | font 12 | atlas 6"},
        {"polygons and fills share the page",
         [&](Renderer& r) {
             r.drawPolygon(4, square, {}, Red);
             r.drawRect({0, 0, 5, 5}, Red);
         },
         "atlas 12 @0,0,64,64"},
        {"icons come from their list's image",
         [&](Renderer& r) {
             r.drawIcon(&icons, 0, {0, 0, 8, 8}, 0, White);
             r.drawIcon(&icons, 1, {10, 0, 8, 8}, 0, White);
             r.drawIcon(&icons, -1, {10, 0, 8, 8}, 0, White);
             r.drawIcon(nullptr, 0, {10, 0, 8, 8}, 0, White);
         },
         "own 6 @0,0,64,64"},
        {"a gradient draws from an invisible first colour",
         [&](Renderer& r) {
             r.drawGradient(0, {0, 0, 8, 8}, 0x00000000, White, true);
         },
         "atlas 6 @0,0,64,64"},
        {"clipped away, invisible, or no image: nothing",
         [&](Renderer& r) {
             r.pushClipRect({0, 0, 10, 10});
             r.drawRect({20, 20, 5, 5}, Red);
             r.popClipRect();
             r.drawRect({0, 0, 5, 5}, 0x00FFFFFF);
             r.drawImage(-1, {0, 0, 5, 5}, 0, White, 1);
             r.drawImage(99, {0, 0, 5, 5}, 0, White, 1);
             r.drawImage(0x10000 | renderer->getImageTexture(own), {0, 0, 5, 5}, 0, White, 1);
             r.drawSkin(nullptr, {0, 0, 5, 5}, White, 0, "text");
         },
         ""},
        {"a polygon of 2 points, lines of none or without width: nothing",
         [&](Renderer& r) {
             r.drawPolygon(2, square, {}, Red);
             r.drawLines(0, line1, 1, {}, Red);
             r.drawLines(2, line1, 0, {}, Red);
         },
         ""},
    };
    GuiCanvas canvas(Size, Size);
    for (const auto& c : cases) {
        begin();
        c.draw(*renderer);
        renderer->render();
        EXPECT_EQ(batches(), c.expected) << c.name;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A batch stops taking primitives once it holds more than 65500 vertices.
TEST_F(RendererDrawing, BatchesStopBeforeTheirIndicesRunOut) {
    GuiCanvas canvas(Size, Size);
    begin();
    for (int i = 0; i < 16377; ++i) renderer->drawRect({1, 1, 4, 4}, Red);
    renderer->render();
    EXPECT_EQ(batches(), "atlas 98256 @0,0,64,64 | atlas 6");
    EXPECT_EQ(draws->count(), 2);
}

// One text longer than a batch can index goes on in a second batch instead of wrapping its
// 16-bit indices back to the first vertices.
TEST_F(RendererDrawing, LongTextNeverWrapsItsIndices) {
    std::string text;
    for (int line = 0; line < 9; ++line) text += std::string(2000, 'x') + "\n"; // 18000 glyphs
    GuiCanvas canvas(Size, Size);
    begin({20000, 20000});
    const Point end = renderer->drawText({0, 0}, text.c_str(), 0, font.get(), 16, White);
    EXPECT_EQ(end, Point(0, 9 * 16));
    renderer->render();
    EXPECT_EQ(batches(), "font 98304 @0,0,20000,20000 | font 9696"); // 16384 glyphs, then 1616
    for (const Renderer::GLBatch& batch : renderer->getGLBatches()) {
        if (!batch.indexCount) continue;
        GLint bytes = 0;
        glBindBuffer(GL_ARRAY_BUFFER, batch.vertexBuffer);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
        EXPECT_LE(size_t(bytes) / sizeof(Renderer::Vertex), Renderer::IndexRange);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Pen positions: x after the last glyph, y the top of its line. The fixed font's glyphs are 8 x 16.
TEST_F(RendererDrawing, TextPenPositions) {
    gui::Skin skin;
    skin.font = font.get();
    skin.fontSize = 16;
    skin.setState(0, Rect(), 0, 0, 0, 0, White, White, Point(3, 2));

    GuiCanvas canvas(Size, Size);
    begin();
    EXPECT_EQ(renderer->drawText({10, 5}, "ab", 0, font.get(), 16, White), Point(26, 5));
    EXPECT_EQ(renderer->drawText({10, 5}, "abc", 2, font.get(), 16, White), Point(26, 5));
    EXPECT_EQ(renderer->drawText({10, 5}, "ab\ncde", 0, font.get(), 16, White), Point(34, 21));
    EXPECT_EQ(renderer->drawText({10, 5}, "\n\n", 0, font.get(), 16, White), Point(10, 37));   // 2 lines down
    EXPECT_EQ(renderer->drawText({10, 5}, "ab", 0, font.get(), 32, White), Point(42, 5));      // scaled
    EXPECT_EQ(renderer->drawText({10, 5}, "ab", 0, font.get(), 16, 0x00FFFFFF), Point(10, 5)); // invisible
    EXPECT_EQ(renderer->drawText({100, 5}, "ab", 0, font.get(), 16, White), Point(116, 5));    // clipped away
    // A text running below the clip stops at the first line that starts under it.
    EXPECT_EQ(renderer->drawText({0, 40}, "a\nb\nc\nd", 0, font.get(), 16, White), Point(0, 72));
    // With the skin: the offset moves the text and is taken off the pen again.
    EXPECT_EQ(renderer->drawSkinText({10, 5}, "ab", 0, &skin, 0), Point(26, 5));

    // In a rect the text is placed, moved by the offset, and drawn by drawSkinText, which moves
    // it once more and takes one offset off the pen: the glyphs start at twice the offset.

    const struct {
        const char* name;
        int align;
        Point expected; // the pen after "ab" (16 x 16) in the rect (0, 0, 40, 30), offset (3, 2)
    } cases[] = {
        {"left top", gui::Skin::AlignLeft | gui::Skin::AlignTop, {19, 2}},
        {"right", gui::Skin::AlignRight | gui::Skin::AlignTop, {43, 2}},
        {"centre", gui::Skin::AlignCentre | gui::Skin::AlignTop, {31, 2}},
        {"bottom", gui::Skin::AlignLeft | gui::Skin::AlignBottom, {19, 16}},
        {"middle", gui::Skin::AlignLeft | gui::Skin::AlignMiddle, {19, 9}},
        {"centre middle", gui::Skin::AlignCentre | gui::Skin::AlignMiddle, {31, 9}},
    };
    for (const auto& c : cases) {
        skin.align = c.align;
        EXPECT_EQ(renderer->drawTextInRect({0, 0, 40, 30}, "ab", 0, &skin, 0), c.expected) << c.name;
    }
    renderer->render();
}

// Fills land on exact pixels, also when the GUI is scaled up to a larger viewport, and clip
// rectangles become exact scissor boxes.
TEST_F(RendererDrawing, FillsAndScissorBoxesLandOnExactPixels) {
    {
        GuiCanvas canvas(16, 8);
        begin({16, 8}, {16, 8});
        renderer->drawRect({1, 1, 3, 2}, Red);
        renderer->pushClipRect({6, 2, 4, 3});
        renderer->drawRect({0, 0, 16, 8}, Green);
        renderer->popClipRect();
        renderer->drawRect({12, 5, 2, 2}, 0x00FFFFFF); // invisible
        renderer->render();
        EXPECT_PICTURE(canvas, Rect(0, 0, 16, 8), test::primaries,
                       "................\n"
                       ".RRR............\n"
                       ".RRR..GGGG......\n"
                       "......GGGG......\n"
                       "......GGGG......\n"
                       "................\n"
                       "................\n"
                       "................\n");
    }
    {
        // The same GUI shown twice as large.
        GuiCanvas canvas(32, 16);
        begin({16, 8}, {32, 16});
        renderer->pushClipRect({2, 1, 3, 2});
        renderer->drawRect({0, 0, 16, 8}, Blue);
        renderer->popClipRect();
        renderer->render();
        EXPECT_PICTURE(canvas, Rect(0, 0, 12, 7), test::primaries,
                       "............\n"
                       "............\n"
                       "....BBBBBB..\n"
                       "....BBBBBB..\n"
                       "....BBBBBB..\n"
                       "....BBBBBB..\n"
                       "............\n");
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A batch that took over a later clip would show what its own clip had cut off.
TEST_F(RendererDrawing, WhatAClipCutStaysCut) {
    GuiCanvas canvas(Size, Size);
    begin();
    renderer->pushClipRect({0, 0, 30, 30});
    renderer->drawRect({15, 15, 30, 30}, Red); // shows 15..29 only
    renderer->popClipRect();
    renderer->pushClipRect({15, 15, 30, 30});
    renderer->drawRect({10, 20, 10, 5}, Red); // shows 15..19
    renderer->popClipRect();
    renderer->render();
    EXPECT_PICTURE(canvas, Rect(12, 14, 22, 3), test::primaries,
                   "......................\n"
                   "...RRRRRRRRRRRRRRR....\n"
                   "...RRRRRRRRRRRRRRR....\n");
    EXPECT_EQ(canvas.pixel(40, 40), GuiCanvas::Background);
}

// Borders keep their size and land on exact pixels; the centre stretches.
TEST_F(RendererDrawing, NineSliceBorders) {
    // 6 x 6: a one-pixel green frame around a red 4 x 4 centre.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool frame = x == 0 || y == 0 || x == 5 || y == 5;
            pixels.insert(pixels.end(), {uint8_t(frame ? 0 : 255), uint8_t(frame ? 255 : 0), 0, 255});
        }
    const int image = renderer->addImage("frame", 6, 6, 4, pixels.data());
    gui::Skin skin;
    skin.image = image;
    skin.setState(0, Rect(0, 0, 6, 6), 1, 1, 1, 1, White, White, Point());

    GuiCanvas canvas(24, 12);
    begin({24, 12}, {24, 12});
    renderer->drawSkin(&skin, {2, 1, 14, 9}, White, 0, nullptr);
    renderer->drawSkin(&skin, {18, 2, 1, 4}, White, 0, nullptr); // narrower than its borders
    renderer->drawSkin(&skin, {20, 2, 0, 4}, White, 0, nullptr); // no width: nothing
    renderer->render();
    // The centre's first and last columns and rows blend with the frame; the rest is exact.
    const Legend legend{{Red, 'R'}, {Green, 'G'}};
    const std::string expected = "........................\n"
                                 "..GGGGGGGGGGGGGG........\n"
                                 "..G????????????G..G.....\n"
                                 "..G?RRRRRRRRRR?G..G.....\n"
                                 "..G?RRRRRRRRRR?G..G.....\n"
                                 "..G?RRRRRRRRRR?G..G.....\n"
                                 "..G?RRRRRRRRRR?G........\n"
                                 "..G?RRRRRRRRRR?G........\n"
                                 "..G????????????G........\n"
                                 "..GGGGGGGGGGGGGG........\n"
                                 "........................\n"
                                 "........................\n";
    EXPECT_PICTURE(canvas, Rect(0, 0, 24, 12), legend, expected);
}

// A vertical gradient shades from the first colour at the top to the second at the bottom, as the
// vertex colours interpolate at the pixel centres (within one step).
TEST_F(RendererDrawing, VerticalGradient) {
    GuiCanvas canvas(8, 16);
    begin({8, 16}, {8, 16});
    renderer->drawGradient(0, {0, 0, 8, 16}, 0xFF000000, 0xFF00FF00, true);
    renderer->drawGradient(0, {0, 0, 0, 0}, 0xFF000000, 0xFF00FF00, true);
    renderer->render();
    for (int y = 0; y < 16; ++y) {
        const double expected = 255.0 * (y + 0.5) / 16;
        const int green = int(canvas.pixel(4, y) >> 8 & 0xFF);
        EXPECT_NEAR(green, expected, 1.0) << "row " << y;
        EXPECT_EQ(canvas.pixel(0, y), canvas.pixel(7, y)) << "row " << y;
    }
}

// Two strips of one width are joined by invisible vertices: nothing is drawn between them.
TEST_F(RendererDrawing, LinesJoinInvisibly) {
    const Point first[2] = {{2, 4}, {30, 4}}, second[2] = {{2, 28}, {30, 28}};
    GuiCanvas canvas(32, 32);
    begin({32, 32}, {32, 32});
    renderer->drawLines(2, first, 1, {0, 0}, Red);
    renderer->drawLines(2, second, 1, {0, 0}, Red);
    renderer->render();
    EXPECT_EQ(draws->count(), 1);
    int onFirst = 0, onSecond = 0, elsewhere = 0;
    const std::vector<uint32_t> pixels = canvas.read();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (pixels[size_t(y) * 32 + size_t(x)] == GuiCanvas::Background) continue;
            (y >= 3 && y <= 4 ? onFirst : y >= 27 && y <= 28 ? onSecond : elsewhere)++;
        }
    EXPECT_GE(onFirst, 26);
    EXPECT_GE(onSecond, 26);
    EXPECT_EQ(elsewhere, 0);

    // A width past what the context draws is clamped, not refused.
    canvas.clear();
    begin({32, 32}, {32, 32});
    renderer->drawLines(2, first, 100000, {0, 0}, Red);
    renderer->render();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A line sets its own width: what GL holds behind the cache's back after GLState::forget() (here
// 6) does not widen a line of width 1.
TEST_F(RendererDrawing, ALineSetsItsWidthAfterTheCacheForgets) {
    const Point line[2] = {{2, 16}, {30, 16}};
    GuiCanvas canvas(32, 32);
    begin({32, 32}, {32, 32});
    renderer->drawLines(2, line, 1, {0, 0}, Red);
    glLineWidth(6);
    GLState::forget();
    renderer->render();
    const std::vector<uint32_t> pixels = canvas.read();
    int rows = 0;
    for (int y = 0; y < 32; ++y) {
        bool drawn = false;
        for (int x = 0; x < 32; ++x)
            drawn = drawn || pixels[size_t(y) * 32 + size_t(x)] != GuiCanvas::Background;
        rows += drawn;
    }
    EXPECT_EQ(rows, 1);
}

// Turning by a quarter about the centre puts the image's right half at the bottom.
TEST_F(RendererDrawing, TurnedImage) {
    const uint8_t pixels[8] = {255, 0, 0, 255, 0, 0, 255, 255}; // red, blue
    const int image = renderer->addImage("pair", 2, 1, 4, pixels);
    GuiCanvas canvas(32, 32);
    begin({32, 32}, {32, 32});
    renderer->drawImage(image, {4, 4, 24, 24}, float(std::numbers::pi / 2), White, 1);
    renderer->render();
    // Filtering blends the two texels across the image: the ends are nearly pure.
    const uint32_t top = canvas.pixel(16, 5), bottom = canvas.pixel(16, 26);
    EXPECT_GT(top >> 16 & 0xFF, 230u);
    EXPECT_LT(top & 0xFF, 25u);
    EXPECT_GT(bottom & 0xFF, 230u);
    EXPECT_LT(bottom >> 16 & 0xFF, 25u);
    EXPECT_EQ(canvas.pixel(2, 16), GuiCanvas::Background); // the turned square leaves its sides alone
    EXPECT_NE(canvas.pixel(5, 16), GuiCanvas::Background);
}

// A minimised window gives a GUI of no size: nothing is drawn and nothing divides by it.
TEST_F(RendererDrawing, NoGuiSizeDrawsNothing) {
    GuiCanvas canvas(Size, Size);
    test::CaptureStdout capture;
    for (Point gui : {Point(0, 0), Point(0, 64), Point(64, 0)}) {
        begin(gui, gui);
        renderer->drawRect({0, 0, 10, 10}, Red);
        renderer->pushClipRectUnbounded({0, 0, 10, 10}); // even a clip pushed past the GUI
        renderer->drawRect({0, 0, 10, 10}, Red);
        renderer->popClipRect();
        renderer->render();
        EXPECT_EQ(draws->count(), 0);
        EXPECT_EQ(renderer->getClipRect(), Rect()); // the frame is over
    }
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    begin({0, 0}, {0, 0});
    renderer->pushClipRectUnbounded({0, 0, 10, 10});
    renderer->drawRect({0, 0, 10, 10}, Red);
    renderer->renderTransformed(identity, true, false);
    EXPECT_EQ(draws->count(), 0);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// GL errors left by others are reported before the frame, with the renderer's place.
TEST_F(RendererDrawing, ReportsPendingGLErrors) {
    GuiCanvas canvas(Size, Size);
    begin();
    renderer->drawRect({0, 0, 4, 4}, Red);
    glBindTexture(GL_TEXTURE_2D, 0xFFFFFF); // not a texture name: an error waits
    test::CaptureStdout capture;
    renderer->render();
    EXPECT_EQ(capture.text(), "OpenGL Error Invalid Operation: lumtar/src/gui/renderer:460\n");
    EXPECT_EQ(canvas.pixel(1, 1), Red);
}
