#include "match/catch_burst.hpp"

#include <limits>

#include "characters/character_name.hpp"
#include "match/character_highlight.hpp"
#include "match/game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/render/renderers.hpp"
#include "platform/ui/label.hpp"

namespace hs {

namespace {

// The character that made the catch: the one nearest the caught character, which it has
// just been touching (online the seeker is another player's copy, so this holds there too).
GameObject* finderOf(const GameObject& caught) {
    GameObject* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    const Vec3 at = caught.transform().position();
    for (const char* tag : {"Player", "NPC"})
        for (GameObject* o : findGameObjectsWithTag(tag)) {
            if (o == &caught || !o->activeInHierarchy() || !o->getComponent<CharacterName>())
                continue;
            const float d = distance(o->transform().position(), at);
            if (d < bestDistance) best = o, bestDistance = d;
        }
    return best;
}

}  // namespace

const ScreenFields& CatchBurst::screenFields() {
    static const ScreenFields fields = [] {
        ScreenFields f;
        f("foundBy", &CatchBurst::foundBy);
        return f;
    }();
    return fields;
}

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
    GameObject* finder = hiding ? finderOf(*caught) : GameManager::player.get();
    if (highlight) highlight->flash({caught, finder}, seconds);
    if (hiding && foundBy && finder)
        foundBy->text = "Found by " + finder->getComponent<CharacterName>()->displayName;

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
