#include "platform/engine.hpp"

#include <algorithm>

#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/saved_state.hpp"
#include "platform/services/toast.hpp"
#include "platform/ui/panel_animation.hpp"
#include "platform/ui/ui_tree.hpp"

namespace hs {

namespace {
Engine* gEngine = nullptr;
}

// The empty scene with index -1 lets active_ be used before a load. Reading the clock here keeps
// the first frame from counting time before the engine existed.
Engine::Engine(Clock& clock)
    : clock_(clock), lastNow_(clock.now()), active_(std::make_unique<Scene>("Empty", -1)) {
    gEngine = this;
}

// gEngine is cleared after the unload, because destroyed objects' hooks may call
// Engine::current(), which aborts without one. The test leaves the pointer alone if another engine
// has taken it over.
Engine::~Engine() {
    unloadAll();
    if (gEngine == this) gEngine = nullptr;
}

void Engine::unloadAll() {
    active_->destroyAll();
    persistent_.destroyAll();
    scheduler_.stopAll();
}

Engine& Engine::current() {
    if (!gEngine) {
        log::error("Engine used before it was created");
        std::abort();
    }
    return *gEngine;
}

bool Engine::exists() {
    return gEngine != nullptr;
}

// ---- scenes ----------------------------------------------------------------------------

void Engine::addScene(int buildIndex, std::string name, SceneFactory factory) {
    scenes_[buildIndex] = SceneEntry{std::move(name), std::move(factory)};
}

bool Engine::hasScene(int buildIndex) const {
    return scenes_.count(buildIndex) > 0;
}

int Engine::sceneIndex(std::string_view name) const {
    for (auto& [index, entry] : scenes_)
        if (entry.name == name) return index;
    return -1;
}

// Prepares and switches at once, destroying the active scene's objects before it returns. A
// behaviour's hook should use loadScene(), which waits for the end of the frame.
bool Engine::openScene(int buildIndex) {
    if (!hasScene(buildIndex)) {
        log::error("No scene with build index " + std::to_string(buildIndex));
        return false;
    }
    auto source = scenes_[buildIndex].factory();
    source->prepare();
    activate(buildIndex, std::move(source));
    return true;
}

// Holds one load at a time, so a newer request replaces the waiting one. An unknown index returns
// false and leaves the waiting load in place.
bool Engine::queueLoad(int buildIndex, bool background, std::shared_ptr<AsyncOperation> op) {
    if (!hasScene(buildIndex)) {
        log::error("No scene with build index " + std::to_string(buildIndex));
        return false;
    }
    if (pendingLoad_)
        log::info("Scene load replaced by a load of scene " + scenes_[buildIndex].name);
    auto load = std::make_unique<PendingLoad>();
    load->buildIndex = buildIndex;
    load->source = scenes_[buildIndex].factory();
    load->operation = std::move(op);
    if (background) {
        SceneSource* source = load->source.get();
        // prepare() runs on another thread, while build() runs later in activate(), on the thread
        // that calls frame(). The raw pointer stays valid because the PendingLoad owns the source.
        load->prepared = std::async(std::launch::async, [source] { source->prepare(); });
        load->preparedAtFrame = time_.frameCount + simulatedLoadFrames_;
    }
    pendingLoad_ = std::move(load);
    return true;
}

bool Engine::loadScene(int buildIndex) {
    return queueLoad(buildIndex, false, nullptr);
}

bool Engine::loadScene(std::string_view name) {
    int index = sceneIndex(name);
    if (index < 0) {
        log::error("No scene named \"" + std::string(name) + "\"");
        return false;
    }
    return loadScene(index);
}

// The caller and the pending load share the operation: the caller can hold the switch back through
// allowSceneActivation. Null means no such scene.
std::shared_ptr<AsyncOperation> Engine::loadSceneAsync(int buildIndex) {
    auto op = std::make_shared<AsyncOperation>();
    if (!queueLoad(buildIndex, true, op)) return nullptr;
    return op;
}

std::shared_ptr<AsyncOperation> Engine::loadSceneAsync(std::string_view name) {
    int index = sceneIndex(name);
    if (index < 0) {
        log::error("No scene named \"" + std::string(name) + "\"");
        return nullptr;
    }
    return loadSceneAsync(index);
}

// Called near the end of frame(), when no behaviour loop is running, and again each frame until
// the load is ready and allowed. A load without an operation is prepared here, in one blocking
// step.
void Engine::activatePendingScene() {
    if (!pendingLoad_) return;
    PendingLoad& load = *pendingLoad_;
    if (load.prepared.valid()) {
        if (!backgroundLoadPrepared(load)) return;
        try {
            // get() rethrows what prepare() threw, and it leaves the future invalid. If activation
            // is held back, later frames therefore skip both branches and don't prepare again.
            load.prepared.get();
        } catch (const std::exception& e) {
            log::error("Scene " + scenes_[load.buildIndex].name + " failed to load: " + e.what());
            pendingLoad_.reset();
            return;
        }
    } else if (load.operation == nullptr) {
        load.source->prepare();
    }
    if (load.operation) {
        load.operation->progress_ = 0.9f;
        if (!load.operation->allowSceneActivation) return;
    }
    // Taken out first, since code run by activate() may queue the next load, which must not
    // overwrite the one in use.
    auto taken = std::move(pendingLoad_);
    activate(taken->buildIndex, std::move(taken->source));
    if (taken->operation) {
        taken->operation->progress_ = 1.0f;
        taken->operation->markDone();
    }
}

// Normally polls without blocking. With simulated frames, progress follows the frame count: 30
// frames queued at frame 100 are due at 130, and at 110 progress is 0.9 * (30 - 20) / 30 = 0.3.
bool Engine::backgroundLoadPrepared(PendingLoad& load) {
    if (simulatedLoadFrames_ == 0)
        return load.prepared.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (time_.frameCount < load.preparedAtFrame) {
        if (load.operation)
            load.operation->progress_ =
                0.9f *
                static_cast<float>(simulatedLoadFrames_ -
                                   (load.preparedAtFrame - time_.frameCount)) /
                static_cast<float>(simulatedLoadFrames_);
        return false;
    }
    // Blocks if the real work is slower than the simulated frames, so the frame of the switch
    // doesn't depend on thread timing.
    load.prepared.wait();
    return true;
}

// Destroys the old objects, tells the systems, then builds the new scene inside a
// ConstructionScope and runs starts after the scope has closed. The index must be registered, as
// scenes_[] would add an empty entry.
void Engine::activate(int buildIndex, std::unique_ptr<SceneSource> source) {
    // The old scene stays active while its objects run their last hooks.
    active_->destroyAll();
    for (EngineSystem* s : systems_) s->sceneUnloaded();
    active_ = std::make_unique<Scene>(scenes_[buildIndex].name, buildIndex);
    {
        ConstructionScope scope(*active_);
        source->build(*active_);
        for (auto& hook : sceneBuiltHooks_) hook(*active_);
        for (const auto& o : active_->objects()) reportMissingReferences(*o);
    }
    runStarts();
}

// ---- objects ---------------------------------------------------------------------------

void Engine::addTemplate(std::string name, TemplateBuilder builder) {
    templates_[std::move(name)] = std::move(builder);
}

bool Engine::hasTemplate(std::string_view name) const {
    return templates_.count(name) > 0;
}

GameObject* Engine::instantiate(std::string_view name, Vec3 position, Quat rotation,
                                GameObject* parent) {
    return instantiateFrom(templates_, name, position, rotation, parent);
}

void Engine::addNetworkTemplate(std::string name, TemplateBuilder builder) {
    networkTemplates_[std::move(name)] = std::move(builder);
}

bool Engine::hasNetworkTemplate(std::string_view name) const {
    return networkTemplates_.count(name) > 0;
}

GameObject* Engine::instantiateNetworked(std::string_view name, Vec3 position, Quat rotation) {
    return instantiateFrom(networkTemplates_, name, position, rotation, nullptr);
}

// Builds a copy named like "Door(Clone)" in the parent's scene, or in the active one without a
// parent; an unknown name gives null. The transform is set before the builder runs, so the builder
// can read it.
GameObject* Engine::instantiateFrom(const TemplateMap& templates, std::string_view name,
                                    Vec3 position, Quat rotation, GameObject* parent) {
    auto it = templates.find(name);
    if (it == templates.end()) {
        log::error("No template named \"" + std::string(name) + "\"");
        return nullptr;
    }
    Scene& scene = parent ? parent->scene() : *active_;
    ConstructionScope scope(scene);
    GameObject& root = scene.create(std::string(name) + "(Clone)", parent);
    root.transform().setPositionAndRotation(position, rotation);
    it->second(root);
    std::vector<Transform*> pending{&root.transform()};
    while (!pending.empty()) {
        Transform* t = pending.back();
        pending.pop_back();
        reportMissingReferences(t->gameObject());
        for (Transform* child : t->children()) pending.push_back(child);
    }
    return &root;
}

void Engine::reportMissingReferences(GameObject& object) {
    for (const auto& c : object.components()) {
        auto* behaviour = dynamic_cast<Behaviour*>(c.get());
        if (!behaviour) continue;
        RequiredReferences required;
        behaviour->requiredReferences(required);
        if (required.missing().empty()) continue;
        std::string names;
        for (const std::string& n : required.missing()) names += (names.empty() ? "" : ", ") + n;
        log::error("Mis-wired scene \"" + active_->name() + "\": " + behaviour->className() +
                   " on \"" + object.name + "\" has no " + names);
    }
}

const Component* Engine::sampleOfType(int typeId) const {
    for (const Scene* s : {static_cast<const Scene*>(active_.get()), &persistent_})
        if (const auto& list = s->components().ofType(typeId); !list.empty()) return list.front();
    return nullptr;
}

// One id returns the scene's own list without a copy; several are gathered in `merged` and sorted
// into walk order. The result may refer to `merged`, so that must outlive its use.
const std::vector<Component*>& Engine::ofTypes(const Scene& scene, const std::vector<int>& ids,
                                               std::vector<Component*>& merged) {
    if (ids.size() == 1) return scene.components().ofType(ids.front());
    merged.clear();
    for (int id : ids) {
        const auto& list = scene.components().ofType(id);
        merged.insert(merged.end(), list.begin(), list.end());
    }
    std::sort(merged.begin(), merged.end(),
              [](const Component* a, const Component* b) { return a->walkedBefore(*b); });
    return merged;
}

void Engine::destroy(GameObject& object, float delaySeconds) {
    object.scene().markDestroy(object, time_.time + std::max(0.0f, delaySeconds),
                               delaySeconds <= 0);
}

void Engine::destroy(Component& component) {
    component.gameObject().scene().markDestroy(component);
}

// Moves the whole tree from its root, whichever object in it was passed. The subtree is listed
// first, then each object changes owner together with its scene pointer, component index and
// behaviour list entries, which have to stay in step.
void Engine::dontDestroyOnLoad(GameObject& object) {
    GameObject& root = object.transform().root().gameObject();
    Scene& from = root.scene();
    if (&from == &persistent_) return;
    std::vector<GameObject*> subtree;
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        subtree.push_back(o);
        for (Transform* c : o->transform().children()) stack.push_back(&c->gameObject());
    }
    for (GameObject* o : subtree) {
        auto it = std::find_if(from.objects_.begin(), from.objects_.end(),
                               [o](auto& p) { return p.get() == o; });
        persistent_.objects_.push_back(std::move(*it));
        from.objects_.erase(it);
        o->scene_ = &persistent_;
        o->renumber();  // the survivors are walked in the order they arrived
        for (auto& c : o->components_) {
            persistent_.index_.adopt(*c, from.index_);
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
                std::erase(from.behaviours_, b);
                persistent_.behaviours_.push_back(b);
            }
        }
    }
}

