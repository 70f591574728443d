/*
 * Keeps the collision world, answers ray queries and turns overlaps with triggers into enter, stay
 * and exit reactions. Components attach their Body here, and each physicsStep syncs the moving
 * bodies, lets Bullet find pairs, and compares the touching ones with those of the last step. The
 * sorted contacts list is the shared state: reactions can change it by detaching bodies, so
 * delivery looks pairs up again before each call. Bullet only detects here and pushes nothing
 * apart. The first world made becomes the current one, which components join when they are
 * enabled.
 */
#include "platform/physics/physics_world.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "platform/log.hpp"
#include "platform/physics/body.hpp"
#include "platform/physics/character_controller.hpp"
#include "platform/physics/colliders.hpp"

namespace hs {

using physics_detail::Body;
using physics_detail::bodyOf;
using physics_detail::fromBt;
using physics_detail::toBt;

namespace physics_detail {

namespace {
std::atomic<std::uint64_t> gNextBodyId{1};
}

// Bullet hands back only its own object, so the user pointer is the way from a hit to its Body. It
// holds this address, so a Body must stay where it was made.
Body::Body(Collider* c, CharacterController* ch, GameObject& o)
    : collider(c), character(ch), owner(&o), id(gNextBodyId++) {
    object.setUserPointer(this);
}

Vec3 worldScale(const Transform& transform) {
    Vec3 s = transform.localScale;
    // Multiplies axis by axis and ignores rotations between parents: a local (3, 1, 1) under a
    // parent of (2, 1, 1) gives (6, 1, 1).
    for (const Transform* t = transform.parent(); t; t = t->parent()) s = scale(t->localScale, s);
    return s;
}

}  // namespace physics_detail

namespace {

PhysicsWorld* gWorld = nullptr;

// Layers outside 0..31 are treated as layer 0, which keeps the array index and the shift in range.
int layerIndex(int layer) {
    return layer >= 0 && layer < 32 ? layer : 0;
}

// Asks the component rather than the copy in Body, so queries between steps see a flag that was
// just changed. Characters are never triggers.
bool isTriggerNow(const Body& b) {
    return b.collider && b.collider->isTrigger;
}

// Closest non-trigger hit whose object's layer is in the mask.
class RayCallback final : public btCollisionWorld::RayResultCallback {
public:
    explicit RayCallback(std::uint32_t mask) : mask_(mask) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Body& b = *bodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return !isTriggerNow(b) && (layerBit(b.owner->layer) & mask_) != 0;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        // Returning the fraction clips the rest of the search, so a later accepted hit is nearer
        // and the last one stored is the closest.
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorld
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
    btVector3 normal{0, 0, 0};

private:
    std::uint32_t mask_;
};

}  // namespace

struct PhysicsWorld::Impl {
    enum class Phase : std::uint8_t { Begin, Stay, End };

    // A reacting pair, lower creation id first. `reachedA/B`: the begin reaction got as far as
    // that side, so it is owed an end reaction.
    struct Contact {
        // Pairs are of bodies, not of objects: two colliders on one object each have their own
        // contact and their own reactions. Ordering by ids instead of addresses keeps the delivery
        // order repeatable.
        std::uint64_t lo = 0, hi = 0;
        Body* a = nullptr;
        Body* b = nullptr;
        bool reachedA = false, reachedB = false;
        bool operator<(const Contact& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
        bool sameKey(const Contact& o) const { return lo == o.lo && hi == o.hi; }
    };
    // Holds references to the objects rather than Body pointers, since an earlier reaction may
    // have destroyed a body before this event is delivered.
    struct Event {
        Phase phase;
        std::uint64_t lo, hi;
        Ref<GameObject> a, b;
        bool toA = true, toB = true;
    };

    // Bullet only builds (and narrow-phase tests) pairs that can react.
    struct PairFilter final : btOverlapFilterCallback {
        const Impl* impl = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            return impl->canReact(
                *bodyOf(static_cast<const btCollisionObject*>(p0->m_clientObject)),
                *bodyOf(static_cast<const btCollisionObject*>(p1->m_clientObject)));
        }
    };

