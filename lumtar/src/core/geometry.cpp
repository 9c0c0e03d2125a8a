// Closest points and intersection tests. Sections: segments, planes and spheres, capsules, boxes,
// triangles, 2D segments, oriented-box overlap.

#include "lumtar/core/geometry.h"

#include <cmath>

namespace lumtar {

namespace {

// Compares the raw value, not its magnitude. It is applied to squared lengths, which are never
// negative.
bool small(float v) { return double(v) < GeometryEpsilon; }

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

} // namespace

// ---- Segments ----

vec3 closestPointOnSegment(const vec3& p, const vec3& a, const vec3& b) {
    // Projects p onto the line and clamps to the ends. For example, a = (0,0,0), b = (2,0,0), p =
    // (1,1,0) give t = 2 / 4 = 0.5 and the point (1,0,0).
    vec3 ab = b - a;
    float lengthSquared = dot(ab, ab);
    if (lengthSquared == 0) return a; // a point: its parameter would be 0 / 0
    float t = dot(p - a, ab) / lengthSquared;
    if (t < 0) return a;
    if (t > 1) return b;
    return a + ab * t;
}

// Returns the squared distance between the closest points. s and t are their parameters on each
// segment, both within 0..1. For example, (0,0,0)-(2,0,0) against (1,-1,1)-(1,1,1) gives a = e =
// 4, b = 0, c = -2, f = 2, so s = 8 / 16 = 0.5, t = 0.5, c1 = (1,0,0), c2 = (1,0,1), and a
// distance squared of 1.
float closestSegmentPoints(const vec3& p1, const vec3& q1, const vec3& p2, const vec3& q2, float& s, float& t,
                           vec3& c1, vec3& c2) {
    vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
    if (small(a) && small(e)) {
        s = t = 0;
        c1 = p1;
        c2 = p2;
        return dot(p1 - p2, p1 - p2);
    }
    if (small(a)) {
        s = 0;
        t = clamp01(f / e);
    } else {
        float c = dot(d1, r);
        if (small(e)) {
            t = 0;
            s = clamp01(-c / a);
        } else {
            float b = dot(d1, d2);
            float denom = a * e - b * b;
            // denom is zero for parallel segments, where any s works, so s = 0 is taken and t
            // follows from it.
            s = denom != 0 ? clamp01((b * f - c * e) / denom) : 0;
            // t follows from s. If t falls outside 0..1, it is clamped to that end and s is
            // recomputed against it.
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = clamp01((b - c) / a);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
    return dot(c1 - c2, c1 - c2);
}

float closestSegmentPoints(const vec3& p1, const vec3& q1, const vec3& p2, const vec3& q2, float& s,
                           float& t) {
    vec3 c1, c2;
    return closestSegmentPoints(p1, q1, p2, q2, s, t, c1, c2);
}

// ---- Planes and spheres ----

bool intersectRayPlane(const vec3& origin, const vec3& direction, const vec3& normal, float d, float& t) {
    // The plane is dot(normal, x) = d, and t is in units of the direction's length. A parallel ray
    // leaves t unwritten. For example, origin (0,0,0), direction (0,0,1), normal (0,0,1) and d = 5
    // give t = 5.
    float den = dot(direction, normal);
    if (den == 0) return false;
    t = (d - dot(normal, origin)) / den;
    return t >= 0;
}

// When the plane lies behind the origin, point is still the plane crossing while the result is
// false.
bool intersectRayPlane(const vec3& origin, const vec3& direction, const vec3& normal, float d, vec3& point) {
    float t = 0;
    bool hit = intersectRayPlane(origin, direction, normal, d, t);
    point = origin + direction * t; // the origin itself when parallel
    return hit;
}

// Assumes a unit-length direction, as the quadratic's leading term is taken as 1. For example,
// origin (0,0,-5), direction (0,0,1) and a unit sphere at the origin give b = -5, c = 24, disc = 1
// and t = 4.
bool intersectRaySphere(const vec3& origin, const vec3& direction, const vec3& centre, float radius,
                        float& t) {
    vec3 m = origin - centre;
    float b = dot(m, direction);
    float c = dot(m, m) - radius * radius;
    if (c > 0 && b > 0) return false; // outside and moving away
    float disc = b * b - c;
    if (disc < 0) return false;
    float hit = -b - std::sqrt(disc);
    // A ray starting inside the sphere reports t = 0.
    t = hit < 0 ? 0 : hit;
    return true;
}

bool intersectRaySphere(const vec3& origin, const vec3& direction, const vec3& centre, float radius,
                        vec3& point) {
    float t;
    if (!intersectRaySphere(origin, direction, centre, radius, t)) return false;
    point = origin + direction * t;
    return true;
}

// ---- Capsules ----

bool intersectRayCapsule(const vec3& origin, const vec3& direction, const vec3& p, const vec3& q,
                         float radius, float& t) {
    // Tests the ray against the infinite cylinder around p to q, with terms scaled by dd so the
    // axis need not be unit length. md and along are positions on the axis in that scale, 0 at p
    // and dd at q. Hits beyond either end are retried against the sphere at that end.
    vec3 axis = q - p, m = origin - p;
    float dd = dot(axis, axis), md = dot(m, axis), nd = dot(direction, axis);
    // Without an axis every ray would look parallel to it and start "within" it.
    if (small(dd)) return intersectRaySphere(origin, direction, p, radius, t);
    float nn = dot(direction, direction), mn = dot(m, direction);
    float a = dd * nn - nd * nd;
    float c = dd * (dot(m, m) - radius * radius) - md * md;
    // The ray is parallel to the axis. c > 0 means it runs outside the radius. Otherwise it is
    // tested against the end sphere on its side, or hits at t = 0 when between the ends.
    if (std::fabs(a) < GeometryEpsilon) {
        if (c > 0) return false;
        if (md < 0) return intersectRaySphere(origin, direction, p, radius, t);
        if (md > dd) return intersectRaySphere(origin, direction, q, radius, t);
        t = 0;
        return true;
    }
    float b = dd * mn - nd * md;
    float disc = b * b - a * c;
    if (disc < 0) return false;
    // The smaller root is the entry into the cylinder; only hits at or ahead of the origin count.
    t = (-b - std::sqrt(disc)) / a;
    float along = md + t * nd;
    if (along < 0) return intersectRaySphere(origin, direction, p, radius, t);
    if (along > dd) return intersectRaySphere(origin, direction, q, radius, t);
    return t >= 0;
}

// ---- Boxes ----

bool intersectRayBox(const vec3& origin, const vec3& direction, const vec3& centre, const vec3& halfExtents,
                     float& t) {
    // Slab test: each axis narrows the span tmin..tmax where the ray is inside. Starting tmin at 0
    // gives t = 0 for an origin inside the box. For example, origin (-5,0,0), direction (1,0,0)
    // and a unit box give a span of 4..6 on x and t = 4.
    float tmin = 0, tmax = 1e30f;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this axis misses unless its origin lies within the slab.
        if (std::fabs(direction[i]) < GeometryEpsilon) {
            if (std::fabs(origin[i] - centre[i]) > halfExtents[i]) return false;
            continue;
        }
        float inv = 1 / direction[i];
        float t1 = (centre[i] - halfExtents[i] - origin[i]) * inv;
        float t2 = (centre[i] + halfExtents[i] - origin[i]) * inv;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tmin) tmin = t1;
        if (t2 < tmax) tmax = t2;
        if (tmin > tmax) return false;
    }
    t = tmin;
    return true;
}

bool intersectRayBox(const vec3& origin, const vec3& direction, const vec3& centre, const vec3& halfExtents,
                     vec3& point) {
    float t;
    if (!intersectRayBox(origin, direction, centre, halfExtents, t)) return false;
    point = origin + direction * t;
    return true;
}

bool intersectRayOrientedBox(const vec3& origin, const vec3& direction, const vec3& centre,
                             const vec3& halfExtents, const Quaternion& orientation, float& t) {
    // The conjugate turns the ray into the box's frame with the box at the origin. Rotation keeps
    // lengths, so t holds in world space too.
    Quaternion toBox = orientation.conjugate();
    return intersectRayBox(rotate(toBox, origin - centre), rotate(toBox, direction), vec3(), halfExtents, t);
}

// ---- Triangles ----

namespace {

// Signed volumes of the line P + s D against the three edges; false when the line misses the
// triangle or runs parallel to its plane. Zero volumes agree with either sign, so edges and
// corners count.
bool lineTriangle(const vec3& P, const vec3& D, const vec3& a, const vec3& b, const vec3& c, vec3& weights) {
    vec3 m = cross(D, P);
    float u = dot(D, cross(c, b)) + dot(m, c - b);
    float v = dot(D, cross(a, c)) + dot(m, a - c);
    float w = dot(D, cross(b, a)) + dot(m, b - a);
    float sum = u + v + w;
    if (sum == 0) return false;
    bool anyPositive = u > 0 || v > 0 || w > 0;
    bool anyNegative = u < 0 || v < 0 || w < 0;
    if (anyPositive && anyNegative) return false;
    // The weights sum to 1, in the order a, b, c.
    weights = vec3(u, v, w) / sum;
    return true;
}

vec3 weightedPoint(const vec3& weights, const vec3& a, const vec3& b, const vec3& c) {
    return a * weights.x + b * weights.y + c * weights.z;
}

} // namespace

bool intersectRayTriangle(const vec3& origin, const vec3& direction, const vec3& a, const vec3& b,
                          const vec3& c, float& t) {
    vec3 weights;
    if (!lineTriangle(origin, direction, a, b, c, weights)) return false;
    // The hit point is projected onto the direction and divided by its squared length, so t is in
    // direction units for any length. Hits behind the origin are rejected.
    t = dot(weightedPoint(weights, a, b, c) - origin, direction) / dot(direction, direction);
    return t >= 0;
}

bool intersectLineTriangle(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c,
                           vec3& barycentric) {
    return lineTriangle(p, q - p, a, b, c, barycentric);
}

bool intersectLineTriangle(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c,
                           float& parameter) {
    vec3 weights, d = q - p;
    if (!lineTriangle(p, d, a, b, c, weights)) return false;
    // parameter is 0 at p and 1 at q and may lie outside that range, as the whole line through p
    // and q is tested.
    parameter = dot(weightedPoint(weights, a, b, c) - p, d) / dot(d, d);
    return true;
}

bool intersectLineTrianglePoint(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c,
                                vec3& point) {
    vec3 weights;
    if (!lineTriangle(p, q - p, a, b, c, weights)) return false;
    point = weightedPoint(weights, a, b, c);
    return true;
}

// Finds the region of p by testing the vertex regions, then the edges, then the interior. The
// return value names it: 1, 2, 3 for a, b, c; 4 for edge ab, 6 for ac, 5 for bc; and 0 for the
// interior.
int closestPointOnTriangle(const vec3& p, const vec3& a, const vec3& b, const vec3& c, vec3& out) {
    vec3 ab = b - a, ac = c - a;
    vec3 ap = p - a;
    float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) {
        out = a;
        return 1;
    }
    vec3 bp = p - b;
    float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) {
        out = b;
        return 2;
    }
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        out = a + ab * (d1 / (d1 - d3));
        return 4;
    }
    vec3 cp = p - c;
    float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) {
        out = c;
        return 3;
    }
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        out = a + ac * (d2 / (d2 - d6));
        return 6;
    }
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
        out = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        return 5;
    }
    float sum = va + vb + vc;
    // Interior: vb / sum and vc / sum are the weights of b and c.
    out = a + ab * (vb / sum) + ac * (vc / sum);
    return 0;
}

