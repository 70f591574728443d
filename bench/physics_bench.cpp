// One physics step of a full play scene: 200 x 200 m terrain mesh, 400 static obstacles
// (trees, rocks, huts, fences), 20 static trigger volumes (hiding spots, water) and six
// characters walking 0.24 m per step with gravity.
//
// BM_PhysicsStepSixCharacters runs it through our layer: six CharacterController::move calls
// and PhysicsWorld::physicsStep (sync, collision detection, trigger reactions).
// BM_RawBulletStepSixCharacters does the same work with Bullet calls alone, in the same
// binary: same shapes, the same sweeps of the same mover, the same pair filter and detection.
// Both walk the same paths; the raw run checks that its characters end where ours do.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/engine.hpp"
#include "platform/physics/character_controller.hpp"
#include "platform/physics/colliders.hpp"
#include "platform/physics/physics_world.hpp"

namespace {

using hs::Quat;
using hs::Vec3;

// Both worlds use this step. Walk turns speeds into displacements with it, so changing it changes
// the path as well.
constexpr float kDt = 0.02f;
constexpr float kSpeed = 12;  // 0.24 m per step
constexpr float kGravity = 9.81f;
constexpr int kCharacters = 6;
constexpr float kRadius = 0.4f, kHeight = 1.8f;

// ---- the scene, as data both worlds are built from -------------------------------------

float terrainHeight(float x, float z) {
    // The slope stays below about 3 degrees, far under the 45 degree walking limit, so the terrain
    // itself doesn't stop a character.
    return 0.4f * std::sin(x * 0.11f) * std::cos(z * 0.07f);
}

// One shape in neutral form. size.y is the full height for both kinds, which lets makeLayout seat
// either of them on the ground with the same sum.
struct Piece {
    enum Kind { Box, Capsule } kind;
    Vec3 position;
    Quat rotation;
    Vec3 size;  // box: full size; capsule: radius, full height
    bool trigger;
};

// Beside the shapes it holds the circle each character walks. Both worlds read this one copy, so
// they can't drift apart in their input.
struct Layout {
    std::vector<Vec3> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<Piece> pieces;
    Vec3 circleCentre[kCharacters];
    float circleRadius = 10;
};

// Lays out the terrain grid, then obstacles and volumes at random places, then two volumes on each
// circle. The seed is fixed, so the scene repeats from run to run; the order of the draws is part
// of it.
Layout makeLayout() {
    Layout l;
    constexpr int cells = 100;
    constexpr float half = 100, cell = 2 * half / cells;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            float x = -half + i * cell, z = -half + j * cell;
            l.vertices.push_back({x, terrainHeight(x, z), z});
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // A row holds cells + 1 = 101 vertices, so the first cell has a = 0, b = 1, c = 101, d
            // = 102. The winding a, c, b and b, c, d makes both triangles face up.
            std::uint32_t a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
            l.indices.insert(l.indices.end(), {a, c, b, b, c, d});
        }

    std::mt19937 rng(7);
    auto range = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    auto place = [&](Piece::Kind kind, Vec3 size, bool trigger) {
        float x = range(-90, 90), z = range(-90, 90);
        Quat yaw = Quat::euler(0, range(0, 360), 0);
        // Sunk 0.1 m into the terrain, as placed objects are.
        l.pieces.push_back(
            {kind, {x, terrainHeight(x, z) + size.y * 0.5f - 0.1f, z}, yaw, size, trigger});
    };
    for (int i = 0; i < 160; ++i) place(Piece::Capsule, {0.3f, 6, 0}, false);  // trees
    for (int i = 0; i < 120; ++i) {                                            // rocks
        float s = range(0.6f, 2.0f);
        place(Piece::Box, {s, s * 0.7f, s * 1.2f}, false);
    }
    for (int i = 0; i < 40; ++i) place(Piece::Box, {4, 3, 4}, false);     // huts
    for (int i = 0; i < 80; ++i) place(Piece::Box, {4, 1, 0.1f}, false);  // fences
    for (int i = 0; i < 8; ++i) place(Piece::Box, {4, 2, 4}, true);       // hiding spots
    for (int i = 0; i < 2; ++i) place(Piece::Box, {12, 1.5f, 12}, true);  // water

