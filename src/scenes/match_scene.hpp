#pragma once
// What a gameplay scene holds besides its world: the match controller with its interface,
// the computer opponent's director, the third-person camera and its target, and the
// splash toggles.
#include "scenes/gameplay_scene.hpp"

namespace hs {

void buildMatch(Scene& scene, const GameplayWorld& world, const WorldObjects& objects);

}  // namespace hs
