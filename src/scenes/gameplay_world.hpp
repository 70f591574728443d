#pragma once
// A gameplay world prepared for building: its layout, checked, and its navigation mesh,
// with every hiding point checked against the mesh. Preparing may run on a worker thread.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/navigation/nav_mesh.hpp"
#include "scenes/scene_layout.hpp"

namespace hs {

struct GameplayWorld {
    std::shared_ptr<const SceneLayout> layout;
    std::shared_ptr<NavMesh> navMesh;
};

// How close to the mesh a hiding point or spawn must be, and how close a path must end.
constexpr float kOnMeshTolerance = 1.0f;

// Reads `layoutFile`, builds (or loads from `navCacheDir`, when not empty) the navigation
// mesh and checks that every hiding point and spawn lies on it and that every hiding point
// can be reached from both spawn points. nullopt with "FILE: FIELD: PROBLEM" otherwise.
std::optional<GameplayWorld> prepareGameplayWorld(const std::string& layoutFile,
                                                  const std::filesystem::path& navCacheDir,
                                                  std::string& error);

}  // namespace hs