    // Each character walks a circle crossing two more hiding spots.
    for (int c = 0; c < kCharacters; ++c) {
        // Centres 24 m apart in x, from -60 to 60, on alternating sides of z = 0. With a radius of
        // 10 m the circles don't meet.
        Vec3 centre{-60.0f + 24.0f * c, 0, (c % 2 ? 30.0f : -30.0f)};
        l.circleCentre[c] = centre;
        // Nearly opposite points of the circle. At 0.024 rad per step a character reaches the
        // first after about 21 steps and needs about 262 steps for a round, so it keeps entering
        // and leaving volumes.
        for (float angle : {0.5f, 3.6f}) {
            float x = centre.x + l.circleRadius * std::cos(angle);
            float z = centre.z + l.circleRadius * std::sin(angle);
            l.pieces.push_back(
                {Piece::Box, {x, terrainHeight(x, z) + 1, z}, Quat::identity(), {3, 2, 3}, true});
        }
    }
    return l;
}

// Built once and kept to the end of the program; the raw terrain shape points straight into its
// arrays.
const Layout& layout() {
    static const Layout l = makeLayout();
    return l;
}

// The point of the circle at angle 0, where Walk begins, 5 cm above the ground so that the capsule
// starts clear of the terrain and settles onto it.
Vec3 startFeet(int c) {
    const Layout& l = layout();
    Vec3 p = l.circleCentre[c] + Vec3{l.circleRadius, 0, 0};
    p.y = terrainHeight(p.x, p.z) + 0.05f;
    return p;
}

// The walk, the same for both worlds: round the circle, gravity unless grounded.
struct Walk {
    float angle = 0;
    float ySpeed = 0;
    // Moves along the tangent by 12 * 0.02 = 0.24 m, while the angle grows by 0.24 / 10 = 0.024
    // rad. The angle advances even if an obstacle stops the character, so the displacement depends
    // on the step count and on `grounded`, not on the position.
    Vec3 next(bool grounded) {
        angle += kSpeed * kDt / layout().circleRadius;
        // On the ground ySpeed keeps its last value instead of going to 0, so the step still
        // presses down and the mover finds the ground again. The first step in the air gives
        // -0.196 m/s, about 4 mm down.
        if (!grounded) ySpeed -= kGravity * kDt;
        Vec3 dir{-std::sin(angle), 0, std::cos(angle)};
        return dir * (kSpeed * kDt) + Vec3{0, ySpeed * kDt, 0};
    }
};

// ---- through our layer -----------------------------------------------------------------

class Counter final : public hs::Behaviour {
public:
    // Sits on the trigger volumes and on the characters, so a touching pair is counted twice per
    // step, once on each side; RawWorld adds 2 per pair to match.
    long long reactions = 0;
    void onTriggerEnter(hs::GameObject&) override { ++reactions; }
    void onTriggerStay(hs::GameObject&) override { ++reactions; }
    void onTriggerExit(hs::GameObject&) override { ++reactions; }
};

class FullScene final : public hs::SceneSource {
public:
    // Turns the layout into game objects: the terrain mesh, one object per piece, then the
    // characters in index order.
    void build(hs::Scene& s) override {
        const Layout& l = layout();
        auto& ground = s.create("terrain").addComponent<hs::MeshCollider>();
        ground.setMesh(l.vertices, l.indices);
        for (const Piece& p : l.pieces) {
            hs::GameObject& o = s.create(p.trigger ? "volume" : "obstacle");
            o.transform().setPositionAndRotation(p.position, p.rotation);
            hs::Collider* c;
            if (p.kind == Piece::Box) {
                auto& box = o.addComponent<hs::BoxCollider>();
                box.size = p.size;
                c = &box;
            } else {
                auto& cap = o.addComponent<hs::CapsuleCollider>();
                cap.radius = p.size.x;
                cap.height = p.size.y;
                c = &cap;
            }
            c->staticBody = true;
            c->isTrigger = p.trigger;
            if (p.trigger) o.addComponent<Counter>();
        }
        for (int i = 0; i < kCharacters; ++i) {
            hs::GameObject& o = s.create("character");
            o.transform().localPosition = startFeet(i);
            auto& cc = o.addComponent<hs::CharacterController>();
            cc.radius = kRadius;
            cc.height = kHeight;
            // Lifts the capsule by half its height, so the object's position is at the feet.
            // feet() depends on this.
            cc.center = {0, kHeight / 2, 0};
            o.addComponent<Counter>();
        }
    }
};

