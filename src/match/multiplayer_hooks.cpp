// The match controller's remote-call handlers and the online counting rules: every client
// decides its own win or loss from the "MultiplayerGameEnd" calls it receives.
#include <fmt/format.h>

#include "characters/player_movement.hpp"
#include "match/game_manager.hpp"
#include "match/saved_keys.hpp"
#include "platform/engine.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/saved_state.hpp"
#include "platform/ui/label.hpp"

namespace hs {

namespace {
std::string hidersLeft(int n) {
    return fmt::format("Hiders Left: {0}", n);
}
}  // namespace

void GameManager::SpawnMultiplayer() {
    startSequence(WaitTime());
}

void GameManager::MultiplayerGameEnd() {
    // Calls that arrive once the end sequence has started leave the outcome as it is.
    if (decided_) return;
    PlayerMovement::Executed = false;
    if (MultiplayerClient::rpcSender() == roster.seeker()) {
        // The seeker's boo: a catch counted by the seeker, the end for the hider it caught.
        if (thisGameMode == gameMode::seek) {
            keys::BooCounter.add(1);
            levelComplete = true;
        } else {
            gameOver = true;
        }
        return;
    }
    // A hider's seek clock ran out, and with it the room's: the seeker loses whatever it
    // caught, and every hider not caught wins.
    clockOut_ = true;
    if (thisGameMode == gameMode::seek)
        gameOver = true;
    else
        levelComplete = true;
}

void GameManager::ShowPlayersLeft() {
    lowerHidersLeft();
}

void GameManager::caughtHider(int actor) {
    // A second boo on a hider already out changes nothing.
    if (!roster.markCaught(actor)) return;
    for (GameObject* o : findGameObjectsWithTag("NPC"))
        if (auto* id = o->getComponent<NetworkIdentity>(); id && id->ownerActor == actor)
            if (auto* movement = o->getComponent<PlayerMovement>()) movement->out = true;
    lowerHidersLeft();
}

void GameManager::lowerHidersLeft() {
    keys::Player_Left.set(keys::Player_Left.get() - 1);
    if (PlayerRemaining_text) PlayerRemaining_text->text = hidersLeft(keys::Player_Left.get());
}

Sequence GameManager::WaitTime() {
    co_await WaitForSeconds{1};
    player = findWithTag("Player");
    npc_agent = findWithTag("NPC");
    // Emptying the list first keeps a repeated SpawnMultiplayer() from listing the same agents
    // twice.
    All_Npc_Agents.clear();
    for (GameObject* o : findGameObjectsWithTag("NPC")) All_Npc_Agents.emplace_back(o);
    // Both clocks start afresh only now, after the one-second wait.
    hideTimer = onlineHideTime;
    seekTimer = onlineSeekTime;
}

Sequence GameManager::Find_PlayerLeft() {
    co_await WaitForSeconds{0.2f};
    if (online() && PlayerRemaining_text)
        PlayerRemaining_text->text = hidersLeft(keys::Player_Left.get());
}

}  // namespace hs
