/*
 * Builds a walkable mesh from triangles with Recast, hands it to Detour as one tile, and answers
 * snapping, path and reachability queries on it. The cached route hashes geometry and settings
 * into a key, tries the file of that name, and otherwise builds the mesh and stores it. Path
 * queries snap both ends to polygons, find a corridor of polygons between them, then pull a line
 * of corners through it. These queries share one Detour query object that holds search state, so
 * calls on the same mesh must not overlap.
 */
#include "platform/navigation/nav_mesh.hpp"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/log.hpp"

namespace hs {

namespace {

// Size of the node pool of a search. When it runs out, Detour returns the best corridor found so
// far, marked as partial.
constexpr int kMaxQueryNodes = 4096;
// A corridor with more polygons than this is cut short and so doesn't count as complete.
constexpr int kMaxPathPolys = 1024;
// Corners beyond this number are cut off; isReachable notices that by comparing the last corner
// with the end.
constexpr int kMaxStraightPath = 256;

// Uses the steady clock, so a change of the system time cannot distort the measurement.
double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// ---- hashing ---------------------------------------------------------------------------

struct Fnv1a {
    // The starting value and the multiplier below are the standard 64-bit FNV-1a constants.
    // Changing them, or the order of xor and multiply, changes each key and checksum and so leaves
    // existing cache files unused.
    std::uint64_t value = 14695981039346656037ull;
    void bytes(const void* data, std::size_t size) {
        auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }
    template <class T>
    void pod(const T& v) {
        // Hashes the raw bytes of the value, so T must have no padding, whose contents would be
        // arbitrary. Width and byte order are part of the result.
        bytes(&v, sizeof v);
    }
    template <class T>
    void array(const std::vector<T>& v) {
        // The length goes in first to keep the borders between arrays distinct: {1, 2}, {3} and
        // {1}, {2, 3} would otherwise feed the same bytes.
        pod(static_cast<std::uint64_t>(v.size()));
        bytes(v.data(), v.size() * sizeof(T));
    }
};

// ---- cache file ------------------------------------------------------------------------

constexpr char kCacheMagic[8] = {'H', 'S', 'N', 'A', 'V', 'M', 'S', 'H'};
// Goes into both the key and the file header, so raising it retires the existing cache files.
// Raise it when the build steps or the file layout change.
constexpr std::uint32_t kCacheVersion = 1;

// Written and read as raw memory, directly followed by the tile data, so the order and width of
// the fields are the file format.
struct CacheHeader {
    char magic[8];
    std::uint32_t version;
    std::uint32_t detourVersion;
    // Repeats the key from the file name, so a file that was renamed or copied to another key is
    // refused.
    std::uint64_t key;
    std::uint64_t dataSize;
    // FNV-1a over the tile data alone; the header is not covered.
    std::uint64_t dataHash;
};
// 8 + 4 + 4 + 8 + 8 + 8 = 40, which proves that there is no padding between or after the fields.
static_assert(sizeof(CacheHeader) == 40);

std::uint64_t hashBytes(const unsigned char* data, std::size_t size) {
    Fnv1a h;
    h.bytes(data, size);
    return h.value;
}

// Rounds up to a multiple of four, the alignment Detour gives each part: 5 becomes 8 and 8 stays
// 8.
constexpr std::size_t align4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

// Where each part of a tile lies, in Detour's own order; empty when the header's counts do
// not describe exactly `size` bytes.
struct TileParts {
    // The header is a copy, but the pointers below lead into the caller's buffer and are valid
    // only as long as it is.
    dtMeshHeader header;
    const float* verts = nullptr;
    const dtPoly* polys = nullptr;
    const dtPolyDetail* details = nullptr;
    const float* detailVerts = nullptr;
    const unsigned char* detailTris = nullptr;
    const dtBVNode* nodes = nullptr;
};

// Walks through the parts with a running offset and accepts the layout only if it ends exactly at
// `size`. It checks sizes, not contents; tileContentSound does that.
std::optional<TileParts> tileParts(const unsigned char* data, std::size_t size) {
    TileParts t;
    if (size < sizeof(dtMeshHeader)) return std::nullopt;
    dtMeshHeader& h = t.header;
    std::memcpy(&h, data, sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return std::nullopt;
    // These counts decide the size of each part, so they are checked before being used in any
    // arithmetic.
    const int counts[] = {h.polyCount,       h.vertCount,      h.maxLinkCount, h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
    // A negative count would become a huge size_t. The upper limit keeps the products and their
    // sum far from overflow with a 64-bit size_t.
    for (int c : counts)
        if (c < 0 || c > (1 << 24)) return std::nullopt;
    auto n = [](int c) { return static_cast<std::size_t>(c); };
    std::size_t at = align4(sizeof(dtMeshHeader));
    auto part = [&](std::size_t bytes) {
        // The pointer never goes beyond the end of the buffer, even when the counts claim more.
        // `at` keeps growing regardless, so the final size comparison still fails.
        const unsigned char* p = data + std::min(at, size);
        at += align4(bytes);
        return p;
    };
    t.verts = reinterpret_cast<const float*>(part(sizeof(float) * 3 * n(h.vertCount)));
    t.polys = reinterpret_cast<const dtPoly*>(part(sizeof(dtPoly) * n(h.polyCount)));
    // Links take up space but need no pointer here, because Detour fills them in when the tile is
    // added.
    part(sizeof(dtLink) * n(h.maxLinkCount));
    t.details =
        reinterpret_cast<const dtPolyDetail*>(part(sizeof(dtPolyDetail) * n(h.detailMeshCount)));
    t.detailVerts = reinterpret_cast<const float*>(part(sizeof(float) * 3 * n(h.detailVertCount)));
    t.detailTris = part(4 * n(h.detailTriCount));
    t.nodes = reinterpret_cast<const dtBVNode*>(part(sizeof(dtBVNode) * n(h.bvNodeCount)));
    part(sizeof(dtOffMeshConnection) * n(h.offMeshConCount));
    // Both missing and surplus bytes are refused, as is a tile without polygons.
    if (at != size || h.polyCount == 0) return std::nullopt;
    return t;
}

bool finiteAll(const float* v, std::size_t count) {
    return std::all_of(v, v + count, [](float f) { return std::isfinite(f); });
}

// Detour indexes with every number in a tile without checking it, so a cache file that is
// intact by its checksum but wrong inside (a bug, a forged file) would crash it. This is
// everything our meshes hold, checked before Detour sees it.
bool tileContentSound(const unsigned char* data, std::size_t size) {
    const auto parts = tileParts(data, size);
    if (!parts) return false;
    const TileParts& t = *parts;
    const dtMeshHeader& h = t.header;
    // Our meshes have no off-mesh links and one detail mesh per polygon.
    if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount ||
        h.detailMeshCount != h.polyCount || h.vertCount < 3)
        return false;
    // The comparisons are negated so that NaN fails them too. The box must have an extent in x and
    // z but may be flat in y, as a level floor is.
    if (!finiteAll(h.bmin, 3) || !finiteAll(h.bmax, 3) || !(h.bmax[0] > h.bmin[0]) ||
        !(h.bmax[2] > h.bmin[2]) || !(h.bmax[1] >= h.bmin[1]) || !std::isfinite(h.bvQuantFactor) ||
        !(h.bvQuantFactor > 0) || !std::isfinite(h.walkableHeight) ||
        !std::isfinite(h.walkableRadius) || !std::isfinite(h.walkableClimb))
        return false;
    auto n = [](int c) { return static_cast<std::size_t>(c); };
    if (!finiteAll(t.verts, 3 * n(h.vertCount)) ||
        !finiteAll(t.detailVerts, 3 * n(h.detailVertCount)))
        return false;
    for (int i = 0; i < h.polyCount; ++i) {
        dtPoly p;
        // Records are copied out before reading, so the checks don't depend on how the buffer is
        // aligned.
        std::memcpy(&p, t.polys + i, sizeof p);
        if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON ||
            p.getType() != DT_POLYTYPE_GROUND)
            return false;
        for (int j = 0; j < p.vertCount; ++j) {
            // An edge's neighbour is stored as polygon index plus one, with 0 for none. That is
            // why it may equal polyCount while a vertex index may not equal vertCount. The
            // DT_EXT_LINK bit marks a tile border, where the rest is not an index.
            const unsigned short nei = p.neis[j];
            if (p.verts[j] >= h.vertCount) return false;
            if (nei != 0 && !(nei & DT_EXT_LINK) && nei > h.polyCount) return false;
        }
        dtPolyDetail d;
        std::memcpy(&d, t.details + i, sizeof d);
        // Adding as size_t keeps a large 32-bit base from wrapping round to a small sum that would
        // pass.
        if (d.vertBase + std::size_t{d.vertCount} > n(h.detailVertCount) ||
            d.triBase + std::size_t{d.triCount} > n(h.detailTriCount))
            return false;
        for (std::size_t k = 0; k < d.triCount; ++k) {
            // A detail triangle takes four bytes: three corner indices and one of flags. Indices
            // below p.vertCount name polygon corners and the rest name extra detail vertices, so a
            // quad with two extras allows 0 to 5.
            const unsigned char* tri = t.detailTris + 4 * (d.triBase + k);
            for (int c = 0; c < 3; ++c)
                if (tri[c] >= p.vertCount + d.vertCount) return false;
        }
    }
    for (int i = 0; i < h.bvNodeCount; ++i) {
        // The skip of an inner node is stored negated: node 3 with i = -4 continues at node 7. It
        // may land on bvNodeCount, which ends the walk, but not beyond. INT_MIN is refused because
        // its negation doesn't fit an int.
        dtBVNode node;
        std::memcpy(&node, t.nodes + i, sizeof node);
        // A leaf names a polygon; an inner node says how many nodes to skip.
        if (node.i >= 0 ? node.i >= h.polyCount
                        : node.i == INT_MIN || i - static_cast<long long>(node.i) > h.bvNodeCount)
            return false;
    }
    return true;
}

// ---- Recast objects --------------------------------------------------------------------

struct HeightfieldDeleter {
    // Each Recast object is paired with its own free function, so every early return in
    // buildTileData releases what was built up to then.
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter {
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDeleter {
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

// Returns an empty string for usable input, otherwise the error text. Everything after it indexes
// the arrays without further checks, so it has to run first.
std::string checkInput(const NavGeometry& g, const NavBuildSettings& s) {
    if (g.triangleCount() == 0) return "navigation geometry has no triangles";
    if (g.indices.size() != g.surfaces.size() * 3 || g.vertices.size() % 3 != 0)
        return "navigation geometry arrays do not match";
    // Recast reads vertices through these indices unchecked, so one bad index would read outside
    // the array.
    for (int i : g.indices)
        if (i < 0 || i >= g.vertexCount()) return "navigation geometry index out of range";
    for (float v : g.vertices)
        if (!std::isfinite(v)) return "navigation geometry has a non-finite vertex";
    // The negated form also catches NaN, which fails every comparison. A zero radius or climb is
    // allowed; a zero cell size would be a divisor.
    if (!(s.cellSize > 0) || !(s.cellHeight > 0) || !(s.agentHeight > 0) || !(s.agentRadius >= 0) ||
        !(s.agentMaxClimb >= 0) || !(s.agentMaxSlope > 0) || !(s.agentMaxSlope < 90) ||
        s.vertsPerPoly < 3)
        return "navigation build settings out of range";
    return {};
}

// The Recast pipeline up to Detour tile data (allocated with dtAlloc), or null with `error`.
unsigned char* buildTileData(const NavGeometry& g, const NavBuildSettings& s, int& dataSize,
                             std::string& error) {
    rcContext ctx(false);
    // Recast counts in cells, so world lengths are divided by the cell size or cell height here.
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Height and radius round up and climb rounds down, so the agent is never taken for smaller or
    // more able than it is. With cells of 0.3, a height of 2 becomes 7 cells, a climb of 0.5
    // becomes 1 and a radius of 0.5 becomes 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
    cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / s.cellSize);
    cfg.maxSimplificationError = s.edgeMaxError;
    // The settings give the side of a square and Recast wants an area in cells: a side of 8
    // becomes 64.
    cfg.minRegionArea = s.regionMinSize * s.regionMinSize;
    cfg.mergeRegionArea = s.regionMergeSize * s.regionMergeSize;
    // Detour stores a fixed number of corners per polygon, so larger requests are limited to that.
    cfg.maxVertsPerPoly = std::min(s.vertsPerPoly, DT_VERTS_PER_POLYGON);
    // A distance below 0.9 cells switches off the sampling of extra height points; 0 is Recast's
    // value for that.
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : s.cellSize * s.detailSampleDistance;
    cfg.detailSampleMaxError = s.cellHeight * s.detailSampleMaxError;

    const float* verts = g.vertices.data();
    const int nv = g.vertexCount();
    const int nt = g.triangleCount();
    rcCalcBounds(verts, nv, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Recast stores grid coordinates in 16 bits, so a large area with tiny cells must stop here.
    if (cfg.width <= 0 || cfg.height <= 0 || cfg.width > 0xfffe || cfg.height > 0xfffe) {
        error = "navigation geometry bounds give an unusable grid";
        return nullptr;
    }

    std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                       cfg.cs, cfg.ch)) {
        error = "out of memory for the navigation heightfield";
        return nullptr;
    }
    // Slope decides for ground; obstacle faces are never walkable, whatever their slope.
    std::vector<unsigned char> areas(static_cast<std::size_t>(nt), RC_NULL_AREA);
    // This call marks triangles that are flat enough and leaves the others alone, which is why the
    // array starts out as RC_NULL_AREA.
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, g.indices.data(), nt,
                            areas.data());
    // Has to follow the slope test, which would otherwise mark flat obstacle tops as walkable
    // again.
    for (int i = 0; i < nt; ++i)
        if (g.surfaces[static_cast<std::size_t>(i)] == NavSurface::Obstacle)
            areas[static_cast<std::size_t>(i)] = RC_NULL_AREA;
    // The climb serves here as the merge limit: when spans whose tops are this close are joined,
    // the walkable mark survives.
    if (!rcRasterizeTriangles(&ctx, verts, nv, g.indices.data(), areas.data(), nt, *solid,
                              cfg.walkableClimb)) {
        error = "navigation rasterisation failed";
        return nullptr;
    }
    // The order matters. The first filter makes spans walkable that rise no more than the climb
    // above walkable ones; the next two then remove ledges and places with too little headroom,
    // including from what the first one added.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
    if (!chf ||
        !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
        error = "navigation compact heightfield failed";
        return nullptr;
    }
    // The compact form holds what the later steps need, so the larger heightfield is freed early
    // to lower peak memory.
    solid.reset();
    // Cut obstacle interiors before eroding, so the agent radius also keeps clear of them.
    std::vector<float> poly;
    for (const NavGeometry::Solid& v : g.solids) {
        // Three x, z pairs are the least that enclose an area; hullXZ returns an empty footprint
        // below that.
        if (v.footprint.size() < 6) continue;
        poly.clear();
        for (std::size_t i = 0; i + 1 < v.footprint.size(); i += 2)
            poly.insert(poly.end(), {v.footprint[i], v.minY, v.footprint[i + 1]});
        // The lower limit is dropped by the climb so that ground slightly under the base is cut as
        // well: a base at 0 with a climb of 0.5 cuts from -0.5. Only the x and z of the points
        // shape the cut; the heights come from the two limits.
        rcMarkConvexPolyArea(&ctx, poly.data(), static_cast<int>(poly.size() / 3),
                             v.minY - s.agentMaxClimb, v.maxY, RC_NULL_AREA, *chf);
    }
    // Shrinks the walkable area by the agent radius, so queries can treat the agent as a point.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) {
        error = "navigation erosion failed";
        return nullptr;
    }
    // Stays false for a partition value that no case handles, which then ends in the error below.
    bool regions = false;
    switch (s.partition) {
        case NavBuildSettings::Partition::Watershed:
            // Watershed regions grow along the distance field, so that must be built first; the
            // other two methods work without it.
            regions = rcBuildDistanceField(&ctx, *chf) &&
                      rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
            break;
        case NavBuildSettings::Partition::Monotone:
            regions = rcBuildRegionsMonotone(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
            break;
        case NavBuildSettings::Partition::Layers:
            regions = rcBuildLayerRegions(&ctx, *chf, 0, cfg.minRegionArea);
            break;
    }
    if (!regions) {
        error = "navigation regions failed";
        return nullptr;
    }
    // Region outlines become simplified contours, contours become convex polygons, and the detail
    // mesh then adds heights sampled from the compact field, so `chf` must live until that is
    // done.
    std::unique_ptr<rcContourSet, ContourDeleter> contours(rcAllocContourSet());
    if (!contours ||
        !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours)) {
        error = "navigation contours failed";
        return nullptr;
    }
    std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *pmesh)) {
        error = "navigation polygon mesh failed";
        return nullptr;
    }
    std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                         cfg.detailSampleMaxError, *dmesh)) {
        error = "navigation detail mesh failed";
        return nullptr;
    }
    // Can happen with valid input, for example when slopes are too steep or erosion removes strips
    // narrower than the agent.
    if (pmesh->npolys == 0) {
        error = "navigation geometry has no walkable surface";
        return nullptr;
    }
    // Detour refers to vertices with 16-bit indices within a tile.
    if (pmesh->nverts >= 0xffff) {
        error = "navigation mesh has too many vertices for one tile";
        return nullptr;
    }
    // Query filters test flags, not areas. A polygon left with flag 0 would never match the walk
    // filter that fromTileData sets up.
    for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kNavPolyWalk : 0;

    // Zero initialisation leaves the off-mesh link fields empty, which tileContentSound expects of
    // a cached tile. The pointers are only borrowed for the duration of the call below.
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
    // These three are in world units, unlike the cell counts in cfg.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    // The tree lets nearest-polygon searches skip most polygons of the tile.
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
        error = "Detour navigation data failed";
        return nullptr;
    }
    // The block belongs to the caller from here on and must be released with dtFree or given to a
    // mesh.
    return data;
}

