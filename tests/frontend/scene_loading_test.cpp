/*
 * Checks when SceneLoader lets a background-loaded scene become active, with and without an
 * interstitial in front of it. A scene named Start is opened first, so as long as that name is
 * active the load is still held. Each test calls LoadScene, runs a frame, then uses settleLoad to
 * give the worker wall time without moving the clock; ad delays pass only in run.
 */
#include "front_fixture.hpp"

namespace hs::test {
namespace {

class NeverAnsweringNetwork final : public AdNetwork {
    class Ad final : public InterstitialAd {
    public:
        std::string unit = "silent";
        const std::string& adUnit() const override { return unit; }
        void load(const AdRequest&) override {}
        bool isLoaded() const override { return false; }
        void show() override {}
        void destroy() override {}
    };

public:
    void initialize(const std::string&) override {}
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string&) override {
        return std::make_shared<Ad>();
    }
};

class SceneLoading : public FrontFixture {
protected:
    SceneLoading() {
        engine.addScene(3, "Start", [] { return std::make_unique<BuiltScene>(nullptr); });
        engine.openScene(3);
    }
};

TEST_F(SceneLoading, WithoutAnAdNothingIsRequestedAndTheSceneComesWhenLoaded) {
    SceneLoader::LoadScene("Scene01", false);
    frames(1);
    settleLoad();
    EXPECT_EQ(activeScene(), "Scene01");
    EXPECT_EQ(ads.interstitialRequests(), 0);
    EXPECT_EQ(ads.overlaysShown(), 0);
}

TEST_F(SceneLoading, ActivationWaitsForTheAdToBeClosed) {
    SceneLoader::LoadScene("Scene02", true);
    frames(1);
    settleLoad();
    run(0.6);
    EXPECT_EQ(ads.interstitialRequests(), 1);
    ASSERT_TRUE(ads.overlayOnScreen());
    // 10 s is past the 5 s limit for a silent ad service: that limit must not cut short an ad that
    // is on screen.
    run(10);
    EXPECT_EQ(activeScene(), "Start") << "held while the player looks at the ad";
    press("CloseAd");
    frames(2);
    EXPECT_EQ(activeScene(), "Scene02");
}

TEST_F(SceneLoading, AFailedAdLetsTheSceneComeAtOnce) {
    ads.settings().fillRate = 0;
    SceneLoader::LoadScene("Scene02", true);
    frames(1);
    settleLoad();
    run(0.6);
    settleLoad();
    EXPECT_EQ(activeScene(), "Scene02");
    EXPECT_EQ(ads.overlaysShown(), 0);
}

TEST_F(SceneLoading, AnAdLoadedWithoutFocusIsShownWhenFocusReturns) {
    engine.setFocus(false);
    SceneLoader::LoadScene("Scene01", true);
    frames(1);
    settleLoad();
    // With focus 0.6 s is enough for the ad to appear, so after 2 s it is the missing focus that
    // holds it back, not loading.
    run(2);
    EXPECT_FALSE(ads.overlayOnScreen());
    EXPECT_EQ(activeScene(), "Start");
    engine.setFocus(true);
    frames(2);
    EXPECT_TRUE(ads.overlayOnScreen());
    press("CloseAd");
    frames(2);
    EXPECT_EQ(activeScene(), "Scene01");
}

// settleLoad adds no clock time, so the scene is still held at 1/60 + 4.8 = 4.82 s and released by
// 5.22 s, on either side of the limit.
TEST_F(SceneLoading, AnAdServiceThatNeverAnswersHoldsTheSceneForAtMostFiveSeconds) {
    NeverAnsweringNetwork silent;
    Services::setAdNetwork(&silent);
    SceneLoader::LoadScene("Scene01", true);
    frames(1);
    settleLoad();
    run(4.8);
    EXPECT_EQ(activeScene(), "Start");
    run(0.4);
    settleLoad();
    EXPECT_EQ(activeScene(), "Scene01");
    EXPECT_TRUE(logs.contains("did not answer within 5 s"));
}

TEST_F(SceneLoading, ALoadFromAPausedMatchRunsAtNormalSpeedWithAudio) {
    Time::setTimeScale(0);
    Audio::setPaused(true);
    SceneLoader::LoadScene("Scene01", false);
    // Checked before any frame runs: LoadScene itself has to reset both.
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_FALSE(Audio::paused());
    frames(1);
    settleLoad();
    EXPECT_EQ(activeScene(), "Scene01");
}

}  // namespace
}  // namespace hs::test
