// Navigation mesh build and path queries on a scene shaped like the game's: a 200 x 200 m
// rolling terrain, a river with three bridges, and ~350 obstacles (trees, rocks, huts,
// fences). Each of our calls is paired with the same Recast/Detour work done directly.
//
//   navigation_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "platform/navigation/nav_mesh.hpp"

namespace hs {
namespace {

// The map runs from -100 to 100 on x and z.
constexpr float kHalfSize = 100;
constexpr float kRiverHalfWidth = 4;
constexpr float kBridgeX[] = {-60, 0, 60};

float terrainHeight(float x, float z) {
    return 1.2f * std::sin(x * 0.045f) * std::cos(z * 0.037f) + 0.5f * std::sin((x + z) * 0.06f);
}
// The river's centre line swings between z = 18 and z = 42 as x changes.
float riverZ(float x) {
    return 30 + 12 * std::sin(x / 35);
}
// The distance is taken along z and not square to the bank, so the band is 8 m wide in z at any x.
bool nearRiver(float x, float z, float margin) {
    return std::fabs(z - riverZ(x)) < kRiverHalfWidth + margin;
}
// Looks at x alone: the whole strip of the map in line with a bridge counts as near, which keeps
// the approaches free of obstacles too. The 2 m is a little more than the planks' half width of
// 1.5 m.
bool nearBridge(float x, float margin) {
    for (float b : kBridgeX)
        if (std::fabs(x - b) < 2 + margin) return true;
    return false;
}

// Builds the input for both mesh builders. Terrain comes first, then the bridges, then obstacles
// drawn from one random sequence; an added or moved draw shifts what comes after it, and results
// from before and after such a change no longer compare.
NavGeometry gameLikeScene() {
    NavGeometry g;
    const int cells = 200;
    // 200 m over 200 cells gives 1 m cells, with 201 x 201 height samples at their corners.
    const float cell = 2 * kHalfSize / cells;
    std::vector<float> heights;
    heights.reserve((cells + 1) * (cells + 1));
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x) {
            float wx = -kHalfSize + x * cell, wz = -kHalfSize + z * cell;
            // The river bed lies 1.5 m below the terrain around it.
            heights.push_back(terrainHeight(wx, wz) - (nearRiver(wx, wz, 0) ? 1.5f : 0));
        }
    g.addHeightField({-kHalfSize, 0, -kHalfSize}, cells, cells, cell, heights, [&](int x, int z) {
        float wx = -kHalfSize + (x + 0.5f) * cell, wz = -kHalfSize + (z + 0.5f) * cell;
        // Judged at the cell's centre, with half a metre of margin so that cells on the bank's
        // slope are closed as well. The bridges are then the only way across.
        return nearRiver(wx, wz, 0.5f) ? NavSurface::Obstacle : NavSurface::Walkable;
    });
    // Plank bridges, tilted to meet both banks.
    for (float x : kBridgeX) {
        // 7 m to either side of the centre line passes the 4 m half width of the river, so both
        // ends rest on the banks.
        const float z0 = riverZ(x) - 7, z1 = riverZ(x) + 7;
        const float y0 = terrainHeight(x, z0), y1 = terrainHeight(x, z1);
        const float pitch = -std::atan2(y1 - y0, z1 - z0) * kRad2Deg;
        // The sizes are half extents. The centre sits 0.2 m below the line between the banks and
        // the box reaches 0.25 m up, so its top is about 0.05 m above them. The half length of 7.2
        // m overlaps the banks slightly.
        g.addBox({x, (y0 + y1) / 2 - 0.2f, (z0 + z1) / 2}, {1.5f, 0.25f, 7.2f},
                 Quat::euler(pitch, 0, 0), NavSurface::Walkable);
    }