// The scene run through the engine layer. step() calls the controllers and the physics world
// directly instead of engine.frame(), which leaves the engine's other frame work out of the
// measurement.
struct OurWorld {
    hs::ManualClock clock;
    hs::Engine engine{clock};
    hs::PhysicsWorld world;
    std::vector<hs::CharacterController*> characters;
    Walk walks[kCharacters];

    OurWorld() {
        engine.addSystem(world);
        engine.addScene(0, "Full", [] { return std::make_unique<FullScene>(); });
        engine.openScene(0);
        // Taken after the scene is open, when the characters exist. Entry i has to be the i-th one
        // created, because the walks and the raw world go by the same index.
        characters = hs::findObjectsOfType<hs::CharacterController>();
    }
    // `grounded` comes from the previous move and decides whether gravity adds speed this time.
    // The physics step follows the moves, so it sees where the characters ended.
    void step() {
        for (int i = 0; i < kCharacters; ++i)
            characters[i]->move(walks[i].next(characters[i]->isGrounded()));
        world.physicsStep(kDt);
    }
    Vec3 feet(int i) const { return characters[i]->transform().position(); }
};

// ---- raw Bullet ------------------------------------------------------------------------

btVector3 bt(Vec3 v) {
    return {v.x, v.y, v.z};
}
Vec3 vec(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// Kept in each object's user index. A character has neither bit, an obstacle has kStaticBit and a
// volume has both.
enum : int { kTriggerBit = 1, kStaticBit = 2 };

struct RawFilter final : btOverlapFilterCallback {
    // Lets a pair through if one side is a trigger and not both are static. Character and volume:
    // 0 | 3 has the trigger bit, 0 & 3 is 0, so yes. Character and obstacle has no trigger, volume
    // and obstacle are both static, so no. Obstacles stop characters through the sweeps alone.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        int a = static_cast<btCollisionObject*>(p0->m_clientObject)->getUserIndex();
        int b = static_cast<btCollisionObject*>(p1->m_clientObject)->getUserIndex();
        return ((a | b) & kTriggerBit) && !((a & b) & kStaticBit);
    }
};

// Keeps the nearest hit of a sweep that works against the motion, with its normal, point and
// object.
struct RawSweep final : btCollisionWorld::ConvexResultCallback {
    const btCollisionObject* self;
    btVector3 dir;
    btVector3 normal{0, 1, 0}, point{0, 0, 0};
    const btCollisionObject* object = nullptr;
    RawSweep(const btCollisionObject* s, const btVector3& d) : self(s), dir(d) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Skips the mover itself and trigger volumes, which don't block. Other characters do.
        return o != self && !(o->getUserIndex() & kTriggerBit);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool inWorld) override {
        btVector3 n =
            inWorld ? r.m_hitNormalLocal
                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // A surface the capsule moves along or away from is no obstacle. Returning the fraction
        // unchanged lets the search go on; without this a capsule already touching a wall could
        // not leave it.
        if (n.dot(dir) >= 0) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        normal = n;
        point = r.m_hitPointLocal;
        object = r.m_hitCollisionObject;
        return r.m_hitFraction;
    }
};

// The same up / slide / down passes as the character controller, on bare Bullet objects.
struct RawMover {
    const btCollisionWorld& world;
    const btConvexShape& shape;
    const btCollisionObject& self;
    // The skin is the gap kept to surfaces, so that the next sweep doesn't start in contact. The
    // small tolerance on the cosine still accepts a slope of exactly 45 degrees.
    float skin = 0.02f, minGroundY = std::cos(45 * hs::kDeg2Rad) - 1e-4f;
    bool grounded = false;

