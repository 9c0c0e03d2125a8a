// Turns the outlines the clipping produces back into what a mesh keeps: linked polygons of one
// type merged into one, outlines cleaned of repeated and straight points and folded spikes, and
// non-convex outlines cut into convex pieces along diagonals, linked to each other.
//
// Sections: merging, simplifying, diagonals, convex splitting, regions.

#include "lumtar/navigation/navmesh.h"

#include "navigation/navgeom.h"

#include <algorithm>
#include <cmath>

namespace lumtar {

using nav::coincident;

namespace {

int wrap(int i, int n) { return ((i % n) + n) % n; }

bool isSelfLink(const NavLink* link) { return link && link->polygonA == link->polygonB; }

bool straight(const vec3& c, const vec3& i, const vec3& k) {
    return std::fabs(nav::cross(i - c, k - c)) < 1e-4f;
}

// A point of a polygon with what the corner tests read of its neighbours.
struct Corner {
    vec3 at, prev, next;
    vec3 toNext;   // next - at
    vec3 fromPrev; // at - prev
    bool convex;

    Corner(const NavPolygon& p, int a)
        : at(p.points[size_t(a)]), prev(p.points[size_t(wrap(a - 1, p.size()))]),
          next(p.points[size_t(wrap(a + 1, p.size()))]), toNext(next - at), fromPrev(at - prev),
          convex(nav::cross(fromPrev, next - prev) > 0) {}

    // Whether point b lies inside the corner.
    bool holds(const vec3& b) const {
        bool leftNext = nav::cross(toNext, b - at) > 0;
        bool leftPrev = nav::cross(fromPrev, b - prev) > 0;
        return (leftNext && (leftPrev || !convex)) || (!leftNext && !convex && leftPrev);
    }
};

// Whether point b lies inside the corner of polygon p at point a.
bool insideCorner(const NavPolygon& p, int a, const vec3& b) { return Corner(p, a).holds(b); }

// Segment parameters of p0-p1 and q0-q1 on the XZ plane; false when nearly parallel.
bool segmentParameters(const vec3& p0, const vec3& p1, const vec3& q0, const vec3& q1, float& s, float& t) {
    vec3 d1 = p1 - p0, d2 = q1 - q0;
    float c = nav::cross(d1, d2);
    if (std::fabs(c) < 1e-4f) return false;
    s = nav::cross(q0 - p0, d2) / c;
    t = nav::cross(q0 - p0, d1) / c;
    return true;
}

bool inTolerance(float v) { return v >= -0.0001f && v <= 1.0001f; }

// Whether point x lies on the segment from p to q, strictly between its ends.
bool throughPoint(const vec3& p, const vec3& q, const vec3& x) {
    const vec3 d = q - p;
    const float lengthSq = d.x * d.x + d.z * d.z;
    if (lengthSq <= 0 || !straight(p, x, q)) return false;
    const float t = ((x.x - p.x) * d.x + (x.z - p.z) * d.z) / lengthSq;
    return t > 0 && t < 1;
}

} // namespace

// ---- Merging ----

int mergeLinked(std::vector<NavPolygon*>& list) {
    int count = int(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size(); ++j) {
            NavPolygon* a = list[i];
            NavPolygon* b = list[j];
            if (!a || !b || a->type != b->type) continue;
            int ea = -1, eb = -1;
            for (int e = 0; e < a->size() && ea < 0; ++e) {
                const NavLink* link = a->links[size_t(e)];
                if (!link) continue;
                if (link->polygonA == a && link->edgeA == e && link->polygonB == b) {
                    ea = e;
                    eb = link->edgeB;
                } else if (link->polygonB == a && link->edgeB == e && link->polygonA == b) {
                    ea = e;
                    eb = link->edgeA;
                }
            }
            if (ea < 0) continue;
            NavPolygon* merged = a->mergeAlong(b, ea, eb);
            delete a;
            delete b;
            list[i] = list[j] = nullptr;
            list.push_back(merged);
            --count;
            break;
        }
    }
    return count;
}

NavPolygon* NavPolygon::mergeAlong(NavPolygon* s, int a, int b) {
    const int nr = size(), ns = s->size();
    NavPolygon* result = createLike(nr + ns - 2, nullptr);
    int k = 0;
    for (int step = 0; step < nr - 1; ++step, ++k) {
        int e = (a + 1 + step) % nr;
        result->points[size_t(k)] = points[size_t(e)];
        NavLink::reattach(links[size_t(e)], this, e, result, k);
    }
    for (int step = 0; step < ns - 1; ++step, ++k) {
        int e = (b + 1 + step) % ns;
        result->points[size_t(k)] = s->points[size_t(e)];
        NavLink::reattach(s->links[size_t(e)], s, e, result, k);
    }
    result->simplify();
    return result;
}