// Any doubt about the file gives null, which the caller takes as a request to build the mesh anew.
// `make` receives the copied tile data and turns it into a mesh.
std::shared_ptr<NavMesh> loadCache(
    const std::filesystem::path& file, std::uint64_t key, const NavBuildSettings& settings,
    std::shared_ptr<NavMesh> (*make)(unsigned char*, int, const NavBuildSettings&, std::string&)) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // Must come before the header copy and the subtraction below, which would wrap round for a
    // shorter file.
    if (bytes.size() < sizeof(CacheHeader)) return nullptr;
    CacheHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    const unsigned char* blob = bytes.data() + sizeof h;
    const std::size_t blobSize = bytes.size() - sizeof h;
    // The cheap comparisons come first and the hash over all the data last. The size limit is
    // there because Detour takes the size as an int.
    if (std::memcmp(h.magic, kCacheMagic, sizeof kCacheMagic) != 0 || h.version != kCacheVersion ||
        h.detourVersion != static_cast<std::uint32_t>(DT_NAVMESH_VERSION) || h.key != key ||
        h.dataSize != blobSize || blobSize > 0x7fffffff || hashBytes(blob, blobSize) != h.dataHash)
        return nullptr;
    if (!tileContentSound(blob, blobSize)) {
        log::error("Navigation cache " + file.string() + " holds an unusable mesh; rebuilding it");
        return nullptr;
    }
    // Detour will release the block with dtFree, so it must come from dtAlloc and cannot be the
    // vector's memory.
    auto* data = static_cast<unsigned char*>(dtAlloc(blobSize, DT_ALLOC_PERM));
    if (!data) return nullptr;
    std::memcpy(data, blob, blobSize);
    // The error text is dropped because a failure here only leads to a rebuild, which reports its
    // own.
    std::string ignored;
    return make(data, static_cast<int>(blobSize), settings, ignored);
}

