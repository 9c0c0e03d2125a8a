// Path search, point location and ray casts on grid meshes with holes, against Detour on the same
// ground. Ours runs on two meshes: the grid's cells linked by hand (one polygon per cell), and the
// mesh the game would build, each cell's two triangles added with NavMesh::addPolygon, which
// merges them into convex pieces as Recast does for Detour's mesh. 10,000 seeded start and goal
// points are shared by all; each benchmark iteration answers one of them, and every path search
// line answers all of them, so all lines time the same questions. The counters give each mesh's
// polygon count and compare route quality on the first pairs: ours is the polyline through the
// mid-points of the crossed edges, Detour's its straightened corridor.

#include "lumtar/navigation/navpath.h"
#include "lumtar/core/random.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourNode.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// The number of seeded start and goal pairs per grid size; the path search lines run exactly this
// many iterations, one per pair.
constexpr int Pairs = 10000;
// After timing, the first this many pairs are searched again to measure route length.
constexpr int MeasuredPairs = 500; // pairs whose route lengths are compared

// Walls run along columns where i % 7 == 3, open only in rows where j % 5 == 0, plus single holes
// where i % 11 == 5 and j % 13 == 6; for example, column 3 is blocked at rows 1 to 4 and 6 to 9.
bool isHole(int i, int j) { return (i % 7 == 3 && j % 5 != 0) || (i % 11 == 5 && j % 13 == 6); }

// Everything one grid size needs, built once by world(n) and kept for the whole run; the
// destructor frees the Detour query and mesh.
struct World {
    NavMesh mesh;  // one polygon per cell
    NavMesh built; // the cells' triangles added with addPolygon
    // Indexed i * n + j; null for holes.
    std::vector<NavPolygon*> cellAt;
    dtNavMesh* detour = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    // Shared by every mesh; for the same index, the id and ref vectors hold the start and goal
    // polygon in each mesh.
    std::vector<vec3> starts, goals;
    std::vector<int> startIds, goalIds;
    std::vector<int> builtStartIds, builtGoalIds;
    std::vector<dtPolyRef> startRefs, goalRefs;
    ~World() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(detour);
    }
};

void buildOurs(World& w, int n) {
    w.cellAt.assign(size_t(n * n), nullptr);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (isHole(i, j)) continue;
            float x0 = float(i), z0 = float(j);
            // Corners 1 and 2 lie on x = x0 + 1 and corners 2 and 3 on z = z0 + 1; the links below
            // join edge 1 to the east neighbour's edge 3 and edge 2 to the north neighbour's edge
            // 0, the sides these corners share.
            vec3 p[4] = {{x0, 0, z0}, {x0 + 1, 0, z0}, {x0 + 1, 0, z0 + 1}, {x0, 0, z0 + 1}};
            NavPolygon* c = new NavPolygon(nullptr, 4, p);
            c->updateBounds();
            // The pointer insertPolygon returns is the one the links and id lookups use.
            w.cellAt[size_t(i * n + j)] = w.mesh.insertPolygon(c, 0);
        }
    // A second pass is needed because a link requires both cells; each shared side is linked once,
    // from the cell with the smaller i or j, and never to a hole.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            NavPolygon* c = w.cellAt[size_t(i * n + j)];
            if (!c) continue;
            if (i + 1 < n && w.cellAt[size_t((i + 1) * n + j)])
                createLink(c, 1, w.cellAt[size_t((i + 1) * n + j)], 3);
            if (j + 1 < n && w.cellAt[size_t(i * n + j + 1)])
                createLink(c, 2, w.cellAt[size_t(i * n + j + 1)], 0);
        }
}

