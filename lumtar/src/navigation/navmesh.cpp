// The navigation mesh's data model: the type and link registries, polygon editing, the mesh's
// ownership and deep copy, region growing and the "navmesh-log" change records.
//
// Sections: type registry, links, polygons, mesh, regions.

#include "lumtar/core/hashmap.h"
#include "lumtar/navigation/navmesh.h"

#include "navigation/navgeom.h"
#include "navigation/navmeshindex.h"
#include "platform/filewrite.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>
#include <unordered_map>

namespace lumtar {

// ---- Type registry ----

namespace {

// Ids follow registration order, so an id indexes both priorities and names.
struct TypeRegistry {
    HashMap<int> ids{8};
    std::vector<int> priorities;
    std::vector<std::string> names; // by id, for the reverse look-up
};

TypeRegistry& types() {
    static TypeRegistry registry;
    return registry;
}

} // namespace

// A known name keeps its id and only takes the new priority; a new name gets the next id, 0 for
// the first.
int registerPolygonType(const char* name, int priority) {
    TypeRegistry& t = types();
    if (t.ids.contains(name)) {
        int id = t.ids[name];
        t.priorities[size_t(id)] = priority;
        return id;
    }
    int id = int(t.priorities.size());
    t.ids[name] = id;
    t.priorities.push_back(priority);
    t.names.emplace_back(name);
    return id;
}

// An unknown name is registered with priority 0, so asking for a type can grow the registry.
int getPolygonType(const char* name) {
    TypeRegistry& t = types();
    if (t.ids.contains(name)) return t.ids[name];
    return registerPolygonType(name, 0);
}

const char* getPolygonTypeName(int id) {
    TypeRegistry& t = types();
    // Casting to unsigned turns a negative id into a huge value, so one comparison rejects both
    // negative and too-large ids.
    if (unsigned(id) >= t.names.size()) return nullptr;
    return t.names[size_t(id)].c_str();
}

int getPolygonTypePriority(int id) {
    TypeRegistry& t = types();
    if (unsigned(id) >= t.priorities.size()) return 0;
    return t.priorities[size_t(id)];
}

// ---- Links ----

namespace {

// Never destroyed: meshes held by static objects are destroyed at exit, after any function-local
// static made later than they were, and their links still leave the registry then.
std::vector<NavLink*>& links() {
    static auto* registry = new std::vector<NavLink*>;
    return *registry;
}

} // namespace

const std::vector<NavLink*>& linkRegistry() { return links(); }

// registryIndex is the link's slot in the registry; detach keeps it right when entries move.
NavLink::NavLink() {
    registryIndex = int32_t(links().size());
    links().push_back(this);
}

NavLink::~NavLink() {
    if (registryIndex >= 0) detach(this);
}

// Fills the slots without looking at what they held; a null polygon leaves that side open. The
// metrics stay as constructed until updateMetrics or a copy fills them.
NavLink* createLink(NavPolygon* a, int ea, NavPolygon* b, int eb) {
    NavLink* link = new NavLink;
    link->polygonA = a;
    link->edgeA = ea;
    link->polygonB = b;
    link->edgeB = eb;
    if (a) a->links[size_t(ea)] = link;
    if (b) b->links[size_t(eb)] = link;
    return link;
}

void detach(NavLink* link) {
    if (!link) return;
    std::vector<NavLink*>& registry = links();
    // Swap-remove: with [L0, L1, L2], detaching L0 moves L2 to slot 0 and sets its registryIndex
    // to 0.
    if (link->registryIndex >= 0) {
        size_t index = size_t(link->registryIndex);
        assert(index < registry.size() && registry[index] == link);
        registry[index] = registry.back();
        registry[index]->registryIndex = int32_t(index);
        registry.pop_back();
        link->registryIndex = -1;
    }
    // Only slots still holding this link are emptied; the link itself is not freed, so callers
    // delete it.
    auto clearSlot = [link](NavPolygon* p, int e) {
        if (p && unsigned(e) < unsigned(p->size()) && p->links[size_t(e)] == link)
            p->links[size_t(e)] = nullptr;
    };
    clearSlot(link->polygonA, link->edgeA);
    clearSlot(link->polygonB, link->edgeB);
}

// width starts as edge A's length and shrinks to twice the distance from m to the nearest open
// edge of either polygon.
void updateMetrics(NavLink* link) {
    if (!link || !link->polygonA || !link->polygonB) return;
    NavPolygon* a = link->polygonA;
    NavPolygon* b = link->polygonB;
    link->distance = length(a->centre - b->centre);
    vec3 s, e;
    NavPolygon::getEdgePoints(a, link->edgeA, s, e);
    link->width = length(e - s);
    // When the polygons run the shared edge in opposite directions, these are its two ends and m
    // is its middle; an edge of 4 with a wall 1.5 from m gets width 3.
    vec3 m = (a->points[size_t(link->edgeA)] + b->points[size_t(link->edgeB)]) * 0.5f;
    for (NavPolygon* p : {a, b}) {
        for (int i = 0; i < p->size(); ++i) {
            if (p->links[size_t(i)]) continue;
            NavPolygon::getEdgePoints(p, i, s, e);
            float d = length(m - nav::closestOnSegment(m, s, e));
            if (2 * d < link->width) link->width = 2 * d;
        }
    }
}

// Checks every link without stopping at the first bad one; each needs both polygons, edges in
// range and both slots pointing back at it.
bool checkLinkRegistry() {
    bool ok = true;
    for (NavLink* link : links()) {
        NavPolygon* a = link->polygonA;
        NavPolygon* b = link->polygonB;
        if (!a || !b || unsigned(link->edgeA) >= unsigned(a->size()) ||
            unsigned(link->edgeB) >= unsigned(b->size()) || a->links[size_t(link->edgeA)] != link ||
            b->links[size_t(link->edgeB)] != link)
            ok = false;
    }
    return ok;
}

// A null link needs nothing; false means no side of the link matches polygon and edge, where a
// negative edge matches the polygon alone, preferring side B.
bool NavLink::reattach(NavLink* link, NavPolygon* polygon, int edge, NavPolygon* target, int targetEdge) {
    if (!link) return true;
    int side = 0; // 1 = A, 2 = B
    if (edge < 0) {
        if (link->polygonB == polygon)
            side = 2;
        else if (link->polygonA == polygon)
            side = 1;
    } else if (link->polygonA == polygon && link->edgeA == edge) {
        side = (link->polygonB == polygon && link->edgeB == edge) ? 2 : 1;
    } else if (link->polygonB == polygon && link->edgeB == edge) {
        side = 2;
    }
    if (!side) return false;
    if (target) {
        // A different link already in the target slot is detached and freed, so the slot ends up
        // holding one link.
        NavLink* held = target->links[size_t(targetEdge)];
        if (held && held != link) {
            detach(held);
            delete held;
        }
        target->links[size_t(targetEdge)] = link;
    }
    NavPolygon*& sidePolygon = side == 1 ? link->polygonA : link->polygonB;
    int32_t& sideEdge = side == 1 ? link->edgeA : link->edgeB;
    // The old slot is emptied only while it still holds this link and is not the slot just filled.
    if (sidePolygon && unsigned(sideEdge) < unsigned(sidePolygon->size()) &&
        sidePolygon->links[size_t(sideEdge)] == link && !(sidePolygon == target && sideEdge == targetEdge))
        sidePolygon->links[size_t(sideEdge)] = nullptr;
    sidePolygon = target;
    sideEdge = targetEdge;
    return true;
}

// ---- Polygons ----

NavPolygon::NavPolygon(const char* typeName, int size, const vec3* source)
    : points(size_t(std::max(size, 0)), vec3{0, 0, 0}), links(size_t(std::max(size, 0)), nullptr) {
    // A null name gives type 0 without touching the registry; source, when given, must hold size
    // points.
    type = int16_t(typeName ? getPolygonType(typeName) : 0);
    if (source)
        for (size_t i = 0; i < points.size(); ++i) points[i] = source[i];
}

NavPolygon::NavPolygon(const char* typeName, int size, const vec2* points2D, float height)
    : NavPolygon(typeName, size, nullptr) {
    if (points2D)
        for (size_t i = 0; i < points.size(); ++i) points[i] = {points2D[i].x, height, points2D[i].y};
}

NavPolygon::~NavPolygon() {
    // A slot may hold, for a moment during clipping, a link that belongs to other polygons: such a
    // link is only let go, never deleted.
    for (NavLink*& slot : links) {
        // The slot is emptied before detach, which also empties the other side's slot, so a link
        // joining two edges of this polygon is freed once.
        NavLink* link = slot;
        slot = nullptr;
        if (!link || (link->polygonA != this && link->polygonB != this)) continue;
        detach(link);
        delete link;
    }
}

NavPolygon* NavPolygon::createLike(int n, const vec3* source) const {
    // Copies type and flags only: no links, id or bounds.
    NavPolygon* p = new NavPolygon(nullptr, n, source);
    p->type = type;
    p->flags = flags;
    return p;
}

bool NavPolygon::isConvex() const {
    int n = size();
    for (int i = 0; i < n; ++i) {
        const vec3& prev = points[size_t((i + n - 1) % n)];
        // A zero turn still counts as convex here, unlike in isConvexVertex.
        if (nav::cross(points[size_t(i)] - prev, points[size_t((i + 1) % n)] - prev) < 0) return false;
    }
    return true;
}

bool NavPolygon::isConvexVertex(int i) const {
    int n = size();
    if (n == 0) return false;
    const vec3& prev = points[size_t((i + n - 1) % n)];
    // Strictly positive, so a collinear vertex is not convex; i must be a valid point number.
    return nav::cross(points[size_t(i)] - prev, points[size_t((i + 1) % n)] - prev) > 0;
}

bool NavPolygon::isReversed() const {
    int n = size();
    if (n == 0) return false;
    float sum = 0;
    for (int i = 0; i < n; ++i) {
        const vec3& a = points[size_t(i)];
        const vec3& b = points[size_t((i + 1) % n)];
        // The sum is minus twice the signed area in nav::cross terms, so a positive sum means the
        // outline turns right: the square (0,0),(1,0),(1,1),(0,1) in x,z sums to -2.
        sum += (b.x - a.x) * (a.z + b.z);
    }
    return sum > 0;
}

void NavPolygon::updateBounds() {
    int n = size();
    extents = {0, 0, 0};
    if (n == 0) {
        centre = {0, 0, 0};
        return;
    }
    vec3 sum{0, 0, 0};
    float weight = 0;
    for (int i = 0; i < n; ++i) {
        const vec3& p = points[size_t((i + n - 1) % n)];
        const vec3& c = points[size_t(i)];
        // w is twice the area of the triangle the edge makes with the origin; the centre is the
        // mean of edge middles weighted by w.
        float w = std::fabs(c.z * p.x - c.x * p.z);
        sum += (p + c) * w;
        weight += w;
    }
    if (weight > 0) {
        centre = sum / (2 * weight);
    } else {
        // All points on one line through the origin: the weighted mean is 0/0, so use the plain mean.
        sum = {0, 0, 0};
        for (const vec3& p : points) sum += p;
        centre = sum / float(n);
    }
    for (const vec3& p : points)
        for (int axis = 0; axis < 3; ++axis)
            extents[axis] = std::max(extents[axis], std::fabs(p[axis] - centre[axis]));
}

void NavPolygon::reverse() {
    int n = size();
    if (n == 0) return;
    std::vector<vec3> newPoints(size_t(n), vec3{0, 0, 0});
    std::vector<NavLink*> newLinks(size_t(n), nullptr);
    // Point 0 stays in place: with n = 4, points 1, 2, 3 move to 3, 2, 1.
    for (int k = 0; k < n; ++k) newPoints[size_t((n - k) % n)] = points[size_t(k)];
    for (int k = 0; k < n; ++k) {
        NavLink* link = links[size_t(k)];
        // Edge k, from point k to k+1, now joins points n-1-k and n-k, so it becomes edge n-1-k.
        int slot = n - 1 - k;
        newLinks[size_t(slot)] = link;
        if (!link) continue;
        if (link->polygonA == this)
            link->edgeA = slot;
        else
            link->edgeB = slot;
    }
    points.swap(newPoints);
    links.swap(newLinks);
}

void NavPolygon::removePoint(int i) {
    int n = size();
    if (i < 0 || i >= n) return;
    // Edge i goes with its start point, and its link is freed.
    if (NavLink* link = links[size_t(i)]) {
        detach(link);
        delete link;
    }
    // Removing point 2 of 5 renumbers edge 3's link to 2; the edge ending at point i keeps its
    // link although it now ends at i+1.
    for (int k = i + 1; k < n; ++k) {
        NavLink* link = links[size_t(k)];
        if (!link) continue;
        if (link->polygonA == this && link->edgeA == k) link->edgeA = k - 1;
        if (link->polygonB == this && link->edgeB == k) link->edgeB = k - 1;
    }
    points.erase(points.begin() + i);
    links.erase(links.begin() + i);
}

bool NavPolygon::verifyLinks(bool clear) {
    bool ok = true;
    for (int i = 0; i < size(); ++i) {
        NavLink* link = links[size_t(i)];
        if (!link) continue;
        if ((link->polygonA == this && link->edgeA == i) || (link->polygonB == this && link->edgeB == i))
            continue;
        ok = false;
        // Only the slot is emptied; the link is neither detached nor freed.
        if (clear) links[size_t(i)] = nullptr;
    }
    return ok;
}

bool NavPolygon::verifyLinks(NavPolygon* polygon, bool clear) {
    return polygon ? polygon->verifyLinks(clear) : true;
}

bool NavPolygon::logChange(int priority, bool add, bool first) const {
    // The record is put together first and written with one call: the log is opened and closed
    // for every polygon a world build adds.
    std::string record;
    if (add) {
        const char* name = getPolygonTypeName(type);
        // The count and points follow as raw native bytes: a 4-byte count, then three floats per
        // point.
        record = std::string("ADD ") + (name ? name : "(null)") + " " + std::to_string(priority) + " [";
    } else {
        record = "DEL " + std::to_string(priority) + " [";
    }
    const int32_t count = size();
    record.append(reinterpret_cast<const char*>(&count), 4);
    for (const vec3& p : points) {
        const float xyz[3] = {p.x, p.y, p.z};
        record.append(reinterpret_cast<const char*>(xyz), sizeof xyz);
    }
    record += "]\n";
    return platform::writeRecord("navmesh-log", record.data(), record.size(), !first);
}

// ---- Mesh ----

NavMesh::NavMesh() : index(std::make_unique<NavMeshIndex>()) {}

NavMesh::NavMesh(const NavMesh& other) : NavMesh() { *this = other; }

NavMesh& NavMesh::operator=(const NavMesh& other) {
    if (this == &other) return *this;
    // Clearing resets lastId, so insertCopy hands out fresh ids; lastId is taken from other at the
    // end.
    clear();
    std::unordered_map<const NavPolygon*, NavPolygon*> copies;
    copies.reserve(other.polygons.size());
    for (const NavPolygon* source : other.polygons) {
        NavPolygon* copy = insertCopy(*source);
        index->setId(copy, source->id);
        copies[source] = copy;
    }
    // Links are rebuilt in list order, so the copy does not depend on where things sit in memory.
    for (const NavPolygon* source : other.polygons) {
        NavPolygon* copy = copies[source];
        for (int i = 0; i < source->size(); ++i) {
            const NavLink* link = source->links[size_t(i)];
            // A filled slot was already linked from its other side, so each link is made once.
            if (!link || copy->links[size_t(i)]) continue;
            auto a = copies.find(link->polygonA);
            auto b = copies.find(link->polygonB);
            // Links to polygons outside other are dropped.
            if (a == copies.end() || b == copies.end()) continue;
            NavLink* made = createLink(a->second, link->edgeA, b->second, link->edgeB);
            made->width = link->width;
            made->reserved = link->reserved;
            made->distance = link->distance;
        }
    }
    lastId = other.lastId;
    return *this;
}

NavMesh::NavMesh(NavMesh&& other) noexcept : NavMesh() { *this = std::move(other); }

NavMesh& NavMesh::operator=(NavMesh&& other) noexcept {
    if (this == &other) return *this;
    clear();
    polygons.swap(other.polygons);
    orders.swap(other.orders);
    index->swap(*other.index);
    lastId = other.lastId;
    return *this;
}

NavMesh::~NavMesh() { clear(); }

void NavMesh::clear() {
    // A shared link is freed with the first of its polygons deleted, whose destructor empties the
    // other slot, so it is freed once; ids restart at 1.
    for (NavPolygon* p : polygons) delete p;
    polygons.clear();
    orders.clear();
    index->clear();
    lastId = 0;
}

NavPolygon* NavMesh::insertPolygon(NavPolygon* polygon, uint32_t id) {
    // An id already used in this mesh would break the ids' uniqueness: it is treated as 0.
    if (id != 0 && index->polygonOfId(id)) id = 0;
    // Id 0, or one the index already holds, takes the next free number after lastId.
    if (id == 0) {
        do id = ++lastId;
        while (index->polygonOfId(id));
    } else if (id >= lastId) {
        lastId = id + 1;
    }
    polygon->id = id;
    // The mesh owns the polygon from here on; orders stays parallel to polygons.
    polygons.push_back(polygon);
    orders.push_back(index->add(polygon));
    return polygon;
}

NavPolygon* NavMesh::insertCopy(const NavPolygon& source) {
    NavPolygon* copy = source.createLike(source.size(), source.points.data());
    copy->centre = source.centre;
    copy->extents = source.extents;
    return insertPolygon(copy, 0);
}

void NavMesh::removePolygon(NavPolygon* polygon) {
    // The list is in index order: the polygon's number finds its place.
    uint64_t order = 0;
    if (!index->remove(polygon, order)) return;
    // lower_bound needs orders to be ascending. The polygon is not deleted here.
    const size_t at = size_t(std::lower_bound(orders.begin(), orders.end(), order) - orders.begin());
    polygons.erase(polygons.begin() + std::ptrdiff_t(at));
    orders.erase(orders.begin() + std::ptrdiff_t(at));
}

// ---- Regions ----

int growRegion(std::vector<NavPolygon*>& list, int type) {
    // Only polygons present at the start are expanded, so one call adds one ring: list {P} with
    // neighbours Q and R gains both and returns 2. A negative type accepts any neighbour; null
    // entries and polygons already listed are skipped.
    size_t start = list.size();
    for (size_t i = 0; i < start; ++i) {
        NavPolygon* p = list[i];
        if (!p) continue;
        for (int e = 0; e < p->size(); ++e) {
            NavPolygon* n = p->getNeighbour(e);
            if (!n || (type >= 0 && n->type != type)) continue;
            if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
        }
    }
    return int(list.size() - start);
}

} // namespace lumtar
