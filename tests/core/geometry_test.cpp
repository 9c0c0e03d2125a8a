// Geometry tests: tables of cases, and random inputs checked against brute force (sampling,
// marching, projecting corners) where a closed form is easy to get wrong.

#include "lumtar/core/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace lumtar;

namespace {

// Outputs are preset to this value, so a test can tell which calls leave an output unwritten.
constexpr float Nothing = -12345; // the value an output keeps when it is not written

struct Random {
    // A fixed seed makes every random case repeat exactly on each run.
    std::mt19937 engine{777};
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    vec3 point(float range) {
        return {uniform(-range, range), uniform(-range, range), uniform(-range, range)};
    }
    vec3 unit() {
        vec3 v;
        // Points shorter than 0.1 are rejected before normalising. This keeps the division away
        // from near-zero lengths.
        do v = point(1);
        while (length(v) < 0.1f);
        return normalise(v);
    }
    // Angles run slightly past ±π so that every rotation can come up.
    Quaternion orientation() { return Quaternion::fromAxisAngle(unit(), uniform(-3.2f, 3.2f)); }
};

void expectVecNear(const vec3& actual, const vec3& expected, float tolerance, const char* name) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << name;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << name;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << name;
}

// Reference distance used by the brute-force tests. It rests on closestPointOnSegment, which the
// first table checks directly.
float distanceToSegment(const vec3& p, const vec3& a, const vec3& b) {
    return length(p - closestPointOnSegment(p, a, b));
}

} // namespace

TEST(Geometry, ClosestPointOnSegment) {
    const struct {
        const char* name;
        vec3 p, a, b, expected;
    } cases[] = {
        {"before a", {-5, 1, 0}, {0, 0, 0}, {2, 0, 0}, {0, 0, 0}},
        {"beyond b", {9, -1, 3}, {0, 0, 0}, {2, 0, 0}, {2, 0, 0}},
        {"between", {1.5f, 4, 0}, {0, 0, 0}, {2, 0, 0}, {1.5f, 0, 0}},
        {"zero length", {3, 4, 5}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
    };
    // The point is projected onto the segment and clamped to its ends. A zero-length segment
    // yields a.
    for (const auto& c : cases) EXPECT_EQ(closestPointOnSegment(c.p, c.a, c.b), c.expected) << c.name;
}

// s and t are fractions along the first and second segment, and the distance is squared. For
// "crossing", the first segment runs x from -1 to 3 and meets x=0 at s=1/4; the second runs y from
// -1 to 1 and meets y=0 at t=1/2. For "skew", y reaches 0 at t=1/4 of the way from -1 to 3, and
// the z gap of 1 gives a squared distance of 1.
TEST(Geometry, ClosestSegmentPointsCases) {
    const struct {
        const char* name;
        vec3 p1, q1, p2, q2;
        float s, t, distanceSquared;
    } cases[] = {
        {"crossing", {-1, 0, 0}, {3, 0, 0}, {0, -1, 0}, {0, 1, 0}, 0.25f, 0.5f, 0},
        {"skew, one unit apart", {-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 3, 1}, 0.5f, 0.25f, 1},
        {"beyond both ends", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}, 1, 0, 4},
        {"t clamped below", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 5, 0}, 0.5f, 0, 1},
        {"t clamped above", {0, 0, 0}, {2, 0, 0}, {1, 5, 0}, {1, 1, 0}, 0.5f, 1, 1},
        {"both shorter than sqrt(eps)", {0, 0, 0}, {0.03f, 0, 0}, {0, 1, 0}, {0, 1.02f, 0}, 0, 0, 1},
        {"first a point", {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {4, 0, 0}, 0, 0.25f, 1},
        {"second a point", {0, 0, 0}, {4, 0, 0}, {3, 2, 0}, {3, 2, 0}, 0.75f, 0, 4},
    };
    for (const auto& c : cases) {
        // s and t start as Nothing, so an unwritten parameter fails the near check.
        float s = Nothing, t = Nothing;
        vec3 c1, c2;
        float d = closestSegmentPoints(c.p1, c.q1, c.p2, c.q2, s, t, c1, c2);
        EXPECT_NEAR(s, c.s, 1e-6f) << c.name;
        EXPECT_NEAR(t, c.t, 1e-6f) << c.name;
        EXPECT_NEAR(d, c.distanceSquared, 1e-5f) << c.name;
        // The closest points returned must be exactly the points that s and t describe.
        expectVecNear(c1, c.p1 + (c.q1 - c.p1) * s, 1e-6f, c.name);
        expectVecNear(c2, c.p2 + (c.q2 - c.p2) * t, 1e-6f, c.name);
        float s2, t2;
        // The overload without point outputs must return the same squared distance.
        EXPECT_EQ(closestSegmentPoints(c.p1, c.q1, c.p2, c.q2, s2, t2), d) << c.name;
    }
}