    struct Hit {
        bool hit = false;
        float distance = 0;
        Vec3 normal, point;
        const btCollisionObject* object = nullptr;
    };
    // Sweeps the capsule without rotation. dir must have unit length, since the hit fraction is
    // turned into metres by multiplying with `distance`.
    Hit sweep(Vec3 from, Vec3 dir, float distance) const {
        RawSweep cb(&self, bt(dir));
        btQuaternion q = btQuaternion::getIdentity();
        world.convexSweepTest(&shape, btTransform(q, bt(from)),
                              btTransform(q, bt(from + dir * distance)), cb);
        if (!cb.object) return {};
        return {true, cb.m_closestHitFraction * distance, vec(cb.normal.normalized()),
                vec(cb.point), cb.object};
    }
    // Tells whether a steep hit is really the rim of a walkable surface, as when the capsule's
    // round bottom rests on the edge of a box. The sweep's normal is tilted there although the top
    // is flat.
    bool edge(const Hit& h) const {
        Vec3 flat{h.normal.x, 0, h.normal.z};
        if (flat.lengthSquared() < 1e-8f) return false;
        // Goes 2 cm against the normal, onto the object, and casts a ray from 5 cm above to 5 cm
        // below that point. Only the object that was hit is tested, so neighbours can't answer for
        // it.
        Vec3 probe = h.point - flat.normalized() * 0.02f;
        btVector3 from = bt(probe + Vec3{0, 0.05f, 0}), to = bt(probe - Vec3{0, 0.05f, 0});
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        btQuaternion q = btQuaternion::getIdentity();
        btCollisionWorld::rayTestSingle(
            btTransform(q, from), btTransform(q, to), const_cast<btCollisionObject*>(h.object),
            h.object->getCollisionShape(), h.object->getWorldTransform(), cb);
        return cb.hasHit() && cb.m_hitNormalWorld.normalized().y() >= minGroundY;
    }
    // Moves until the motion is used up, turning what is left along each surface met, in at most
    // four passes. With `down` set it looks for ground and stops there instead of sliding.
    Vec3 slide(Vec3 pos, Vec3 motion, bool down, bool& onGround) const {
        Vec3 remaining = motion, planes[4];
        int count = 0;
        for (int i = 0; i < 4; ++i) {
            float len = remaining.length();
            if (len < 1e-5f) break;
            Vec3 dir = remaining / len;
            // Sweeps a skin's width further than the motion, to notice a surface that the move
            // would end too close to.
            Hit h = sweep(pos, dir, len + skin);
            if (!h.hit) {
                pos += remaining;
                break;
            }
            Vec3 n = h.normal;
            float approach = -hs::dot(dir, n);
            // Stops where the gap square to the surface equals the skin. Head-on at 0.10 m the
            // travel is 0.10 - 0.02 = 0.08 m; with an approach of 0.5 it is 0.10 - 0.04 = 0.06 m.
            // Almost parallel motion would make the division explode, so there the travel becomes
            // 0.
            float travel = std::clamp(
                h.distance - (approach > 1e-3f ? skin / approach : len + skin), 0.0f, len);
            pos += dir * travel;
            remaining = dir * (len - travel);
            bool walkable = n.y >= minGroundY;
            if (down) {
                // Ending here keeps a character from creeping down a walkable slope under its own
                // gravity.
                if (walkable || edge(h)) {
                    onGround = true;
                    return pos;
                }
            } else if (!walkable) {
                // A surface too steep to walk on is treated as an upright wall, so that horizontal
                // motion isn't turned upwards along it.
                Vec3 flat{n.x, 0, n.z};
                if (flat.lengthSquared() > 1e-6f) n = flat.normalized();
            }
            remaining -= n * hs::dot(remaining, n);
            // If the new direction runs into a plane met earlier, the motion is limited to the
            // line where the two planes cross. Nearly parallel planes have no such line, and the
            // motion ends.
            for (int k = 0; k < count; ++k) {
                if (hs::dot(remaining, planes[k]) >= -1e-6f) continue;
                Vec3 crease = hs::cross(planes[k], n);
                float cl = crease.length();
                remaining = cl > 1e-4f ? crease * (hs::dot(remaining, crease) / (cl * cl)) : Vec3{};
                break;
            }
            // Motion that no longer points forward would make the character jitter in a corner.
            // One plane is stored per pass, so `planes` needs as many entries as the loop has
            // passes.
            if (hs::dot(remaining, motion) <= 0) break;
            planes[count++] = n;
        }
        return pos;
    }
    // Three passes: up by the rise and the step height, sideways, then down by the fall and
    // whatever the step added. With a 0.3 m step, a ceiling that allows 0.2 m and a fall of 0.1 m,
    // it goes up 0.2 m and then down at most 0.3 m. The ground is found in the down pass alone.
    Vec3 run(Vec3 start, Vec3 horizontal, float vertical, float stepUp, bool& onGround) const {
        Vec3 pos = start;
        float rise = std::max(vertical, 0.0f), stepped = 0;
        onGround = false;
        if (float up = rise + stepUp; up > 1e-5f) {
            Hit h = sweep(pos, {0, 1, 0}, up + skin);
            float travel = h.hit ? std::clamp(h.distance - skin, 0.0f, up) : up;
            pos.y += travel;
            // Just the part of the lift that belongs to the step; a real rise isn't taken back.
            stepped = std::max(travel - rise, 0.0f);
        }
        if (horizontal.lengthSquared() > 1e-10f) pos = slide(pos, horizontal, false, onGround);
        if (float d = stepped + std::max(-vertical, 0.0f); d > 1e-5f)
            pos = slide(pos, {0, -d, 0}, true, onGround);
        return pos;
    }
    Vec3 move(Vec3 start, Vec3 displacement) {
        Vec3 horizontal{displacement.x, 0, displacement.z};
        // Steps are climbed from the ground and with sideways motion only, so a falling character
        // can't pull itself up a ledge.
        bool tryStep = grounded && horizontal.lengthSquared() > 1e-10f;
        bool onGround = false;
        Vec3 end = run(start, horizontal, displacement.y, tryStep ? 0.3f : 0, onGround);
        // The step attempt ended higher than the motion asked for and without ground, so its lift
        // must not stay: the move is repeated from the start without the step.
        if (tryStep && !onGround && end.y > start.y + std::max(displacement.y, 0.0f) + 1e-4f)
            end = run(start, horizontal, displacement.y, 0, onGround);
        grounded = onGround;
        return end;
    }
};

