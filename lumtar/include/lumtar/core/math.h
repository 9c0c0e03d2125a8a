#pragma once
// The engine's small value types and the matrix operations everything else computes with.
//
// Conventions shared by every subsystem:
// - Matrix is 4x4, column-major: element 4 x column + row. Vectors are columns, transformed as
//   M x v; columns 0-2 are the images of the x, y and z axes, the translation is in 12-14. In a
//   product A x B, B is applied first.
// - Quaternion is stored scalar first (w, x, y, z) and multiplied as a Hamilton product.
// - Colour holds four floats from 0 to 1 and packs to 0xAARRGGBB.
// - A viewport is four ints: x, y, width, height.
//
// Sections: Point, vec2, vec3, vec4, Quaternion, Matrix, Colour, matrix operations.
// The product and matrix x vector are inline: they sit in every hot loop that transforms.

#include <cmath>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace lumtar {

// ---- Point: integer 2D point (window and widget coordinates, mouse positions, sizes) ----

struct Point {
    int32_t x = 0, y = 0;

    constexpr Point() = default;
    constexpr Point(int32_t x, int32_t y) : x(x), y(y) {}

    constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    constexpr Point& operator+=(Point o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Point& operator-=(Point o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const Point&) const = default;
};

// ---- vec2 ----

struct vec2 {
    float x = 0, y = 0;

    constexpr vec2() = default;
    constexpr vec2(float x, float y) : x(x), y(y) {}

