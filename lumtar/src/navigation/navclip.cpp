// Adding a polygon to a navigation mesh without overlaps. The polygons the new outline overlaps
// (and those linked to them that it touches) leave the mesh; where outlines cross, a walk over the
// crossing records builds the new outlines: the union with overlapped polygons of the new type,
// and the overlapped polygons minus the new area where the new priority is at least theirs.
// Links move to the new outlines along the edges that survive; the results are cut into convex
// pieces and put back with new ids. A walk that cannot finish puts the mesh back as it was.
//
// Sections: adding, overlaps, walking, outlines and holes, putting back.

#include "lumtar/navigation/navmesh.h"

#include "navigation/navgeom.h"
#include "navigation/navmeshindex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumtar {

using nav::coincident;

namespace {

int wrap(int i, int n) { return ((i % n) + n) % n; }

float paramA(const NavIntersection& r) { return float(r.edgeA) + r.tA; }
float paramB(const NavIntersection& r) { return float(r.edgeB) + r.tB; }

// Whether every point of `inner` lies inside `outer` or on its outline.
bool liesIn(const NavPolygon& inner, const NavPolygon& outer) {
    for (const vec3& p : inner.points)
        if (!outer.contains(p.x, p.z)) return false;
    return true;
}

// Whether a crossing record names the polygon.
bool isCrossed(const std::vector<NavIntersection>& records, const NavPolygon* p) {
    return std::any_of(records.begin(), records.end(),
                       [p](const NavIntersection& r) { return r.polygonA == p || r.polygonB == p; });
}

bool namesSlot(const NavLink* link, const NavPolygon* p, int e) {
    return (link->polygonA == p && link->edgeA == e) || (link->polygonB == p && link->edgeB == e);
}

// Deletes a polygon under construction, letting go of slots that hold other polygons' links.
void discard(NavPolygon* p) {
    if (!p) return;
    p->verifyLinks(true);
    delete p;
}

#ifndef NDEBUG
void checkLinks() { checkLinkRegistry(); }
#else
void checkLinks() {}
#endif

// What the mesh held before an addition took polygons out of it, enough to put them back. The
// polygons' points and edges sit in two flat lists.
struct Snapshot {
    struct Edge {
        NavPolygon* outside = nullptr; // a polygon that stays in the mesh
        int inside = -1;               // or the index of another taken polygon
        int edge = -1;
        float width = 0, reserved = 0, distance = 0;
    };
    struct Polygon {
        size_t first, count; // in points and edges
        int16_t type;
        uint16_t flags;
        vec3 centre, extents;
        uint32_t id;
    };
    std::vector<Polygon> polygons;
    std::vector<vec3> points;
    std::vector<Edge> edges;

    explicit Snapshot(const std::vector<NavPolygon*>& taken) {
        polygons.reserve(taken.size());
        for (const NavPolygon* p : taken) {
            polygons.push_back(
                {points.size(), size_t(p->size()), p->type, p->flags, p->centre, p->extents, p->id});
            points.insert(points.end(), p->points.begin(), p->points.end());
            for (int e = 0; e < p->size(); ++e) {
                Edge& edge = edges.emplace_back();
                const NavLink* link = p->links[size_t(e)];
                if (!link || !namesSlot(link, p, e)) continue;
                bool sideA = link->polygonA == p && link->edgeA == e;
                NavPolygon* other = sideA ? link->polygonB : link->polygonA;
                edge.edge = sideA ? link->edgeB : link->edgeA;
                auto found = std::find(taken.begin(), taken.end(), other);
                if (found != taken.end())
                    edge.inside = int(found - taken.begin());
                else
                    edge.outside = other;
                edge.width = link->width;
                edge.reserved = link->reserved;
                edge.distance = link->distance;
            }
        }
    }

