#pragma once
// The GUI's plane geometry: integer rectangles in pixels (widget bounds, clip rectangles) and the
// 2x3 affine transform that takes a widget's own coordinates to its root's. GUI coordinates have
// the origin at the top left with y growing downwards. A rectangle covers the pixels from x to
// x + width - 1; one without width or height covers none.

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
    constexpr int32_t right() const { return x + width; }
    constexpr int32_t bottom() const { return y + height; }
    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    constexpr bool operator==(const Rect&) const = default;
};

// The pixels both cover; an empty rectangle (size 0 on the axis that does not meet) when none.
Rect intersect(const Rect& a, const Rect& b);
// Whether the two share a pixel.
bool overlaps(const Rect& a, const Rect& b);
// Whether every pixel of inner lies in outer; always true for an empty inner.
bool contains(const Rect& outer, const Rect& inner);

// X = m0 x + m2 y + tx, Y = m1 x + m3 y + ty. The default is the identity with no translation.
struct Transform {
    float m0 = 1, m1 = 0, m2 = 0, m3 = 1;
    float tx = 0, ty = 0;

    // The point (x, y) in the target coordinates.
    float applyX(float x, float y) const { return m0 * x + m2 * y + tx; }
    float applyY(float x, float y) const { return m1 * x + m3 * y + ty; }
    bool isRotated() const { return m1 != 0 || m2 != 0; }

    // The pixels a rectangle covers in the target coordinates, from its corners (x, y) and
    // (x + width, y + height): without rotation the near edges rounded down and the far ones up;
    // rotated, the box holding both corners, truncated, as single pixels (size difference + 1).
    Rect bounds(const Rect& rect) const;
    // The transform back from the target coordinates; false, leaving inverse alone, when this one
    // collapses the plane.
    bool invert(Transform& inverse) const;
    // A point of the target coordinates in the source ones, each coordinate rounded to the
    // nearest integer (halves up); false when the transform cannot be inverted.
    bool toLocal(Point point, Point& local) const;

    bool operator==(const Transform&) const = default;
};

// a after b: (a * b) maps p to a(b(p)).
Transform operator*(const Transform& a, const Transform& b);

} // namespace gui
