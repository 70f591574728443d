#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine_fixture.hpp"
#include "platform/log.hpp"
#include "platform/services/analytics.hpp"
#include "platform/services/device.hpp"
#include "platform/services/local_ad_service.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/ui_query.hpp"
#include "scenes/screen_overlays.hpp"

namespace hs {
namespace {

using test::EngineFixture;

class LocalAds : public ::testing::Test, public EngineFixture {
protected:
    // EngineFixture is a base class, so the engine exists before this member is built from it and
    // goes away after it.
    LocalAdService ads{engine, {}};
    std::vector<std::string> events;

    LocalAds() {
        installScreenOverlays();  // the ad's card, as the game lays it out
        open([](Scene&) {});
    }

    std::shared_ptr<InterstitialAd> request() {
        auto ad = ads.createInterstitial("unit/a");
        ad->onLoaded = [this] { events.push_back("loaded"); };
        ad->onFailedToLoad = [this](const std::string& m) { events.push_back("failed " + m); };
        ad->onOpened = [this] { events.push_back("opened"); };
        ad->onClosed = [this] { events.push_back("closed"); };
        ad->onLeftApplication = [this] { events.push_back("left"); };
        ad->load({});
        return ad;
    }
};

TEST_F(LocalAds, AnInterstitialLoadsAfterTheDelayOnRealTimeAndReportsEachStep) {
    auto ad = request();
    Time::setTimeScale(0);  // ads do not stand still with the game
    // 29 frames are 0.483 s and 31 are 0.517 s, so the default delay has to end between them
    // although game time stands still.
    frames(29);
    EXPECT_TRUE(events.empty());
    frames(2);
    ASSERT_EQ(events, std::vector<std::string>{"loaded"});
    ASSERT_TRUE(ad->isLoaded());
    ad->show();
    EXPECT_TRUE(ads.overlayOnScreen());
    EXPECT_FALSE(ad->isLoaded()) << "an ad is shown once";
    // A click reports that the player left but keeps the overlay up, so the close button can still
    // be pressed.
    EXPECT_TRUE(pressHandler("AdClicked").pressed);
    EXPECT_TRUE(pressHandler("CloseAd").pressed);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "opened", "left", "closed"}));
    frames(1);
    EXPECT_FALSE(ads.overlayOnScreen());
    EXPECT_FALSE(pressHandler("CloseAd").pressed);
}

// A shown ad is a card of the house promotion: its picture, title, line and call to action
// over the dimmed screen, tagged as a test ad, and a close icon; no internal code on it.
TEST_F(LocalAds, AShownAdIsACardOfThePromotion) {
    LocalAdSettings settings;
    settings.loadDelaySeconds = 0;
    settings.promotion = {"Our Game", "Play it today", "promo_picture", "Play now", "close_icon"};
    LocalAdService promoting{engine, settings};
    auto ad = promoting.createInterstitial("unit/b");
    ad->load({});
    frames(2);
    ASSERT_TRUE(ad->isLoaded());
    ad->show();
    // Ads draw in the scene that outlives scene loads.
    auto find = [&](const std::string& name) -> GameObject* {
        for (auto& o : engine.persistentScene().objects())
            if (o->name == name) return o.get();
        return nullptr;
    };
    auto text = [&](const char* name) {
        GameObject* o = find(name);
        return o && o->getComponent<Label>() ? o->getComponent<Label>()->text : "(none)";
    };
    EXPECT_EQ(text("AdTitle"), "Our Game");
    EXPECT_EQ(text("AdLine"), "Play it today");
    EXPECT_EQ(text("AdActionText"), "Play now");
    EXPECT_EQ(text("AdKind"), "Test ad");
    for (auto& o : engine.persistentScene().objects())
        if (const auto* label = o->getComponent<Label>()) {
            EXPECT_EQ(label->text.find("unit/b"), std::string::npos) << o->name;
        }
    for (const char* name : {"AdImage", "AdCloseIcon"}) {
        GameObject* o = find(name);
        ASSERT_TRUE(o) << name;
        EXPECT_TRUE(o->getComponent<Widget>()->isShown()) << name;
    }
    EXPECT_EQ(find("AdImage")->getComponent<Picture>()->sprite, "promo_picture");
    EXPECT_FALSE(find("AdCloseText")->getComponent<Widget>()->isShown()) << "the icon closes it";
    EXPECT_TRUE(pressHandler("CloseAd").pressed);
}

