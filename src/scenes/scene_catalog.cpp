#include "scenes/scene_catalog.hpp"

#include "frontend/scene_loader.hpp"
#include "scenes/menu_scene.hpp"

namespace hs {
namespace {

// Scenes whose content has not been built yet load as an empty world.
class EmptyScene final : public SceneSource {
public:
    void build(Scene&) override {}
};

}  // namespace

void registerGameContent(Engine& engine) {
    engine.addScene(kMenuScene, "Menu", [] { return std::make_unique<MenuScene>(); });
    registerFrontEndTemplates(engine);
    engine.addScene(1, "Scene01", [] { return std::make_unique<EmptyScene>(); });
    engine.addScene(2, "Scene02", [] { return std::make_unique<EmptyScene>(); });
}

}  // namespace hs