// Adds each cell's two triangles to the mesh, from a temporary folder in which the mesh's change
// log cannot be written (a folder stands where the log would go).
void buildAdded(World& w, int n) {
    // The working directory is switched to a fresh temp folder, then restored, and the folder is
    // removed; mkdtemp fills in the XXXXXX, and a failure aborts.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::string folder = (std::filesystem::temp_directory_path() / "bench_navigation_XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    std::filesystem::create_directories(std::filesystem::path(folder) / "navmesh-log");
    std::filesystem::current_path(folder);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (isHole(i, j)) continue;
            float x0 = float(i), z0 = float(j);
            vec3 p[4] = {{x0, 0, z0}, {x0 + 1, 0, z0}, {x0 + 1, 0, z0 + 1}, {x0, 0, z0 + 1}};
            // Each square is split along the diagonal from corner 0 to corner 2; both triangles
            // keep the square's counter-clockwise order.
            vec3 first[3] = {p[0], p[1], p[2]}, second[3] = {p[0], p[2], p[3]};
            w.built.addPolygon(NavPolygon(nullptr, 3, first), true);
            w.built.addPolygon(NavPolygon(nullptr, 3, second), true);
        }
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(folder);
}

void buildDetour(World& w, int n) {
    std::vector<float> verts;
    std::vector<int> tris;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (isHole(i, j)) continue;
            // Each cell gets its own four vertices, none shared with its neighbours; base is the
            // index of the first one.
            int base = int(verts.size() / 3);
            float x0 = float(i), z0 = float(j);
            float corner[4][3] = {{x0, 0, z0}, {x0 + 1, 0, z0}, {x0 + 1, 0, z0 + 1}, {x0, 0, z0 + 1}};
            for (auto& c : corner) verts.insert(verts.end(), c, c + 3);
            // The same two triangles as buildAdded, each wound the opposite way (corners 0, 2, 1
            // and 0, 3, 2).
            int t[6] = {base, base + 2, base + 1, base, base + 3, base + 2};
            tris.insert(tris.end(), t, t + 6);
        }
    rcContext ctx(false);
    rcConfig cfg{};
    // Voxels are a quarter unit wide (four per cell side) and 0.2 high; walkableHeight 10 and
    // walkableClimb 2 are voxel counts, converted below to 2 and 0.4 units for Detour.
    cfg.cs = 0.25f;
    cfg.ch = 0.2f;
    cfg.walkableSlopeAngle = 45;
    cfg.walkableHeight = 10;
    cfg.walkableClimb = 2;
    cfg.walkableRadius = 0;
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 0;
    cfg.mergeRegionArea = 400;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 1.5f;
    cfg.detailSampleMaxError = 0.2f;
    rcCalcBounds(verts.data(), int(verts.size() / 3), cfg.bmin, cfg.bmax);
    // Every point has y = 0, so the raw bounds would have no height; raising the top gives the
    // heightfield one unit of room.
    cfg.bmax[1] += 1;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    rcHeightfield* hf = rcAllocHeightfield();
    rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
    // Every triangle is marked walkable directly, without a slope test.
    std::vector<unsigned char> areas(tris.size() / 3, RC_WALKABLE_AREA);
    rcRasterizeTriangles(&ctx, verts.data(), int(verts.size() / 3), tris.data(), areas.data(),
                         int(areas.size()), *hf, cfg.walkableClimb);
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
    rcBuildDistanceField(&ctx, *chf);
    rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
    rcContourSet* cset = rcAllocContourSet();
    rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
    // Every polygon gets flag 1; Detour's default filter passes a polygon only when its flags
    // share a bit with the include flags, so a zero flag would hide it.
    for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = 1;

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    params.walkableHeight = cfg.walkableHeight * cfg.ch;
    params.walkableRadius = 0;
    params.walkableClimb = cfg.walkableClimb * cfg.ch;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    // Any failure here aborts the program; DT_TILE_FREE_DATA hands the buffer to the nav mesh,
    // which frees it.
    if (!dtCreateNavMeshData(&params, &data, &size)) std::abort();
    w.detour = dtAllocNavMesh();
    if (dtStatusFailed(w.detour->init(data, size, DT_TILE_FREE_DATA))) std::abort();
    w.query = dtAllocNavMeshQuery();
    // The query's node pool holds 65535 nodes; the path corridor below has the same size.
    if (dtStatusFailed(w.query->init(w.detour, 65535))) std::abort();
    // The Recast intermediates are freed last, after the Detour data has been built from them.
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
}

