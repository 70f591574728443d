/*
 * Carries objects and components from creation to removal by way of queues and per-object flags.
 * New components reach awaken, either directly or when construction closes; enabling a behaviour
 * there queues its start, which runStarts later performs. Destruction is split too: markDestroy
 * only flags and queues, processDestroys runs the teardown hooks, and removeDead frees the
 * torn-down objects last. Hooks such as awake, start and onDestroy can call back into the scene,
 * so flags are set before the hooks run and lists are swapped out or walked by index.
 */
#include "platform/scene.hpp"

#include <algorithm>

#include "platform/sequence_scheduler.hpp"

namespace hs {

namespace {
void stopSequencesOf(Component& c) {
    if (auto* b = dynamic_cast<Behaviour*>(&c))
        if (auto* s = SequenceScheduler::current()) s->stopOwnedBy(*b);
}

// Lists a parent before its children, depth first. Callers get a snapshot, so later changes to the
// hierarchy don't disturb their loops.
void collectSubtree(GameObject& root, std::vector<GameObject*>& out) {
    out.push_back(&root);
    for (Transform* c : root.transform().children()) collectSubtree(c->gameObject(), out);
}
}  // namespace

Scene::~Scene() {
    // Engine shutdown without a final unload: free without calling game code.
    for (Behaviour* b : behaviours_)
        if (auto* s = SequenceScheduler::current()) s->stopOwnedBy(*b);
    // Cleared here rather than left to member destruction, which would destroy index_ and the
    // queues before objects_, as they are declared after it.
    objects_.clear();
}

GameObject& Scene::create(std::string name, GameObject* parent) {
    objects_.push_back(std::unique_ptr<GameObject>(new GameObject(*this, std::move(name))));
    GameObject& object = *objects_.back();
    if (parent) object.transform().setParent(&parent->transform(), false);
    if (constructing()) {
        object.awaitingAwake_ = true;
        unawakened_.push_back(&object);
    }
    return object;
}

// Only the outermost close awakens: with two scopes open, the first call takes the count from 2 to
// 1 and returns, the second reaches 0 and runs the batch.
void Scene::endConstruction() {
    if (--construction_ > 0) return;
    std::vector<GameObject*> batch;
    batch.swap(unawakened_);
    // Every flag drops before the first awake() runs, because registerComponent and
    // activationChanged pass over objects still marked as waiting.
    for (GameObject* object : batch) object->awaitingAwake_ = false;
    // Objects that are inactive now are left unawakened; activationChanged awakens their
    // components when they are switched on.
    for (GameObject* object : batch)
        if (object->activeInHierarchy() && !object->tornDown_) awaken(*object);
}

void Scene::registerComponent(GameObject& owner, Component& component) {
    index_.add(component);
    if (auto* b = dynamic_cast<Behaviour*>(&component)) behaviours_.push_back(b);
    if (constructing()) {
        // An object that already exists can gain a component during construction. The flag keeps
        // it from entering the batch twice.
        if (!owner.awaitingAwake_) {
            owner.awaitingAwake_ = true;
            unawakened_.push_back(&owner);
        }
        return;
    }
    if (owner.activeInHierarchy() && !owner.awaitingAwake_) awaken(owner);
}

void Scene::awaken(GameObject& object) {
    // By index: awake() may add components to its own object.
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (c.awoken_ || c.destroyPending_) continue;
        // Set before the call: if awake() adds a component, registerComponent re-enters this
        // function for the same object, and this one must not awaken again.
        c.awoken_ = true;
        c.awake();
        if (c.isActiveAndEnabled() && !object.destroyPending_) enableComponent(c);
        if (!object.activeInHierarchy()) return;  // switched itself off; the rest wait
    }
}

void Scene::enableComponent(Component& component) {
    component.onEnable();
    // A behaviour starts once in its life, and startQueued_ keeps repeated enabling before that
    // from queueing it twice.
    if (auto* b = dynamic_cast<Behaviour*>(&component); b && !b->started_ && !b->startQueued_) {
        b->startQueued_ = true;
        startQueue_.emplace_back(b);
    }
}

void Scene::disableComponent(Component& component) {
    component.onDisable();
}

void Scene::activationChanged(const std::vector<GameObject*>& changed, bool nowActive) {
    for (GameObject* object : changed) {
        if (object->awaitingAwake_ || object->tornDown_) continue;
        // An earlier object's hook may have flipped this one back; that nested change has done its
        // own work, so the outdated one is dropped.
        if (object->activeInHierarchy() != nowActive) continue;  // changed again meanwhile
        for (std::size_t i = 0; i < object->components_.size(); ++i) {
            Component& c = *object->components_[i];
            if (c.destroyPending_) continue;
            if (nowActive) {
                if (!c.awoken_) {
                    c.awoken_ = true;
                    c.awake();
                    if (c.isActiveAndEnabled()) enableComponent(c);
                } else if (c.enabled_) {
                    enableComponent(c);
                }
                if (!object->activeInHierarchy()) break;
            } else {
                if (c.awoken_ && c.enabled_) disableComponent(c);
                // A switched-off object runs no sequences.
                stopSequencesOf(c);
            }
        }
    }
}

