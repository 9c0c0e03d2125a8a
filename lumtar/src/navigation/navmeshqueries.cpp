// Read-only questions asked of a navigation mesh: point in polygon, the polygon holding a
// location, the nearest point of the mesh within a radius, the nearest wall within an agent's
// radius, and what lies across an edge.

#include "lumtar/core/geometry.h"
#include "lumtar/navigation/navmesh.h"

#include "navigation/navgeom.h"
#include "navigation/navmeshindex.h"

#include <algorithm>
#include <cmath>

namespace lumtar {

// ---- Polygon queries ----

// Casts a ray towards (x + 3, z + 5) and counts the edges it crosses. An edge counts when its ends
// lie on different sides of the ray's line, an end on the line counting with the negative side,
// so a ray through a vertex is counted once where the outline passes it and not at all (or
// twice) where it only touches.
int NavPolygon::contains(float x, float z) const {
    int n = size();
    if (n == 0) return 0;
    const vec2 p{x, z};
    const vec2 q{x + 3, z + 5};
    const vec3 dir{3, 0, 5};
    int crossings = 0;
    for (int i = 0; i < n; ++i) {
        const vec3& a = points[size_t(i)];
        const vec3& b = points[size_t((i + 1) % n)];
        float sideA = nav::cross(dir, vec3{a.x - x, 0, a.z - z});
        float sideB = nav::cross(dir, vec3{b.x - x, 0, b.z - z});
        if ((sideA > 0 && sideB > 0) || (sideA < 0 && sideB < 0)) continue; // the line misses the edge
        float denom = (b.z - a.z) * 3 - (b.x - a.x) * 5;
        if (denom == 0) continue; // parallel to the ray
        float s = 0, u = 0;
        intersectSegments2D(p, q, nav::xz(a), nav::xz(b), s, u);
        if (u >= 0 && u <= 1 && std::fabs(s) < 1e-6f) return 2;
        if ((sideA > 0) != (sideB > 0) && s > 0) ++crossings;
    }
    return (crossings & 1) ? 1 : 0;
}

bool NavPolygon::containsConvex(float x, float z) const {
    int n = size();
    if (n < 3) return false;
    const vec3 p{x, 0, z};
    auto at = [this](int i) -> const vec3& { return points[size_t(i)]; };
    int lo = 1, hi = n - 1;
    while (lo + 1 < hi) {
        int mid = (lo + hi) / 2;
        if (nav::cross(at(mid) - at(0), p - at(0)) > 0)
            lo = mid;
        else
            hi = mid;
    }
    if (nav::cross(at(hi) - at(lo), p - at(lo)) < 0) return false;
    if (lo == 1 && nav::cross(at(1) - at(0), p - at(1)) < 0) return false;
    if (hi == n - 1 && nav::cross(p - at(0), at(n - 1) - at(0)) < 0) return false;
    return true;
}

NavPolygon* NavPolygon::getNeighbour(int edge) const {
    if (unsigned(edge) >= unsigned(size())) return nullptr;
    const NavLink* link = links[size_t(edge)];
    if (!link) return nullptr;
    return link->polygonA == this ? link->polygonB : link->polygonA;
}

int NavPolygon::getNeighbourId(int edge) const {
    const NavPolygon* n = getNeighbour(edge);
    return n ? int(n->id) : -1;
}

int NavPolygon::getNeighbourEdge(int edge) const {
    if (unsigned(edge) >= unsigned(size())) return 0;
    const NavLink* link = links[size_t(edge)];
    if (!link) return 0;
    return link->polygonA == this ? link->edgeB : link->edgeA;
}

void NavPolygon::getEdgePoints(const NavPolygon* polygon, int edge, vec3& start, vec3& end) {
    if (!polygon || unsigned(edge) >= unsigned(polygon->size())) return;
    start = polygon->points[size_t(edge)];
    end = polygon->points[size_t((edge + 1) % polygon->size())];
}

bool NavLocation::isInside(const NavPolygon* polygon) const {
    return polygon && polygon->contains(x, z) != 0;
}

// ---- Mesh queries ----

// The answer of a scan in list order: the first polygon holding the point whose centre is at the
// point's height, else the one nearest in height (below 1e8), the earliest on a tie. The index
// hands over the polygons whose bounds hold the point, with their places in the list.
NavPolygon* NavMesh::findPolygon(const NavLocation& location) const {
    constexpr uint64_t None = ~uint64_t(0);
    NavPolygon* level = nullptr;
    uint64_t levelOrder = None;
    NavPolygon* best = nullptr;
    uint64_t bestOrder = None;
    float bestHeight = 1e8f;
    index->visitPoint(location.x, location.z, [&](NavPolygon* p, uint64_t order) {
        if (order > levelOrder || !location.isInside(p)) return;
        if (p->centre.y == location.y) {
            level = p;
            levelOrder = order;
            return;
        }
        const float h = std::fabs(p->centre.y - location.y);
        if (h < bestHeight || (best && h == bestHeight && order < bestOrder)) {
            bestHeight = h;
            best = p;
            bestOrder = order;
        }
    });
    return level ? level : best;
}

int NavMesh::findPolygonId(const NavLocation& location) const {
    const NavPolygon* p = findPolygon(location);
    return p ? int(p->id) : -1;
}

NavPolygon* NavMesh::getPolygon(int id) const { return index->polygonOfId(uint32_t(id)); }

uint16_t NavMesh::getPolygonFlags(int id) const {
    const NavPolygon* p = getPolygon(id);
    return p ? p->flags : 0;
}

NavPolygon* NavMesh::findNearest(const NavLocation& location, float radius, vec3* point) const {
    const vec3 at = location.position();
    float limit = radius < 1e37f ? radius * radius : radius;
    NavPolygon* best = nullptr;
    vec3 bestPoint = at;
    for (NavPolygon* p : polygons) {
        if (p->contains(at.x, at.z)) {
            float f = std::fabs(at.y - p->centre.y) - p->extents.y;
            if (f <= 0) {
                best = p;
                bestPoint = at;
                break;
            }
            if (f * f < limit) {
                limit = f * f;
                best = p;
                bestPoint = at;
            }
            continue;
        }
        for (int e = 0; e < p->size(); ++e) {
            if (p->links[size_t(e)]) continue;
            vec3 s, t;
            NavPolygon::getEdgePoints(p, e, s, t);
            vec3 c = nav::closestOnSegment(at, s, t);
            float d = nav::distanceSq(c, at);
            if (d < limit) {
                limit = d;
                best = p;
                bestPoint = c;
            }
        }
    }
    if (best && point) *point = bestPoint;
    return best;
}

int NavMesh::findNearestId(const NavLocation& location, float radius, vec3* point) const {
    const NavPolygon* p = findNearest(location, radius, point);
    return p ? int(p->id) : -1;
}

int NavMesh::findNearestWall(const NavLocation& location, int startId, float radius, vec3* point,
                             int* polygonId, int* edge) const {
    NavPolygon* start = startId == -1 ? findPolygon(location) : getPolygon(startId);
    if (!start) return 0;
    std::vector<const NavPolygon*> list{start};
    float limit = radius * radius;
    bool found = false;
    for (size_t k = 0; k < list.size(); ++k) {
        const NavPolygon* p = list[k];
        int n = p->size();
        for (int step = 0; step < n; ++step) {
            int e = (step + n - 1) % n; // size - 1 first, then 0, 1, ...
            const vec3& s = p->points[size_t(e)];
            const vec3& t = p->points[size_t((e + 1) % n)];
            float dx = t.x - s.x, dz = t.z - s.z;
            float len = dx * dx + dz * dz;
            float u = len > 0 ? ((location.x - s.x) * dx + (location.z - s.z) * dz) / len : 0;
            u = std::clamp(u, 0.0f, 1.0f);
            float px = s.x + u * dx, pz = s.z + u * dz;
            float d = (location.x - px) * (location.x - px) + (location.z - pz) * (location.z - pz);
            if (!(d < limit)) continue;
            if (const NavPolygon* other = p->getNeighbour(e)) {
                if (std::find(list.begin(), list.end(), other) == list.end()) list.push_back(other);
                continue;
            }
            found = true;
            limit = d;
            if (point) *point = {px, s.y, pz};
            if (polygonId) *polygonId = int(p->id);
            if (edge) *edge = e;
        }
    }
    return found ? 1 : 0;
}

} // namespace lumtar