// ---- 2D segments ----

bool intersectSegments2D(const vec2& p1, const vec2& p2, const vec2& p3, const vec2& p4, float& ua,
                         float& ub) {
    // ua is the parameter on p1-p2 and ub on p3-p4. Parallel or collinear segments give false with
    // both left unwritten. For example, (0,0)-(2,0) against (1,-1)-(1,1) gives denom = 4, ua =
    // 0.5, ub = 0.5.
    float denom = (p4.y - p3.y) * (p2.x - p1.x) - (p4.x - p3.x) * (p2.y - p1.y);
    if (denom == 0) return false;
    ua = ((p4.x - p3.x) * (p1.y - p3.y) - (p4.y - p3.y) * (p1.x - p3.x)) / denom;
    ub = ((p2.x - p1.x) * (p1.y - p3.y) - (p2.y - p1.y) * (p1.x - p3.x)) / denom;
    return ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1;
}

bool intersectSegments2D(const vec2& p1, const vec2& p2, const vec2& p3, const vec2& p4, vec2& point) {
    float ua, ub;
    // denom is tested again here so ua is never read unwritten. point is the crossing of the two
    // lines even when it lies off a segment.
    float denom = (p4.y - p3.y) * (p2.x - p1.x) - (p4.x - p3.x) * (p2.y - p1.y);
    if (denom == 0) return false;
    bool crossing = intersectSegments2D(p1, p2, p3, p4, ua, ub);
    point = p1 + (p2 - p1) * ua;
    return crossing;
}

