#pragma once
// The character mover: an upright capsule moved by collide-and-slide against the non-trigger
// colliders of the world (Bullet convex sweeps), stepping over low obstacles, sliding back
// down slopes too steep to climb. The Transform stays the source of truth: every move starts
// from where the object is now, so placing it directly (a teleport) is respected. For trigger
// reactions the capsule counts as a moving, non-trigger collider.
#include <cstdint>
#include <memory>

#include "platform/object.hpp"
#include "platform/physics/physics_world.hpp"

namespace hs {

enum class CollisionFlags : std::uint8_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) {
    return a = a | b;
}
constexpr bool any(CollisionFlags f) {
    return f != CollisionFlags::None;
}

class CharacterController final : public Component {
public:
    float radius = 0.5f;
    float height = 2.0f;  // full height, caps included
    Vec3 center;          // capsule centre in the object's local space
    float stepOffset = 0.3f;
    float slopeLimit = 45.0f;  // degrees; steeper ground is not walkable
    float skinWidth = 0.02f;   // gap kept to surfaces so sweeps never start inside them

    CharacterController();
    ~CharacterController() override;

    // Moves by `displacement` (metres, world space) as far as the world allows. Does nothing
    // and logs when the controller is switched off or there is no physics world.
    CollisionFlags move(Vec3 displacement);

    // The last move was stopped going down by walkable ground.
    bool isGrounded() const { return grounded_; }
    // Distance actually moved by the last move, per second of its step.
    Vec3 velocity() const { return velocity_; }
    CollisionFlags collisionFlags() const { return flags_; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class PhysicsWorld;
    void joinWorld(PhysicsWorld& world);
    bool syncBody();
    bool syncShape();
    Vec3 capsuleCentre() const;

    std::unique_ptr<physics_detail::Body> body_;
    float builtRadius_ = -1, builtHeight_ = -1;
    bool grounded_ = false;
    Vec3 velocity_;
    CollisionFlags flags_ = CollisionFlags::None;
};

}  // namespace hs
