// How a polygon being added (A) meets the polygons of the mesh: whether two outlines cross, nest,
// share an edge or only touch, and the crossing records along A's outline that the clipping walk
// follows. Most rules deal with outlines that share points or run along each other, the normal
// case for a mesh built from adjacent triangles. The tolerances are part of the walk's contract.

#include "lumtar/navigation/navmesh.h"

#include "navigation/navgeom.h"

#include <cmath>

namespace lumtar {

using nav::coincident;

float angleTo(const vec3& u, const vec3& v) {
    float a = std::atan2(nav::cross(u, v), nav::dotXZ(u, v));
    if (a < -0.0001f) a += 6.28318530717f;
    return a;
}

bool navIntersectionBefore(const NavIntersection& a, const NavIntersection& b) {
    float pa = float(a.edgeA) + a.tA;
    float pb = float(b.edgeA) + b.tA;
    if (std::fabs(pa - pb) < 1e-6f) return a.flags < b.flags;
    return pa < pb;
}

namespace {

// Where the middle of inner's edge e lies in outer: 0 outside, 1 inside, 2 on the outline.
int edgeMiddleIn(const NavPolygon& inner, int e, const NavPolygon& outer) {
    const vec3 m = (inner.points[size_t(e)] + inner.points[size_t((e + 1) % inner.size())]) * 0.5f;
    return outer.contains(m.x, m.z);
}

// Whether inner lies in outer, judged at the middle of inner's first edge. A middle that falls on
// outer's outline decides nothing (a polygon touching outer there would count as inside), so the
// next edge's middle is asked; middles all on the outline count as inside.
bool midpointsInside(const NavPolygon& inner, const NavPolygon& outer) {
    for (int e = 0; e < inner.size(); ++e) {
        int c = edgeMiddleIn(inner, e, outer);
        if (c != 2) return c == 1;
    }
    return true;
}

// Whether the middle of some edge of inner lies strictly inside outer.
bool anyMidpointInside(const NavPolygon& inner, const NavPolygon& outer) {
    for (int e = 0; e < inner.size(); ++e)
        if (edgeMiddleIn(inner, e, outer) == 1) return true;
    return false;
}

} // namespace

// Classifies how this polygon (q) meets the added polygon a: 0 apart, 1 outlines cross, 2 this
// lies in a, 3 a lies in this, 4 a shared edge, 5 they only touch.
int NavPolygon::classifyOverlap(const NavPolygon& a) const {
    const int nq = size(), na = a.size();
    bool touching = false;
    for (int qi = 0; qi < nq; ++qi) {
        const vec3& qs = points[size_t(qi)];
        const vec3& qe = points[size_t((qi + 1) % nq)];
        const vec3 qd = qe - qs;
        for (int ai = 0; ai < na; ++ai) {
            const vec3& as = a.points[size_t(ai)];
            const vec3& ae = a.points[size_t((ai + 1) % na)];
            if (coincident(ae, qs) && coincident(as, qe)) return 4;
            if (coincident(qs, as) || coincident(qs, ae) || coincident(qe, as) || coincident(qe, ae)) {
                touching = true;
                continue;
            }
            const vec3 ad = ae - as;
            float c = nav::cross(qd, ad);
            if (std::fabs(c) < 1e-4f) continue;
            float w = nav::cross(as - qs, ad) / c;
            float v = nav::cross(as - qs, qd) / c;
            if (w < -0.0001f || w > 1.0001f || v < -0.0001f || v > 1.0001f) continue;
            bool decide = false;
            if (w > 0 && w < 1 && v > 0 && v < 1) {
                if (v >= 0.0001f && v <= 0.9999f) return 1;
                decide = true;
            } else if (w <= 0 && v > 0.0001f && v < 0.9999f) {
                return 1;
            } else if ((v <= 0 || v >= 1) && w > 0.0001f && w < 0.9999f) {
                decide = true;
            }
            if (!decide) continue;
            // Whether a's outline passes through q's edge at its point nearest the crossing.
            vec3 first, second;
            if (v > 0.5f) {
                first = as - ae;
                second = a.points[size_t((ai + 2) % na)] - ae;
            } else {
                first = a.points[size_t((ai + na - 1) % na)] - as;
                second = ae - as;
            }
            float k1 = -nav::cross(qd, first), k2 = -nav::cross(qd, second);
            bool below1 = k1 < -0.001f, below2 = k2 < -0.001f;
            if (below1 != below2) return 1;
            if (!below1 && !below2 && ((k1 > 0.001f) != (k2 > 0.001f))) return 1;
            touching = true;
        }
    }
    if (nq && na) {
        if (midpointsInside(*this, a)) return 2;
        if (midpointsInside(a, *this)) return 3;
        // Outlines whose edges all meet at shared corners still overlap when an edge of one runs
        // through the inside of the other (a diagonal of one across the other).
        if (anyMidpointInside(*this, a) || anyMidpointInside(a, *this)) return 1;
    }
    return touching ? 5 : 0;
}

int NavPolygon::findIntersections(NavPolygon* b, std::vector<NavIntersection>& records) {
    const int na = size(), nb = b->size();
    auto A = [&](int i) -> const vec3& { return points[size_t(((i % na) + na) % na)]; };
    auto B = [&](int j) -> const vec3& { return b->points[size_t(((j % nb) + nb) % nb)]; };
    for (int i = 0; i < na; ++i) {
        const int ip = (i + na - 1) % na;
        const vec3& aip = A(ip);
        const vec3& ai = A(i);
        const vec3 dA = ai - aip;
        vec3 n{aip.z - ai.z, 0, ai.x - aip.x};
        n = normalise(n);
        // B's direction from its point k on, past edges that run along A's edge (within 0.01 of its
        // line): where B goes on ahead along A, the side it turns to when it leaves decides, not the
        // rounding of a direction along the line.
        auto leavingLine = [&](int k) {
            vec3 d = B(k) - B(k - 1);
            for (int step = 0; step < nb && std::fabs(nav::dotXZ(n, d)) < 0.01f; ++step, ++k)
                d = B(k + 1) - B(k);
            return d;
        };
        for (int j = 0; j < nb; ++j) {
            const int jp = (j + nb - 1) % nb;
            const vec3& bjp = B(jp);
            const vec3& bj = B(j);

            // Edges with a shared end point: only the pair that both end at it records anything.
            if (coincident(aip, bjp) || coincident(aip, bj) || coincident(ai, bjp) || coincident(ai, bj)) {
                if (!coincident(bj, ai)) continue;
                const vec3& v = ai;
                const vec3& an = A(i + 1);
                const vec3& bn = B(j + 1);
                bool x1 = coincident(bjp, aip) != coincident(bn, an);
                bool x2 = coincident(bjp, an) != coincident(bn, aip);
                if (x1 || x2) {
                    bool refNext = !coincident(bjp, aip) && !coincident(bn, aip);
                    vec3 ref = refNext ? an - v : aip - v;
                    vec3 other = refNext ? aip - v : an - v;
                    vec3 bd = (!coincident(bn, an) && !coincident(bn, aip)) ? bn - v : bjp - v;
                    float alpha = angleTo(ref, other), beta = angleTo(ref, bd);
                    if (std::fabs(alpha - beta) > 0.0001f)
                        records.push_back({x1 != (alpha < beta) ? 1u : 0u, this, b, i, j, 0, 0, ai});
                    continue;
                }
                if (coincident(bjp, an) || coincident(bjp, aip)) continue;
                const vec3 ref = aip - v;
                float alpha = angleTo(ref, an - v), beta = angleTo(ref, bjp - v),
                      gamma = angleTo(ref, bn - v);
                if (std::fabs(alpha - gamma) < 1e-6f && std::fabs(beta) < 1e-6f) continue;
                if (std::fabs(alpha - beta) < 0.0001f && std::fabs(gamma) < 0.0001f) continue;
                if ((beta < alpha) != (gamma < alpha) || std::fabs(alpha - beta) < 0.0001f ||
                    std::fabs(gamma) < 0.0001f || std::fabs(beta) < 0.0001f) {
                    bool entering = beta >= 0.0001f ? alpha <= beta + 0.0001f : gamma <= alpha;
                    records.push_back({entering ? 1u : 0u, this, b, i, j, 0, 0, ai});
                } else if ((beta < alpha && gamma < alpha) || (alpha < beta && alpha < gamma)) {
                    float h1 = nav::cross(bj - bjp, bn - bjp);
                    bool leftNext = nav::cross(bn - bj, aip - bj) > 0;
                    bool leftPrev = nav::cross(bj - bjp, aip - bjp) > 0;
                    if ((leftNext && (h1 <= 0 || leftPrev)) || (!leftNext && h1 <= 0 && leftPrev)) {
                        records.push_back({0, this, b, i, j, 0, 0, ai});
                        records.push_back({1, this, b, i, j, 0.0001f, 0.0001f, ai});
                    }
                }
                continue;
            }

            // Crossing edges.
            const vec3 dBedge = bj - bjp;
            float d = nav::cross(dA, dBedge);
            if (std::fabs(d) < 0.0001f) continue;
            float tA = nav::cross(bjp - aip, dBedge) / d;
            float tB = nav::cross(bjp - aip, dA) / d;
            if (tA < -0.0001f || tA > 1.0001f || tB < -0.0001f || tB > 1.0001f) continue;
            if (tA > 0.99999f) tA = 1;
            if (tA < 0.00001f) tA = 0;
            if (tB > 0.99999f) tB = 1;
            if (tB < 0.00001f) tB = 0;
            if (std::fabs(nav::dotXZ(n, bjp - aip)) < 0.01f && std::fabs(nav::dotXZ(n, bj - aip)) < 0.01f)
                continue;
            // A's edge through a corner of B, with B's outline on one side of it only (a corner
            // touching the edge), does not cross B: both sides of the edge lie inside B's corner
            // or both outside. Corners along A's line are left to the rules above and below.
            if ((tB == 0 || tB == 1) && tA > 0 && tA < 1) {
                const int v = tB == 0 ? jp : j;
                const vec3& corner = B(v);
                const vec3 next = B(v + 1) - corner, prev = B(v - 1) - corner;
                const float span = angleTo(next, prev);
                const float ahead = angleTo(next, dA), behind = angleTo(next, aip - ai);
                auto clear = [&](float a) {
                    return a > 0.0001f && a < 6.2831f && std::fabs(a - span) > 0.0001f;
                };
                if (clear(ahead) && clear(behind) && (ahead < span) == (behind < span)) continue;
            }

            NavIntersection r{0, this, b, ip, jp, tA, tB, bjp + dBedge * tB};
            const vec3& an = tA < 1 ? ai : A(i + 1);
            const vec3& bn = tB < 1 ? bj : B(j + 1);
            const vec3 dB = tB < 1 ? dBedge : B(j + 1) - bj;
            float side = nav::cross(dB, an - bn);
            bool entering = side >= 0;
            if (std::fabs(side) < 1e-6f && tA == 1)
                entering = nav::cross(dB, ai - aip) > 0;
            else if (std::fabs(side) < 1e-6f)
                entering = nav::dotXZ(nav::dotXZ(dB, dA) > 0 ? leavingLine(tB < 1 ? j : j + 1) : dB, n) < 0;
            r.flags = entering ? 1u : 0u;
            if (tB == 1 && std::fabs(nav::dotXZ(n, bn - bj)) < 0.01f && nav::dotXZ(n, bjp - bj) > 0) continue;
            if (tB == 0 && std::fabs(nav::dotXZ(n, bjp - B(jp - 1))) < 0.01f && nav::dotXZ(n, bj - bjp) > 0)
                continue;
            for (const NavIntersection& e : records)
                if (e.edgeA == r.edgeA && std::fabs(e.tA - r.tA) < 0.0001f) r.tA = e.tA;
            if (r.tA == 1) {
                r.edgeA = i;
                r.tA = 0;
                if (r.tB == 1) {
                    r.edgeB = j;
                    r.tB = 0;
                }
            } else if (r.tB == 1) {
                r.edgeB = j;
                r.tB = 0;
            }
            bool repeated = false;
            for (const NavIntersection& e : records) {
                if (e.polygonB != b || e.flags != r.flags) continue;
                if (r.tA == 0 && e.tA == 0 && e.edgeA == r.edgeA) repeated = true;
                if (r.tB == 0 && e.tB == 0 && e.edgeB == r.edgeB) repeated = true;
            }
            if (repeated) continue;
            // A crossing on a point of A whose neighbours both lie inside B also leaves B just before it.
            if (r.tA == 0 && (r.flags & 1) && nav::cross(dB, A(r.edgeA - 1) - bn) > 0 &&
                nav::cross(dB, A(r.edgeA + 1) - bn) > 0)
                records.push_back(
                    {0, this, b, (r.edgeA + na - 1) % na, r.edgeB, 0.9999f, r.tB - 0.0001f, r.point});
            records.push_back(r);
        }
    }
    return int(records.size());
}

} // namespace lumtar