// Half-sizes of the box findNearestPoly searches around a point: 0.5 across and 1 up and down.
const float Extents[3] = {0.5f, 1, 0.5f};

// Each grid size is built on its first request and then reused, so its build happens before the
// timed loop of the first benchmark that asks for it, and every later line of that size works on
// the same world.
World& world(int n) {
    static std::map<int, std::unique_ptr<World>> worlds;
    auto& w = worlds[n];
    if (w) return *w;
    w = std::make_unique<World>();
    buildOurs(*w, n);
    buildAdded(*w, n);
    buildDetour(*w, n);
    // Seeding with n gives the same pairs on every run for a given size.
    lumtar::srand(unsigned(n));
    auto randomPoint = [&] {
        for (;;) {
            int i = lumtar::rand() % n, j = lumtar::rand() % n;
            if (isHole(i, j)) continue;
            // A point in the inner 80% of a non-hole cell, at least 0.1 from its sides; a hole is
            // drawn again.
            return vec3{i + 0.1f + 0.8f * lumtar::randomUnit(), 0, j + 0.1f + 0.8f * lumtar::randomUnit()};
        }
    };
    for (int k = 0; k < Pairs; ++k) {
        vec3 s = randomPoint(), g = randomPoint();
        w->starts.push_back(s);
        w->goals.push_back(g);
        // int(s.x) and int(s.z) give back the cell's i and j, so the lookup finds the cell the
        // point was drawn from.
        w->startIds.push_back(int(w->cellAt[size_t(int(s.x) * n + int(s.z))]->id));
        w->goalIds.push_back(int(w->cellAt[size_t(int(g.x) * n + int(g.z))]->id));
        w->builtStartIds.push_back(w->built.findPolygonId(NavLocation(s)));
        w->builtGoalIds.push_back(w->built.findPolygonId(NavLocation(g)));
        dtPolyRef a = 0, b = 0;
        float nearest[3];
        // The nearest point itself is not kept; only the polygon references are.
        w->query->findNearestPoly(&s.x, Extents, &w->filter, &a, nearest);
        w->query->findNearestPoly(&g.x, Extents, &w->filter, &b, nearest);
        w->startRefs.push_back(a);
        w->goalRefs.push_back(b);
    }
    return *w;
}

// Sums 3D segment lengths: from the start to the first mid-point, between mid-points, and from the
// last mid-point to the goal; with no steps it is the straight distance.
float oursLength(const NavMesh& mesh, const NavPath& path, const vec3& s, const vec3& g) {
    vec3 at = s;
    float sum = 0;
    for (const NavPath::Step& step : path.getSteps()) {
        vec3 a, b;
        NavPolygon::getEdgePoints(mesh.getPolygon(step.polygon), step.edge, a, b);
        vec3 m = (a + b) * 0.5f;
        sum += length(m - at);
        at = m;
    }
    return sum + length(g - at);
}

// Asks for up to 256 corners of the straightened corridor and sums the XZ distances between
// successive ones; fewer than two corners give 0.
float detourLength(World& w, int k, const dtPolyRef* corridor, int count) {
    float straight[256 * 3];
    int n = 0;
    w.query->findStraightPath(&w.starts[size_t(k)].x, &w.goals[size_t(k)].x, corridor, count, straight,
                              nullptr, nullptr, &n, 256);
    float sum = 0;
    for (int i = 1; i < n; ++i) {
        // straight[i * 3 - 1] is the z of corner i - 1.
        float dx = straight[i * 3] - straight[i * 3 - 3], dz = straight[i * 3 + 2] - straight[i * 3 - 1];
        sum += std::sqrt(dx * dx + dz * dz);
    }
    return sum;
}