struct RawWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    RawFilter filter;
    std::unique_ptr<btTriangleIndexVertexArray> triangles;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    btCollisionObject* characters[kCharacters];
    std::unique_ptr<btCapsuleShape> capsules[kCharacters];
    std::unique_ptr<RawMover> movers[kCharacters];
    Vec3 centres[kCharacters];
    Walk walks[kCharacters];
    // Touching pairs of the last step and of this one, both sorted, with the lower address first.
    std::vector<std::pair<const btCollisionObject*, const btCollisionObject*>> pairs, found;
    long long reactions = 0;

    // Registers an object with the world and keeps it. The shape stays with the caller. Objects
    // are held by pointer, so the returned reference stays good when the vector grows.
    btCollisionObject& add(btCollisionShape* shape, const btTransform& at, int flags) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setWorldTransform(at);
        // Set before the object joins the world, because the pair filter reads it as soon as the
        // broadphase finds an overlap.
        o->setUserIndex(flags);
        o->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                             (flags & kStaticBit ? btCollisionObject::CF_STATIC_OBJECT
                                                 : btCollisionObject::CF_KINEMATIC_OBJECT));
        // Sleeping objects are left out of the bounds update, and Bullet skips pairs in which both
        // sides sleep. The characters must therefore stay awake for their contacts to be found.
        o->forceActivationState(flags & kStaticBit ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
        world.addCollisionObject(o.get());
        objects.push_back(std::move(o));
        return *objects.back();
    }

    RawWorld() {
        // Installed before any object is added, since adding one already creates pairs.
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        // Restricts the bounds update to active objects; otherwise the static pieces would cost
        // time in each step.
        world.setForceUpdateAllAabbs(false);
        const Layout& l = layout();
        // Bullet reads the layout's arrays in place. The stride of 12 bytes is three 32-bit
        // indices or three floats, so Vec3 has to remain three packed floats.
        triangles = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(l.indices.size() / 3),
            const_cast<int*>(reinterpret_cast<const int*>(l.indices.data())), 12,
            static_cast<int>(l.vertices.size()), const_cast<float*>(&l.vertices[0].x), 12);
        shapes.push_back(std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true));
        btTransform identity = btTransform::getIdentity();
        add(shapes.back().get(), identity, kStaticBit);
        for (const Piece& p : l.pieces) {
            if (p.kind == Piece::Box) {
                Vec3 h = p.size * 0.5f;
                auto box = std::make_unique<btBoxShape>(bt(h));
                // The margin is at most half the smallest half extent: a fence 0.1 m thick has a
                // half extent of 0.05 m and gets 0.025 m instead of 0.04 m.
                box->setMargin(std::min(0.04f, 0.5f * std::min({h.x, h.y, h.z})));
                shapes.push_back(std::move(box));
            } else {
                shapes.push_back(
                    std::make_unique<btCapsuleShape>(p.size.x, p.size.y - 2 * p.size.x));
            }
            btTransform at(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w),
                           bt(p.position));
            add(shapes.back().get(), at, kStaticBit | (p.trigger ? kTriggerBit : 0));
        }
        for (int i = 0; i < kCharacters; ++i) {
            capsules[i] = std::make_unique<btCapsuleShape>(kRadius, kHeight - 2 * kRadius);
            // The raw world tracks capsule centres, half a height above the feet.
            centres[i] = startFeet(i) + Vec3{0, kHeight / 2, 0};
            characters[i] = &add(capsules[i].get(),
                                 btTransform(btQuaternion::getIdentity(), bt(centres[i])), 0);
            movers[i] = std::make_unique<RawMover>(RawMover{world, *capsules[i], *characters[i]});
        }
    }

    void step() {
        for (int i = 0; i < kCharacters; ++i) {
            centres[i] = movers[i]->move(centres[i], walks[i].next(movers[i]->grounded));
            // Done right after the move, so the next character's sweep meets this one at its new
            // place; the sweep searches by these bounds.
            characters[i]->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), bt(centres[i])));
            world.updateSingleAabb(characters[i]);
        }
        // Bullet keeps contact points between steps. Emptying the manifolds makes the test below
        // see this step's contacts alone.
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
            dispatcher.getManifoldByIndexInternal(i)->clearManifold();
        world.performDiscreteCollisionDetection();
        found.clear();
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            bool touching = false;
            // A manifold may hold points that are near but still apart; a negative distance means
            // real overlap.
            for (int p = 0; p < m->getNumContacts() && !touching; ++p)
                touching = m->getContactPoint(p).getDistance() < 0;
            if (touching)
                found.emplace_back(std::min(m->getBody0(), m->getBody1()),
                                   std::max(m->getBody0(), m->getBody1()));
        }
        // Sorted lists let one walk over both compare them: with {A, B} before and {B, C} now, A
        // ends, B stays and C begins, which makes 6 reactions.
        std::sort(found.begin(), found.end());
        // Begin, stay or end for each pair, one reaction to each side.
        std::size_t a = 0, b = 0;
        while (a < pairs.size() || b < found.size()) {
            if (b == found.size() || (a < pairs.size() && pairs[a] < found[b]))
                ++a;
            else if (a == pairs.size() || found[b] < pairs[a])
                ++b;
            else
                ++a, ++b;
            reactions += 2;
        }
        // This step's pairs become the last step's, and the old vector's memory is used again.
        pairs.swap(found);
        benchmark::DoNotOptimize(reactions);
    }
    Vec3 feet(int i) const { return centres[i] - Vec3{0, kHeight / 2, 0}; }
};