// Like a network's frequency cap: one full-screen ad, interstitial or video, in the cap's
// time; meanwhile requests get no fill and a loaded ad is not shown.
TEST_F(LocalAds, AtMostOneFullScreenAdShowsWithinTheCap) {
    LocalAdSettings settings;
    settings.loadDelaySeconds = 0;
    settings.fullScreenCapSeconds = 90;
    LocalAdService capped{engine, settings};
    capped.initialize("game", true);
    auto first = capped.createInterstitial("unit/a");
    auto waiting = capped.createInterstitial("unit/b");
    first->load({});
    waiting->load({});
    frames(2);
    ASSERT_TRUE(first->isLoaded() && waiting->isLoaded()) << "both filled before any showed";
    EXPECT_TRUE(capped.isReady());
    first->show();
    ASSERT_TRUE(capped.overlayOnScreen());
    EXPECT_TRUE(pressHandler("CloseAd").pressed);
    EXPECT_FALSE(waiting->isLoaded()) << "a loaded ad is no fill within the cap";
    waiting->show();
    EXPECT_FALSE(capped.overlayOnScreen());
    EXPECT_FALSE(capped.isReady()) << "nor is a video ready";
    auto next = capped.createInterstitial("unit/c");
    std::string answer;
    next->onFailedToLoad = [&](const std::string& m) { answer = m; };
    next->load({});
    frames(2);
    EXPECT_EQ(answer, "No fill");
    // After the cap, one more: here a video.
    frames(90 * 60);
    EXPECT_TRUE(waiting->isLoaded());
    ASSERT_TRUE(capped.isReady());
    capped.show("rewardedVideo");
    EXPECT_FALSE(waiting->isLoaded()) << "the video counts as the full-screen ad";
}

TEST_F(LocalAds, FillRateZeroFailsAndAReleasedAdReportsNothing) {
    ads.settings().fillRate = 0;
    // The returned pointer is dropped at once, yet the failure still arrives: a pending load does
    // not depend on the caller holding the ad.
    request();
    frames(40);
    EXPECT_EQ(events, std::vector<std::string>{"failed No fill"});

    // With requests filled again, the silence below comes from destroy(), called before the load
    // delay is over.
    ads.settings().fillRate = 1;
    events.clear();
    auto ad = request();
    ad->destroy();
    frames(40);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(ad->isLoaded());
}

TEST_F(LocalAds, HeadlessRunsCloseShownAdsByThemselves) {
    ads.settings().autoCloseSeconds = 3;
    auto ad = request();
    frames(31);
    ad->show();
    // 178 frames are 2.97 s, just under the 3 s limit; three more make 181, or 3.02 s.
    frames(60 * 3 - 2);
    EXPECT_TRUE(ads.overlayOnScreen());
    frames(3);
    EXPECT_FALSE(ads.overlayOnScreen());
    EXPECT_EQ(events.back(), "closed");
}

// A placement shows its ad and at once releases it for a fresh request: the ad on screen
// still closes, by itself or by the player, and reports it.
TEST_F(LocalAds, AnAdReleasedWhileOnScreenStillClosesAndReportsIt) {
    // 3.0 closes the ad by itself; a negative value leaves it up until the player closes it.
    for (double autoClose : {3.0, -1.0}) {
        SCOPED_TRACE(autoClose);
        ads.settings().autoCloseSeconds = autoClose;
        events.clear();
        auto ad = request();
        frames(31);
        ad->show();
        // Unlike an ad whose load is still pending, one on screen keeps reporting after destroy(),
        // which is why "closed" is expected below.
        ad->destroy();
        EXPECT_FALSE(ad->isLoaded());
        ad.reset();  // nobody holds it but the service
        frames(60 * 3 + 2);
        if (autoClose < 0) {
            EXPECT_TRUE(ads.overlayOnScreen());
            EXPECT_TRUE(pressHandler("AdClicked").pressed);
            EXPECT_TRUE(pressHandler("CloseAd").pressed);
            frames(1);
        }
        EXPECT_FALSE(ads.overlayOnScreen());
        EXPECT_EQ(events.back(), "closed");
    }
}

TEST_F(LocalAds, RewardedVideoEndsFinishedSkippedOrFailed) {
    std::vector<ShowResult> results;
    auto record = [&](ShowResult r) { results.push_back(r); };
    // Even a call that cannot start a video reports a result: this is the Failed that heads the
    // list.
    ads.show("rewardedVideo", record);  // not initialised
    ads.initialize("game", true);
    EXPECT_FALSE(ads.isReady("rewardedVideo"));
    frames(31);
    ASSERT_TRUE(ads.isReady("rewardedVideo"));
    ads.show("rewardedVideo", record);
    EXPECT_FALSE(ads.isReady("rewardedVideo")) << "one video at a time";
    frames(60);
    EXPECT_TRUE(pressHandler("CloseAd").pressed);  // closed early
    frames(31);
    ads.show("rewardedVideo", record);
    // Nobody presses close this time, so running one frame past the full length gives Finished.
    frames(static_cast<int>(ads.settings().videoSeconds * 60) + 1);
    EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Failed, ShowResult::Skipped,
                                                ShowResult::Finished}));
}

