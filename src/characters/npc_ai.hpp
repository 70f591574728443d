#pragma once
// The computer opponent's director: creates the opponent, sends it to its hiding place when
// the player seeks, and steers its patrol and chase when the player hides. Offline only.
#include <string>
#include <vector>

#include "platform/behaviour.hpp"

namespace hs {

class NavMeshAgent;

class NPC_AI : public Behaviour {
public:
    GameObject* npcSpawnPoint = nullptr;
    // Entries 0..13 are places to hide in; the seeking opponent patrols all of them.
    std::vector<Vec3> hidingPoints;
    std::vector<std::string> npc_agents;  // opponent templates
    Ref<NavMeshAgent> agentNavmesh;
    Ref<GameObject> agent;
    int randomAgent = 0;
    int randomHidingSpot = 0;
    bool once = false;
    static inline int counter = 0;  // patrol index into the shuffled hidingPoints
    // The player is within reach of the opponent; written by the match loop.
    static inline bool playerInRange = false;

    void awake() override;
    void start() override;
    void update() override;

    void StartHiding();
    void StartFinding();

private:
    void hideRoleStep();
    void patrol();

    bool patrolling_ = false;  // on its way to hidingPoints[counter]
};

}  // namespace hs
