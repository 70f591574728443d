#pragma once
// The engine: scenes by build index and name, templates, the frame loop and the
// application's focus and quit.
//
// One frame, in order: main-thread queue; start queue; physics steps of 0.02 s of game time
// from an accumulator (fixedUpdate, then each system's physics step, which delivers trigger
// reactions); start queue again; update; each system's frame step; delayed sequences;
// lateUpdate; destruction; drawing; end-of-frame waits; destruction; saved-state flush;
// input reset; pending scene activation; quit.
#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/scene.hpp"
#include "platform/sequence_scheduler.hpp"
#include "platform/time.hpp"

namespace hs {

class SavedState;

// Engine services that take part in the frame (physics, navigation, animation, drawing).
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void physicsStep(float /*dt*/) {}
    virtual void frameStep(float /*dt*/) {}
    virtual void draw() {}
    virtual void sceneUnloaded() {}
};

// What a scene is made of. prepare() may run on a worker thread during a background load
// (reading files, building navigation data); build() fills the scene on the main thread.
class SceneSource {
public:
    virtual ~SceneSource() = default;
    virtual void prepare() {}
    virtual void build(Scene& scene) = 0;
};
using SceneFactory = std::function<std::unique_ptr<SceneSource>()>;

// Fills the root of a new copy of a template (components, children, fields).
using TemplateBuilder = std::function<void(GameObject& root)>;

// A background scene load. Activation happens at the end of the frame in which the scene
// is prepared and allowSceneActivation is true; isDone() turns true then. On a simulated
// clock (Engine::setSimulatedLoadFrames) "prepared" means a fixed number of frames after the
// request, however long the worker takes, so a run plays the same on a fast and a slow machine.
class AsyncOperation : public AsyncRequest {
public:
    bool allowSceneActivation = true;
    float progress() const { return progress_; }

private:
    friend class Engine;
    float progress_ = 0;
};

class Engine {
public:
    explicit Engine(Clock& clock);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool exists();

    // Scenes.
    void addScene(int buildIndex, std::string name, SceneFactory factory);
    bool hasScene(int buildIndex) const;
    int sceneIndex(std::string_view name) const;  // -1 when unknown
    // Replaces the active scene now (start-up and tests).
    bool openScene(int buildIndex);
    // Replaces the active scene at the end of this frame.
    bool loadScene(int buildIndex);
    bool loadScene(std::string_view name);
    std::shared_ptr<AsyncOperation> loadSceneAsync(std::string_view name);
    std::shared_ptr<AsyncOperation> loadSceneAsync(int buildIndex);
    // Runs on a simulated clock: a background load counts as prepared `frames` frames after it
    // was asked for (the frame then waits for the worker if it is slower). 0: when the worker
    // is done, as a real-time run does.
    void setSimulatedLoadFrames(int frames) { simulatedLoadFrames_ = std::max(0, frames); }
    Scene& activeScene() { return *active_; }
    // Destroys every object, the survivors of scene loads included (end of a run).
    void unloadAll();
    Scene& persistentScene() { return persistent_; }

    // Templates.
    void addTemplate(std::string name, TemplateBuilder builder);
    bool hasTemplate(std::string_view name) const;
    GameObject* instantiate(std::string_view name, Vec3 position = {}, Quat rotation = {},
                            GameObject* parent = nullptr);
    // Templates that the multiplayer service creates by name on every client of a room. They
    // are a namespace of their own: their names are part of the wire contract, while the
    // local templates' names are the scenes' business. A copy is named "NAME(Clone)" too.
    void addNetworkTemplate(std::string name, TemplateBuilder builder);
    bool hasNetworkTemplate(std::string_view name) const;
    GameObject* instantiateNetworked(std::string_view name, Vec3 position, Quat rotation);
    // Logs each required reference (Behaviour::requiredReferences) the object's behaviours lack.
    void reportMissingReferences(GameObject& object);

    void destroy(GameObject& object, float delaySeconds = 0);
    void destroy(Component& component);
    void dontDestroyOnLoad(GameObject& object);

    // Every live object of the active scene, then of the objects that survive loads.
    template <class F>
    void forEachObject(F&& f) {
        for (Scene* s : {active_.get(), &persistent_})
            for (std::size_t i = 0; i < s->objects_.size(); ++i) {
                GameObject& o = *s->objects_[i];
                if (!o.destroyPending() && f(o)) return;
            }
    }

    // Every component that is a T on an active object not being destroyed, in the order of
    // forEachObject and each object's components. Reads only the type index, never the whole
    // scene. `f` returns true to stop, and adds or removes no component.
    template <class T, class F>
    void forEachComponentOfType(F&& f) {
        const std::vector<int>& ids =
            typeMatch<T>().template refresh<T>([this](int id) { return sampleOfType(id); });
        std::vector<Component*> merged;  // used only when several types are a T
        for (Scene* s : {active_.get(), &persistent_}) {
            const std::vector<Component*>& list = ofTypes(*s, ids, merged);
            for (Component* c : list)
                if (c->gameObject().activeInHierarchy() && !c->destroyPending() &&
                    f(*dynamic_cast<T*>(c)))
                    return;
        }
    }

