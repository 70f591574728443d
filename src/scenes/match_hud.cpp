#include "scenes/match_hud.hpp"

#include "match/catch_burst.hpp"
#include "match/character_highlight.hpp"
#include "match/game_manager.hpp"
#include "scenes/assets.hpp"
#include "scenes/screen_layout.hpp"

namespace hs {

GameObject& buildMatchHud(Scene& scene, GameManager& m) {
    const ScreenLayout layout = ScreenLayout::load(assetPath("screens/hud.json"), {&m});
    const ScreenLayout::Built built = layout.build(scene);
    GameObject& hud = built.at("MatchHud");
    // The sit button's face shows the action it will perform.
    m.sitSprite = "sit";
    m.standSprite = "stand";
    hud.getComponent<CatchBurst>()->highlight = hud.getComponent<CharacterHighlight>();
    return hud;
}

}  // namespace hs
