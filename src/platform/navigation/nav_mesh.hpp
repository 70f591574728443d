#pragma once
// A navigation mesh built with Recast from NavGeometry, queried through Detour.
//
// One tile covers the whole scene (the game's scenes are 150-250 m across). Queries use one
// shared Detour query object: call them from the main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.hpp"
#include "platform/navigation/nav_geometry.hpp"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace hs {

struct NavBuildSettings {
    enum class Partition : std::uint8_t { Watershed, Monotone, Layers };

    float cellSize = 0.3f;    // metres, x and z
    float cellHeight = 0.2f;  // metres, y
    // A little wider than the 0.5 m character capsule so that it never scrapes walls.
    float agentRadius = 0.6f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.4f;
    float agentMaxSlope = 45.0f;  // degrees
    int regionMinSize = 8;        // cells; smaller islands are dropped
    int regionMergeSize = 20;     // cells; smaller regions merge into neighbours
    float edgeMaxLength = 12.0f;  // metres
    float edgeMaxError = 1.3f;    // cells
    int vertsPerPoly = 6;
    float detailSampleDistance = 6.0f;  // cells
    float detailSampleMaxError = 1.0f;  // cell heights
    Partition partition = Partition::Watershed;
};

// Polygon flag every walkable polygon carries; Detour's default filter skips flag 0.
inline constexpr unsigned short kNavPolyWalk = 1;

class NavMesh {
public:
    // Search box half extents for snapping path ends and destinations onto the mesh: wide
    // enough to leave the middle of a hut, tall enough for terrain under a raised point.
    static constexpr Vec3 kQueryExtents{3.0f, 4.0f, 3.0f};

    // Empty pointer and `error` set when the build fails.
    static std::shared_ptr<NavMesh> build(const NavGeometry& geometry,
                                          const NavBuildSettings& settings, std::string& error);
    // Loads the mesh from `cacheDir` when a file for this geometry and these settings is
    // there and intact; builds and stores it otherwise. An unreadable, corrupt or foreign
    // cache file is ignored and replaced.
    static std::shared_ptr<NavMesh> buildCached(const NavGeometry& geometry,
                                                const NavBuildSettings& settings,
                                                const std::filesystem::path& cacheDir,
                                                std::string& error);
    // FNV-1a 64 of the geometry and the settings: the cache key.
    static std::uint64_t contentKey(const NavGeometry& geometry, const NavBuildSettings& settings);
    static std::filesystem::path cacheFile(const std::filesystem::path& cacheDir,
                                           std::uint64_t key);

    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    int polygonCount() const;
    // Time it took to produce this mesh: the Recast build, or the cache load.
    double buildMilliseconds() const { return buildMs_; }
    bool loadedFromCache() const { return fromCache_; }
    const NavBuildSettings& settings() const { return settings_; }

    // The nearest point on the mesh no farther than maxDistance from `point`.
    std::optional<Vec3> samplePosition(Vec3 point, float maxDistance) const;
    // Corners of the shortest path, both ends included. When `to` cannot be reached the path
    // leads to the reachable point nearest to it; empty when either end is off the mesh.
    std::vector<Vec3> findPath(Vec3 from, Vec3 to) const;
    // A complete path exists from `from` to the mesh point nearest `to` and ends within
    // `tolerance` of it.
    bool isReachable(Vec3 from, Vec3 to, float tolerance) const;

    static float pathLength(const std::vector<Vec3>& corners);

    // For the crowd and for debug drawing.
    dtNavMesh* detourMesh() const { return mesh_.get(); }
    dtNavMeshQuery* detourQuery() const { return query_.get(); }
    const dtQueryFilter& filter() const { return *filter_; }

private:
    struct MeshDeleter {
        void operator()(dtNavMesh* m) const;
    };
    struct QueryDeleter {
        void operator()(dtNavMeshQuery* q) const;
    };
    struct Ends;

    NavMesh() = default;
    // Takes ownership of Detour tile data allocated with dtAlloc.
    static std::shared_ptr<NavMesh> fromTileData(unsigned char* data, int size,
                                                 const NavBuildSettings& settings,
                                                 std::string& error);
    bool snap(Vec3 point, const float* halfExtents, std::uint64_t& ref, Vec3& onMesh) const;
    bool findCorridor(Vec3 from, Vec3 to, Ends& ends) const;

    std::unique_ptr<dtNavMesh, MeshDeleter> mesh_;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query_;
    std::unique_ptr<dtQueryFilter> filter_;
    NavBuildSettings settings_;
    double buildMs_ = 0;
    bool fromCache_ = false;
};

}  // namespace hs
