#pragma once
// The GUI's plane geometry: integer rectangles in pixels (widget bounds, clip rectangles) and the
// 2x3 affine transform that takes a widget's own coordinates to its root's. GUI coordinates have
// the origin at the top left with y growing downwards.

#include "lumtar/core/math.h"

#include <cstdint>

namespace gui {

using lumtar::Point;

struct Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;

    constexpr Rect() = default;
    constexpr Rect(int32_t x, int32_t y, int32_t width, int32_t height)
        : x(x), y(y), width(width), height(height) {}
    constexpr Rect(Point position, Point size)
        : x(position.x), y(position.y), width(size.x), height(size.y) {}

    constexpr Point position() const { return {x, y}; }
    constexpr Point size() const { return {width, height}; }
    constexpr bool operator==(const Rect&) const = default;
};

// X = m0 x + m2 y + tx, Y = m1 x + m3 y + ty. The default is the identity with no translation.
struct Transform {
    float m0 = 1, m1 = 0, m2 = 0, m3 = 1;
    float tx = 0, ty = 0;

    // The point (x, y) in the target coordinates.
    float applyX(float x, float y) const { return m0 * x + m2 * y + tx; }
    float applyY(float x, float y) const { return m1 * x + m3 * y + ty; }

    bool operator==(const Transform&) const = default;
};

} // namespace gui
