// The pictures of the game's gui file: one RGBA sheet "gui/icons.png" of 32 x 32 cells holding
// the five elements (earth, fire, wind, water in the first row, life first in the second), the
// star of a creature's rank, the pointer mark and the tick of a check box. content/gui.xml names
// the cells. Each picture is a few shapes in its cell's own coordinates (-1 to 1 across, y
// downwards) painted back to front and smoothed by 4 x 4 samples a pixel.

#include "content.h"

#include "lumtar/core/image.h"

#include <cmath>
#include <functional>
#include <vector>

namespace gencontent {

namespace {

constexpr int Cell = 32;
constexpr int Columns = 4, Rows = 2;
constexpr int Samples = 4; // a side

using Shape = std::function<bool(vec2 p)>;

struct Layer {
    Shape shape;
    uint32_t rgb;
};

Shape disc(vec2 centre, float radius) {
    return [=](vec2 p) { return lumtar::length(p - centre) <= radius; };
}

Shape ring(vec2 centre, float inner, float outer) {
    return [=](vec2 p) {
        const float d = lumtar::length(p - centre);
        return d >= inner && d <= outer;
    };
}

// A closed polygon by the even-odd rule, so star outlines work as well as convex ones.
Shape polygon(std::vector<vec2> corners) {
    return [corners = std::move(corners)](vec2 p) {
        bool inside = false;
        for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
            const vec2 a = corners[i], b = corners[j];
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        return inside;
    };
}

// A stroke of the given half width along a segment, with round ends.
Shape stroke(vec2 a, vec2 b, float halfWidth) {
    return [=](vec2 p) {
        const vec2 along = b - a;
        float t = lumtar::dot(p - a, along) / lumtar::dot(along, along);
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        return lumtar::length(p - (a + along * t)) <= halfWidth;
    };
}

Shape either(Shape a, Shape b) {
    return [=](vec2 p) { return a(p) || b(p); };
}

Shape both(Shape a, Shape b) {
    return [=](vec2 p) { return a(p) && b(p); };
}

// A drop: a disc with a point above it.
Shape drop(vec2 centre, float radius, float tipY) {
    const float side = radius * 0.96f;
    return either(disc(centre, radius), polygon({{centre.x - side, centre.y - radius * 0.3f},
                                                 {centre.x, tipY},
                                                 {centre.x + side, centre.y - radius * 0.3f}}));
}

// A star of five points, the first straight up.
Shape star(float outer, float inner) {
    std::vector<vec2> corners;
    for (int i = 0; i < 10; ++i) {
        const float angle = Pi * float(i) / 5.0f;
        const float r = i % 2 ? inner : outer;
        corners.push_back({r * std::sin(angle), -r * std::cos(angle)});
    }
    return polygon(std::move(corners));
}

// A leaf: an ellipse turned by 45 degrees, pointing to the top right.
Shape leaf(float length, float width) {
    return [=](vec2 p) {
        const float u = (p.x - p.y) * 0.70710678f, v = (p.x + p.y) * 0.70710678f;
        return (u * u) / (length * length) + (v * v) / (width * width) <= 1;
    };
}

std::vector<Layer> picture(int index) {
    switch (index) {
    case 0: // earth: a hill under a brown globe
        return {
            {disc({0, 0}, 0.92f), 0x3c2814},
            {disc({0, 0}, 0.8f), 0x9a6434},
            {both(disc({0, 0}, 0.8f), polygon({{-0.9f, 0.6f}, {-0.1f, -0.35f}, {0.9f, 0.6f}})), 0x5e8c2e},
            {both(disc({0, 0}, 0.8f), polygon({{0.05f, 0.6f}, {0.45f, -0.05f}, {0.9f, 0.6f}})), 0x476e22}};
    case 1: // fire: a flame with a yellow heart
        return {{drop({0, 0.3f}, 0.62f, -0.98f), 0xd2321e}, {drop({0, 0.42f}, 0.36f, -0.35f), 0xffc83c}};
    case 2: { // wind: three gusts, the outer two curling at their ends
        const float w = 0.09f;
        auto curl = [&](vec2 centre, float radius) {
            return both(ring(centre, radius - w, radius + w), [=](vec2 p) { return p.x >= centre.x; });
        };
        return {{either(either(stroke({-0.85f, -0.45f}, {0.35f, -0.45f}, w), curl({0.35f, -0.65f}, 0.2f)),
                        either(stroke({-0.55f, 0.05f}, {0.75f, 0.05f}, w),
                               either(stroke({-0.85f, 0.5f}, {0.15f, 0.5f}, w), curl({0.15f, 0.7f}, 0.2f)))),
                 0xd2f0ff}};
    }
    case 3: // water: a drop with a gleam
        return {{drop({0, 0.3f}, 0.62f, -0.98f), 0x1e6ed2}, {disc({-0.22f, 0.38f}, 0.14f), 0xc8e6ff}};
    case 4: // life: a leaf with its vein
        return {{leaf(0.95f, 0.5f), 0x32aa3c}, {stroke({-0.6f, 0.6f}, {0.5f, -0.5f}, 0.06f), 0x1a6e24}};
    case 5: // star
        return {{star(0.98f, 0.42f), 0xb48214}, {star(0.8f, 0.33f), 0xffd23c}};
    case 6: // the pointer mark: a white ring and dot with dark edges
        return {{ring({0, 0}, 0.42f, 0.86f), 0x141414},
                {ring({0, 0}, 0.52f, 0.76f), 0xffffff},
                {disc({0, 0}, 0.22f), 0x141414},
                {disc({0, 0}, 0.12f), 0xffffff}};
    default: // the tick
        return {{either(stroke({-0.62f, 0.02f}, {-0.18f, 0.5f}, 0.17f),
                        stroke({-0.18f, 0.5f}, {0.68f, -0.6f}, 0.17f)),
                 0xf0fff0}};
    }
}

} // namespace

void writeGuiImages(Pack& pack) {
    const int width = Cell * Columns, height = Cell * Rows;
    lumtar::Image sheet = lumtar::Image::create2D(4, width, height);
    uint8_t* pixels = sheet.levels[0].get();
    for (int index = 0; index < Columns * Rows; ++index) {
        const std::vector<Layer> layers = picture(index);
        const int left = index % Columns * Cell, top = index / Columns * Cell;
        for (int y = 0; y < Cell; ++y) {
            for (int x = 0; x < Cell; ++x) {
                float red = 0, green = 0, blue = 0;
                int covered = 0;
                for (int sy = 0; sy < Samples; ++sy) {
                    for (int sx = 0; sx < Samples; ++sx) {
                        const vec2 p{(float(x) + (float(sx) + 0.5f) / Samples) * 2 / Cell - 1,
                                     (float(y) + (float(sy) + 0.5f) / Samples) * 2 / Cell - 1};
                        const Layer* shown = nullptr;
                        for (const Layer& layer : layers)
                            if (layer.shape(p)) shown = &layer;
                        if (!shown) continue;
                        ++covered;
                        red += float(shown->rgb >> 16 & 0xFF);
                        green += float(shown->rgb >> 8 & 0xFF);
                        blue += float(shown->rgb & 0xFF);
                    }
                }
                uint8_t* out = pixels + (size_t(top + y) * size_t(width) + size_t(left + x)) * 4;
                if (covered == 0) continue;
                out[0] = uint8_t(std::lround(red / float(covered)));
                out[1] = uint8_t(std::lround(green / float(covered)));
                out[2] = uint8_t(std::lround(blue / float(covered)));
                out[3] = uint8_t(std::lround(255.0f * float(covered) / (Samples * Samples)));
            }
        }
    }
    pack.write("gui/icons.png", sheet);
}

} // namespace gencontent
