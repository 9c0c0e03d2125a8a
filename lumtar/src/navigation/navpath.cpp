// Path search over a navigation mesh and the straight-line questions asked of it.
//
// The search is A* over the links of the mesh: a node per link, at the mid-point of the shared
// edge; a node's cost is the length travelled from the start through the mid-points plus the
// straight distance on to the goal. Equal costs leave the open list in the order they entered it,
// so a search gives the same route every time.
//
// Sections: type masks, search, straight walks and rays, swept circle.

#include "lumtar/core/geometry.h"
#include "lumtar/navigation/navpath.h"

#include "navigation/navgeom.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace lumtar {

// ---- Type masks ----

const NavTypeMask EmptyNavTypeMask{0};
const NavTypeMask DefaultNavTypeMask{0xffffffffu};

int NavTypeMask::allow(const char* typeName) {
    int type = getPolygonType(typeName);
    if (unsigned(type) < MaxTypes) bits |= uint64_t(1) << type;
    return type;
}

int NavTypeMask::exclude(const char* typeName) {
    int type = getPolygonType(typeName);
    if (unsigned(type) < MaxTypes) bits &= ~(uint64_t(1) << type);
    return type;
}

bool NavTypeMask::isAllowed(const char* typeName) const { return allows(getPolygonType(typeName)); }

// ---- Search ----

NavPath::NavPath(const NavMesh* mesh) : mesh(mesh), mask(DefaultNavTypeMask) {}

void NavPath::setMask(const NavTypeMask& m) {
    mask = m;
    reset();
}

void NavPath::reset() {
    steps.clear();
    status = None;
}

// The polygon a walk or search starts in: the named one when it holds the start, else the one
// the mesh finds for the start.
const NavPolygon* NavPath::startPolygon(const NavLocation& start, int startId) const {
    const NavPolygon* p = startId == -1 ? nullptr : mesh->getPolygon(startId);
    if (p && start.isInside(p)) return p;
    return mesh->findPolygon(start);
}

float NavPath::OpenEntry::cost() const { return std::bit_cast<float>(uint32_t(key >> 32)); }

// Empties the scratch and numbers a new search, which makes every link's old node entry stale.
void NavPath::beginSearch() {
    nodes.clear();
    open.clear();
    linkNodes.resize(linkRegistry().size());
    if (++searchNumber == 0) {
        std::fill(linkNodes.begin(), linkNodes.end(), LinkNode{0, -1});
        searchNumber = 1;
    }
}

// The node of a link in this search, -1 when it has none yet.
int NavPath::nodeOf(const NavLink* link) const {
    unsigned index = unsigned(link->getIndex());
    if (index < linkNodes.size()) {
        const LinkNode& entry = linkNodes[index];
        return entry.search == searchNumber ? entry.node : -1;
    }
    // A link outside the registry (a damaged mesh) is looked for among the nodes.
    for (size_t k = 1; k < nodes.size(); ++k)
        if (nodes[k].link == link) return int(k);
    return -1;
}

void NavPath::setNodeOf(const NavLink* link, int node) {
    unsigned index = unsigned(link->getIndex());
    if (index < linkNodes.size()) linkNodes[index] = {searchNumber, node};
}

// The open list is a binary heap of unique keys, so whatever its shape it gives the entries in key
// order. A pop moves the hole down along the smaller children to a leaf and then lets the last
// entry rise from there (it seldom rises far): one comparison per level, and no branch on it.