bool storeCache(const std::filesystem::path& file, std::uint64_t key, const dtNavMesh& mesh) {
    // A mesh initialised from a single data block has one tile, in slot 0.
    const dtMeshTile* tile = mesh.getTile(0);
    if (!tile || !tile->data || tile->dataSize <= 0) return false;
    CacheHeader h{};
    std::memcpy(h.magic, kCacheMagic, sizeof kCacheMagic);
    h.version = kCacheVersion;
    h.detourVersion = static_cast<std::uint32_t>(DT_NAVMESH_VERSION);
    h.key = key;
    h.dataSize = static_cast<std::uint64_t>(tile->dataSize);
    // Hashed from the same memory that is written below, so file and checksum agree.
    h.dataHash = hashBytes(tile->data, h.dataSize);
    std::error_code ec;
    // A failure is not tested here; it shows up when the stream below cannot be opened and the
    // flush fails.
    std::filesystem::create_directories(file.parent_path(), ec);
    // Written aside and renamed, so a crash mid-write never leaves a half file under the key.
    std::filesystem::path temp = file;
    temp += ".tmp";
    {
        // The inner block closes the stream before the rename, since Windows refuses to rename an
        // open file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(reinterpret_cast<const char*>(tile->data), tile->dataSize);
        // Flushing also reports a failed open or an earlier failed write, so this one test covers
        // them all.
        if (!out.flush()) return false;
    }
    std::filesystem::rename(temp, file, ec);
    return !ec;
}

}  // namespace