// s is sampled at 201 points, and the distance to the second segment is exact for each sample. The
// sampled minimum is therefore never below the true one, so d may not exceed it.
TEST(Geometry, ClosestSegmentPointsAgainstSampling) {
    Random random;
    const int steps = 200;
    for (int i = 0; i < 100; ++i) {
        vec3 p1 = random.point(3), q1 = random.point(3), p2 = random.point(3), q2 = random.point(3);
        float s, t;
        float d = closestSegmentPoints(p1, q1, p2, q2, s, t);
        ASSERT_GE(s, 0);
        ASSERT_LE(s, 1);
        ASSERT_GE(t, 0);
        ASSERT_LE(t, 1);
        float best = std::numeric_limits<float>::max();
        for (int k = 0; k <= steps; ++k) {
            vec3 a = p1 + (q1 - p1) * (float(k) / steps);
            // For a fixed point on the first segment the nearest on the second is exact.
            float e = distanceToSegment(a, p2, q2);
            best = std::min(best, e * e);
        }
        EXPECT_LE(d, best + 1e-4f);
        // The lower bound is loose because the samples are 1/200 of the first segment apart.
        EXPECT_GE(d, best - 0.05f); // sampling is coarse only in s
    }
}

// The plane holds the points whose dot with up equals d, here y = 2. A ray pointing away still
// writes t = -3 and the point but returns false. A parallel ray leaves t unwritten and yields the
// origin as the point.
TEST(Geometry, RayPlane) {
    const vec3 up(0, 1, 0);
    const struct {
        const char* name;
        vec3 origin, direction;
        float d;
        bool hit;
        float t;
        vec3 point;
    } cases[] = {
        {"down onto the plane", {1, 5, 2}, {0, -1, 0}, 2, true, 3, {1, 2, 2}},
        {"slanted", {0, 0, 0}, {1, 1, 0}, 2, true, 2, {2, 2, 0}},
        {"behind: t written", {0, 5, 0}, {0, 1, 0}, 2, false, -3, {0, 2, 0}},
        {"parallel", {3, 5, 1}, {1, 0, 0}, 2, false, Nothing, {3, 5, 1}},
        {"on the plane", {0, 2, 0}, {0, 1, 0}, 2, true, 0, {0, 2, 0}},
    };
    for (const auto& c : cases) {
        float t = Nothing;
        vec3 point(Nothing, Nothing, Nothing);
        EXPECT_EQ(intersectRayPlane(c.origin, c.direction, up, c.d, t), c.hit) << c.name;
        EXPECT_EQ(intersectRayPlane(c.origin, c.direction, up, c.d, point), c.hit) << c.name;
        EXPECT_FLOAT_EQ(t, c.t) << c.name;
        EXPECT_EQ(point, c.point) << c.name;
    }
}

