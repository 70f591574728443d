#pragma once
// Scene objects: GameObject with its Transform and Components, and weak references to them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/math.hpp"

namespace hs {

class Behaviour;
class Component;
class GameObject;
class Scene;

namespace object_detail {
using Reaction = void (Behaviour::*)(GameObject&);
// Whether T overrides a trigger reaction of Behaviour: the type of a member's address names
// the class that declares it.
template <class T>
constexpr bool reactsToTriggers() {
    if constexpr (!std::is_base_of_v<Behaviour, T>) {
        return false;
    } else {
        static_assert(
            requires {
                &T::onTriggerEnter;
                &T::onTriggerStay;
                &T::onTriggerExit;
            },
            "trigger reactions are public overrides");
        return !std::is_same_v<decltype(&T::onTriggerEnter), Reaction> ||
               !std::is_same_v<decltype(&T::onTriggerStay), Reaction> ||
               !std::is_same_v<decltype(&T::onTriggerExit), Reaction>;
    }
}

// Whether components of `c`'s concrete type are a T: one dynamic_cast for the first of each
// type, then a table read (finding components by type is on every frame's path). A table per
// thread, so no lock is needed.
template <class T, class C>
bool isA(const C& c) {
    thread_local std::vector<signed char> known;  // by type id: 0 untested, 1 a T, -1 not
    const auto id = static_cast<std::size_t>(c.typeId());
    if (id >= known.size()) known.resize(id + 1, 0);
    if (!known[id]) known[id] = dynamic_cast<const T*>(&c) ? 1 : -1;
    return known[id] > 0;
}
}  // namespace object_detail

// A component as a T, or null: what dynamic_cast<T*> gives, for the price of a table read.
template <class T, class C>
T* componentAs(C* c) {
    if (!c || !object_detail::isA<T>(*c)) return nullptr;
    if constexpr (std::is_base_of_v<C, std::remove_const_t<T>>)
        return static_cast<T*>(c);
    else
        return dynamic_cast<T*>(c);
}

// Shared between an object and every reference to it; cleared when the object is destroyed.
struct LifeToken {
    bool alive = true;
};

// A weak reference to a GameObject or Component: empty once its object has been destroyed,
// so game code can ask "is the reference empty? then look it up again".
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : ptr_(object) {
        if (object) token_ = object->lifeToken();
    }
    Ref(T& object) : Ref(&object) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const { return token_ && token_->alive ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    void reset() { *this = Ref(); }

private:
    std::shared_ptr<LifeToken> token_;
    T* ptr_ = nullptr;
};

// Base of everything a scene owns.
class Object {
public:
    Object() = default;
    virtual ~Object() { token_->alive = false; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::shared_ptr<LifeToken>& lifeToken() const { return token_; }
    bool alive() const { return token_->alive; }

private:
    std::shared_ptr<LifeToken> token_ = std::make_shared<LifeToken>();
};

// Position, rotation and scale relative to the parent; world values are derived on demand.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    GameObject& gameObject() const { return owner_; }

    Vec3 localPosition = Vec3::zero();
    Quat localRotation = Quat::identity();
    Vec3 localScale = Vec3::one();

    Vec3 position() const;
    void setPosition(Vec3 world);
    Quat rotation() const;
    void setRotation(Quat world);
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vec3 degrees) { setRotation(Quat::euler(degrees)); }
    Vec3 localEulerAngles() const { return localRotation.eulerAngles(); }
    void setLocalEulerAngles(Vec3 degrees) { localRotation = Quat::euler(degrees); }
    void setPositionAndRotation(Vec3 position, Quat rotation);

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    void translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }
    void rotate(Vec3 eulerDegrees) { localRotation = localRotation * Quat::euler(eulerDegrees); }
    void lookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::up());

    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;

    Transform* parent() const { return parent_; }
    // Keeps the world pose when `keepWorld` is true, the local pose otherwise.
    void setParent(Transform* parent, bool keepWorld = true);
    const std::vector<Transform*>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    Transform* child(std::size_t index) const {
        return index < children_.size() ? children_[index] : nullptr;
    }
    // A direct child by name, or a path "A/B/C" through children.
    Transform* find(std::string_view path) const;
    Transform& root();

