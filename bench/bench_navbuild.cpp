// Building a navigation mesh the way the world build does: the floor triangles of a world model
// added one by one with NavMesh::addPolygon, against Recast voxelising the same triangles and
// building its polygon mesh (heightfield, filters, compact heightfield, regions, contours,
// polygons; no detail mesh). The floor is a seeded terrain: a near-square grid of unit cells, each
// cut into two triangles along a random diagonal, heights from a smooth function, added cell by
// cell and row by row. The solid floor merges into one polygon; the floor with pillar holes (one
// cell in 35 left out) keeps many polygons: strips between the pillars as long as the floor is
// wide, which the triangles of the next row merge with and cut again.
//
// Ours runs twice: as the game runs it, appending every change to "navmesh-log" in the working
// directory, and with that log unwritable (a folder of that name), which times the clipping
// alone. Recast's line carries the ratios ours / Recast. The sizes are 4x apart; every line but
// the smallest carries its growth exponent over the last step (build time against the size 4x
// smaller: 1 is linear, 2 quadratic) and, as nLogN, the exponent n log n would show there.

#include "lumtar/navigation/navmesh.h"
#include "lumtar/core/random.h"

#include <Recast.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace lumtar;

namespace {

const int Sizes[] = {1250, 5000, 20000};

struct Floor {
    int columns = 0, rows = 0;
    std::vector<float> verts;    // (columns + 1) x (rows + 1) grid points, x, y, z each
    std::vector<int> tris;       // three indices each, counter-clockwise in XZ (x right, z up)
    std::vector<int> recastTris; // the same, wound the other way: Recast's walkable side up
    int triangleCount() const { return int(tris.size() / 3); }
    double area() const { return triangleCount() / 2.0; }
    vec3 point(int index) const {
        return {verts[size_t(index * 3)], verts[size_t(index * 3 + 1)], verts[size_t(index * 3 + 2)]};
    }
};

bool isPillar(int i, int j) { return i % 7 == 3 && j % 5 == 2; }

// The grid nearest to square with about `triangles` triangles (before holes), in row order.
Floor makeFloor(int triangles, bool holes) {
    Floor f;
    const int cells = triangles / 2;
    f.columns = int(std::lround(std::sqrt(double(cells))));
    f.rows = int(std::lround(double(cells) / f.columns));
    lumtar::srand(unsigned(triangles));
    const float phaseX = 6.28f * randomUnit(), phaseZ = 6.28f * randomUnit();
    const float waveX = 0.15f + 0.1f * randomUnit(), waveZ = 0.15f + 0.1f * randomUnit();
    for (int j = 0; j <= f.rows; ++j)
        for (int i = 0; i <= f.columns; ++i) {
            // Gentle hills: at most about 0.25 units of rise per unit of ground.
            float y = 0.6f * std::sin(waveX * float(i) + phaseX) + 0.4f * std::cos(waveZ * float(j) + phaseZ);
            f.verts.insert(f.verts.end(), {float(i), y, float(j)});
        }
    auto at = [&](int i, int j) { return j * (f.columns + 1) + i; };
    for (int j = 0; j < f.rows; ++j)
        for (int i = 0; i < f.columns; ++i) {
            int p00 = at(i, j), p10 = at(i + 1, j), p11 = at(i + 1, j + 1), p01 = at(i, j + 1);
            bool rising = lumtar::rand() % 2;
            if (holes && isPillar(i, j)) continue;
            if (rising)
                f.tris.insert(f.tris.end(), {p00, p10, p11, p00, p11, p01});
            else
                f.tris.insert(f.tris.end(), {p00, p10, p01, p10, p11, p01});
        }
    f.recastTris = f.tris;
    for (size_t t = 0; t < f.tris.size(); t += 3) std::swap(f.recastTris[t + 1], f.recastTris[t + 2]);
    return f;
}

const Floor& floorFor(int triangles, bool holes) {
    static std::map<std::pair<int, bool>, Floor> floors;
    auto key = std::make_pair(triangles, holes);
    auto found = floors.find(key);
    if (found == floors.end()) found = floors.emplace(key, makeFloor(triangles, holes)).first;
    return found->second;
}

// Signed XZ area of the mesh's polygons (positive for counter-clockwise outlines).
double meshArea(const NavMesh& mesh) {
    double sum = 0;
    for (const NavPolygon* p : mesh.getPolygons())
        for (int i = 0; i < p->size(); ++i) {
            const vec3& a = p->points[size_t(i)];
            const vec3& b = p->points[size_t((i + 1) % p->size())];
            sum += double(a.x) * b.z - double(a.z) * b.x;
        }
    return sum / 2;
}

void buildOurs(NavMesh& mesh, const Floor& f) {
    for (size_t t = 0; t < f.tris.size(); t += 3) {
        vec3 corners[3] = {f.point(f.tris[t]), f.point(f.tris[t + 1]), f.point(f.tris[t + 2])};
        mesh.addPolygon(NavPolygon(nullptr, 3, corners), true);
    }
}

// Cell size a quarter of a grid cell (16 voxel columns per cell), cell height 0.1: the
// heightfield resolves the terrain about as finely as its triangles do.
struct RecastBuild {
    rcContext ctx{false};
    rcConfig cfg{};
    rcPolyMesh* pmesh = nullptr;

    RecastBuild() {
        cfg.cs = 0.25f;
        cfg.ch = 0.1f;
        cfg.walkableSlopeAngle = 45;
        cfg.walkableHeight = 20;
        cfg.walkableClimb = 4;
        cfg.walkableRadius = 0;
        cfg.maxEdgeLen = 0;
        cfg.maxSimplificationError = 1.3f;
        cfg.minRegionArea = 0;
        cfg.mergeRegionArea = 400;
        cfg.maxVertsPerPoly = 6;
    }
    ~RecastBuild() { rcFreePolyMesh(pmesh); }

