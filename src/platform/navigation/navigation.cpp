/*
 * Drives agents over a navigation mesh with a Detour crowd and keeps each agent's transform and
 * its crowd slot in step. A destination is snapped to the mesh and handed to the crowd; each frame
 * then first takes in transforms moved from outside, advances the crowd, judges arrival and writes
 * positions and headings back. The two classes share the agent's private fields: a crowd index of
 * -1 means out of the crowd, and the last written position tells an outside move from the crowd's
 * own. Agents need a mesh and a successful placement before they accept a destination.
 */
#include "platform/navigation/navigation.hpp"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>

#include "platform/log.hpp"

namespace hs {

namespace {

Navigation* gCurrent = nullptr;

// Crowd agents approach their goal ever more slowly and never quite settle; closer than
// this they are put on the goal and stopped.
constexpr float kArrivalEpsilon = 0.05f;
// The crowd's positions round-trip through the transform; a larger change is the game's.
constexpr float kTeleportThreshold = 1e-3f;
// Below this speed the heading is noise; the agent keeps facing where it went.
constexpr float kTurnMinSpeed = 0.1f;
// A leg that ends short of the destination is followed by another when the agent got this
// far on it; otherwise the destination is out of reach and the agent stays at the end.
constexpr float kLegProgress = 1.0f;
// Detour sizes its neighbour grid and its own polygon search box from this when the crowd is
// initialised.
constexpr float kMaxAgentRadius = 1.0f;
// Half extents, so the search box for placing an agent is 4 m wide and 6 m tall, centred on the
// requested position.
constexpr float kPlacementExtents[3] = {2.0f, 3.0f, 2.0f};

Vec3 vec(const float* p) {
    return {p[0], p[1], p[2]};
}

// Built afresh on joining and again each frame by follow, so edits to the agent's public fields
// reach the crowd without another call. The floors keep radius and height above zero and stop
// negative speeds.
dtCrowdAgentParams crowdParams(NavMeshAgent& a) {
    dtCrowdAgentParams p{};
    p.radius = std::max(a.radius, 0.05f);
    p.height = std::max(a.height, 0.1f);
    p.maxAcceleration = std::max(a.acceleration, 0.0f);
    p.maxSpeed = std::max(a.speed, 0.0f);
    // Both ranges scale with the radius: at 0.5 m, neighbours and walls count within 6 m and path
    // shortcuts are sought up to 15 m ahead.
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                    DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = &a;
    return p;
}

}  // namespace

// ---- Navigation ------------------------------------------------------------------------

void Navigation::CrowdDeleter::operator()(dtCrowd* c) const {
    dtFreeCrowd(c);
}

Navigation::Navigation(Engine& engine, int maxAgents) : engine_(engine), maxAgents_(maxAgents) {
    engine_.addSystem(*this);
    gCurrent = this;
}

// Agents can outlive the system. Clearing their back pointer keeps their own destructor from
// calling detach on a dead object.
Navigation::~Navigation() {
    for (NavMeshAgent* a : agents_) {
        a->nav_ = nullptr;
        a->crowdIndex_ = -1;
        a->hasPath_ = false;
    }
    engine_.removeSystem(*this);
    // A system created later has already taken the global pointer and must keep it.
    if (gCurrent == this) gCurrent = nullptr;
}

Navigation* Navigation::current() {
    return gCurrent;
}

void Navigation::setNavMesh(std::shared_ptr<NavMesh> mesh) {
    for (NavMeshAgent* a : agents_) {
        // Indices belong to the old crowd. Left in place, they would make leaveCrowd remove some
        // other agent's slot from the new one.
        a->crowdIndex_ = -1;
        a->hasPath_ = false;  // a destination belongs to the mesh it was set on
    }
    // The crowd holds a raw pointer to the Detour mesh, so it has to go before the shared pointer
    // that may be the mesh's last owner.
    crowd_.reset();
    mesh_ = std::move(mesh);
    if (mesh_) {
        crowd_.reset(dtAllocCrowd());
        if (!crowd_ || !crowd_->init(maxAgents_, kMaxAgentRadius, mesh_->detourMesh())) {
            log::error("Navigation crowd could not be created");
            crowd_.reset();
        } else {
            crowd_->getEditableFilter(0)->setIncludeFlags(kNavPolyWalk);
        }
    }
    for (NavMeshAgent* a : agents_)
        if (!place(*a, a->transform().position())) {
            // Retrying makes sense only with a crowd. Recording the position makes follow wait
            // until the transform moves instead of searching the same spot every frame.
            a->retryPlacement_ = crowd_ != nullptr;
            a->written_ = a->transform().position();
        }
}

void Navigation::sceneUnloaded() {
    setNavMesh(nullptr);
}

void Navigation::attach(NavMeshAgent& agent) {
    agent.nav_ = this;
    agents_.push_back(&agent);
    if (crowd_ && !place(agent, agent.transform().position())) {
        agent.retryPlacement_ = true;
        agent.written_ = agent.transform().position();
    }
}

void Navigation::detach(NavMeshAgent& agent) {
    leaveCrowd(agent);
    std::erase(agents_, &agent);
    agent.nav_ = nullptr;
    agent.hasPath_ = false;
    agent.retryPlacement_ = false;
}

bool Navigation::place(NavMeshAgent& agent, Vec3 position) {
    if (!crowd_) return false;
    // Detour reports success even when the box holds no polygon and leaves the reference at 0, so
    // both the status and the reference are tested.
    dtPolyRef ref = 0;
    float pt[3];
    const float center[3] = {position.x, position.y, position.z};
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
        dtStatusFailed(mesh_->detourQuery()->findNearestPoly(center, kPlacementExtents,
                                                             crowd_->getFilter(0), &ref, pt)) ||
        !ref)
        return false;
    // The old slot is given up only after a mesh point was found, so a failed search leaves the
    // agent where it was in the crowd.
    leaveCrowd(agent);
    const dtCrowdAgentParams params = crowdParams(agent);
    const int index = crowd_->addAgent(pt, &params);
    if (index < 0) {
        log::errorOnce("navigation-crowd-full", "Navigation crowd is full; an agent stays put");
        return false;
    }
    agent.crowdIndex_ = index;
    agent.retryPlacement_ = false;
    // The transform takes the snapped point. It is then read back as the written position, so the
    // placement itself does not look like a teleport on the next frame.
    agent.transform().setPosition(vec(pt));
    agent.written_ = agent.transform().position();
    agent.requestedAt_ = vec(pt);
    return true;
}

