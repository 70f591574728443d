/*
 * Plays the menu scene the way a player would: the tests press buttons by name, let simulated time
 * pass, and read back the saved values, labels, sprites and panel progress that result. Both
 * fixtures first get past the ad that covers the menu soon after it opens, because a covered
 * button takes no press. A saved value has to be written before the scene start or the press that
 * reads it. Static settings outlive a scene, so a test that checks one must know what the menu
 * start does to it.
 */
#include "front_fixture.hpp"
#include "frontend/gui_settings.hpp"
#include "frontend/gui_stats.hpp"
#include "frontend/gui_store.hpp"
#include "platform/audio/audio.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/slide_panel.hpp"

namespace hs::test {
namespace {

class SettingsAndStats : public FrontFixture {
protected:
    // The ad is up after 1.2 s of menu time. The extra frame after closing it gives the overlay
    // time to go before the next press.
    void startPastTheAd() {
        openMenu();
        run(1.2);
        press("CloseAd");
        frames(1);
    }
};

TEST_F(SettingsAndStats, SettingsStartWritesControls) {
    // A missing key and the out-of-range 7 both end up as 1, while a saved 0 or 1 is kept. The
    // menu start therefore always leaves a usable value behind.
    struct Case {
        std::optional<int> saved;
        int written;
    } cases[] = {{std::nullopt, 1}, {0, 0}, {1, 1}, {7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved ? std::to_string(*c.saved) : "absent");
        // Each row needs its own store, since the previous menu start has already written
        // "Controls" and the first case depends on the key being absent. The engine is given the
        // new pointer at once because the assignment gives up the old store.
        saved = SavedState::inMemory();
        engine.setSavedState(saved.get());
        if (c.saved) saved->setInt("Controls", *c.saved);
        // The flag is static and still true from the previous row. Cleared here, it can only pass
        // the check below if the menu start sets it.
        GUI_Settings::volume = false;
        openMenu();
        frames(1);
        EXPECT_TRUE(saved->hasKey("Controls"));
        EXPECT_EQ(saved->getInt("Controls"), c.written);
        EXPECT_TRUE(GUI_Settings::volume) << "every menu start switches sound back on";
        auto& settings = screen<GUI_Settings>();
        EXPECT_EQ(settings.controls02Selection->enabled(), c.written == 1);
    }
}

TEST_F(SettingsAndStats, TogglingTwiceRestoresFlagAndImage) {
    startPastTheAd();
    press("SettingsButton");
    run(0.3);
    auto& settings = screen<GUI_Settings>();
    // Flag and sprite are read straight after the press with no frame in between, so the handler
    // itself has to change both.
    press("ToggleMusic");
    EXPECT_FALSE(GUI_Settings::music);
    EXPECT_EQ(settings.musicSprite->sprite, "music_off");
    press("ToggleMusic");
    EXPECT_TRUE(GUI_Settings::music);
    EXPECT_EQ(settings.musicSprite->sprite, "music_on");
}

// The menu music plays only while both the sound and the music switches are on.
TEST_F(SettingsAndStats, TheMusicSwitchAndTheSoundSwitchPauseTheMenuMusic) {
    startPastTheAd();
    press("SettingsButton");
    run(0.3);
    auto* music = component<AudioSource>("BackgroundMusic");
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->isPlaying());
    // Both switches start on. The steps give music off, then both off, then music on with sound
    // off, then both on, so only the last one may play. The third step shows that the music switch
    // alone cannot restart the source.
    struct Step {
        const char* toggle;
        bool playing;
    } steps[] = {{"ToggleMusic", false},
                 {"ToggleVolume", false},
                 {"ToggleMusic", false},
                 {"ToggleVolume", true}};
    for (const Step& step : steps) {
        press(step.toggle);
        frames(1);
        EXPECT_EQ(music->isPlaying(), step.playing)
            << step.toggle << " -> volume " << GUI_Settings::volume << ", music "
            << GUI_Settings::music;
    }
}

// Without a Facebook login the profile picture is the avatar chosen at sign-up.
TEST_F(SettingsAndStats, TheProfilePictureIsTheChosenAvatarUnlessLoggedIn) {
    // Avatar 1 is the boy, while 0 and the out-of-range 2 both give the girl. In the last row a
    // login keeps the picture as it was, although avatar 1 is saved too.
    struct Case {
        int loginFB, avatar;
        const char* shown;
    } cases[] = {
        {0, 1, "avatar_boy"}, {0, 0, "avatar_girl"}, {0, 2, "avatar_girl"}, {1, 1, "facebook"}};
    startPastTheAd();
    auto* picture = component<Picture>("ProfilePicture");
    ASSERT_NE(picture, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        picture->sprite = "facebook";  // as the sign-in would have set it
        saved->setInt("LoginFB", c.loginFB);
        saved->setInt("Avatar", c.avatar);
        press("StatsPanelShowButton");
        // Checked before any time passes: the press chooses the picture, not the end of the
        // panel's transition.
        EXPECT_EQ(picture->sprite, c.shown);
        run(0.3);
        press("GUI_Stats.BackButton");
        run(0.3);
    }
}

TEST_F(SettingsAndStats, StatisticsShowTheWinningPercentageWhenThePanelOpens) {
    // No games played must give 0.00 and not a division by zero. 1 of 3 is 33.333 and shows as
    // 33.33, while 2 of 3 is 66.667 and rounds up to 66.67. The space after the percent sign is
    // part of the text.
    struct Case {
        int played, won;
        const char* shown;
    } cases[] = {{0, 0, "0.00 % "}, {3, 1, "33.33 % "}, {3, 2, "66.67 % "}, {4, 0, "0.00 % "}};
    startPastTheAd();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Written while the panel is closed, so the press that opens it has to read the store
        // again and not show the previous row's numbers.
        saved->setInt("GamesPlayed", c.played);
        saved->setInt("GamesWon", c.won);
        saved->setInt("Coins", 42);
        press("StatsPanelShowButton");
        EXPECT_EQ(component<Label>("WinningPercentageLabel")->text, c.shown);
        EXPECT_EQ(component<Label>("TotalGamesPlayedLabel")->text, std::to_string(c.played));
        EXPECT_EQ(component<Label>("TotalCoinsLabel")->text, "42");
        run(0.3);
        press("BackButton");
        run(0.3);
    }
}