void Scene::componentEnabledChanged(Component& component) {
    GameObject& owner = component.gameObject();
    // Before awakening, a change of enabled_ needs no hook here, since awaken and
    // activationChanged read the flag when they get to the component.
    if (!component.awoken_ || owner.awaitingAwake_ || !owner.activeInHierarchy() ||
        component.destroyPending_ || owner.tornDown_)
        return;
    if (component.enabled_)
        enableComponent(component);
    else
        disableComponent(component);
}

void Scene::runStarts() {
    // start() may enable further behaviours, which append to the queue and are started in this
    // same pass.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        Behaviour* b = startQueue_[i].get();
        if (!b || !b->startQueued_) continue;
        // Cleared even if the start is skipped below, so a behaviour that is inactive now can be
        // queued again when next enabled.
        b->startQueued_ = false;
        if (!b->started_ && b->isActiveAndEnabled() && !b->destroyPending()) {
            b->started_ = true;
            b->start();
        }
    }
    startQueue_.clear();
}

void Scene::markDestroy(GameObject& object, double atTime, bool now) {
    if (object.tornDown_) return;
    if (now) {
        // Gone for the rest of the frame: find skips it, reactions no longer reach it.
        std::vector<GameObject*> subtree;
        collectSubtree(object, subtree);
        for (GameObject* o : subtree) o->destroyPending_ = true;
    }
    // Only the root is queued, as teardown collects the subtree afresh. Queueing an object twice
    // is harmless: processDestroys skips it once it is torn down.
    pendingDestroy_.push_back({Ref<GameObject>(object), atTime});
}

void Scene::markDestroy(Component& component) {
    if (component.destroyPending_) return;
    component.destroyPending_ = true;
    pendingComponentDestroy_.emplace_back(component);
}

void Scene::teardown(GameObject& root) {
    std::vector<GameObject*> subtree;
    collectSubtree(root, subtree);
    // The whole subtree is flagged before any hook runs, then all disabling comes before the first
    // onDestroy().
    for (GameObject* o : subtree) {
        o->tornDown_ = true;
        o->destroyPending_ = true;
    }
    for (GameObject* o : subtree) {
        if (!o->activeInHierarchy()) continue;
        for (auto& c : o->components_)
            if (c->awoken_ && c->enabled_ && !c->destroyPending_) disableComponent(*c);
    }
    for (GameObject* o : subtree)
        for (auto& c : o->components_) {
            if (c->awoken_) c->onDestroy();
            stopSequencesOf(*c);
        }
    // Unlinks the root so that a surviving parent keeps no pointer to a transform about to be
    // freed. Links inside the subtree stay, since it goes as a whole.
    if (Transform* parent = root.transform().parent())
        std::erase(parent->children_, &root.transform());
    root.transform().parent_ = nullptr;
    hasDead_ = true;
}

void Scene::processDestroys(double now) {
    // Teardown runs game code (onDestroy), which may destroy more; loop until settled.
    for (bool progressed = true; progressed;) {
        progressed = false;
        std::vector<Ref<Component>> components;
        // Marks made by the hooks below land in the emptied member list and are handled on the
        // next pass.
        components.swap(pendingComponentDestroy_);
        for (auto& ref : components) {
            Component* c = ref.get();
            if (!c || c->owner_->tornDown_) continue;
            progressed = true;
            if (c->awoken_ && c->enabled_ && c->owner_->activeInHierarchy()) disableComponent(*c);
            if (c->awoken_) c->onDestroy();
            stopSequencesOf(*c);
            // The raw pointers in behaviours_ and the index must go before the last line of this
            // loop frees the component.
            if (auto* b = dynamic_cast<Behaviour*>(c)) std::erase(behaviours_, b);
            index_.remove(*c);
            if (c->reactsToTriggers_) GameObject::triggerInterestChanged();
            std::erase_if(c->owner_->components_, [c](auto& p) { return p.get() == c; });
        }
        // Due entries are moved out first because teardown can append to pendingDestroy_. With now
        // at 5.0, an entry at 4.9 or 5.0 is taken and one at 5.1 stays.
        std::vector<PendingDestroy> due;
        for (auto it = pendingDestroy_.begin(); it != pendingDestroy_.end();) {
            if (it->at <= now) {
                due.push_back(std::move(*it));
                it = pendingDestroy_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& d : due)
            if (GameObject* o = d.object.get(); o && !o->tornDown_) {
                teardown(*o);
                progressed = true;
            }
    }
    removeDead();
}

void Scene::destroyAll() {
    pendingDestroy_.clear();
    // Roots only: teardown takes each subtree whole.
    for (bool any = true; any;) {
        any = false;
        // onDestroy() may create objects, so the size is read again each step, and the outer loop
        // repeats until a pass finds no root left to tear down.
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            GameObject& o = *objects_[i];
            if (!o.tornDown_ && !o.transform().parent()) {
                teardown(o);
                any = true;
            }
        }
        // A time this large makes delayed destroys requested during teardown due at once.
        processDestroys(1e300);
    }
    startQueue_.clear();
}

void Scene::removeDead() {
    if (!hasDead_) return;
    hasDead_ = false;
    // Must precede the erasing of objects_, as the test reads each behaviour's owner; the index is
    // likewise updated while the components still exist.
    std::erase_if(behaviours_, [](Behaviour* b) { return b->gameObject().tornDown_; });
    for (const auto& o : objects_)
        if (o->tornDown_)
            for (const auto& c : o->components_) index_.markTornDown(*c);
    index_.removeTornDown();
    std::erase_if(objects_, [](auto& o) { return o->tornDown_; });
}

}  // namespace hs