    // A fixed seed, so that repeated runs of one build measure the same scene.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> coord(-kHalfSize + 3, kHalfSize - 3), unit(0, 1);
    // Draws points until one is clear of the river and the bridge strips. Obstacles aren't tested
    // against one another and may overlap.
    auto spot = [&](float clearance) {
        for (;;) {
            float x = coord(rng), z = coord(rng);
            if (!nearRiver(x, z, clearance) && !nearBridge(x, clearance))
                return Vec3{x, terrainHeight(x, z), z};
        }
    };
    for (int i = 0; i < 200; ++i) {  // tree trunks
        Vec3 p = spot(1);
        g.addCylinder(p - Vec3{0, 0.3f, 0}, 0.3f + 0.3f * unit(rng), 6);
    }
    for (int i = 0; i < 80; ++i) {  // rocks, a little tilted
        Vec3 p = spot(2);
        Vec3 half{0.5f + unit(rng), 0.4f + 0.6f * unit(rng), 0.5f + unit(rng)};
        // Raised by 0.6 of the half height, so part of the rock is buried: a half height of 1 m
        // reaches from -0.4 to 1.6 m around the ground, and the tilt opens no gap below it.
        g.addBox(p + Vec3{0, half.y * 0.6f, 0}, half,
                 Quat::euler(10 * unit(rng) - 5, 360 * unit(rng), 10 * unit(rng) - 5));
    }
    for (int i = 0; i < 20; ++i) {  // huts
        Vec3 p = spot(4);
        // From 0.6 m below the ground to 3 m above it. The corners are 3.2 m from the centre,
        // within the 4 m of clearance asked for.
        g.addBox(p + Vec3{0, 1.2f, 0}, {2.5f, 1.8f, 2.0f}, Quat::euler(0, 360 * unit(rng), 0));
    }
    for (int i = 0; i < 50; ++i) {  // fence segments
        Vec3 p = spot(3);
        g.addBox(p + Vec3{0, 0.3f, 0}, {2.0f, 0.9f, 0.08f}, Quat::euler(0, 360 * unit(rng), 0));
    }
    return g;
}

// Built on the first call and shared afterwards; the benchmarks call it before their loops, so it
// isn't timed.
const NavGeometry& scene() {
    static const NavGeometry g = gameLikeScene();
    return g;
}

// One mesh for our path queries and the direct ones, so both search the same polygons.
const std::shared_ptr<NavMesh>& sceneMesh() {
    static const std::shared_ptr<NavMesh> mesh = [] {
        std::string error;
        auto m = NavMesh::build(scene(), NavBuildSettings{}, error);
        if (!m) std::fprintf(stderr, "navigation build failed: %s\n", error.c_str());
        return m;
    }();
    return mesh;
}

// Recast and Detour called directly with the same settings and steps as NavMesh::build.
dtNavMesh* rawBuild(const NavGeometry& g, const NavBuildSettings& s) {
    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Lengths become whole cells, rounded to the strict side: height and radius up, climb down. A
    // radius of 0.5 m on 0.2 m cells is 2.5 cells and becomes 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / cfg.cs);
    cfg.maxSimplificationError = s.edgeMaxError;
    // The settings give the side of a square in cells and Recast wants its area: 8 becomes 64.
    cfg.minRegionArea = s.regionMinSize * s.regionMinSize;
    cfg.mergeRegionArea = s.regionMergeSize * s.regionMergeSize;
    cfg.maxVertsPerPoly = s.vertsPerPoly;
    cfg.detailSampleDist = cfg.cs * s.detailSampleDistance;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
    const int nv = g.vertexCount(), nt = g.triangleCount();
    rcCalcBounds(g.vertices.data(), nv, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    rcHeightfield* hf = rcAllocHeightfield();
    rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
    // rcMarkWalkableTriangles writes only to triangles flat enough to walk on, so the rest must
    // start as RC_NULL_AREA.
    std::vector<unsigned char> areas(nt, RC_NULL_AREA);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.vertices.data(), nv, g.indices.data(),
                            nt, areas.data());
    // Comes after the slope marking, which would otherwise make a flat obstacle top walkable
    // again.
    for (int i = 0; i < nt; ++i)
        if (g.surfaces[i] == NavSurface::Obstacle) areas[i] = RC_NULL_AREA;
    rcRasterizeTriangles(&ctx, g.vertices.data(), nv, g.indices.data(), areas.data(), nt, *hf,
                         cfg.walkableClimb);
    // This filter can turn spans walkable, while the next two take walkable spans away, so it goes
    // first.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
    rcFreeHeightField(hf);
    std::vector<float> poly;
    // Blocks the footprint of each solid, given as x, z pairs, from one climb height below its
    // base up to its top. This precedes the erosion, so the agent's radius is kept clear around
    // solids as well.
    for (const auto& v : g.solids) {
        poly.clear();
        for (std::size_t i = 0; i + 1 < v.footprint.size(); i += 2)
            poly.insert(poly.end(), {v.footprint[i], v.minY, v.footprint[i + 1]});
        rcMarkConvexPolyArea(&ctx, poly.data(), static_cast<int>(poly.size() / 3),
                             v.minY - s.agentMaxClimb, v.maxY, RC_NULL_AREA, *chf);
    }
    rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
    // rcBuildRegions grows its regions from this distance field, so it must exist first.
    rcBuildDistanceField(&ctx, *chf);
    rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
    rcContourSet* cset = rcAllocContourSet();
    rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError,
                          *dmesh);
    // Freed only here because the detail mesh samples its heights from it.
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    // Recast leaves the flags to the caller. Detour's filter rejects a polygon that shares no bit
    // with its include flags, so 0 shuts a polygon out of queries.
    for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kNavPolyWalk : 0;