class Store : public FrontFixture {
protected:
    // Looks the component up on each call, so it follows a scene change, but it dereferences the
    // result: the menu scene must be open.
    GUI_Store& store() { return *component<GUI_Store>("StorePanel"); }
    void openStore() {
        openMenu();
        run(1.2);
        press("CloseAd");
        frames(1);
        press("MainMenuGUI.StoreButton");
        run(0.3);
    }
    // The countdown texts of a package as they appear, frame by frame, until it is usable.
    std::vector<std::string> countdown(const Ref<Label>& label, bool& usable) {
        std::vector<std::string> seen;
        // The limit of 1200 frames, 20 s, ends the loop if the package never becomes usable.
        // `usable` is a reference to the store's own flag, which the frames change.
        for (int i = 0; i < 60 * 20 && !usable; ++i) {
            frames(1);
            // A text is kept only when it differs from the last one, so a second that lasts 60
            // frames gives a single entry.
            if (label->enabled() && (seen.empty() || seen.back() != label->text))
                seen.push_back(label->text);
        }
        return seen;
    }
};

// The first press pays 100 at once and starts the cool-down. The second press, made during it,
// leaves the balance at 100, and the one after it brings 200.
TEST_F(Store, PackageOnePaysOnceAndCountsItsCoolDownDown) {
    openStore();
    press("PurhasePackage01");
    EXPECT_TRUE(ads.overlayOnScreen()) << "the interstitial of the ad layer";
    EXPECT_FALSE(canPress("PurhasePackage01")) << "the ad covers the store";
    press("CloseAd");
    frames(1);
    press("PurhasePackage01");
    EXPECT_EQ(saved->getInt("Coins"), 100);
    auto seen = countdown(store().package01Timer, store().package01Interactive);
    std::vector<std::string> expected{"00:07", "00:06", "00:05", "00:04",
                                      "00:03", "00:02", "00:01", "00:00"};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(store().package01Timer->enabled());
    press("PurhasePackage01");
    EXPECT_EQ(saved->getInt("Coins"), 200);
}

