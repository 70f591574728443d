#include "frontend/main_menu_gui.hpp"

#include "ads/ads_manager.hpp"
#include "frontend/panels.hpp"
#include "match/saved_keys.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/saved_state.hpp"
#include "platform/services/services.hpp"
#include "platform/time.hpp"

namespace hs {

namespace {
// Until the player gives a name in "Who is playing?".
constexpr const char* kNoName = "Guest";
}  // namespace

const ScreenFields& MainMenuGUI::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("mainPanel", &MainMenuGUI::mainPanel);
        f("characterSelectionPanel", &MainMenuGUI::characterSelectionPanel);
        f("loadingScreenPanel", &MainMenuGUI::loadingScreenPanel);
        f("EnterNamePanel", &MainMenuGUI::EnterNamePanel);
        f("playerNameLabel", &MainMenuGUI::playerNameLabel);
        f("coinsLabel", &MainMenuGUI::coinsLabel);
        f("quitNativeAdCanvas", &MainMenuGUI::quitNativeAdCanvas);
        f("storePanel", &MainMenuGUI::storePanel);
        f("quitPanel", &MainMenuGUI::quitPanel);
        f("creditsPanel", &MainMenuGUI::creditsPanel);
        f("privacyPanel", &MainMenuGUI::privacyPanel);
        f("moregamesPanel", &MainMenuGUI::moregamesPanel);
        f("rateusPanel", &MainMenuGUI::rateusPanel);
        f("sharePanel", &MainMenuGUI::sharePanel);
        f("settingsPanel", &MainMenuGUI::settingsPanel);
    });
    return fields;
}

MainMenuGUI::MainMenuGUI() {
    handler("PlayGameButton", &MainMenuGUI::PlayGameButton);
    handler("StoreButton", &MainMenuGUI::StoreButton);
    handler("QuitGameButton", &MainMenuGUI::QuitGameButton);
    handler("CreditsButton", &MainMenuGUI::CreditsButton);
    handler("PrivacyPolicyButton", &MainMenuGUI::PrivacyPolicyButton);
    handler("MoreGamesButton", &MainMenuGUI::MoreGamesButton);
    handler("RateUsButton", &MainMenuGUI::RateUsButton);
    handler("ShareGameButton", &MainMenuGUI::ShareGameButton);
    handler("SettingsButton", &MainMenuGUI::SettingsButton);
    handler("QuitGameYes", &MainMenuGUI::QuitGameYes);
    handler("QuitGameNo", &MainMenuGUI::QuitGameNo);
    handler("MoreGameYes", &MainMenuGUI::MoreGameYes);
    handler("MoreGameNo", &MainMenuGUI::MoreGameNo);
    handler("RateUsYes", &MainMenuGUI::RateUsYes);
    handler("RateUsNo", &MainMenuGUI::RateUsNo);
    handler("PrivacyYes", &MainMenuGUI::PrivacyYes);
    handler("PrivacyNo", &MainMenuGUI::PrivacyNo);
    handler("ShareNo", &MainMenuGUI::ShareNo);
    handler("SettingsBack", &MainMenuGUI::SettingsBack);
    handler("CreditsBack", &MainMenuGUI::CreditsBack);
    handler("StoreBack", &MainMenuGUI::StoreBack);
}

void MainMenuGUI::start() {
    // The time scale is global and may still be 0 from a frozen match, so the menu sets it back
    // before starting anything timed.
    Time::setTimeScale(1);
    // A desktop screen does not sleep while a program runs; there is no time-out to change.
    Services::analytics().customEvent("GameStart");
    // FirstStart is static and outlives this object, so a later return to the menu skips both the
    // cover and the ad request.
    if (FirstStart) return;
    if (loadingScreenPanel) loadingScreenPanel->setOpacity(1);
    startSequence(ShowLoadingAD());
}

Sequence MainMenuGUI::ShowLoadingAD() {
    co_await WaitForSeconds{0.5f};
    Ref<AdsManager> ads = AdsManager::Instance;
    if (ads) {
        ads->RequestInterstitialSplash();
    } else {
        log::error("No AdsManager in the menu scene; the loading cover is lifted without an ad");
        // With no manager there are no ad flags for update to read, so this flag is what lets the
        // cover go.
        coverReleased_ = true;
    }
    // Set on both paths, so a run without an ad manager does not repeat the step on the next menu
    // start.
    FirstStart = true;
    if (!ads) co_return;
    // An ad that loads while the app has no focus is never shown and reports nothing more.
    const double deadline = Time::unscaledTime() + kCoverBoundSeconds;
    // A named awaiter: g++ 12 destroys a temporary with captures twice inside co_await.
    WaitUntil answered{[ads, deadline] {
        // An opened ad ends this wait too, but does not lift the cover: update still waits for it
        // to close or fail. The deadline thus limits only the silence before the ad appears, not
        // how long it is watched. The manager is tested first because it may go away during the
        // wait.
        return !ads || ads->loadingAdClosed || ads->loadingAdFailed || ads->loadingAdOpened ||
               Time::unscaledTime() >= deadline;
    }};
    co_await answered;
    // True only when the deadline ended the wait. An ad that has opened must not release the
    // cover, or the menu would show before it closes.
    if (ads && !ads->loadingAdClosed && !ads->loadingAdFailed && !ads->loadingAdOpened) {
        log::info("The start-up ad did not answer within 5 s; lifting the loading cover");
        coverReleased_ = true;
    }
}

