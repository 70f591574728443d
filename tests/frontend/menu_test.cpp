#include "characters/camera_target.hpp"
#include "front_fixture.hpp"
#include "frontend/gui_character_selection.hpp"
#include "frontend/main_menu_gui.hpp"
#include "frontend/panel_drag_behavior.hpp"
#include "frontend/tween_filler.hpp"
#include "platform/ui/drag_area.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/slide_panel.hpp"
#include "platform/ui/ui_tree.hpp"

namespace hs::test {
namespace {

// An ad network that takes requests and never answers them.
class SilentAdNetwork final : public AdNetwork {
    // load() returns without reporting success or failure and isLoaded() stays false, so whoever
    // waits on this ad can go on only by a time limit of its own.
    class Ad final : public InterstitialAd {
    public:
        std::string unit;
        const std::string& adUnit() const override { return unit; }
        void load(const AdRequest&) override {}
        bool isLoaded() const override { return false; }
        void show() override {}
        void destroy() override {}
    };

public:
    int created = 0;
    void initialize(const std::string&) override {}
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unit) override {
        ++created;
        auto ad = std::make_shared<Ad>();
        ad->unit = unit;
        return ad;
    }
};

class MainMenu : public FrontFixture {
protected:
    float cover() { return component<FadePanel>("LoadingScreenPanel")->opacity(); }
    float slide(const char* name) { return component<SlidePanel>(name)->progress(); }
    bool active(const char* name) { return object(name)->activeSelf(); }
    // The first start with its start-up ad closed by the player.
    void startPastTheAd() {
        openMenu();
        run(1.2);
        ASSERT_TRUE(ads.overlayOnScreen());
        press("CloseAd");
        frames(2);
    }
};

// MainMenuGUI::FirstStart is static and outlives the scene, so the second start sees it set and
// skips both the cover and the ad. Requests stay at 2 while GameStart rises to 2.
TEST_F(MainMenu, CoversAndAsksForTheStartUpAdOnlyOnTheFirstStartOfARun) {
    openMenu();
    frames(1);
    EXPECT_EQ(cover(), 1);
    EXPECT_EQ(analytics.count("GameStart"), 1);
    run(0.6);
    EXPECT_EQ(ads.interstitialRequests(), 2) << "the regular interstitial and the start-up one";
    EXPECT_TRUE(MainMenuGUI::FirstStart);
    run(0.6);
    ASSERT_TRUE(ads.overlayOnScreen());
    EXPECT_EQ(cover(), 1) << "the cover stays until the ad is closed";
    press("CloseAd");
    frames(1);
    EXPECT_EQ(cover(), 0);

    // Back from a match: the menu starts again in the same run.
    Time::setTimeScale(0);
    engine.loadScene(0);
    frames(1);
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_EQ(analytics.count("GameStart"), 2);
    EXPECT_EQ(cover(), 0);
    run(3);
    EXPECT_EQ(ads.interstitialRequests(), 2);
    EXPECT_FALSE(ads.overlayOnScreen());
}

// The menu says who is playing and what they have, and keeps it current.
TEST_F(MainMenu, ShowsThePlayersNameAndCoins) {
    saved->setString("PlayerName", "");
    startPastTheAd();
    auto* name = component<Label>("PlayerNameLabel");
    auto* coins = component<Label>("PlayerCoinsLabel");
    EXPECT_EQ(name->text, "Guest") << "no name given yet";
    EXPECT_EQ(coins->text, "0");
    saved->setString("PlayerName", "Ann");
    saved->setInt("Coins", 1250);
    frames(1);
    EXPECT_EQ(name->text, "Ann");
    EXPECT_EQ(coins->text, "1250");
}

// The unanswered "Who is playing?" goes with the main panel to the character selection, where
// it would cover the carousel, and comes back with it.
TEST_F(MainMenu, TheNameDialogLeavesAndComesBackWithTheMainPanel) {
    saved = SavedState::inMemory();  // a new player, no name given
    engine.setSavedState(saved.get());
    startPastTheAd();
    run(0.5);
    auto* dialog = component<FadePanel>("EnterNamePanel");
    ASSERT_EQ(dialog->opacity(), 1);
    press("PlayGameButton");
    run(0.5);
    EXPECT_EQ(dialog->opacity(), 0);
    press("BackToMenuButton");
    run(0.5);
    EXPECT_EQ(dialog->opacity(), 1);
}

// Two conditions have to hold before the cover lifts: the ad is over and the main panel is fully
// shown. Closing the ad during character selection meets just the first; going back meets the
// second when the fade ends, between 0.1 and 0.4 s later.
TEST_F(MainMenu, LiftsTheCoverOnlyOnceTheMainPanelIsFullyShown) {
    openMenu();
    run(1.2);
    // The ad and the cover keep the player from Play; the handler is reached as by code.
    EXPECT_FALSE(canPress("PlayGameButton"));
    screen<MainMenuGUI>().PlayGameButton();
    run(0.5);
    press("CloseAd");
    run(0.5);
    EXPECT_EQ(cover(), 1) << "an ad result during character selection leaves the cover up";
    screen<GUI_CharacterSelection>().BackToMenuButton();
    run(0.1);
    EXPECT_EQ(cover(), 1);
    run(0.3);
    EXPECT_EQ(cover(), 0);
}

// The request goes out within about 0.6 s of opening the menu, so a 5 s limit counted from it ends
// by about 5.6 s: the cover is still up at 5.0 s and gone at 5.7 s.
TEST_F(MainMenu, LiftsTheCoverWhenTheAdServiceNeverAnswers) {
    SilentAdNetwork silent;
    Services::setAdNetwork(&silent);
    openMenu();
    run(5);
    EXPECT_EQ(cover(), 1);
    run(0.7);
    EXPECT_EQ(cover(), 0);
    EXPECT_TRUE(logs.contains("did not answer within 5 s"));
}

TEST_F(MainMenu, LiftsTheCoverWhenTheStartUpAdFailsToLoad) {
    // With a fill rate of 0 the requests fail, so the cover lifts within the 1.2 s that an ad
    // would need to appear, long before the 5 s limit.
    ads.settings().fillRate = 0;
    openMenu();
    run(1.2);
    EXPECT_EQ(cover(), 0);
    EXPECT_TRUE(logs.contains("HandleInterstitialFailedToLoad event received with message: "));
}

// The native ad canvas comes about 1 s after QuitGameButton, still off at 0.9 s and on at 1.1 s.
// The back key opens the same panel without starting that delay, so the canvas is still off after
// 2.5 s.
TEST_F(MainMenu, BackKeyOpensTheQuitDialogWithoutTheNativeAd) {
    startPastTheAd();
    tapEscape();
    run(0.5);
    EXPECT_EQ(slide("QuitPanel"), 1);
    run(2);
    EXPECT_FALSE(active("QuitNativeAdCanvas"));

    press("QuitGameNo");
    run(0.5);
    press("QuitGameButton");
    run(0.9);
    EXPECT_FALSE(active("QuitNativeAdCanvas"));
    run(0.2);
    EXPECT_TRUE(active("QuitNativeAdCanvas"));
    press("QuitGameNo");
    EXPECT_FALSE(active("QuitNativeAdCanvas"));
}

// The back key acts on the dialog on top: it presses that dialog's Back (or No), and the quit
// dialog it opens from the bare menu never comes up over another dialog.
TEST_F(MainMenu, TheBackKeyClosesTheDialogOnTopInsteadOfOpeningTheQuitDialog) {
    struct Case {
        const char* open;
        const char* dialog;
    } cases[] = {
        {"SettingsButton", "SettingsPanel"},       {"CreditsButton", "CreditsPanel"},
        {"ShareGameButton", "SharePanel"},         {"PrivacyPolicyButton", "PrivacyPanel"},
        {"MoreGamesButton", "MoreGamesPanel"},     {"RateUsButton", "RateUsPanel"},
        {"MainMenuGUI.StoreButton", "StorePanel"},
    };
    startPastTheAd();
    auto topAtCentre = [&]() -> std::string {
        UiHit hit = hitTest(layeredWidgets(engine), {640, 360});
        for (Transform* t = hit.top ? &hit.top->transform() : nullptr; t; t = t->parent())
            if (t->gameObject().getComponent<SlidePanel>()) return t->gameObject().name;
        return "";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        press(c.open);
        run(0.5);
        EXPECT_EQ(topAtCentre(), c.dialog);
        tapEscape();
        run(0.5);
        EXPECT_EQ(slide(c.dialog), 0) << "Back closes the dialog on top";
        EXPECT_EQ(slide("QuitPanel"), 0) << "and opens nothing under it";
    }
    tapEscape();  // the bare menu: Back asks whether to quit
    run(0.5);
    EXPECT_EQ(slide("QuitPanel"), 1);
    tapEscape();
    run(0.5);
    EXPECT_EQ(slide("QuitPanel"), 0);
}

// A dialog asked for while another is open waits for it: one dialog is on screen at a time,
// and the waiting one comes up when the first goes.
TEST_F(MainMenu, ASecondDialogWaitsUntilTheFirstIsClosed) {
    startPastTheAd();
    press("SettingsButton");
    run(0.5);
    findObjectOfType<MainMenuGUI>()->CreditsButton();  // as a script or a late reply would
    run(0.5);
    EXPECT_EQ(slide("SettingsPanel"), 1);
    EXPECT_EQ(slide("CreditsPanel"), 0) << "shown over the open dialog";
    EXPECT_TRUE(component<SlidePanel>("CreditsPanel")->isWaiting());
    press("SettingsBack");
    run(0.6);
    EXPECT_EQ(slide("SettingsPanel"), 0);
    EXPECT_EQ(slide("CreditsPanel"), 1) << "the waiting dialog did not come";
    tapEscape();
    run(0.5);
    EXPECT_EQ(slide("CreditsPanel"), 0);
}

// A drag across the figures turns them (the turntable is the scene's camera target) and
// changes its height within bounds, on the main menu and on the character selection.
TEST_F(MainMenu, DraggingAcrossTheFiguresTurnsThem) {
    startPastTheAd();
    auto* turntable = findObjectOfType<CameraTarget>();
    ASSERT_NE(turntable, nullptr);
    ASSERT_NE(object("MenuBoy")->transform().parent(), nullptr);
    EXPECT_EQ(&object("MenuBoy")->transform().parent()->parent()->gameObject(),
              &turntable->gameObject());
    auto dragAt = [&](UiVec2 at) {
        UiHit hit = hitTest(layeredWidgets(engine), at);
        return hit.drag;
    };
    DragArea* area = dragAt({420, 300});
    ASSERT_NE(area, nullptr) << "the figures on the main menu";
    PanelDragBehavior::FingerMoved = false;
    area->drag(30, 10);
    EXPECT_TRUE(PanelDragBehavior::FingerMoved);
    // A horizontal 30 turns the figures by 3 degrees, 0.1 degree per unit. The angle is kept, so
    // the -20 further down leaves 3 - 2 = 1.
    EXPECT_NEAR(turntable->transform().eulerAngles().y, 3, 1e-3f);
    area->drag(0, -50);
    EXPECT_FLOAT_EQ(turntable->height, 1.5f);
    // Negative vertical movement raises the height. A drag of 5000 overshoots either bound, so the
    // result has to be the bound itself.
    area->drag(0, -5000);
    EXPECT_FLOAT_EQ(turntable->height, PanelDragBehavior::kMaxHeight);
    area->drag(0, 5000);
    EXPECT_FLOAT_EQ(turntable->height, PanelDragBehavior::kMinHeight);
    EXPECT_EQ(dragAt({640, 300}), nullptr) << "the Play button is pressed, not dragged";

    press("PlayGameButton");
    run(0.5);
    ASSERT_EQ(dragAt({640, 420}), area) << "the figure on the character selection";
    area->drag(-20, 0);
    EXPECT_NEAR(turntable->transform().eulerAngles().y, 1, 1e-3f);
}

// The loading cover's ring fills and empties in two seconds each, from alternate ends.
TEST_F(MainMenu, TheLoadingCoverRingFillsAndEmptiesInTurn) {
    openMenu();
    auto* ring = component<Picture>("LoadingScreenFiller");
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(ring->gameObject().getComponent<TweenFiller>(), nullptr);
    run(1);
    EXPECT_NEAR(ring->fillAmount(), 0.5f, 0.02f);
    run(1.05);
    EXPECT_TRUE(ring->fillReversed);
    run(1);
    // At 3.05 s the ring has been emptying for 1.05 of its 2 s: 1 - 1.05 / 2 = 0.475, within 0.03
    // of a half.
    EXPECT_NEAR(ring->fillAmount(), 0.5f, 0.03f);
}

// The exit ad's picture stands between the title and the question, covering neither.
TEST_F(MainMenu, TheQuitDialogsAdStandsClearOfItsQuestionAndButtons) {
    startPastTheAd();
    press("QuitGameButton");
    run(1.5);
    const Rect dialog = component<Picture>("QuitPanel")->rect();
    const Rect ad = component<Picture>("QuitNativeAd")->rect();
    auto apart = [](const Rect& a, const Rect& b) {
        return a.xMax <= b.xMin || b.xMax <= a.xMin || a.yMax <= b.yMin || b.yMax <= a.yMin;
    };
    EXPECT_TRUE(ad.xMin >= dialog.xMin && ad.xMax <= dialog.xMax && ad.yMin >= dialog.yMin &&
                ad.yMax <= dialog.yMax);
    for (const char* other : {"QuitPanelText", "QuitPanelTitle", "QuitPanelYes", "QuitPanelNo"}) {
        auto* w = component<Widget>(other);
        ASSERT_NE(w, nullptr) << other;
        EXPECT_TRUE(apart(ad, w->rect())) << other;
    }
}

// The native ad is due about 1 s after the button. Closing at 0.5 s has to cancel that pending
// step, so the check waits until 2.5 s, well after it would have fired.
TEST_F(MainMenu, QuitGameNoWithinTheFirstSecondKeepsTheNativeAdAway) {
    startPastTheAd();
    press("QuitGameButton");
    run(0.5);
    press("QuitGameNo");
    run(2);
    EXPECT_FALSE(active("QuitNativeAdCanvas"));
}

TEST_F(MainMenu, BackKeyDoesNothingWhileTheMainPanelIsNotFullyShownOrTheNamePanelIsUp) {
    startPastTheAd();
    component<FadePanel>("EnterNamePanel")->setOpacity(1);
    tapEscape();
    run(0.5);
    EXPECT_EQ(slide("QuitPanel"), 0);

    component<FadePanel>("EnterNamePanel")->setOpacity(0);
    press("PlayGameButton");
    run(0.5);
    tapEscape();  // character selection takes it: back to the main panel
    run(0.5);
    EXPECT_EQ(slide("QuitPanel"), 0);
    EXPECT_EQ(component<FadePanel>("MainPanel")->opacity(), 1);
    EXPECT_TRUE(active("MainMenuCharacters")) << "the main menu's figures are back";
    EXPECT_FALSE(active("SelectionCharacters")) << "the selection's figure is left behind";
}

TEST_F(MainMenu, DialogLinksOpenTheConfiguredAddressesAndStayOpen) {
    startPastTheAd();
    struct Case {
        const char* open;
        const char* yes;
        const char* panel;
        std::string MainMenuGUI::*link;
        const char* no;
    } cases[] = {{"MoreGamesButton", "MoreGameYes", "MoreGamesPanel", &MainMenuGUI::moreGamesLink,
                  "MoreGameNo"},
                 {"RateUsButton", "RateUsYes", "RateUsPanel", &MainMenuGUI::rateusLink, "RateUsNo"},
                 {"PrivacyPolicyButton", "PrivacyYes", "PrivacyPanel", &MainMenuGUI::privacyLink,
                  "PrivacyNo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yes);
        device.opened.clear();
        // canPress really fires the handler when it is reachable, so a wrong result here would
        // also open the link.
        EXPECT_FALSE(canPress(c.yes)) << "the dialog is out of view before it is opened";
        press(c.open);
        run(0.3);
        press(c.yes);
        run(0.3);
        ASSERT_EQ(device.opened.size(), 1u);
        EXPECT_EQ(device.opened[0], screen<MainMenuGUI>().*c.link);
        EXPECT_EQ(slide(c.panel), 1);
        // The open dialog covers the menu's buttons until it is closed.
        press(c.no);
        run(0.3);
    }
}

TEST_F(MainMenu, ShareHandsTheConfiguredTextToTheDeviceAfterTheFrame) {
    startPastTheAd();
    press("ShareGameButton");
    run(0.3);
    press("ShareText");
    EXPECT_TRUE(device.shared.empty());
    frames(1);
    ASSERT_EQ(device.shared.size(), 1u);
    // rfind with position 0 matches at the start only. The recorder joins subject and text with a
    // bar, so this pins the subject and leaves the text open.
    EXPECT_EQ(device.shared[0].rfind("Hide & Seek|", 0), 0u);
}

}  // namespace
}  // namespace hs::test
