#include "match/hidden_mark.hpp"

#include <cmath>

#include "characters/camera_movement.hpp"
#include "match/game_manager.hpp"
#include "platform/physics/colliders.hpp"

namespace hs {

namespace {
bool inside(const BoxCollider& box, Vec3 point) {
    const Transform& t = box.transform();
    const Vec3 local = t.rotation().inverse() * (point - t.position()) - box.center;
    const Vec3 half = box.size * 0.5f;
    // A little room below: the character's feet stand on the volume's floor.
    return std::fabs(local.x) <= half.x && std::fabs(local.z) <= half.z &&
           local.y >= -half.y - 0.2f && local.y <= half.y;
}
}  // namespace

const ScreenFields& HiddenMark::screenFields() {
    static const ScreenFields fields = [] {
        ScreenFields f;
        f("mark", &HiddenMark::mark);
        return f;
    }();
    return fields;
}

void HiddenMark::start() {
    for (GameObject* spot : findGameObjectsWithTag("HidingSpot"))
        if (auto* box = spot->getComponent<BoxCollider>()) spots_.push_back(box);
}

void HiddenMark::update() {
    bool hidden = false;
    const GameManager* m = GameManager::Instance.get();
    // Once the match is decided the mark has said what it had to.
    if (m && m->thisGameMode == GameManager::gameMode::hide && !m->gameOver && !m->levelComplete &&
        m->cameraScript && m->cameraScript->targetObject) {
        const Vec3 at = m->cameraScript->targetObject->transform().position();
        for (const Ref<BoxCollider>& spot : spots_)
            if (spot && inside(*spot, at)) hidden = true;
    }
    if (mark && mark->activeSelf() != hidden) mark->setActive(hidden);
}

}  // namespace hs