    dtNavMeshCreateParams p{};
    p.verts = pmesh->verts;
    p.vertCount = pmesh->nverts;
    p.polys = pmesh->polys;
    p.polyAreas = pmesh->areas;
    p.polyFlags = pmesh->flags;
    p.polyCount = pmesh->npolys;
    p.nvp = pmesh->nvp;
    p.detailMeshes = dmesh->meshes;
    p.detailVerts = dmesh->verts;
    p.detailVertsCount = dmesh->nverts;
    p.detailTris = dmesh->tris;
    p.detailTriCount = dmesh->ntris;
    // These three are in world units, unlike the cell counts of the same names in cfg.
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentMaxClimb;
    rcVcopy(p.bmin, pmesh->bmin);
    rcVcopy(p.bmax, pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    dtCreateNavMeshData(&p, &data, &size);
    // dtCreateNavMeshData has copied what it needs into `data`, so both meshes can go.
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
    dtNavMesh* mesh = dtAllocNavMesh();
    // DT_TILE_FREE_DATA hands `data` to the mesh, and dtFreeNavMesh releases it.
    mesh->init(data, size, DT_TILE_FREE_DATA);
    return mesh;
}

struct Pair {
    Vec3 from, to;
};

// Reachable pairs of mesh points; `maxApart` 0 means anywhere on the map.
std::vector<Pair> reachablePairs(float maxApart) {
    const NavMesh& mesh = *sceneMesh();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-kHalfSize + 2, kHalfSize - 2);
    auto point = [&]() -> std::optional<Vec3> {
        float x = coord(rng), z = coord(rng);
        return mesh.samplePosition({x, terrainHeight(x, z), z}, 2.0f);
    };
    std::vector<Pair> pairs;
    while (pairs.size() < 512) {
        auto a = point(), b = point();
        if (!a || !b || (maxApart > 0 && distance(*a, *b) > maxApart)) continue;
        if (mesh.isReachable(*a, *b, 0.5f)) pairs.push_back({*a, *b});
    }
    return pairs;
}

// The first call builds both sets, whichever it asks for. Any positive maxApart returns the 40 m
// set, so a different distance needs a set of its own.
const std::vector<Pair>& pairs(float maxApart) {
    static const std::vector<Pair> anywhere = reachablePairs(0);
    static const std::vector<Pair> near = reachablePairs(40);
    return maxApart > 0 ? near : anywhere;
}