    void restore(NavMesh& mesh) const {
        std::vector<NavPolygon*> made;
        for (const Polygon& s : polygons) {
            NavPolygon* p = new NavPolygon(nullptr, int(s.count), points.data() + s.first);
            p->type = s.type;
            p->flags = s.flags;
            p->centre = s.centre;
            p->extents = s.extents;
            made.push_back(mesh.insertPolygon(p, s.id));
        }
        for (size_t i = 0; i < polygons.size(); ++i) {
            for (size_t e = 0; e < polygons[i].count; ++e) {
                const Edge& edge = edges[polygons[i].first + e];
                NavPolygon* other = edge.inside >= 0 ? made[size_t(edge.inside)] : edge.outside;
                if (!other || made[i]->links[e] || unsigned(edge.edge) >= unsigned(other->size()) ||
                    other->links[size_t(edge.edge)])
                    continue;
                NavLink* link = createLink(made[i], int(e), other, edge.edge);
                link->width = edge.width;
                link->reserved = edge.reserved;
                link->distance = edge.distance;
            }
        }
    }
};

} // namespace

// ---- Adding ----

void NavMesh::addPolygon(const NavPolygon& polygon, bool add) {
    addPolygonWithPriority(polygon, getPolygonTypePriority(polygon.type), add);
}

void NavMesh::addPolygonWithPriority(const NavPolygon& polygon, int priority, bool add) {
    if (polygon.size() <= 2) return;
    polygon.logChange(priority, add, polygons.empty());
    if (clipPolygon(polygon, priority, add)) return;
    if (!polygon.isConvex() || !clipFan(polygon, priority, add, 2))
        std::printf("Warning: Navigation polygon could not be clipped; the mesh is unchanged\n");
}

// Outlines that touch at several points can leave the walk no way round; the same area added as
// triangles round its centre meets the mesh at other points. A convex outline is covered exactly
// by such a fan; a triangle that still cannot be clipped is fanned again, `depth` times at most.
// False when nothing was added; a part left out is reported.
bool NavMesh::clipFan(const NavPolygon& polygon, int priority, bool add, int depth) {
    vec3 centre{0, 0, 0};
    for (const vec3& p : polygon.points) centre = centre + p;
    centre = centre * (1.0f / float(polygon.size()));
    int failed = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const vec3 triangle[3] = {polygon.points[size_t(i)], polygon.points[size_t((i + 1) % polygon.size())],
                                  centre};
        NavPolygon piece(nullptr, 3, triangle);
        piece.type = polygon.type;
        if (clipPolygon(piece, priority, add) || (depth > 1 && clipFan(piece, priority, add, depth - 1)))
            continue;
        ++failed;
    }
    if (failed == polygon.size()) return false;
    if (failed) std::printf("Warning: Part of a navigation polygon could not be clipped and is left out\n");
    return true;
}

