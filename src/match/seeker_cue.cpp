#include "match/seeker_cue.hpp"

#include "frontend/edge_hint.hpp"
#include "match/game_manager.hpp"
#include "platform/engine.hpp"

namespace hs {

void SeekerCue::start() {
    if (!hint) hint = gameObject().getComponent<EdgeHint>();
}

void SeekerCue::update() {
    const GameManager* m = GameManager::Instance.get();
    if (!hint || !m || m->thisGameMode != GameManager::gameMode::seek) return;
    GameObject* hider = GameManager::npc_agent.get();
    // A seek lost on the clock: show where the hider was, and the way to it.
    if (m->gameOver && hider) {
        if (!revealed_ && beacon) {
            beacon->transform().setPosition(hider->transform().position());
            beacon->setActive(true);
        }
        revealed_ = true;
        hint->target = hider->transform().position();
        return;
    }
    const double now = Time::time();
    const bool near = GameManager::gameStart && hider && m->distance <= range;
    if (!near) {
        hint->target.reset();
        return;
    }
    if (now >= nextHint_ && hintUntil_ < now) {
        hintUntil_ = now + showFor;
        nextHint_ = hintUntil_ + restFor;
    }
    if (now < hintUntil_)
        hint->target = hider->transform().position();
    else
        hint->target.reset();
}

}  // namespace hs