    constexpr vec2 operator+(vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr vec2 operator-(vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr vec2 operator-() const { return {-x, -y}; }
    constexpr vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr vec2 operator*(vec2 o) const { return {x * o.x, y * o.y}; }
    constexpr vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr vec2& operator+=(vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr vec2& operator-=(vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const vec2&) const = default;
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};

constexpr vec2 operator*(float s, vec2 v) { return v * s; }
constexpr float dot(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }
inline float length(vec2 v) { return std::sqrt(dot(v, v)); }

// ---- vec3 ----

struct vec3 {
    float x = 0, y = 0, z = 0;

    constexpr vec3() = default;
    constexpr vec3(float x, float y, float z) : x(x), y(y), z(z) {}

    constexpr vec3 operator+(const vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr vec3 operator-(const vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr vec3 operator-() const { return {-x, -y, -z}; }
    constexpr vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr vec3 operator*(const vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr vec3& operator+=(const vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr vec3& operator-=(const vec3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const vec3&) const = default;
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};

constexpr vec3 operator*(float s, const vec3& v) { return v * s; }
constexpr float dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr vec3 cross(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const vec3& v) { return std::sqrt(dot(v, v)); }
// The vector scaled to unit length; the zero vector stays zero.
inline vec3 normalise(const vec3& v) {
    float len = length(v);
    return len > 0 ? v / len : v;
}

// ---- vec4 ----

struct vec4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr vec4() = default;
    constexpr vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    constexpr vec4(const vec3& v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}

    constexpr vec3 xyz() const { return {x, y, z}; }
    constexpr vec4 operator+(const vec4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr vec4 operator-(const vec4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr bool operator==(const vec4&) const = default;
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};

constexpr float dot(const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// ---- Quaternion: rotation, scalar part first; (1, 0, 0, 0) is no rotation ----

struct Quaternion {
    float w = 1, x = 0, y = 0, z = 0;

    constexpr Quaternion() = default;
    constexpr Quaternion(float w, float x, float y, float z) : w(w), x(x), y(y), z(z) {}

    // The rotation by angle (radians) about a unit axis.
    static Quaternion fromAxisAngle(const vec3& axis, float angle) {
        float s = std::sin(angle * 0.5f);
        return {std::cos(angle * 0.5f), axis.x * s, axis.y * s, axis.z * s};
    }

    // Hamilton product: the rotation o followed by this one.
    constexpr Quaternion operator*(const Quaternion& o) const {
        return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
                w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
    }
    constexpr Quaternion operator+(const Quaternion& o) const { return {w + o.w, x + o.x, y + o.y, z + o.z}; }
    constexpr Quaternion operator-(const Quaternion& o) const { return {w - o.w, x - o.x, y - o.y, z - o.z}; }
    constexpr Quaternion operator*(float s) const { return {w * s, x * s, y * s, z * s}; }
    constexpr Quaternion operator-() const { return {-w, -x, -y, -z}; }
    constexpr bool operator==(const Quaternion&) const = default;

    constexpr Quaternion conjugate() const { return {w, -x, -y, -z}; }
    constexpr vec3 vector() const { return {x, y, z}; }
};

constexpr float dot(const Quaternion& a, const Quaternion& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float length(const Quaternion& q) { return std::sqrt(dot(q, q)); }
// The quaternion scaled to unit length; a zero quaternion becomes the identity.
inline Quaternion normalise(const Quaternion& q) {
    float len = length(q);
    return len > 0 ? q * (1.0f / len) : Quaternion();
}

// Rotates v by a unit quaternion: v + 2w (u x v) + 2 u x (u x v), with u the vector part.
constexpr vec3 rotate(const Quaternion& q, const vec3& v) {
    vec3 u = q.vector();
    vec3 uv = cross(u, v);
    return v + uv * (2 * q.w) + cross(u, uv) * 2;
}

// Interpolates rotations by the plain spherical formula over all four components: no sign flip
// towards the shorter arc and no normalisation, linear weights when sin(theta) <= 0.001. Stored
// animations were authored against exactly this blend.
inline Quaternion slerp(const Quaternion& a, const Quaternion& b, float t) {
    float theta = std::acos(dot(a, b));
    float s = std::sin(theta);
    if (s > 0.001f) {
        return a * (std::sin((1 - t) * theta) / s) + b * (std::sin(t * theta) / s);
    }
    return a * (1 - t) + b * t;
}

// ---- Matrix: 4x4 float, column-major, identity when default-constructed ----

struct Matrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr Matrix() = default;
    // Sixteen values in element order (column by column).
    explicit Matrix(const float* values) {
        for (int i = 0; i < 16; ++i) m[i] = values[i];
    }

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    float* data() { return m; }
    const float* data() const { return m; }
    bool operator==(const Matrix& o) const {
        for (int i = 0; i < 16; ++i)
            if (m[i] != o.m[i]) return false;
        return true;
    }

    static Matrix translation(const vec3& t) {
        Matrix r;
        r.setTranslation(t);
        return r;
    }
    static Matrix scaling(const vec3& s) {
        Matrix r;
        r.m[0] = s.x;
        r.m[5] = s.y;
        r.m[10] = s.z;
        return r;
    }
    // The rotation of a quaternion. s = 2 / |q|^2, so a quaternion that is not of unit length
    // still gives a pure rotation.
    static Matrix rotation(const Quaternion& q) {
        float s = 2 / dot(q, q);
        float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        Matrix r;
        r.m[0] = 1 - s * (yy + zz);
        r.m[1] = s * (xy + wz);
        r.m[2] = s * (xz - wy);
        r.m[4] = s * (xy - wz);
        r.m[5] = 1 - s * (xx + zz);
        r.m[6] = s * (yz + wx);
        r.m[8] = s * (xz + wy);
        r.m[9] = s * (yz - wx);
        r.m[10] = 1 - s * (xx + yy);
        return r;
    }
    // Rotation with its columns 0-2 scaled by scale x, y, z and the position in 12-14 (the form
    // of a scene node's or a bone's local matrix).
    static Matrix fromTransform(const vec3& position, const Quaternion& orientation, const vec3& scale) {
        Matrix r = rotation(orientation);
        for (int i = 0; i < 3; ++i) {
            r.m[i] *= scale.x;
            r.m[4 + i] *= scale.y;
            r.m[8 + i] *= scale.z;
        }
        r.setTranslation(position);
        return r;
    }

    vec3 getTranslation() const { return {m[12], m[13], m[14]}; }
    void setTranslation(const vec3& t) {
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
    }
    Matrix transposed() const {
        Matrix r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) r.m[4 * c + row] = m[4 * row + c];
        return r;
    }

    // M x (p, 1), dropping w: a point transformed by an affine matrix. Summed in pairs like
    // transformVector, so both give the same bits.
    vec3 transformPoint(const vec3& p) const {
        return {(m[0] * p.x + m[4] * p.y) + (m[8] * p.z + m[12]),
                (m[1] * p.x + m[5] * p.y) + (m[9] * p.z + m[13]),
                (m[2] * p.x + m[6] * p.y) + (m[10] * p.z + m[14])};
    }
    // M x (v, 0): a direction, unaffected by the translation.
    vec3 transformDirection(const vec3& v) const {
        return {(m[0] * v.x + m[4] * v.y) + m[8] * v.z, (m[1] * v.x + m[5] * v.y) + m[9] * v.z,
                (m[2] * v.x + m[6] * v.y) + m[10] * v.z};
    }
};

// ---- Colour: channels from 0 to 1 ----

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Colour() = default;
    constexpr Colour(float r, float g, float b, float a = 1) : r(r), g(g), b(b), a(a) {}

    // From 0xAARRGGBB.
    static constexpr Colour fromPacked(uint32_t argb) {
        return {float((argb >> 16) & 0xff) / 255.0f, float((argb >> 8) & 0xff) / 255.0f,
                float(argb & 0xff) / 255.0f, float(argb >> 24) / 255.0f};
    }
    // 0xAARRGGBB, each channel x 255 truncated. Channels outside 0..1 are clamped first so that
    // one channel can never spill into its neighbour's byte.
    constexpr uint32_t packed() const {
        return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
    constexpr bool operator==(const Colour&) const = default;

private:
    static constexpr uint32_t channel(float v) {
        float scaled = v * 255.0f;
        if (!(scaled > 0)) return 0; // also NaN
        if (scaled >= 255.0f) return 255;
        return uint32_t(scaled);
    }
};

// ---- Matrix operations ----
// The matrix product sums a[4k + r] x b[4c + k] for k = 0..3 in order; matrix x vector sums its
// four terms in pairs, (x + y) + (z + w), a shorter chain for the hot transform loops. Results
// are the same bit for bit with and without SIMD.

// result = a x b. The result may be one of the operands.
inline void multiplyMatrices(const Matrix& a, const Matrix& b, Matrix& result) {
#if defined(__SSE__)
    __m128 a0 = _mm_loadu_ps(a.m), a1 = _mm_loadu_ps(a.m + 4);
    __m128 a2 = _mm_loadu_ps(a.m + 8), a3 = _mm_loadu_ps(a.m + 12);
    __m128 columns[4];
    for (int c = 0; c < 4; ++c) {
        __m128 bc = _mm_loadu_ps(b.m + 4 * c);
        __m128 sum = _mm_mul_ps(a0, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(0, 0, 0, 0)));
        sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(1, 1, 1, 1))));
        sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(2, 2, 2, 2))));
        columns[c] = _mm_add_ps(sum, _mm_mul_ps(a3, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(3, 3, 3, 3))));
    }
    // Every operand element is read before the first store, so result may alias a or b.
    for (int c = 0; c < 4; ++c) _mm_storeu_ps(result.m + 4 * c, columns[c]);
#else
    float out[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = a.m[r] * b.m[4 * c] + a.m[4 + r] * b.m[4 * c + 1] + a.m[8 + r] * b.m[4 * c + 2] +
                             a.m[12 + r] * b.m[4 * c + 3];
    for (int i = 0; i < 16; ++i) result.m[i] = out[i];
#endif
}

// m x v.
inline vec4 transformVector(const Matrix& m, const vec4& v) {
#if defined(__SSE__)
    __m128 x = _mm_loadu_ps(&v.x);
    __m128 xy = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m.m), _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 0, 0, 0))),
                           _mm_mul_ps(_mm_loadu_ps(m.m + 4), _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1))));
    __m128 zw = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m.m + 8), _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 2, 2))),
                           _mm_mul_ps(_mm_loadu_ps(m.m + 12), _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3))));
    __m128 sum = _mm_add_ps(xy, zw);
    vec4 r;
    _mm_storeu_ps(&r.x, sum);
    return r;
#else
    vec4 r;
    for (int i = 0; i < 4; ++i)
        r[i] = (m.m[i] * v.x + m.m[4 + i] * v.y) + (m.m[8 + i] * v.z + m.m[12 + i] * v.w);
    return r;
#endif
}

// The inverse into out (Gauss-Jordan with partial pivoting). A singular matrix returns false and
// leaves out as it was. out may be m.
bool invertMatrix(const Matrix& m, Matrix& out);
// Object point to window x, y and depth (0 at the near plane, 1 at the far). False, with the
// result untouched, when the point lies in the plane through the eye where clip w is 0.
bool project(float x, float y, float z, const Matrix& modelView, const Matrix& projection,
             const int32_t viewport[4], vec3& result);
// Window x, y and depth back to an object point. False, with the result untouched, when the
// combined matrix is singular, the viewport has no area, or the point lies at infinity.
bool unproject(float x, float y, float depth, const Matrix& modelView, const Matrix& projection,
               const int32_t viewport[4], vec3& result);

inline Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix r;
    multiplyMatrices(a, b, r);
    return r;
}
inline vec4 operator*(const Matrix& m, const vec4& v) { return transformVector(m, v); }

} // namespace lumtar