// ---- Oriented-box overlap ----

// R is the rotation conjugate(A) x B: column j is B's axis j in A's frame, for any pair of
// orientations.
bool intersectOrientedBoxes(const vec3& centreA, const vec3& halfA, const Quaternion& orientationA,
                            const vec3& centreB, const vec3& halfB, const Quaternion& orientationB) {
    // Separating-axis test over 15 axes: A's three, B's three and the nine cross products, all
    // worked in A's frame, with T the offset of B's centre. The boxes overlap unless on some axis
    // the projected centre distance exceeds the sum of projected half extents. Touching counts as
    // overlap.
    Quaternion toA = orientationA.conjugate();
    vec3 T = rotate(toA, centreB - centreA);
    Matrix rotation = Matrix::rotation(toA * orientationB);
    float R[3][3], AbsR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Element m[4 * j + i] is read as row i, column j of the rotation.
            R[i][j] = rotation.m[4 * j + i];
            AbsR[i][j] = std::fabs(R[i][j]);
        }
    }
    const vec3& a = halfA;
    const vec3& b = halfB;
    // On A's axis i, A's radius is a[i] and B's is its half extents weighted by row i of AbsR.
    for (int i = 0; i < 3; ++i) {
        float rb = b.x * AbsR[i][0] + b.y * AbsR[i][1] + b.z * AbsR[i][2];
        if (std::fabs(T[i]) > a[i] + rb) return false;
    }
    // On B's axis j, the centre offset is T dotted with column j of R.
    for (int j = 0; j < 3; ++j) {
        float ra = a.x * AbsR[0][j] + a.y * AbsR[1][j] + a.z * AbsR[2][j];
        if (std::fabs(T.x * R[0][j] + T.y * R[1][j] + T.z * R[2][j]) > ra + b[j]) return false;
    }
    // Axes A_i x B_j: with i1, i2 the other two axes of A and j1, j2 the other two of B.
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = a[i1] * AbsR[i2][j] + a[i2] * AbsR[i1][j];
            float rb = b[j1] * AbsR[i][j2] + b[j2] * AbsR[i][j1];
            if (std::fabs(T[i2] * R[i1][j] - T[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

} // namespace lumtar