class DeviceAndAnalytics : public ::testing::Test, public EngineFixture {
protected:
    // One directory per test and process: ctest runs tests side by side.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("hs-services-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
         std::to_string(::getpid()));
    log::Capture logs;
    // The toast as the game lays it out.
    bool overlays = (installScreenOverlays(), true);
    DeviceAndAnalytics() {
        std::filesystem::remove_all(dir);
        open([](Scene&) {});
    }
    ~DeviceAndAnalytics() override { std::filesystem::remove_all(dir); }
    // A headless device keeping its id in this test's directory.
    DesktopDevice::Settings settings(std::string appVersion, std::string packageId) const {
        DesktopDevice::Settings s;
        s.dataDir = dir;
        s.appVersion = std::move(appVersion);
        s.packageId = std::move(packageId);
        return s;
    }
};

TEST_F(DeviceAndAnalytics, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool web;
    } cases[] = {{"https://hideandseek.example/privacy", true},
                 {"http://127.0.0.1:8470/x?y=1", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"https://", false},
                 {"https://a.example/ --help", false},
                 {"-https://a.example", false},
                 {"", false}};
    DesktopDevice device(settings("1.0.0", "com.hideandseek.game"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isWebAddress(c.url), c.web);
        log::Capture opened;
        device.openUrl(c.url);
        EXPECT_EQ(opened.contains("Device: open "), c.web);
        EXPECT_EQ(opened.contains("Device: refused"), !c.web);
    }
}

TEST_F(DeviceAndAnalytics, ToastIsDrawnForItsTimeAndLogged) {
    DesktopDevice device(settings("1.0.0", "com.hideandseek.game"));
    device.toast("Copied to clipboard");
    EXPECT_TRUE(logs.contains("Toast: Copied to clipboard"));
    frames(1);
    auto widgets = dumpWidgets();  // the active scene's widgets: the toast is above it
    GameObject* text = nullptr;
    engine.forEachObject([&](GameObject& o) {
        if (o.name == "ToastText") text = &o;
        return text != nullptr;
    });
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getComponent<Label>()->text, "Copied to clipboard");
    Time::setTimeScale(0);
    frames(60 * 3);
    EXPECT_TRUE(text->activeInHierarchy());
    frames(60);
    bool gone = true;
    engine.forEachObject([&](GameObject& o) {
        if (o.name == "ToastText") gone = false;
        return false;
    });
    EXPECT_TRUE(gone);
}

// Years of play keep at most two files of the bound: the current one and the one before.
TEST_F(DeviceAndAnalytics, AnalyticsStaysWithinItsBoundAcrossRuns) {
    const auto file = dir / "analytics.jsonl";
    for (int run = 0; run < 2; ++run) {
        JsonLinesAnalytics analytics(file, 300);
        for (int i = 0; i < 20; ++i) analytics.customEvent("Event" + std::to_string(run * 20 + i));
    }
    EXPECT_LE(std::filesystem::file_size(file), 300u);
    EXPECT_LE(std::filesystem::file_size(file.string() + ".1"), 300u);
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    EXPECT_EQ(nlohmann::json::parse(last)["event"], "Event39");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".2"));
}

TEST_F(DeviceAndAnalytics, TheDeviceIdIsMadeOnceAndKept) {
    std::string first = DesktopDevice(settings("", "")).uniqueId();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(DesktopDevice(settings("", "")).uniqueId(), first);
}

TEST_F(DeviceAndAnalytics, AnalyticsAppendsOneJsonLinePerEvent) {
    {
        JsonLinesAnalytics analytics(dir / "analytics.jsonl");
        analytics.customEvent("GameStart");
        // The line break must be written escaped: a raw one would split the event in two for
        // getline, and parse would throw on the pieces.
        analytics.customEvent("GameMode_Hide", {{"quote", "a \"b\"\nc"}});
    }
    // The first writer has gone out of scope; a new one on the same path must append, not
    // truncate, for three lines to remain.
    JsonLinesAnalytics(dir / "analytics.jsonl").customEvent("PlayOffline");
    std::ifstream in(dir / "analytics.jsonl");
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["event"], "GameStart");
    EXPECT_EQ(lines[1]["parameters"]["quote"], "a \"b\"\nc");
    EXPECT_EQ(lines[2]["event"], "PlayOffline");
    EXPECT_TRUE(logs.contains("Analytics event GameMode_Hide"));
}

}  // namespace
}  // namespace hs
