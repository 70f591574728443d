#include "characters/npc_agent.hpp"

#include "characters/npc_ai.hpp"
#include "match/game_manager.hpp"
#include "match/saved_keys.hpp"
#include "platform/animation/animator.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/saved_state.hpp"

namespace hs {

namespace {

bool playerSeeks() {
    return GameManager::_GameMode == GameManager::gameMode::seek;
}

}  // namespace

void NPC_Agent::start() {
    keys::BooCounter.set(0);
    thisAnimatior = gameObject().getComponent<Animator>();
    // Hiding: it sets off for its place at once. Seeking: it waits while the player hides.
    setAnim(playerSeeks() ? "walking" : "idle", true);
}

void NPC_Agent::update() {
    if (!playerSeeks() && GameManager::gameStart) setAnim("walking", true);
}

void NPC_Agent::onTriggerEnter(GameObject& other) {
    if (other.compareTag("HidingSpot")) {
        if (playerSeeks()) {
            // The first spot it reaches ends the hiding phase.
            setAnim("walking", false);
            setAnim("crouch", true);
            stopAgent();
            GameManager::gameStart = true;
            if (GameManager* match = GameManager::Instance.get())
                match->isPlayerControllable = true;
        } else {
            // Any spot it passes moves its patrol on.
            ++NPC_AI::counter;
        }
    }
    if (other.compareTag("Player") && !playerSeeks() && GameManager::gameStart) {
        if (GameManager* match = GameManager::Instance.get()) match->gameOver = true;
        stopAgent();
        setAnim("walking", false);
        setAnim("win", true);
    }
}

void NPC_Agent::setAnim(const char* parameter, bool value) {
    // Contacts can arrive before the body has started.
    if (!thisAnimatior) thisAnimatior = gameObject().getComponent<Animator>();
    if (thisAnimatior) thisAnimatior->setBool(parameter, value);
}

void NPC_Agent::stopAgent() {
    if (auto* navigation = gameObject().getComponent<NavMeshAgent>()) navigation->setEnabled(false);
}

}  // namespace hs
