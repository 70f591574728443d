#pragma once
// "Scene01" and "Scene02": a gameplay world built from its layout file. The layout and the
// navigation mesh are prepared (on the loader's worker thread in a background load), then
// the objects are built on the main thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/engine.hpp"
#include "scenes/gameplay_world.hpp"
#include "scenes/scene_data_error.hpp"
#include "scenes/world_objects.hpp"

namespace hs {

// What the match adds to a freshly built world (match controller, camera, director, ...).
using MatchBuilder = std::function<void(Scene&, const GameplayWorld&, const WorldObjects&)>;

class GameplayScene final : public SceneSource {
public:
    GameplayScene(std::string layoutFile, std::filesystem::path navCacheDir, MatchBuilder match)
        : layoutFile_(std::move(layoutFile)),
          navCacheDir_(std::move(navCacheDir)),
          match_(std::move(match)) {}

    // Throws SceneDataError when the layout is unusable.
    void prepare() override;
    void build(Scene& scene) override;

private:
    std::string layoutFile_;
    std::filesystem::path navCacheDir_;
    MatchBuilder match_;
    std::optional<GameplayWorld> world_;
};

}  // namespace hs