    // The frame loop.
    void frame();
    // Draws the current state again without running a frame (a paused replay).
    void redraw();
    // True while frame() runs: input fed now is read in this frame, not before the next.
    bool inFrame() const { return inFrame_; }
    TimeState& time() { return time_; }
    SequenceScheduler& sequences() { return scheduler_; }
    void addSystem(EngineSystem& system) { systems_.push_back(&system); }
    // Runs after every scene build, inside its construction (automation adds its objects).
    void addSceneBuiltHook(std::function<void(Scene&)> hook) {
        sceneBuiltHooks_.push_back(std::move(hook));
    }
    void removeSystem(EngineSystem& system);
    void setSavedState(SavedState* store);

    bool focused() const { return focused_; }
    void setFocus(bool focused);
    // Ends the run at the end of this frame.
    void quit() { quitRequested_ = true; }
    // Ends the run now: every behaviour's onApplicationQuit, then the last saved-state flush.
    void shutdown();
    bool running() const { return !stopped_; }

private:
    struct PendingLoad {
        int buildIndex = -1;
        std::unique_ptr<SceneSource> source;
        std::future<void> prepared;
        std::shared_ptr<AsyncOperation> operation;
        long long preparedAtFrame = 0;  // on a simulated clock
    };
    struct SceneEntry {
        std::string name;
        SceneFactory factory;
    };

    template <class T>
    static TypeMatch& typeMatch() {
        static TypeMatch match;
        return match;
    }
    const Component* sampleOfType(int typeId) const;
    // The components of those types in one scene, in walk order.
    static const std::vector<Component*>& ofTypes(const Scene& scene, const std::vector<int>& ids,
                                                  std::vector<Component*>& merged);

    template <class F>
    void forEachBehaviour(F&& f) {
        for (Scene* s : {&persistent_, active_.get()})
            for (std::size_t i = 0; i < s->behaviours_.size(); ++i) f(*s->behaviours_[i]);
    }
    void runStarts();
    void physicsSteps();
    void processDestroys();
    void activatePendingScene();
    bool backgroundLoadPrepared(PendingLoad& load);
    void flushSavedState();
    void activate(int buildIndex, std::unique_ptr<SceneSource> source);
    bool queueLoad(int buildIndex, bool background, std::shared_ptr<AsyncOperation> op);

    Clock& clock_;
    double lastNow_;
    TimeState time_;
    SequenceScheduler scheduler_{time_};
    std::map<int, SceneEntry> scenes_;
    using TemplateMap = std::map<std::string, TemplateBuilder, std::less<>>;
    GameObject* instantiateFrom(const TemplateMap& templates, std::string_view name, Vec3 position,
                                Quat rotation, GameObject* parent);

    TemplateMap templates_;
    TemplateMap networkTemplates_;
    Scene persistent_{"DontDestroyOnLoad", -1};
    std::unique_ptr<Scene> active_;
    std::unique_ptr<PendingLoad> pendingLoad_;
    std::vector<EngineSystem*> systems_;
    std::vector<std::function<void(Scene&)>> sceneBuiltHooks_;
    SavedState* savedState_ = nullptr;
    double unsavedWarningAt_ = -1;  // real time the player was last told; -1: all is saved
    int simulatedLoadFrames_ = 0;
    bool focused_ = true;
    bool quitRequested_ = false;
    bool stopped_ = false;
    bool inFrame_ = false;
};

// Facades for game code: the running engine's objects, scenes and application.
GameObject* instantiate(std::string_view templateName, Vec3 position = {}, Quat rotation = {});
void destroy(GameObject& object, float delaySeconds = 0);
void destroy(Component& component);
void dontDestroyOnLoad(GameObject& object);
GameObject* find(std::string_view name);  // first active object of that name
GameObject* findWithTag(std::string_view tag);
std::vector<GameObject*> findGameObjectsWithTag(std::string_view tag);

template <class T>
T* findObjectOfType() {
    T* found = nullptr;
    Engine::current().forEachComponentOfType<T>([&](T& t) {
        found = &t;
        return true;
    });
    return found;
}
template <class T>
std::vector<T*> findObjectsOfType() {
    std::vector<T*> out;
    Engine::current().forEachComponentOfType<T>([&](T& t) {
        out.push_back(&t);
        return false;
    });
    return out;
}

struct SceneManager {
    static bool loadScene(int buildIndex) { return Engine::current().loadScene(buildIndex); }
    static bool loadScene(std::string_view name) { return Engine::current().loadScene(name); }
    static std::shared_ptr<AsyncOperation> loadSceneAsync(std::string_view name) {
        return Engine::current().loadSceneAsync(name);
    }
    static Scene& activeScene() { return Engine::current().activeScene(); }
};

struct Application {
    static void quit() { Engine::current().quit(); }
    static bool isFocused() { return Engine::current().focused(); }
};

}  // namespace hs
