/*
 * Holds the base object's empty trigger hook and two rotation helpers. One turns the upper 3x3 of
 * a 4x4 column-major matrix into a quaternion stored as {w, x, y, z}. The other builds one from an
 * axis and an angle in radians.
 */
#include "lumtar/particles/particle.h"

#include <cmath>

namespace particle {

// The default trigger ignores its instance and particle.
void Object::trigger(Instance&, Particle&) {}

Quaternion rotationOf(const Matrix& m) {
    // Element 4 x column + row; r(row, column).
    auto r = [&](int row, int column) { return m[4 * column + row]; };
    float trace = r(0, 0) + r(1, 1) + r(2, 2);
    Quaternion q;
    // The branch takes whichever of the trace or a diagonal element is largest, so the square root
    // stays well above zero and dividing by it in k stays stable.
    if (trace > 0) {
        float w = std::sqrt(trace + 1.0f) * 0.5f;
        float k = 0.25f / w;
        q = {w, (r(2, 1) - r(1, 2)) * k, (r(0, 2) - r(2, 0)) * k, (r(1, 0) - r(0, 1)) * k};
    } else if (r(0, 0) >= r(1, 1) && r(0, 0) >= r(2, 2)) {
        float x = std::sqrt(1.0f + r(0, 0) - r(1, 1) - r(2, 2)) * 0.5f;
        float k = 0.25f / x;
        q = {(r(2, 1) - r(1, 2)) * k, x, (r(0, 1) + r(1, 0)) * k, (r(0, 2) + r(2, 0)) * k};
    } else if (r(1, 1) >= r(2, 2)) {
        float y = std::sqrt(1.0f + r(1, 1) - r(0, 0) - r(2, 2)) * 0.5f;
        float k = 0.25f / y;
        q = {(r(0, 2) - r(2, 0)) * k, (r(0, 1) + r(1, 0)) * k, y, (r(1, 2) + r(2, 1)) * k};
    } else {
        float z = std::sqrt(1.0f + r(2, 2) - r(0, 0) - r(1, 1)) * 0.5f;
        float k = 0.25f / z;
        q = {(r(1, 0) - r(0, 1)) * k, (r(0, 2) + r(2, 0)) * k, (r(1, 2) + r(2, 1)) * k, z};
    }
    return q;
}

Quaternion rotationAbout(const vec3& direction, float angle) {
    float s = std::sin(angle * 0.5f);
    // The axis is normalised first, so its length does not change the result.
    vec3 u = lumtar::normalise(direction) * s;
    return {std::cos(angle * 0.5f), u.x, u.y, u.z};
}

} // namespace particle