// ---- benchmarks ------------------------------------------------------------------------

// Both start from their first steps, so the same contacts happen in the timed part.
constexpr int kWarmup = 50;

// Walks all Counter components, so it is called outside the timed loop.
long long reactionsDelivered() {
    long long n = 0;
    for (Counter* c : hs::findObjectsOfType<Counter>()) n += c->reactions;
    return n;
}

void BM_PhysicsStepSixCharacters(benchmark::State& state) {
    OurWorld w;
    for (int i = 0; i < kWarmup; ++i) w.step();
    // Taken after the warm-up, whose reactions would otherwise count towards the average.
    const long long before = reactionsDelivered();
    for (auto _ : state) w.step();
    state.counters["reactions_per_step"] = static_cast<double>(reactionsDelivered() - before) /
                                           static_cast<double>(state.iterations());
}
BENCHMARK(BM_PhysicsStepSixCharacters)->Unit(benchmark::kMicrosecond);

void BM_RawBulletStepSixCharacters(benchmark::State& state) {
    // This world is the one timed. The check below uses two fresh worlds, so `raw` has done the
    // warm-up steps and no more when the timing starts.
    RawWorld raw;
    for (int i = 0; i < kWarmup; ++i) raw.step();
    {
        // Same work: after the same steps the characters stand where ours do.
        OurWorld ours;
        RawWorld check;
        float worst = 0;
        // 500 steps are 12 rad, almost two rounds, so each walk comes to its marked volumes and
        // the obstacles on its way.
        for (int s = 0; s < 500; ++s) {
            ours.step();
            check.step();
            for (int i = 0; i < kCharacters; ++i)
                worst = std::max(worst, hs::distance(ours.feet(i), check.feet(i)));
        }
        state.counters["max_divergence_m"] = worst;
        // More than 1 cm of difference at any step means the two sides did different work, and the
        // comparison is given up.
        if (worst > 0.01f) state.SkipWithError("the raw mover does not walk where ours does");
    }
    const long long before = raw.reactions;
    for (auto _ : state) raw.step();
    state.counters["reactions_per_step"] =
        static_cast<double>(raw.reactions - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RawBulletStepSixCharacters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
