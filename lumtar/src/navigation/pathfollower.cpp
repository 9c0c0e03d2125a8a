// Keeps an agent of some radius on a path over a navigation mesh: tracks the step it is on as it
// moves, replans when it leaves the path, snaps positions off walls, and answers each frame with a
// steering point that rounds corners at the agent's radius.

#include "lumtar/navigation/navpath.h"

#include "navigation/navgeom.h"

#include <cmath>
#include <cstdio>

namespace lumtar {

namespace {

// Squared distance on the ground plane only; height is ignored, so two points stacked vertically
// count as the same place.
float distanceSqXZ(const NavLocation& a, const NavLocation& b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

} // namespace

PathFollower::PathFollower(const NavMesh* mesh) : NavPath(mesh) {}

// Collapses the goal onto the agent's own location and polygon before reset(), so hasArrived holds
// straight after; the per-type cache is emptied because its entries are indices into the dropped
// steps.
void PathFollower::clear() {
    goal = current;
    goalPolygon = currentPolygon;
    reset();
    typeLookAhead.clear();
}

// Needs both the same polygon and a strict XZ distance under the threshold; e.g. distance 0.5 and
// an offset of (0.3, 0.3): 0.25 > 0.18, so the agent has arrived.
bool PathFollower::hasArrived(float distance) const {
    return goalPolygon == currentPolygon && distance * distance > distanceSqXZ(goal, current);
}

bool PathFollower::canWalkTo(const NavLocation& target, const NavTypeMask& walkMask) const {
    return canWalk(current, target, currentPolygon, walkMask);
}

// Moves l onto the mesh and out to agentRadius from the nearest wall, one push per pass, and
// returns whether the result lies on a polygon. A point on no polygon is first snapped to the
// nearest one within searchDistance, failing if none is found.
bool PathFollower::resolve(NavLocation& l, float agentRadius, float searchDistance, int passes) const {
    const NavPolygon* q = mesh->findPolygon(l);
    if (!q) {
        vec3 nearest;
        q = mesh->findNearest(l, searchDistance, &nearest);
        if (!q) return false;
        l = NavLocation(nearest);
    }
    // With zero radius there is no wall clearance to keep; the answer is only whether the point
    // lies inside the polygon found.
    if (agentRadius == 0) return l.isInside(q);
    for (int pass = 0; pass < passes; ++pass) {
        vec3 w;
        int wallPolygon = -1, wallEdge = -1;
        // No wall within agentRadius means l is already clear, so it succeeds early without the
        // final polygon check.
        if (!mesh->findNearestWall(l, int(q->id), agentRadius, &w, &wallPolygon, &wallEdge)) return true;
        const NavPolygon* p = mesh->getPolygon(wallPolygon);
        vec3 s, t;
        NavPolygon::getEdgePoints(p, wallEdge, s, t);
        const vec3 e = t - s;
        // k points from the wall's nearest point w to l in XZ, and d is how far l already is from
        // that point.
        vec3 k{l.x - w.x, 0, l.z - w.z};
        const float d = std::sqrt(nav::lengthSqXZ(k));
        // When l sits on the wall and k is near zero, the edge's perpendicular (-e.z, e.x) becomes
        // the push direction.
        if (nav::lengthSqXZ(k) < 0.001f) k = {-e.z, 0, e.x};
        k = normalise(k);
        // Pushing by radius - d leaves l exactly agentRadius from w; e.g. radius 0.5 and d 0.2
        // give a push of 0.3.
        float move = agentRadius - d;
        // Here k points away from the open side, so the negative move carries l d back to the wall
        // and then agentRadius past it.
        if (nav::cross(e, k) < 0) move = -agentRadius - d; // behind the wall
        l.x += k.x * move;
        l.z += k.z * move;
    }
    // After the last pass the point may still be within a wall's radius; only containment in some
    // polygon is checked.
    return mesh->findPolygon(l) != nullptr;
}

bool PathFollower::resolveLocation(NavLocation& out, const NavLocation& in, float agentRadius,
                                   float searchDistance) const {
    // Works on a copy so the caller's input stays untouched, with four push passes.
    out = in;
    return resolve(out, agentRadius, searchDistance, 4);
}

// Stores the raw position first, then setPosition stores the snapped one and updates polygon and
// step. The result is resolve's, yet setPosition runs even when resolve fails.
bool PathFollower::resolvePosition(const NavLocation& position, float searchDistance) {
    current = position;
    NavLocation resolved = position;
    bool ok = resolve(resolved, radius, searchDistance, 4);
    setPosition(resolved);
    return ok;
}

void PathFollower::setPosition(const NavLocation& position) {
    current = position;
    // Still inside the same polygon: step and plan are unchanged.
    const NavPolygon* p = mesh->getPolygon(currentPolygon);
    if (p && position.isInside(p)) return;
    // With a found path, looks up to three steps ahead along the path's own exit edges, so an
    // agent that crossed several polygons in one frame advances stepIndex without a replan.
    if (p && status == Found && stepIndex < steps.size()) {
        const NavPolygon* ahead = p->getNeighbour(steps[stepIndex].edge);
        for (size_t i = stepIndex + 1; i <= stepIndex + 3 && i < steps.size() && ahead; ++i) {
            // The walk stops as soon as the mesh neighbour is not the planned polygon.
            if (int(ahead->id) != steps[i].polygon) break;
            if (position.isInside(ahead)) {
                stepIndex = uint32_t(i);
                currentPolygon = int32_t(ahead->id);
                return;
            }
            ahead = ahead->getNeighbour(steps[i].edge);
        }
        // Landing straight in the goal polygon puts stepIndex past the last step.
        if (position.isInside(mesh->getPolygon(goalPolygon))) {
            stepIndex = uint32_t(steps.size());
            currentPolygon = goalPolygon;
            return;
        }
        std::printf("Position (%g, %g) not on path\n", double(position.x), double(position.z));
        // Off the path: fall through to a whole-mesh lookup and a replan.
        currentPolygon = -1;
    }
    // Reached also with no path or no valid previous polygon; off the mesh the polygon stays -1
    // and no replan happens.
    currentPolygon = mesh->findPolygonId(position);
    if (currentPolygon == -1) {
        std::printf("Error: Positon not on navmesh\n");
        return;
    }
    if (status == Found) replan();
}

// Snaps the goal with the agent's radius and a search distance of 1; on failure clear() drops the
// path and puts the goal at the agent.
bool PathFollower::setGoal(const NavLocation& point) {
    goal = point;
    if (!resolve(goal, radius, 1, 4)) {
        std::printf("Failed to resolve navmesh location (%g, %g)\n", double(point.x), double(point.z));
        clear();
        return false;
    }
    // A goal in the current polygon at practically zero XZ distance needs no search and counts as
    // found.
    if (goalPolygon == currentPolygon && distanceSqXZ(goal, current) < 1e-12f) return true;
    goalPolygon = mesh->findPolygonId(goal);
    replan();
    return status == Found;
}

// Restarts at the first step and empties the type cache before searching from the current location
// and polygon; returns search's result.
int PathFollower::replan() {
    stepIndex = 0;
    goalPolygon = mesh->findPolygonId(goal);
    typeLookAhead.clear();
    return search(current, currentPolygon, goal, goalPolygon);
}

// The point on the tangent from the agent to the circle of the agent's radius about a corner,
// on the given side, as far from the agent as the corner is. A radius of 0 gives the corner.
vec3 PathFollower::cornerTarget(const vec3& p, float side) const {
    const vec3 c = current.position();
    if (radius == 0) return p;
    // The magnitude sets the circle size; the tangent side comes only from the side argument.
    const double r = std::fabs(double(radius));
    const double dx = double(c.x) - p.x, dz = double(c.z) - p.z;
    const double d2 = dx * dx + dz * dz;
    // With the agent inside the circle no tangent exists, so the point on the circle facing the
    // agent is used.
    if (double(radius) * radius + 1e-8 > d2) return p + normalise(c - p) * float(r);
    // Worked example: corner 5 away, radius 3: lambda is 3.75 and scale 0.8, so the offset (5
    // along the line, 3.75 across) scales to (4, 3), which is 5 from the agent along the tangent.
    const double lambda = std::sqrt(d2 * r * r / (d2 - r * r));
    const double len = std::sqrt(d2);
    const double ux = -dx / len, uz = -dz / len; // from the agent towards the corner
    const double scale = r / lambda;
    const double ox = p.x + side * lambda * -uz - c.x;
    const double oz = p.z + side * lambda * ux - c.z;
    // Height is interpolated by the same scale between agent and corner.
    return {float(c.x + ox * scale), float(c.y + (double(p.y) - c.y) * scale), float(c.z + oz * scale)};
}

// Near the goal both returned points are the goal; after a replan both are the agent's own
// position, so it holds still that frame.
SteeringTarget PathFollower::steer() {
    const vec3 c = current.position();
    const vec3 g = goal.position();
    const float r2 = radius * radius;
    if (r2 > nav::distanceSq(c, g)) return {g, g};
    const NavPolygon* here = mesh->getPolygon(currentPolygon);
    // The agent's polygon no longer matches the step being followed, or it is off the mesh, so the
    // plan is rebuilt.
    if ((stepIndex < steps.size() && currentPolygon != steps[stepIndex].polygon) || !here) {
        replan();
        return {c, c};
    }
    // The radius's sign picks which tangent each side takes; zero makes cornerTarget return the
    // corners unchanged.
    const float sign = radius > 0 ? 1.0f : radius < 0 ? -1.0f : 0.0f;

    // The funnel: the two sides of the edge the path leaves the current polygon by.
    vec3 a = g, b = g;
    // On the last step j stays -1: both sides start at the goal and no edge is skipped below.
    int j = -1;
    if (stepIndex < steps.size()) {
        j = steps[stepIndex].edge;
        vec3 s, t;
        NavPolygon::getEdgePoints(here, j, s, t);
        a = cornerTarget(s, sign);
        b = cornerTarget(t, -sign);
    }

    // Corners of edges within the radius narrow the funnel.
    std::vector<std::pair<const NavPolygon*, int>> nearby{{here, j}};
    // Breadth-first over polygons reached through edges within the radius; each entry carries the
    // edge it was entered by, which is skipped as already handled.
    for (size_t k = 0; k < nearby.size(); ++k) {
        const NavPolygon* p = nearby[k].first;
        int n = p->size();
        for (int step = 0; step < n; ++step) {
            // Runs n-1, 0, 1, ..., n-2, so every edge is visited once.
            int e = (step + n - 1) % n;
            if (e == nearby[k].second) continue;
            vec3 s, t;
            NavPolygon::getEdgePoints(p, e, s, t);
            // Only edges closer than the radius can hem the agent in.
            if (!(nav::distanceSq(nav::closestOnSegment(c, s, t), c) < r2)) continue;
            for (const vec3& corner : {s, t}) {
                // A corner beyond side a moves a to its tangent only when that narrows the funnel;
                // side b mirrors this with the signs reversed.
                if (nav::cross(a - c, corner - c) < 0) {
                    vec3 tangent = cornerTarget(corner, sign);
                    if (nav::cross(a - c, tangent - c) > 0) a = tangent;
                }
                if (nav::cross(b - c, corner - c) > 0) {
                    vec3 tangent = cornerTarget(corner, -sign);
                    if (nav::cross(b - c, tangent - c) < 0) b = tangent;
                }
            }
            // The neighbour across each near edge is queued once, so the spread stops where no
            // edge comes within the radius.
            if (const NavPolygon* other = p->getNeighbour(e)) {
                bool listed = false;
                for (const auto& entry : nearby) listed = listed || entry.first == other;
                if (!listed) nearby.push_back({other, p->getNeighbourEdge(e)});
            }
        }
    }

    // Walk the path while the funnel stays open.
    auto crossed = [&] { return nav::cross(a - c, b - c) < 0; };
    const NavPolygon* p = here;
    int edge = j;
    // Each later step's exit edge may narrow a and b; stops when the funnel closes or the path
    // ends.
    for (size_t i = stepIndex + 1; i < steps.size() && !crossed(); ++i) {
        const NavPolygon* next = p->getNeighbour(edge);
        // The plan and the mesh disagree, so replan and hold position.
        if (!next || int(next->id) != steps[i].polygon) {
            replan();
            return {c, c};
        }
        p = next;
        edge = steps[i].edge;
        vec3 p1, p2;
        NavPolygon::getEdgePoints(p, edge, p1, p2);
        vec3 t1 = cornerTarget(p1, sign);
        // A side moves to the new corner's tangent when that narrows it, or when the raw corner
        // already lies past it.
        if (nav::cross(a - c, t1 - c) > 0 || nav::cross(a - c, p1 - c) > 0) a = t1;
        vec3 t2 = cornerTarget(p2, -sign);
        if (nav::cross(b - c, t2 - c) < 0 || nav::cross(b - c, p2 - c) < 0) b = t2;
    }

    // Closed funnel: head for the nearer side, with the other as the following point.
    if (crossed()) {
        if (nav::distanceSq(a, c) < nav::distanceSq(b, c)) return {a, b};
        return {b, a};
    }
    // Open funnel: a goal beyond a side makes that side the target; otherwise the goal itself.
    if (nav::cross(a - c, g - c) < 0) return {a, g};
    if (nav::cross(b - c, g - c) > 0) return {b, g};
    return {g, g};
}

// Returns the polygon id of the first step at or after stepIndex + offset whose polygon has this
// type, or -1, caching the step index per type.
int PathFollower::getNextPolygonOfType(int type, int offset) {
    // Type ids are 16-bit; anything else names no type.
    if (type < 0 || type > 0x7fff) return -1;
    const long long from = (long long)stepIndex + offset;
    // The cache grows on demand; -1 means not yet searched, -2 none on this path, anything else a
    // step index.
    if (typeLookAhead.size() < size_t(type) + 1) typeLookAhead.resize(size_t(type) + 1, -1);
    int32_t& entry = typeLookAhead[size_t(type)];
    // A -2 stays until replan or clear empties the cache.
    if (entry == -2) return -1;
    // A cached step still at or after from is reused; one behind it forces a fresh scan.
    if (entry >= 0 && entry >= from && size_t(entry) < steps.size()) return steps[size_t(entry)].polygon;
    // A negative from starts the scan at step 0.
    for (long long i = std::max(from, 0LL); i < (long long)steps.size(); ++i) {
        const NavPolygon* p = mesh->getPolygon(steps[size_t(i)].polygon);
        // A step whose polygon the mesh does not return ends the scan as a miss.
        if (!p) break;
        if (p->type == type) {
            entry = int32_t(i);
            return p->id;
        }
    }
    entry = -2;
    return -1;
}

} // namespace lumtar
