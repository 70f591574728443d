/*
 * Tests how AdsManager requests, shows and reports ads. AdPlacements builds a manager in a scene
 * of its own and puts ScriptedNetwork behind it; the network keeps each interstitial it creates,
 * so a test can fill it or fire its callbacks by hand and then read the counts of loads and shows.
 * AdLayerInTheMenu instead opens the menu with the fixture's own ad service, to test a scene
 * reload and the match placements. In AdPlacements, openWith must run before manager is used.
 */
#include "ads/ads_manager.hpp"
#include "frontend/front_fixture.hpp"

namespace hs::test {
namespace {

// A scripted ad network: records what it is asked and answers when the test says so.
class ScriptedNetwork final : public AdNetwork {
public:
    // The methods only take note of the call; onClosed and onFailedToLoad run when a test calls
    // them.
    struct Ad final : InterstitialAd {
        std::string unit;
        int loads = 0, shows = 0;
        bool loaded = false, released = false;
        const std::string& adUnit() const override { return unit; }
        void load(const AdRequest&) override { ++loads; }
        bool isLoaded() const override { return loaded; }
        void show() override { ++shows; }
        void destroy() override { released = true; }
    };
    std::vector<std::shared_ptr<Ad>> created;

    void initialize(const std::string&) override {}
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unit) override {
        auto ad = std::make_shared<Ad>();
        ad->unit = unit;
        created.push_back(ad);
        return ad;
    }
    // Sets loaded before the callback, since a handler may ask isLoaded before it shows the ad.
    void fill(Ad& ad) {
        ad.loaded = true;
        if (ad.onLoaded) ad.onLoaded();
    }
};

class AdPlacements : public FrontFixture {
protected:
    ScriptedNetwork network;
    AdsManager* manager = nullptr;

    AdPlacements() { Services::setAdNetwork(&network); }

    void openWith(bool testAds) {
        // The whole-run object of an earlier case would keep the new one from living.
        if (AdsManager::Instance) engine.destroy(AdsManager::Instance->gameObject());
        frames(1);
        engine.addScene(6, "Ads", [this, testAds] {
            return std::make_unique<BuiltScene>([this, testAds](Scene& s) {
                manager = &s.create("AdsManager").addComponent<AdsManager>();
                // The unit ids are set while the scene is being built, in time for the request the
                // manager makes at start.
                manager->testAds = testAds;
                manager->AdmobInter = "unit/regular";
                manager->AdmobInterLoading = "unit/startup";
                manager->AdmobInterTestID = "unit/test";
            });
        });
        engine.openScene(6);
        frames(1);
    }
};

TEST_F(AdPlacements, TestAdsPicksTheTestUnitForBothInterstitials) {
    struct Case {
        bool testAds;
        const char* regular;
        const char* startup;
    } cases[] = {{true, "unit/test", "unit/test"}, {false, "unit/regular", "unit/startup"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.testAds);
        // Emptied each round so that index 0 is the new manager's regular ad and index 1 its
        // start-up ad.
        network.created.clear();
        openWith(c.testAds);
        ASSERT_EQ(network.created.size(), 1u) << "the regular interstitial is asked for at start";
        EXPECT_EQ(network.created[0]->unit, c.regular);
        manager->RequestInterstitialSplash();
        ASSERT_EQ(network.created.size(), 2u);
        EXPECT_EQ(network.created[1]->unit, c.startup);
        EXPECT_EQ(network.created[1]->loads, 1);
    }
}

TEST_F(AdPlacements, WithoutFocusNothingIsShownAndNothingIsRequested) {
    openWith(false);
    // The ad is loaded, so only the missing focus can hold back the show.
    network.fill(*network.created[0]);
    engine.setFocus(false);
    manager->ShowAdmobInter();
    EXPECT_EQ(network.created.size(), 1u);
    EXPECT_EQ(network.created[0]->shows, 0);

    engine.setFocus(true);
    // The same call with focus shows ad 0, releases it and creates ad 1, which is not filled.
    manager->ShowAdmobInter();
    EXPECT_EQ(network.created[0]->shows, 1);
    ASSERT_EQ(network.created.size(), 2u) << "a fresh ad for the next placement";
    EXPECT_TRUE(network.created[0]->released);

    manager->ShowInterstitial();  // nothing loaded: no show, but a new request all the same
    EXPECT_EQ(network.created[1]->shows, 0);
    EXPECT_EQ(network.created.size(), 3u);
}

TEST_F(AdPlacements, AStartUpAdLoadedWithoutFocusIsNotShownAndSetsNoFlag) {
    openWith(false);
    engine.setFocus(false);
    manager->RequestInterstitialSplash();
    // The ad loads while focus is away; the log line checked below proves that the handler ran all
    // the same.
    network.fill(*network.created.back());
    EXPECT_EQ(network.created.back()->shows, 0);
    run(2);
    EXPECT_FALSE(manager->loadingAdClosed);
    EXPECT_FALSE(manager->loadingAdFailed);
    EXPECT_TRUE(logs.contains("HandleInterstitialLoaded event received"));
}

TEST_F(AdPlacements, StartUpAdReportsClosedOrFailed) {
    openWith(false);
    manager->RequestInterstitialSplash();
    auto& ad = *network.created.back();
    network.fill(ad);
    EXPECT_EQ(ad.shows, 1) << "shown as soon as it has loaded";
    ad.onClosed();
    EXPECT_TRUE(manager->loadingAdClosed);
    manager->RequestInterstitialSplash();
    // back() is now the ad of the second request, which fails instead of loading.
    network.created.back()->onFailedToLoad("No fill");
    EXPECT_TRUE(manager->loadingAdFailed);
    EXPECT_TRUE(
        logs.contains("HandleInterstitialFailedToLoad event received with message: No fill"));
}

class AdLayerInTheMenu : public FrontFixture {};

TEST_F(AdLayerInTheMenu, ASecondMenuCopyDestroysItselfAndTheFirstKeepsItsAds) {
    openMenu();
    run(1.2);
    // Closing the start-up ad sets loadingAdClosed, the flag the last check expects to survive the
    // reload.
    press("CloseAd");
    frames(1);
    Ref<AdsManager> first = AdsManager::Instance;
    ASSERT_TRUE(first);
    auto regular = first->GoogleInterstitial;
    ASSERT_TRUE(regular && regular->isLoaded());

    // Scene 0 brings a second manager, which has to give way: Instance, the object count and the
    // loaded ad must stay as they were.
    engine.loadScene(0);
    frames(2);
    EXPECT_EQ(AdsManager::Instance.get(), first.get());
    EXPECT_EQ(findObjectsOfType<AdsManager>().size(), 1u);
    EXPECT_EQ(first->GoogleInterstitial, regular);
    EXPECT_TRUE(regular->isLoaded());
    EXPECT_TRUE(first->loadingAdClosed) << "its flags are not reset by the copy";
}

TEST_F(AdLayerInTheMenu, MatchPlacementsShowTheRewardedVideoOnlyWithFocus) {
    openMenu();
    run(1.2);
    // Clears the start-up ad, so that an overlay seen below comes from a match placement.
    press("CloseAd");
    frames(1);
    AdsManager& manager = *AdsManager::Instance;
    engine.setFocus(false);
    manager.GameOver();
    EXPECT_FALSE(ads.overlayOnScreen());
    engine.setFocus(true);
    manager.GameComplete();
    EXPECT_TRUE(ads.overlayOnScreen());
    EXPECT_TRUE(logs.contains("Local ad service: showing Rewarded video rewardedVideo"));
}

}  // namespace
}  // namespace hs::test
