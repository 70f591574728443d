#include "scenes/match_hud.hpp"

#include "frontend/beacon.hpp"
#include "match/catch_burst.hpp"
#include "match/character_highlight.hpp"
#include "match/game_manager.hpp"
#include "match/seeker_cue.hpp"
#include "scenes/screen_files.hpp"

namespace hs {

GameObject& buildMatchHud(Scene& scene, GameManager& m) {
    const auto layout = screenLayout("hud.json");
    const ScreenLayout::Built built = layout->build(scene, {&m});
    GameObject& hud = built.at("MatchHud");
    // The sit button's face shows the action it will perform.
    m.sitSprite = "sit";
    m.standSprite = "stand";
    hud.getComponent<CatchBurst>()->highlight = hud.getComponent<CharacterHighlight>();
    // A lost seek shows where the hider was with a beacon in the world.
    if (Transform* hint = hud.transform().find("SeekerHint"))
        if (auto* cue = hint->gameObject().getComponent<SeekerCue>())
            cue->beacon = &buildBeacon(scene, "HiderBeacon");
    layout->logMiswired(built);
    return hud;
}

}  // namespace hs
