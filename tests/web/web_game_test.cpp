// The game's web clients against our own server, in process on a free loopback port: the top
// list, the name entry, the version check and update prompt, and native ads.
#include <gtest/gtest.h>
#include <future>

#include "ads/ads_settings.hpp"
#include "ads/native_ad.hpp"
#include "frontend/front_fixture.hpp"
#include "platform/services/http_client.hpp"
#include "platform/ui/button.hpp"
#include "server/web/web_services.hpp"
#include "support/scratch_dir.hpp"
#include "web/check_for_update.hpp"
#include "web/gui_leaderboard.hpp"
#include "web/leaderboards.hpp"
#include "web/version_manager.hpp"
#include "web/web_settings.hpp"

namespace hs::test {
namespace {

class WebGame : public FrontFixture {
protected:
    HttpClient http{2};
    // Declared before `web`, so it is destroyed after the server that was given it.
    server::Metrics metrics;
    std::unique_ptr<server::WebServices> web;
    std::string dataDir = scratchDir("webgame");
    // A copy taken before the test changes the global settings; the destructor writes it back so
    // that no test inherits another's server address.
    WebSettings defaults = webSettings();

    WebGame() {
        // A first start: no name entered yet.
        saved = SavedState::inMemory();
        // The engine gets a raw pointer while the fixture keeps ownership, so whoever replaces
        // `saved` must register the new one again.
        engine.setSavedState(saved.get());
        Services::setHttp(&http);
        MainMenuGUI::FirstStart = true;  // no start-up ad covering the menu
    }
    ~WebGame() override {
        webSettings() = defaults;
        if (web) web->stop();
    }