// ---- Simplifying ----

int NavPolygon::simplify() {
    int removed = 0;
    int n = size();
    if (n >= 2 && coincident(points[size_t(n - 1)], points[0])) {
        removePoint(n - 1);
        ++removed;
    }
    n = size();
    int i = 0, c = n - 1;
    while (i < n && c < n && c >= 0) {
        NavLink* lc = links[size_t(c)];
        NavLink* li = links[size_t(i)];
        const int j = i + 1, k = j % n;
        const vec3 pc = points[size_t(c)], pi = points[size_t(i)], pk = points[size_t(k)];
        int dropped = 0;
        if (!lc && !li) {
            if (pc == pk || straight(pc, pi, pk) || coincident(pi, pc)) {
                removePoint(i);
                dropped = 1;
            }
        } else if (!lc || !li) {
            if (coincident(pi, pc)) {
                removePoint(li ? c : i); // the linked edge survives
                dropped = 1;
            }
        } else if (lc == li) {
            if (!coincident(pc, pk)) break; // a folded spike that does not close: leave the rest
            removePoint(std::max(i, c));
            removePoint(std::min(i, c));
            dropped = 2;
        } else if (!(isSelfLink(lc) && isSelfLink(li))) {
            NavPolygon* other = lc->polygonA == this ? lc->polygonB : lc->polygonA;
            NavPolygon* otherI = li->polygonA == this ? li->polygonB : li->polygonA;
            const int t = lc->polygonA == this ? lc->edgeB : lc->edgeA;
            const int tI = li->polygonA == this ? li->edgeB : li->edgeA;
            // The neighbour's two edges must meet at this point too: where its outline touches
            // itself there, they are not one straight run on its side.
            const bool runOnBoth = other == otherI && other != this && tI == wrap(t - 1, other->size()) &&
                                   coincident(other->points[size_t(t)], pi);
            if (straight(pc, pi, pk) && runOnBoth) {
                removePoint(i);
                other->removePoint(t);
                int nn = size(), no = other->size();
                createLink(this, wrap(i - 1, nn), other, wrap(t - 1, no));
                verifyLinks(false);
                other->verifyLinks(false);
                dropped = 1;
            } else if (coincident(pi, pc)) {
                removePoint(c);
                dropped = 1;
            }
        } else {
            // Two different bridges meet at point i: find where the outline comes back to it.
            int m = -1;
            for (int s = j; s < n && m < 0; ++s)
                if (points[size_t(s)] == pi) m = s;
            if (m >= 0) {
                std::swap(links[size_t(c)], links[size_t(i)]);
                for (int slot : {c, i}) {
                    NavLink* link = links[size_t(slot)];
                    int old = slot == c ? i : c;
                    if (link->polygonA == this && link->edgeA == old)
                        link->edgeA = slot;
                    else if (link->polygonB == this && link->edgeB == old)
                        link->edgeB = slot;
                }
                removePoint(m);
                removePoint(i);
                dropped = 2;
            }
        }
        if (!dropped) {
            c = i;
            i = j;
            continue;
        }
        removed += dropped;
        n = size();
        if (i == 0) c = n - 1;
        if (dropped == 2 && n < i) break;
    }
    return removed;
}

// ---- Diagonals ----

namespace {

// Whether the diagonal from point a to point b of a polygon runs through another point of its
// outline or crosses one of its edges. The cheapest test that can rule a point or an edge out
// comes first.
bool crossesOutline(const NavPolygon& p, int a, int b) {
    const int n = p.size();
    const vec3& pa = p.points[size_t(a)];
    const vec3& pb = p.points[size_t(b)];
    const vec3 d = pb - pa;
    if (d.x * d.x + d.z * d.z > 0) {
        for (int e = 0; e < n; ++e) {
            // A diagonal running through another point of the outline would cut off a piece of no
            // width along it.
            const vec3& x = p.points[size_t(e)];
            if (e == a || e == b || !straight(pa, x, pb)) continue;
            if (!coincident(x, pa) && !coincident(x, pb) && throughPoint(pa, pb, x)) return true;
        }
    }
    for (int e = 0; e < n; ++e) {
        int f = e + 1 == n ? 0 : e + 1;
        if (e == a || e == b || f == a || f == b) continue;
        const vec3& s = p.points[size_t(e)];
        const vec3& t = p.points[size_t(f)];
        float u = 0, v = 0;
        if (!segmentParameters(pa, pb, s, t, u, v)) continue;
        if (s == pa || s == pb || t == pa || t == pb) continue;
        if (inTolerance(u) && inTolerance(v) && u > 0 && u < 1 && v > 0 && v < 1) return true;
    }
    return false;
}

} // namespace