void Navigation::leaveCrowd(NavMeshAgent& agent) {
    if (agent.crowdIndex_ >= 0 && crowd_) crowd_->removeAgent(agent.crowdIndex_);
    agent.crowdIndex_ = -1;
}

// Issues one leg from the agent's present position. It needs a crowd slot, and calling it again
// replaces the crowd's current target.
bool Navigation::requestMove(NavMeshAgent& agent) {
    if (!crowd_ || agent.crowdIndex_ < 0) return false;
    dtPolyRef ref = 0;
    float pt[3];
    const float center[3] = {agent.destination_.x, agent.destination_.y, agent.destination_.z};
    const float half[3] = {NavMesh::kQueryExtents.x, NavMesh::kQueryExtents.y,
                           NavMesh::kQueryExtents.z};
    if (dtStatusFailed(
            mesh_->detourQuery()->findNearestPoly(center, half, crowd_->getFilter(0), &ref, pt)) ||
        !ref || !crowd_->requestMoveTarget(agent.crowdIndex_, ref, pt))
        return false;
    agent.destination_ = vec(pt);
    // Start of this leg, against which frameStep measures whether the agent made progress.
    agent.requestedAt_ = vec(crowd_->getAgent(agent.crowdIndex_)->npos);
    return true;
}

// Ends the trip. Within 0.05 m the agent is moved onto the target through the corridor, which
// keeps its polygon and position consistent; farther off it stops where it is. With a stopping
// distance of 2 and 1.8 m left, it halts there and reports 1.8.
void Navigation::stopAt(NavMeshAgent& agent, dtCrowdAgent& ag, float remaining) {
    if (remaining <= kArrivalEpsilon) {
        float end[3];
        dtVcopy(end, ag.corridor.getTarget());
        ag.corridor.movePosition(end, mesh_->detourQuery(),
                                 crowd_->getFilter(ag.params.queryFilterType));
        dtVcopy(ag.npos, ag.corridor.getPos());
        remaining = distance(vec(ag.npos), vec(end));
    }
    crowd_->resetMoveTarget(agent.crowdIndex_);
    // Clearing the target leaves the current velocity standing, and the agent would coast past its
    // stop on the next update.
    dtVset(ag.vel, 0, 0, 0);
    dtVset(ag.nvel, 0, 0, 0);
    dtVset(ag.dvel, 0, 0, 0);
    agent.remaining_ = remaining;
    agent.hasPath_ = false;
}

