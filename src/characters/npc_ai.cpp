#include "characters/npc_ai.hpp"

#include <algorithm>
#include <utility>

#include "characters/hiding_spot.hpp"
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
constexpr int kSearchChoices = 3;

}  // namespace

void NPC_AI::awake() {
    // Online every opponent is another player.
    if (ConnectAndJoinRandom::MultiplayerGame) gameObject().setActive(false);
}

void NPC_AI::start() {
    counter = 0;
    playerInRange = false;
    spots_ = findHidingSpots();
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
    // It searches as a person would: outward from where it counted, each next place one of
    // the few nearest it has not searched yet. The round differs from match to match, but it
    // does not cross the map back and forth, and a hider far from its start gets time.
    Vec3 from = agent ? agent->transform().position() : Vec3{};
    const auto n = hidingPoints.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto nearer = [&](const Vec3& a, const Vec3& b) {
            return distance(a, from) < distance(b, from);
        };
        const auto rest = hidingPoints.begin() + static_cast<std::ptrdiff_t>(i);
        const auto choices = std::min<std::ptrdiff_t>(kSearchChoices, hidingPoints.end() - rest);
        std::partial_sort(rest, rest + choices, hidingPoints.end(), nearer);
        std::swap(*rest, *(rest + Random::range(0, static_cast<int>(choices))));
        from = *rest;
    }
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
    if (!agentNavmesh || !agentNavmesh->isActiveAndEnabled()) return;
    if (seesPlayer()) {
        patrolling_ = false;
        lastSeen_ = GameManager::player->transform().position();
        agentNavmesh->setDestination(*lastSeen_);
    } else if (lastSeen_) {
        // It searches where the hider vanished, then takes up its round again.
        if (agentNavmesh->hasPath()) return;
        lastSeen_.reset();
        patrol();
    } else {
        patrol();
    }
}

bool NPC_AI::seesPlayer() const {
    if (!playerInRange || !GameManager::player || !agent) return false;
    const Vec3 feet = GameManager::player->transform().position();
    if (!standsInsideAny(spots_, feet + Vec3{0, 1, 0})) return true;
    const Vec3 me = agent->transform().position();
    return distance(Vec3{feet.x, 0, feet.z}, Vec3{me.x, 0, me.z}) <= kSpotSightRange;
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