// The sphere has radius 2 at the origin. From z=-5 the surface is met at z=-2, so t=3. A ray
// starting inside reports t=0, and the grazing ray at x=2 touches at t=5. Every miss leaves both
// outputs untouched.
TEST(Geometry, RaySphere) {
    const vec3 centre(0, 0, 0);
    const struct {
        const char* name;
        vec3 origin, direction;
        bool hit;
        float t;
    } cases[] = {
        {"straight at it", {0, 0, -5}, {0, 0, 1}, true, 3},
        {"from inside", {0.5f, 0, 0}, {0, 1, 0}, true, 0},
        {"outside, pointing away", {0, 0, -5}, {0, 0, -1}, false, Nothing},
        {"grazing", {2, 0, -5}, {0, 0, 1}, true, 5},
        {"passing by", {2.01f, 0, -5}, {0, 0, 1}, false, Nothing},
    };
    for (const auto& c : cases) {
        float t = Nothing;
        vec3 point(Nothing, Nothing, Nothing);
        EXPECT_EQ(intersectRaySphere(c.origin, c.direction, centre, 2, t), c.hit) << c.name;
        EXPECT_FLOAT_EQ(t, c.t) << c.name;
        EXPECT_EQ(intersectRaySphere(c.origin, c.direction, centre, 2, point), c.hit) << c.name;
        if (c.hit)
            EXPECT_EQ(point, c.origin + c.direction * c.t) << c.name;
        else
            EXPECT_EQ(point, vec3(Nothing, Nothing, Nothing)) << c.name;
    }
}

// The capsule runs from y=0 to y=4 with radius 1. Seen from the side, x=-1 is reached at t=4. For
// the top cap off the axis, the cap sphere at y=4 meets z=0.6 at y=4+√(1-0.36)=4.8, so from y=10 t
// is 5.2. The almost zero-length capsule behaves like a unit sphere, and from x=5 it is hit at
// t=4.
TEST(Geometry, RayCapsule) {
    const vec3 p(0, 0, 0), q(0, 4, 0);
    const struct {
        const char* name;
        vec3 origin, direction, p, q;
        bool hit;
        float t;
    } cases[] = {
        {"side of the cylinder", {-5, 2, 0}, {1, 0, 0}, p, q, true, 4},
        {"bottom cap", {0, -5, 0}, {0, 1, 0}, p, q, true, 4},
        {"top cap, off the axis", {0, 10, 0.6f}, {0, -1, 0}, p, q, true, 6 - 0.8f},
        {"along the axis inside the radius, between the ends", {0.5f, 2, 0}, {0, 1, 0}, p, q, true, 0},
        {"along the axis outside the radius", {1.5f, 2, 0}, {0, 1, 0}, p, q, false, Nothing},
        {"inside the cylinder, not along the axis", {0, 2, 0}, {1, 0, 0}, p, q, false, -1},
        {"passing by", {-5, 2, 1.01f}, {1, 0, 0}, p, q, false, Nothing},
        {"zero length, missed", {-5, 3, 0}, {1, 0, 0}, p, p, false, Nothing},
        {"zero length, hit", {-5, 0, 0}, {1, 0, 0}, p, p, true, 4},
        {"almost zero length, hit from the side", {5, 0, 0}, {-1, 0, 0}, p, {0, 0.01f, 0}, true, 4},
    };
    for (const auto& c : cases) {
        float t = Nothing;
        EXPECT_EQ(intersectRayCapsule(c.origin, c.direction, c.p, c.q, 1, t), c.hit) << c.name;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
    }
}

TEST(Geometry, RayCapsuleAgainstMarching) {
    Random random;
    int hits = 0, misses = 0;
    for (int i = 0; i < 300; ++i) {
        vec3 p = random.point(2), q = random.point(2);
        float radius = random.uniform(0.2f, 1.0f);
        vec3 origin = random.point(6);
        // Origins within radius+0.05 are skipped so that marching always starts outside the
        // capsule.
        if (distanceToSegment(origin, p, q) < radius + 0.05f) continue;
        // Aim near the capsule so that both hits and misses are common.
        vec3 target = p + (q - p) * random.uniform(-0.3f, 1.3f) + random.point(radius * 1.5f);
        vec3 direction = normalise(target - origin);
        float marched = -1;
        // The first step inside the radius gives the hit distance, good to within the 0.0005 step.
        for (float s = 0; s < 20; s += 0.0005f) {
            if (distanceToSegment(origin + direction * s, p, q) <= radius) {
                marched = s;
                break;
            }
        }
        float t = Nothing;
        bool hit = intersectRayCapsule(origin, direction, p, q, radius, t);
        EXPECT_EQ(hit, marched >= 0) << "case " << i;
        if (hit && marched >= 0) {
            EXPECT_NEAR(t, marched, 2e-3f) << "case " << i;
        }
        (marched >= 0 ? hits : misses)++;
    }
    // Both counts must be large, or the comparison would barely test one of the two outcomes.
    EXPECT_GT(hits, 50);
    EXPECT_GT(misses, 50);
}

