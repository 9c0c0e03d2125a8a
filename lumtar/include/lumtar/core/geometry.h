#pragma once
// Closest points and intersection tests: rays, lines and segments against planes, spheres,
// capsules, boxes and triangles, 2D segment crossings and oriented-box overlap. Pure functions:
// no state, no allocation, no messages. Outputs go through reference arguments; on a false
// result an output is written only where the function says so.
//
// A ray is origin + t x direction for t >= 0. A plane is the points p with normal . p = d. A box
// is a centre and half extents (plus an orientation for oriented boxes). A capsule is the segment
// p-q swollen by a radius. Small quantities are compared with Epsilon (0.001) in double precision,
// strictly: 0.001 itself is not small.

#include "lumtar/core/math.h"

namespace lumtar {

constexpr double GeometryEpsilon = 0.001;

// The point of segment a-b nearest to p (a for a segment of zero length).
vec3 closestPointOnSegment(const vec3& p, const vec3& a, const vec3& b);

// Squared distance between the closest points of segments p1-q1 and p2-q2; s and t are their
// parameters (0 to 1) on the two segments. Segments with squared length below Epsilon count as
// their start point.
float closestSegmentPoints(const vec3& p1, const vec3& q1, const vec3& p2, const vec3& q2, float& s,
                           float& t);
// As above, also writing the closest points c1 and c2.
float closestSegmentPoints(const vec3& p1, const vec3& q1, const vec3& p2, const vec3& q2, float& s, float& t,
                           vec3& c1, vec3& c2);

// True when the ray meets the plane at t >= 0. Unless the ray is parallel, t is written also when
// it is negative. The point form writes origin + t x direction, or the origin when parallel.
bool intersectRayPlane(const vec3& origin, const vec3& direction, const vec3& normal, float d, float& t);
bool intersectRayPlane(const vec3& origin, const vec3& direction, const vec3& normal, float d, vec3& point);

// Unit direction. t is the entry parameter, 0 when the origin is inside.
bool intersectRaySphere(const vec3& origin, const vec3& direction, const vec3& centre, float radius,
                        float& t);
bool intersectRaySphere(const vec3& origin, const vec3& direction, const vec3& centre, float radius,
                        vec3& point);

// Unit direction. A ray starting inside the cylindrical part and not running along the axis
// misses; a capsule whose axis is shorter than the square root of Epsilon is the sphere at p.
bool intersectRayCapsule(const vec3& origin, const vec3& direction, const vec3& p, const vec3& q,
                         float radius, float& t);

// Axis-aligned box by slabs; t is the entry parameter, 0 when the origin is inside.
bool intersectRayBox(const vec3& origin, const vec3& direction, const vec3& centre, const vec3& halfExtents,
                     float& t);
bool intersectRayBox(const vec3& origin, const vec3& direction, const vec3& centre, const vec3& halfExtents,
                     vec3& point);
bool intersectRayOrientedBox(const vec3& origin, const vec3& direction, const vec3& centre,
                             const vec3& halfExtents, const Quaternion& orientation, float& t);

// Either face counts, and so do edges and corners. t is written whenever the ray's line meets
// the triangle, also behind the origin; the result is t >= 0.
bool intersectRayTriangle(const vec3& origin, const vec3& direction, const vec3& a, const vec3& b,
                          const vec3& c, float& t);

// The infinite line through p and q against a triangle. Forms: barycentric weights of a, b and c;
// the line parameter of the hit (0 at p, 1 at q); and (intersectLineTrianglePoint) the point.
bool intersectLineTriangle(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c,
                           vec3& barycentric);
bool intersectLineTriangle(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c,
                           float& parameter);
bool intersectLineTrianglePoint(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c,
                                vec3& point);

// The point of triangle abc nearest to p, and the feature it lies on: 0 inside the face, 1, 2
// and 3 the corners a, b and c, 4 edge ab, 5 edge bc, 6 edge ca.
int closestPointOnTriangle(const vec3& p, const vec3& a, const vec3& b, const vec3& c, vec3& out);

// True when segments p1-p2 and p3-p4 cross (touching end points included). ua and ub, the
// parameters along each, are written whenever the lines are not parallel; so is the point form's
// crossing of the two lines.
bool intersectSegments2D(const vec2& p1, const vec2& p2, const vec2& p3, const vec2& p4, float& ua,
                         float& ub);
bool intersectSegments2D(const vec2& p1, const vec2& p2, const vec2& p3, const vec2& p4, vec2& point);

// Separating-axis test of two oriented boxes; touching counts as overlapping.
bool intersectOrientedBoxes(const vec3& centreA, const vec3& halfA, const Quaternion& orientationA,
                            const vec3& centreB, const vec3& halfB, const Quaternion& orientationB);

} // namespace lumtar
