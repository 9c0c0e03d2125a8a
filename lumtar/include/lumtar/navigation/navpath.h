#pragma once
// Routes over a navigation mesh: A* from polygon to polygon through their links under a mask of
// allowed polygon types, straight walks and rays that stop at walls, and a swept circle that
// stops at the first wall it touches. PathFollower keeps an agent of some radius on a path.

#include "lumtar/navigation/navmesh.h"

#include <cstdint>
#include <vector>

namespace lumtar {

// The set of allowed polygon types, one bit per type id 0 to 63.
class NavTypeMask {
public:
    static constexpr int MaxTypes = 64;

    NavTypeMask(uint64_t bits = 0) : bits(bits) {}

    int allow(const char* typeName);
    int exclude(const char* typeName);
    bool isAllowed(const char* typeName) const;
    // Whether a type id's bit is set; ids outside 0 to 63 are never allowed.
    bool allows(int type) const { return unsigned(type) < MaxTypes && (bits >> type) & 1; }

    uint64_t bits;
};

// Process-wide masks: no type, and every type 0 to 31 (what new paths take).
extern const NavTypeMask EmptyNavTypeMask;
extern const NavTypeMask DefaultNavTypeMask;

class NavPath {
public:
    enum Status { None = 0, Found = 1, NoPath = 2, InvalidEnds = 4 };

    struct Step {
        int32_t polygon; // id of the polygon crossed
        int32_t edge;    // the edge by which the route leaves it
    };

    explicit NavPath(const NavMesh* mesh);

    void setMesh(const NavMesh* mesh) { this->mesh = mesh; }
    void setMask(const NavTypeMask& mask);
    void reset();
    int getStatus() const { return status; }
    const std::vector<Step>& getSteps() const { return steps; }

    int search(const NavLocation& start, int startId, const NavLocation& goal, int goalId);
    int search(const NavLocation& start, const NavLocation& goal);
    int search(int startId, int goalId);

    bool canWalk(const NavLocation& start, const NavLocation& target, int startId,
                 const NavTypeMask& mask) const;
    float raycast(const NavLocation& origin, const vec3& direction, float distance, int startId,
                  const NavTypeMask& mask) const;
    float sweepCircle(const NavLocation& start, const vec3& displacement, float radius, vec3& slide) const;

protected:
    const NavMesh* mesh;
    NavTypeMask mask;
    int32_t status = None;
    std::vector<Step> steps;

private:
    struct Node {
        const NavLink* link; // null for the start node
        int32_t parent;
        bool fromA; // reached from the link's polygonA
        bool closed;
        vec3 point;
        float travelled; // path length from the start to point
        float cost;      // travelled + straight distance on to the goal
    };
    // An open list entry ordered by one integer: the cost's bits above the insertion order, so
    // equal costs come out first in, first out. Costs are never negative, and the bits of
    // non-negative floats order as the floats do.
    struct OpenEntry {
        uint64_t key;
        int32_t node;
        float cost() const;
    };
    // A link's node in the search numbered `search`; older numbers mean no node yet.
    struct LinkNode {
        uint32_t search;
        int32_t node;
    };
    const NavPolygon* startPolygon(const NavLocation& start, int startId) const;
    int findExitEdge(const NavPolygon* polygon, const vec3& origin, const vec3& direction, int entered) const;
    void beginSearch();
    int nodeOf(const NavLink* link) const;
    void setNodeOf(const NavLink* link, int node);
    void pushOpen(const OpenEntry& entry);
    OpenEntry popOpen();

    // Scratch of the searches, kept from one to the next so that a search allocates nothing once
    // the buffers have grown to the mesh.
    std::vector<Node> nodes;
    std::vector<OpenEntry> open;     // a binary heap, smallest key on top
    std::vector<LinkNode> linkNodes; // by link registry index
    uint32_t searchNumber = 0;
};

// One answer of PathFollower::steer: the point to head for and the point after it.
struct SteeringTarget {
    vec3 point;
    vec3 next;
};

class PathFollower : public NavPath {
public:
    explicit PathFollower(const NavMesh* mesh);

    void setRadius(float r) { radius = r; }
    float getRadius() const { return radius; }
    int getCurrentPolygon() const { return currentPolygon; }
    int getGoalPolygon() const { return goalPolygon; }
    uint32_t getStepIndex() const { return stepIndex; }
    const NavLocation& getPosition() const { return current; }
    const NavLocation& getGoal() const { return goal; }

    void clear();
    bool hasArrived(float distance) const;
    bool canWalkTo(const NavLocation& target, const NavTypeMask& mask) const;
    bool resolve(NavLocation& position, float radius, float searchDistance, int passes) const;
    bool resolveLocation(NavLocation& out, const NavLocation& in, float radius, float searchDistance) const;
    bool resolvePosition(const NavLocation& position, float searchDistance);
    void setPosition(const NavLocation& position);
    bool setGoal(const NavLocation& point);
    int replan();
    SteeringTarget steer();
    int getNextPolygonOfType(int type, int offset);

private:
    vec3 cornerTarget(const vec3& corner, float side) const;

    uint32_t stepIndex = 0;
    int32_t currentPolygon = -1;
    int32_t goalPolygon = -1;
    NavLocation current;
    NavLocation goal;
    float radius = 0;
    std::vector<int32_t> typeLookAhead; // per type: step of the next polygon of it; -1 unknown, -2 none
};

} // namespace lumtar
