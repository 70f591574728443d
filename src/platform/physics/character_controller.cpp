/*
 * Moves an upright capsule through the collision world by repeated convex sweeps instead of by
 * forces. A call to move first applies a pending shape change, then hands the capsule's start to a
 * Mover, whose passes ask sweep for the nearest blocking surface and report position, flags and
 * grounding. The result goes back into the Transform and the Bullet object, and the grounding is
 * kept for the next call, since only a grounded capsule tries a step. Enabling joins the current
 * world and disabling leaves it; outside a world a move changes nothing.
 */
#include "platform/physics/character_controller.hpp"

#include <algorithm>
#include <cmath>

#include "platform/log.hpp"
#include "platform/physics/body.hpp"
#include "platform/physics/colliders.hpp"
#include "platform/time.hpp"

namespace hs {

using physics_detail::Body;
using physics_detail::bodyOf;
using physics_detail::fromBt;
using physics_detail::toBt;

namespace {

// Also the size of the plane array in slide: a pass stores at most one plane, so the index stays
// in range.
constexpr int kMaxSlides = 4;
constexpr float kMinMove = 1e-5f;
// The ground-under-an-edge probe: how far into the obstacle, and how far above and below
// the contact it looks.
constexpr float kEdgeInset = 0.02f;
constexpr float kEdgeReach = 0.05f;

const btQuaternion kUpright = btQuaternion::getIdentity();

struct SweepHit {
    bool hit = false;
    float distance = 0;
    Vec3 normal;
    Vec3 point;
    const btCollisionObject* object = nullptr;
};

// Closest blocking hit: non-trigger, not the character's own object, layers colliding, and
// only surfaces the motion goes into (never one it leaves).
class SweepCallback final : public btCollisionWorld::ConvexResultCallback {
public:
    SweepCallback(const Body& self, const PhysicsWorld& world, const btVector3& dir)
        : self_(self), world_(world), dir_(dir) {}

    // Reads trigger flag and layers from the live components, not from the copies in Body, so a
    // change counts before the next physics step. Comparing owners also keeps the capsule from
    // being blocked by other colliders on its own object.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Body& b = *bodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (&b == &self_ || b.owner == self_.owner || (b.collider && b.collider->isTrigger))
            return false;
        return world_.layersCollide(self_.owner->layer, b.owner->layer);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                          r.m_hitNormalLocal;
        // Returning the fraction unchanged discards this face without shortening the sweep, so a
        // blocking face farther along can still be found.
        if (n.dot(dir_) >= 0) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        normal = n;
        point = r.m_hitPointLocal;
        object = r.m_hitCollisionObject;
        return r.m_hitFraction;
    }

    btVector3 normal{0, 1, 0};
    btVector3 point{0, 0, 0};
    const btCollisionObject* object = nullptr;

private:
    const Body& self_;
    const PhysicsWorld& world_;
    btVector3 dir_;
};

struct MoveResult {
    Vec3 position;
    CollisionFlags flags = CollisionFlags::None;
    bool grounded = false;
};

// One move: up (rise plus step height), sideways with sliding, then down (back from the step,
// plus any fall).
class Mover {
public:
    // The slope limit becomes the smallest upward part a walkable normal may have: 45 degrees
    // gives cos 45 = 0.7071, less 0.0001. The slack lets a slope exactly at the limit pass despite
    // rounding. The skin has a floor so that some gap is kept even when the field is zero.
    Mover(const PhysicsWorld& world, const btConvexShape& shape, const Body& self, float skin,
          float slopeLimit)
        : world_(world),
          shape_(shape),
          self_(self),
          skin_(std::max(skin, 1e-4f)),
          minGroundY_(std::cos(std::clamp(slopeLimit, 0.0f, 90.0f) * kDeg2Rad) - 1e-4f) {}

    MoveResult run(Vec3 start, Vec3 horizontal, float vertical, float stepUp) const {
        MoveResult r;
        Vec3 pos = start;
        const float rise = std::max(vertical, 0.0f);
        float stepped = 0;
        if (float up = rise + stepUp; up > kMinMove) {
            // The sweep looks one skin width beyond the wanted travel, so a surface just past the
            // end still keeps its gap. With a step of 0.3, skin 0.02 and a ceiling 0.12 away,
            // travel is 0.10 and stepped becomes 0.10.
            SweepHit h = sweep(pos, Vec3::up(), up + skin_);
            float travel = h.hit ? std::clamp(h.distance - skin_, 0.0f, up) : up;
            // Only a cut in the requested rise counts as hitting something above; a ceiling that
            // merely shortens the step clearance sets no flag.
            if (h.hit && travel < rise) r.flags |= CollisionFlags::Above;
            pos.y += travel;
            stepped = std::max(travel - rise, 0.0f);
        }
        if (horizontal.lengthSquared() > kMinMove * kMinMove)
            pos = slide(pos, horizontal, Pass::Side, r);
        // Takes back the step height really gained plus the fall: 0.3 stepped and a vertical of
        // -0.1 sweep down 0.4. With neither there is no downward pass, and the result is not
        // grounded.
        if (float down = stepped + std::max(-vertical, 0.0f); down > kMinMove)
            pos = slide(pos, {0, -down, 0}, Pass::Down, r);
        r.position = pos;
        return r;
    }

private:
    enum class Pass { Side, Down };

