// The matrix operations that are not inline: the inverse, and projection to window coordinates
// and back.

#include "lumtar/math.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace lumtar {

// Gauss-Jordan elimination on the rows [row r of m | row r of the identity]. Rows are not moved:
// pivot[c] remembers which row became the pivot for column c, chosen among the unused rows by the
// largest magnitude (the first of equals). The row operations run four lanes at a time; each lane
// computes exactly what the scalar form would.
bool invertMatrix(const Matrix& m, Matrix& out) {
    alignas(16) float rows[4][8];
#if defined(__SSE__)
    {
        __m128 c0 = _mm_loadu_ps(m.m), c1 = _mm_loadu_ps(m.m + 4);
        __m128 c2 = _mm_loadu_ps(m.m + 8), c3 = _mm_loadu_ps(m.m + 12);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        _mm_store_ps(rows[0], c0);
        _mm_store_ps(rows[1], c1);
        _mm_store_ps(rows[2], c2);
        _mm_store_ps(rows[3], c3);
        for (int r = 0; r < 4; ++r) _mm_store_ps(rows[r] + 4, _mm_setzero_ps());
        for (int r = 0; r < 4; ++r) rows[r][4 + r] = 1;
    }
#else
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = m.m[4 * c + r];
            rows[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    }
#endif
    // row -= f x p over all eight columns.
    auto subtractScaled = [](float* row, float f, const float* p) {
#if defined(__SSE__)
        __m128 scale = _mm_set1_ps(f);
        _mm_store_ps(row, _mm_sub_ps(_mm_load_ps(row), _mm_mul_ps(scale, _mm_load_ps(p))));
        _mm_store_ps(row + 4, _mm_sub_ps(_mm_load_ps(row + 4), _mm_mul_ps(scale, _mm_load_ps(p + 4))));
#else
        for (int k = 0; k < 8; ++k) row[k] -= f * p[k];
#endif
    };

    int pivot[4];
    bool used[4] = {false, false, false, false};
    for (int c = 0; c < 4; ++c) {
        int best = -1;
        for (int r = 0; r < 4; ++r) {
            if (!used[r] && (best < 0 || std::fabs(rows[r][c]) > std::fabs(rows[best][c]))) best = r;
        }
        if (rows[best][c] == 0) return false;
        used[best] = true;
        pivot[c] = best;
        const float* p = rows[best];
        for (int r = 0; r < 4; ++r) {
            if (!used[r]) subtractScaled(rows[r], rows[r][c] / p[c], p);
        }
    }
    for (int c = 3; c >= 0; --c) {
        float* p = rows[pivot[c]];
#if defined(__SSE__)
        __m128 d = _mm_set1_ps(p[c]);
        _mm_store_ps(p, _mm_div_ps(_mm_load_ps(p), d));
        _mm_store_ps(p + 4, _mm_div_ps(_mm_load_ps(p + 4), d));
#else
        float d = p[c];
        for (int k = 0; k < 8; ++k) p[k] /= d;
#endif
        for (int above = 0; above < c; ++above) {
            float* q = rows[pivot[above]];
            subtractScaled(q, q[c], p);
        }
    }
#if defined(__SSE__)
    __m128 r0 = _mm_load_ps(rows[pivot[0]] + 4), r1 = _mm_load_ps(rows[pivot[1]] + 4);
    __m128 r2 = _mm_load_ps(rows[pivot[2]] + 4), r3 = _mm_load_ps(rows[pivot[3]] + 4);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(out.m, r0);
    _mm_storeu_ps(out.m + 4, r1);
    _mm_storeu_ps(out.m + 8, r2);
    _mm_storeu_ps(out.m + 12, r3);
#else
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[4 * c + r] = rows[pivot[r]][4 + c];
#endif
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
