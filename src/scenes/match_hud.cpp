#include "scenes/match_hud.hpp"

#include "match/catch_burst.hpp"
#include "match/character_highlight.hpp"
#include "match/game_manager.hpp"
#include "scenes/screen_files.hpp"

namespace hs {

GameObject& buildMatchHud(Scene& scene, GameManager& m) {
    const ScreenLayout::Built built = screenLayout("hud.json")->build(scene, {&m});
    GameObject& hud = built.at("MatchHud");
    // The sit button's face shows the action it will perform.
    m.sitSprite = "sit";
    m.standSprite = "stand";
    hud.getComponent<CatchBurst>()->highlight = hud.getComponent<CharacterHighlight>();
    return hud;
}

}  // namespace hs