// The box spans x from 0 to 2, y from -1 to 3 and z from -2 to 4. A ray along the face x=2 counts
// as a hit. For "diagonal into a face", x enters at t=2 and y at t=1, so entry is at t=2. For
// "diagonal past a corner", y exits at t=1 before x enters at t=2, so the ray misses. Directions
// are not normalised, so t is in direction lengths.
TEST(Geometry, RayBox) {
    const vec3 centre(1, 1, 1), half(1, 2, 3);
    const struct {
        const char* name;
        vec3 origin, direction;
        bool hit;
        float t;
    } cases[] = {
        {"from the left", {-4, 1, 1}, {1, 0, 0}, true, 4},
        {"origin inside", {1, 2, 3}, {0, 0, -1}, true, 0},
        {"parallel just outside the slab", {2.01f, -5, 1}, {0, 1, 0}, false, Nothing},
        {"parallel on the slab boundary", {2, -5, 1}, {0, 1, 0}, true, 4},
        {"small component counts as parallel", {2.01f, -5, 1}, {0.0009f, 1, 0}, false, Nothing},
        {"pointing away", {-4, 1, 1}, {-1, 0, 0}, false, Nothing},
        {"diagonal past a corner", {-2, 2, 1}, {1, 1, 0}, false, Nothing},
        {"diagonal into a face", {-2, -2, 1}, {1, 1, 0}, true, 2},
    };
    for (const auto& c : cases) {
        float t = Nothing;
        EXPECT_EQ(intersectRayBox(c.origin, c.direction, centre, half, t), c.hit) << c.name;
        EXPECT_FLOAT_EQ(t, c.t) << c.name;
        vec3 point;
        if (intersectRayBox(c.origin, c.direction, centre, half, point)) {
            EXPECT_EQ(point, c.origin + c.direction * c.t) << c.name;
        }
    }
}

TEST(Geometry, RayOrientedBox) {
    // A unit cube turned 45 degrees about y: its corner points along x at sqrt(2).
    Quaternion turned = Quaternion::fromAxisAngle(vec3(0, 1, 0), 0.78539816f);
    const struct {
        const char* name;
        vec3 origin, direction;
        bool hit;
        float t;
    } cases[] = {
        {"onto the corner", {-5, 0, 0}, {1, 0, 0}, true, 5 - std::sqrt(2.0f)},
        {"past the corner, inside the unturned cube",
         {-5, 0, 0.9f},
         {1, 0, 0},
         true,
         5 - (std::sqrt(2.0f) - 0.9f)},
        {"above", {-5, 1.1f, 0}, {1, 0, 0}, false, Nothing},
        {"beside the turned cube", {-5, 0, 1.42f}, {1, 0, 0}, false, Nothing},
    };
    for (const auto& c : cases) {
        float t = Nothing;
        // The origin and the centre are both shifted by 3 along x, so the expected t is the same
        // as for a box at the origin.
        EXPECT_EQ(intersectRayOrientedBox(c.origin + vec3(3, 0, 0), c.direction, vec3(3, 0, 0), vec3(1, 1, 1),
                                          turned, t),
                  c.hit)
            << c.name;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
    }
}