    Impl() {
        filter.impl = this;
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        // Static bodies never move: Bullet only recomputes the bounds of active (moving) ones.
        world.setForceUpdateAllAabbs(false);
    }

    bool layersCollide(int a, int b) const {
        // One lookup is enough because ignoreLayerCollision sets both directions.
        return (ignored[layerIndex(a)] & (1u << layerIndex(b))) == 0;
    }
    // A pair needs two different owners, at least one trigger, at least one body that is not
    // static, and one side listening for the other's tag. Two solid colliders therefore never form
    // a pair, however they overlap.
    bool canReact(const Body& a, const Body& b) const {
        return a.owner != b.owner && (a.trigger || b.trigger) && !(a.isStatic && b.isStatic) &&
               ((a.listensFor & b.tagBit) | (b.listensFor & a.tagBit)) != 0 &&
               layersCollide(a.layer, b.layer);
    }

    // Tags by bit; past 63 of them the rest share the last bit (a pair too many, never one
    // too few: reactions check the tag they are about).
    std::uint64_t tagBit(const std::string& tag) {
        auto it = std::find(tagNames.begin(), tagNames.end(), tag);
        std::size_t index = static_cast<std::size_t>(it - tagNames.begin());
        if (it == tagNames.end() && tagNames.size() < 63) tagNames.push_back(tag);
        // The first 63 tags get bits 0 to 62. A further tag is not stored, so its index stays 63
        // and it shares the last bit.
        return std::uint64_t{1} << std::min<std::size_t>(index, 63);
    }

    // Re-reads the owner's tag and what its reactions listen for; true when either changed.
    bool readInterest(Body& b) {
        std::uint64_t listens = 0;
        for (const auto& c : b.owner->components()) {
            if (!c->reactsToTriggers()) continue;
            const auto tags = static_cast<const Behaviour&>(*c).triggerTags();
            // A behaviour that names no tags listens for all of them, so every bit is set.
            if (tags.empty()) listens = ~std::uint64_t{0};
            for (const std::string& t : tags) listens |= tagBit(t);
        }
        const std::uint64_t bit = tagBit(b.owner->tag);
        const bool changed = bit != b.tagBit || listens != b.listensFor;
        b.tagBit = bit;
        b.listensFor = listens;
        b.tagSeen = b.owner->tag;
        return changed;
    }

    Contact* find(std::uint64_t lo, std::uint64_t hi) {
        // Binary search, so contacts must be sorted by the same order. The pointer holds only
        // until the list changes, which any reaction can cause.
        Contact key;
        key.lo = lo;
        key.hi = hi;
        auto it = std::lower_bound(contacts.begin(), contacts.end(), key);
        return it != contacts.end() && it->sameKey(key) ? &*it : nullptr;
    }

    static bool receives(const GameObject& o) {
        return o.activeInHierarchy() && !o.destroyPending();
    }