void BM_NavMeshBuild(benchmark::State& state) {
    const NavGeometry& g = scene();
    int polygons = 0;
    for (auto _ : state) {
        std::string error;
        auto mesh = NavMesh::build(g, NavBuildSettings{}, error);
        if (!mesh) {
            state.SkipWithError(error.c_str());
            return;
        }
        polygons = mesh->polygonCount();
    }
    state.counters["polygons"] = polygons;
    state.counters["triangles"] = g.triangleCount();
}
BENCHMARK(BM_NavMeshBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RawRecastBuild(benchmark::State& state) {
    const NavGeometry& g = scene();
    for (auto _ : state) {
        dtNavMesh* mesh = rawBuild(g, NavBuildSettings{});
        // The query object's setup and both frees are inside the timed loop; our side likewise
        // destroys its mesh in each iteration.
        dtNavMeshQuery* query = dtAllocNavMeshQuery();
        query->init(mesh, 4096);
        benchmark::DoNotOptimize(query);
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
}
BENCHMARK(BM_RawRecastBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Cycles through the pairs. The average corner count is reported so it can be compared with the
// direct run: equal counts show that both found paths of the same shape.
void pathQuery(benchmark::State& state, float maxApart) {
    const NavMesh& mesh = *sceneMesh();
    const auto& ps = pairs(maxApart);
    std::size_t i = 0, corners = 0;
    for (auto _ : state) {
        const Pair& p = ps[i++ % ps.size()];
        auto path = mesh.findPath(p.from, p.to);
        corners += path.size();
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["corners"] =
        benchmark::Counter(static_cast<double>(corners), benchmark::Counter::kAvgIterations);
}

// The direct counterpart of pathQuery: snap both ends to the mesh, find the polygon corridor, then
// pull it straight into corners.
void rawPathQuery(benchmark::State& state, float maxApart) {
    const dtNavMesh* nav = sceneMesh()->detourMesh();
    const auto& ps = pairs(maxApart);
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(nav, 4096);
    dtQueryFilter filter;
    filter.setIncludeFlags(kNavPolyWalk);
    // The same search box as our layer, so the ends snap to the same polygons.
    const float half[3] = {NavMesh::kQueryExtents.x, NavMesh::kQueryExtents.y,
                           NavMesh::kQueryExtents.z};
    // Room for 1024 polygons and 256 corners; Detour cuts a longer result off at these limits.
    static dtPolyRef path[1024];
    static float straight[256 * 3];
    std::size_t i = 0, corners = 0;
    for (auto _ : state) {
        const Pair& p = ps[i++ % ps.size()];
        const float a[3] = {p.from.x, p.from.y, p.from.z}, b[3] = {p.to.x, p.to.y, p.to.z};
        dtPolyRef startRef = 0, endRef = 0;
        float sp[3], ep[3];
        query->findNearestPoly(a, half, &filter, &startRef, sp);
        query->findNearestPoly(b, half, &filter, &endRef, ep);
        int n = 0, ns = 0;
        query->findPath(startRef, endRef, sp, ep, &filter, path, &n, 1024);
        query->findStraightPath(sp, ep, path, n, straight, nullptr, nullptr, &ns, 256);
        corners += static_cast<std::size_t>(ns);
        benchmark::DoNotOptimize(straight);
    }
    state.counters["corners"] =
        benchmark::Counter(static_cast<double>(corners), benchmark::Counter::kAvgIterations);
    // Only the query is freed; the mesh belongs to sceneMesh().
    dtFreeNavMeshQuery(query);
}

void BM_PathQuery(benchmark::State& state) {
    pathQuery(state, 0);
}
void BM_RawDetourPathQuery(benchmark::State& state) {
    rawPathQuery(state, 0);
}
// Chases and searches: the distances seekers and hiders actually path over.
void BM_PathQueryWithin40m(benchmark::State& state) {
    pathQuery(state, 40);
}
void BM_RawDetourPathQueryWithin40m(benchmark::State& state) {
    rawPathQuery(state, 40);
}
BENCHMARK(BM_PathQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawDetourPathQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathQueryWithin40m)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawDetourPathQueryWithin40m)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hs

BENCHMARK_MAIN();