    SweepHit sweep(Vec3 from, Vec3 dir, float distance) const {
        const btVector3 a = toBt(from), b = toBt(from + dir * distance);
        SweepCallback cb(self_, world_, toBt(dir));
        world_.collisionWorld().convexSweepTest(&shape_, btTransform(kUpright, a),
                                                btTransform(kUpright, b), cb);
        SweepHit h;
        if (!cb.object) return h;
        h.hit = true;
        // Bullet reports a fraction of the swept segment; the length turns it back into a
        // distance. With dir a unit vector, 0.25 of a sweep of 2 is 0.5.
        h.distance = cb.m_closestHitFraction * distance;
        h.normal = fromBt(cb.normal.normalized());
        h.point = fromBt(cb.point);
        h.object = cb.object;
        return h;
    }

    // Collide and slide: move until a hit, keep skin width off the surface, continue along it.
    Vec3 slide(Vec3 pos, Vec3 motion, Pass pass, MoveResult& r) const {
        Vec3 remaining = motion;
        Vec3 planes[kMaxSlides];
        int planeCount = 0;
        for (int i = 0; i < kMaxSlides; ++i) {
            const float len = remaining.length();
            if (len < kMinMove) break;
            const Vec3 dir = remaining / len;
            const SweepHit h = sweep(pos, dir, len + skin_);
            if (!h.hit) {
                pos += remaining;
                break;
            }
            Vec3 n = h.normal;
            const float approach = -dot(dir, n);
            // The gap is measured at right angles to the surface, so a slanted approach has to
            // stop earlier: skin 0.02 at an approach of 0.5 backs off 0.04. For a nearly parallel
            // approach the division would blow up; backing off the whole sweep gives zero travel
            // and leaves the motion to the projection below.
            const float backOff = approach > 1e-3f ? skin_ / approach : len + skin_;
            const float travel = std::clamp(h.distance - backOff, 0.0f, len);
            pos += dir * travel;
            remaining = dir * (len - travel);
            // Walkable ground keeps its real normal in the sideways pass, which is what lets the
            // capsule climb a gentle slope.
            const bool walkable = n.y >= minGroundY_;
            if (pass == Pass::Down) {
                if (walkable || walkableEdge(h)) {
                    // Standing ends the pass at once; the rest of the fall is dropped, so the
                    // capsule does not creep down walkable slopes.
                    r.grounded = true;
                    r.flags |= CollisionFlags::Below;
                    return pos;
                }
                r.flags |= CollisionFlags::Sides;  // too steep: slide down along it
            } else if (!walkable) {
                r.flags |= CollisionFlags::Sides;
                // A steep face is a wall: sliding along it must not lift the character.
                Vec3 flat{n.x, 0, n.z};
                // A face with almost no horizontal part, such as a flat underside, keeps its own
                // normal, as there is no direction to flatten it to.
                if (flat.lengthSquared() > 1e-6f) n = flat.normalized();
            }
            // Removes the part of the motion that goes into the plane. Moving along x into a wall
            // that faces -x leaves nothing, while a diagonal keeps its z part.
            remaining -= n * dot(remaining, n);
            for (int k = 0; k < planeCount; ++k) {
                if (dot(remaining, planes[k]) >= -1e-6f) continue;
                // Into an earlier plane again: follow the crease of the two.
                Vec3 crease = cross(planes[k], n);
                float cl = crease.length();
                // Projects the motion onto the line where both planes meet. Parallel planes have
                // no such line, so the motion becomes zero and the next check ends the loop.
                remaining = cl > 1e-4f ? crease * (dot(remaining, crease) / (cl * cl)) : Vec3{};
                break;
            }
            if (dot(remaining, motion) <= 0) break;  // never back against the request
            planes[planeCount++] = n;
        }
        return pos;
    }

    // The capsule's round bottom touches a step's edge with a steep normal; what counts is
    // the surface under the contact (a curb's top is walkable, a steep slope is not).
    bool walkableEdge(const SweepHit& h) const {
        Vec3 flat{h.normal.x, 0, h.normal.z};
        if (flat.lengthSquared() < 1e-8f) return false;
        // The normal points away from the obstacle, so going against its horizontal part puts the
        // probe just inside the edge, where a short vertical ray can meet the top surface.
        const Vec3 probe = h.point - flat.normalized() * kEdgeInset;
        const btVector3 from = toBt(probe + Vec3{0, kEdgeReach, 0});
        const btVector3 to = toBt(probe - Vec3{0, kEdgeReach, 0});
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        // Tests the ray against the object that was hit and nothing else, so a neighbouring floor
        // cannot make the edge count as walkable.
        btCollisionWorld::rayTestSingle(btTransform(kUpright, from), btTransform(kUpright, to),
                                        const_cast<btCollisionObject*>(h.object),
                                        h.object->getCollisionShape(),
                                        h.object->getWorldTransform(), cb);
        return cb.hasHit() && cb.m_hitNormalWorld.normalized().y() >= minGroundY_;
    }