    void collectContacts() {
        found.clear();
        const int manifolds = dispatcher.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            bool touching = false;
            for (int p = 0; p < m->getNumContacts() && !touching; ++p)
                touching = m->getContactPoint(p).getDistance() < 0;
            if (!touching) continue;
            Body* a = bodyOf(m->getBody0());
            Body* b = bodyOf(m->getBody1());
            if (!canReact(*a, *b)) continue;
            // Puts the lower id first, so a pair has the same key whichever way round Bullet
            // stored it.
            if (a->id > b->id) std::swap(a, b);
            found.push_back(Contact{a->id, b->id, a, b});
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end(),
                                [](const Contact& x, const Contact& y) { return x.sameKey(y); }),
                    found.end());
    }

    // Compares the pairs found now with the last step's and queues begin, stay and end.
    void diffContacts() {
        events.clear();
        std::size_t i = 0, j = 0;
        // Walks two sorted lists side by side. With 1-2 and 1-3 before and 1-3 and 2-4 now, it
        // queues an end for 1-2, a stay for 1-3 and a begin for 2-4.
        while (i < contacts.size() || j < found.size()) {
            if (j == found.size() || (i < contacts.size() && contacts[i] < found[j])) {
                const Contact& c = contacts[i++];
                events.push_back({Phase::End, c.lo, c.hi, Ref<GameObject>(c.a->owner),
                                  Ref<GameObject>(c.b->owner), c.reachedA, c.reachedB});
            } else if (i == contacts.size() || found[j] < contacts[i]) {
                const Contact& c = found[j++];
                events.push_back({Phase::Begin, c.lo, c.hi, Ref<GameObject>(c.a->owner),
                                  Ref<GameObject>(c.b->owner)});
            } else {
                Contact& c = found[j++];
                // The new record replaces the old one, so what each side is owed has to be carried
                // over or its end reaction would be lost.
                c.reachedA = contacts[i].reachedA;
                c.reachedB = contacts[i++].reachedB;
                events.push_back({Phase::Stay, c.lo, c.hi, Ref<GameObject>(c.a->owner),
                                  Ref<GameObject>(c.b->owner)});
            }
        }
        // Must happen before delivery: a begin event looks for its pair in contacts and would be
        // dropped if it were not there yet.
        contacts.swap(found);
    }

    void deliver(const Event& e) {
        for (int side = 0; side < 2; ++side) {
            const bool isA = side == 0;
            if (e.phase == Phase::End) {
                // A side that never got the begin reaction gets no end reaction either.
                if (!(isA ? e.toA : e.toB)) continue;
            } else {
                // Re-looked up each time: reactions may have ended the pair meanwhile.
                Contact* c = find(e.lo, e.hi);
                if (!c) return;
                // Marked before the call, so that if this very reaction ends the pair, this side
                // still gets its end. The other side, not yet reached, gets neither.
                if (e.phase == Phase::Begin) (isA ? c->reachedA : c->reachedB) = true;
            }
            deliverSide(e, isA ? e.a : e.b, isA ? e.b : e.a);
        }
    }

    void deliverSide(const Event& e, const Ref<GameObject>& selfRef,
                     const Ref<GameObject>& otherRef) {
        GameObject* self = selfRef.get();
        // The receiver must be active and not about to be destroyed, for end reactions too; of the
        // other object only existence is required.
        if (!self || !otherRef || !receives(*self)) return;
        // A stack shared with nested deliveries (a reaction switching a collider off).
        const std::size_t first = recipients.size();
        // The behaviours are copied as references first, because a reaction may add or remove
        // components while the loop runs.
        const auto& components = self->components();
        for (std::size_t i = 0; i < components.size(); ++i)
            if (auto* b = dynamic_cast<Behaviour*>(components[i].get())) recipients.emplace_back(b);
        // Indexed access is needed: a nested delivery can grow the vector and move its elements.
        // It cuts its own entries off again, so this range stays intact.
        for (std::size_t i = first; i < recipients.size(); ++i) {
            // Ends the round as soon as a reaction has broken the pair, so later behaviours get no
            // begin or stay for it. End events skip this check, as their pair is already gone.
            if (e.phase != Phase::End && !find(e.lo, e.hi)) break;
            self = selfRef.get();
            GameObject* other = otherRef.get();
            if (!self || !other || !receives(*self)) break;
            Behaviour* b = recipients[i].get();
            if (!b || !b->awoken() || b->destroyPending()) continue;
            switch (e.phase) {
                case Phase::Begin:
                    b->onTriggerEnter(*other);
                    break;
                case Phase::Stay:
                    b->onTriggerStay(*other);
                    break;
                case Phase::End:
                    b->onTriggerExit(*other);
                    break;
            }
        }
        recipients.resize(first);
    }

    // Declaration order matters: each Bullet object is built from the ones above it and destroyed
    // before them.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    PairFilter filter;
    std::uint32_t ignored[32] = {};
    // Neither list owns its bodies. A body stores its index in both, so leaving needs no search.
    std::vector<Body*> bodies;
    std::vector<Body*> moving;
    std::vector<Contact> contacts;  // sorted
    std::vector<Contact> found;
    std::vector<Event> events;
    std::vector<Ref<Behaviour>> recipients;
    std::vector<std::string> tagNames;
    std::uint64_t interestEpoch = ~std::uint64_t{0};
    bool stepping = false;
    bool timingQueries = false;
    int queryDepth = 0;
    double querySeconds = 0;
};