bool NavMesh::clipPolygon(const NavPolygon& polygon, int priority, bool add) {
    // The mesh's own copy of the new outline, without links, cleaned of repeated and straight
    // points: the crossing records expect every edge to have a length and a direction.
    NavPolygon* a = polygon.createLike(polygon.size(), polygon.points.data());
    a->simplify();
    if (a->size() < 3) {
        delete a;
        return true;
    }
    std::vector<NavPolygon*> overlapped;
    findOverlapping(*a, overlapped);
    const Snapshot snapshot(overlapped);
    for (NavPolygon* o : overlapped) removePolygon(o);
    mergeLinked(overlapped);
    checkLinks();

    std::vector<NavIntersection> records;
    for (NavPolygon* o : overlapped)
        if (o) a->findIntersections(o, records);
    // Few records: an insertion sort keeps equal records in the order they were found.
    for (size_t i = 1; i < records.size(); ++i)
        for (size_t k = i; k > 0 && navIntersectionBefore(records[k], records[k - 1]); --k)
            std::swap(records[k], records[k - 1]);

    std::vector<NavPolygon*> results;
    auto copyOfA = [&] { return a->createLike(a->size(), a->points.data()); };
    auto take = [&](NavPolygon* o) {
        std::replace(overlapped.begin(), overlapped.end(), o, static_cast<NavPolygon*>(nullptr));
        results.push_back(o);
    };
    // An outline that crosses another enters it and leaves it again: a polygon whose records all
    // run one way (or that has a single record) only touches the new outline at corners, and a
    // walk could not go round it.
    std::vector<std::pair<const NavPolygon*, unsigned>> directions; // bit 1 entering, bit 2 leaving
    auto directionsOf = [&](const NavPolygon* b) -> unsigned& {
        for (auto& [polygon, bits] : directions)
            if (polygon == b) return bits;
        return directions.emplace_back(b, 0u).second;
    };
    for (const NavIntersection& r : records) directionsOf(r.polygonB) |= r.flags & 1 ? 1u : 2u;
    std::erase_if(records, [&](const NavIntersection& r) { return directionsOf(r.polygonB) != 3; });
    if (records.empty()) {
        NavPolygon* last = nullptr;
        for (NavPolygon* o : overlapped)
            if (o) last = o;
        if (!last) {
            if (add) results.push_back(copyOfA());
        } else {
            const int lastPriority = getPolygonTypePriority(last->type);
            // Outlines that do not cross hold one another, or neither: every point of one lies in
            // the other (inside or on its outline). A first point alone can lie on a shared corner.
            const bool lastInside = liesIn(*last, *a);
            const int c = liesIn(*a, *last) ? last->contains(a->points[0].x, a->points[0].z) : 0;
            // A polygon the new outline covers (equal outlines included) goes where the new one
            // may replace it; a hole is cut only into a polygon that is larger than the new one.
            if (!add) {
                // A cut that covers the polygon leaves it among the overlapped ones, which go.
                if (c && !lastInside) {
                    NavPolygon* hole = copyOfA();
                    results.push_back(last->insertHole(hole, false));
                    delete hole;
                } else if (!lastInside) {
                    take(last);
                }
            } else if (a->type != last->type && lastPriority <= priority) {
                if (c == 0 || lastInside) {
                    results.push_back(copyOfA());
                    if (!lastInside) take(last);
                } else {
                    NavPolygon* hole = copyOfA();
                    results.push_back(last->insertHole(hole, true));
                    results.push_back(hole);
                }
            } else if (c) {
                take(last);
            } else if (lastInside && a->type != last->type) {
                // A higher-priority polygon inside the new one keeps its area: the new one gets a hole.
                NavPolygon* outer = copyOfA();
                results.push_back(outer->insertHole(last, true));
                delete outer;
                take(last);
            } else {
                results.push_back(copyOfA());
                if (!lastInside) take(last);
            }
            // The other overlapped polygons: those the new area covers go, the rest stay as they were.
            for (NavPolygon* o : overlapped) {
                if (!o || o == last) continue;
                bool covered = liesIn(*o, *a) &&
                               (!add || o->type == a->type || getPolygonTypePriority(o->type) <= priority);
                if (!covered) take(o);
            }
        }
    } else {
        if (buildPieces(records, results, add ? a->type : -1, priority) < 0) {
            for (NavPolygon* r : results) discard(r);
            for (NavPolygon* o : overlapped) discard(o);
            delete a;
            snapshot.restore(*this);
            checkLinks();
            return false;
        }
        // A polygon the walk did not cross and the new outline does not hold only touched it:
        // it stays as it was.
        for (NavPolygon* o : overlapped) {
            if (!o || liesIn(*o, *a)) continue;
            if (!isCrossed(records, o)) take(o);
        }
        int taken = 0;
        for (NavPolygon* o : overlapped) taken += o != nullptr;
        if (taken >= 2) {
            std::vector<NavPolygon*> kept;
            for (NavPolygon*& o : overlapped) {
                if (!o || o->type == a->type || getPolygonTypePriority(o->type) <= priority) continue;
                if (isCrossed(records, o)) continue;
                kept.push_back(o);
                o = nullptr;
            }
            for (NavPolygon* d : kept) {
                auto holder = std::find_if(results.begin(), results.end(), [d](const NavPolygon* r) {
                    return r && r->contains(d->points[0].x, d->points[0].z);
                });
                if (holder == results.end()) {
                    // Not inside any new outline: it stays as it was.
                    results.push_back(d);
                    continue;
                }
                NavPolygon* r = *holder;
                *holder = nullptr;
                results.push_back(r->insertHole(d, true));
                results.push_back(d);
                delete r;
            }
        }
    }

    checkLinks();
    splitNonConvex(results);
    checkLinks();
    for (NavPolygon* o : overlapped) delete o;
    delete a;
    for (NavPolygon* r : results) {
        if (!r) continue;
        r->updateBounds();
        insertPolygon(r, 0);
    }
    checkLinks();
    return true;
}

