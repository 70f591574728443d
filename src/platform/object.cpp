/*
 * Computes world poses by climbing the parents, and spreads activation changes down through the
 * children. Only local values are stored, so moving a parent moves its descendants without
 * touching them, at the cost of a climb on each world read. Activating and reparenting share one
 * refresh, which updates the flags of the whole subtree before the scene hears of it. Components
 * are stamped with owner, type and serial before the scene registers them.
 */
#include "platform/object.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "platform/component_index.hpp"
#include "platform/scene.hpp"

namespace hs {

namespace {
std::uint64_t gTriggerInterestEpoch = 0;
std::uint64_t gObjectSerials = 0;

// Multiplies scales axis by axis up to the root, leaving rotations out: parent (2, 1, 1) and local
// (3, 1, 1) give (6, 1, 1).
Vec3 worldScale(const Transform& t) {
    return t.parent() ? scale(worldScale(*t.parent()), t.localScale) : t.localScale;
}
Vec3 divide(Vec3 a, Vec3 b) {
    // A divisor within 1e-8 of zero, of either sign, becomes +1e-8, so an axis flattened to scale
    // 0 does not divide by zero.
    auto safe = [](float v) { return std::fabs(v) < 1e-8f ? 1e-8f : v; };
    return {a.x / safe(b.x), a.y / safe(b.y), a.z / safe(b.z)};
}
}  // namespace

Vec3 Transform::position() const {
    return parent_ ? parent_->transformPoint(localPosition) : localPosition;
}

void Transform::setPosition(Vec3 world) {
    localPosition = parent_ ? parent_->inverseTransformPoint(world) : world;
}

Quat Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation : localRotation;
}

void Transform::setRotation(Quat world) {
    // World is parent times local, so the parent's inverse goes on the left. Normalizing keeps
    // rounding errors from building up over repeated sets.
    localRotation = parent_ ? (parent_->rotation().inverse() * world).normalized() : world;
}

void Transform::setPositionAndRotation(Vec3 position, Quat rotation) {
    setPosition(position);
    setRotation(rotation);
}

void Transform::lookAt(Vec3 worldTarget, Vec3 worldUp) {
    Vec3 dir = worldTarget - position();
    // A target practically at this position gives no direction, so the rotation stays as it was.
    if (dir.lengthSquared() > 1e-10f) setRotation(Quat::lookRotation(dir, worldUp));
}

Vec3 Transform::transformPoint(Vec3 local) const {
    // Scales, rotates, then moves; inverseTransformPoint() undoes this in reverse order. Unrotated
    // at (10, 0, 0) with scale 2, local (1, 0, 0) becomes (12, 0, 0), and back (12 - 10) / 2 = 1.
    return position() + rotation() * scale(worldScale(*this), local);
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    return divide(rotation().inverse() * (world - position()), worldScale(*this));
}

void Transform::setParent(Transform* parent, bool keepWorld) {
    if (parent == parent_ || parent == this) return;
    // Read before relinking, because afterwards both would be computed through the new parent.
    Vec3 pos = position();
    Quat rot = rotation();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorld) setPositionAndRotation(pos, rot);
    std::vector<GameObject*> changed;
    owner_.refreshActiveInHierarchy(parent_ ? parent_->owner_.activeInHierarchy() : true, changed);
    if (!changed.empty()) owner_.scene().activationChanged(changed, owner_.activeInHierarchy());
}

// Each path part takes the first child with that name, active or not. A missing part or an empty
// path gives null.
Transform* Transform::find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty() && at) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : at->children_)
            if (c->owner_.name == part) {
                next = c;
                break;
            }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(at == this ? nullptr : at);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

GameObject::GameObject(Scene& scene, std::string objectName)
    : name(std::move(objectName)), scene_(&scene), serial_(++gObjectSerials) {}

void GameObject::renumber() {
    serial_ = ++gObjectSerials;
}

GameObject::~GameObject() {
    // Components are destroyed here while the object's name and transform still exist for their
    // destructors.
    components_.clear();
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    std::vector<GameObject*> changed;
    Transform* parent = transform_.parent();
    refreshActiveInHierarchy(parent ? parent->gameObject().activeInHierarchy() : true, changed);
    if (!changed.empty()) scene_->activationChanged(changed, activeInHierarchy_);
}

void GameObject::refreshActiveInHierarchy(bool parentActive, std::vector<GameObject*>& changed) {
    bool now = parentActive && activeSelf_;
    // Children depend on this object only through this value, so if it is unchanged, nothing below
    // can change either. Otherwise parents land in the list before their children.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    changed.push_back(this);
    for (Transform* c : transform_.children_)
        c->gameObject().refreshActiveInHierarchy(now, changed);
}

void GameObject::attach(std::unique_ptr<Component> component) {
    static std::uint64_t serials = 0;
    // Stays valid after the move below, which passes on ownership without moving the component
    // itself.
    Component& c = *component;
    c.owner_ = this;
    c.typeId_ = component_index::idOf(typeid(c));
    c.serial_ = ++serials;
    if (c.reactsToTriggers_) triggerInterestChanged();
    components_.push_back(std::move(component));
    scene_->registerComponent(*this, c);
}

std::uint64_t GameObject::triggerInterestEpoch() {
    return gTriggerInterestEpoch;
}

void GameObject::triggerInterestChanged() {
    ++gTriggerInterestEpoch;
}

bool GameObject::isRemoved(const Component& c) {
    return c.destroyPending_;
}

// Needs an attached component, as owner_ is null until attach(). The scene is told after the flag
// has changed.
void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    owner_->scene().componentEnabledChanged(*this);
}

std::string Component::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangled name is allocated with malloc, hence the free, which accepts null. On failure
    // the mangled name is used; on success hs::Animator becomes Animator.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string full = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

}  // namespace hs
