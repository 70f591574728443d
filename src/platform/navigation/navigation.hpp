#pragma once
// The navigation system (a Detour crowd over the scene's mesh) and the agents it moves.
//
// The scene builder hands the system its mesh with setNavMesh. Every frame, after all
// behaviours' update, the crowd advances by the frame's game time and writes each agent's
// position into its object's transform; at time scale 0 nothing moves.
#include <memory>
#include <vector>

#include "platform/engine.hpp"
#include "platform/navigation/nav_mesh.hpp"
#include "platform/object.hpp"

class dtCrowd;
struct dtCrowdAgent;

namespace hs {

class NavMeshAgent;

class Navigation final : public EngineSystem {
public:
    // Registers itself with `engine`; must be destroyed before the engine.
    explicit Navigation(Engine& engine, int maxAgents = 128);
    ~Navigation() override;
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    static Navigation* current();

    // Replaces the crowd; agents that are switched on join the new one where they stand.
    void setNavMesh(std::shared_ptr<NavMesh> mesh);
    const std::shared_ptr<NavMesh>& navMesh() const { return mesh_; }

    void frameStep(float dt) override;
    // Drops the mesh and the crowd. The outgoing scene's agents have left already; agents
    // that survive the load wait for the next mesh.
    void sceneUnloaded() override;

private:
    friend class NavMeshAgent;
    struct CrowdDeleter {
        void operator()(dtCrowd* c) const;
    };

    void attach(NavMeshAgent& agent);
    void detach(NavMeshAgent& agent);
    // Puts the agent into the crowd at the mesh point nearest `position`; false when there
    // is none near, and the agent is then off the mesh.
    bool place(NavMeshAgent& agent, Vec3 position);
    void leaveCrowd(NavMeshAgent& agent);
    bool requestMove(NavMeshAgent& agent);
    void stopAt(NavMeshAgent& agent, dtCrowdAgent& crowdAgent, float remaining);
    void follow(NavMeshAgent& agent);
    void writeBack(NavMeshAgent& agent, const dtCrowdAgent& crowdAgent, float dt);

    Engine& engine_;
    int maxAgents_;
    std::shared_ptr<NavMesh> mesh_;
    std::unique_ptr<dtCrowd, CrowdDeleter> crowd_;
    std::vector<NavMeshAgent*> agents_;  // attached: active and switched on
};

// Moves its object over the navigation mesh toward a destination, turning it (yaw only)
// toward where it is going. Switching the component off takes it out of the crowd; switching
// it on puts it back where its transform is. Moving the transform directly while the agent is
// on counts as a warp.
class NavMeshAgent final : public Component {
public:
    float speed = 3.5f;           // metres per second
    float acceleration = 8.0f;    // metres per second squared
    float angularSpeed = 120.0f;  // degrees per second
    float stoppingDistance = 0.0f;
    float radius = 0.5f;
    float height = 2.0f;

    ~NavMeshAgent() override;

    // How far from the mesh a destination may be; it is moved onto the mesh.
    static constexpr float kDestinationRange = NavMesh::kQueryExtents.x;

    // False when there is no mesh, the agent is not active and switched on, it is off the
    // mesh, or `target` is farther than kDestinationRange from the mesh.
    bool setDestination(Vec3 target);
    void resetPath();
    // Places the agent at the mesh point nearest `position`; false (and nothing changes)
    // when there is none near.
    bool warp(Vec3 position);

    bool isOnNavMesh() const;
    // True from setDestination until the agent arrives, the path is reset or fails.
    bool hasPath() const { return hasPath_; }
    // Path distance left to the destination (to the nearest reachable point when it cannot
    // be reached). Once arrived: within stoppingDistance, and about 0 when that is 0.
    float remainingDistance() const { return remaining_; }
    Vec3 velocity() const;
    // The destination as placed on the mesh.
    Vec3 destination() const { return destination_; }

    void onEnable() override;
    void onDisable() override;

private:
    friend class Navigation;

    Navigation* nav_ = nullptr;
    int crowdIndex_ = -1;
    bool hasPath_ = false;
    Vec3 destination_{};
    Vec3 requested_{};  // the point last asked for, before it was placed on the mesh
    float remaining_ = 0;
    Vec3 written_{};      // where the crowd last put the transform; anything else is a teleport
    Vec3 requestedAt_{};  // agent position when the current move request was made
    bool retryPlacement_ = false;
};

}  // namespace hs
