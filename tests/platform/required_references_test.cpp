// A behaviour's required references are checked when its scene starts and when
// a template's copy is made: each empty one is logged once, naming the scene,
// the behaviour and the field.
#include <gtest/gtest.h>

#include "platform/engine_fixture.hpp"
#include "platform/log.hpp"

namespace hs {
namespace {

class Wired : public Behaviour {
public:
    Ref<GameObject> target;
    GameObject* panel = nullptr;
    std::vector<int> spawns;
    void requiredReferences(RequiredReferences& r) const override {
        r("target", target);
        r("panel", panel);
        r("spawns", spawns);
    }
};

class RequiredReferencesTest : public ::testing::Test, public test::EngineFixture {};

TEST_F(RequiredReferencesTest, EmptyOnesAreLoggedWhenTheSceneStartsAndForTemplateCopies) {
    log::Capture capture;
    open([](Scene& s) {
        GameObject& full = s.create("Full");
        auto& w = full.addComponent<Wired>();
        w.target = &full;
        w.panel = &full;
        w.spawns = {1};
        GameObject& half = s.create("Half");
        half.addComponent<Wired>().panel = &half;
        half.setActive(false);  // switched off: checked all the same
    });
    EXPECT_TRUE(
        capture.contains("Mis-wired scene \"Scene0\": Wired on \"Half\" has no target, spawns"));
    EXPECT_FALSE(capture.contains("on \"Full\""));

    engine.addTemplate("Bare", [](GameObject& root) { root.addComponent<Wired>(); });
    ASSERT_TRUE(engine.instantiate("Bare"));
    EXPECT_TRUE(capture.contains("Wired on \"Bare(Clone)\" has no target, panel, spawns"));
}

}  // namespace
}  // namespace hs
