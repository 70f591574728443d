/*
 * Builds one gameplay scene, then counts its hiding points, spawns, colliders and water volumes
 * and returns the figures as one JSON object. The scene has to be opened first, because the
 * navigation mesh and the named objects looked up afterwards are those of the open scene.
 */
#include "app/describe_scene.hpp"

#include "app/runtime.hpp"
#include "platform/physics/colliders.hpp"
#include "scenes/gameplay_world.hpp"
#include "scenes/scene_layout.hpp"

namespace hs {

namespace {
Vec3 positionOf(const char* name) {
    GameObject* o = find(name);
    return o ? o->transform().position() : Vec3{};
}
}  // namespace

// Describes the scene as built: the hiding points are the children of "HidingPoints" in
// layout order, the spawns the scene's spawn-point objects.
nlohmann::json describeScene(GameRuntime& runtime, const std::string& name) {
    Engine& engine = runtime.engine();
    engine.openScene(engine.sceneIndex(name));
    const NavMesh& nav = *Navigation::current()->navMesh();
    const Vec3 player = positionOf("PlayerSpawnPoint"), opponent = positionOf("NPCSpawnPoint");

    int points = 0, proper = 0, reachable = 0, onMesh = 0, enemySpawns = 0, colliders = 0;
    if (GameObject* holder = find("HidingPoints"))
        for (Transform* point : holder->transform().children()) {
            const Vec3 p = point->position();
            // The search reaches 2 further than the tolerance, but the test below measures only
            // horizontal distance, so a difference in height alone does not rule a point out once
            // a sample is found.
            auto near = nav.samplePosition(p, kOnMeshTolerance + 2);
            if (near && std::hypot(near->x - p.x, near->z - p.z) <= kOnMeshTolerance) ++onMesh;
            // Points past the first kProperHidingPlaces still count in the total and the on-mesh
            // figure, but skip the reachability test.
            if (points++ >= kProperHidingPlaces) continue;
            ++proper;
            if (nav.isReachable(player, p, kOnMeshTolerance) &&
                nav.isReachable(opponent, p, kOnMeshTolerance))
                ++reachable;
        }
    for (auto& o : engine.activeScene().objects()) {
        colliders += static_cast<int>(o->getComponents<Collider>().size());
        if (o->name.rfind("EnemySpawnPoint", 0) == 0) ++enemySpawns;
    }
    return {{"scene", name},
            {"hiding_points", points},
            {"proper_hiding_places", proper},
            {"proper_hiding_places_reachable", reachable},
            {"hiding_points_on_navmesh", onMesh},
            {"ocean_volumes", findGameObjectsWithTag("Ocean").size()},
            {"enemy_spawn_points", enemySpawns},
            {"navmesh_polygons", nav.polygonCount()},
            {"navmesh_build_ms", nav.buildMilliseconds()},
            {"colliders", colliders}};
}

}  // namespace hs
