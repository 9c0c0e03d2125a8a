// Generated skin images: frame cells, the symbol sheet, and the renderer operations that register
// them and build the default skin.
//
// A frame is drawn as a mask first (outline marks, then a flood fill of the inside), and the mask
// is then painted once per state cell in that state's colours.
//
// Sections: mask, frames, symbols, renderer.

#include "lumtar/gui/skinimage.h"

#include "lumtar/gui/renderer.h"
#include "lumtar/gui/skin.h"

#include <algorithm>

namespace gui {

// ---- Mask ----------------------------------------------------------------------------------

namespace {

enum : uint8_t { Empty = 0, Outline = 1, Fill = 2 };

class Mask {
public:
    Mask(int width, int height) : width(width), height(height), cells(size_t(width) * height, Empty) {}

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint8_t at(int x, int y) const { return inside(x, y) ? cells[size_t(y) * width + x] : uint8_t(Empty); }
    void mark(int x, int y, uint8_t value = Outline) {
        if (inside(x, y)) cells[size_t(y) * width + x] = value;
    }

    // Marks every empty cell four-connected to (x, y) as value; the outline stops it. Works from
    // a heap stack, so any size of region is safe.
    void floodFill(int x, int y, uint8_t value) {
        if (at(x, y) != Empty || !inside(x, y)) return;
        std::vector<std::pair<int, int>> pending{{x, y}};
        mark(x, y, value);
        while (!pending.empty()) {
            const auto [px, py] = pending.back();
            pending.pop_back();
            const int neighbours[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
            for (const auto& [nx, ny] : neighbours) {
                if (!inside(nx, ny) || at(nx, ny) != Empty) continue;
                mark(nx, ny, value);
                pending.emplace_back(nx, ny);
            }
        }
    }

    int width, height;

private:
    std::vector<uint8_t> cells;
};

// A colour 0xAARRGGBB as the bytes R, G, B, A.
void putColour(uint8_t* pixel, uint32_t colour) {
    pixel[0] = uint8_t(colour >> 16);
    pixel[1] = uint8_t(colour >> 8);
    pixel[2] = uint8_t(colour);
    pixel[3] = uint8_t(colour >> 24);
}

// The steps of the midpoint circle of radius v, as used for round corners and the disc: x from 0
// and y from v with the decision value given; each step moves x on, then y when the decision says
// so, and hands the new (x, y) over while x < y held before the step.
template <typename Plot> void midpointArc(int v, int decision, Plot plot) {
    int x = 0, y = v, d = decision;
    while (x < y) {
        ++x;
        if (d < 1) {
            d += 2 * x + 1;
        } else {
            --y;
            d += 2 * (x - y) + 1;
        }
        plot(x, y);
    }
}

} // namespace

// ---- Frames --------------------------------------------------------------------------------

GeneratedImage generateFrameImage(const SkinImageDescriptor& descriptor) {
    const int kind = descriptor.kind;
    if (kind < SkinImageDescriptor::OneFrame || kind > SkinImageDescriptor::EightFrames) return {};
    const int r = std::clamp(descriptor.radius, 1, MaxSkinImageRadius);
    const int coreWidth = std::clamp(descriptor.core[0], 0, MaxSkinImageCore);
    const int coreHeight = std::clamp(descriptor.core[1], 0, MaxSkinImageCore);
    const int cellWidth = coreWidth + 2 * r, cellHeight = coreHeight + 2 * r;
    const int layers = std::max(1, std::min(descriptor.line[1], r));
    Mask mask(cellWidth, cellHeight);

    // Straight edges between the corner squares.
    for (int i = 0; i < layers; ++i) {
        for (int x = r; x < r + coreWidth; ++x) mask.mark(x, i), mask.mark(x, cellHeight - 1 - i);
        for (int y = r; y < r + coreHeight; ++y) mask.mark(i, y), mask.mark(cellWidth - 1 - i, y);
    }

    // Corners, drawn as the top-left one and mirrored into place.
    for (int corner = 0; corner < 4; ++corner) {
        const bool mirrorX = corner == 1 || corner == 3, mirrorY = corner >= 2;
        auto put = [&](int x, int y) {
            mask.mark(mirrorX ? cellWidth - 1 - x : x, mirrorY ? cellHeight - 1 - y : y);
        };
        switch (descriptor.corners[corner]) {
        case SkinImageDescriptor::Round:
            // Every layer keeps the outer radius' starting decision value; the arcs' ends on the
            // edges belong to the edges.
            for (int v = r; v > r - layers; --v)
                midpointArc(v, 1 - r, [&](int x, int y) { put(r - y, r - x), put(r - x, r - y); });
            break;
        case SkinImageDescriptor::Chamfer:
            for (int j = 0; j < layers; ++j)
                for (int v = r; v > j; --v) put(r + j - v, v);
            break;
        default: // square
            put(0, 0);
            for (int j = 1; j < r; ++j)
                for (int k = 0; k < layers; ++k) put(j, k), put(k, j);
            break;
        }
    }

    // Thick round corners leave single holes between their arcs: close them.
    if (layers > 1)
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x)
                if (mask.at(x, y) == Empty && mask.at(x - 1, y) == Outline && mask.at(x + 1, y) == Outline &&
                    mask.at(x, y - 1) == Outline && mask.at(x, y + 1) == Outline)
                    mask.mark(x, y);

    mask.floodFill(cellWidth / 2, cellHeight / 2, Fill);

