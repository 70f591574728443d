#include "scenes/scene_catalog.hpp"
#include "scenes/social_screens.hpp"

#include "frontend/scene_loader.hpp"
#include "scenes/menu_scene.hpp"

#include "characters/character_behaviours.hpp"
#include "characters/character_catalog.hpp"
#include "characters/layers.hpp"
#include "platform/log.hpp"
#include "platform/physics/physics_world.hpp"
#include "scenes/assets.hpp"
#include "scenes/character_templates.hpp"
#include "scenes/gameplay_scene.hpp"
#include "scenes/match_scene.hpp"
#include "scenes/scene_data_error.hpp"
#include "scenes/screen_overlays.hpp"
#include "scenes/sprite_sheet.hpp"

namespace hs {
namespace {

struct GameplayEntry {
    int index;
    const char* name;
    const char* layout;
};
constexpr const char* kMenuSceneName = "Menu";
constexpr GameplayEntry kGameplayScenes[] = {{1, "Scene01", "scenes/scene01.json"},
                                             {2, "Scene02", "scenes/scene02.json"}};

}  // namespace

bool isSceneName(std::string_view name) {
    if (name == kMenuSceneName) return true;
    for (auto& s : kGameplayScenes)
        if (name == s.name) return true;
    return false;
}

// The menu has no layout file, so its name gives an empty string just as an unknown name does.
std::string gameplayLayoutFile(std::string_view sceneName) {
    for (auto& s : kGameplayScenes)
        if (sceneName == s.name) return assetPath(s.layout);
    return "";
}

bool registerGameContent(Engine& engine, const ContentSettings& settings, std::string& error) {
    auto catalog = loadCharacterCatalog(assetPath("characters/characters.json"), error);
    if (!catalog) return false;
    try {
        installScreenOverlays();  // the engine's dialogs, ad and toast
    } catch (const SceneDataError& e) {
        error = e.what();
        return false;
    }
    registerCharacterTemplates(engine,
                               std::make_shared<const CharacterCatalog>(std::move(*catalog)),
                               CharacterBehaviours{addPlayerBehaviours, addOpponentBehaviours});
    for (const std::string& warning : registerGameSprites()) log::error(warning);
    // Characters wade through foliage; the camera ignores it by its own mask.
    Physics::ignoreLayerCollision(kCharacterLayer, kFoliageLayer);

    engine.addScene(kMenuScene, kMenuSceneName, [] { return std::make_unique<MenuScene>(); });
    registerFrontEndTemplates(engine);
    registerSocialTemplates(engine);
    for (const GameplayEntry& s : kGameplayScenes) {
        std::string file = assetPath(s.layout);
        auto cache = settings.navCacheDir;
        engine.addScene(s.index, s.name, [file, cache] {
            return std::make_unique<GameplayScene>(file, cache, buildMatch);
        });
    }
    return true;
}

}  // namespace hs