namespace {
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// Decides once, at construction, whether this scope counts. Switching timing on or off while it is
// open therefore cannot unbalance the depth.
PhysicsWorld::QueryScope::QueryScope(const PhysicsWorld& world) : impl_(world.impl_.get()) {
    if (!impl_->timingQueries) {
        impl_ = nullptr;
        return;
    }
    // Only the outermost scope reads the clock, so nested queries are not counted twice.
    if (impl_->queryDepth++ == 0) start_ = steadySeconds();
}

PhysicsWorld::QueryScope::~QueryScope() {
    if (impl_ && --impl_->queryDepth == 0) impl_->querySeconds += steadySeconds() - start_;
}

void PhysicsWorld::timeQueries(bool on) {
    impl_->timingQueries = on;
}

double PhysicsWorld::takeQuerySeconds() {
    return std::exchange(impl_->querySeconds, 0.0);
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {
    // The second world never becomes current, so enabled components keep joining the first.
    if (gWorld) {
        log::error("A second physics world was made; colliders stay in the first");
        return;
    }
    gWorld = this;
    adoptExisting();
}

PhysicsWorld::~PhysicsWorld() {
    while (!impl_->bodies.empty()) detach(*impl_->bodies.back(), false);
    // All bodies are detached by now and their world pointers cleared, so components that outlive
    // the world do not call into it.
    if (gWorld == this) gWorld = nullptr;
    if (Engine::exists()) Engine::current().removeSystem(*this);
}

PhysicsWorld* PhysicsWorld::current() {
    return gWorld;
}

// Colliders switched on before the world existed join it now.
void PhysicsWorld::adoptExisting() {
    if (!Engine::exists()) return;
    Engine::current().forEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return false;
        for (std::size_t i = 0; i < o.components().size(); ++i) {
            Component* c = o.components()[i].get();
            // Takes only components that are awake, enabled and staying. One that is already in a
            // world is left alone by joinWorld.
            if (!c->awoken() || !c->enabled() || c->destroyPending()) continue;
            if (auto* col = dynamic_cast<Collider*>(c))
                col->joinWorld(*this);
            else if (auto* cc = dynamic_cast<CharacterController*>(c))
                cc->joinWorld(*this);
        }
        return false;
    });
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    // Checked before the shifts and array accesses below, which are valid for 0..31 only.
    if (layerBit(a) == 0 || layerBit(b) == 0) {
        log::error("ignoreLayerCollision: layers are 0..31");
        return;
    }
    std::uint32_t* m = impl_->ignored;
    if (ignore) {
        // Written both ways to keep the matrix symmetric: ignoring 2 and 5 sets bit 5 in row 2 and
        // bit 2 in row 5.
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    } else {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    }
    // Existing pairs were made under the old matrix.
    for (Body* body : impl_->bodies) impl_->world.refreshBroadphaseProxy(&body->object);
}

bool PhysicsWorld::layersCollide(int a, int b) const {
    return impl_->layersCollide(a, b);
}

namespace {
void applyFlags(Body& b) {
    // Bodies are placed by their transforms and never pushed, so all of them are static or
    // kinematic and without contact response.
    int flags = btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |=
        b.isStatic ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.character) flags |= btCollisionObject::CF_CHARACTER_OBJECT;
    b.object.setCollisionFlags(flags);
    // Sleeping bodies keep their bounds: only moving ones are recomputed each step.
    b.object.forceActivationState(b.isStatic ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
}
}  // namespace

// Expects a body whose shape, pose and flags are already synced. Interest and flags are set before
// the object is added, because Bullet may run the pair filter as soon as it enters the broadphase.
void PhysicsWorld::attach(Body& body) {
    Impl& m = *impl_;
    body.world = this;
    m.readInterest(body);
    applyFlags(body);
    body.slot = static_cast<int>(m.bodies.size());
    m.bodies.push_back(&body);
    if (!body.isStatic) {
        body.movingSlot = static_cast<int>(m.moving.size());
        m.moving.push_back(&body);
    }
    m.world.addCollisionObject(&body.object);
}