    bool run(const Floor& f) {
        const int nt = f.triangleCount(), nv = int(f.verts.size() / 3);
        const int* tris = f.recastTris.data();
        rcCalcBounds(f.verts.data(), nv, cfg.bmin, cfg.bmax);
        cfg.bmax[1] += 2;
        rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
        rcHeightfield* hf = rcAllocHeightfield();
        bool ok = rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
        std::vector<unsigned char> areas(size_t(nt), 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, f.verts.data(), nv, tris, nt, areas.data());
        ok = ok &&
             rcRasterizeTriangles(&ctx, f.verts.data(), nv, tris, areas.data(), nt, *hf, cfg.walkableClimb);
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        ok = ok && rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
        rcFreeHeightField(hf);
        ok = ok && rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
        ok = ok && rcBuildDistanceField(&ctx, *chf);
        ok = ok && rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
        rcContourSet* cset = rcAllocContourSet();
        ok = ok && rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
        pmesh = rcAllocPolyMesh();
        ok = ok && rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        return ok;
    }
};

enum class Builder { Ours, OursNoLog, Recast };

// A temp folder for the change log, and inside it one where the log cannot be opened.
struct LogFolders {
    std::filesystem::path root, noLog, saved = std::filesystem::current_path();
    LogFolders() {
        std::string name = (std::filesystem::temp_directory_path() / "bench_navbuild_XXXXXX").string();
        if (!mkdtemp(name.data())) std::abort();
        root = name;
        noLog = root / "nolog";
        std::filesystem::create_directories(noLog / "navmesh-log");
    }
    ~LogFolders() {
        std::filesystem::current_path(saved);
        std::filesystem::remove_all(root);
    }
};

// Mean build seconds per (builder, holes, size), for the ratio and growth counters.
std::map<std::tuple<Builder, bool, int>, double> meanSeconds;

void BM_NavBuild(benchmark::State& state, Builder builder, bool holes) {
    static LogFolders folders;
    std::filesystem::current_path(builder == Builder::OursNoLog ? folders.noLog : folders.root);
    const int size = int(state.range(0));
    const Floor& f = floorFor(size, holes);
    double total = 0;
    size_t polygons = 0, points = 0;
    bool checked = false;
    for (auto _ : state) {
        if (builder == Builder::Recast) {
            auto start = std::chrono::steady_clock::now();
            RecastBuild build;
            bool ok = build.run(f);
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(seconds);
            total += seconds;
            if (!ok) {
                state.SkipWithError("Recast build failed");
                break;
            }
            polygons = size_t(build.pmesh->npolys);
            points = size_t(build.pmesh->nverts);
            continue;
        }
        NavMesh mesh;
        auto start = std::chrono::steady_clock::now();
        buildOurs(mesh, f);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        polygons = mesh.getPolygons().size();
        points = 0;
        for (const NavPolygon* p : mesh.getPolygons()) points += size_t(p->size());
        if (!checked) {
            // Never time a broken build: the mesh must cover exactly the floor.
            checked = true;
            double area = meshArea(mesh);
            if (std::fabs(area - f.area()) > 1e-3 * f.area()) {
                std::string error =
                    "mesh area " + std::to_string(area) + " instead of " + std::to_string(f.area());
                state.SkipWithError(error.c_str());
                break;
            }
        }
    }
    if (state.iterations() == 0) return;
    const double mean = total / double(state.iterations());
    meanSeconds[{builder, holes, size}] = mean;
    state.SetItemsProcessed(int64_t(state.iterations()) * f.triangleCount());
    state.counters["triangles"] = f.triangleCount();
    state.counters["perTriangle"] = mean / f.triangleCount();
    state.counters["polygons"] = double(polygons);
    state.counters["points"] = double(points);
    auto smaller = meanSeconds.find({builder, holes, size / 4});
    if (smaller != meanSeconds.end()) {
        const double n = f.triangleCount(), n0 = floorFor(size / 4, holes).triangleCount();
        state.counters["growth"] = std::log(mean / smaller->second) / std::log(n / n0);
        state.counters["nLogN"] = std::log(n * std::log(n) / (n0 * std::log(n0))) / std::log(n / n0);
    }
    if (builder == Builder::Recast) {
        auto ours = meanSeconds.find({Builder::Ours, holes, size});
        if (ours != meanSeconds.end()) state.counters["oursOverRecast"] = ours->second / mean;
        auto noLog = meanSeconds.find({Builder::OursNoLog, holes, size});
        if (noLog != meanSeconds.end()) state.counters["oursNoLogOverRecast"] = noLog->second / mean;
    }
}

// For each floor and size: ours, ours without the log, then Recast.
const bool registered = [] {
    const std::pair<const char*, bool> floors[] = {{"Solid", false}, {"Pillars", true}};
    const std::pair<const char*, Builder> builders[] = {
        {"Ours", Builder::Ours}, {"OursNoLog", Builder::OursNoLog}, {"Recast", Builder::Recast}};
    for (const auto& [floorName, holes] : floors)
        for (int size : Sizes)
            for (const auto& [builderName, builder] : builders) {
                std::string name = std::string("BM_NavBuild_") + floorName + "_" + builderName;
                benchmark::RegisterBenchmark(name.c_str(), BM_NavBuild, builder, holes)
                    ->Arg(size)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
    return true;
}();

} // namespace
