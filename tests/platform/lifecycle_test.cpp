/*
 * Checks the order in which the engine calls component steps, and when creation, destruction,
 * switching off and scene loads take effect. Recorder components append each step to one shared
 * trace, which a test empties with take() and compares with the expected sequence. The manual
 * clock moves only through frames(), so the time passed in decides whether a physics step falls
 * into a frame: 0.02 s completes one, 0.01 s needs a second such frame. Set-up traces have to be
 * taken before the part under test, or they would show up in its comparison.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine_fixture.hpp"
#include "platform/log.hpp"

namespace hs {
namespace {

using test::EngineFixture;
// Shared by all recorders, so the trace shows the order between objects as well as within one. It
// outlives each fixture, hence the clearing in SetUp.
std::vector<std::string> gTrace;

// Records every engine-called step as "name.step".
class Recorder : public Behaviour {
public:
    std::string label;
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onAwake;
    void note(const std::string& step) { gTrace.push_back(label + "." + step); }
    void awake() override {
        note("awake");
        if (onAwake) onAwake(*this);
    }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }
    void update() override {
        // Noted before the hook runs, so whatever the hook causes comes later in the trace, such
        // as "a.update" ahead of "n.awake".
        note("update");
        if (onUpdate) onUpdate(*this);
    }
    void fixedUpdate() override { note("fixed"); }
    void lateUpdate() override { note("late"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
};

// Built inside a construction so that the label is set before awake runs.
Recorder& recorder(Scene& scene, const std::string& label, GameObject* parent = nullptr) {
    // During a scene build the outer construction still holds awake back after this scope closes,
    // so callers can set hooks on the returned recorder. In a running frame awake has already run
    // by the time this function returns.
    ConstructionScope scope(scene);
    auto& r = scene.create(label, parent).addComponent<Recorder>();
    r.label = label;
    return r;
}

class Lifecycle : public ::testing::Test, public EngineFixture {
protected:
    void SetUp() override { gTrace.clear(); }
    // Leaves the trace empty, so each check sees only the steps since the previous take.
    std::vector<std::string> take() { return std::exchange(gTrace, {}); }
};

using Trace = std::vector<std::string>;

TEST_F(Lifecycle, SceneObjectsAllAwakeThenAllStartThenFramesRun) {
    int seenField = 0;
    open([&](Scene& s) {
        auto& a = recorder(s, "a");
        recorder(s, "b");
        // Fields set after addComponent are visible in awake: a scene is built, then awoken.
        a.onAwake = [&](Recorder&) { seenField = 7; };
    });
    EXPECT_EQ(seenField, 7);
    EXPECT_EQ(take(), (Trace{"a.awake", "a.enable", "b.awake", "b.enable", "a.start", "b.start"}));
    frames(1, 0.02);
    EXPECT_EQ(take(), (Trace{"a.fixed", "b.fixed", "a.update", "b.update", "a.late", "b.late"}));
}

TEST_F(Lifecycle, ObjectCreatedDuringFrameAwakesAtOnceAndStartsBeforeItsFirstFrame) {
    open([&](Scene& s) {
        recorder(s, "a").onUpdate = [&](Recorder& self) {
            // The frame check keeps this to a single "n"; without it every update would create
            // another.
            if (Time::frameCount() == 1) recorder(self.gameObject().scene(), "n");
        };
    });
    take();
    frames(1, 0.01);  // no physics step in this frame
    EXPECT_EQ(take(), (Trace{"a.update", "n.awake", "n.enable", "a.late"}));
    frames(1, 0.01);
    // The start comes ahead of the physics step, which runs here because 0.01 + 0.01 s adds up to
    // 0.02 s.
    EXPECT_EQ(take(),
              (Trace{"n.start", "a.fixed", "n.fixed", "a.update", "n.update", "a.late", "n.late"}));
}

TEST_F(Lifecycle, DestroyTakesEffectAtEndOfFrame) {
    Ref<GameObject> victim;
    open([&](Scene& s) {
        auto& v = recorder(s, "v");
        recorder(s, "child", &v.gameObject());
        victim = v.gameObject();
        recorder(s, "k").onUpdate = [&](Recorder&) {
            // Only marks the object: v and its child still get their late step, then the subtree
            // is disabled as a whole before any of it is destroyed.
            if (Time::frameCount() == 1) destroy(*victim);
        };
    });
    take();
    frames(1, 0.01);
    // v updates in the frame it is destroyed (it ran before k); the whole subtree goes at the end.
    EXPECT_EQ(take(),
              (Trace{"v.update", "child.update", "k.update", "v.late", "child.late", "k.late",
                     "v.disable", "child.disable", "v.destroy", "child.destroy"}));
    EXPECT_FALSE(victim);
    frames(1, 0.01);  // the second 0.01 s completes a physics step
    EXPECT_EQ(take(), (Trace{"k.fixed", "k.update", "k.late"}));
}

TEST_F(Lifecycle, DelayedDestroyUsesGameTime) {
    Ref<GameObject> victim;
    open([&](Scene& s) { victim = recorder(s, "v").gameObject(); });
    destroy(*victim, 0.5f);
    // 20 frames of 1/60 s make about 0.33 s, short of the 0.5 s delay; 15 more bring it to about
    // 0.58 s.
    frames(20);
    EXPECT_TRUE(victim);
    frames(15);
    EXPECT_FALSE(victim);
}

TEST_F(Lifecycle, SwitchingOffAndOnCallsDisableAndEnableAndStartsOnlyOnce) {
    Recorder* r = nullptr;
    open([&](Scene& s) { r = &recorder(s, "a"); });
    take();
    r->gameObject().setActive(false);
    frames(1, 0.01);
    r->gameObject().setActive(true);
    frames(1, 0.01);
    // No second "a.start" after switching on again. The fixed step appears because the frame spent
    // switched off still added its 0.01 s.
    EXPECT_EQ(take(), (Trace{"a.disable", "a.enable", "a.fixed", "a.update", "a.late"}));
}

TEST_F(Lifecycle, ObjectBuiltSwitchedOffAwakesWhenFirstSwitchedOn) {
    Recorder* r = nullptr;
    open([&](Scene& s) {
        r = &recorder(s, "off");
        r->gameObject().setActive(false);
    });
    // Not even a disable is recorded, since the object was switched off before it ever awoke.
    EXPECT_TRUE(take().empty());
    r->gameObject().setActive(true);
    frames(1, 0.01);
    EXPECT_EQ(take(), (Trace{"off.awake", "off.enable", "off.start", "off.update", "off.late"}));
}

TEST_F(Lifecycle, TemplatesMakeNamedClonesAndFindSkipsSwitchedOffAndDestroyed) {
    engine.addTemplate("Crate", [](GameObject& root) {
        root.tag = "Box";
        // The label is set after addComponent, yet awake already sees it: a template is built
        // completely before its components awake.
        root.addComponent<Recorder>().label = "crate";
    });
    open([](Scene&) {});
    GameObject* a = instantiate("Crate", {1, 2, 3});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "Crate(Clone)");
    EXPECT_EQ(a->transform().position(), (Vec3{1, 2, 3}));
    // Awake and enable have run by the time instantiate returns; start is absent because no frame
    // has run since.
    EXPECT_EQ(take(), (Trace{"crate.awake", "crate.enable"}));
    GameObject* b = instantiate("Crate");
    EXPECT_EQ(findGameObjectsWithTag("Box").size(), 2u);
    b->setActive(false);
    EXPECT_EQ(findWithTag("Box"), a);
    // Two crates exist, but b is switched off, so only the recorder on a counts.
    EXPECT_EQ(findObjectsOfType<Recorder>().size(), 1u);
    destroy(*a);
    EXPECT_EQ(findWithTag("Box"), nullptr);  // counts as gone at once, freed at the frame end
    EXPECT_TRUE(Ref<GameObject>(a));
    frames(1);
    EXPECT_EQ(findWithTag("Box"), nullptr);
    log::Capture capture;
    EXPECT_EQ(instantiate("Nope"), nullptr);
    EXPECT_TRUE(capture.contains("Nope"));
}

TEST_F(Lifecycle, SceneLoadReplacesObjectsButKeepsSurvivors) {
    // Registered without being opened; open() below starts scene 0, which gets the default name
    // "Scene0".
    scene(
        1, [](Scene& s) { recorder(s, "next"); }, "Next");
    Ref<GameObject> keeper, local;
    open([&](Scene& s) {
        keeper = recorder(s, "keeper").gameObject();
        local = recorder(s, "local").gameObject();
    });
    dontDestroyOnLoad(*keeper);
    take();
    EXPECT_TRUE(SceneManager::loadScene("Next"));
    EXPECT_EQ(SceneManager::activeScene().name(), "Scene0");  // takes effect at frame end
    frames(1, 0.01);
    EXPECT_EQ(SceneManager::activeScene().name(), "Next");
    EXPECT_EQ(SceneManager::activeScene().buildIndex(), 1);
    EXPECT_TRUE(keeper);
    EXPECT_FALSE(local);
    Trace t = take();
    EXPECT_NE(std::find(t.begin(), t.end(), "local.destroy"), t.end());
    EXPECT_EQ(std::find(t.begin(), t.end(), "keeper.destroy"), t.end());
    // The new scene's objects start within the same frame that switches scenes.
    EXPECT_NE(std::find(t.begin(), t.end(), "next.start"), t.end());
}

TEST_F(Lifecycle, BackgroundLoadHoldsActivationUntilAllowed) {
    scene(
        1, [](Scene& s) { s.create("marker"); }, "Next");
    open([](Scene&) {});
    auto op = SceneManager::loadSceneAsync("Next");
    ASSERT_TRUE(op);
    op->allowSceneActivation = false;
    // The scene is prepared on a worker thread; give it real time.
    for (int i = 0; i < 2000 && op->progress() < 0.9f; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frames(1);
    }
    // Progress stays at 0.9 while activation is held back, and the scene's objects cannot be found
    // yet.
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(find("marker"), nullptr);
    op->allowSceneActivation = true;
    frames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_NE(find("marker"), nullptr);
}

TEST_F(Lifecycle, WeakReferencesToComponentsEmptyWhenDestroyed) {
    Ref<Recorder> r;
    open([&](Scene& s) { r = &recorder(s, "a"); });
    Ref<Behaviour> asBase = r;
    // Destroys just the component, not its object; references of either type empty at the frame
    // end.
    destroy(*r);
    EXPECT_TRUE(r);  // still there until the frame ends
    frames(1);
    EXPECT_FALSE(r);
    EXPECT_FALSE(asBase);
    EXPECT_TRUE(r == nullptr);
}

}  // namespace
}  // namespace hs