    void startServer(std::map<std::string, std::string> versions = {}) {
        server::WebSettings settings;
        settings.http.port = 0;
        settings.http.accessLog = false;
        settings.versions.published = std::move(versions);
        web = std::make_unique<server::WebServices>(settings, dataDir, metrics);
        std::string error;
        ASSERT_TRUE(web->start(error)) << error;
        std::string base = "http://127.0.0.1:" + std::to_string(web->port());
        webSettings().leaderboardServer = base;
        webSettings().versionServer = base;
    }
    void pump(double seconds) { runWithReplies(http, seconds); }
    int logged(const std::string& fragment) {
        int n = 0;
        for (const auto& line : logs.lines()) n += line.find(fragment) != std::string::npos;
        return n;
    }
    std::string row(const char* column, int n) {
        auto* label = component<Label>(std::string(column) + std::to_string(n));
        return label ? label->text : "<missing>";
    }
    void post(const std::string& name, int score) {
        auto& store = web->leaderboardStore();
        std::promise<server::LeaderboardStore::Stored> stored;
        ASSERT_TRUE(store.add(store.open(server::developmentCodes()), name, score, 1000,
                              [&](auto result) { stored.set_value(result); }));
        ASSERT_EQ(stored.get_future().get(), server::LeaderboardStore::Stored::Ok);
    }
};

TEST_F(WebGame, TheTopListIsFilledFromOurServerAfterPostingTheBalance) {
    startServer();
    // Scores run from 100 to 1200. Our 650 falls between bot7 and bot6, so bot12 to bot7 take rows
    // 1 to 6, we take row 7, and bot4 lands in row 10.
    for (int i = 1; i <= 12; ++i) post("bot" + std::to_string(i), i * 100);
    saved->setString("PlayerID", "Zoe4321");
    saved->setInt("Coins", 650);
    saved->setInt("Avatar", 2);
    openMenu();
    pump(0.5);
    EXPECT_EQ(row("LeaderboardName", 1), "bot12");
    EXPECT_EQ(row("LeaderboardScore", 1), "1200");
    EXPECT_EQ(row("LeaderboardName", 7), "Zoe4321");  // our own balance, posted first
    EXPECT_EQ(row("LeaderboardScore", 7), "650");
    EXPECT_EQ(row("LeaderboardName", 10), "bot4");
    EXPECT_EQ(component<Label>("LeaderboardPlayerName")->text, "Zoe4321");
    EXPECT_TRUE(logs.contains("Reading File"));
    EXPECT_TRUE(object("MenuAvatarGirl")->activeSelf());
    EXPECT_FALSE(object("MenuAvatarBoy")->activeSelf());
}

TEST_F(WebGame, WithoutAnIdentityNothingIsSentAndTheRowsRead) {
    startServer();
    // The server does have an entry, so the "--" rows below show that the list was not filled, not
    // that it was empty.
    post("someone", 5);
    openMenu();
    pump(0.3);
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(row("LeaderboardName", n), "--") << n;
    EXPECT_EQ(row("LeaderboardName", 9), "");
    EXPECT_GT(component<FadePanel>("EnterNamePanel")->shownAmount(), 0);
}

TEST_F(WebGame, AListReplyThatIsNotXmlLeavesTheRowsAndEntriesFillByTwoCounters) {
    openMenu();
    frames(2);
    auto* client = component<Leaderboards>("Leaderboards");
    // Names and scores are counted separately, and an entry nested in another element counts too:
    // the names are a, b, c, but the scores are only 1 and 3, leaving the third score row
    // unfilled.
    ASSERT_TRUE(client->fillRows(
        "<r><entry><name>a</name><score>1</score></entry><x><entry><name>b</name></entry></x>"
        "<entry><name>c</name><score>3</score><other>z</other></entry></r>"));
    EXPECT_EQ(row("LeaderboardName", 2), "b");
    EXPECT_EQ(row("LeaderboardScore", 2), "3");  // b has no score: later scores move up
    EXPECT_EQ(row("LeaderboardScore", 3), "--");
    // An unclosed root, plain text, mismatched tags and an empty reply. The first holds a readable
    // entry x, yet row 1 must keep "a": a reply is refused whole, not applied up to the error.
    for (const char* bad : {"<r><entry><name>x</name></entry>", "not xml", "<a></b>", ""}) {
        EXPECT_FALSE(client->fillRows(bad)) << bad;
        EXPECT_EQ(row("LeaderboardName", 1), "a") << bad;
    }
}

TEST_F(WebGame, TheNameEntryNeedsANameAndAnAvatarThenPostsOneSegment) {
    startServer();
    saved->setInt("Coins", 77);
    openMenu();
    frames(30);
    InputField* field = component<GUI_Leaderboard>("GUI_Leaderboard")->nameInput.get();
    ASSERT_NE(field, nullptr);
    press("GUI_Leaderboard.ContinueButton");
    field->setText("Ana /B");
    press("GUI_Leaderboard.ContinueButton");  // a name but no avatar
    field->setText("");
    press("AvatarSelect_Girl");
    press("GUI_Leaderboard.ContinueButton");  // an avatar but the placeholder
    EXPECT_EQ(device.toasts.size(), 3u);
    EXPECT_EQ(device.toasts.back(), GUI_Leaderboard::kIncompleteEntry);
    EXPECT_FALSE(saved->hasKey("PlayerID"));
    field->setText("Ana /B");
    press("GUI_Leaderboard.ContinueButton");
    pump(0.5);
    std::string id = saved->getString("PlayerID");
    ASSERT_EQ(id.rfind("Ana /B", 0), 0u);
    int number = std::stoi(id.substr(6));
    EXPECT_GE(number, 1000);
    EXPECT_LT(number, 999999);
    EXPECT_EQ(saved->getString("PlayerName"), "Ana /B");
    // Reached the server as one segment; the list shows the name without the number.
    EXPECT_EQ(row("LeaderboardName", 1), "Ana /B");
    EXPECT_EQ(row("LeaderboardScore", 1), "77");
    EXPECT_TRUE(object("MenuAvatarGirl")->activeSelf());
}

// Names as a name entry or a sign-in (an account's display name) brings them, to the list and
// back. One player: each post replaces the last, so the list holds one row, in the player's
// own colour.
TEST_F(WebGame, NamesReachTheTopListReadableAndShortenedWhereTheyMustBe) {
    startServer();
    saved->setInt("Avatar", 1);
    openMenu();
    frames(30);
    auto* client = component<Leaderboards>("Leaderboards");
    const std::string x58(58, 'x'), e29 = [] {
        std::string e;
        for (int i = 0; i < 29; ++i) e += "\u00e9";
        return e;
    }();
    struct Case {
        std::string name, listed;
        bool told;  // that it was shortened
    } cases[] = {
        {"Ana /B", "Ana /B", false},
        {"Zo\xff\xfe\x01"
         "e",
         "Zoe", false},                            // odd bytes and a control character left out
        {"Ann\U0001F600", "Ann[U+1F600]", false},  // emoji: no glyph yet
        {"\u674E\u5C0F\u9F8D", "[U+674E][U+5C0F][U+9F8D]", false},  // CJK likewise
        {std::string(64, 'x'), x58, true},  // 64 bytes: room is left for an older id's number
        {e29 + "\u00e9\u00e9", e29, true},  // cut between characters, never inside one
    };
    int coins = 100;
    for (const Case& c : cases) {
        device.toasts.clear();
        saved->setInt("Coins", coins -= 7);  // spent: the list follows it down
        Leaderboards::SaveIdentity(c.name, "");
        client->GetSetScores();
        pump(0.5);
        EXPECT_EQ(row("LeaderboardName", 1), c.listed) << c.name;
        EXPECT_EQ(row("LeaderboardScore", 1), std::to_string(coins)) << c.name;
        EXPECT_EQ(row("LeaderboardName", 2), "--") << "one row per player";
        EXPECT_EQ(component<Label>("LeaderboardName1")->color, client->ownRowColour);
        EXPECT_EQ(saved->getString("PlayerName"), c.name) << "the statistics keep the name";
        EXPECT_EQ(device.toasts.size(), c.told ? 1u : 0u) << c.name;
    }
}

TEST(VersionNumbers, FollowTheDottedRule) {
    struct Case {
        const char* text;
        int number;
        bool failed;
    };
    // Each dotted part is added to ten times the value so far: 1.10 gives 1 * 10 + 10 = 20, and
    // -1.2 gives -10 + 2 = -8. Spaces around a part are ignored. A bad part sets the flag and
    // leaves the value alone, while later parts still count, so 1..2 fails with 12.
    const Case cases[] = {{"1.2.3", 123, false}, {"1.10", 20, false}, {"2.0", 20, false},
                          {"1.0.0", 100, false}, {"1.1", 11, false},  {" 1 . 2 \n", 12, false},
                          {"-1.2", -8, false},   {"+3", 3, false},    {"1.2b", 1, true},
                          {"", 0, true},         {"1..2", 12, true},  {"v1", 0, true},
                          {"+-1", 0, true}};
    for (const Case& c : cases) {
        bool failed = false;
        EXPECT_EQ(VersionManager::versionNumber(c.text, failed), c.number) << c.text;
        EXPECT_EQ(failed, c.failed) << c.text;
    }
}

TEST_F(WebGame, TheUpdatePromptAppearsOnlyForANewerPublishedVersion) {
    // Installed 1.0.0 is 100: 1.1 (11) is older by this rule, 1.0.1 (101) newer.
    struct Case {
        const char* published;
        bool prompt;
    };
    // By the same rule 0.9.9 is 99 and 7 is 7, both below 100; 1.0.x cannot be read in full and
    // must not prompt either.
    for (const Case& c : {Case{"1.0.1", true}, Case{"1.0.0", false}, Case{"1.1", false},
                          Case{"0.9.9", false}, Case{"7", false}, Case{"1.0.x", false}}) {
        SCOPED_TRACE(c.published);
        if (web) web->stop();
        dataDir = scratchDir(std::string("webgame-") + c.published);
        startServer({{"com.hideandseek.test", c.published}});
        saved = SavedState::inMemory();
        engine.setSavedState(saved.get());
        saved->setString("PlayerID", "Kim1234");
        saved->setInt("Avatar", 1);
        // The version manager can outlast a round, so it is removed before the menu opens again;
        // otherwise an earlier round's answer could decide this one.
        if (VersionManager::exists()) destroy(VersionManager::Instance().gameObject());
        frames(1);
        openMenu();
        pump(1.5);
        EXPECT_EQ(component<SlidePanel>("VersionUpdatePanel")->shownAmount() > 0, c.prompt);
        if (c.prompt) {
            frames(30);
            press("CheckVersionYes");
            ASSERT_FALSE(device.opened.empty());
            EXPECT_EQ(device.opened.back(), webSettings().storeLink);
        }
    }
}

TEST_F(WebGame, WithTheServerDownTheVersionCheckRetriesEvery3sAndTheMenuRuns) {
    webSettings().versionServer = "http://127.0.0.1:1";  // nothing listens there
    webSettings().leaderboardServer = "http://127.0.0.1:1";
    saved->setString("PlayerID", "Kim1234");
    saved->setInt("Avatar", 1);
    if (VersionManager::exists()) destroy(VersionManager::Instance().gameObject());
    frames(1);
    openMenu();
    // Long enough for the third attempt at 6 seconds and short of a fourth at 9, so the exact
    // count below holds.
    pump(7.5);
    EXPECT_EQ(logged("Installed Version: 100"), 3);  // at 0, 3 and 6 seconds
    EXPECT_GE(logged("ERROR: "), 3);
    EXPECT_TRUE(logs.contains("Connection Error"));
    EXPECT_FALSE(VersionManager::Instance().HasReliableInfo());
    EXPECT_EQ(component<SlidePanel>("VersionUpdatePanel")->shownAmount(), 0);
}

TEST_F(WebGame, NativeAdsComeFromOurServerOnAllFourPlacements) {
    startServer();
    adsSettings().nativeAdServer = webSettings().leaderboardServer;
    std::vector<NativeAd*> placements;
    engine.addScene(7, "Ads", [&] {
        return std::make_unique<BuiltScene>([&](Scene& s) {
            for (PlacementID p : {PlacementID::MainMenu, PlacementID::Pause,
                                  PlacementID::LevelFinish, PlacementID::Exit}) {
                GameObject& o = s.create("NativeAd" + std::to_string(static_cast<int>(p)));
                o.addComponent<Picture>();
                NativeAd& ad = o.addComponent<NativeAd>();
                ad.placementID = p;
                placements.push_back(&ad);
            }
        });
    });
    engine.openScene(7);
    pump(1.0);
    ASSERT_EQ(placements.size(), 4u);
    for (NativeAd* ad : placements) {
        EXPECT_TRUE(ad->icon->enabled()) << static_cast<int>(ad->placementID);
        EXPECT_NE(ad->mediaURL.find("/promo/media/"), std::string::npos);
    }
    EXPECT_EQ(placements[1]->proCode, "jungle-dash");  // the only ad for the pause panel
    auto stats = web->stores().promo().stats();
    std::int64_t served = 0, shown = 0;
    for (auto& r : stats)
        if (r.device.empty()) {
            served += r.served;
            shown += r.impressions;
        }
    EXPECT_EQ(served, 4);
    EXPECT_EQ(shown, 4);
    adsSettings() = AdsSettings{};
}

}  // namespace
}  // namespace hs::test
