/*
 * Builds a small walled field into a navigation mesh and checks the path queries, the cache on
 * disk and the agents that walk on the mesh. testWorld() supplies the geometry. The query and
 * agent tests share one mesh built from it, while the cache tests build their own in a fresh
 * directory. Agent tests open a scene with that mesh, give orders, run frames and then look at
 * transforms and path state. Many expected numbers follow from the wall layout, so moving a wall
 * means working those numbers out again.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <DetourNavMesh.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine_fixture.hpp"
#include "platform/log.hpp"
#include "platform/navigation/navigation.hpp"

namespace hs {
namespace {

// A 60 x 60 m field split by a north-south wall at x = 0 with one 4 m gap (z 16..20), a
// walled-in pen east of it, a low crate and a tall hut west of it.
constexpr float kGapLow = 16, kGapHigh = 20;
// The pen's walls are centred 4.25 m from this point and are 0.5 m thick, so their outer faces
// stand at 4.5 m.
constexpr Vec3 kPenCenter{15, 0, -15};
// The centre height equals the half height, which puts the box on the ground: 0.5 - 0.5 = 0. The
// hut and the rock follow the same rule.
constexpr Vec3 kCrateCenter{-15, 0.5f, 10}, kCrateHalf{1, 0.5f, 1};
constexpr Vec3 kHutCenter{-15, 1.5f, -10}, kHutHalf{3, 1.5f, 3};
// Turned so that its sides do not lie along the world axes. A distance to its walls has to be
// measured after undoing this rotation.
const Quat kHutRotation = Quat::euler(0, 30, 0);
constexpr Vec3 kRockCenter{-20, 0.6f, 25}, kRockHalf{1.5f, 0.6f, 1.5f};

// The test field, made anew on each call so that a test may change its copy. The rock has to stay
// the last box added, because the line after it removes the newest solid.
NavGeometry testWorld() {
    NavGeometry g;
    // 30 cells of 2 m need 31 samples a side, one at each cell corner, and reach from -30 to 30.
    g.addHeightField({-30, 0, -30}, 30, 30, 2.0f, std::vector<float>(31 * 31, 0.0f));
    auto wall = [&](Vec3 center, Vec3 half) { g.addBox(center, half); };
    // South part of the wall: the centre is (-30 + 16) / 2 = -7 and the half length 23, so it runs
    // from z = -30 to 16.
    wall({0, 1.25f, (-30 + kGapLow) / 2}, {0.25f, 1.25f, (kGapLow + 30) / 2});
    // North part: centre 25 and half length 5, so it runs from z = 20 to the field's edge at 30.
    wall({0, 1.25f, (kGapHigh + 30) / 2}, {0.25f, 1.25f, (30 - kGapHigh) / 2});
    // c is the distance from the pen's centre to the middle of a wall and also a wall's half
    // length; t is half its thickness. Neighbouring walls therefore overlap at the corners and
    // leave no opening.
    const float c = 4.25f, t = 0.25f;
    wall(kPenCenter + Vec3{0, 1.25f, c}, {c, 1.25f, t});
    wall(kPenCenter + Vec3{0, 1.25f, -c}, {c, 1.25f, t});
    wall(kPenCenter + Vec3{c, 1.25f, 0}, {t, 1.25f, c});
    wall(kPenCenter + Vec3{-c, 1.25f, 0}, {t, 1.25f, c});
    g.addBox(kCrateCenter, kCrateHalf);
    g.addBox(kHutCenter, kHutHalf, kHutRotation);
    // An imported rock: its triangles only, no solid volume.
    g.addBox(kRockCenter, kRockHalf);
    // Takes back the solid of the box added just above and leaves its triangles in place. Another
    // box added in between would lose its solid instead.
    g.solids.pop_back();
    return g;
}

// Built on the first call and kept until the process ends, so the tests that use it do not pay for
// a build each. A build error is reported in whichever test calls this first. The mesh is shared,
// so a test that needs a different one should build its own.
const std::shared_ptr<NavMesh>& worldMesh() {
    static std::shared_ptr<NavMesh> mesh = [] {
        std::string error;
        auto built = NavMesh::build(testWorld(), NavBuildSettings{}, error);
        EXPECT_TRUE(built) << error;
        return built;
    }();
    return mesh;
}

// Drops the height, so that a small difference between the mesh surface and the ground at y = 0
// does not count as distance.
Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

// ---- mesh queries ----------------------------------------------------------------------

TEST(NavigationMesh, PathGoesAroundTheWallThroughTheGap) {
    const NavMesh& mesh = *worldMesh();
    const Vec3 from{-10, 0, 0}, to{10, 0, 0};
    auto path = mesh.findPath(from, to);
    // The straight line would hit the wall at z = 0, so the path needs at least one corner between
    // its two ends.
    ASSERT_GE(path.size(), 3u);
    EXPECT_LT(distance(flat(path.front()), from), 0.1f);
    EXPECT_LT(distance(flat(path.back()), to), 0.1f);
    int crossings = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        Vec3 a = path[i - 1], b = path[i];
        // Both ends lie on the same side, so the segment does not cross. A point exactly at x = 0
        // counts as east, which keeps a path corner on the wall line from being counted twice.
        if ((a.x < 0) == (b.x < 0)) continue;
        ++crossings;
        // The z at which the segment meets x = 0, by linear interpolation. From (-1, 17) to (1,
        // 19) in x and z it gives 17 + 2 * 1 / 2 = 18, inside the gap.
        float z = a.z + (b.z - a.z) * (0 - a.x) / (b.x - a.x);
        EXPECT_GT(z, kGapLow) << "segment " << i << " crosses the wall";
        EXPECT_LT(z, kGapHigh) << "segment " << i << " crosses the wall";
    }
    EXPECT_EQ(crossings, 1);
    const Vec3 gap{0, 0, kGapLow};
    // The shortest way round touches the gap's near corner: two legs of sqrt(10² + 16²) = 18.87 m,
    // about 37.7 m together. The 0.5 m allows for inexact mesh edges.
    EXPECT_GE(NavMesh::pathLength(path), distance(from, gap) + distance(gap, to) - 0.5f);
}

TEST(NavigationMesh, ReachabilityFollowsWallsNotStraightLines) {
    const NavMesh& mesh = *worldMesh();
    struct Case {
        const char* what;
        Vec3 from, to;
        float tolerance;
        bool reachable;
    } cases[] = {
        {"across the wall through the gap", {-10, 0, 0}, {10, 0, 0}, 0.5f, true},
        {"same side, around the crate", {-15, 0, 6}, {-15, 0, 14}, 0.5f, true},
        {"into the walled-in pen", {-10, 0, 0}, kPenCenter, 0.5f, false},
        {"from just outside the pen", kPenCenter + Vec3{6, 0, 0}, kPenCenter, 0.5f, false},
        // The partial path ends a wall's thickness away: close, but not there.
        {"inside the pen by its wall, loose tolerance", kPenCenter + Vec3{6, 0, 0},
         kPenCenter + Vec3{3.5f, 0, 0}, 3.0f, false},
        {"within the pen", kPenCenter + Vec3{-2, 0, -2}, kPenCenter + Vec3{2, 0, 2}, 0.5f, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mesh.isReachable(c.from, c.to, c.tolerance), c.reachable) << c.what;
        // A partial path still exists toward an unreachable point, just not to it.
        EXPECT_FALSE(mesh.findPath(c.from, c.to).empty()) << c.what;
    }
    // The field ends at 30 m, so this target has no mesh near it at all, unlike the pen, which has
    // mesh inside.
    EXPECT_FALSE(mesh.isReachable({-10, 0, 0}, {200, 0, 200}, 0.5f)) << "off the mesh";
}

TEST(NavigationMesh, PointsInsideObstaclesSnapToTheGroundOutside) {
    const NavMesh& mesh = *worldMesh();
    const NavBuildSettings settings;
    struct Case {
        const char* what;
        Vec3 point, center, half;
        Quat rotation;
    } cases[] = {
        {"crate middle", kCrateCenter, kCrateCenter, kCrateHalf, Quat::identity()},
        {"just above the crate lid", kCrateCenter + Vec3{0.3f, 0.7f, 0}, kCrateCenter, kCrateHalf,
         Quat::identity()},
        // Taller than an agent: the floor under its roof is not walkable either.
        {"hut floor", {kHutCenter.x, 0.05f, kHutCenter.z}, kHutCenter, kHutHalf, kHutRotation},
        {"hut roof", kHutCenter + Vec3{1, 1.6f, 0}, kHutCenter, kHutHalf, kHutRotation},
        {"imported rock top", kRockCenter + Vec3{0, 0.7f, 0}, kRockCenter, kRockHalf,
         Quat::identity()},
    };
    for (const Case& c : cases) {
        auto p = mesh.samplePosition(c.point, 6.0f);
        ASSERT_TRUE(p) << c.what;
        // 0.3 m lies between the ground and the lowest obstacle top, the crate's lid at 1 m, so a
        // snap onto a lid or a roof fails here.
        EXPECT_LT(p->y, 0.3f) << c.what << ": not on the ground";
        // Brings the point into the obstacle's own axes, where its sides are at plus and minus
        // half. This is what makes the check right for the turned hut.
        Vec3 local = c.rotation.inverse() * (*p - c.center);
        // The larger overhang is positive as soon as the point is outside on one axis. For the
        // crate, half size 1, a point 1.5 m along x and 0.2 m along z gives max(0.5, -0.8) = 0.5.
        float clearance = std::max(std::fabs(local.x) - c.half.x, std::fabs(local.z) - c.half.z);
        // The mesh should keep an agent's radius away from obstacles; one cell of slack covers the
        // rounding of its edge to the grid.
        EXPECT_GT(clearance, settings.agentRadius - settings.cellSize) << c.what;
    }
    auto open = mesh.samplePosition({-20, 0.5f, 0}, 2.0f);
    ASSERT_TRUE(open);
    EXPECT_LT(distance(flat(*open), Vec3{-20, 0, 0}), 0.05f);
    // A search radius of 0 finds nothing, even over open ground.
    EXPECT_FALSE(mesh.samplePosition({-20, 0, 0}, 0));
    EXPECT_FALSE(mesh.samplePosition({200, 0, 200}, 5.0f));
}

TEST(NavigationMesh, BuildReportsBadInputInsteadOfCrashing) {
    std::string error;
    EXPECT_FALSE(NavMesh::build(NavGeometry{}, NavBuildSettings{}, error));
    EXPECT_FALSE(error.empty());

    NavGeometry badIndex = testWorld();
    // Vertex indices start at 0, so the vertex count itself is the first index out of range.
    badIndex.indices.back() = badIndex.vertexCount();
    // Emptied so that the message of the previous failure cannot satisfy the next check.
    error.clear();
    EXPECT_FALSE(NavMesh::build(badIndex, NavBuildSettings{}, error));
    EXPECT_FALSE(error.empty());

    // A box is an obstacle and its top does not count as ground, so nothing here can be walked on.
    // The build has to fail with a message and not return an empty mesh.
    NavGeometry onlyObstacles;
    onlyObstacles.addBox({0, 1, 0}, {5, 1, 5});
    error.clear();
    EXPECT_FALSE(NavMesh::build(onlyObstacles, NavBuildSettings{}, error));
    EXPECT_FALSE(error.empty());
}

// ---- cache -----------------------------------------------------------------------------

class NavigationCache : public ::testing::Test {
protected:
    // The process id keeps parallel test runs apart and the counter keeps the tests of one run
    // apart. The directory is removed first in case an earlier process with the same id left one
    // behind. It is not created here, so the first cached build also covers a missing directory.
    void SetUp() override {
        static int counter = 0;
        dir = std::filesystem::temp_directory_path() /
              ("hs-navcache-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Builds from the fixture's present geometry, so a test that changes that member between two
    // calls asks for another cache entry.
    std::shared_ptr<NavMesh> cached(const NavBuildSettings& settings = {}) {
        std::string error;
        auto mesh = NavMesh::buildCached(geometry, settings, dir, error);
        EXPECT_TRUE(mesh) << error;
        return mesh;
    }
    // Where the entry for the present geometry and these settings belongs, whether or not the file
    // exists yet.
    std::filesystem::path file(const NavBuildSettings& settings = {}) const {
        return NavMesh::cacheFile(dir, NavMesh::contentKey(geometry, settings));
    }

    NavGeometry geometry = testWorld();
    std::filesystem::path dir;
};

TEST_F(NavigationCache, SecondBuildLoadsTheSameMesh) {
    auto first = cached();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->loadedFromCache());
    EXPECT_TRUE(std::filesystem::exists(file()));

    auto second = cached();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->loadedFromCache());
    EXPECT_EQ(second->polygonCount(), first->polygonCount());
    // Compared exactly, without a tolerance: a mesh read back from the file has to answer with the
    // very same points.
    EXPECT_EQ(second->findPath({-10, 0, 0}, {10, 0, 0}), first->findPath({-10, 0, 0}, {10, 0, 0}));
}

TEST_F(NavigationCache, OtherGeometryOrSettingsDoNotHitTheCache) {
    ASSERT_TRUE(cached());
    NavBuildSettings wider;
    wider.agentRadius = 0.9f;
    // The settings are part of the key, so a mesh made for a narrower agent is not handed to a
    // wider one.
    EXPECT_NE(file(wider), file());
    EXPECT_FALSE(cached(wider)->loadedFromCache());
    // Changes the fixture's own geometry, so the next call works out a new key and misses the
    // entry written at the start.
    geometry.addBox({-20, 0.5f, 20}, {1, 0.5f, 1});
    EXPECT_FALSE(cached()->loadedFromCache());
}

TEST_F(NavigationCache, DamagedFileIsRebuiltAndReplaced) {
    using Bytes = std::vector<char>;
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"truncated", [](Bytes& b) { b.resize(b.size() - 100); }},
        {"header only", [](Bytes& b) { b.resize(40); }},
        {"wrong magic", [](Bytes& b) { b[0] = 'X'; }},
        {"key of another mesh", [](Bytes& b) { b[16] ^= 0x5a; }},
        {"flipped byte in the mesh data", [](Bytes& b) { b[b.size() / 2] ^= 0x01; }},
        {"garbage", [](Bytes& b) { std::fill(b.begin(), b.end(), '\x7f'); }},
    };
    // This first build also writes the file that the first case damages.
    const int polygons = cached()->polygonCount();
    for (const Case& c : cases) {
        Bytes bytes;
        {
            // The inner block closes the stream before the same file is opened for writing.
            std::ifstream in(file(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The damage functions index and shrink the bytes without checks. Cutting off 100 bytes
        // and changing byte 16 need a file of at least this order of size.
        ASSERT_GT(bytes.size(), 200u) << c.what;
        c.damage(bytes);
        {
            // Closing the stream at the end of the block flushes it, so the build below reads the
            // whole damaged file.
            std::ofstream out(file(), std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        auto rebuilt = cached();
        ASSERT_TRUE(rebuilt) << c.what;
        EXPECT_FALSE(rebuilt->loadedFromCache()) << c.what;
        EXPECT_EQ(rebuilt->polygonCount(), polygons) << c.what;
        // A second call has to hit the cache, which shows that the rebuild overwrote the bad file.
        // It also leaves a good file for the next case to damage.
        EXPECT_TRUE(cached()->loadedFromCache()) << c.what << ": file not replaced";
    }
}

// A file whose checksum is right but whose mesh is not: the forger recomputes the FNV-1a hash
// the cache keeps. Detour would read out of bounds on each of these.
TEST_F(NavigationCache, AForgedFileWithAMatchingChecksumIsRebuilt) {
    constexpr std::size_t kHeader = 40;  // the cache file's own header; the Detour tile follows
    // Pointers into the bytes of one cache file. They stay valid while the vector is not resized,
    // and a write through them changes the file image directly.
    struct Tile {
        unsigned char* base;
        dtMeshHeader* header;
        float* verts;
        dtPoly* polys;
        dtPolyDetail* details;
        unsigned char* detailTris;
        dtBVNode* nodes;
    };
    // Finds the parts of the Detour tile by adding up their sizes in the order Detour stores them:
    // header, vertices, polygons, links, detail meshes, detail vertices, detail triangles, tree
    // nodes. The counts come from the header, so this has to run on the intact bytes, before a
    // case forges them.
    auto tileOf = [](std::vector<unsigned char>& b) {
        Tile t{};
        t.base = b.data() + kHeader;
        t.header = reinterpret_cast<dtMeshHeader*>(t.base);
        const dtMeshHeader& h = *t.header;
        // Rounds a size up to a multiple of 4, as Detour pads its sections: 5 becomes 8, and 8
        // stays 8.
        auto a4 = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
        std::size_t at = a4(sizeof(dtMeshHeader));
        t.verts = reinterpret_cast<float*>(t.base + at);
        // A vertex is three floats, 12 bytes.
        at += a4(12 * h.vertCount);
        t.polys = reinterpret_cast<dtPoly*>(t.base + at);
        // Steps over the links as well, since no case touches them.
        at += a4(sizeof(dtPoly) * h.polyCount) + a4(sizeof(dtLink) * h.maxLinkCount);
        t.details = reinterpret_cast<dtPolyDetail*>(t.base + at);
        at += a4(sizeof(dtPolyDetail) * h.detailMeshCount) + a4(12 * h.detailVertCount);
        t.detailTris = t.base + at;
        at += a4(4 * h.detailTriCount);
        t.nodes = reinterpret_cast<dtBVNode*>(t.base + at);
        return t;
    };
    struct Case {
        const char* what;
        std::function<void(Tile&)> forge;
    } cases[] = {
        {"polygon corner past the vertices", [](Tile& t) { t.polys[3].verts[1] = 60000; }},
        {"neighbour past the polygons",
         [](Tile& t) {
             // Detour stores neighbours counted from 1, with 0 for none, so polyCount itself would
             // still name the last polygon. Adding 9 is past the end under either way of counting.
             t.polys[0].neis[0] = static_cast<unsigned short>(t.header->polyCount + 9);
         }},
        {"polygon with no corners", [](Tile& t) { t.polys[2].vertCount = 0; }},
        {"polygon with too many corners", [](Tile& t) { t.polys[2].vertCount = 200; }},
        {"off-mesh polygon type",
         [](Tile& t) { t.polys[1].setType(DT_POLYTYPE_OFFMESH_CONNECTION); }},
        {"detail triangles past the end",
         [](Tile& t) { t.details[4].triBase = static_cast<unsigned>(t.header->detailTriCount); }},
        {"detail triangle corner out of range", [](Tile& t) { t.detailTris[0] = 250; }},
        {"tree leaf past the polygons",
         [](Tile& t) { t.nodes[t.header->bvNodeCount - 1].i = 1 << 20; }},
        {"tree skip past the end", [](Tile& t) { t.nodes[0].i = -(1 << 20); }},
        {"vertex that is not a number", [](Tile& t) { t.verts[4] = std::nanf(""); }},
        {"flat bounds", [](Tile& t) { t.header->bmax[0] = t.header->bmin[0]; }},
        {"off-mesh links claimed", [](Tile& t) { t.header->offMeshBase = 0; }},
    };
    const int polygons = cached()->polygonCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes;
        {
            std::ifstream in(file(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // tileOf() reads the counts through the header, so the file has to hold a whole one.
        ASSERT_GT(bytes.size(), kHeader + sizeof(dtMeshHeader));
        Tile tile = tileOf(bytes);
        c.forge(tile);
        // Works out the checksum again over the forged tile, leaving out the cache's own header.
        // Without this the file would be rejected for its checksum and the mesh checks would not
        // be reached.
        std::uint64_t hash = 14695981039346656037ull;
        for (std::size_t i = kHeader; i < bytes.size(); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        // The hash fills the last 8 bytes of the 40-byte header, from byte 32 on.
        std::memcpy(bytes.data() + 32, &hash, sizeof hash);
        {
            std::ofstream out(file(), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        // A new capture for each case, started just before the load, so the message found below
        // belongs to this file.
        log::Capture capture;
        auto rebuilt = cached();
        ASSERT_TRUE(rebuilt);
        EXPECT_FALSE(rebuilt->loadedFromCache());
        EXPECT_EQ(rebuilt->polygonCount(), polygons);
        EXPECT_FALSE(rebuilt->findPath({-10, 0, 0}, {10, 0, 0}).empty());
        // The rebuild alone would not tell why the file was turned down; this message shows that
        // the mesh was the reason.
        EXPECT_TRUE(capture.contains("unusable mesh; rebuilding it"));
        EXPECT_TRUE(cached()->loadedFromCache()) << "the forged file is replaced";
    }
}

// ---- agents ----------------------------------------------------------------------------

class NavigationAgent : public ::testing::Test, public test::EngineFixture {
protected:
    struct Spawn {
        Vec3 at;
        Quat rotation = Quat::identity();
        float speed = 3.5f;
        float stoppingDistance = 0;
    };

    // Opens a new scene with one agent per entry and returns them in the order given. The mesh is
    // set before the agents are made; a null mesh leaves them without one. The pointers refer to
    // components of that scene, so they must not be used once another scene has replaced it.
    std::vector<NavMeshAgent*> spawnAll(const std::vector<Spawn>& spawns,
                                        std::shared_ptr<NavMesh> mesh = worldMesh()) {
        std::vector<NavMeshAgent*> made;
        open([&](Scene& scene) {
            Navigation::current()->setNavMesh(mesh);
            for (const Spawn& s : spawns) {
                GameObject& o = scene.create("Seeker");
                o.transform().setPositionAndRotation(s.at, s.rotation);
                auto& agent = o.addComponent<NavMeshAgent>();
                agent.speed = s.speed;
                agent.stoppingDistance = s.stoppingDistance;
                made.push_back(&agent);
            }
        });
        return made;
    }
    NavMeshAgent& spawn(Spawn s, std::shared_ptr<NavMesh> mesh = worldMesh()) {
        return *spawnAll({s}, std::move(mesh)).front();
    }
    // Frames until the agent has no path any more; -1 if it still has one after `limit`.
    int runUntilStopped(NavMeshAgent& agent, int limit = 30 * 60) {
        // Counts from 1, so a caller can check for a result above 0: stopping in the first frame
        // passes and the -1 for a timeout fails.
        for (int i = 1; i <= limit; ++i) {
            frames(1);
            if (!agent.hasPath()) return i;
        }
        return -1;
    }
    Vec3 pos(NavMeshAgent& a) { return a.transform().position(); }

    // A member, so it is built after the engine in the base class and goes before it.
    Navigation nav{engine};
};

TEST_F(NavigationAgent, ArrivesWithinStoppingDistanceAndStaysPut) {
    for (float stopping : {0.0f, 1.5f}) {
        SCOPED_TRACE(stopping);
        NavMeshAgent& agent = spawn({{-10, 0, 0}, Quat::identity(), 3.5f, stopping});
        ASSERT_TRUE(agent.isOnNavMesh());
        const Vec3 target{10, 0, 0};
        ASSERT_TRUE(agent.setDestination(target));
        EXPECT_TRUE(agent.hasPath());
        // No shorter than the way round the gap's corner.
        EXPECT_GT(agent.remainingDistance(), 2 * std::hypot(10.0f, kGapLow));

        const int arrivedAfter = runUntilStopped(agent);
        ASSERT_GT(arrivedAfter, 0) << "no arrival within 30 s";
        EXPECT_LE(distance(flat(pos(agent)), flat(agent.destination())), stopping + 0.06f);
        // With a stopping distance of 0 nothing at all may remain, so an agent that stops a little
        // short has to report 0 as well.
        EXPECT_LE(agent.remainingDistance(), stopping);
        EXPECT_LT(agent.velocity().length(), 1e-4f);
        const Vec3 arrived = pos(agent);
        frames(120);
        EXPECT_LT(distance(pos(agent), arrived), 1e-4f) << "drifts or jitters after arrival";
        EXPECT_FALSE(agent.hasPath());
    }
}

TEST_F(NavigationAgent, TurnsTowardItsTravelAtAngularSpeedKeepingUpright) {
    // Starts facing +x and walks +z along open ground.
    NavMeshAgent& agent = spawn({{-24, 0, -5}, Quat::lookRotation(Vec3::right()), 2.0f});
    ASSERT_TRUE(agent.setDestination({-24, 0, 15}));
    const float dt = 1.0f / 60;
    Quat previous = agent.transform().rotation();
    for (int i = 0; i < 120; ++i) {
        frames(1, dt);
        Quat now = agent.transform().rotation();
        // A turn in one frame may not exceed the angular speed times the frame time. The 0.05
        // degrees cover rounding in angle().
        EXPECT_LE(angle(previous, now), agent.angularSpeed * dt + 0.05f) << "frame " << i;
        EXPECT_NEAR(agent.transform().forward().y, 0, 1e-4f);
        EXPECT_LE(agent.velocity().length(), agent.speed + 1e-3f);
        previous = now;
    }
    // The dot product of two unit vectors is the cosine of the angle between them, so 0.99 means
    // within about 8 degrees of +z. The agent had 2 s to make the quarter turn.
    EXPECT_GT(dot(agent.transform().forward(), Vec3::forward()), 0.99f);
    ASSERT_GT(runUntilStopped(agent), 0);
    EXPECT_GT(dot(agent.transform().forward(), Vec3::forward()), 0.99f) << "faces where it went";
}

TEST_F(NavigationAgent, SwitchedOffAgentStandsStillAndRejoinsWhereItIsPut) {
    NavMeshAgent& agent = spawn({{-10, 0, 0}});
    ASSERT_TRUE(agent.setDestination({-10, 0, 20}));
    frames(30);
    agent.setEnabled(false);
    const Vec3 stopped = pos(agent);
    frames(120);
    EXPECT_EQ(pos(agent), stopped);
    EXPECT_FALSE(agent.isOnNavMesh());
    EXPECT_FALSE(agent.hasPath());
    EXPECT_FALSE(agent.setDestination({-10, 0, 20}));
    EXPECT_EQ(agent.velocity(), Vec3{});

    // Moved while switched off and 0.4 m above the ground, so enabling it has to find the mesh
    // below and set the agent down there.
    agent.transform().setPosition({-20, 0.4f, 20});
    agent.setEnabled(true);
    EXPECT_TRUE(agent.isOnNavMesh());
    EXPECT_LT(distance(flat(pos(agent)), Vec3{-20, 0, 20}), 0.05f);
    EXPECT_LT(pos(agent).y, 0.3f) << "placed on the mesh";
    // Switching off dropped the old path, so the agent needs a new destination before it walks
    // again.
    ASSERT_TRUE(agent.setDestination({-20, 0, 10}));
    EXPECT_GT(runUntilStopped(agent), 0);
}

TEST_F(NavigationAgent, TimeScaleZeroFreezesAgents) {
    // The second stands inside the first one's radius: even the crowd's push-apart waits.
    auto agents = spawnAll({{{-10, 0, 0}}, {{-10.3f, 0, 0.2f}}});
    NavMeshAgent& walker = *agents[0];
    ASSERT_TRUE(walker.setDestination({-10, 0, 20}));
    frames(30);
    // The walker has moved on during the 30 frames, so the second agent is put back inside its
    // radius. Otherwise there would be nothing to push apart while time stands still.
    agents[1]->transform().setPosition(walker.transform().position() + Vec3{0.3f, 0, 0});
    engine.time().timeScale = 0;
    frames(1);  // the move above is a warp, taken at once
    const Vec3 frozen[] = {pos(walker), pos(*agents[1])};
    frames(120);
    // Exact equality, because even a tiny push in each of the 120 frames counts as movement.
    EXPECT_EQ(pos(walker), frozen[0]);
    EXPECT_EQ(pos(*agents[1]), frozen[1]);
    EXPECT_TRUE(walker.hasPath());
    engine.time().timeScale = 1;
    frames(30);
    // The path survived the pause: at 3.5 m/s half a second covers up to 1.75 m, which leaves room
    // for speeding up.
    EXPECT_GT(distance(pos(walker), frozen[0]), 1.0f);
}

TEST_F(NavigationAgent, MovingTheTransformWarpsTheAgent) {
    NavMeshAgent& agent = spawn({{-10, 0, 0}});
    const Vec3 target{-20, 0, 20};
    ASSERT_TRUE(agent.setDestination(target));
    frames(30);
    const Vec3 teleport{-25, 0, 5};
    agent.transform().setPosition(teleport);
    // The agent is not told of the move; it has to notice in this frame that its transform is
    // elsewhere.
    frames(1);
    // The agent may already walk on from the new place within that frame, about 0.06 m at 3.5 m/s,
    // so the match is not exact.
    EXPECT_LT(distance(flat(pos(agent)), teleport), 0.2f) << "pulled back to the crowd position";
    EXPECT_TRUE(agent.hasPath()) << "keeps its destination";
    ASSERT_GT(runUntilStopped(agent), 0);
    EXPECT_LT(distance(flat(pos(agent)), target), 0.1f);

    // Off the mesh it is no longer on it, and nothing snaps it back.
    agent.transform().setPosition({-20, 40, 20});
    frames(10);
    EXPECT_FALSE(agent.isOnNavMesh());
    EXPECT_EQ(pos(agent), (Vec3{-20, 40, 20}));
    EXPECT_TRUE(agent.warp({-15, 0, 0}));
    EXPECT_TRUE(agent.isOnNavMesh());
    EXPECT_FALSE(agent.warp({200, 0, 200}));
    EXPECT_LT(distance(flat(pos(agent)), Vec3{-15, 0, 0}), 0.05f) << "a failed warp moves nothing";
}

TEST_F(NavigationAgent, UnreachableDestinationEndsAtTheClosestPoint) {
    NavMeshAgent& agent = spawn({kPenCenter + Vec3{10, 0, 0}});
    // Accepted although the pen is closed: a partial path to the nearest point that can be reached
    // is enough.
    ASSERT_TRUE(agent.setDestination(kPenCenter));
    ASSERT_GT(runUntilStopped(agent), 0) << "keeps trying for the pen";
    // Stopped outside the pen, against its wall (4.5 m from its centre, plus the agent
    // radius), and stays there.
    const Vec3 p = pos(agent);
    // The pen is square, so the larger of the two axis distances tells how far out the agent is. A
    // point beside a wall and one beyond a corner are then measured alike.
    const float fromCenter = std::max(std::fabs(p.x - kPenCenter.x), std::fabs(p.z - kPenCenter.z));
    EXPECT_GT(fromCenter, 4.5f);
    EXPECT_LT(fromCenter, 5.5f);
    frames(60);
    EXPECT_LT(distance(pos(agent), p), 1e-4f);
}

TEST_F(NavigationAgent, JoinsWhenTheMeshArrivesAndLeavesWithTheScene) {
    // Without a mesh the agent exists but stands on nothing, and its orders are refused.
    NavMeshAgent& agent = spawn({{-10, 0, 0}}, nullptr);
    EXPECT_FALSE(agent.isOnNavMesh());
    EXPECT_FALSE(agent.setDestination({-10, 0, 10}));
    frames(5);

    nav.setNavMesh(worldMesh());
    // No frame has run since the mesh was set, so setting it has to bring waiting agents in by
    // itself.
    EXPECT_TRUE(agent.isOnNavMesh());
    EXPECT_LT(distance(flat(pos(agent)), Vec3{-10, 0, 0}), 0.05f);
    EXPECT_TRUE(agent.setDestination({-10, 0, 10}));
    EXPECT_FALSE(agent.setDestination({200, 0, 200})) << "far off the mesh";

    scene(1, [](Scene&) {});
    engine.loadScene(1);
    frames(1);
    // Loading another scene clears the mesh in the navigation system, even though worldMesh()
    // still keeps the object alive.
    EXPECT_EQ(nav.navMesh(), nullptr);
}

}  // namespace
}  // namespace hs
