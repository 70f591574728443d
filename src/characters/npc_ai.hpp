#pragma once
// The computer opponent's director: creates the opponent, sends it to its hiding place when
// the player seeks, and steers its patrol and chase when the player hides. Offline only.
// Seeking, it sees a hider in the open within reach, but one inside a hiding spot only from
// close by: it finds a well hidden player by searching the spots, not from across the map.
// Having seen the hider, it goes to where it saw them last before it patrols on.
#include <optional>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"

namespace hs {

class BoxCollider;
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
    // How near the seeking opponent must come to see a hider inside a hiding spot.
    static constexpr float kSpotSightRange = 4;

    void awake() override;
    void start() override;
    void update() override;

    void StartHiding();
    void StartFinding();

private:
    void hideRoleStep();
    // Whether the seeking opponent sees the hiding player now.
    bool seesPlayer() const;
    void patrol();

    bool patrolling_ = false;  // on its way to hidingPoints[counter]
    std::optional<Vec3> lastSeen_;
    std::vector<Ref<BoxCollider>> spots_;
};

}  // namespace hs
