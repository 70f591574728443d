#include "scenes/world_objects.hpp"

#include <fmt/format.h>

#include "characters/layers.hpp"
#include "platform/physics/colliders.hpp"
#include "platform/render/renderers.hpp"
#include "scenes/obstacle_parts.hpp"
#include "scenes/world_navigation.hpp"

namespace hs {

namespace {

constexpr float kWaterSurface = 0.3f;  // above the floor of the water
constexpr float kSeaTile = 8;          // metres
constexpr float kHorizon = 3000;       // metres from the centre: past the fog's end

struct Look {
    Color grassLow, grassHigh, sand, seaFloor, water;
    Color skyTop, horizon;
    float fogStart, fogEnd;
};

const Look& lookOf(const std::string& environment) {
    static const Look jungle{{0.20f, 0.36f, 0.12f, 1},
                             {0.30f, 0.46f, 0.16f, 1},
                             {0.45f, 0.38f, 0.22f, 1},
                             {0.30f, 0.27f, 0.18f, 1},
                             {0.16f, 0.36f, 0.30f, 0.8f},
                             {0.32f, 0.52f, 0.62f, 1},
                             {0.70f, 0.78f, 0.66f, 1},
                             40,
                             200};
    static const Look island{{0.42f, 0.62f, 0.24f, 1},
                             {0.52f, 0.70f, 0.30f, 1},
                             {0.93f, 0.85f, 0.62f, 1},
                             {0.80f, 0.74f, 0.55f, 1},
                             {0.10f, 0.50f, 0.72f, 0.75f},
                             {0.25f, 0.55f, 0.95f, 1},
                             {0.78f, 0.90f, 0.98f, 1},
                             90,
                             320};
    return environment == "island" ? island : jungle;
}

// The clamp matters: buildGround() passes factors below 0 and above 1 and relies on them to mean
// all of a or all of b. The result is opaque, whatever alpha a and b have.
Color mix(Color a, Color b, float t) {
    t = clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

Material plain(std::string name, Color c) {
    Material m;
    m.name = std::move(name);
    m.colors["base"] = c;
    return m;
}

GameObject& place(Scene& scene, std::string name, Vec3 position, Quat rotation = {},
                  GameObject* parent = nullptr) {
    GameObject& o = scene.create(std::move(name), parent);
    o.transform().setPositionAndRotation(position, rotation);
    return o;
}

void buildGround(Scene& scene, const SceneLayout& layout) {
    const Look& look = lookOf(layout.environment);
    TerrainGrid t = terrainOf(layout);
    auto mesh = std::make_shared<Mesh>();
    for (int iz = 0; iz <= t.cellsZ; ++iz)
        for (int ix = 0; ix <= t.cellsX; ++ix) {
            Vec3 p = t.corner(ix, iz);
            mesh->vertices.push_back(p);
            // Gentle variation: lighter on the hills, sand at the shore, sea floor beyond.
            float hill =
                layout.ground.undulation > 0 ? p.y / (2 * layout.ground.undulation) + 0.5f : 0.5f;
            float speckle = 0.08f * std::sin(p.x * 0.9f + p.z * 1.3f) * std::cos(p.z * 0.7f);
            Color c = mix(look.grassLow, look.grassHigh, hill + speckle);
            if (layout.ground.island > 0) {
                float r = std::hypot(p.x, p.z);
                c = mix(c, look.sand, (r - (layout.ground.island - 10)) / 6);
                c = mix(c, look.seaFloor, (r - layout.ground.island) / 10);
            }
            mesh->colors.push_back(c);
        }
    for (int iz = 0; iz < t.cellsZ; ++iz)
        for (int ix = 0; ix < t.cellsX; ++ix) {
            auto at = [&](int x, int z) {
                return static_cast<std::uint32_t>(z * (t.cellsX + 1) + x);
            };
            // Clockwise seen from above, so the ground faces up.
            mesh->indices.insert(mesh->indices.end(),
                                 {at(ix, iz), at(ix, iz + 1), at(ix + 1, iz), at(ix + 1, iz),
                                  at(ix, iz + 1), at(ix + 1, iz + 1)});
        }
    GameObject& ground = scene.create("Ground");
    auto& collider = ground.addComponent<MeshCollider>();
    collider.setMesh(mesh->vertices, mesh->indices);
    auto& renderer = ground.addComponent<MeshRenderer>();
    renderer.material = plain("Ground", look.grassLow);
    renderer.mesh = mesh;
}

void addCollider(GameObject& o, const ObstaclePart& p) {
    using S = ObstaclePart::Shape;
    // Each case has to set this, as it is used after the switch without a check; a new shape needs
    // a case of its own.
    Collider* c = nullptr;
    switch (p.shape) {
        case S::Box:
            c = &o.addComponent<BoxCollider>();
            static_cast<BoxCollider*>(c)->size = p.size;
            break;
        case S::Sphere:
            if (p.foliage) {
                auto& s = o.addComponent<SphereCollider>();
                // The smallest side sets the radius, so the sphere stays inside the drawn shape:
                // {3, 2, 4} gives 1.
                s.radius = 0.5f * std::min({p.size.x, p.size.y, p.size.z});
                c = &s;
            } else {  // a rock: the box inside the drawn ellipsoid
                auto& b = o.addComponent<BoxCollider>();
                // Full size here, half size in navGeometryOf(): 0.8 and 0.4 describe the same box
                // and must change together.
                b.size = p.size * 0.8f;
                c = &b;
            }
            break;
        case S::Cylinder:
            if (p.rotation == Quat::identity()) {
                auto& cap = o.addComponent<CapsuleCollider>();
                cap.radius = p.size.x / 2;
                // A capsule cannot be lower than it is wide: a cylinder 2 across and 1 high gets a
                // height of 2.
                cap.height = std::max(p.size.y, p.size.x);
                c = &cap;
            } else {
                auto& b = o.addComponent<BoxCollider>();
                b.size = p.size;
                c = &b;
            }
            break;
        case S::Cone: {  // a roof: its lower half
            // With size.y = 4 the box is 2 high and centred 1 below the part's centre, so it spans
            // -2 to 0. Roofs get a collider here although navigation leaves them out.
            auto& b = o.addComponent<BoxCollider>();
            b.size = {p.size.x, p.size.y * 0.5f, p.size.z};
            b.center = {0, -p.size.y * 0.25f, 0};
            c = &b;
            break;
        }
    }
    c->staticBody = true;
}

ShapeRenderer::Shape shapeOf(ObstaclePart::Shape s) {
    switch (s) {
        case ObstaclePart::Shape::Box:
            return ShapeRenderer::Shape::Box;
        case ObstaclePart::Shape::Cylinder:
            return ShapeRenderer::Shape::Cylinder;
        case ObstaclePart::Shape::Sphere:
            return ShapeRenderer::Shape::Sphere;
        case ObstaclePart::Shape::Cone:
            return ShapeRenderer::Shape::Cone;
    }
    return ShapeRenderer::Shape::Box;
}

GameObject& drawPart(Scene& scene, GameObject& parent, const ObstaclePart& p, int index) {
    GameObject& o = place(scene, fmt::format("Part{}", index), p.center, p.rotation, &parent);
    o.layer = p.foliage ? kFoliageLayer : kDefaultLayer;
    if (p.color.a > 0) {
        auto& r = o.addComponent<ShapeRenderer>();
        r.shape = shapeOf(p.shape);
        r.size = p.size;
        r.material = plain(p.foliage ? "Leaves" : "Solid", p.color);
    }
    return o;
}

void buildPart(Scene& scene, GameObject& parent, const ObstaclePart& p, int index) {
    addCollider(drawPart(scene, parent, p, index), p);
}

// Each obstacle as its kind's name, holding its parts.
template <typename Make>
void eachObstacle(Scene& scene, GameObject& group, const std::vector<Obstacle>& obstacles,
                  const std::string& environment, Make make) {
    std::string name;
    for (const Obstacle& o : obstacles) {
        name = obstacleKindName(o.kind);
        name[0] = static_cast<char>(std::toupper(name[0]));
        GameObject& holder = place(scene, name, o.position, Quat::euler(0, o.yaw, 0), &group);
        int i = 0;
        for (const ObstaclePart& p : partsOf(o, environment)) make(scene, holder, p, i++);
    }
}

void buildObstacles(Scene& scene, const SceneLayout& layout) {
    eachObstacle(scene, scene.create("Obstacles"), layout.obstacles, layout.environment, buildPart);
    GameObject& boundary = scene.create("Boundary");
    int i = 0;
    for (const ObstaclePart& p : boundaryWalls(layout)) buildPart(scene, boundary, p, i++);
}

// The surface of water over `o`'s footprint, drawn just above the wading depth.
void drawWater(GameObject& o, Vec3 size, Color color) {
    auto& r = o.addComponent<ShapeRenderer>();
    r.shape = ShapeRenderer::Shape::Water;
    r.size = {size.x, 0, size.z};
    r.offset = {0, kWaterSurface, 0};
    r.material = plain("Water", color);
}

void waterSurface(Scene& scene, const char* name, Vec3 center, Vec3 size, Color color,
                  GameObject& parent) {
    drawWater(place(scene, name, center, {}, &parent), size, color);
}

// An island's sea is one surface from the shore to the horizon: tiles that meet edge to edge
// (see-through water drawn twice where boxes overlap shows dark wedges), none over the land,
// whose hollows lie lower than the sea.
void buildSea(Scene& scene, const SceneLayout& layout, Color color) {
    GameObject& sea = scene.create("Sea");
    const float hw = layout.ground.width / 2, hd = layout.ground.depth / 2;
    const float level = layout.groundHeight(hw, hd);  // the sea floor
    const float shore = layout.ground.island - kSeaTile / 2;
    for (float x = -hw; x < hw; x += kSeaTile)
        for (float z = -hd; z < hd; z += kSeaTile) {
            const float cx = x + kSeaTile / 2, cz = z + kSeaTile / 2;
            if (std::hypot(cx, cz) < shore) continue;
            waterSurface(scene, "SeaTile", {cx, level, cz}, {kSeaTile, 0, kSeaTile}, color, sea);
        }
    // Beyond the ground, out to the horizon: four bands around it.
    const float far = kHorizon;
    waterSurface(scene, "SeaNorth", {0, level, (hd + far) / 2}, {2 * far, 0, far - hd}, color, sea);
    waterSurface(scene, "SeaSouth", {0, level, -(hd + far) / 2}, {2 * far, 0, far - hd}, color,
                 sea);
    waterSurface(scene, "SeaEast", {(hw + far) / 2, level, 0}, {far - hw, 0, 2 * hd}, color, sea);
    waterSurface(scene, "SeaWest", {-(hw + far) / 2, level, 0}, {far - hw, 0, 2 * hd}, color, sea);
}

void buildWater(Scene& scene, const SceneLayout& layout) {
    const Look& look = lookOf(layout.environment);
    const bool island = layout.ground.island > 0;
    for (const WaterVolume& w : layout.water) {
        GameObject& o = place(scene, "Ocean", w.center, Quat::euler(0, w.yaw, 0));
        o.tag = "Ocean";
        o.layer = kWaterLayer;
        auto& volume = o.addComponent<BoxCollider>();
        volume.size = w.size;
        volume.isTrigger = true;
        volume.staticBody = true;
        // The sea's volumes only slow a wader down: the sea surface is drawn once, below.
        if (island && std::hypot(w.center.x, w.center.z) > layout.ground.island) continue;
        drawWater(o, w.size, look.water);
    }
    if (island) buildSea(scene, layout, look.water);
}

void buildSky(Scene& scene, const SceneLayout& layout) {
    GameObject& sun = scene.create("Sun");
    sun.transform().setRotation(Quat::euler(50, layout.environment == "island" ? 30 : -40, 0));
    sun.addComponent<DirectionalLight>();
    buildSkyOf(scene, layout.environment);
}

}  // namespace

void buildSkyOf(Scene& scene, const std::string& environment) {
    const Look& look = lookOf(environment);
    auto& sky = scene.create("Sky").addComponent<SkyAndFog>();
    sky.skyTop = look.skyTop;
    sky.horizon = look.horizon;
    sky.fog = look.horizon;
    sky.fogStart = look.fogStart;
    sky.fogEnd = look.fogEnd;
}

void buildScenery(Scene& scene, const std::vector<Obstacle>& obstacles,
                  const std::string& environment) {
    eachObstacle(scene, scene.create("Scenery"), obstacles, environment, drawPart);
}

Color groundColorOf(const std::string& environment) {
    return lookOf(environment).grassHigh;
}

WorldObjects buildWorldObjects(Scene& scene, const SceneLayout& layout) {
    WorldObjects out;
    buildGround(scene, layout);
    buildObstacles(scene, layout);
    buildWater(scene, layout);
    buildSky(scene, layout);

    out.hidingPoints = &scene.create("HidingPoints");
    for (std::size_t i = 0; i < layout.hidingPoints.size(); ++i) {
        const HidingPoint& h = layout.hidingPoints[i];
        place(scene, fmt::format("HidingPoint{:02}", i), h.position, {}, out.hidingPoints);
        // A point without a spot size is only a mark. Spots reuse their point's number, so the
        // numbering of spots can have gaps.
        if (!h.spotSize) continue;
        // Created without a parent, because the children of hidingPoints are to be the points
        // alone, in layout order.
        GameObject& spot = place(scene, fmt::format("HidingSpot{:02}", i), h.position);
        spot.tag = "HidingSpot";
        auto& volume = spot.addComponent<BoxCollider>();
        volume.size = *h.spotSize;
        // Raised by half its height so that the volume stands on the point: 3 high, it spans 0 to
        // 3 above it.
        volume.center = {0, h.spotSize->y / 2, 0};
        volume.isTrigger = true;
        volume.staticBody = true;
    }
    auto pose = [&](const char* name, const Pose& p) {
        return &place(scene, name, p.position, Quat::euler(0, p.yaw, 0));
    };
    out.playerSpawn = pose("PlayerSpawnPoint", layout.playerSpawn);
    out.opponentSpawn = pose("NPCSpawnPoint", layout.opponentSpawn);
    // The formatted name is a temporary that lives until the call ends, which is enough because
    // place() makes its own string from it. These names count from 01, the hiding points from 00.
    for (std::size_t i = 0; i < layout.enemySpawns.size(); ++i)
        out.enemySpawns.push_back(
            pose(fmt::format("EnemySpawnPoint{:02}", i + 1).c_str(), layout.enemySpawns[i]));

    // The camera starts 6 behind the player's spawn and 2.5 above it, turned the same way. The yaw
    // is multiplied on the left of the 12 degree pitch, so the view tilts about its own sideways
    // axis and the horizon stays level.
    Quat facing = Quat::euler(0, layout.playerSpawn.yaw, 0);
    out.mainCamera =
        &place(scene, "Main Camera", layout.playerSpawn.position + facing * Vec3{0, 2.5f, -6},
               facing * Quat::euler(12, 0, 0));
    out.mainCamera->tag = "MainCamera";
    out.mainCamera->addComponent<Camera>();
    return out;
}

}  // namespace hs