// Puts an entry into the hole at i, first moving it up past every parent with a larger key.
template <class Entry> static void riseInto(Entry* heap, size_t i, const Entry& entry) {
    while (i > 0) {
        size_t parent = (i - 1) / 2;
        if (heap[parent].key < entry.key) break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = entry;
}

void NavPath::pushOpen(const OpenEntry& entry) {
    open.push_back(entry);
    riseInto(open.data(), open.size() - 1, entry);
}

// Takes the entry with the smallest key off the heap, which must not be empty.
NavPath::OpenEntry NavPath::popOpen() {
    OpenEntry* heap = open.data();
    const OpenEntry top = heap[0];
    const OpenEntry last = open.back();
    open.pop_back();
    const size_t n = open.size();
    if (n == 0) return top;
    size_t i = 0;
    for (size_t child = 1; child + 1 < n; child = 2 * i + 1) {
        child += heap[child + 1].key < heap[child].key;
        heap[i] = heap[child];
        i = child;
    }
    if (2 * i + 1 < n) {
        heap[i] = heap[2 * i + 1];
        i = 2 * i + 1;
    }
    riseInto(heap, i, last);
    return top;
}

int NavPath::search(const NavLocation& start, int startId, const NavLocation& goal, int goalId) {
    reset();
    if (startId == -1 || goalId == -1) return InvalidEnds;
    if (startId == goalId) return status = Found;
    const NavPolygon* w = startPolygon(start, startId);
    if (!w) return status = NoPath;

    const vec3 g = goal.position();
    beginSearch();
    nodes.push_back({nullptr, -1, false, true, start.position(), 0, 0});
    int u = 0;
    uint32_t order = 0;

    for (;;) {
        if (w->size() > 0 && mask.allows(w->type)) {
            const vec3 fromPoint = nodes[size_t(u)].point;
            const float fromTravelled = nodes[size_t(u)].travelled;
            // The cheapest open node is most often the next taken: have its far polygon on the way
            // in while this one is expanded.
            if (!open.empty()) {
                const Node& next = nodes[size_t(open.front().node)];
                __builtin_prefetch(next.fromA ? next.link->polygonB : next.link->polygonA);
            }
            for (int i = 0; i < w->size(); ++i) {
                const NavLink* link = w->links[size_t(i)];
                if (!link) continue;
                int index = nodeOf(link);
                if (index >= 0 && nodes[size_t(index)].closed) continue;
                if (!link->polygonA || !link->polygonB) {
                    std::printf("Path Error: Messed up link detected\n");
                    continue;
                }
                // A node keeps the mid-point of its link's edge, so only a new one reads the far polygon.
                const vec3 m = index >= 0 ? nodes[size_t(index)].point
                                          : (link->polygonA->points[size_t(link->edgeA)] +
                                             link->polygonB->points[size_t(link->edgeB)]) *
                                                0.5f;
                float travelled = fromTravelled + length(m - fromPoint);
                float cost = travelled + length(m - g);
                bool fromA = link->polygonA == w;
                if (index < 0) {
                    index = int(nodes.size());
                    nodes.push_back({link, u, fromA, false, m, travelled, cost});
                    setNodeOf(link, index);
                } else {
                    Node& node = nodes[size_t(index)];
                    if (cost > node.cost) continue;
                    // At an equal cost the node's entry in the open list stands and keeps its
                    // place among equals; a second entry would only be found stale.
                    const bool queued = cost == node.cost;
                    node.parent = u;
                    node.fromA = fromA;
                    node.travelled = travelled;
                    node.cost = cost;
                    if (queued) continue;
                }
                pushOpen({uint64_t(std::bit_cast<uint32_t>(cost)) << 32 | order++, index});
            }
        }
        // Take the cheapest open node; entries left behind by a cheaper update are stale.
        int next = -1;
        while (!open.empty()) {
            const OpenEntry entry = popOpen();
            Node& node = nodes[size_t(entry.node)];
            if (node.closed || entry.cost() != node.cost) continue;
            next = entry.node;
            break;
        }
        if (next < 0) return status = NoPath;
        Node& node = nodes[size_t(next)];
        node.closed = true;
        w = node.fromA ? node.link->polygonB : node.link->polygonA;
        u = next;
        if (int(w->id) == goalId) break;
    }

    for (int k = u; nodes[size_t(k)].link; k = nodes[size_t(k)].parent) {
        const Node& node = nodes[size_t(k)];
        const NavPolygon* from = node.fromA ? node.link->polygonA : node.link->polygonB;
        steps.push_back({int32_t(from->id), node.fromA ? node.link->edgeA : node.link->edgeB});
    }
    std::reverse(steps.begin(), steps.end());
    return status = Found;
}

int NavPath::search(const NavLocation& start, const NavLocation& goal) {
    int a = mesh->findPolygonId(start);
    int b = mesh->findPolygonId(goal);
    if (a == -1 || b == -1) {
        reset();
        return InvalidEnds;
    }
    return search(start, a, goal, b);
}

int NavPath::search(int startId, int goalId) {
    const NavPolygon* a = mesh->getPolygon(startId);
    const NavPolygon* b = mesh->getPolygon(goalId);
    if (!a || !b) return InvalidEnds;
    auto average = [](const NavPolygon* p) {
        vec3 sum{0, 0, 0};
        for (const vec3& v : p->points) sum += v;
        return p->size() ? sum / float(p->size()) : sum;
    };
    return search(NavLocation(average(a)), startId, NavLocation(average(b)), goalId);
}

// ---- Straight walks and rays ----

// The edge through which the line from origin along direction leaves the polygon: it runs from
// the line's right to its left. Edge size - 1 is tried first, then 0, 1, ...; -1 when none. Each
// point's side of the line is worked out once and carried on to the next edge.
int NavPath::findExitEdge(const NavPolygon* p, const vec3& origin, const vec3& d, int entered) const {
    const int n = p->size();
    if (n == 0) return -1;
    const vec3* points = p->points.data();
    float from = nav::cross(d, points[n - 1] - origin);
    for (int step = 0, j = n - 1; step < n; ++step) {
        const int next = j + 1 == n ? 0 : j + 1;
        const float to = nav::cross(d, points[next] - origin);
        if (j != entered && from <= 0 && to >= 0) return j;
        from = to;
        j = next;
    }
    return -1;
}

// The polygon across edge j of p, and in entered the edge by which it is reached; null for a wall,
// and for a link that names no polygon on the far side (a damaged mesh), which stops a line as a
// wall does.
static const NavPolygon* across(const NavPolygon* p, int j, int& entered) {
    const NavLink* link = p->links[size_t(j)];
    if (!link) return nullptr;
    const bool fromA = link->polygonA == p;
    entered = fromA ? link->edgeB : link->edgeA;
    return fromA ? link->polygonB : link->polygonA;
}

bool NavPath::canWalk(const NavLocation& start, const NavLocation& target, int startId,
                      const NavTypeMask& walkMask) const {
    const NavPolygon* p = startPolygon(start, startId);
    if (!p) return false;
    const vec3 s = start.position();
    const vec3 d = target.position() - s;
    int entered = -1;
    // A line crosses each convex polygon once; the bound also ends walks that circle a vertex.
    size_t bound = 2 * mesh->getPolygons().size() + 2;
    for (size_t guard = 0; !target.isInside(p); ++guard) {
        if (guard >= bound) return false;
        int j = findExitEdge(p, s, d, entered);
        if (j < 0) return false;
        p = across(p, j, entered);
        if (!p || !walkMask.allows(p->type)) return false;
    }
    return true;
}

float NavPath::raycast(const NavLocation& origin, const vec3& direction, float distance, int startId,
                       const NavTypeMask& rayMask) const {
    const NavPolygon* p = startPolygon(origin, startId);
    if (!p) return 0;
    const vec3 o = origin.position();
    const vec3 e{o.x + direction.x * distance, o.y, o.z + direction.z * distance};
    int entered = -1;
    float reached = 0;
    size_t bound = 2 * mesh->getPolygons().size() + 2;
    for (size_t guard = 0; guard < bound; ++guard) {
        // On a large mesh each step of a ray waits on memory: have every link of the polygon on
        // the way in while its exit edge is found, so the one crossed is there when it is read.
        for (const NavLink* link : p->links) __builtin_prefetch(link);
        int j = findExitEdge(p, o, direction, entered);
        if (j < 0) return reached;
        const vec3& a = p->points[size_t(j)];
        const vec3& b = p->points[j + 1 == p->size() ? 0 : size_t(j + 1)];
        float t = 0, u = 0;
        closestSegmentPoints(o, e, a, b, t, u);
        if (t >= 1) return distance;
        p = across(p, j, entered);
        if (!p || !rayMask.allows(p->type)) return distance * t;
        reached = distance * t;
    }
    return reached;
}

// ---- Swept circle ----

float NavPath::sweepCircle(const NavLocation& start, const vec3& v3, float radius, vec3& slide) const {
    if (v3.x == 0 && v3.z == 0) return 1;
    const NavPolygon* first = mesh->findPolygon(start);
    if (!first) return 1;
    const vec3 s = start.position();
    const float len = std::sqrt(v3.x * v3.x + v3.z * v3.z);
    const vec3 v{v3.x / len, 0, v3.z / len};
    const vec3 moved{s.x + v3.x, s.y, s.z + v3.z};
    const float r2 = radius * radius;
    float f = 1;
    std::vector<const NavPolygon*> visit{first};
    for (size_t k = 0; k < visit.size(); ++k) {
        const NavPolygon* p = visit[k];
        int n = p->size();
        for (int i = 0; i < n; ++i) {
            int edge = (i + n - 1) % n;
            const vec3& e0 = p->points[size_t(edge)];
            const vec3& e1 = p->points[size_t(i)];
            if (const NavPolygon* other = p->getNeighbour(edge)) {
                if (std::find(visit.begin(), visit.end(), other) != visit.end()) continue;
                float a = 0, b = 0;
                float d = closestSegmentPoints(s, moved, vec3{e0.x, s.y, e0.z}, vec3{e1.x, s.y, e1.z}, a, b);
                if (d < r2) visit.push_back(other);
                continue;
            }
            const vec3 normal{e0.z - e1.z, 0, e1.x - e0.x};
            if (nav::dotXZ(v, normal) > -0.001f) continue;
            float edgeLength = length(e1 - e0);
            if (edgeLength <= 0) continue;
            float k2 = 2 * radius / edgeLength;
            const vec3 back{s.x - radius * normal.x / edgeLength, s.y, s.z - radius * normal.z / edgeLength};
            float fm = 2, g = 0;
            if (!intersectSegments2D(nav::xz(back), vec2{back.x + v3.x, back.z + v3.z}, nav::xz(e0),
                                     nav::xz(e1), fm, g) &&
                fm == 2)
                continue;
            if (!(fm < 1 && -k2 < g && g < 1 + k2)) continue;
            bool onEdge = g >= 0 && g <= 1;
            vec3 contact;
            if (onEdge) {
                contact = e0 + (e1 - e0) * g;
            } else {
                contact = g < 0 ? e0 : e1;
                const vec3 q{contact.x - s.x, 0, contact.z - s.z};
                float along = nav::dotXZ(v, q);
                float h = along * along - (nav::lengthSqXZ(q) - r2);
                fm = f + 1;
                if (h >= 0.0001f) {
                    float candidate = (along - std::sqrt(h)) / len;
                    if (candidate >= -0.0001f) fm = candidate;
                }
            }
            if (!(-1 < fm && fm <= f)) continue;
            vec3 direction = onEdge ? e1 - e0 : vec3{s.z - contact.z, 0, contact.x - s.x};
            if (nav::dotXZ(direction, v3) < 0) direction = -direction;
            if (f < 0.0001f) {
                direction = normalise(direction);
                slide = normalise(slide);
                const vec3 away = s - contact;
                if (dot(direction, away) > dot(slide, away)) slide = direction;
            } else {
                slide = direction;
            }
            f = std::max(0.0f, fm);
        }
    }
    return f;
}

} // namespace lumtar
