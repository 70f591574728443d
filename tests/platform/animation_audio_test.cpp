/*
 * Checks an animator's named parameters and an audio source's playing and audible states, adding
 * each component to one object in a freshly opened engine scene.
 */
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "platform/animation/animator.hpp"
#include "platform/audio/audio.hpp"
#include "platform/log.hpp"

namespace hs {
namespace {

class AnimationAudio : public ::testing::Test, public test::EngineFixture {
protected:
    GameObject* body = nullptr;
    void SetUp() override {
        open([&](Scene& s) { body = &s.create("Body"); });
    }
    // The pause flag is global and outlives the scene, so a test that ended while paused would
    // leave later tests silent.
    void TearDown() override { Audio::setPaused(false); }
};

TEST_F(AnimationAudio, ParametersKeepTheirKindAndUnknownNamesAreLoggedOnce) {
    auto& anim = body->addComponent<Animator>();
    anim.defineBool("walking");
    anim.defineTrigger("Dance");
    anim.setBool("walking", true);
    EXPECT_TRUE(anim.getBool("walking"));
    anim.setTrigger("Dance");
    EXPECT_TRUE(anim.consumeTrigger("Dance"));
    EXPECT_FALSE(anim.consumeTrigger("Dance"));  // a trigger fires once

    log::Capture capture;
    // Each misuse happens three times but may log only one line, which the counts below find by
    // the quoted parameter name.
    for (int i = 0; i < 3; ++i) {
        anim.setBool("running", true);  // undefined
        anim.setTrigger("walking");     // a bool used as a trigger
    }
    EXPECT_FALSE(anim.getBool("running"));
    auto lines = capture.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](auto& l) { return l.find("\"running\"") != std::string::npos; }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](auto& l) {
                                return l.find("trigger parameter \"walking\"") != std::string::npos;
                            }),
              1);
    // The refused setTrigger must leave the bool's value alone.
    EXPECT_TRUE(anim.getBool("walking"));
}

TEST_F(AnimationAudio, GlobalPauseSilencesSourcesWithoutForgettingThem) {
    auto& music = body->addComponent<AudioSource>();
    music.clip = "music";
    music.play();
    EXPECT_TRUE(music.audible());
    Audio::setPaused(true);
    // Pausing changes audible() and not isPlaying(), so lifting the pause needs no second play().
    EXPECT_TRUE(music.isPlaying());
    EXPECT_FALSE(music.audible());
    Audio::setPaused(false);
    EXPECT_TRUE(music.audible());
    music.pause();
    EXPECT_FALSE(music.audible());
    // Resumed first, so that the stop checked below comes from switching the object off and not
    // from the earlier pause.
    music.unPause();
    body->setActive(false);  // a switched-off source stops
    EXPECT_FALSE(music.isPlaying());
}

}  // namespace
}  // namespace hs
