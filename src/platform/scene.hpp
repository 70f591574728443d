#pragma once
// A scene owns its GameObjects and runs their lifecycle: awakening after construction,
// the start queue, enable/disable on activation changes, and end-of-frame destruction.
#include <memory>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/component_index.hpp"
#include "platform/object.hpp"

namespace hs {

class Scene {
public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }

    // A new, active object. Outside construction its components awaken as they are added;
    // inside, they awaken together when the outermost construction ends.
    GameObject& create(std::string name, GameObject* parent = nullptr);
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    const std::vector<Behaviour*>& behaviours() const { return behaviours_; }
    // Its components by concrete type, in the order they were added.
    const ComponentIndex& components() const { return index_; }

    // While any construction is open, new objects are built with their fields set and are
    // awoken only when the outermost one closes (scene building, template copies).
    void beginConstruction() { ++construction_; }
    void endConstruction();
    bool constructing() const { return construction_ > 0; }

    // `now`: the object counts as destroyed from this moment (it goes at the end of the frame).
    void markDestroy(GameObject& object, double atTime, bool now);
    void markDestroy(Component& component);

    // Engine steps.
    void runStarts();
    void processDestroys(double now);
    void destroyAll();

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend class Engine;

    void registerComponent(GameObject& owner, Component& component);
    void awaken(GameObject& object);
    void enableComponent(Component& component);
    void disableComponent(Component& component);
    void activationChanged(const std::vector<GameObject*>& changed, bool nowActive);
    void componentEnabledChanged(Component& component);
    void teardown(GameObject& root);
    void removeDead();

    std::string name_;
    int buildIndex_;
    int construction_ = 0;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Behaviour*> behaviours_;
    ComponentIndex index_;
    std::vector<GameObject*> unawakened_;
    std::vector<Ref<Behaviour>> startQueue_;
    struct PendingDestroy {
        Ref<GameObject> object;
        double at;
    };
    std::vector<PendingDestroy> pendingDestroy_;
    std::vector<Ref<Component>> pendingComponentDestroy_;
    bool hasDead_ = false;
};

// RAII form of begin/endConstruction.
class ConstructionScope {
public:
    explicit ConstructionScope(Scene& scene) : scene_(scene) { scene_.beginConstruction(); }
    ~ConstructionScope() { scene_.endConstruction(); }
    ConstructionScope(const ConstructionScope&) = delete;
    ConstructionScope& operator=(const ConstructionScope&) = delete;

private:
    Scene& scene_;
};

}  // namespace hs