// ---- frame -----------------------------------------------------------------------------

void Engine::runStarts() {
    persistent_.runStarts();
    active_->runStarts();
}

void Engine::physicsSteps() {
    time_.accumulator += time_.deltaTime;
    const double step = time_.fixedDeltaTime;
    // Whole steps only: with a step of 0.02, 0.05 gathered seconds give two steps and leave 0.01
    // for the next frame. The 1e-9 keeps rounding from postponing a step that is due.
    while (time_.accumulator + 1e-9 >= step) {
        time_.accumulator -= step;
        time_.fixedTime += step;
        // Makes Time::deltaTime() and Time::time() return the fixed values while the step runs.
        time_.inFixedStep = true;
        forEachBehaviour([](Behaviour& b) {
            if (b.started_ && b.enabled_ && b.owner_->activeInHierarchy_) b.fixedUpdate();
        });
        for (EngineSystem* s : systems_) s->physicsStep(time_.fixedDeltaTime);
        time_.inFixedStep = false;
    }
}

void Engine::processDestroys() {
    persistent_.processDestroys(time_.time);
    active_->processDestroys(time_.time);
}

void Engine::frame() {
    if (stopped_) return;
    double now = clock_.now();
    float real = static_cast<float>(std::max(0.0, now - lastNow_));
    lastNow_ = now;
    time_.unscaledDeltaTime = real;
    time_.unscaledTime += real;
    time_.deltaTime = std::min(real, time_.maximumDeltaTime) * time_.timeScale;
    time_.time += time_.deltaTime;
    ++time_.frameCount;
    inFrame_ = true;

    MainThreadQueue::drain();
    PanelAnimation::releaseWaiting();
    routeBackKey(*this);
    runStarts();
    physicsSteps();
    runStarts();
    forEachBehaviour([](Behaviour& b) {
        if (b.started_ && b.enabled_ && b.owner_->activeInHierarchy_) b.update();
    });
    for (EngineSystem* s : systems_) s->frameStep(time_.deltaTime);
    scheduler_.step(SequenceScheduler::Phase::Frame);
    forEachBehaviour([](Behaviour& b) {
        if (b.started_ && b.enabled_ && b.owner_->activeInHierarchy_) b.lateUpdate();
    });
    processDestroys();
    for (EngineSystem* s : systems_) s->draw();
    scheduler_.step(SequenceScheduler::Phase::EndOfFrame);
    processDestroys();
    flushSavedState();
    Input::endFrame();
    activatePendingScene();
    inFrame_ = false;
    if (quitRequested_) shutdown();
}

