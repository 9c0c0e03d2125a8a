#pragma once
// The navigation mesh: convex polygons on the XZ plane (y is height), each edge either a wall or
// joined by a link to one edge of a neighbouring polygon. Polygons carry a type from a
// process-wide registry; a type's priority decides who keeps an overlapped area when a new
// polygon is added. Links live in one process-wide registry shared by every mesh.
//
// Invariants kept by every editing operation:
// - every registered link names two polygons, and both polygons' slots hold the link;
// - ids are unique within a mesh; polygons of a finished mesh are convex with 3+ points.
//
// Sections: type registry, links, polygons, crossing records, mesh, building helpers.

#include "lumtar/core/math.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumtar {

class File;
class NavPolygon;
class NavMeshIndex;

// ---- Type registry ----

// Registers a type name (or gives an existing one a new priority); returns its id.
int registerPolygonType(const char* name, int priority);
// The id of a name, registering it with priority 0 when new.
int getPolygonType(const char* name);
// The name of a type id, or null when no name has it.
const char* getPolygonTypeName(int id);
// The priority of a type id, 0 for ids no name has.
int getPolygonTypePriority(int id);

// ---- Links ----

// One shared edge between two polygons. Creating a link enters it in the registry; `detach`
// takes it out again and clears both polygons' slots.
class NavLink {
public:
    NavLink();
    ~NavLink(); // detaches a link that is still registered
    NavLink(const NavLink&) = delete;
    NavLink& operator=(const NavLink&) = delete;

    NavPolygon* polygonA = nullptr;
    NavPolygon* polygonB = nullptr;
    int32_t edgeA = 0;
    int32_t edgeB = 0;
    float width = 0;
    float reserved = 0;
    float distance = 0;

    // Moves one side of a link from (polygon, edge) to slot targetEdge of target; a negative
    // edge matches any edge. False when the link has no such side. A null link answers true.
    static bool reattach(NavLink* link, NavPolygon* polygon, int edge, NavPolygon* target, int targetEdge);

    bool isRegistered() const { return registryIndex >= 0; }
    // Place in the registry, -1 when not registered: live links are numbered 0 to count - 1, so
    // the index can key per-link arrays; detaching a link gives its index to the last link.
    int getIndex() const { return registryIndex; }

private:
    friend void detach(NavLink* link);
    friend const std::vector<NavLink*>& linkRegistry();
    int32_t registryIndex = -1;
};

// A new registered link stored into a's slot ea and b's slot eb (each where non-null).
NavLink* createLink(NavPolygon* a, int ea, NavPolygon* b, int eb);
// Removes a link from the registry and clears its polygons' slots. The caller deletes it.
void detach(NavLink* link);
// Sets a link's width (narrowest passage by the walls of both sides) and centre distance.
void updateMetrics(NavLink* link);
// Whether every registered link names two polygons whose slots hold it.
bool checkLinkRegistry();
// Every live link, in no particular order.
const std::vector<NavLink*>& linkRegistry();

// ---- Polygons ----

class NavPolygon {
public:
    NavPolygon(const char* typeName, int size, const vec3* points);
    NavPolygon(const char* typeName, int size, const vec2* points2D, float height);
    ~NavPolygon(); // detaches and deletes every link
    NavPolygon(const NavPolygon&) = delete;
    NavPolygon& operator=(const NavPolygon&) = delete;

    int size() const { return int(points.size()); }

    std::vector<vec3> points;
    std::vector<NavLink*> links; // slot i belongs to edge i (point i to point i + 1)
    int16_t type = 0;
    uint16_t flags = 0;
    vec3 centre{0, 0, 0};
    vec3 extents{0, 0, 0};
    uint32_t id = 0;

    // A new polygon of this one's type and flags with size points (copied when given).
    NavPolygon* createLike(int size, const vec3* points) const;

    bool isConvex() const;
    bool isConvexVertex(int i) const;
    bool isReversed() const;
    void updateBounds();
    void reverse();
    void removePoint(int i);
    // Whether every link slot names this polygon at its own edge; clear empties bad slots.
    bool verifyLinks(bool clear);
    static bool verifyLinks(NavPolygon* polygon, bool clear);
    // Appends this polygon to "navmesh-log".
    bool logChange(int priority, bool add, bool first) const;

    // Queries
    int contains(float x, float z) const; // 0 outside, 1 inside, 2 on the outline
    bool containsConvex(float x, float z) const;
    NavPolygon* getNeighbour(int edge) const;
    int getNeighbourId(int edge) const;
    int getNeighbourEdge(int edge) const;
    static void getEdgePoints(const NavPolygon* polygon, int edge, vec3& start, vec3& end);

    // Clipping
    int appendBoundary(float from, float to, bool forward, NavPolygon* target, bool noNewLinks);
    NavPolygon* insertHole(NavPolygon* hole, bool linkHole);
    int classifySegment(const vec3& p, const vec3& q) const;

