#include "match/catch_burst.hpp"

#include <limits>

#include "characters/character_name.hpp"
#include "match/character_highlight.hpp"
#include "match/game_manager.hpp"
#include "online/connect_and_join_random.hpp"
#include "online/player_names.hpp"
#include "platform/engine.hpp"
#include "platform/network/multiplayer.hpp"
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
    // Online a catch that leaves hiders to find has its banner for a moment only.
    if (foundPanelHides_ > 0 && Time::unscaledTime() >= foundPanelHides_ && !m->decided()) {
        foundPanelHides_ = 0;
        if (shown(foundPanel)) foundPanel->playReverse();
    }
    if (ConnectAndJoinRandom::MultiplayerGame) return onlineCatches(*m);
    if (fired_) return;
    // A hider loses by being caught; a seeker wins by the boo.
    const bool hiding = m->thisGameMode == GameManager::gameMode::hide;
    if (!(hiding ? m->gameOver : m->levelComplete)) return;
    fired_ = true;
    GameObject* caught = (hiding ? GameManager::player : GameManager::npc_agent).get();
    if (!caught) return;
    GameObject* finder = hiding ? nearestOtherCharacter(*caught) : GameManager::player.get();
    // The other side's name: who found the hider, or whom the seeker found.
    GameObject* other = hiding ? finder : caught;
    const CharacterName* name = other ? other->getComponent<CharacterName>() : nullptr;
    announce(*caught, finder, hiding, name ? name->displayName : std::string());
}

void CatchBurst::onlineCatches(const GameManager& m) {
    // Online people are named, and a seeker is told of every catch, not only the last.
    if (m.thisGameMode == GameManager::gameMode::hide) {
        if (fired_ || !m.gameOver || !m.roster.seeker()) return;
        fired_ = true;
        if (GameObject* me = characterOf(MultiplayerClient::current().localActorNumber()))
            announce(*me, GameManager::player.get(), true, playerDisplayName(m.roster.seeker()));
        return;
    }
    if (m.roster.caughtCount() == catchesShown_) return;
    catchesShown_ = m.roster.caughtCount();
    if (GameObject* caught = characterOf(m.roster.lastCaught()))
        announce(*caught, GameManager::player.get(), false,
                 playerDisplayName(m.roster.lastCaught()));
}

GameObject* CatchBurst::characterOf(int actor) {
    for (GameObject* o : findGameObjectsWithTag("NPC"))
        if (auto* id = o->getComponent<NetworkIdentity>(); id && id->ownerActor == actor) return o;
    return nullptr;
}

void CatchBurst::announce(GameObject& caught, GameObject* finder, bool hiding,
                          const std::string& otherName) {
    if (highlight) highlight->flash({&caught, finder}, seconds);
    if (hiding && foundBy && !otherName.empty()) foundBy->text = "Found by " + otherName;
    // The seeker is told whom it found before the win panel comes.
    if (!hiding && foundText && !otherName.empty()) {
        foundText->text = "You found " + otherName + "!";
        if (foundPanel) foundPanel->playForward();
        foundPanelHides_ = Time::unscaledTime() + seconds;
    }
    if (burst_) destroy(*burst_);
    GameObject& burst = gameObject().scene().create("CatchBurst");
    burst.transform().setPosition(caught.transform().position());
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