private:
    friend class GameObject;
    friend class Scene;
    GameObject& owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

class GameObject final : public Object {
public:
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    ~GameObject() override;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);
    bool compareTag(std::string_view t) const { return tag == t; }
    // Destroy() has been called; the object goes away at the end of the frame.
    bool destroyPending() const { return destroyPending_; }
    // Counts every change, on any object, of which components react to triggers: the
    // physics world re-reads who listens for what when it moves on.
    static std::uint64_t triggerInterestEpoch();
    // Its place in its scene's order of objects (creation, or arrival among the survivors).
    std::uint64_t serial() const { return serial_; }

    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        component->reactsToTriggers_ = object_detail::reactsToTriggers<T>();
        attach(std::move(component));
        return ref;
    }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = componentAs<T>(c.get()); t && !isRemoved(*c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = componentAs<T>(c.get()); t && !isRemoved(*c)) out.push_back(t);
        return out;
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (Transform* c : transform_.children_)
            if (auto* t = c->gameObject().getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        collectInChildren(includeInactive, [&](GameObject& o) {
            auto found = o.getComponents<T>();
            out.insert(out.end(), found.begin(), found.end());
        });
        return out;
    }
    template <class T>
    T* getComponentInParent() {
        for (Transform* t = &transform_; t; t = t->parent())
            if (auto* c = t->gameObject().getComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Scene;
    friend class Engine;
    friend class Component;
    friend class Transform;
    friend class ComponentIndex;
    GameObject(Scene& scene, std::string objectName);

    void attach(std::unique_ptr<Component> component);
    static bool isRemoved(const Component& c);
    static void triggerInterestChanged();
    void renumber();  // now the last of its scene
    void refreshActiveInHierarchy(bool parentActive, std::vector<GameObject*>& changed);
    template <class F>
    void collectInChildren(bool includeInactive, F&& f) {
        if (!includeInactive && !activeInHierarchy_) return;
        f(*this);
        for (Transform* c : transform_.children_)
            c->gameObject().collectInChildren(includeInactive, f);
    }

    Scene* scene_;
    Transform transform_{*this};
    std::vector<std::unique_ptr<Component>> components_;
    std::uint64_t serial_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyPending_ = false;
    bool awaitingAwake_ = false;  // built inside a construction that has not closed yet
    bool tornDown_ = false;
};

// Something attached to a GameObject. Plain components hold data (colliders, widgets) and
// react to the lifecycle hooks below; Behaviour adds the per-frame steps.
class Component : public Object {
public:
    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const { return owner_->transform(); }
    const std::string& name() const { return owner_->name; }
    const std::string& tag() const { return owner_->tag; }
    bool compareTag(std::string_view t) const { return owner_->compareTag(t); }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && owner_->activeInHierarchy(); }
    bool awoken() const { return awoken_; }
    bool destroyPending() const { return destroyPending_ || owner_->destroyPending(); }

    // The class name without namespace, for logs, dumps and "Class.Handler" lookups.
    std::string className() const;
    // Its concrete type's id in the type index, and when it was added (process-wide order).
    int typeId() const { return typeId_; }
    std::uint64_t serial() const { return serial_; }
    // Where a walk of the scene's objects and their components meets it.
    bool walkedBefore(const Component& other) const {
        return owner_->serial_ != other.owner_->serial_ ? owner_->serial_ < other.owner_->serial_
                                                        : serial_ < other.serial_;
    }
    // Its class overrides a trigger reaction (onTriggerEnter, Stay or Exit).
    bool reactsToTriggers() const { return reactsToTriggers_; }

    // Lifecycle hooks, called by the engine. awake: once, when the object is first active
    // after it was built (all fields set). onEnable/onDisable: whenever the component starts
    // or stops being active and enabled. onDestroy: once, when it goes away, if awoken.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

private:
    friend class GameObject;
    friend class Scene;
    friend class Engine;
    friend class ComponentIndex;
    GameObject* owner_ = nullptr;
    int typeId_ = -1;
    std::uint64_t serial_ = 0;
    bool reactsToTriggers_ = false;
    bool enabled_ = true;
    bool awoken_ = false;
    bool destroyPending_ = false;
};

}  // namespace hs