// ---- Overlaps ----

int NavMesh::findOverlapping(const NavPolygon& a, std::vector<NavPolygon*>& overlapped) {
    vec3 lo = a.points[0], hi = a.points[0];
    for (const vec3& p : a.points)
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = std::min(lo[axis], p[axis]);
            hi[axis] = std::max(hi[axis], p[axis]);
        }
    const vec3 centre = (lo + hi) * 0.5f;
    const vec3 half = (hi - lo) * 0.5f;
    // The index hands over the polygons whose bounds come near the box; they are tested in list
    // order, as a scan of the list would test them.
    std::vector<std::pair<uint64_t, NavPolygon*>> near;
    index->visitBox({lo.x, lo.z, hi.x, hi.z}, [&](NavPolygon* q, uint64_t order) {
        near.push_back({order, q});
    });
    std::sort(near.begin(), near.end());
    std::vector<NavPolygon*> touching;
    for (const auto& [order, q] : near) {
        bool apart = false;
        for (int axis = 0; axis < 3 && !apart; ++axis)
            apart = std::fabs(q->centre[axis] - centre[axis]) > half[axis] + 1e-4f + q->extents[axis];
        if (apart) continue;
        int k = q->classifyOverlap(a);
        if (k >= 1 && k <= 4)
            overlapped.push_back(q);
        else if (k == 5)
            touching.push_back(q);
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (NavPolygon*& t : touching) {
            if (!t) continue;
            bool linked = false;
            for (int e = 0; e < t->size() && !linked; ++e) {
                const NavPolygon* n = t->getNeighbour(e);
                linked = n && std::find(overlapped.begin(), overlapped.end(), n) != overlapped.end();
            }
            if (!linked) continue;
            overlapped.push_back(t);
            t = nullptr;
            changed = true;
        }
    }
    return int(overlapped.size());
}

// ---- Walking ----

