#pragma once
// Helpers of the widgets that show a value along one axis (scroll bars, sliders, progress bars,
// scroll panes): the axis is an index, 0 horizontal (x, width) and 1 vertical (y, height).

#include "lumtar/gui/geometry.h"

#include <cstdint>

namespace gui {

// The coordinate or extent of a point along the axis.
inline int along(Point point, int axis) { return axis ? point.y : point.x; }
// The point with its coordinate along the axis replaced.
inline Point withAlong(Point point, int axis, int value) {
    return axis ? Point(point.x, value) : Point(value, point.y);
}

// Where a value lies in a range, 0 at min and 1 at max, also for a range that runs downwards; 0 for
// a range that has no extent, which would otherwise divide by zero.
inline double rangeFraction(double value, double min, double max) {
    return max != min ? (value - min) / (max - min) : 0.0;
}

// A computed pixel count truncated towards zero, saturated to the 32-bit range (NaN gives 0), so
// that no value or range makes the conversion undefined.
inline int32_t toPixels(double value) {
    if (!(value == value)) return 0;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    if (value <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(value);
}

// A 64-bit result in the 32-bit range.
inline int32_t saturate(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

} // namespace gui