int NavPolygon::isValidDiagonal(int a, int b) const {
    if (!insideCorner(*this, a, points[size_t(b)]) || !insideCorner(*this, b, points[size_t(a)])) return 2;
    if (isConvex()) return 1;
    return crossesOutline(*this, a, b) ? 3 : 1;
}

int NavPolygon::isValidCut(int a, const vec3& point) const {
    const int n = size();
    const vec3& pa = points[size_t(a)];
    if (!insideCorner(*this, a, point)) return 2;
    if (isConvex()) return 1;
    for (int e = 0; e < n; ++e) {
        int f = (e + 1) % n;
        if (e == a || f == a) continue;
        const vec3& s = points[size_t(e)];
        const vec3& t = points[size_t(f)];
        if ((s == pa && t == point) || (s == point && t == pa)) continue;
        if (s == pa || t == pa || s == point || t == point) return 3;
        float u = 0, v = 0;
        if (segmentParameters(pa, point, s, t, u, v) && inTolerance(u) && inTolerance(v)) return 3;
    }
    return 1;
}

// ---- Convex splitting ----

int splitNonConvex(std::vector<NavPolygon*>& list) {
    const size_t start = list.size();
    for (size_t i = 0; i < start; ++i) {
        NavPolygon* p = list[i];
        if (!p || p->isConvex()) continue;
        size_t before = list.size();
        p->splitConvex(list);
        // A polygon with no valid diagonal stays as it is rather than vanishing from the mesh.
        if (list.size() == before) continue;
        delete p;
        list[i] = nullptr;
    }
    return int(list.size() - start);
}

namespace {

// A diagonal that splitConvex may cut along, and the pieces on its two sides once cut.
struct Candidate {
    int l, m, score;
    float length;
    bool chosen = false;
    NavPolygon* piece[2] = {nullptr, nullptr}; // side l->m, side m->l
    int edge[2] = {-1, -1};
    bool done[2] = {false, false};
};

// One step of a piece's outline: along an edge of the polygon or along a chosen diagonal.
struct Step {
    int from;      // the point the step starts at
    int candidate; // -1 for an outline edge
    int side;
};

// splitConvex's working lists, kept from one call to the next: a mesh build splits a polygon for
// nearly every triangle it adds, and should allocate only the pieces.
struct SplitScratch {
    std::vector<char> reflex, dropped;
    std::vector<int> twin, byX, later, earlier, reflexPoints;
    std::vector<Corner> corners;
    std::vector<Candidate> candidates;
    std::vector<size_t> chosen;
    std::vector<Step> path;
};

SplitScratch& splitScratch() {
    thread_local SplitScratch scratch;
    return scratch;
}

} // namespace