    // Crossings
    int classifyOverlap(const NavPolygon& other) const;
    int findIntersections(NavPolygon* other, std::vector<struct NavIntersection>& records);

    // Merging and splitting
    NavPolygon* mergeAlong(NavPolygon* other, int edge, int otherEdge);
    int simplify();
    int splitConvex(std::vector<NavPolygon*>& list);
    int isValidDiagonal(int a, int b) const;
    int isValidCut(int a, const vec3& point) const;

private:
    NavPolygon() = default;
};

// ---- Crossing records ----

// One place where an added polygon's outline (A) crosses or touches an overlapped polygon's (B).
struct NavIntersection {
    uint32_t flags = 0; // 1: A runs into B after this point; 4: used by a walk
    NavPolygon* polygonA = nullptr;
    NavPolygon* polygonB = nullptr;
    int32_t edgeA = 0;
    int32_t edgeB = 0;
    float tA = 0;
    float tB = 0;
    vec3 point{0, 0, 0};
};

// Record order: by the perimeter parameter on A; near-equal parameters put leaving records first.
bool navIntersectionBefore(const NavIntersection& a, const NavIntersection& b);
// Angle from u to v on the XZ plane, in [-0.0001, 2 pi).
float angleTo(const vec3& u, const vec3& v);

// ---- Mesh ----

// A position on a mesh; the polygon holding it is looked up when needed.
struct NavLocation {
    float x = 0, y = 0, z = 0;
    NavLocation() = default;
    NavLocation(float x, float y, float z) : x(x), y(y), z(z) {}
    NavLocation(const vec3& v) : x(v.x), y(v.y), z(v.z) {}
    vec3 position() const { return {x, y, z}; }
    bool isInside(const NavPolygon* polygon) const;
};

// The mesh indexes each polygon's outline, centre and extents when it is inserted: a polygon
// whose points or bounds a caller changes in place must be taken out (removePolygon) and
// inserted again for findPolygon and the overlap tests of later additions to see the change.
class NavMesh {
public:
    NavMesh();
    NavMesh(const NavMesh& other);
    NavMesh& operator=(const NavMesh& other);
    NavMesh(NavMesh&& other) noexcept;
    NavMesh& operator=(NavMesh&& other) noexcept;
    ~NavMesh();

    void clear();
    const std::vector<NavPolygon*>& getPolygons() const { return polygons; }
    uint32_t getLastId() const { return lastId; }

    // Adds (add) or cuts out (!add) the polygon's area; the caller keeps its polygon.
    void addPolygon(const NavPolygon& polygon, bool add);
    void addPolygonWithPriority(const NavPolygon& polygon, int priority, bool add);
    int findOverlapping(const NavPolygon& polygon, std::vector<NavPolygon*>& overlapped);

    // Takes ownership and appends; id 0 (or an id already in use) gets the next free id.
    NavPolygon* insertPolygon(NavPolygon* polygon, uint32_t id);
    NavPolygon* insertCopy(const NavPolygon& polygon);
    // Takes a polygon out of the list without deleting it (its links stay).
    void removePolygon(NavPolygon* polygon);
    void mergeRegion(NavPolygon* polygon, const char* typeName);

    bool save(File& file) const;
    bool load(File& file);

    // Queries
    NavPolygon* findPolygon(const NavLocation& location) const;
    int findPolygonId(const NavLocation& location) const;
    NavPolygon* getPolygon(int id) const;
    uint16_t getPolygonFlags(int id) const;
    NavPolygon* findNearest(const NavLocation& location, float radius, vec3* point) const;
    int findNearestId(const NavLocation& location, float radius, vec3* point) const;
    int findNearestWall(const NavLocation& location, int startId, float radius, vec3* point, int* polygonId,
                        int* edge) const;

private:
    // Clips the polygon into the mesh; false, with the mesh as it was, when the walk over the
    // crossings cannot finish.
    bool clipPolygon(const NavPolygon& polygon, int priority, bool add);
    bool clipFan(const NavPolygon& polygon, int priority, bool add, int depth);

    std::vector<NavPolygon*> polygons;
    std::vector<uint64_t> orders; // each listed polygon's number in the index, ascending
    std::unique_ptr<NavMeshIndex> index;
    uint32_t lastId = 0;
};

// Appends every neighbour of a listed polygon (one ring) of the type (any when negative).
int growRegion(std::vector<NavPolygon*>& list, int type);

// ---- Building helpers ----

int buildPieces(std::vector<NavIntersection>& records, std::vector<NavPolygon*>& results, int key,
                int priority);
NavPolygon* joinRings(std::vector<NavPolygon*>& list);
int mergeLinked(std::vector<NavPolygon*>& list);
int splitNonConvex(std::vector<NavPolygon*>& list);

} // namespace lumtar