void MainMenuGUI::update() {
    if (playerNameLabel) {
        const std::string name = keys::PlayerName.get();
        playerNameLabel->text = name.empty() ? kNoName : name;
    }
    if (coinsLabel) coinsLabel->text = std::to_string(keys::Coins.get());
    keepNameDialogWithMainPanel();
    Ref<AdsManager> ads = AdsManager::Instance;
    bool answered = coverReleased_ || (ads && (ads->loadingAdClosed || ads->loadingAdFailed));
    if (mainPanel && mainPanel->opacity() == 1 && opacityOf(loadingScreenPanel) > 0 && answered)
        loadingScreenPanel->setOpacity(0);

    if (Input::getKeyDown("Escape") && opacityOf(mainPanel) >= 1 && opacityOf(EnterNamePanel) <= 0)
        showPanel(quitPanel);
}

void MainMenuGUI::keepNameDialogWithMainPanel() {
    // "Who is playing?" belongs to the main panel: while it is unanswered it fades out with
    // the main panel to the next screen and comes back with it.
    if (!EnterNamePanel || keys::PlayerID.saved()) return;
    const float main = opacityOf(mainPanel);
    if (main < 1 && (nameDialogFollows_ || opacityOf(EnterNamePanel) > 0)) {
        nameDialogFollows_ = true;
        EnterNamePanel->setOpacity(main);
    } else if (main >= 1 && nameDialogFollows_) {
        nameDialogFollows_ = false;
        EnterNamePanel->setOpacity(1);
    }
}

// The delay gives the player a second to answer the quit dialog before the ad canvas appears.
Sequence MainMenuGUI::ShowNativeAD() {
    co_await WaitForSeconds{1};
    setActive(quitNativeAdCanvas, true);
}

void MainMenuGUI::PlayGameButton() {
    hidePanel(mainPanel);
    showPanel(characterSelectionPanel);
    setActive(mainmenuCharacters, false);
    setActive(selectionCharacters, true);
}

void MainMenuGUI::StoreButton() {
    showPanel(storePanel);
}

void MainMenuGUI::QuitGameButton() {
    showPanel(quitPanel);
    // Pressing the button again restarts the delay, so at most one sequence started here is
    // pending.
    stopSequence(nativeAdDelay_);
    nativeAdDelay_ = startSequence(ShowNativeAD());
}

void MainMenuGUI::CreditsButton() {
    showPanel(creditsPanel);
}
void MainMenuGUI::PrivacyPolicyButton() {
    showPanel(privacyPanel);
}
void MainMenuGUI::MoreGamesButton() {
    showPanel(moregamesPanel);
}
void MainMenuGUI::RateUsButton() {
    showPanel(rateusPanel);
}
void MainMenuGUI::ShareGameButton() {
    showPanel(sharePanel);
}
void MainMenuGUI::SettingsButton() {
    showPanel(settingsPanel);
}

void MainMenuGUI::QuitGameYes() {
    Services::device().quit();
}

void MainMenuGUI::QuitGameNo() {
    hidePanel(quitPanel);
    // A "No" within the first second also keeps the ad from appearing afterwards.
    stopSequence(nativeAdDelay_);
    // The id is cleared so that it no longer names the stopped sequence.
    nativeAdDelay_ = 0;
    setActive(quitNativeAdCanvas, false);
}

void MainMenuGUI::MoreGameYes() {
    Services::device().openUrl(moreGamesLink);
}
void MainMenuGUI::MoreGameNo() {
    hidePanel(moregamesPanel);
}
void MainMenuGUI::RateUsYes() {
    Services::device().openUrl(rateusLink);
}
void MainMenuGUI::RateUsNo() {
    hidePanel(rateusPanel);
}
void MainMenuGUI::PrivacyYes() {
    Services::device().openUrl(privacyLink);
}
void MainMenuGUI::PrivacyNo() {
    hidePanel(privacyPanel);
}
void MainMenuGUI::ShareNo() {
    hidePanel(sharePanel);
}
void MainMenuGUI::SettingsBack() {
    hidePanel(settingsPanel);
}
void MainMenuGUI::CreditsBack() {
    hidePanel(creditsPanel);
}
void MainMenuGUI::StoreBack() {
    hidePanel(storePanel);
}

void MainMenuGUI::requiredReferences(RequiredReferences& r) const {
    screenFields().require(*this, r);
    r("mainmenuCharacters", mainmenuCharacters);
    r("selectionCharacters", selectionCharacters);
}

}  // namespace hs
