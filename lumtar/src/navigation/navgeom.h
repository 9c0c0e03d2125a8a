#pragma once
// Small XZ-plane helpers shared by the navigation sources (y is carried along, never tested).

#include "lumtar/core/math.h"

namespace lumtar::nav {

// Points closer than this (squared 3D distance) are the same point.
constexpr float SamePoint = 1e-6f;

// XZ cross product: positive when b turns left of a.
inline float cross(const vec3& a, const vec3& b) { return a.x * b.z - a.z * b.x; }
inline float dotXZ(const vec3& a, const vec3& b) { return a.x * b.x + a.z * b.z; }
inline float lengthSqXZ(const vec3& a) { return a.x * a.x + a.z * a.z; }
inline float distanceSq(const vec3& a, const vec3& b) { return dot(a - b, a - b); }
inline bool coincident(const vec3& a, const vec3& b) { return distanceSq(a, b) < SamePoint; }
inline vec2 xz(const vec3& v) { return {v.x, v.z}; }

// The point of segment a-b nearest to p (3D); a zero-length segment gives a.
inline vec3 closestOnSegment(const vec3& p, const vec3& a, const vec3& b) {
    vec3 d = b - a;
    float len = dot(d, d);
    if (len <= 0) return a;
    float t = dot(p - a, d) / len;
    if (t < 0) return a;
    if (t > 1) return b;
    return a + d * t;
}

} // namespace lumtar::nav
