/*
 * Runs real gameplay scenes frame by frame and checks the rules of a match: clocks, boo meter, end
 * sequence, rewards, pause and free coins. A test calls play() with a role, then sets the
 * controller's timers or static flags directly to reach a moment without waiting for it. The
 * frames that follow carry the change through to labels, panels and the saved store. Statics such
 * as gameStart and foundNPC are shared by all matches, so they are set after play(). Buttons are
 * pressed through pressHandler() where being reachable matters, and the method is called directly
 * where its own guard is tested.
 */
#include <gtest/gtest.h>

#include <set>

#include "ads/ads_manager.hpp"
#include "characters/npc_ai.hpp"
#include "match_fixture.hpp"
#include "platform/animation/animator.hpp"
#include "platform/services/services.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/ui_query.hpp"

namespace hs {
namespace {

using test::MatchFixture;
// The values play() saves as "GameMode" before the scene opens.
constexpr int kHide = 0, kSeek = 1;

// Fractions are dropped, not rounded: 125.4 is 2 minutes and 5 seconds, and 59.99 stays at 0:59.
// Minutes are not padded, and a negative time shows as 0:00.
TEST(MatchClock, SplitsIntoMinutesAndPaddedSeconds) {
    struct Case {
        float t;
        const char* shown;
    };
    for (const Case& c :
         {Case{125.4f, "2:05"}, Case{5.5f, "0:05"}, Case{0, "0:00"}, Case{59.99f, "0:59"},
          Case{600, "10:00"}, Case{-0.3f, "0:00"}, Case{-75, "0:00"}}) {
        float m = 0, s = 0;
        GameManager::splitClock(c.t, m, s);
        EXPECT_EQ(GameManager::clockText(m, s), c.shown) << c.t;
    }
}

class MatchLoop : public MatchFixture {
protected:
    // The seeker touches the hider for `n` frames without a break.
    void touch(int n) {
        // The flag is set again before each frame, so the contact stays unbroken whatever a frame
        // does to it.
        for (int i = 0; i < n; ++i) {
            GameManager::foundNPC = true;
            frames(1);
        }
    }
    // A seeker's boo with `left` seconds on the clock, through to the win panel.
    void booWith(GameManager& m, float left) {
        // The clock is set after the frame, so that frame takes nothing off `left` before the boo.
        // 200 frames are about 3.3 s, enough for the two-second wait and the panel's fade.
        GameManager::gameStart = true;
        frames(1);
        m.seekTimer = left;
        m.BooButton();
        frames(200);
    }
};

TEST_F(MatchLoop, HideClockShowsItsValueBeforeTheFrameAndKeepsCountingBelowZero) {
    GameManager& m = play(kHide);
    m.hideTimer = 5.5f;
    frames(1);
    EXPECT_EQ(m.hideTimerLabel->text, "0:05");
    // A frame takes about 0.0167 s, so the first of the three already puts the clock below zero,
    // and the seeking phase begins.
    m.hideTimer = 0.01f;
    frames(3);
    EXPECT_LT(m.hideTimer, 0);
    EXPECT_TRUE(GameManager::gameStart);
    EXPECT_EQ(m.hideTimerLabel->text, "0:00");  // the value runs on, the text stops
}

TEST_F(MatchLoop, SeekClockStopsWhenTheEndSequenceStarts) {
    GameManager& m = play(kHide);
    m.hideTimer = 0;
    // Three frames use up 0.05 s, so ten are enough to end the match. `once` then marks that the
    // end sequence has been started.
    m.seekTimer = 0.05f;
    frames(10);
    EXPECT_TRUE(m.levelComplete);
    EXPECT_TRUE(m.once);
    const float stopped = m.seekTimer;
    frames(60);
    EXPECT_FLOAT_EQ(m.seekTimer, stopped);
    EXPECT_FALSE(GameManager::gameStart);
}

TEST_F(MatchLoop, HiderWinShowsTheSeekClockAtZeroAndPaysForTheValueBelowIt) {
    GameManager& m = play(kHide);
    m.hideTimer = 0;
    m.seekTimer = 0.05f;
    frames(200);
    ASSERT_TRUE(m.completePanel->isFullyShown());
    EXPECT_LT(m.seekTimer, 0);
    EXPECT_EQ(m.levelTimerLabel->text, "0:00");
    // The reward is 500 plus the clock, which stopped slightly below zero. The sum is just under
    // 500, and dropping the fraction leaves 499.
    EXPECT_EQ(m.coinsRecieved, 499);
}

TEST_F(MatchLoop, OfflineDistanceMeterShowsFromSixtyMetres) {
    GameManager& m = play(kSeek);
    GameManager::gameStart = true;
    const Vec3 at = GameManager::player->transform().position();
    struct Row {
        float metres;
        bool shown;
    };
    // Exactly 60 m still shows the meter. The order switches it on, off and on again, so a meter
    // stuck in one state fails.
    for (Row row : {Row{60, true}, Row{59.5f, false}, Row{75, true}}) {
        GameManager::npc_agent->transform().setPosition(at + Vec3{row.metres, 0, 0});
        // The meter reads the distance measured in the previous frame.
        frames(2);
        EXPECT_EQ(m.distanceContainer->activeSelf(), row.shown) << row.metres;
    }
    EXPECT_FALSE(m.distanceContainer02->activeSelf());
}

// 99 frames leave the meter short of full, and a single frame without contact sends it back to
// zero, so the count starts over.
TEST_F(MatchLoop, BooMeterNeedsHundredFramesOfUnbrokenContact) {
    GameManager& m = play(kSeek);
    GameManager::gameStart = true;
    Button* boo = m.booButton->gameObject().getComponent<Button>();
    touch(99);
    EXPECT_LT(m.booFiller->fillAmount(), 1);
    GameManager::foundNPC = false;
    frames(1);
    EXPECT_EQ(m.booFiller->fillAmount(), 0);  // losing contact empties it
    EXPECT_FALSE(boo->enabled());
    // One frame past the hundred, so rounding in the summed steps cannot decide the result. The
    // extra step must not push the meter above 1.
    touch(101);
    EXPECT_EQ(m.booFiller->fillAmount(), 1);  // clamped to exactly full
    EXPECT_TRUE(boo->enabled());
    EXPECT_EQ(m.booButton->color.a, 1);
}

TEST_F(MatchLoop, LossIsTestedBeforeWinAndOnlyOneEndSequenceRuns) {
    GameManager& m = play(kHide);
    frames(1);
    store->setInt("RoomCreated", 1);  // as a friends' room would have left it
    // Both outcomes are raised in the same frame. The loss has to win, and the win must not start
    // a second sequence afterwards.
    m.gameOver = true;
    m.levelComplete = true;
    frames(1);
    // The statistics are written before the two-second wait.
    EXPECT_EQ(store->getInt("GamesLost"), 1);
    EXPECT_EQ(store->getInt("GamesWon"), 0);
    EXPECT_TRUE(store->hasKey("RoomCreated"));
    // The key is kept with the value 0, not removed.
    EXPECT_EQ(store->getInt("RoomCreated"), 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    // 125 frames are about 2.1 s, just past the wait, after which game time stops. The panel still
    // fades in over the next 30 frames, so its fade cannot depend on the time scale.
    frames(125);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    frames(30);
    EXPECT_TRUE(m.failedPanel->isFullyShown());
    EXPECT_EQ(m.completePanel->opacity(), 0);
    EXPECT_EQ(store->getInt("GamesPlayed"), 1);
}

// 37.6 s left pay 500 + 37 = 537, which takes the balance from 10 to 547. Doubling adds another
// 537, so the label reads 1074 and the balance 1084.
TEST_F(MatchLoop, SeekerWinPaysFiveHundredPlusWholeSecondsAndADoubling) {
    struct Video : RewardedVideoService {
        void initialize(const std::string&, bool) override {}
        bool isInitialized() const override { return true; }
        bool isReady(const std::string&) const override { return true; }
        // Reports the result inside the call, so the balance can be checked right after the button
        // without running a frame.
        void show(const std::string&, std::function<void(ShowResult)> done) override {
            if (done) done(result);
        }
        ShowResult result = ShowResult::Finished;
    } video;
    Services::setRewardedVideo(&video);
    GameManager& m = play(kSeek);
    store->setInt("Coins", 10);
    booWith(m, 37.6f);
    EXPECT_EQ(m.coinsRecieved, 537);
    EXPECT_EQ(m.coinsRecievedLabel->text, "537");
    EXPECT_EQ(store->getInt("Coins"), 547);
    video.result = ShowResult::Skipped;
    m.DoubleScoreButton();
    EXPECT_EQ(store->getInt("Coins"), 547);  // a skipped video grants nothing
    video.result = ShowResult::Finished;
    m.DoubleScoreButton();
    EXPECT_EQ(m.coinsRecievedLabel->text, "1074");
    EXPECT_EQ(store->getInt("Coins"), 10 + 1074);
    EXPECT_FALSE(m.doubleScoreButton->enabled());
    // The service is held by pointer, so it has to be taken out before the local `video` goes out
    // of scope.
    Services::setRewardedVideo(nullptr);
}

// A rewarded-video service whose every video ends with `result`.
struct ScriptedVideo : RewardedVideoService {
    // Registers itself for its own lifetime, so a test that an ASSERT ends early still leaves no
    // pointer to a dead object behind.
    ScriptedVideo() { Services::setRewardedVideo(this); }
    ~ScriptedVideo() override { Services::setRewardedVideo(nullptr); }
    void initialize(const std::string&, bool) override {}
    bool isInitialized() const override { return true; }
    bool isReady(const std::string&) const override { return true; }
    void show(const std::string& placement, std::function<void(ShowResult)> done) override {
        ++shown;
        placements.push_back(placement);
        if (done) done(result);
    }
    // Read when a video is shown, so a test can change it between two presses.
    ShowResult result = ShowResult::Finished;
    int shown = 0;
    std::vector<std::string> placements;
};

// A failed video leaves the offer open, and a finished one pays and takes the button away. After
// that neither a press, nor a direct call, nor a repeated result may pay again.
TEST_F(MatchLoop, DoubleCoinsPayOnceHoweverOftenThePlayerPresses) {
    ScriptedVideo video;
    GameManager& m = play(kSeek);
    store->setInt("Coins", 10);
    booWith(m, 37.6f);
    ASSERT_TRUE(m.completePanel->isFullyShown());
    video.result = ShowResult::Failed;
    EXPECT_TRUE(pressHandler("DoubleScoreButton").pressed);
    EXPECT_EQ(store->getInt("Coins"), 10 + 537);  // a failed video pays nothing
    video.result = ShowResult::Finished;
    EXPECT_TRUE(pressHandler("DoubleScoreButton").pressed);
    PressOutcome again = pressHandler("DoubleScoreButton");
    EXPECT_FALSE(again.pressed);
    EXPECT_NE(again.error.find("faceless"), std::string::npos) << again.error;
    m.DoubleScoreButton();                     // however it is reached
    m.HandleShowResult(ShowResult::Finished);  // and a second report of the same video
    // The failed and the finished video; the later attempts must not reach the service at all.
    EXPECT_EQ(video.shown, 2);
    EXPECT_EQ(store->getInt("Coins"), 10 + 2 * 537);
    EXPECT_EQ(m.coinsRecievedLabel->text, "1074");
}

TEST_F(MatchLoop, WinsStopTheBalanceAtTheIntegerLimit) {
    ScriptedVideo video;
    GameManager& m = play(kSeek);
    // 600 below the limit leaves room for the first 537, which ends 63 short. Doubling would add
    // 537 more and overflow, so the balance has to stop at the limit.
    store->setInt("Coins", std::numeric_limits<int>::max() - 600);
    booWith(m, 37.6f);
    EXPECT_EQ(store->getInt("Coins"), std::numeric_limits<int>::max() - 63);
    m.DoubleScoreButton();
    EXPECT_EQ(store->getInt("Coins"), std::numeric_limits<int>::max());
}

TEST_F(MatchLoop, OneCatchIsBooedOnceAndTheNextContactArmsTheButtonAgain) {
    GameManager& m = play(kSeek);
    GameManager::gameStart = true;
    Button* boo = m.booButton->gameObject().getComponent<Button>();
    touch(101);
    ASSERT_TRUE(boo->enabled());
    EXPECT_TRUE(pressHandler("BooButton").pressed);
    frames(3);  // the boo panel is fading out
    EXPECT_GT(m.booPanel->opacity(), 0);
    // The button is already out of reach while the panel is still fading. The direct call after it
    // tests the guard inside the method.
    EXPECT_FALSE(pressHandler("BooButton").pressed);
    m.BooButton();
    EXPECT_EQ(m.booButton->color.a, GameManager::kBooButtonDimmed);
    frames(200);
    // Counted after the whole end sequence, so a second boo that had got through would show here
    // as 2.
    EXPECT_EQ(store->getInt("GamesWon"), 1);
    // Losing contact with a full meter leaves nothing armed for the next contact.
    GameManager& next = play(kSeek);
    GameManager::gameStart = true;
    touch(101);
    GameManager::foundNPC = false;
    frames(1);
    // The one lost frame emptied the full meter, so a single frame of new contact is far from
    // enough to enable the button.
    GameManager::foundNPC = true;
    frames(1);
    EXPECT_FALSE(next.booButton->gameObject().getComponent<Button>()->enabled());
    EXPECT_FALSE(pressHandler("BooButton").pressed);
}

// Sitting down also takes movement away from the hider, and standing up gives it back. The sprite
// shows the action the next press will perform.
TEST_F(MatchLoop, SitStandTogglesForTheHiderAndIsHiddenFromTheSeeker) {
    GameManager& hider = play(kHide);
    frames(1);
    Animator* anim = GameManager::player->getComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    ASSERT_TRUE(pressHandler("SitStandButton").pressed);
    EXPECT_TRUE(hider.sit);
    EXPECT_TRUE(anim->getBool("crouch"));
    EXPECT_EQ(hider.sitButton->sprite, hider.standSprite);
    EXPECT_FALSE(hider.isPlayerControllable);
    ASSERT_TRUE(pressHandler("SitStandButton").pressed);
    EXPECT_FALSE(anim->getBool("crouch"));
    EXPECT_EQ(hider.sitButton->sprite, hider.sitSprite);
    EXPECT_TRUE(hider.isPlayerControllable);

    // The seeker waits while the opponent hides; its sit button is hidden and takes no press.
    GameManager& seeker = play(kSeek);
    frames(1);
    PressOutcome press = pressHandler("SitStandButton");
    EXPECT_FALSE(press.pressed);
    EXPECT_NE(press.error.find("faceless"), std::string::npos) << press.error;
    EXPECT_FALSE(seeker.isPlayerControllable);
    EXPECT_FALSE(seeker.sit);
}

// In both shipped scenes only the first hiding places lie in hiding-spot volumes; the seeking
// opponent still walks on from point to point while the player is out of its reach.
TEST_F(MatchLoop, TheSeekingOpponentPatrolsManyPointsOfTheShippedScenes) {
    for (int scene : {1, 2}) {
        SCOPED_TRACE(scene);
        GameManager& m = play(kHide, scene);
        // An expired hide clock starts the seeking phase at once, and 1000 s on the seek clock
        // cannot run out during the 90 s simulated here.
        m.hideTimer = 0;
        m.seekTimer = 1000;
        // The player out of reach: far above the island, its body switched off.
        GameManager::player->setActive(false);
        GameManager::player->transform().setPosition({0, 500, 0});
        std::set<int> visited;
        for (int i = 0; i < 60 * 90; ++i) {
            frames(1);
            // A set keeps each value once, so its size is the number of different points the
            // opponent headed for, however long it stayed with each.
            visited.insert(NPC_AI::counter);
        }
        EXPECT_FALSE(m.once) << "nothing decided the match";
        EXPECT_GE(visited.size(), 6u);
    }
}

// Pause stops game time under the pause panel, shows the default video placement and the
// pause panel's native ad; resume undoes all three.
TEST_F(MatchLoop, PauseStopsTheMatchUnderItsPanelAndResumeLetsItRunOn) {
    ScriptedVideo video;
    GameManager& m = play(kHide);
    {
        // The scope covers just the creation of the manager and is closed before the first frame
        // runs.
        ConstructionScope scope(engine.activeScene());
        engine.activeScene().create("AdsManager").addComponent<AdsManager>();
    }
    frames(2);
    ASSERT_TRUE(AdsManager::Instance);
    ASSERT_TRUE(pressHandler("OnGamePause").pressed);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    EXPECT_EQ(video.placements, std::vector<std::string>{""}) << "the default placement";
    EXPECT_TRUE(m.nativeADPause->activeSelf());
    // Taken after the pause has begun, so any difference later comes from a clock that ran on
    // under the panel.
    const float hide = m.hideTimer;
    frames(30);
    EXPECT_TRUE(m.pausePanel->isFullyShown());
    EXPECT_FLOAT_EQ(m.hideTimer, hide) << "no clock moves while paused";
    EXPECT_FALSE(pressHandler("SitStandButton").pressed) << "the pause panel covers the match";

    ASSERT_TRUE(pressHandler("OnGameResume").pressed);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    EXPECT_FALSE(m.nativeADPause->activeSelf());
    frames(30);
    EXPECT_EQ(m.pausePanel->opacity(), 0);
    EXPECT_LT(m.hideTimer, hide);
    EXPECT_TRUE(pressHandler("SitStandButton").pressed);
    // The test added this manager itself, so it also removes it, while `video` is still
    // registered.
    engine.destroy(AdsManager::Instance->gameObject());
}

TEST_F(MatchLoop, CancellingTheFreeCoinOfferPaysNothingAndKeepsItAvailable) {
    GameManager& m = play(kHide);
    store->setInt("Coins", 5);
    // Leaves a countdown that the next frame finishes, which makes the offer available without
    // waiting.
    m.collectCoinsTimer = 0.001f;
    frames(2);
    ASSERT_TRUE(pressHandler("CollectCoinsButton").pressed);
    frames(30);
    EXPECT_TRUE(m.collectCoinsPanel->isFullyShown());
    ASSERT_TRUE(pressHandler("CanecelCollectButton").pressed);
    frames(30);
    EXPECT_EQ(m.collectCoinsPanel->opacity(), 0);
    EXPECT_EQ(store->getInt("Coins"), 5);
    // The counter sets the size of the next offer. Cancelling leaves it at 0, so the offer
    // accepted below is still the first one, 100 coins on top of the saved 5.
    EXPECT_EQ(m.counter, 0);
    EXPECT_TRUE(m.watchAdButton->activeSelf());
    EXPECT_EQ(m.collectTimerLabel->text, "");
    ASSERT_TRUE(pressHandler("CollectCoinsButton").pressed) << "the offer stays available";
    frames(30);
    ASSERT_TRUE(pressHandler("WatchADButton").pressed);
    EXPECT_EQ(store->getInt("Coins"), 105);
}

// The match loop tells the opponent whether the player is within 25 m, every frame of the
// seeking phase.
TEST_F(MatchLoop, TheLoopTellsTheOpponentWhetherThePlayerIsWithinReach) {
    play(kHide);
    GameManager::gameStart = true;
    GameManager::player->setActive(false);  // placed by hand, out of the physics
    const Vec3 at = GameManager::npc_agent->transform().position();
    struct Row {
        float metres;
        bool inRange;
    };
    // Exactly 25 m counts as within reach, and 25.5 m does not.
    for (Row row : {Row{10, true}, Row{25, true}, Row{25.5f, false}, Row{80, false}}) {
        GameManager::player->transform().setPosition(at + Vec3{row.metres, 0, 0});
        // The opponent walks during the seeking phase, so it is put back for each row. Otherwise
        // the distance would no longer be the one in the table.
        GameManager::npc_agent->transform().setPosition(at);
        frames(1);
        EXPECT_EQ(NPC_AI::playerInRange, row.inRange) << row.metres;
    }
}

TEST_F(MatchLoop, FreeCoinOffersClimbToFiveHundredAndWaitForTheCountdown) {
    GameManager& m = play(kHide);
    frames(1);
    m.CollectCoinsButton();  // the countdown is running: nothing happens
    EXPECT_EQ(m.collectCoinsPanel->opacity(), 0);
    // Each offer is 100 more than the last, up to 500: the fifth reaches the cap, and the sixth
    // would be 600 but stays there.
    const int expected[] = {100, 200, 300, 400, 500, 500, 500};
    int coins = 0;
    for (int i = 0; i < 7; ++i) {
        m.collectCoinsTimer = 0.001f;
        frames(1);
        EXPECT_EQ(m.collectTimerLabel->text, "");
        m.CollectCoinsButton();
        EXPECT_EQ(m.rewardCoins, expected[i]) << i;
        EXPECT_EQ(
            m.textDescriptionCollectCoinsPanel->text,
            "Watch AD to get " + std::to_string(std::min(500, 100 * (i + 1))) + " free coins");
        m.WatchADButton();
        coins += expected[i];
        // No frame runs between the call and this check, so the coins are paid within the call.
        // The countdown is also back at 60 s by then, which blocks the next offer until it runs
        // out.
        EXPECT_EQ(store->getInt("Coins"), coins);
        EXPECT_FLOAT_EQ(m.collectCoinsTimer, 60);
    }
}

TEST_F(MatchLoop, RestartReloadsTheSameSceneAndResetsTheStatics) {
    Ref<GameManager> first = &play(kSeek, 2);
    // Both statics are moved off their starting values, so the checks below can tell a real reset
    // from values that never changed.
    GameManager::gameStart = true;
    GameManager::counter = 4;
    first->OnLevelRestart();
    // The restart takes effect with the next frame, and the new controller is in place after it.
    frames(1);
    ASSERT_TRUE(GameManager::Instance);
    EXPECT_FALSE(first);  // the old controller went with the old scene
    EXPECT_EQ(SceneManager::activeScene().name(), "Scene02");
    EXPECT_FALSE(GameManager::gameStart);
    EXPECT_EQ(GameManager::counter, 0);
    // The role survives because it is read again from the saved "GameMode", which the restart
    // leaves alone.
    EXPECT_EQ(GameManager::Instance->thisGameMode, GameManager::gameMode::seek);
    // One for each start of a match, so a restart counts as a game played.
    EXPECT_EQ(store->getInt("GamesPlayed"), 2);
}

TEST_F(MatchLoop, OutOfRangeSavedValuesPlayTheDefaults) {
    // A character number outside the range falls back to the first character, so the match still
    // gets a player object.
    store->setInt("SelectedCharacter", 9);
    GameManager& m = play(2);  // a role value other than 1 is hide
    EXPECT_EQ(m.thisGameMode, GameManager::gameMode::hide);
    ASSERT_TRUE(GameManager::player);
    EXPECT_EQ(GameManager::player->name, "Character01(Clone)");
}

}  // namespace
}  // namespace hs
