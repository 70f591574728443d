#include "app/describe_scene.hpp"

#include "app/runtime.hpp"
#include "platform/physics/colliders.hpp"
#include "scenes/gameplay_scene.hpp"
#include "scenes/gameplay_world.hpp"
#include "scenes/scene_catalog.hpp"

namespace hs {

nlohmann::json describeScene(GameRuntime& runtime, const std::string& name) {
    Engine& engine = runtime.engine();
    engine.openScene(engine.sceneIndex(name));
    auto nav = Navigation::current()->navMesh();
    std::string error;
    // The scene has been built; read its layout again for the counts that are data.
    auto layout = loadSceneLayout(gameplayLayoutFile(name), error);
    if (!layout) throw SceneDataError(error);

    int proper = 0, reachable = 0, onMesh = 0;
    for (std::size_t i = 0; i < layout->hidingPoints.size(); ++i) {
        Vec3 p = layout->hidingPoints[i].position;
        auto near = nav->samplePosition(p, kOnMeshTolerance + 2);
        if (near && std::hypot(near->x - p.x, near->z - p.z) <= kOnMeshTolerance) ++onMesh;
        if (i >= kProperHidingPlaces) continue;
        ++proper;
        if (nav->isReachable(layout->playerSpawn.position, p, kOnMeshTolerance) &&
            nav->isReachable(layout->opponentSpawn.position, p, kOnMeshTolerance))
            ++reachable;
    }
    int colliders = 0;
    for (auto& o : engine.activeScene().objects())
        colliders += static_cast<int>(o->getComponents<Collider>().size());
    return {{"scene", name},
            {"hiding_points", layout->hidingPoints.size()},
            {"proper_hiding_places", proper},
            {"proper_hiding_places_reachable", reachable},
            {"hiding_points_on_navmesh", onMesh},
            {"ocean_volumes", findGameObjectsWithTag("Ocean").size()},
            {"enemy_spawn_points", layout->enemySpawns.size()},
            {"navmesh_polygons", nav->polygonCount()},
            {"navmesh_build_ms", nav->buildMilliseconds()},
            {"colliders", colliders}};
}

}  // namespace hs
