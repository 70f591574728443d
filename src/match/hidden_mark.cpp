#include "match/hidden_mark.hpp"

#include "characters/camera_movement.hpp"
#include "characters/hiding_spot.hpp"
#include "match/game_manager.hpp"
#include "platform/physics/colliders.hpp"

namespace hs {

const ScreenFields& HiddenMark::screenFields() {
    static const ScreenFields fields =
        ScreenFields::declare([](ScreenFields& f) { f("mark", &HiddenMark::mark); });
    return fields;
}

void HiddenMark::start() {
    spots_ = findHidingSpots();
}

void HiddenMark::update() {
    bool hidden = false;
    const GameManager* m = GameManager::Instance.get();
    // Once the match is decided the mark has said what it had to.
    if (m && m->thisGameMode == GameManager::gameMode::hide && !m->gameOver && !m->levelComplete &&
        m->cameraScript && m->cameraScript->targetObject) {
        hidden = standsInsideAny(spots_, m->cameraScript->targetObject->transform().position());
    }
    if (mark && mark->activeSelf() != hidden) mark->setActive(hidden);
}

}  // namespace hs
