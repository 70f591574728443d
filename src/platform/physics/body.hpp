#pragma once
// Internal to the physics layer: the record the world keeps for each collider or character,
// and conversions between engine and Bullet maths. Game code never includes this.
#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/math.hpp"
#include "platform/object.hpp"

namespace hs {

class Collider;
class CharacterController;
class PhysicsWorld;

namespace physics_detail {

inline btVector3 toBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion toBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Vec3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// Product of the local scales up the parent chain.
Vec3 worldScale(const Transform& transform);

struct Body {
    btCollisionObject object;
    std::unique_ptr<btCollisionShape> shape;
    // Exactly one of the two is set.
    Collider* collider = nullptr;
    CharacterController* character = nullptr;
    GameObject* owner = nullptr;
    std::uint64_t id = 0;  // creation order: reactions are delivered in this order
    // What the pairing rule last saw; a change re-pairs the body.
    bool trigger = false;
    bool isStatic = false;
    int layer = 0;
    // Who listens: the bit of the owner's tag, and the tags its reactions listen for.
    std::uint64_t tagBit = 0;
    std::uint64_t listensFor = 0;
    std::string tagSeen;
    PhysicsWorld* world = nullptr;  // set while the body is in a world
    int slot = -1;                  // index in the world's body list
    int movingSlot = -1;            // index in the world's moving list, -1 for static bodies

    Body(Collider* c, CharacterController* ch, GameObject& o);
};

inline Body* bodyOf(const btCollisionObject* object) {
    return static_cast<Body*>(object->getUserPointer());
}

}  // namespace physics_detail
}  // namespace hs
