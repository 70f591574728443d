#pragma once
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace hs {

class GameRuntime;

// Builds the gameplay scene `name` in `runtime` and describes it: hiding points, reachability,
// water, spawns, the navigation mesh and the colliders. Throws SceneDataError on bad data.
nlohmann::json describeScene(GameRuntime& runtime, const std::string& name);

}  // namespace hs