namespace {
// Fills the gap with the last body instead of shifting the list: removing A from A, B, C leaves C,
// B with C at index 0. The slot is set to -1 last, because when the removed body is itself the
// last one, the line above writes to the same field.
void eraseSlot(std::vector<Body*>& list, int& slot, int Body::*field) {
    Body* last = list.back();
    list[slot] = last;
    last->*field = slot;
    list.pop_back();
    slot = -1;
}
}  // namespace

void PhysicsWorld::detach(Body& body, bool react) {
    Impl& m = *impl_;
    if (body.world != this) return;
    m.world.removeCollisionObject(&body.object);
    eraseSlot(m.bodies, body.slot, &Body::slot);
    if (body.movingSlot >= 0) eraseSlot(m.moving, body.movingSlot, &Body::movingSlot);
    // Cleared before any reaction runs, so a reaction that disables the same component again finds
    // nothing to detach.
    body.world = nullptr;

    std::vector<Impl::Event> ended;
    // Removes the pairs first and delivers afterwards, since a reaction may detach more bodies and
    // change contacts, which must not happen during this pass.
    std::erase_if(m.contacts, [&](const Impl::Contact& c) {
        if (c.a != &body && c.b != &body) return false;
        if (react)
            ended.push_back({Impl::Phase::End, c.lo, c.hi, Ref<GameObject>(c.a->owner),
                             Ref<GameObject>(c.b->owner), c.reachedA, c.reachedB});
        return true;
    });
    for (const auto& e : ended) m.deliver(e);
}

void PhysicsWorld::bodyChanged(Body& body) {
    Impl& m = *impl_;
    if (body.world != this) return;
    applyFlags(body);
    if (body.isStatic && body.movingSlot >= 0) {
        eraseSlot(m.moving, body.movingSlot, &Body::movingSlot);
    } else if (!body.isStatic && body.movingSlot < 0) {
        body.movingSlot = static_cast<int>(m.moving.size());
        m.moving.push_back(&body);
    }
    // The step recomputes bounds for the moving list only, so a static body that changed gets its
    // new bounds here. Refreshing the proxy then drops its old pairs and lets the filter judge
    // them anew.
    m.world.updateSingleAabb(&body.object);
    m.world.refreshBroadphaseProxy(&body.object);
    // Pairs the body no longer qualifies for end at the next step.
}

