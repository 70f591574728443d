// The match controller's remote-call handlers and the online counting rules: every client
// decides its own win or loss from the "MultiplayerGameEnd" calls it receives.
#include <fmt/format.h>

#include "characters/player_movement.hpp"
#include "match/game_manager.hpp"
#include "match/saved_keys.hpp"
#include "platform/engine.hpp"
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

// The receiver's gameState picks the branch; hideRoleStep() sets it on a client whose seek clock
// ran out.
void GameManager::MultiplayerGameEnd() {
    if (gameState) {
        keys::BooCounter.add(1);
        PlayerMovement::Executed = false;
        // Only a request: decide() still compares BooCounter with the player count before it
        // starts the win.
        levelComplete = true;
    } else {
        PlayerMovement::Executed = false;
        gameOver = true;
    }
}

void GameManager::ShowPlayersLeft() {
    // The count lives in this client's own saved state, so each client that receives the call
    // lowers its own copy by one.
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
