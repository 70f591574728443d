#pragma once
// The menu scene's root screen: the main panel, the way to character selection, the small
// slide-in dialogs, and the start-up ad behind a loading cover on the first menu start of a run.
#include <string>

#include "platform/behaviour.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen_fields.hpp"
#include "platform/ui/slide_panel.hpp"

namespace hs {

class MainMenuGUI : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    // The start-up advertising step has run in this app run.
    static inline bool FirstStart = false;
    // How long the cover waits for the ad service to answer the start-up request.
    static constexpr float kCoverBoundSeconds = 5;

    Ref<FadePanel> mainPanel;
    Ref<FadePanel> characterSelectionPanel;
    Ref<FadePanel> loadingScreenPanel;
    Ref<FadePanel> EnterNamePanel;
    Ref<GameObject> quitNativeAdCanvas;
    Ref<SlidePanel> storePanel;
    Ref<SlidePanel> quitPanel;
    Ref<SlidePanel> creditsPanel;
    Ref<SlidePanel> privacyPanel;
    Ref<SlidePanel> moregamesPanel;
    Ref<SlidePanel> rateusPanel;
    Ref<SlidePanel> sharePanel;
    Ref<SlidePanel> settingsPanel;
    // Who is playing and what they have, kept current while the menu shows.
    Ref<Label> playerNameLabel;
    Ref<Label> coinsLabel;
    Ref<GameObject> mainmenuCharacters;
    Ref<GameObject> selectionCharacters;
    std::string moreGamesLink;
    std::string rateusLink;
    std::string privacyLink;

    MainMenuGUI();
    void start() override;
    void update() override;
    void requiredReferences(RequiredReferences& required) const override;

    void PlayGameButton();
    void StoreButton();
    void QuitGameButton();
    void CreditsButton();
    void PrivacyPolicyButton();
    void MoreGamesButton();
    void RateUsButton();
    void ShareGameButton();
    void SettingsButton();
    void QuitGameYes();
    void QuitGameNo();
    void MoreGameYes();
    void MoreGameNo();
    void RateUsYes();
    void RateUsNo();
    void PrivacyYes();
    void PrivacyNo();
    void ShareNo();
    void SettingsBack();
    void CreditsBack();
    void StoreBack();

private:
    Sequence ShowLoadingAD();
    Sequence ShowNativeAD();

    void keepNameDialogWithMainPanel();

    SequenceId nativeAdDelay_ = 0;
    bool nameDialogFollows_ = false;  // faded with the main panel, to come back with it
    // The ad service did not answer in time: the cover may go without its report.
    bool coverReleased_ = false;
};

}  // namespace hs
