#pragma once
// Collision detection on Bullet's collision world: trigger reactions, line casts and the
// layer collision matrix. The app (or a test) creates one world per engine and adds it with
// engine.addSystem(world); colliders and character controllers join it while they are on.
//
// Trigger reactions. A pair of overlapping colliders reacts when at least one of them is a
// trigger, they are not both static, they belong to different objects, their layers collide
// and a behaviour on one side listens for the other (Behaviour::triggerTags): pairs nobody
// listens for, such as a character's contact box against the ground, are never formed. A
// static collider's tag is read when it joins the world; a moving one's at every step. Each physics
// step (after every fixedUpdate) a pair gets onTriggerEnter once when the overlap starts,
// onTriggerStay in every later step while it lasts, and onTriggerExit when it ends. Switching a
// collider off, switching its object off or destroying the object ends its pairs at once, with
// onTriggerExit. Reactions go to every awoken behaviour of both objects, switched-off behaviours
// included, but never to an object that is switched off or being destroyed. Pairs are delivered in
// a fixed order: that in which their colliders first joined the world (for a loaded scene, the
// order it was built in).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/engine.hpp"
#include "platform/math.hpp"

class btCollisionWorld;

namespace hs {

class Collider;
class CharacterController;
namespace physics_detail {
struct Body;
}

constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
// The mask bit of a layer; layers are 0..31, anything else is in no mask.
constexpr std::uint32_t layerBit(int layer) {
    return layer >= 0 && layer < 32 ? 1u << layer : 0u;
}

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Collider* collider = nullptr;              // null when a character's capsule was hit
    CharacterController* character = nullptr;  // set when a character's capsule was hit
    GameObject* gameObject = nullptr;
};

class PhysicsWorld final : public EngineSystem {
    struct Impl;

public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The engine's world, or null before one is made.
    static PhysicsWorld* current();

    // Layer collision matrix, symmetric; every pair of layers collides until told otherwise.
    // Applies to trigger reactions and character movement, not to line casts (their mask).
    void ignoreLayerCollision(int a, int b, bool ignore = true);
    bool layersCollide(int a, int b) const;

    // Moves the moving colliders to their transforms, runs Bullet's collision detection and
    // delivers the trigger reactions.
    void physicsStep(float dt) override;

    // First non-trigger collider along the ray or segment whose object's layer is in the mask.
    // Triggers are never hit: casts answer "is the way blocked, what is in sight", and volumes
    // such as hiding spots or water must not block them. A cast that starts inside a collider
    // does not hit that collider.
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, std::uint32_t layerMask,
                 RaycastHit* hit = nullptr) const;
    bool linecast(Vec3 from, Vec3 to, std::uint32_t layerMask, RaycastHit* hit = nullptr) const;

    // Wall time spent in casts and character moves while timing is on: benchmarks count it as
    // physics beside the physics step. takeQuerySeconds() hands it over and starts again at 0.
    void timeQueries(bool on);
    double takeQuerySeconds();
    // Times one cast or move while timing is on; one inside another counts once.
    class QueryScope {
    public:
        explicit QueryScope(const PhysicsWorld& world);
        ~QueryScope();
        QueryScope(const QueryScope&) = delete;
        QueryScope& operator=(const QueryScope&) = delete;

    private:
        Impl* impl_;
        double start_ = 0;
    };

    std::size_t bodyCount() const;
    std::size_t triggerContactCount() const;  // pairs overlapping now
    btCollisionWorld& collisionWorld();
    const btCollisionWorld& collisionWorld() const;

private:
    friend class Collider;
    friend class CharacterController;

    void adoptExisting();
    void attach(physics_detail::Body& body);
    // Ends the body's pairs (with exit reactions when `react`) and takes it out of Bullet.
    void detach(physics_detail::Body& body, bool react);
    // The body's shape, trigger flag, static flag or layer changed: re-pair it.
    void bodyChanged(physics_detail::Body& body);

    std::unique_ptr<Impl> impl_;
};

// Game-code facade over the current world; without one, casts hit nothing.
struct Physics {
    static bool linecast(Vec3 from, Vec3 to, std::uint32_t layerMask, RaycastHit* hit = nullptr);
    static bool raycast(Vec3 origin, Vec3 direction, float maxDistance,
                        std::uint32_t layerMask = kAllLayers, RaycastHit* hit = nullptr);
    static void ignoreLayerCollision(int a, int b, bool ignore = true);
};

}  // namespace hs