void Engine::redraw() {
    // No time passes: animations and their sounds stand still.
    const float delta = time_.deltaTime;
    time_.deltaTime = 0;
    for (EngineSystem* s : systems_) s->draw();
    time_.deltaTime = delta;
}

// Failed writes stay pending and are retried every frame; meanwhile the player is told, again
// every half minute, that progress is not being saved, and told once when it is again.
void Engine::flushSavedState() {
    if (!savedState_ || !savedState_->dirty()) return;
    savedState_->flush();
    const std::string& failure = savedState_->writeFailure();
    const double now = time_.unscaledTime;
    // A negative unsavedWarningAt_ means no warning is outstanding, so the good news appears only
    // after a bad one. Unscaled time keeps the half minute going while the game is paused.
    if (failure.empty()) {
        if (unsavedWarningAt_ >= 0) Toast::show("Progress is saved again");
        unsavedWarningAt_ = -1;
    } else if (unsavedWarningAt_ < 0 || now - unsavedWarningAt_ >= 30) {
        Toast::show("Progress is not being saved: " + failure, 10);
        log::error("Progress is not being saved: " + failure);
        unsavedWarningAt_ = now;
    }
}

void Engine::removeSystem(EngineSystem& system) {
    std::erase(systems_, &system);
}

void Engine::setSavedState(SavedState* store) {
    savedState_ = store;
    SavedState::setCurrent(store);
}