// The triangle lies in z=0. The point (1,1) has weights (1-¼-¼, ¼, ¼) for a, b, c. With direction
// length 2 from z=-2, t is 1. When the triangle is behind the ray, the ray test returns false yet
// still writes t=-5, and the line test reports a hit at -5.
TEST(Geometry, RayAndLineTriangle) {
    const vec3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    const struct {
        const char* name;
        vec3 origin, direction;
        bool rayHit, lineHit;
        float t;
        vec3 weights;
    } cases[] = {
        {"through the face", {1, 1, 5}, {0, 0, -1}, true, true, 5, {0.5f, 0.25f, 0.25f}},
        {"from behind, other face", {1, 1, -2}, {0, 0, 2}, true, true, 1, {0.5f, 0.25f, 0.25f}},
        {"through an edge", {2, 2, 3}, {0, 0, -1}, true, true, 3, {0, 0.5f, 0.5f}},
        {"through a corner", {0, 0, 3}, {0, 0, -1}, true, true, 3, {1, 0, 0}},
        {"triangle behind the origin", {1, 1, 5}, {0, 0, 1}, false, true, -5, {0.5f, 0.25f, 0.25f}},
        {"beside", {3, 3, 5}, {0, 0, -1}, false, false, Nothing, {Nothing, Nothing, Nothing}},
        {"parallel to the plane", {1, 1, 0}, {1, 0, 0}, false, false, Nothing, {Nothing, Nothing, Nothing}},
    };
    for (const auto& x : cases) {
        float t = Nothing;
        EXPECT_EQ(intersectRayTriangle(x.origin, x.direction, a, b, c, t), x.rayHit) << x.name;
        EXPECT_NEAR(t, x.t, 1e-5f) << x.name;

        // q is one direction step along, so the line parameter equals the ray's t.
        vec3 q = x.origin + x.direction;
        vec3 weights(Nothing, Nothing, Nothing), point(Nothing, Nothing, Nothing);
        float parameter = Nothing;
        EXPECT_EQ(intersectLineTriangle(x.origin, q, a, b, c, weights), x.lineHit) << x.name;
        EXPECT_EQ(intersectLineTriangle(x.origin, q, a, b, c, parameter), x.lineHit) << x.name;
        EXPECT_EQ(intersectLineTrianglePoint(x.origin, q, a, b, c, point), x.lineHit) << x.name;
        expectVecNear(weights, x.weights, 1e-6f, x.name);
        EXPECT_NEAR(parameter, x.t, 1e-5f) << x.name;
        if (x.lineHit)
            expectVecNear(point, a * x.weights.x + b * x.weights.y + c * x.weights.z, 1e-5f, x.name);
        else
            EXPECT_EQ(point, vec3(Nothing, Nothing, Nothing)) << x.name;
    }
}

// Codes: 0 is the face, 1 to 3 are the corners a, b, c, and 4 to 6 are the edges ab, bc, ca. The
// point (3,3) projects onto the edge x+y=4 at (2,2).
TEST(Geometry, ClosestPointOnTriangleRegions) {
    const vec3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    const struct {
        const char* name;
        vec3 p;
        int code;
        vec3 expected;
    } cases[] = {
        {"above the face", {1, 1, 3}, 0, {1, 1, 0}},
        {"beyond a", {-1, -2, 1}, 1, a},
        {"beyond b", {6, -1, 0}, 2, b},
        {"beyond c", {-1, 7, 2}, 3, c},
        {"beside edge ab", {2, -3, 1}, 4, {2, 0, 0}},
        {"beside edge bc", {3, 3, -1}, 5, {2, 2, 0}},
        {"beside edge ca", {-2, 1, 0}, 6, {0, 1, 0}},
        {"on corner b", b, 2, b},
    };
    for (const auto& x : cases) {
        vec3 out;
        EXPECT_EQ(closestPointOnTriangle(x.p, a, b, c, out), x.code) << x.name;
        expectVecNear(out, x.expected, 1e-6f, x.name);
    }
}