// ---- NavMesh ---------------------------------------------------------------------------

struct NavMesh::Ends {
    // Zero is Detour's value for no polygon.
    dtPolyRef startRef = 0, endRef = 0;
    // The snapped positions on the mesh, not the points the caller asked about.
    Vec3 start, end;
    // Polygons from start to end in walking order; only the first `count` entries are set.
    dtPolyRef path[kMaxPathPolys];
    int count = 0;
    // True only when the corridor gets as far as the end polygon.
    bool complete = false;
};

void NavMesh::MeshDeleter::operator()(dtNavMesh* m) const {
    dtFreeNavMesh(m);
}
void NavMesh::QueryDeleter::operator()(dtNavMeshQuery* q) const {
    dtFreeNavMeshQuery(q);
}

// Defined here, where the Detour types are complete, because destroying the filter needs its full
// definition.
NavMesh::~NavMesh() = default;

// Takes ownership of `data` whatever the outcome: it is either freed here or owned by the mesh.
std::shared_ptr<NavMesh> NavMesh::fromTileData(unsigned char* data, int size,
                                               const NavBuildSettings& settings,
                                               std::string& error) {
    std::shared_ptr<NavMesh> nav(new NavMesh());
    nav->settings_ = settings;
    nav->mesh_.reset(dtAllocNavMesh());
    // DT_TILE_FREE_DATA makes the mesh free the block later. Until init succeeds that hasn't been
    // handed over, so the failure branch frees it by hand.
    if (!nav->mesh_ || dtStatusFailed(nav->mesh_->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        error = "Detour rejected the navigation data";
        return nullptr;
    }
    nav->query_.reset(dtAllocNavMeshQuery());
    // No dtFree is needed on this path, because the mesh already owns the data and goes away with
    // `nav`.
    if (!nav->query_ || dtStatusFailed(nav->query_->init(nav->mesh_.get(), kMaxQueryNodes))) {
        error = "out of memory for the navigation query";
        return nullptr;
    }
    nav->filter_ = std::make_unique<dtQueryFilter>();
    // Only polygons flagged in buildTileData take part in queries; the zero exclude mask rules out
    // nothing further.
    nav->filter_->setIncludeFlags(kNavPolyWalk);
    nav->filter_->setExcludeFlags(0);
    return nav;
}

std::shared_ptr<NavMesh> NavMesh::build(const NavGeometry& geometry,
                                        const NavBuildSettings& settings, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    // `error` doubles as the check's result, so text left over from an earlier call is cleared
    // here.
    error = checkInput(geometry, settings);
    if (!error.empty()) return nullptr;
    int size = 0;
    unsigned char* data = buildTileData(geometry, settings, size, error);
    if (!data) return nullptr;
    auto nav = fromTileData(data, size, settings, error);
    if (nav) nav->buildMs_ = millisecondsSince(start);
    return nav;
}

// Must take in everything that influences the finished mesh. A setting left out would let a
// changed build find the old file and use its mesh.
std::uint64_t NavMesh::contentKey(const NavGeometry& g, const NavBuildSettings& s) {
    Fnv1a h;
    h.pod(kCacheVersion);
    h.pod(DT_NAVMESH_VERSION);
    h.array(g.vertices);
    h.array(g.indices);
    h.array(g.surfaces);
    h.pod(static_cast<std::uint64_t>(g.solids.size()));
    for (const auto& v : g.solids) {
        h.array(v.footprint);
        h.pod(v.minY);
        h.pod(v.maxY);
    }
    // Settings are hashed field by field, so padding in the struct cannot make equal settings
    // differ. The order of fields is part of the key.
    for (float f :
         {s.cellSize, s.cellHeight, s.agentRadius, s.agentHeight, s.agentMaxClimb, s.agentMaxSlope,
          s.edgeMaxLength, s.edgeMaxError, s.detailSampleDistance, s.detailSampleMaxError})
        h.pod(f);
    for (int i :
         {s.regionMinSize, s.regionMergeSize, s.vertsPerPoly, static_cast<int>(s.partition)})
        h.pod(i);
    return h.value;
}

std::filesystem::path NavMesh::cacheFile(const std::filesystem::path& cacheDir, std::uint64_t key) {
    char name[40];
    // The key is padded to 16 hex digits, so 0x1f gives navmesh-000000000000001f.bin. That is 28
    // characters and the terminator, which fits the buffer.
    std::snprintf(name, sizeof name, "navmesh-%016llx.bin", static_cast<unsigned long long>(key));
    return cacheDir / name;
}

std::shared_ptr<NavMesh> NavMesh::buildCached(const NavGeometry& geometry,
                                              const NavBuildSettings& settings,
                                              const std::filesystem::path& cacheDir,
                                              std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    // Bad input is turned away before hashing, so neither a lookup nor a file results from it.
    error = checkInput(geometry, settings);
    if (!error.empty()) return nullptr;
    const std::uint64_t key = contentKey(geometry, settings);
    const std::filesystem::path file = cacheFile(cacheDir, key);
    if (auto cached = loadCache(file, key, settings, &NavMesh::fromTileData)) {
        cached->fromCache_ = true;
        // For a cached mesh this time covers checking, hashing and reading; build() sets it for a
        // fresh one.
        cached->buildMs_ = millisecondsSince(start);
        return cached;
    }
    auto nav = build(geometry, settings, error);
    // A failed write is only logged: the mesh in memory is complete, and the next run simply
    // builds it again.
    if (nav && !storeCache(file, key, *nav->mesh_))
        log::error("Navigation cache not written: " + file.string());
    return nav;
}

int NavMesh::polygonCount() const {
    int count = 0;
    const dtNavMesh& mesh = *mesh_;
    // Unused tile slots have no header and are passed over.
    for (int i = 0; i < mesh.getMaxTiles(); ++i)
        if (const dtMeshTile* tile = mesh.getTile(i); tile && tile->header)
            count += tile->header->polyCount;
    return count;
}

// Finds the nearest walkable polygon within a box around the point. `ref` and `onMesh` count only
// when it returns true, since a rejected tight hit may already have been written to them.
bool NavMesh::snap(Vec3 point, const float* halfExtents, std::uint64_t& ref, Vec3& onMesh) const {
    if (!finite(point)) return false;
    const float center[3] = {point.x, point.y, point.z};
    auto nearestIn = [&](const float* half) {
        dtPolyRef found = 0;
        float nearest[3];
        // Detour reports success even when the box holds no polygon, so the reference has to be
        // tested as well as the status.
        if (dtStatusFailed(query_->findNearestPoly(center, half, filter_.get(), &found, nearest)) ||
            !found)
            return false;
        ref = found;
        onMesh = {nearest[0], nearest[1], nearest[2]};
        return true;
    };
    // Most points are on the mesh already: a tight box touches far fewer polygons, and a hit
    // closer than the box's half width is the nearest in the wide box too.
    constexpr float kTight = 0.5f;
    const float tight[3] = {std::min(kTight, halfExtents[0]), std::min(2 * kTight, halfExtents[1]),
                            std::min(kTight, halfExtents[2])};
    // With half extents of 2, the tight box is 0.5 by 1 by 0.5. A hit 0.3 away is accepted; one
    // 0.8 above the point is not, as something nearer could lie to the side outside the box. If
    // the tight box is no narrower than the wide one, its search is skipped.
    if (tight[0] < halfExtents[0] && nearestIn(tight) && distance(point, onMesh) <= tight[0])
        return true;
    return nearestIn(halfExtents);
}

std::optional<Vec3> NavMesh::samplePosition(Vec3 point, float maxDistance) const {
    // Written this way so that NaN is refused along with zero and negative distances.
    if (!(maxDistance > 0)) return std::nullopt;
    const float half[3] = {maxDistance, maxDistance, maxDistance};
    std::uint64_t ref = 0;
    Vec3 onMesh;
    // The search box reaches further in its corners than the allowed distance: for 2 the corner is
    // about 3.46 away. The distance test cuts the box down to a sphere.
    if (!snap(point, half, ref, onMesh) || distance(point, onMesh) > maxDistance)
        return std::nullopt;
    return onMesh;
}

// Shared first half of findPath and isReachable. It fails when either end has no walkable polygon
// nearby, but succeeds with a corridor that stops short, which only `complete` tells apart.
bool NavMesh::findCorridor(Vec3 from, Vec3 to, Ends& ends) const {
    const float half[3] = {kQueryExtents.x, kQueryExtents.y, kQueryExtents.z};
    std::uint64_t s = 0, e = 0;
    if (!snap(from, half, s, ends.start) || !snap(to, half, e, ends.end)) return false;
    ends.startRef = static_cast<dtPolyRef>(s);
    ends.endRef = static_cast<dtPolyRef>(e);
    const float sp[3] = {ends.start.x, ends.start.y, ends.start.z};
    const float ep[3] = {ends.end.x, ends.end.y, ends.end.z};
    dtStatus status = query_->findPath(ends.startRef, ends.endRef, sp, ep, filter_.get(), ends.path,
                                       &ends.count, kMaxPathPolys);
    if (dtStatusFailed(status) || ends.count == 0) return false;
    // If the end cannot be reached, Detour returns the corridor to the polygon nearest to it and
    // flags the result as partial. Comparing the last polygon as well catches a corridor cut off
    // by the full buffer.
    ends.complete =
        !dtStatusDetail(status, DT_PARTIAL_RESULT) && ends.path[ends.count - 1] == ends.endRef;
    return true;
}

// An empty result means no path was found. A partial corridor still gives corners, leading as near
// to the target as the search got, so use isReachable to learn whether the target itself is
// reached.
std::vector<Vec3> NavMesh::findPath(Vec3 from, Vec3 to) const {
    Ends ends;
    if (!findCorridor(from, to, ends)) return {};
    float straight[kMaxStraightPath * 3];
    int n = 0;
    const float sp[3] = {ends.start.x, ends.start.y, ends.start.z};
    const float ep[3] = {ends.end.x, ends.end.y, ends.end.z};
    // The null arguments are optional outputs for corner flags and polygons. Detour moves the end
    // point onto the last polygon when the corridor stops short.
    if (dtStatusFailed(query_->findStraightPath(sp, ep, ends.path, ends.count, straight, nullptr,
                                                nullptr, &n, kMaxStraightPath)))
        return {};
    std::vector<Vec3> corners(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        corners[static_cast<std::size_t>(i)] = {straight[3 * i], straight[3 * i + 1],
                                                straight[3 * i + 2]};
    return corners;
}

// The tolerance is measured from the snapped end, not from `to`, so a target somewhat off the mesh
// can still count as reachable.
bool NavMesh::isReachable(Vec3 from, Vec3 to, float tolerance) const {
    Ends ends;
    if (!findCorridor(from, to, ends) || !ends.complete) return false;
    float straight[kMaxStraightPath * 3];
    int n = 0;
    const float sp[3] = {ends.start.x, ends.start.y, ends.start.z};
    const float ep[3] = {ends.end.x, ends.end.y, ends.end.z};
    dtStatus status = query_->findStraightPath(sp, ep, ends.path, ends.count, straight, nullptr,
                                               nullptr, &n, kMaxStraightPath);
    // With no corners the index 3 * n - 3 below would be negative.
    if (dtStatusFailed(status) || n == 0) return false;
    Vec3 last{straight[3 * n - 3], straight[3 * n - 2], straight[3 * n - 1]};
    // Even with a complete corridor the corner list may have filled up early, leaving the last
    // corner short of the end.
    return distance(last, ends.end) <= tolerance;
}

float NavMesh::pathLength(const std::vector<Vec3>& corners) {
    float total = 0;
    // Starts at the second corner, so an empty list or a single point has length 0.
    for (std::size_t i = 1; i < corners.size(); ++i) total += distance(corners[i - 1], corners[i]);
    return total;
}

}  // namespace hs