int buildPieces(std::vector<NavIntersection>& records, std::vector<NavPolygon*>& results, int key,
                int priority) {
    const int count = int(records.size());
    const size_t firstResult = results.size();
    std::vector<NavPolygon*> holes;
    int made = 0;
    auto fail = [&](NavPolygon* target) {
        discard(target);
        for (NavPolygon* h : holes) discard(h);
        return -1;
    };
    for (;;) {
        int i = -1;
        for (int k = 0; k < count && i < 0; ++k)
            if (!(records[size_t(k)].flags & 4)) i = k;
        if (i < 0) break;
        const int c = records[size_t(i)].polygonB->type;
        NavPolygon* target = records[size_t(i)].polygonB->createLike(0, nullptr);
        int n = i;
        int steps = 0;
        do {
            if (++steps > 31) return fail(target);
            NavIntersection& s = records[size_t(n)];
            if (target->points.empty() || !coincident(target->points.back(), s.point)) {
                target->points.push_back(s.point);
                target->links.push_back(nullptr);
            }
            const int d = s.polygonB->type;
            uint32_t f0 = 0;
            bool usedBefore = false;
            if (d == c) {
                f0 = s.flags;
                usedBefore = n != i && (s.flags & 4);
                s.flags |= 4;
            }
            const int e = getPolygonTypePriority(d);
            enum { AForward, ABackward, BForward, BBackward } walk;
            auto unionStep = [&] { return priority < e && (s.flags & 1) ? BBackward : AForward; };
            if (key == c)
                walk = d == c && (f0 & 1) ? BForward : unionStep();
            else if (s.flags & 1)
                walk = BForward;
            else
                walk = priority >= e ? ABackward : BForward;

            // An earlier ring has already left this record along A (a point where outlines only
            // touch, reached again through a coincident record): following A again would build that
            // ring's area twice, so the outline goes on along B.
            if (usedBefore && (walk == AForward || walk == ABackward)) walk = BForward;
            if (walk == AForward || walk == ABackward) {
                int next = walk == AForward ? (n + 1) % count : (n + count - 1) % count;
                s.polygonA->appendBoundary(paramA(s), paramA(records[size_t(next)]), walk == AForward, target,
                                           true);
                n = next;
                continue;
            }
            // Along B to the nearest record on the same polygon, ahead or behind.
            const float from = paramB(s);
            int best = -1, wrapBest = -1;
            for (int r = 0; r < count; ++r) {
                const NavIntersection& o = records[size_t(r)];
                if (r == n || o.polygonB != s.polygonB || (r != i && (o.flags & 4))) continue;
                float p = paramB(o);
                if (walk == BForward) {
                    if (p >= from && (best < 0 || p < paramB(records[size_t(best)]))) best = r;
                    if (wrapBest < 0 || p < paramB(records[size_t(wrapBest)])) wrapBest = r;
                } else {
                    if (p <= from && (best < 0 || p > paramB(records[size_t(best)]))) best = r;
                    if (wrapBest < 0 || p > paramB(records[size_t(wrapBest)])) wrapBest = r;
                }
            }
            if (best < 0) best = wrapBest;
            if (best < 0) return fail(target); // nowhere to go on this polygon
            s.polygonB->appendBoundary(from, paramB(records[size_t(best)]), walk == BForward, target, false);
            n = best;
        } while (n != i);

        if (target->points.size() >= 3) {
            if (target->isReversed()) {
                holes.push_back(target);
            } else {
                results.push_back(target);
                ++made;
            }
        } else {
            discard(target);
        }
    }

    // Slots still holding a link of the old outlines: pair those that lie on one edge.
    struct Note {
        NavPolygon* polygon;
        int edge;
        NavLink* link;
        bool spent;
    };
    std::vector<Note> notes;
    auto noteSlots = [&](NavPolygon* p) {
        for (int e = 0; e < p->size(); ++e) {
            NavLink* link = p->links[size_t(e)];
            if (!link || namesSlot(link, p, e)) continue;
            notes.push_back({p, e, link, false});
            p->links[size_t(e)] = nullptr;
        }
    };
    for (size_t k = firstResult; k < results.size(); ++k) noteSlots(results[k]);
    for (NavPolygon* h : holes) noteSlots(h);
    for (size_t x = 0; x < notes.size(); ++x) {
        for (size_t y = x + 1; y < notes.size() && !notes[x].spent; ++y) {
            if (notes[y].spent || notes[y].link != notes[x].link) continue;
            vec3 xs, xe, ys, ye;
            NavPolygon::getEdgePoints(notes[x].polygon, notes[x].edge, xs, xe);
            NavPolygon::getEdgePoints(notes[y].polygon, notes[y].edge, ys, ye);
            if (!coincident(xs, ye) || !coincident(xe, ys)) continue;
            createLink(notes[x].polygon, notes[x].edge, notes[y].polygon, notes[y].edge);
            notes[x].spent = notes[y].spent = true;
        }
    }

    for (size_t k = firstResult; k < results.size(); ++k) {
        results[k]->simplify();
        // A ring that ran out and back along one line cleans away to nothing: no polygon.
        if (results[k]->size() < 3) {
            discard(results[k]);
            results[k] = nullptr;
            --made;
        }
    }
    // A hole ring ends on the point it started from as well: cleaned like the outlines, so the
    // bridges joining it start from real corners.
    for (NavPolygon* h : holes) h->simplify();

    if (!holes.empty()) {
        const vec3 inside = holes[0]->points[0];
        auto holder = std::find_if(results.begin() + std::ptrdiff_t(firstResult), results.end(),
                                   [&](const NavPolygon* r) { return r && r->contains(inside.x, inside.z); });
        if (holder == results.end()) return fail(nullptr);
        holes.push_back(*holder);
        *holder = nullptr;
        NavPolygon* joined = joinRings(holes);
        if (!joined) return fail(nullptr);
        *holder = joined;
        holes.clear();
    }

    for (size_t k = firstResult; k < results.size(); ++k) NavPolygon::verifyLinks(results[k], true);
    checkLinks();
    return made;
}

// ---- Outlines and holes ----

