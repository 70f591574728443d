/*
 * Turns a layout file into a world ready to build, or into a message saying what is wrong with it.
 * The layout is loaded first, the mesh is made from its geometry, and the layout's points are then
 * tested against that mesh. The first failure ends the work.
 */
#include "scenes/gameplay_world.hpp"

#include "scenes/world_navigation.hpp"

namespace hs {

namespace {

bool onMesh(const NavMesh& mesh, Vec3 p) {
    // The search reaches 3 units, but only the horizontal offset is judged, so a point may float
    // above the ground. One 2 up and 0.5 aside passes; one 1.2 aside fails.
    auto near = mesh.samplePosition(p, kOnMeshTolerance + 2);
    return near && std::hypot(near->x - p.x, near->z - p.z) <= kOnMeshTolerance;
}

std::string check(const SceneLayout& layout, const NavMesh& mesh) {
    const std::string file = layout.file + ": ";
    struct Spawn {
        const char* field;
        Vec3 at;
    };
    // Hiding points must be reachable from both of these; the enemy spawns are only tested for
    // lying on the mesh.
    const Spawn spawns[] = {{"spawns.player.position", layout.playerSpawn.position},
                            {"spawns.opponent.position", layout.opponentSpawn.position}};
    for (const Spawn& s : spawns)
        if (!onMesh(mesh, s.at)) return file + s.field + ": not on walkable ground";
    for (std::size_t i = 0; i < layout.enemySpawns.size(); ++i)
        if (!onMesh(mesh, layout.enemySpawns[i].position))
            return file + "spawns.enemies[" + std::to_string(i) +
                   "].position: not on walkable ground";
    for (std::size_t i = 0; i < layout.hidingPoints.size(); ++i) {
        const std::string field = "hidingPoints[" + std::to_string(i) + "].position";
        Vec3 p = layout.hidingPoints[i].position;
        if (!onMesh(mesh, p)) return file + field + ": off the navigation mesh";
        // The message drops the last part of the field name: "spawns.player.position" is reported
        // as "spawns.player".
        for (const Spawn& s : spawns)
            if (!mesh.isReachable(s.at, p, kOnMeshTolerance))
                return file + field + ": cannot be reached from " +
                       std::string(s.field).substr(0, std::string(s.field).rfind('.'));
    }
    return "";
}

}  // namespace

std::optional<GameplayWorld> prepareGameplayWorld(const std::string& layoutFile,
                                                  const std::filesystem::path& navCacheDir,
                                                  std::string& error) {
    auto layout = loadSceneLayout(layoutFile, error);
    if (!layout) return std::nullopt;
    NavGeometry geometry = navGeometryOf(*layout);
    std::string why;
    auto mesh = navCacheDir.empty()
                    ? NavMesh::build(geometry, NavBuildSettings{}, why)
                    : NavMesh::buildCached(geometry, NavBuildSettings{}, navCacheDir, why);
    if (!mesh) {
        error = layoutFile + ": navigation mesh: " + why;
        return std::nullopt;
    }
    // Must come before the layout is moved into the result below.
    if (std::string problem = check(*layout, *mesh); !problem.empty()) {
        error = problem;
        return std::nullopt;
    }
    return GameplayWorld{std::make_shared<const SceneLayout>(std::move(*layout)), mesh};
}

}  // namespace hs