TEST(Geometry, ClosestPointOnTriangleAgainstSampling) {
    Random random;
    const int steps = 100;
    for (int i = 0; i < 100; ++i) {
        vec3 a = random.point(3), b = random.point(3), c = random.point(3);
        vec3 p = random.point(5);
        vec3 out;
        int code = closestPointOnTriangle(p, a, b, c, out);
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 6);
        // The result lies on the triangle: its own closest point is itself.
        vec3 again;
        closestPointOnTriangle(out, a, b, c, again);
        expectVecNear(again, out, 1e-4f, "on the triangle");
        float best = std::numeric_limits<float>::max();
        for (int u = 0; u <= steps; ++u) {
            // The grid covers only the points with u+v ≤ steps, which are those on the triangle.
            for (int v = 0; u + v <= steps; ++v) {
                vec3 s = a + (b - a) * (float(u) / steps) + (c - a) * (float(v) / steps);
                best = std::min(best, length(p - s));
            }
        }
        // Edges are covered exactly, so any error is inside the coarse grid of the face.
        best = std::min(
            {best, distanceToSegment(p, a, b), distanceToSegment(p, b, c), distanceToSegment(p, c, a)});
        EXPECT_LE(length(p - out), best + 1e-4f) << "case " << i;
        // The 0.1 allowance covers the face grid, whose step is 1/100 of each edge.
        EXPECT_GE(length(p - out), best - 0.1f) << "case " << i;
    }
}

// ua is the fraction along p1→p2 and ub along p3→p4. When the lines cross beyond the ends, both
// and the point are still written, but the call returns false. Parallel and collinear segments
// write nothing.
TEST(Geometry, Segments2D) {
    const struct {
        const char* name;
        vec2 p1, p2, p3, p4;
        bool crossing, written;
        float ua, ub;
    } cases[] = {
        {"crossing", {0, 0}, {4, 4}, {0, 4}, {4, 0}, true, true, 0.5f, 0.5f},
        {"meeting at an end", {0, 0}, {2, 0}, {2, 0}, {2, 3}, true, true, 1, 0},
        {"lines cross beyond the ends", {0, 0}, {1, 0}, {2, -1}, {2, 1}, false, true, 2, 0.5f},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, false, Nothing, Nothing},
        {"collinear, overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, false, Nothing, Nothing},
    };
    for (const auto& c : cases) {
        float ua = Nothing, ub = Nothing;
        vec2 point(Nothing, Nothing);
        EXPECT_EQ(intersectSegments2D(c.p1, c.p2, c.p3, c.p4, ua, ub), c.crossing) << c.name;
        EXPECT_EQ(intersectSegments2D(c.p1, c.p2, c.p3, c.p4, point), c.crossing) << c.name;
        EXPECT_FLOAT_EQ(ua, c.ua) << c.name;
        EXPECT_FLOAT_EQ(ub, c.ub) << c.name;
        if (c.written)
            EXPECT_EQ(point, c.p1 + (c.p2 - c.p1) * c.ua) << c.name;
        else
            EXPECT_EQ(point, vec2(Nothing, Nothing)) << c.name;
    }
}

TEST(Geometry, OrientedBoxesCases) {
    const Quaternion none;
    const Quaternion quarterZ = Quaternion::fromAxisAngle(vec3(0, 0, 1), 0.78539816f);
    const Quaternion edgeOn = Quaternion::fromAxisAngle(vec3(0, 1, 0), 0.78539816f) *
                              Quaternion::fromAxisAngle(vec3(1, 0, 0), 0.78539816f);
    const struct {
        const char* name;
        vec3 centreB, halfB;
        Quaternion orientationB;
        bool overlap;
    } cases[] = {
        {"touching face to face", {2, 0, 0}, {1, 1, 1}, none, true},
        {"apart along x", {2.01f, 0, 0}, {1, 1, 1}, none, false},
        {"apart along y", {0, 2.5f, 0}, {1, 1, 1}, none, false},
        {"apart along z", {0, 0, -2.5f}, {1, 1, 1}, none, false},
        {"inside", {0.2f, 0.1f, 0}, {0.2f, 0.2f, 0.2f}, none, true},
        {"turned corner reaching in", {2.3f, 0, 0}, {1, 1, 1}, quarterZ, true},
        {"turned corner falling short", {2.5f, 0, 0}, {1, 1, 1}, quarterZ, false},
        // Only an edge-edge axis separates these two.
        {"edges apart", {-2.4f, -0.2f, -2}, {1, 1, 1}, edgeOn, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intersectOrientedBoxes(vec3(), vec3(1, 1, 1), none, c.centreB, c.halfB, c.orientationB),
                  c.overlap)
            << c.name;
        // The boxes are swapped and must give the same answer.
        EXPECT_EQ(intersectOrientedBoxes(c.centreB, c.halfB, c.orientationB, vec3(), vec3(1, 1, 1), none),
                  c.overlap)
            << c.name << " (swapped)";
    }
}