int NavPolygon::appendBoundary(float from, float to, bool forward, NavPolygon* target, bool noNewLinks) {
    const int m = size();
    if (m == 0) return 0;
    const float fromFloor = std::floor(from), toFloor = std::floor(to);
    if (fromFloor == toFloor && ((forward && from <= to) || (!forward && from >= to))) return 0;
    int first, last;
    if (forward) {
        first = int(std::ceil(from));
        last = int(toFloor);
        if (last < first) last += m;
    } else {
        first = int(fromFloor);
        last = int(std::ceil(to));
        if (last > first) first += m;
    }
    std::vector<vec3>& ring = target->points;
    std::vector<NavLink*>& ringLinks = target->links;
    if (!ring.empty()) {
        if (coincident(points[size_t(wrap(first, m))], ring.back())) {
            ring.pop_back();
            ringLinks.pop_back();
        } else if (!ringLinks.back()) {
            ringLinks.back() = links[size_t(forward ? wrap(int(fromFloor), m) : wrap(first, m))];
        }
    }
    int appended = 0;
    const int stride = forward ? 1 : -1;
    for (int k = first;; k += stride) {
        const int index = wrap(k, m);
        const int edge = forward ? index : wrap(k - 1, m);
        NavLink* link = links[size_t(edge)];
        ring.push_back(points[size_t(index)]);
        ringLinks.push_back(link);
        ++appended;
        const int slot = int(ring.size()) - 1;
        if (k == last) break;
        if (forward) {
            NavLink::reattach(link, this, edge, target, slot);
        } else if (link) {
            bool sideA = link->polygonA == this && link->edgeA == edge;
            NavPolygon* far = sideA ? link->polygonB : link->polygonA;
            int farEdge = sideA ? link->edgeB : link->edgeA;
            NavLink::reattach(link, far, farEdge, target, slot);
        } else if (!noNewLinks) {
            createLink(this, edge, target, slot);
        }
    }
    return appended;
}

NavPolygon* NavPolygon::insertHole(NavPolygon* hole, bool linkHole) {
    const int np = size(), nh = hole->size();
    int bi = 0, bj = 0;
    float best = 1e8f;
    for (int i = 0; i < np; ++i)
        for (int j = 0; j < nh; ++j) {
            float d = nav::distanceSq(points[size_t(i)], hole->points[size_t(j)]);
            if (!(d < best)) continue;
            if (classifySegment(points[size_t(i)], hole->points[size_t(j)]) != 1) continue;
            if (hole->classifySegment(hole->points[size_t(j)], points[size_t(i)]) != 2) continue;
            best = d;
            bi = i;
            bj = j;
        }
    NavPolygon* result = createLike(np + nh + 2, nullptr);
    for (int k = 0; k <= np; ++k) {
        int e = (bi + k) % np;
        result->points[size_t(k)] = points[size_t(e)];
        if (k < np) NavLink::reattach(links[size_t(e)], this, e, result, k);
    }
    for (int k = 0; k <= nh; ++k) result->points[size_t(np + 1 + k)] = hole->points[size_t(wrap(bj - k, nh))];
    if (linkHole) {
        for (int k = 0; k < nh; ++k) {
            int e = wrap(bj - k - 1, nh);
            if (NavLink* old = hole->links[size_t(e)]) {
                detach(old);
                delete old;
            }
            createLink(result, np + 1 + k, hole, e);
        }
    }
    createLink(result, np, result, np + nh + 1);
    result->simplify();
    return result;
}

namespace {

// Two rings of a join list and the point of each where they are joined.
struct RingPair {
    int i = -1, j = -1, a = 0, b = 0;
};

// Calls visit(pair) for every point of every ring with every point of each later ring, until it
// answers true.
template <class Visit> void forEachPointPair(const std::vector<NavPolygon*>& list, Visit visit) {
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (!list[i] || !list[j]) continue;
            for (int a = 0; a < list[i]->size(); ++a)
                for (int b = 0; b < list[j]->size(); ++b)
                    if (visit(RingPair{int(i), int(j), a, b})) return;
        }
}

const vec3& firstPoint(const std::vector<NavPolygon*>& list, const RingPair& pair) {
    return list[size_t(pair.i)]->points[size_t(pair.a)];
}
const vec3& secondPoint(const std::vector<NavPolygon*>& list, const RingPair& pair) {
    return list[size_t(pair.j)]->points[size_t(pair.b)];
}