    const PhysicsWorld& world_;
    const btConvexShape& shape_;
    const Body& self_;
    float skin_;
    float minGroundY_;
};

}  // namespace

CharacterController::CharacterController() = default;

CharacterController::~CharacterController() {
    if (body_ && body_->world) body_->world->detach(*body_, false);
}

void CharacterController::onEnable() {
    if (PhysicsWorld* world = PhysicsWorld::current()) joinWorld(*world);
}

void CharacterController::onDisable() {
    if (body_ && body_->world) body_->world->detach(*body_, true);
    // Old ground must not count after switching back on, or the first move would try a step from
    // it.
    grounded_ = false;
}

void CharacterController::onDestroy() {
    onDisable();
    body_.reset();
}

void CharacterController::joinWorld(PhysicsWorld& world) {
    if (body_ && body_->world) return;
    if (!body_) body_ = std::make_unique<Body>(nullptr, this, gameObject());
    syncBody();
    world.attach(*body_);
}

Vec3 CharacterController::capsuleCentre() const {
    const Transform& t = transform();
    return t.position() + t.rotation() * center;
}

bool CharacterController::syncShape() {
    // The comparison uses the raw fields, not the clamped radius, so an invalid radius does not
    // cause a rebuild on each call.
    if (body_->shape && builtRadius_ == radius && builtHeight_ == height) return false;
    const float r = std::max(radius, 1e-3f);
    // Bullet takes the length of the cylinder between the caps: height 2 and radius 0.5 give 1. A
    // height below two radii gives 0, a sphere.
    auto capsule = std::make_unique<btCapsuleShape>(r, std::max(height - 2 * r, 0.0f));
    // The object is pointed at the new capsule before the assignment frees the old one, so it
    // never holds a dangling shape.
    body_->object.setCollisionShape(capsule.get());
    body_->shape = std::move(capsule);
    builtRadius_ = radius;
    builtHeight_ = height;
    return true;
}

bool CharacterController::syncBody() {
    Body& b = *body_;
    bool changed = syncShape();
    b.object.setWorldTransform(btTransform(kUpright, toBt(capsuleCentre())));
    if (b.layer != gameObject().layer) {
        b.layer = gameObject().layer;
        changed = true;
    }
    return changed;
}

CollisionFlags CharacterController::move(Vec3 displacement) {
    if (!body_ || !body_->world) {
        log::errorOnce("CharacterController.move:" + name(),
                       "CharacterController.move on \"" + name() +
                           "\": the controller is switched off or there is no physics world");
        return CollisionFlags::None;
    }
    PhysicsWorld& world = *body_->world;
    PhysicsWorld::QueryScope timed(world);
    // The world must refresh the bounds before the sweeps; waiting for the step would leave the
    // new size out of its broadphase.
    if (syncShape()) world.bodyChanged(*body_);

    Transform& t = transform();
    const Vec3 offset = t.rotation() * center;
    const Vec3 start = t.position() + offset;
    const Vec3 horizontal{displacement.x, 0, displacement.z};
    const float vertical = displacement.y;

    Mover mover(world, static_cast<const btConvexShape&>(*body_->shape), *body_, skinWidth,
                slopeLimit);
    // Steps are taken from the ground only; a step that ends up higher without walkable ground
    // under it (a steep slope) is undone and the move redone flat.
    const bool tryStep =
        grounded_ && stepOffset > 0 && horizontal.lengthSquared() > kMinMove * kMinMove;
    MoveResult result = mover.run(start, horizontal, vertical, tryStep ? stepOffset : 0);
    // The extra height is compared with the requested rise, so a jump that is not grounded is not
    // mistaken for a failed step. The second run starts again from the same start, which discards
    // everything the first one reported.
    if (tryStep && !result.grounded &&
        result.position.y > start.y + std::max(vertical, 0.0f) + 1e-4f)
        result = mover.run(start, horizontal, vertical, 0);

    t.setPosition(result.position - offset);
    body_->object.setWorldTransform(btTransform(kUpright, toBt(result.position)));
    // Later queries in the same frame find the character through these bounds, so they cannot wait
    // for the next step.
    world.collisionWorld().updateSingleAabb(&body_->object);

    const float dt = Time::deltaTime();
    velocity_ = dt > 0 ? (result.position - start) / dt : Vec3{};
    grounded_ = result.grounded;
    flags_ = result.flags;
    return flags_;
}

}  // namespace hs