void PhysicsWorld::physicsStep(float /*dt*/) {
    Impl& m = *impl_;
    if (m.stepping) return;  // a reaction cannot run a step inside a step
    // Clears the flag on every way out of the step, an exception included.
    struct Stepping {
        bool& flag;
        explicit Stepping(bool& f) : flag(f) { flag = true; }
        ~Stepping() { flag = false; }
    } stepping(m.stepping);
    // Behaviours that react came or went somewhere: re-read every body's listeners. Otherwise
    // only a moving body's tag can have changed (a static one's is read when it joins).
    if (const std::uint64_t epoch = GameObject::triggerInterestEpoch(); epoch != m.interestEpoch) {
        m.interestEpoch = epoch;
        for (std::size_t i = 0; i < m.bodies.size(); ++i)
            if (m.readInterest(*m.bodies[i])) bodyChanged(*m.bodies[i]);
    }
    for (std::size_t i = 0; i < m.moving.size();) {
        Body& b = *m.moving[i];
        bool changed = b.collider ? b.collider->syncBody() : b.character->syncBody();
        // readInterest stands first so that it runs even when changed is already true; the other
        // way round the new tag would not be read.
        if (b.tagSeen != b.owner->tag) changed = m.readInterest(b) || changed;
        if (changed) bodyChanged(b);
        // A body that turned static was replaced at this index by the last one, so the index stays
        // put and that body is synced too.
        if (i < m.moving.size() && m.moving[i] == &b) ++i;  // else it turned static
    }
    // Bullet keeps contact points from earlier steps and re-measures them along their old
    // normals, which reads a trigger passing through as still deep inside; start afresh.
    for (int i = 0; i < m.dispatcher.getNumManifolds(); ++i)
        m.dispatcher.getManifoldByIndexInternal(i)->clearManifold();
    // Bullet's own pass would visit every body for its bounds; only the moving ones change.
    for (Body* b : m.moving) m.world.updateSingleAabb(&b->object);
    // Needs the fresh bounds from above; the dispatch after it then computes contact points for
    // the pairs that passed the filter.
    m.world.computeOverlappingPairs();
    m.dispatcher.dispatchAllCollisionPairs(m.broadphase.getOverlappingPairCache(),
                                           m.world.getDispatchInfo(), &m.dispatcher);
    m.collectContacts();
    m.diffContacts();
    // The events are read in place, which works because the stepping flag keeps a reaction from
    // starting a step that would refill the list.
    for (std::size_t i = 0; i < m.events.size(); ++i) m.deliver(m.events[i]);
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, std::uint32_t layerMask,
                           RaycastHit* hit) const {
    Vec3 dir = direction.normalized();
    // Written as a negation so that a NaN distance is rejected along with zero and negative ones.
    if (dir.lengthSquared() == 0 || !(maxDistance > 0)) return false;
    // Bullet needs a finite segment; no scene is this large.
    maxDistance = std::min(maxDistance, 1.0e5f);
    return linecast(origin, origin + dir * maxDistance, layerMask, hit);
}

bool PhysicsWorld::linecast(Vec3 from, Vec3 to, std::uint32_t layerMask, RaycastHit* hit) const {
    QueryScope timed(*this);
    const float length = distance(from, to);
    if (length < 1e-6f) return false;
    RayCallback cb(layerMask);
    impl_->world.rayTest(toBt(from), toBt(to), cb);
    if (!cb.hasHit()) return false;
    // The caller may pass null to learn only whether something is in the way; on a miss the struct
    // is left untouched.
    if (hit) {
        const Body& b = *bodyOf(cb.m_collisionObject);
        // The fraction runs along the whole segment: 0.25 of a length of 10 is a distance of 2.5.
        hit->distance = cb.m_closestHitFraction * length;
        hit->point = lerp(from, to, cb.m_closestHitFraction);
        // A normal close to zero is passed on as it is, since normalizing it would divide by
        // almost nothing.
        hit->normal = fromBt(cb.normal.fuzzyZero() ? cb.normal : cb.normal.normalized());
        hit->collider = b.collider;
        hit->character = b.character;
        hit->gameObject = b.owner;
    }
    return true;
}

std::size_t PhysicsWorld::bodyCount() const {
    return impl_->bodies.size();
}
std::size_t PhysicsWorld::triggerContactCount() const {
    // Pairs as of the last step, less those whose bodies have left since.
    return impl_->contacts.size();
}
btCollisionWorld& PhysicsWorld::collisionWorld() {
    return impl_->world;
}
const btCollisionWorld& PhysicsWorld::collisionWorld() const {
    return impl_->world;
}

bool Physics::linecast(Vec3 from, Vec3 to, std::uint32_t layerMask, RaycastHit* hit) {
    PhysicsWorld* w = PhysicsWorld::current();
    // Without a world the query counts as a miss and the hit is not written.
    return w && w->linecast(from, to, layerMask, hit);
}

bool Physics::raycast(Vec3 origin, Vec3 direction, float maxDistance, std::uint32_t layerMask,
                      RaycastHit* hit) {
    PhysicsWorld* w = PhysicsWorld::current();
    return w && w->raycast(origin, direction, maxDistance, layerMask, hit);
}

void Physics::ignoreLayerCollision(int a, int b, bool ignore) {
    // Without a world the request is dropped, not remembered for one made later.
    if (PhysicsWorld* w = PhysicsWorld::current()) w->ignoreLayerCollision(a, b, ignore);
}

}  // namespace hs