// Two rings that meet at a point (a hole touching its outline, as when an addition closes a ring
// round an uncovered corner): a bridge could only run along their edges there.
RingPair findTouching(const std::vector<NavPolygon*>& list) {
    RingPair found;
    forEachPointPair(list, [&](const RingPair& pair) {
        if (!coincident(firstPoint(list, pair), secondPoint(list, pair))) return false;
        found = pair;
        return true;
    });
    return found;
}

// The closest two points of two rings that a bridge can join, outside both.
RingPair findBridge(const std::vector<NavPolygon*>& list) {
    RingPair best;
    float bestDistance = 1e8f;
    forEachPointPair(list, [&](const RingPair& pair) {
        const vec3& x = firstPoint(list, pair);
        const vec3& y = secondPoint(list, pair);
        float d = nav::distanceSq(x, y);
        if (d < bestDistance && list[size_t(pair.i)]->classifySegment(x, y) == 1 &&
            list[size_t(pair.j)]->classifySegment(y, x) == 1) {
            bestDistance = d;
            best = pair;
        }
        return false;
    });
    return best;
}

// Copies `count` points of ring p, from point `from` on, into `built` at `at`, moving the links of
// the edges that follow them (a ring gone round once more returns to its first edge, moved already).
void copyRing(NavPolygon* p, int from, int count, NavPolygon* built, int at) {
    const int n = p->size();
    for (int k = 0; k < count; ++k) {
        int e = (from + k) % n;
        built->points[size_t(at + k)] = p->points[size_t(e)];
        if (k < n) NavLink::reattach(p->links[size_t(e)], p, e, built, at + k);
    }
}

// One outline of the pair's two rings, appended to the list in place of them. A bridge leaves each
// ring at its point and comes back to it, the two bridge edges linked to each other; touching rings
// follow each other through the shared point.
NavPolygon* joinPair(std::vector<NavPolygon*>& list, const RingPair& pair, bool bridge) {
    NavPolygon* p = list[size_t(pair.i)];
    NavPolygon* q = list[size_t(pair.j)];
    const int ni = p->size() + bridge, nj = q->size() + bridge;
    NavPolygon* built = p->createLike(ni + nj, nullptr);
    copyRing(p, pair.a, ni, built, 0);
    copyRing(q, pair.b, nj, built, ni);
    if (bridge) createLink(built, ni - 1, built, ni + nj - 1);
    list.push_back(built);
    discard(p);
    discard(q);
    list[size_t(pair.i)] = list[size_t(pair.j)] = nullptr;
    return built;
}

} // namespace

NavPolygon* joinRings(std::vector<NavPolygon*>& list) {
    if (list.empty()) return nullptr;
    if (list.size() == 1) return list[0];
    NavPolygon* built = nullptr;
    const size_t joins = list.size() - 1;
    for (size_t round = 0; round < joins; ++round) {
        RingPair pair = findTouching(list);
        const bool bridge = pair.i < 0;
        if (bridge) pair = findBridge(list);
        if (pair.i < 0) return nullptr;
        built = joinPair(list, pair, bridge);
    }
    return built;
}

int NavPolygon::classifySegment(const vec3& p, const vec3& q) const {
    const int n = size();
    int answer = 0;
    for (int e = 0; e < n; ++e) {
        const vec3& c = points[size_t(e)];
        const vec3& v = points[size_t((e + 1) % n)];
        const vec3& w = points[size_t((e + 2) % n)];
        if (c == p || c == q || v == q) continue;
        if (!(v == p)) {
            float u = 0, s = 0;
            vec3 ed = v - c, sd = q - p;
            float cr = nav::cross(ed, sd);
            if (std::fabs(cr) < 1e-4f) continue;
            u = nav::cross(p - c, sd) / cr;
            s = nav::cross(p - c, ed) / cr;
            if (u < -0.0001f || u > 1.0001f || s < -0.0001f || s > 1.0001f) continue;
            if (s > 1e-6f && s < 0.999999f) return 3;
            if (!(s < 1e-6f && u > 0.999999f)) continue;
        }
        float k = nav::cross(v - c, w - c);
        bool left = nav::cross(w - v, q - v) >= 0;
        bool right = nav::cross(v - c, q - c) < 0;
        if (left)
            answer = k != 0 ? 1 : (right ? 2 : 1);
        else
            answer = (right || k == 0) ? 2 : 1;
    }
    return answer;
}

} // namespace lumtar
