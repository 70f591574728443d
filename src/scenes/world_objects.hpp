#pragma once
// Builds the objects of a gameplay world from its layout: ground, boundary, water, obstacles,
// hiding spots, hiding points, spawn points, sun, sky and the main camera. (The "CameraPoint"
// mark the camera follows is part of the player's character.)
#include <string>
#include <vector>

#include "platform/color.hpp"
#include "platform/scene.hpp"
#include "scenes/scene_layout.hpp"

namespace hs {

struct WorldObjects {
    GameObject* hidingPoints = nullptr;  // children "HidingPoint00" .. in layout order
    GameObject* playerSpawn = nullptr;
    GameObject* opponentSpawn = nullptr;
    std::vector<GameObject*> enemySpawns;
    GameObject* mainCamera = nullptr;
};

WorldObjects buildWorldObjects(Scene& scene, const SceneLayout& layout);

// Obstacles drawn only, nothing to walk into: the menu's view of a world.
void buildScenery(Scene& scene, const std::vector<Obstacle>& obstacles,
                  const std::string& environment);
// The sky and fog of an environment ("jungle", "island").
void buildSkyOf(Scene& scene, const std::string& environment);
Color groundColorOf(const std::string& environment);

}  // namespace hs