    const int columns = kind == SkinImageDescriptor::OneFrame ? 1 : 2;
    const int rows = kind == SkinImageDescriptor::OneFrame     ? 1
                     : kind == SkinImageDescriptor::FourFrames ? 2
                                                               : 4;
    GeneratedImage image;
    image.width = columns * cellWidth;
    image.height = rows * cellHeight;
    image.pixels.assign(size_t(image.width) * image.height * 4, 0);
    for (int cell = 0; cell < columns * rows; ++cell) {
        const SkinImageDescriptor::Colours& colours = descriptor.colours[cell];
        const int left = (cell % 2) * cellWidth, top = (cell / 2) * cellHeight;
        for (int y = 0; y < cellHeight; ++y) {
            for (int x = 0; x < cellWidth; ++x) {
                const uint8_t value = mask.at(x, y);
                if (value == Empty) continue;
                uint8_t* pixel = &image.pixels[(size_t(top + y) * image.width + left + x) * 4];
                putColour(pixel, value == Outline ? colours.line : colours.fill);
            }
        }
    }
    return image;
}

// ---- Symbols -------------------------------------------------------------------------------

GeneratedImage generateSymbolImage(const SkinImageDescriptor& descriptor) {
    if (descriptor.radius < 4) return {};
    const int c = std::min(descriptor.radius, MaxSymbolCell);
    const int a = c / 2, g = (a - 1) / 2;
    GeneratedImage image;
    image.width = 3 * c;
    image.height = 2 * c;
    image.pixels.assign(size_t(image.width) * image.height * 4, 0);

    for (int symbol = 0; symbol < 6; ++symbol) {
        Mask cell(c, c);
        switch (symbol) {
        case 0: // triangles pointing up, down, left and right
        case 1:
        case 2:
        case 3:
            for (int j = 0; j <= a - 3; ++j) {
                const int line = symbol == 0 || symbol == 2 ? a - g + j : a + g - j;
                for (int k = a - j; k <= a + j; ++k) {
                    if (symbol < 2)
                        cell.mark(k, line);
                    else
                        cell.mark(line, k);
                }
            }
            break;
        case 4: { // a filled disc
            const int q = std::max(1, a - 3);
            auto plot = [&](int x, int y) {
                const int points[8][2] = {{x, y},  {y, x},  {-x, y},  {-y, x},
                                          {x, -y}, {y, -x}, {-x, -y}, {-y, -x}};
                for (const auto& [px, py] : points) cell.mark(a + px, a + py);
            };
            plot(0, q);
            midpointArc(q, 1 - q, plot);
            cell.floodFill(a, a, Outline);
            break;
        }
        default: { // a diagonal cross, each stroke thickened towards the centre row
            const int length = std::max(2, a - 3), thickness = std::max(1, c / 6);
            for (int t = 0; t <= length; ++t)
                for (int k = 0; k < thickness; ++k)
                    for (const int dx : {-1, 1})
                        for (const int dy : {-1, 1}) cell.mark(a + dx * t, a + dy * (t - k));
            break;
        }
        }
        const int left = (symbol % 3) * c, top = (symbol / 3) * c;
        for (int y = 0; y < c; ++y)
            for (int x = 0; x < c; ++x)
                if (cell.at(x, y) != Empty)
                    putColour(&image.pixels[(size_t(top + y) * image.width + left + x) * 4], 0xFFFFFFFF);
    }
    return image;
}

// ---- Renderer ------------------------------------------------------------------------------

namespace {

// Each of red, green and blue 40 up (255 from 216 on), alpha kept.
uint32_t lighter(uint32_t colour) {
    uint32_t result = colour & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t channel = (colour >> shift) & 0xFF;
        result |= (channel >= 216 ? 255 : channel + 40) << shift;
    }
    return result;
}

// Each of red, green and blue amount down, not below 0; alpha kept.
uint32_t darker(uint32_t colour, int amount) {
    uint32_t result = colour & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const int channel = int((colour >> shift) & 0xFF);
        result |= uint32_t(std::max(0, channel - amount)) << shift;
    }
    return result;
}

} // namespace

int Renderer::generateSkinImage(const char* name, const SkinImageDescriptor& descriptor) {
    const GeneratedImage image = descriptor.kind == SkinImageDescriptor::Symbols
                                     ? generateSymbolImage(descriptor)
                                     : generateFrameImage(descriptor);
    if (image.pixels.empty()) return -1;
    const int index = getImage(name);
    if (index >= 0) {
        updateImage(index, image.width, image.height, 4, image.pixels.data());
        return index;
    }
    return addImage(name, image.width, image.height, 4, image.pixels.data());
}

Skin* Renderer::createDefaultSkin(uint32_t lineColour, uint32_t fillColour) {
    SkinImageDescriptor descriptor;
    descriptor.kind = SkinImageDescriptor::FourFrames;
    descriptor.radius = 0;
    descriptor.line[1] = 1;
    descriptor.core[0] = descriptor.core[1] = 2;
    descriptor.colours[0] = {lineColour, fillColour};
    descriptor.colours[1] = {lighter(lineColour), fillColour};
    descriptor.colours[2] = {darker(lineColour, 30), darker(fillColour, 30)};
    descriptor.colours[3] = {darker(lineColour, 60), darker(fillColour, 30)};

    Skin* skin = new Skin(4);
    skin->image = generateSkinImage("default", descriptor);
    const Point cell = getImageSize(skin->image);
    const int width = cell.x / 2, height = cell.y / 2;
    for (int state = 0; state < 4; ++state)
        skin->setState(state, Rect((state % 2) * width, (state / 2) * height, width, height), 2, 2, 2, 2,
                       0xFFFFFFFF, 0xFFFFFFFF, Point(0, 0));
    return skin;
}

} // namespace gui
