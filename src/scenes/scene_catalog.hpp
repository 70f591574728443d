#pragma once
// The build's scenes by index: 0 the menu, 1 "Scene01" (jungle), 2 "Scene02" (island), and
// the templates the scenes create copies of.
#include <filesystem>
#include <string>

#include "platform/engine.hpp"

namespace hs {

constexpr int kMenuScene = 0;

struct ContentSettings {
    std::filesystem::path navCacheDir;  // empty: build navigation meshes every time
};

// Reads the character catalog and registers every scene and template with the engine.
// Returns false with `error` naming the file and field when game data is unusable.
bool registerGameContent(Engine& engine, const ContentSettings& settings, std::string& error);

// Whether a scene of the build has this name ("Menu", "Scene01", "Scene02").
bool isSceneName(std::string_view name);

// The layout file of a gameplay scene by name ("Scene01"), or empty.
std::string gameplayLayoutFile(std::string_view sceneName);

}  // namespace hs
