#include "match/catch_burst.hpp"

#include "match/game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

void CatchBurst::update() {
    if (burst_ && Time::unscaledTime() >= endsAt_) destroy(*burst_);
    const GameManager* m = GameManager::Instance.get();
    if (fired_ || !m) return;
    // A hider loses by being caught; a seeker wins by the boo.
    const bool hiding = m->thisGameMode == GameManager::gameMode::hide;
    if (!(hiding ? m->gameOver : m->levelComplete)) return;
    fired_ = true;
    GameObject* caught = (hiding ? GameManager::player : GameManager::npc_agent).get();
    if (!caught) return;
    GameObject& burst = gameObject().scene().create("CatchBurst");
    burst.transform().setPosition(caught->transform().position());
    auto& spray = burst.addComponent<ShapeRenderer>();
    spray.effect = ShapeRenderer::Effect::Spray;
    spray.size = {2.6f, 2.4f, 2.6f};
    spray.offset = {0, 1.2f, 0};
    spray.material.colors["base"] = {1, 0.82f, 0.2f, 0.9f};
    spray.effectSound = "stinger";
    burst_ = &burst;
    endsAt_ = Time::unscaledTime() + seconds;
}

}  // namespace hs