// Runs before the crowd update and brings in what changed outside it: a moved transform or edited
// parameters.
void Navigation::follow(NavMeshAgent& agent) {
    const Vec3 pos = agent.transform().position();
    const bool moved = distance(pos, agent.written_) > kTeleportThreshold;
    if (agent.crowdIndex_ < 0) {
        if (agent.retryPlacement_ && moved) {
            if (place(agent, pos)) {
                // The path flag survives leaving the mesh, so the trip resumes once the agent is
                // placed again.
                if (agent.hasPath_) requestMove(agent);
            } else {
                agent.written_ = pos;
            }
        }
        return;
    }
    if (moved) {
        if (place(agent, pos)) {
            // Placement gives the agent a new slot without a target, so the move has to be
            // requested again.
            if (agent.hasPath_ && !requestMove(agent)) agent.hasPath_ = false;
        } else {
            leaveCrowd(agent);
            agent.retryPlacement_ = true;
            agent.written_ = pos;
        }
        return;
    }
    const dtCrowdAgentParams params = crowdParams(agent);
    crowd_->updateAgentParameters(agent.crowdIndex_, &params);
}

void Navigation::writeBack(NavMeshAgent& agent, const dtCrowdAgent& ag, float dt) {
    Transform& t = agent.transform();
    t.setPosition(vec(ag.npos));
    // Read back rather than copied from the crowd, so rounding in the transform is not mistaken
    // for an outside move.
    agent.written_ = t.position();
    const Vec3 heading{ag.vel[0], 0, ag.vel[2]};
    if (heading.length() <= kTurnMinSpeed || agent.angularSpeed <= 0) return;
    // Yaw only: characters stay upright whatever the slope.
    Vec3 facing = t.forward();
    facing.y = 0;
    const Quat from =
        facing.lengthSquared() > 1e-8f ? Quat::lookRotation(facing) : Quat::identity();
    // The turn is capped per frame: 120 degrees per second over 0.02 s allows 2.4 degrees.
    t.setRotation(rotateTowards(from, Quat::lookRotation(heading), agent.angularSpeed * dt));
}