namespace {

struct Box {
    vec3 centre, half;
    Quaternion orientation;
    // Rotates the i-th unit axis into world space.
    vec3 axis(int i) const { return rotate(orientation, vec3(i == 0, i == 1, i == 2)); }
    bool contains(const vec3& p) const {
        // The conjugate undoes the rotation of a unit quaternion, which brings p into the box's
        // own frame.
        vec3 local = rotate(orientation.conjugate(), p - centre);
        return std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y && std::fabs(local.z) <= half.z;
    }
};

// Separation along an axis by projecting all eight corners of both boxes: positive when apart,
// negative when the intervals overlap.
float gapAlong(const Box& a, const Box& b, const vec3& axis) {
    auto interval = [&](const Box& box, float& lo, float& hi) {
        lo = std::numeric_limits<float>::max();
        hi = -lo;
        for (int k = 0; k < 8; ++k) {
            // Bits 0, 1 and 2 of k pick the sign along each box axis, which gives all eight
            // corners.
            vec3 corner = box.centre + box.axis(0) * (k & 1 ? box.half.x : -box.half.x) +
                          box.axis(1) * (k & 2 ? box.half.y : -box.half.y) +
                          box.axis(2) * (k & 4 ? box.half.z : -box.half.z);
            float d = dot(corner, axis);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    };
    float alo, ahi, blo, bhi;
    interval(a, alo, ahi);
    interval(b, blo, bhi);
    // Positive only when one projected interval lies wholly beyond the other.
    return std::max(blo - ahi, alo - bhi);
}

} // namespace

// Both boxes turned arbitrarily (the general pair, where the rotation between the two frames
// does not commute), checked against the fifteen axes in world space and against points found
// inside both.
TEST(Geometry, OrientedBoxesAgainstWorldSpaceAxes) {
    Random random;
    int overlaps = 0, separations = 0;
    for (int i = 0; i < 2000; ++i) {
        Box a{random.point(1),
              vec3(random.uniform(0.2f, 1.5f), random.uniform(0.2f, 1.5f), random.uniform(0.2f, 1.5f)),
              random.orientation()};
        Box b{random.point(3),
              vec3(random.uniform(0.2f, 1.5f), random.uniform(0.2f, 1.5f), random.uniform(0.2f, 1.5f)),
              random.orientation()};
        // Holds the largest gap over the fifteen axes. Any positive gap separates the boxes, and
        // if all gaps are negative the boxes overlap.
        float worst = -std::numeric_limits<float>::max();
        for (int p = 0; p < 3; ++p) {
            worst = std::max({worst, gapAlong(a, b, a.axis(p)), gapAlong(a, b, b.axis(p))});
            for (int q = 0; q < 3; ++q) {
                vec3 axis = cross(a.axis(p), b.axis(q));
                // Near-parallel axis pairs give a cross product too short to normalise safely, so
                // they are skipped.
                if (length(axis) > 1e-3f) worst = std::max(worst, gapAlong(a, b, normalise(axis)));
            }
        }
        if (std::fabs(worst) < 1e-3f) continue; // too close to touching to call
        bool expected = worst < 0;
        EXPECT_EQ(intersectOrientedBoxes(a.centre, a.half, a.orientation, b.centre, b.half, b.orientation),
                  expected)
            << "case " << i;
        (expected ? overlaps : separations)++;
        // As an independent check of the reference, no point sampled inside a separated a may lie
        // inside b.
        if (!expected) {
            for (int k = 0; k < 50; ++k) {
                vec3 local(random.uniform(-1, 1) * a.half.x, random.uniform(-1, 1) * a.half.y,
                           random.uniform(-1, 1) * a.half.z);
                ASSERT_FALSE(b.contains(a.centre + rotate(a.orientation, local))) << "case " << i;
            }
        }
    }
    // The seed must give both outcomes often, or one path would hardly be exercised.
    EXPECT_GT(overlaps, 300);
    EXPECT_GT(separations, 300);
}
