// The matrix operations that are not inline: product, matrix x vector, inverse, and projection to
// window coordinates and back. Products follow the summation order a[4k + r] x b[4c + k] for
// k = 0..3, so results are reproducible bit for bit across builds (no fused multiply-add).

#include "lumtar/math.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace lumtar {

void multiplyMatrices(const Matrix& a, const Matrix& b, Matrix& result) {
#if defined(__SSE__)
    __m128 a0 = _mm_loadu_ps(a.m), a1 = _mm_loadu_ps(a.m + 4);
    __m128 a2 = _mm_loadu_ps(a.m + 8), a3 = _mm_loadu_ps(a.m + 12);
    __m128 columns[4];
    for (int c = 0; c < 4; ++c) {
        const float* bc = b.m + 4 * c;
        __m128 sum = _mm_mul_ps(a0, _mm_set1_ps(bc[0]));
        sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_set1_ps(bc[1])));
        sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_set1_ps(bc[2])));
        columns[c] = _mm_add_ps(sum, _mm_mul_ps(a3, _mm_set1_ps(bc[3])));
    }
    // Every operand element is read before the first store, so result may alias a or b.
    for (int c = 0; c < 4; ++c) _mm_storeu_ps(result.m + 4 * c, columns[c]);
#else
    float out[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = a.m[r] * b.m[4 * c] + a.m[4 + r] * b.m[4 * c + 1] + a.m[8 + r] * b.m[4 * c + 2] +
                             a.m[12 + r] * b.m[4 * c + 3];
    std::memcpy(result.m, out, sizeof out);
#endif
}

vec4 transformVector(const Matrix& m, const vec4& v) {
#if defined(__SSE__)
    __m128 sum = _mm_mul_ps(_mm_loadu_ps(m.m), _mm_set1_ps(v.x));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(m.m + 4), _mm_set1_ps(v.y)));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(m.m + 8), _mm_set1_ps(v.z)));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(m.m + 12), _mm_set1_ps(v.w)));
    vec4 r;
    _mm_storeu_ps(&r.x, sum);
    return r;
#else
    vec4 r;
    for (int i = 0; i < 4; ++i) r[i] = m.m[i] * v.x + m.m[4 + i] * v.y + m.m[8 + i] * v.z + m.m[12 + i] * v.w;
    return r;
#endif
}

// Gauss-Jordan elimination on the rows [row r of m | row r of the identity]. Rows are not moved:
// pivot[c] remembers which row became the pivot for column c, chosen among the unused rows by the
// largest magnitude (the first of equals).
bool invertMatrix(const Matrix& m, Matrix& out) {
    float rows[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = m.m[4 * c + r];
            rows[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    }
    int pivot[4];
    bool used[4] = {false, false, false, false};
    for (int c = 0; c < 4; ++c) {
        int best = -1;
        for (int r = 0; r < 4; ++r) {
            if (!used[r] && (best < 0 || std::fabs(rows[r][c]) > std::fabs(rows[best][c]))) {
                best = r;
            }
        }
        if (rows[best][c] == 0) return false;
        used[best] = true;
        pivot[c] = best;
        const float* p = rows[best];
        for (int r = 0; r < 4; ++r) {
            if (used[r]) continue;
            float f = rows[r][c] / p[c];
            for (int k = 0; k < 8; ++k) rows[r][k] -= f * p[k];
        }
    }
    for (int c = 3; c >= 0; --c) {
        float* p = rows[pivot[c]];
        float d = p[c];
        for (int k = 0; k < 8; ++k) p[k] /= d;
        for (int above = 0; above < c; ++above) {
            float* q = rows[pivot[above]];
            float f = q[c];
            for (int k = 0; k < 8; ++k) q[k] -= f * p[k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[4 * c + r] = rows[pivot[r]][4 + c];
    return true;
}

bool project(float x, float y, float z, const Matrix& modelView, const Matrix& projection,
             const int32_t viewport[4], vec3& result) {
    vec4 eye = transformVector(modelView, vec4(x, y, z, 1));
    vec4 clip = transformVector(projection, eye);
    // The divisor is clip w, which a perspective projection makes -eye z, and an orthographic
    // one 1: both kinds of camera project correctly.
    if (clip.w == 0) return false;
    double nx = clip.x / clip.w, ny = clip.y / clip.w, nz = clip.z / clip.w;
    result.x = float(viewport[0] + viewport[2] * (nx * 0.5 + 0.5));
    result.y = float(viewport[1] + viewport[3] * (ny * 0.5 + 0.5));
    result.z = float((nz + 1) * 0.5);
    return true;
}

bool unproject(float x, float y, float depth, const Matrix& modelView, const Matrix& projection,
               const int32_t viewport[4], vec3& result) {
    // A minimised window has a 0 x 0 viewport: there is no point to give back.
    if (viewport[2] == 0 || viewport[3] == 0) return false;
    Matrix inverse;
    if (!invertMatrix(projection * modelView, inverse)) return false;
    vec4 in(float((x - viewport[0]) / double(viewport[2]) * 2 - 1),
            float((y - viewport[1]) / double(viewport[3]) * 2 - 1), depth * 2 - 1, 1);
    vec4 o = transformVector(inverse, in);
    if (o.w == 0) return false;
    float w = 1 / o.w;
    result = vec3(o.x * w, o.y * w, o.z * w);
    return true;
}

} // namespace lumtar
