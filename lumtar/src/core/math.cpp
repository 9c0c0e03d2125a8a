// The matrix operations that are not inline: the inverse, and projection to window coordinates
// and back.

#include "lumtar/core/math.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumtar {

// Gauss-Jordan elimination on the rows [row r of m | row r of the identity]. For each column the
// pivot is the unused row of largest magnitude (of equals, the one that came first in m); the
// pivot rows eliminate the column from the unused rows, then back substitution divides by the
// pivots and eliminates upwards. The inverse's rows are the right halves in pivot order.
#if defined(__SSE2__)

namespace {

// The rows live in registers: left[p] and right[p] are the halves of the row at position p, and
// source[p] the row of m it started as. The pivot for column C is swapped into position C, so
// every index is known when compiling and no branch depends on the data.
struct Rows {
    __m128 left[4], right[4];
    int source[4] = {0, 1, 2, 3};
};

template <int C> float lane(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(C, C, C, C))); }

// Whether the row at position P makes a better pivot for column C than the row at position Q.
template <int C> bool betterPivot(const Rows& rows, const float* magnitude, int P, int Q) {
    return magnitude[P] > magnitude[Q] || (magnitude[P] == magnitude[Q] && rows.source[P] < rows.source[Q]);
}

// Swaps the best pivot for column C into position C. The candidates are compared as a tree and
// the swap is done with masks, so the choice costs no branch and little latency.
template <int C> void choosePivot(Rows& rows) {
    float magnitude[4];
    for (int p = C; p < 4; ++p) magnitude[p] = std::fabs(lane<C>(rows.left[p]));
    int best = C;
    if constexpr (C == 2) {
        best = betterPivot<C>(rows, magnitude, 3, 2) ? 3 : 2;
    } else if constexpr (C == 1) {
        int first = betterPivot<C>(rows, magnitude, 2, 1) ? 2 : 1;
        best = betterPivot<C>(rows, magnitude, 3, first) ? 3 : first;
    } else if constexpr (C == 0) {
        int first = betterPivot<C>(rows, magnitude, 1, 0) ? 1 : 0;
        int second = betterPivot<C>(rows, magnitude, 3, 2) ? 3 : 2;
        best = betterPivot<C>(rows, magnitude, second, first) ? second : first;
    }
    __m128 left = rows.left[C], right = rows.right[C];
    int source = rows.source[C];
    for (int p = C + 1; p < 4; ++p) {
        bool chosen = best == p;
        __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(-int(chosen)));
        rows.left[C] = _mm_or_ps(_mm_and_ps(mask, rows.left[p]), _mm_andnot_ps(mask, rows.left[C]));
        rows.right[C] = _mm_or_ps(_mm_and_ps(mask, rows.right[p]), _mm_andnot_ps(mask, rows.right[C]));
        rows.left[p] = _mm_or_ps(_mm_and_ps(mask, left), _mm_andnot_ps(mask, rows.left[p]));
        rows.right[p] = _mm_or_ps(_mm_and_ps(mask, right), _mm_andnot_ps(mask, rows.right[p]));
        int sourceMask = -int(chosen);
        int chosenSource = rows.source[p];
        rows.source[p] = (source & sourceMask) | (rows.source[p] & ~sourceMask);
        rows.source[C] = (chosenSource & sourceMask) | (rows.source[C] & ~sourceMask);
    }
}

// Row P -= f x row Q, with f = row P's entry in column C over the pivot (or 1 when scaled).
template <int P, int Q> void subtractScaled(Rows& rows, float f) {
    __m128 scale = _mm_set1_ps(f);
    rows.left[P] = _mm_sub_ps(rows.left[P], _mm_mul_ps(scale, rows.left[Q]));
    rows.right[P] = _mm_sub_ps(rows.right[P], _mm_mul_ps(scale, rows.right[Q]));
}

template <int C> bool eliminateBelow(Rows& rows) {
    if constexpr (C < 3) choosePivot<C>(rows);
    float pivot = lane<C>(rows.left[C]);
    if (pivot == 0) return false;
    if constexpr (C < 3) subtractScaled<C + 1, C>(rows, lane<C>(rows.left[C + 1]) / pivot);
    if constexpr (C < 2) subtractScaled<C + 2, C>(rows, lane<C>(rows.left[C + 2]) / pivot);
    if constexpr (C < 1) subtractScaled<C + 3, C>(rows, lane<C>(rows.left[C + 3]) / pivot);
    return true;
}

template <int C> void eliminateAbove(Rows& rows) {
    __m128 d = _mm_set1_ps(lane<C>(rows.left[C]));
    rows.left[C] = _mm_div_ps(rows.left[C], d);
    rows.right[C] = _mm_div_ps(rows.right[C], d);
    if constexpr (C > 0) subtractScaled<0, C>(rows, lane<C>(rows.left[0]));
    if constexpr (C > 1) subtractScaled<1, C>(rows, lane<C>(rows.left[1]));
    if constexpr (C > 2) subtractScaled<2, C>(rows, lane<C>(rows.left[2]));
}

} // namespace

bool invertMatrix(const Matrix& m, Matrix& out) {
    Rows rows;
    __m128 c0 = _mm_loadu_ps(m.m), c1 = _mm_loadu_ps(m.m + 4);
    __m128 c2 = _mm_loadu_ps(m.m + 8), c3 = _mm_loadu_ps(m.m + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    rows.left[0] = c0;
    rows.left[1] = c1;
    rows.left[2] = c2;
    rows.left[3] = c3;
    rows.right[0] = _mm_setr_ps(1, 0, 0, 0);
    rows.right[1] = _mm_setr_ps(0, 1, 0, 0);
    rows.right[2] = _mm_setr_ps(0, 0, 1, 0);
    rows.right[3] = _mm_setr_ps(0, 0, 0, 1);
    if (!eliminateBelow<0>(rows) || !eliminateBelow<1>(rows) || !eliminateBelow<2>(rows) ||
        !eliminateBelow<3>(rows))
        return false;
    eliminateAbove<3>(rows);
    eliminateAbove<2>(rows);
    eliminateAbove<1>(rows);
    eliminateAbove<0>(rows);
    _MM_TRANSPOSE4_PS(rows.right[0], rows.right[1], rows.right[2], rows.right[3]);
    _mm_storeu_ps(out.m, rows.right[0]);
    _mm_storeu_ps(out.m + 4, rows.right[1]);
    _mm_storeu_ps(out.m + 8, rows.right[2]);
    _mm_storeu_ps(out.m + 12, rows.right[3]);
    return true;
}

#else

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
            if (!used[r] && (best < 0 || std::fabs(rows[r][c]) > std::fabs(rows[best][c]))) best = r;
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

#endif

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