int NavPolygon::splitConvex(std::vector<NavPolygon*>& list) {
    const int n = size();
    if (n < 4) return int(list.size());
    auto P = [&](int i) -> const vec3& { return points[size_t(wrap(i, n))]; };

    SplitScratch& scratch = splitScratch();
    std::vector<char>& reflex = scratch.reflex;
    reflex.assign(size_t(n), 0);
    int reflexCount = 0;
    for (int k = 0; k < n; ++k)
        if (!isConvexVertex(k)) {
            reflex[size_t(k)] = 1;
            ++reflexCount;
        }
    // Twins: a point's last coincident point at least two places on, else its last coincident
    // point at least two places back (what pairing every point with every later one would leave).
    // Coincident points are close in x, so each point is paired only with its neighbours in x.
    std::vector<int>& twin = scratch.twin;
    twin.assign(size_t(n), -2);
    {
        std::vector<int>& byX = scratch.byX;
        byX.clear();
        for (int k = 0; k < n; ++k)
            if (!std::isnan(P(k).x)) byX.push_back(k);
        std::sort(byX.begin(), byX.end(), [&](int a, int b) { return P(a).x < P(b).x; });
        std::vector<int>& later = scratch.later;
        std::vector<int>& earlier = scratch.earlier;
        later.assign(size_t(n), -1);
        earlier.assign(size_t(n), -1);
        for (size_t a = 0; a < byX.size(); ++a)
            for (size_t b = a + 1; b < byX.size() && P(byX[b]).x - P(byX[a]).x < 2e-3f; ++b) {
                const int lo = std::min(byX[a], byX[b]), hi = std::max(byX[a], byX[b]);
                if (hi < lo + 2 || !coincident(P(lo), P(hi))) continue;
                later[size_t(lo)] = std::max(later[size_t(lo)], hi);
                earlier[size_t(hi)] = std::max(earlier[size_t(hi)], lo);
            }
        for (int k = 0; k < n; ++k)
            if (later[size_t(k)] >= 0)
                twin[size_t(k)] = later[size_t(k)];
            else if (earlier[size_t(k)] >= 0)
                twin[size_t(k)] = earlier[size_t(k)];
    }

    // Candidates: pairs (l, m), l < m, with a reflex end, in the order of l and then m.
    std::vector<int>& reflexPoints = scratch.reflexPoints;
    reflexPoints.clear();
    for (int k = 0; k < n; ++k)
        if (reflex[size_t(k)]) reflexPoints.push_back(k);
    std::vector<Candidate>& candidates = scratch.candidates;
    candidates.clear();
    std::vector<Corner>& corners = scratch.corners;
    corners.clear();
    for (int k = 0; k < n; ++k) corners.emplace_back(*this, k);
    auto consider = [&](int l, int m) {
        const Corner& cl = corners[size_t(l)];
        const Corner& cm = corners[size_t(m)];
        float len = nav::distanceSq(cl.at, cm.at);
        if (len < nav::SamePoint) {
            if (cl.holds(cm.next) && cm.holds(cl.next)) candidates.push_back({l, m, 5, 0});
            return;
        }
        int tl = twin[size_t(l)], tm = twin[size_t(m)];
        if (tm == l - 1 || tm == l + 1 || tl == m - 1 || tl == m + 1 || std::abs(tl - tm) == 1) return;
        // The corner tests of a valid diagonal; whether it crosses the outline is asked only of
        // the candidates the choice below reaches (the sort is stable, so leaving the others in
        // the list until then changes no order).
        if (!cl.holds(cm.at) || !cm.holds(cl.at)) return;
        int score = 0;
        for (int end = 0; end < 2; ++end) {
            const Corner& v = end ? cm : cl;
            const vec3& w = end ? cl.at : cm.at;
            if (!reflex[size_t(end ? m : l)]) continue;
            bool good = nav::cross(v.toNext, w - v.next) > 0 && nav::cross(v.prev - v.at, w - v.prev) < 0;
            score += good ? 3 : 2;
        }
        candidates.push_back({l, m, score, len});
    };
    for (int l = 0; l < n; ++l) {
        if (reflex[size_t(l)]) {
            for (int m = l + 2; m < n; ++m) consider(l, m);
        } else {
            for (auto m = std::lower_bound(reflexPoints.begin(), reflexPoints.end(), l + 2);
                 m != reflexPoints.end(); ++m)
                consider(l, *m);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.score != b.score ? a.score > b.score : a.length < b.length;
    });

    // Choose diagonals until no point is reflex.
    const bool convex = isConvex();
    std::vector<char>& dropped = scratch.dropped;
    dropped.assign(candidates.size(), 0);
    std::vector<size_t>& chosen = scratch.chosen;
    chosen.clear();
    for (size_t ci = 0; ci < candidates.size() && reflexCount > 0; ++ci) {
        Candidate& cand = candidates[ci];
        if (dropped[ci] || (!reflex[size_t(cand.l)] && !reflex[size_t(cand.m)])) continue;
        if (cand.length == 0) {
            for (size_t o = ci + 1; o < candidates.size(); ++o)
                if (candidates[o].length != 0 && (candidates[o].l == cand.m || candidates[o].m == cand.m))
                    dropped[o] = 1;
            if (nav::cross(P(cand.l) - P(cand.l - 1), P(cand.m + 1) - P(cand.l - 1)) > 0 &&
                nav::cross(P(cand.l) - P(cand.m - 1), P(cand.l + 1) - P(cand.m - 1)) > 0) {
                for (int v : {cand.l, cand.m})
                    if (reflex[size_t(v)]) {
                        reflex[size_t(v)] = 0;
                        --reflexCount;
                    }
            }
            cand.chosen = true;
            chosen.push_back(ci);
            continue;
        }
        if (!convex && crossesOutline(*this, cand.l, cand.m)) continue; // not a valid diagonal
        bool crossing = false;
        for (size_t o : chosen) {
            const Candidate& other = candidates[o];
            if (P(cand.l) == P(other.l) || P(cand.l) == P(other.m) || P(cand.m) == P(other.l) ||
                P(cand.m) == P(other.m))
                continue;
            float s = 0, t = 0;
            if (!segmentParameters(P(cand.l), P(cand.m), P(other.l), P(other.m), s, t)) continue;
            if (inTolerance(s) && inTolerance(t) && ((s > 0 && s < 1) || (t > 0 && t < 1))) {
                crossing = true;
                break;
            }
        }
        if (crossing) continue;
        cand.chosen = true;
        chosen.push_back(ci);
        for (int v : {cand.l, cand.m}) {
            if (!reflex[size_t(v)]) continue;
            vec3 e1 = P(v + 1) - P(v), e2 = P(v - 1) - P(v);
            for (size_t o : chosen) {
                const Candidate& other = candidates[o];
                if (other.l != v && other.m != v) continue;
                vec3 d = P(other.l == v ? other.m : other.l) - P(v);
                if (nav::cross(e1, d) > 0 && nav::cross(d, e2) > 0) {
                    reflex[size_t(v)] = 0;
                    --reflexCount;
                    break;
                }
                if (nav::cross(d, e2) > 0)
                    e2 = d;
                else if (nav::cross(e1, d) > 0)
                    e1 = d;
            }
        }
    }

    // Trace the pieces: each directed side of a chosen diagonal starts a piece that follows the
    // outline and the diagonals back to its start.
    const size_t bound = size_t(n) + 2 * chosen.size() + 2;
    for (size_t ci : chosen) {
        for (int side = 0; side < 2; ++side) {
            if (candidates[ci].done[side]) continue;
            std::vector<Step>& path = scratch.path;
            path.clear();
            const int s = side ? candidates[ci].m : candidates[ci].l;
            path.push_back({s, int(ci), side});
            int x = side ? candidates[ci].l : candidates[ci].m;
            int lastCandidate = int(ci);
            bool open = false;
            while (x != s) {
                if (path.size() > bound) {
                    open = true;
                    break;
                }
                int best = -1, bestSide = 0, bestDistance = -1;
                const int limit = wrap(s - x, n);
                for (size_t o : chosen) {
                    if (int(o) == lastCandidate) continue;
                    const Candidate& other = candidates[o];
                    int y;
                    int otherSide;
                    if (other.l == x) {
                        y = other.m;
                        otherSide = 0;
                    } else if (other.m == x) {
                        y = other.l;
                        otherSide = 1;
                    } else {
                        continue;
                    }
                    int distance = wrap(y - x, n);
                    if (distance > limit || distance <= bestDistance) continue;
                    best = int(o);
                    bestSide = otherSide;
                    bestDistance = distance;
                }
                if (best >= 0) {
                    if (candidates[size_t(best)].done[bestSide]) break;
                    path.push_back({x, best, bestSide});
                    lastCandidate = best;
                    x = bestSide ? candidates[size_t(best)].l : candidates[size_t(best)].m;
                } else {
                    path.push_back({x, -1, 0});
                    lastCandidate = -1;
                    x = wrap(x + 1, n);
                }
            }
            if (open) continue;
            int count = 0;
            for (const Step& step : path)
                if (step.candidate < 0 || candidates[size_t(step.candidate)].length != 0) ++count;
            for (const Step& step : path)
                if (step.candidate >= 0) candidates[size_t(step.candidate)].done[step.side] = true;
            if (count <= 2) continue;
            NavPolygon* piece = createLike(count, nullptr);
            int k = 0;
            for (const Step& step : path) {
                if (step.candidate >= 0 && candidates[size_t(step.candidate)].length == 0) continue;
                piece->points[size_t(k)] = P(step.from);
                if (step.candidate < 0) {
                    NavLink::reattach(links[size_t(step.from)], this, step.from, piece, k);
                } else {
                    Candidate& cand = candidates[size_t(step.candidate)];
                    cand.piece[step.side] = piece;
                    cand.edge[step.side] = k;
                    if (NavPolygon* opposite = cand.piece[1 - step.side])
                        createLink(piece, k, opposite, cand.edge[1 - step.side]);
                }
                ++k;
            }
            list.push_back(piece);
        }
    }
    return int(list.size());
}

// ---- Regions ----

void NavMesh::mergeRegion(NavPolygon* polygon, const char* typeName) {
    int type = getPolygonType(typeName);
    std::vector<NavPolygon*> list{polygon};
    for (int i = 0; i < polygon->size(); ++i) {
        NavPolygon* n = polygon->getNeighbour(i);
        if (n && n->type == type && std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
    }
    for (NavPolygon* p : list) removePolygon(p);
    if (list.size() >= 2) {
        mergeLinked(list);
        splitNonConvex(list);
    }
    for (NavPolygon* p : list) {
        if (!p) continue;
        p->updateBounds();
        insertPolygon(p, 0);
    }
}

} // namespace lumtar