void Navigation::frameStep(float dt) {
    if (!crowd_) return;
    // Comes before the time check so that teleports are still taken in while the game is paused.
    for (NavMeshAgent* a : agents_) follow(*a);
    if (dt <= 0) return;
    crowd_->update(dt, nullptr);
    for (NavMeshAgent* a : agents_) {
        if (a->crowdIndex_ < 0) continue;
        dtCrowdAgent& ag = *crowd_->getEditableAgent(a->crowdIndex_);
        if (a->hasPath_ && ag.targetState == DT_CROWDAGENT_TARGET_FAILED) {
            a->hasPath_ = false;
        } else if (a->hasPath_ && ag.targetState == DT_CROWDAGENT_TARGET_VALID) {
            const bool atEnd =
                ag.ncorners == 0 || (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END);
            // Sums the segments through the corners the crowd currently knows. If the last one is
            // not the path's end, the straight line from it to the target is added, so the figure
            // can fall short of the true path length. Corners 3 m and then 4 m on, with the target
            // 5 m beyond, give 12.
            float remaining = 0;
            Vec3 p = vec(ag.npos);
            for (int i = 0; i < ag.ncorners; ++i) {
                const Vec3 c = vec(&ag.cornerVerts[3 * i]);
                remaining += distance(p, c);
                p = c;
            }
            if (!atEnd) remaining += distance(p, vec(ag.corridor.getTarget()));
            a->remaining_ = remaining;
            if (atEnd && remaining <= std::max(a->stoppingDistance, kArrivalEpsilon)) {
                // Say a leg began at x = 0 and ended at 10 with the destination at 25: the gap
                // exceeds 0.1 m and 10 m were covered, so another leg starts from 10. If that one
                // ends at 10.5, only 0.5 m were gained and the agent stops.
                const bool shortOfDestination =
                    distance(vec(ag.corridor.getTarget()), a->destination_) > 2 * kArrivalEpsilon;
                if (shortOfDestination && distance(vec(ag.npos), a->requestedAt_) > kLegProgress)
                    requestMove(*a);
                else
                    stopAt(*a, ag, remaining);
            }
        }
        writeBack(*a, ag, dt);
    }
}

// ---- NavMeshAgent ----------------------------------------------------------------------

NavMeshAgent::~NavMeshAgent() {
    if (nav_) nav_->detach(*this);
}

void NavMeshAgent::onEnable() {
    if (Navigation* nav = Navigation::current()) nav->attach(*this);
}

void NavMeshAgent::onDisable() {
    if (nav_) nav_->detach(*this);
}

bool NavMeshAgent::setDestination(Vec3 target) {
    if (!isActiveAndEnabled() || !nav_ || !nav_->crowd_ || crowdIndex_ < 0) return false;
    // Callers renew their destination every frame; the same one again changes nothing.
    if (hasPath_ && distance(target, requested_) < 0.01f) return true;
    // The raw point is kept for the repeat test, because the snapped destination may differ from
    // what the caller passes each frame.
    requested_ = target;
    const auto onMesh = nav_->mesh_->samplePosition(target, kDestinationRange);
    if (!onMesh) return false;
    destination_ = *onMesh;
    if (!nav_->requestMove(*this)) return false;
    hasPath_ = true;
    // The crowd's own figure arrives only with a later frameStep; until then callers would read
    // the previous trip's distance.
    remaining_ = NavMesh::pathLength(nav_->mesh_->findPath(transform().position(), destination_));
    return true;
}

void NavMeshAgent::resetPath() {
    hasPath_ = false;
    remaining_ = 0;
    // The agent keeps its slot, so it still takes part in avoidance and can be given a new
    // destination at once.
    if (nav_ && nav_->crowd_ && crowdIndex_ >= 0) nav_->crowd_->resetMoveTarget(crowdIndex_);
}

bool NavMeshAgent::warp(Vec3 position) {
    if (!isActiveAndEnabled() || !nav_ || !nav_->place(*this, position)) return false;
    // Warping keeps the destination and continues toward it from the new place.
    if (hasPath_ && !nav_->requestMove(*this)) hasPath_ = false;
    return true;
}

bool NavMeshAgent::isOnNavMesh() const {
    if (!nav_ || !nav_->crowd_ || crowdIndex_ < 0) return false;
    // A slot alone is not enough: the crowd marks an agent invalid when it can no longer find a
    // polygon for it.
    return nav_->crowd_->getAgent(crowdIndex_)->state != DT_CROWDAGENT_STATE_INVALID;
}

Vec3 NavMeshAgent::velocity() const {
    if (!nav_ || !nav_->crowd_ || crowdIndex_ < 0) return {};
    return vec(nav_->crowd_->getAgent(crowdIndex_)->vel);
}

}  // namespace hs
