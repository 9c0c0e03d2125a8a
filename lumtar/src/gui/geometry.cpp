// Rectangles and the 2x3 transform of the GUI.

#include "lumtar/gui/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gui {

// The overlap runs from the larger near edge to the smaller far edge, and the size is clamped at
// 0. For example, {0,0,10,10} and {5,5,10,10} give {5,5,5,5}, while {0,0,10,10} and {20,0,5,5}
// give left 20, right 10, so width 0.
Rect intersect(const Rect& a, const Rect& b) {
    const int32_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int32_t right = std::min(a.right(), b.right()), bottom = std::min(a.bottom(), b.bottom());
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

bool overlaps(const Rect& a, const Rect& b) { return !intersect(a, b).isEmpty(); }

bool contains(const Rect& outer, const Rect& inner) {
    // An empty inner rect counts as contained wherever it lies.
    return inner.isEmpty() || (inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
                               inner.bottom() <= outer.bottom());
}

Rect Transform::bounds(const Rect& rect) const {
    const float x0 = applyX(float(rect.x), float(rect.y)), y0 = applyY(float(rect.x), float(rect.y));
    const float x1 = applyX(float(rect.right()), float(rect.bottom()));
    const float y1 = applyY(float(rect.right()), float(rect.bottom()));
    if (!isRotated()) {
        const int32_t left = int32_t(std::floor(x0)), top = int32_t(std::floor(y0));
        return {left, top, int32_t(std::ceil(x1)) - left, int32_t(std::ceil(y1)) - top};
    }
    // With rotation, the corners are truncated and the box spans their difference plus one.
    const int32_t ax = int32_t(x0), ay = int32_t(y0), bx = int32_t(x1), by = int32_t(y1);
    return {std::min(ax, bx), std::min(ay, by), std::abs(bx - ax) + 1, std::abs(by - ay) + 1};
}

bool Transform::invert(Transform& inverse) const {
    const float determinant = m0 * m3 - m1 * m2;
    // With no inverse, the output parameter is left untouched.
    if (determinant == 0 || !std::isfinite(determinant)) return false;
    const float d = 1.0f / determinant;
    Transform result;
    result.m0 = m3 * d;
    result.m1 = -m1 * d;
    result.m2 = -m2 * d;
    result.m3 = m0 * d;
    // The inverse translation is the inverted linear part applied to the negated translation, so
    // m0 to m3 must already be set.
    result.tx = -(result.m0 * tx + result.m2 * ty);
    result.ty = -(result.m1 * tx + result.m3 * ty);
    inverse = result;
    return true;
}

bool Transform::toLocal(Point point, Point& local) const {
    Transform inverse;
    if (!invert(inverse)) return false;
    const float x = inverse.applyX(float(point.x), float(point.y));
    const float y = inverse.applyY(float(point.x), float(point.y));
    // Rounds to the nearest point: 2.5 becomes 3, and -0.5 becomes 0.
    local = {int32_t(std::floor(x + 0.5f)), int32_t(std::floor(y + 0.5f))};
    return true;
}

// Applies b first, then a: the linear parts multiply, and b's translation passes through a.
Transform operator*(const Transform& a, const Transform& b) {
    Transform result;
    result.m0 = a.m0 * b.m0 + a.m2 * b.m1;
    result.m1 = a.m1 * b.m0 + a.m3 * b.m1;
    result.m2 = a.m0 * b.m2 + a.m2 * b.m3;
    result.m3 = a.m1 * b.m2 + a.m3 * b.m3;
    result.tx = a.applyX(b.tx, b.ty);
    result.ty = a.applyY(b.tx, b.ty);
    return result;
}

} // namespace gui
