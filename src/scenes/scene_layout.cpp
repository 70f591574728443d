#include "scenes/scene_layout.hpp"

#include <fmt/format.h>

#include <cmath>

#include "platform/json_reader.hpp"
#include "platform/log.hpp"

namespace hs {

namespace {

struct KindName {
    Obstacle::Kind kind;
    const char* name;
};
// Read in both directions: kindFromName for the file's text and obstacleKindName for output. A new
// kind needs a row here, or files cannot use it and its name comes out as "?".
constexpr KindName kKinds[] = {{Obstacle::Kind::Tree, "tree"},   {Obstacle::Kind::Palm, "palm"},
                               {Obstacle::Kind::Rock, "rock"},   {Obstacle::Kind::Hut, "hut"},
                               {Obstacle::Kind::Fence, "fence"}, {Obstacle::Kind::Bush, "bush"},
                               {Obstacle::Kind::Log, "log"}};

std::optional<Obstacle::Kind> kindFromName(const std::string& name) {
    for (auto& k : kKinds)
        if (name == k.name) return k.kind;
    return std::nullopt;
}

// Deterministic, library-independent generator for scattering (splitmix64).
class Scatterer {
public:
    explicit Scatterer(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    float uniform(float lo, float hi) {
        // Each call advances the state by a fixed step and then mixes a copy of it, so the
        // sequence depends only on the seed and the number of calls so far.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        // The top 24 bits become a fraction from 0 up to but not including 1; 24 bits fit a float
        // exactly. With lo 2 and hi 6, a fraction of 0.5 gives 4. Equal bounds return that bound.
        return lo + (hi - lo) * static_cast<float>((z >> 40) / double(1ULL << 24));
    }

private:
    std::uint64_t state_;
};

// Radius of an obstacle's footprint, for keeping scattered ones apart.
float footprint(const Obstacle& o) {
    // For trees and palms only the trunk radius counts, so crowns may overlap. Fences and logs use
    // half their length. The rest use half the diagonal, which covers any yaw: a rock 3 by 4 gives
    // 2.5.
    switch (o.kind) {
        case Obstacle::Kind::Tree:
        case Obstacle::Kind::Palm:
            return o.size.x;
        case Obstacle::Kind::Fence:
        case Obstacle::Kind::Log:
            return o.size.x * 0.5f;
        default:
            return 0.5f * std::hypot(o.size.x, o.size.z);
    }
}

// Tests p against each water box in the box's own frame, reached by undoing its yaw. Height is
// ignored, and the margin widens the box on all four sides.
bool insideWater(const SceneLayout& layout, Vec3 p, float margin) {
    for (const WaterVolume& w : layout.water) {
        Quat inv = Quat::euler(0, w.yaw, 0).inverse();
        Vec3 local = inv * (p - w.center);
        if (std::fabs(local.x) < w.size.x / 2 + margin &&
            std::fabs(local.z) < w.size.z / 2 + margin)
            return true;
    }
    return false;
}

// Caps on what a file may hold: a scene with tens of thousands of obstacles would take minutes
// to build and is not a scene anyone made on purpose.
constexpr std::size_t kMaxObstacles = 5000;
constexpr std::size_t kMaxScatterEntries = 50;

// A size whose x and y extents are above 0 and whose z is not negative (some kinds ignore it).
Vec3 readSize(const JsonReader& r, const char* key) {
    const Vec3 size = r.vec3(key);
    // Written as a negated "all good" test so that a NaN extent would fail too. The ok() guard
    // keeps a value from a failed read from being judged as well.
    if (r.ok() && !(size.x > 0 && size.y > 0 && size.z >= 0))
        r.fail(key, "every extent must be above 0");
    return size;
}

// A point on the ground's area: anything outside stands beyond the invisible walls.
Vec3 readPlace(const JsonReader& r, const char* key, const Ground& ground) {
    const Vec3 p = r.vec3(key);
    // The ground is centred on the origin, so a width of 200 allows x from -100 to 100, edges
    // included. The height is not checked. The ground must already be read when this runs.
    if (r.ok() && (std::fabs(p.x) > ground.width / 2 || std::fabs(p.z) > ground.depth / 2))
        r.fail(key, fmt::format("[{:g}, {:g}, {:g}] lies outside the ground ({:g} x {:g} m)", p.x,
                                p.y, p.z, ground.width, ground.depth));
    return p;
}

Pose readPose(const JsonReader& r, const Ground& ground) {
    return Pose{readPlace(r, "position", ground), r.number("yaw", -360, 360, 0)};
}

std::optional<Obstacle::Kind> readKind(const JsonReader& r) {
    const std::string kind = r.string("kind");
    auto k = kindFromName(kind);
    if (!k && r.ok()) r.fail("kind", "unknown obstacle kind \"" + log::excerpt(kind, 40) + "\"");
    return k;
}

// Places up to `count` obstacles by drawing random candidates and dropping those that are blocked.
// Accepted ones join layout.obstacles at once, so later candidates, and later scatter entries,
// keep away from them too.
void scatter(const JsonReader& r, SceneLayout& layout) {
    auto k = readKind(r);
    int count = r.integer("count", 1, static_cast<int>(kMaxObstacles), 1);
    Scatterer rng(static_cast<std::uint64_t>(r.integer("seed", 0, 1 << 30, 1)));
    Vec3 lo = readPlace(r, "areaMin", layout.ground), hi = readPlace(r, "areaMax", layout.ground);
    Vec3 smin = readSize(r, "sizeMin"), smax = readSize(r, "sizeMax");
    float clearance = r.number("clearance", 0, 50, 2);
    // Equal corners are allowed and pin that coordinate to one value. The y of both corners is
    // ignored.
    if (r.ok() && !(lo.x <= hi.x && lo.z <= hi.z))
        r.fail("areaMax", "must not lie below areaMin in x or z");
    if (r.ok() && !(smin.x <= smax.x && smin.y <= smax.y && smin.z <= smax.z))
        r.fail("sizeMax", "must not be smaller than sizeMin in any extent");
    // Counts fixed obstacles and those of earlier scatter entries. With 4990 present, a count of
    // 20 would make 5010 and is refused, even if fewer would have found room.
    if (r.ok() && layout.obstacles.size() + static_cast<std::size_t>(count) > kMaxObstacles)
        r.fail("count", fmt::format("would make more than {} obstacles", kMaxObstacles));
    // Nothing is placed from bad input: the kind is needed below, and the ranges for the random
    // draws must be in order.
    if (!r.ok() || !k) return;
    std::vector<Vec3> keepClear;
    for (auto& h : layout.hidingPoints) keepClear.push_back(h.position);
    keepClear.push_back(layout.playerSpawn.position);
    keepClear.push_back(layout.opponentSpawn.position);
    for (auto& e : layout.enemySpawns) keepClear.push_back(e.position);
    int placed = 0;
    // Thirty tries per obstacle bound the work: a count of 10 stops after 300 attempts. A crowded
    // area therefore ends with fewer obstacles than asked for, without an error.
    for (int attempt = 0; attempt < count * 30 && placed < count; ++attempt) {
        // Braced lists are evaluated left to right, so the draws always come as x, z, yaw, then
        // the three extents. Reordering them, or skipping a draw, changes every scattered scene. A
        // rejected candidate still uses up its six numbers.
        Obstacle o{*k,
                   {rng.uniform(lo.x, hi.x), 0, rng.uniform(lo.z, hi.z)},
                   rng.uniform(0, 360),
                   {rng.uniform(smin.x, smax.x), rng.uniform(smin.y, smax.y),
                    rng.uniform(smin.z, smax.z)}};
        float radius = footprint(o);
        bool blocked = insideWater(layout, o.position, radius + 1);
        // Keeps the whole footprint at least 2 m inside the shore. On an island of radius 80, an
        // obstacle of radius 3 may stand up to 75 from the origin.
        if (layout.ground.island > 0)
            blocked = blocked ||
                      std::hypot(o.position.x, o.position.z) > layout.ground.island - radius - 2;
        for (Vec3 p : keepClear)
            blocked =
                blocked || std::hypot(p.x - o.position.x, p.z - o.position.z) < clearance + radius;
        // Leaves a gap of 1.5 m between footprints: radii 0.5 and 2.5 need centres at least 4.5
        // apart. Only horizontal distance counts.
        for (const Obstacle& other : layout.obstacles)
            blocked = blocked ||
                      std::hypot(other.position.x - o.position.x, other.position.z - o.position.z) <
                          footprint(other) + radius + 1.5f;
        if (blocked) continue;
        layout.obstacles.push_back(o);
        ++placed;
    }
}

}  // namespace

Obstacle readObstacle(const JsonReader& r, const Ground& ground) {
    Obstacle o{};
    // Rock only fills the field after readKind has found no kind; by then the reader has failed.
    o.kind = readKind(r).value_or(Obstacle::Kind::Rock);
    o.position = readPlace(r, "position", ground);
    o.yaw = r.number("yaw", -360, 360, 0);
    o.size = readSize(r, "size");
    return o;
}

const char* obstacleKindName(Obstacle::Kind kind) {
    for (auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

float SceneLayout::groundHeight(float x, float z) const {
    const Ground& g = ground;
    // The floor of 1 on the wavelength prevents a division by zero for a Ground that did not come
    // through the loader's range check.
    float k = 2 * kPi / std::max(1.0f, g.wavelength);
    // The seed only shifts the two waves. Seed 1 gives phases 0.37 and 0.53, and since both
    // remainders repeat together after 97 * 89 steps, seeds 8633 apart give the same hills.
    float p1 = static_cast<float>(g.seed % 97) * 0.37f,
          p2 = static_cast<float>(g.seed % 89) * 0.53f;
    // The weights 0.6 and 0.4 add up to 1, so the height stays within plus or minus undulation.
    float hills = g.undulation * (0.6f * std::sin(k * x + p1) * std::cos(k * z + p2) +
                                  0.4f * std::sin(0.7f * k * (x + z) + p2));
    if (g.island <= 0) return hills;
    // The land slopes into a shallow sea floor past the shore.
    float r = std::hypot(x, z);
    // Falls from 1 to 0 over the last 12 m of land. With island 80 it is 1 at r = 68, 0.5 at 74
    // and 0 from 80 on, where the height settles at -0.6.
    float shore = std::clamp((g.island - r) / 12.0f, 0.0f, 1.0f);
    return hills * shore + (1 - shore) * -0.6f;
}

namespace {
// Metres of sea an island keeps between its shore and the ground's edge.
constexpr float kIslandShoreRoom = 20;
}  // namespace

float SceneLayout::reefRadius() const {
    return (ground.island + std::min(ground.width, ground.depth) / 2) / 2;
}

std::optional<SceneLayout> loadSceneLayout(const std::string& file, std::string& error) {
    auto doc = JsonReader::parseFile(file, error);
    if (!doc) return std::nullopt;
    JsonReader r(*doc, file);
    SceneLayout layout;
    layout.file = file;
    layout.name = r.string("name");
    if (r.ok() && layout.name != "Scene01" && layout.name != "Scene02")
        r.fail("name", "expected \"Scene01\" or \"Scene02\", not \"" +
                           log::excerpt(layout.name, 40) + "\"");
    layout.environment = r.string("environment");
    if (r.ok() && layout.environment != "jungle" && layout.environment != "island")
        r.fail("environment", "expected \"jungle\" or \"island\"");

    JsonReader g = r.child("ground");
    layout.ground.width = g.number("width", 50, 1000);
    layout.ground.depth = g.number("depth", 50, 1000);
    layout.ground.undulation = g.number("undulation", 0, 5, 0);
    layout.ground.wavelength = g.number("wavelength", 5, 500, 40);
    layout.ground.seed = static_cast<std::uint32_t>(g.integer("seed", 0, 1 << 30, 1));
    layout.ground.island = g.number("island", 0, 500, 0);
    // The reef around an island stands between the shore and the edge, with room for both.
    if (g.ok() && layout.ground.island > 0 &&
        layout.ground.island >
            std::min(layout.ground.width, layout.ground.depth) / 2 - kIslandShoreRoom)
        g.fail("island", fmt::format("leaves no room for the sea before the edge (at most {:g})",
                                     std::min(layout.ground.width, layout.ground.depth) / 2 -
                                         kIslandShoreRoom));

    JsonReader s = r.child("settings");
    SceneSettings& st = layout.settings;
    // A clock of 0 would end the phase in the first frame.
    st.hideTimer = s.number("hideTimer", 1, 3600);
    st.seekTimer = s.number("seekTimer", 1, 3600);
    st.xClampAngle = s.number("xClampAngle", 1, 89);
    st.wallOffsetDistance = s.number("wallOffsetDistance", 0, 5);
    st.breatheAmplitude = s.number("breatheAmplitude", 0.001f, 1);
    st.breathePeriod = s.number("breathePeriod", 0.001f, 100);
    st.followDistance = s.number("followDistance", 0, 100, st.followDistance);
    st.followHeight = s.number("followHeight", 0, 100, st.followHeight);
    st.followHeightDamping = s.number("followHeightDamping", 0, 100, st.followHeightDamping);
    st.followRotationDamping = s.number("followRotationDamping", 0, 100, st.followRotationDamping);

    JsonReader spawns = r.child("spawns");
    const Ground& ground = layout.ground;
    layout.playerSpawn = readPose(spawns.child("player"), ground);
    layout.opponentSpawn = readPose(spawns.child("opponent"), ground);
    JsonReader enemies = spawns.child("enemies");
    for (std::size_t i = 0, n = enemies.size(); i < n && r.ok(); ++i)
        layout.enemySpawns.push_back(readPose(enemies.item(i), ground));
    if (r.ok() && layout.enemySpawns.size() < 3) enemies.fail("", "at least 3 enemy spawn points");

    JsonReader points = r.child("hidingPoints");
    for (std::size_t i = 0, n = points.size(); i < n && r.ok(); ++i) {
        JsonReader p = points.item(i);
        HidingPoint h{readPlace(p, "position", ground), std::nullopt};
        if (p.has("spot")) h.spotSize = readSize(p, "spot");
        if (p.ok() && i < kProperHidingPlaces && !h.spotSize)
            p.fail("spot", "missing: entries 0 to 13 are hiding places and need a volume");
        layout.hidingPoints.push_back(h);
    }
    if (r.ok() && layout.hidingPoints.size() < kMinHidingPoints)
        points.fail("", "has " + std::to_string(layout.hidingPoints.size()) +
                            " entries, at least 49 are needed");

    if (r.has("water")) {
        JsonReader water = r.child("water");
        for (std::size_t i = 0, n = water.size(); i < n && r.ok(); ++i) {
            JsonReader w = water.item(i);
            layout.water.push_back(
                {w.vec3("center"), readSize(w, "size"), w.number("yaw", -360, 360, 0)});
        }
    }
    JsonReader obstacles = r.child("obstacles");
    if (const std::size_t n = obstacles.size(); n > kMaxObstacles)
        obstacles.fail("", fmt::format("has {} entries, at most {}", n, kMaxObstacles));
    for (std::size_t i = 0, n = obstacles.size(); i < n && r.ok(); ++i)
        layout.obstacles.push_back(readObstacle(obstacles.item(i), ground));
    if (r.has("scatter")) {
        JsonReader sc = r.child("scatter");
        if (const std::size_t n = sc.size(); n > kMaxScatterEntries)
            sc.fail("", fmt::format("has {} entries, at most {}", n, kMaxScatterEntries));
        for (std::size_t i = 0, n = sc.size(); i < n && r.ok(); ++i) scatter(sc.item(i), layout);
    }
    if (!r.ok()) {
        error = r.error();
        return std::nullopt;
    }
    // Heights in the file are above the ground at that spot.
    auto onGround = [&](Vec3& p) { p.y += layout.groundHeight(p.x, p.z); };
    for (auto& o : layout.obstacles) onGround(o.position);
    for (auto& w : layout.water) onGround(w.center);
    for (auto& h : layout.hidingPoints) onGround(h.position);
    onGround(layout.playerSpawn.position);
    onGround(layout.opponentSpawn.position);
    for (auto& e : layout.enemySpawns) onGround(e.position);
    return layout;
}

}  // namespace hs
