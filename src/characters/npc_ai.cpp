#include "characters/npc_ai.hpp"

#include <algorithm>
#include <utility>

#include "match/game_manager.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/engine.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/random.hpp"

namespace hs {

namespace {

constexpr int kBodyChoices = 5;
constexpr int kHidingPlaces = 14;
constexpr int kPatrolLength = 49;

}  // namespace

void NPC_AI::awake() {
    // Online every opponent is another player.
    if (ConnectAndJoinRandom::MultiplayerGame) gameObject().setActive(false);
}

void NPC_AI::start() {
    counter = 0;
    playerInRange = false;
    // Shorter lists than the scene should have shrink the choice instead of reading past them.
    const int bodies = std::min(kBodyChoices, static_cast<int>(npc_agents.size()));
    const int places = std::min(kHidingPlaces, static_cast<int>(hidingPoints.size()));
    randomAgent = Random::range(0, bodies);
    randomHidingSpot = Random::range(0, places);
    if (npc_agents.empty()) return;
    Vec3 at;
    Quat facing;
    if (npcSpawnPoint) {
        at = npcSpawnPoint->transform().position();
        facing = npcSpawnPoint->transform().rotation();
    }
    agent = instantiate(npc_agents[randomAgent], at, facing);
    GameManager::npc_agent = agent;
    if (GameManager::_GameMode == GameManager::gameMode::seek) StartHiding();
}

void NPC_AI::StartHiding() {
    if (!agent) return;
    agentNavmesh = agent->getComponent<NavMeshAgent>();
    if (agentNavmesh && randomHidingSpot < static_cast<int>(hidingPoints.size()))
        agentNavmesh->setDestination(hidingPoints[randomHidingSpot]);
}

void NPC_AI::StartFinding() {
    const int n = static_cast<int>(hidingPoints.size());
    for (int i = 0; i < n; ++i) std::swap(hidingPoints[i], hidingPoints[Random::range(i, n)]);
    if (agent) agentNavmesh = agent->getComponent<NavMeshAgent>();
}

void NPC_AI::update() {
    if (GameManager::_GameMode == GameManager::gameMode::seek) {
        if (GameManager::gameStart && !once) {
            once = true;
            // However the hiding phase ended, the opponent is at its chosen place. With its
            // agent on, the navigation takes the move as a warp.
            if (agent && randomHidingSpot < static_cast<int>(hidingPoints.size()))
                agent->transform().setPosition(hidingPoints[randomHidingSpot]);
        }
        return;
    }
    if (GameManager::gameStart) hideRoleStep();
}

void NPC_AI::hideRoleStep() {
    if (!once) {
        once = true;
        StartFinding();
    }
    if (!agentNavmesh) return;
    if (!playerInRange) {
        patrol();
    } else if (agentNavmesh->isActiveAndEnabled() && GameManager::player) {
        patrolling_ = false;
        agentNavmesh->setDestination(GameManager::player->transform().position());
    }
}

void NPC_AI::patrol() {
    const int length = std::min(kPatrolLength, static_cast<int>(hidingPoints.size()));
    if (length == 0) return;
    // Only some patrol points lie in a hiding-spot volume, whose passage moves the patrol on;
    // arriving at the point it walks to (or as near as the mesh lets it) does so as well, or
    // it would stand at the first bare point for the rest of the match.
    if (patrolling_ && !agentNavmesh->hasPath()) ++counter;
    if (counter >= length) counter = 0;
    patrolling_ = agentNavmesh->setDestination(hidingPoints[counter]);
}

}  // namespace hs
