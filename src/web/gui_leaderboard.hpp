#pragma once
// The name entry a player without a social sign-in fills in once (a typed name and a boy or
// girl avatar), the top-list panel's buttons, and the avatar shown on the main menu.
#include <string>

#include "platform/behaviour.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen_fields.hpp"
#include "web/leaderboards.hpp"

namespace hs {

class GUI_Leaderboard : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    static constexpr const char* kIncompleteEntry =
        "Please login with facebook or enter your name and select an avatar to continue";

    Ref<Leaderboards> LeaderboardScript;
    // The field the player types into writes into playerNameLabel: the typed name, or the
    // field's placeholder while nothing was typed.
    Ref<InputField> nameInput;
    Ref<Label> playerNameLabel;
    Ref<FadePanel> thisPanel;
    Ref<FadePanel> leaderboardPanel;
    Ref<GameObject> avatarBoy, avatarGirl;
    Ref<GameObject> menuAvatarBoy, menuAvatarGirl;

    GUI_Leaderboard();
    void start() override;

    void AvatarSelect_Boy();
    void AvatarSelect_Girl();
    void ContinueButton();
    void LeaderboardButton();
    void LeaderboardBackButton();
    void SetAvatar();
    // The name field's end of editing.
    void NameEdited();
};

}  // namespace hs