// Our search on one of the two meshes: the cells (built = false) or the added triangles.
void findPathOurs(benchmark::State& state, bool built) {
    World& w = world(int(state.range(0)));
    const NavMesh& mesh = built ? w.built : w.mesh;
    const std::vector<int>& startIds = built ? w.builtStartIds : w.startIds;
    const std::vector<int>& goalIds = built ? w.builtGoalIds : w.goalIds;
    // One NavPath is reused for every search.
    NavPath path(&mesh);
    size_t k = 0;
    for (auto _ : state) {
        // k walks the pairs in order and wraps; with Iterations(Pairs) each pair is searched
        // exactly once.
        int r = path.search(NavLocation(w.starts[k]), startIds[k], NavLocation(w.goals[k]), goalIds[k]);
        benchmark::DoNotOptimize(r);
        k = (k + 1) % Pairs;
    }
    double length = 0;
    int found = 0;
    // The length is read right after each search, while path still holds that route; pairs that
    // are not found add nothing.
    for (size_t m = 0; m < MeasuredPairs; ++m)
        if (path.search(NavLocation(w.starts[m]), startIds[m], NavLocation(w.goals[m]), goalIds[m]) ==
            NavPath::Found) {
            length += oursLength(mesh, path, w.starts[m], w.goals[m]);
            ++found;
        }
    // The mean over found routes only; 0 when none was found.
    state.counters["meanLength"] = found ? length / found : 0;
    state.counters["polygons"] = double(mesh.getPolygons().size());
}

void BM_FindPath_Ours(benchmark::State& state) { findPathOurs(state, false); }
void BM_FindPath_OursBuilt(benchmark::State& state) { findPathOurs(state, true); }

void BM_FindPath_Detour(benchmark::State& state) {
    World& w = world(int(state.range(0)));
    // Allocated once outside the loop and sized to the node pool.
    std::vector<dtPolyRef> corridor(65535);
    size_t k = 0;
    double nodes = 0;
    for (auto _ : state) {
        int count = 0;
        dtStatus s = w.query->findPath(w.startRefs[k], w.goalRefs[k], &w.starts[k].x, &w.goals[k].x,
                                       &w.filter, corridor.data(), &count, int(corridor.size()));
        benchmark::DoNotOptimize(s);
        // The number of nodes the pool holds after this search, averaged per iteration as
        // nodesPerSearch.
        nodes += w.query->getNodePool()->getNodeCount();
        k = (k + 1) % Pairs;
    }
    double length = 0;
    int found = 0;
    for (size_t m = 0; m < MeasuredPairs; ++m) {
        int count = 0;
        if (dtStatusSucceed(w.query->findPath(w.startRefs[m], w.goalRefs[m], &w.starts[m].x, &w.goals[m].x,
                                              &w.filter, corridor.data(), &count, int(corridor.size())))) {
            length += detourLength(w, int(m), corridor.data(), count);
            ++found;
        }
    }
    state.counters["meanLength"] = found ? length / found : 0;
    // The mesh is one tile built from one poly mesh, so tile 0 holds every polygon.
    state.counters["polygons"] = static_cast<const dtNavMesh*>(w.detour)->getTile(0)->header->polyCount;
    state.counters["nodesPerSearch"] = nodes / double(state.iterations());
}

// Point location on the hand-linked cell mesh only; the library chooses the iteration count, and k
// wraps past Pairs.
void BM_FindPolygon_Ours(benchmark::State& state) {
    World& w = world(int(state.range(0)));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.mesh.findPolygon(NavLocation(w.starts[k])));
        k = (k + 1) % Pairs;
    }
    state.counters["polygons"] = double(w.mesh.getPolygons().size());
}

void BM_FindNearestPoly_Detour(benchmark::State& state) {
    World& w = world(int(state.range(0)));
    size_t k = 0;
    for (auto _ : state) {
        dtPolyRef ref = 0;
        float nearest[3];
        benchmark::DoNotOptimize(w.query->findNearestPoly(&w.starts[k].x, Extents, &w.filter, &ref, nearest));
        k = (k + 1) % Pairs;
    }
    state.counters["polygons"] = static_cast<const dtNavMesh*>(w.detour)->getTile(0)->header->polyCount;
}

