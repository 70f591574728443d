#include "match/catch_burst.hpp"

#include <limits>

#include "characters/character_name.hpp"
#include "match/character_highlight.hpp"
#include "match/game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/render/renderers.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"

namespace hs {

GameObject* nearestOtherCharacter(const GameObject& caught) {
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

namespace {
bool shown(const FadePanel* panel) {
    return panel && panel->opacity() > 0;
}
}  // namespace

const ScreenFields& CatchBurst::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("foundBy", &CatchBurst::foundBy);
        f("foundPanel", &CatchBurst::foundPanel);
        f("foundText", &CatchBurst::foundText);
    });
    return fields;
}

void CatchBurst::update() {
    if (burst_ && Time::unscaledTime() >= endsAt_) destroy(*burst_);
    GameManager* m = GameManager::Instance.get();
    if (!m) return;
    // One message at a time: the catch's banner gives way to the end panel.
    if (shown(m->failedPanel) || shown(m->completePanel)) {
        if (shown(m->enemyBooPanel)) m->enemyBooPanel->playReverse();
        if (shown(foundPanel)) foundPanel->playReverse();
    }
    if (fired_) return;
    // A hider loses by being caught; a seeker wins by the boo.
    const bool hiding = m->thisGameMode == GameManager::gameMode::hide;
    if (!(hiding ? m->gameOver : m->levelComplete)) return;
    fired_ = true;
    GameObject* caught = (hiding ? GameManager::player : GameManager::npc_agent).get();
    if (!caught) return;
    GameObject* finder = hiding ? nearestOtherCharacter(*caught) : GameManager::player.get();
    if (highlight) highlight->flash({caught, finder}, seconds);
    // The other side's name: who found the hider, or whom the seeker found.
    GameObject* other = hiding ? finder : caught;
    const CharacterName* name = other ? other->getComponent<CharacterName>() : nullptr;
    if (hiding && foundBy && name) foundBy->text = "Found by " + name->displayName;
    // The seeker is told whom it found before the win panel comes.
    if (!hiding && foundText && name) {
        foundText->text = "You found " + name->displayName + "!";
        if (foundPanel) foundPanel->playForward();
    }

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