TEST_F(Store, PackageTwoPaysOnlyForAFinishedVideo) {
    openStore();
    ASSERT_TRUE(ads.isReady("rewardedVideo"));
    press("PurchasePackage02");
    EXPECT_TRUE(store().package02Interactive) << "usable until the video has finished";
    // Runs a little past the end of the video, so the reward and the start of the cool-down both
    // fall inside this step.
    run(ads.settings().videoSeconds + 0.1);
    EXPECT_EQ(saved->getInt("Coins"), 350);
    EXPECT_TRUE(logs.contains("The ad was successfully shown."));
    EXPECT_FALSE(store().package02Interactive);

    // 15 s of cool-down, shown to the nearest second: "00:10" until 9.5 s are left.
    EXPECT_EQ(store().package02Timer->text, "00:15");
    // A right text adds 1 and a wrong one 1000, so one bad frame among 60 gives 1059 and fails.
    // The exact 60 also proves that each text lasts one full second.
    int tens = 0, nines = 0;
    for (int i = 0; i < 60 * 8; ++i) {
        // Taken before the frame, because the text drawn in a frame belongs to the value the timer
        // had before that frame's step.
        const float left = store().timer02;
        frames(1);
        const std::string& text = store().package02Timer->text;
        if (left >= 9.5f && left < 10.5f) tens += text == "00:10" ? 1 : 1000;
        if (left < 9.5f && left >= 8.5f) nines += text == "00:09" ? 1 : 1000;
    }
    EXPECT_EQ(tens, 60);
    EXPECT_EQ(nines, 60);
}

TEST_F(Store, APackageTwoPressBeforeTheVideoIsReadyOrASkippedVideoGrantsNothing) {
    openStore();
    press("PurchasePackage02");
    run(1);
    press("CloseAd");  // skipped before the end
    frames(1);
    EXPECT_EQ(saved->getInt("Coins"), 0);
    // A skip starts no cool-down, so the package can be pressed again at once, yet that press
    // opens nothing until another video has loaded.
    EXPECT_TRUE(store().package02Interactive);
    EXPECT_TRUE(logs.contains("The ad was skipped before reaching the end."));
    press("PurchasePackage02");  // the next video is still loading
    EXPECT_FALSE(ads.overlayOnScreen());
}

// The character selection's way into the store: too few coins for a character, the warning's
// Store button, the store's Back; and its own Store button, which goes to the main menu's.
TEST_F(Store, BothStoreDialogsShareOneCoolDownPerPackage) {
    openStore();
    press("PurhasePackage01");
    EXPECT_EQ(saved->getInt("Coins"), 100);
    press("CloseAd");
    frames(1);
    press("MainMenuGUI.StoreBack");
    run(0.3);
    EXPECT_EQ(component<SlidePanel>("StorePanel")->progress(), 0);

    press("PlayGameButton");
    run(0.3);
    press("NextButton");
    press("BuyButton");  // 100 coins buy nothing
    run(0.3);
    press("StorePanelButton");
    run(0.3);
    EXPECT_EQ(component<SlidePanel>("CharacterStorePanel")->progress(), 1);
    EXPECT_EQ(component<SlidePanel>("WarningDialogue")->progress(), 0);
    Label* timer = component<Label>("CharacterStorePanelPackage01Timer");
    // This label belongs to the second dialog, yet it shows a cool-down started in the first. The
    // press below therefore pays nothing, and the balance stays at 100.
    EXPECT_TRUE(timer->enabled()) << "the cool-down that began in the other dialog";
    press("PurhasePackage01");
    EXPECT_EQ(saved->getInt("Coins"), 100);
    EXPECT_EQ(component<Label>("CharacterStorePanelCoins")->text, "100");

    press("GUI_CharacterSelection.StoreBack");
    run(0.3);
    EXPECT_EQ(component<SlidePanel>("CharacterStorePanel")->progress(), 0);
    EXPECT_EQ(component<FadePanel>("CharacterSelectionPanel")->opacity(), 1);
    press("GUI_CharacterSelection.StoreButton");
    run(0.3);
    EXPECT_EQ(component<SlidePanel>("StorePanel")->progress(), 1);
    EXPECT_EQ(component<FadePanel>("MainPanel")->opacity(), 1);

    // A new menu scene starts both packages afresh.
    openMenu();
    frames(1);
    EXPECT_TRUE(store().package01Interactive);
    EXPECT_FLOAT_EQ(store().timer01, GUI_Store::kPackage01CoolDown);
}

}  // namespace
}  // namespace hs::test