// Our ray casts on one of the two meshes: the cells (built = false) or the added triangles.
void raycastOurs(benchmark::State& state, bool built) {
    World& w = world(int(state.range(0)));
    NavPath path(built ? &w.built : &w.mesh);
    const std::vector<int>& startIds = built ? w.builtStartIds : w.startIds;
    size_t k = 0;
    for (auto _ : state) {
        // The ray is given as a unit direction plus the distance to the goal.
        vec3 d = w.goals[k] - w.starts[k];
        float len = length(d);
        benchmark::DoNotOptimize(
            path.raycast(NavLocation(w.starts[k]), d / len, len, startIds[k], DefaultNavTypeMask));
        k = (k + 1) % Pairs;
    }
    // How far the rays get, and the share that reach their goal, against Detour's.
    double reach = 0, whole = 0;
    // Every pair is cast again, untimed; r is the distance the ray got, and the ray counts as
    // reaching the goal when r is at least the full length.
    for (size_t m = 0; m < Pairs; ++m) {
        vec3 d = w.goals[m] - w.starts[m];
        float len = length(d);
        float r = path.raycast(NavLocation(w.starts[m]), d / len, len, startIds[m], DefaultNavTypeMask);
        reach += r;
        whole += r >= len;
    }
    state.counters["meanReach"] = reach / Pairs;
    state.counters["reachGoal"] = whole / Pairs;
}

void BM_Raycast_Ours(benchmark::State& state) { raycastOurs(state, false); }
void BM_Raycast_OursBuilt(benchmark::State& state) { raycastOurs(state, true); }

void BM_Raycast_Detour(benchmark::State& state) {
    World& w = world(int(state.range(0)));
    dtPolyRef visited[256];
    size_t k = 0;
    for (auto _ : state) {
        // t comes back as a fraction of the start-to-goal segment.
        float t = 0, normal[3];
        int count = 0;
        benchmark::DoNotOptimize(w.query->raycast(w.startRefs[k], &w.starts[k].x, &w.goals[k].x, &w.filter,
                                                  &t, normal, visited, &count, 256));
        k = (k + 1) % Pairs;
    }
    double reach = 0, whole = 0, crossed = 0;
    for (size_t m = 0; m < Pairs; ++m) {
        float t = 0, normal[3];
        int count = 0;
        w.query->raycast(w.startRefs[m], &w.starts[m].x, &w.goals[m].x, &w.filter, &t, normal, visited,
                         &count, 256);
        // A ray that reaches the goal reports t above 1, so t is capped at 1 before it is turned
        // into a distance.
        reach += std::min(t, 1.0f) * length(w.goals[m] - w.starts[m]);
        whole += t >= 1;
        // count is the number of polygons the ray visited, at most 256.
        crossed += count;
    }
    state.counters["meanReach"] = reach / Pairs;
    state.counters["reachGoal"] = whole / Pairs;
    state.counters["polygonsPerRay"] = crossed / Pairs;
}

} // namespace

// Grids are 32 to 256 cells a side; the path search lines fix their iterations at Pairs, and the
// others let the library decide.
BENCHMARK(BM_FindPath_Ours)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Iterations(Pairs);
BENCHMARK(BM_FindPath_OursBuilt)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Iterations(Pairs);
BENCHMARK(BM_FindPath_Detour)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Iterations(Pairs);
BENCHMARK(BM_FindPolygon_Ours)->Arg(32)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(BM_FindNearestPoly_Detour)->Arg(32)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(BM_Raycast_Ours)->Arg(32)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(BM_Raycast_OursBuilt)->Arg(32)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(BM_Raycast_Detour)->Arg(32)->Arg(64)->Arg(128)->Arg(256);
