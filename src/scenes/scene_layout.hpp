#pragma once
// A gameplay scene as data: ground, water, obstacles, hiding points, spawn points and the
// scene settings. Read from assets/scenes/*.json (format in assets/scenes/README.md) and
// checked completely before anything is built, so a bad file never half-builds a scene.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.hpp"

namespace hs {

class JsonReader;

constexpr int kMinHidingPoints = 49;
constexpr int kProperHidingPlaces = 14;

struct Pose {
    Vec3 position;
    float yaw = 0;  // degrees about the vertical axis
};

struct Obstacle {
    enum class Kind { Tree, Palm, Rock, Hut, Fence, Bush, Log };
    Kind kind;
    Vec3 position;  // on the ground, centre of the footprint
    float yaw = 0;
    // tree, palm: trunk radius, height, crown radius; rock, bush: extents; hut: width,
    // wall height, depth; fence: length, height, thickness; log: length, radius, unused.
    Vec3 size;
};

struct WaterVolume {  // an "Ocean" trigger box, also drawn as water
    Vec3 center;
    Vec3 size;
    float yaw = 0;
};

struct HidingPoint {
    Vec3 position;
    std::optional<Vec3> spotSize;  // proper hiding places have a "HidingSpot" volume
};

struct Ground {
    float width = 200, depth = 200;  // metres, centred on the origin
    float undulation = 0;            // height amplitude of the gentle hills, metres
    float wavelength = 40;           // metres between hilltops
    std::uint32_t seed = 1;
    float island = 0;  // radius of an island's land; 0: land everywhere
};

struct SceneSettings {
    float hideTimer = 0, seekTimer = 0;
    float xClampAngle = 0, wallOffsetDistance = 0;
    float breatheAmplitude = 0, breathePeriod = 0;
    float followDistance = 10, followHeight = 5, followHeightDamping = 2, followRotationDamping = 3;
};

struct SceneLayout {
    std::string file;
    std::string name;         // "Scene01"
    std::string environment;  // "jungle" or "island": the look
    Ground ground;
    std::vector<Obstacle> obstacles;  // scattered ones included
    std::vector<WaterVolume> water;
    std::vector<HidingPoint> hidingPoints;
    Pose playerSpawn, opponentSpawn;
    std::vector<Pose> enemySpawns;
    SceneSettings settings;

    // Ground height at (x, z).
    float groundHeight(float x, float z) const;
    // Where an island's reef stands: halfway from the shore to the ground's nearest edge.
    float reefRadius() const;
};

// Reads and checks a layout; nullopt with `error` = "FILE: FIELD: PROBLEM" on failure.
std::optional<SceneLayout> loadSceneLayout(const std::string& file, std::string& error);

const char* obstacleKindName(Obstacle::Kind kind);
// One obstacle entry ({"kind", "position", "yaw", "size"}) on `ground`'s area.
Obstacle readObstacle(const JsonReader& r, const Ground& ground);

}  // namespace hs
