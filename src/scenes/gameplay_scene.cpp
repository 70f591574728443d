/*
 * Loads and checks the world in prepare(), which must succeed before build() installs its mesh,
 * creates its objects and passes both to the match hook.
 */
#include "scenes/gameplay_scene.hpp"

#include "platform/navigation/navigation.hpp"

namespace hs {

void GameplayScene::prepare() {
    std::string error;
    world_ = prepareGameplayWorld(layoutFile_, navCacheDir_, error);
    if (!world_) throw SceneDataError(error);
}

void GameplayScene::build(Scene& scene) {
    if (Navigation* nav = Navigation::current()) nav->setNavMesh(world_->navMesh);
    WorldObjects objects = buildWorldObjects(scene, *world_->layout);
    if (match_) match_(scene, *world_, objects);
}

}  // namespace hs