// Repeated calls with the same state do nothing. The focus hooks all run before the first pause
// hook, which gets the opposite value; on losing focus the flush comes last, so it includes what
// the hooks saved.
void Engine::setFocus(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    forEachBehaviour([&](Behaviour& b) {
        if (b.awoken() && b.gameObject().activeInHierarchy()) b.onApplicationFocus(focused);
    });
    forEachBehaviour([&](Behaviour& b) {
        if (b.awoken() && b.gameObject().activeInHierarchy()) b.onApplicationPause(!focused);
    });
    // A paused app may be killed by the system without another frame.
    if (!focused && savedState_) savedState_->flush();
}

// Runs once. Quit hooks reach awoken behaviours even on inactive objects and come before the
// flush, so what they save is written; from then on frame() returns at once.
void Engine::shutdown() {
    if (stopped_) return;
    forEachBehaviour([](Behaviour& b) {
        if (b.awoken()) b.onApplicationQuit();
    });
    if (savedState_) savedState_->flush();
    stopped_ = true;
}

// ---- facades ---------------------------------------------------------------------------

float Time::deltaTime() {
    auto& t = Engine::current().time();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::unscaledDeltaTime() {
    return Engine::current().time().unscaledDeltaTime;
}
double Time::time() {
    auto& t = Engine::current().time();
    return t.inFixedStep ? t.fixedTime : t.time;
}
double Time::unscaledTime() {
    return Engine::current().time().unscaledTime;
}
float Time::timeScale() {
    return Engine::current().time().timeScale;
}
void Time::setTimeScale(float scale) {
    Engine::current().time().timeScale = std::max(0.0f, scale);
}
float Time::fixedDeltaTime() {
    return Engine::current().time().fixedDeltaTime;
}
long long Time::frameCount() {
    return Engine::current().time().frameCount;
}

GameObject* instantiate(std::string_view templateName, Vec3 position, Quat rotation) {
    return Engine::current().instantiate(templateName, position, rotation);
}
void destroy(GameObject& object, float delaySeconds) {
    Engine::current().destroy(object, delaySeconds);
}
void destroy(Component& component) {
    Engine::current().destroy(component);
}
void dontDestroyOnLoad(GameObject& object) {
    Engine::current().dontDestroyOnLoad(object);
}

// Considers active objects only. Returning true from the callback ends the walk at the first
// match.
GameObject* find(std::string_view name) {
    GameObject* found = nullptr;
    Engine::current().forEachObject([&](GameObject& o) {
        if (o.activeInHierarchy() && o.name == name) found = &o;
        return found != nullptr;
    });
    return found;
}

GameObject* findWithTag(std::string_view tag) {
    GameObject* found = nullptr;
    Engine::current().forEachObject([&](GameObject& o) {
        if (o.activeInHierarchy() && o.tag == tag) found = &o;
        return found != nullptr;
    });
    return found;
}

std::vector<GameObject*> findGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    Engine::current().forEachObject([&](GameObject& o) {
        if (o.activeInHierarchy() && o.tag == tag) out.push_back(&o);
        return false;
    });
    return out;
}

}  // namespace hs
