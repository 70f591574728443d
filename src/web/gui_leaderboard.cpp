#include "web/gui_leaderboard.hpp"

#include "frontend/panels.hpp"
#include "match/saved_keys.hpp"
#include "platform/services/services.hpp"
#include "web/check_for_update.hpp"

namespace hs {

const ScreenFields& GUI_Leaderboard::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("nameInput", &GUI_Leaderboard::nameInput);
        f("playerNameLabel", &GUI_Leaderboard::playerNameLabel);
        f("thisPanel", &GUI_Leaderboard::thisPanel);
        f("leaderboardPanel", &GUI_Leaderboard::leaderboardPanel);
        f("avatarBoy", &GUI_Leaderboard::avatarBoy);
        f("avatarGirl", &GUI_Leaderboard::avatarGirl);
        f("menuAvatarBoy", &GUI_Leaderboard::menuAvatarBoy);
        f("menuAvatarGirl", &GUI_Leaderboard::menuAvatarGirl);
    });
    return fields;
}

GUI_Leaderboard::GUI_Leaderboard() {
    handler("AvatarSelect_Boy", &GUI_Leaderboard::AvatarSelect_Boy);
    handler("AvatarSelect_Girl", &GUI_Leaderboard::AvatarSelect_Girl);
    handler("ContinueButton", &GUI_Leaderboard::ContinueButton);
    handler("LeaderboardButton", &GUI_Leaderboard::LeaderboardButton);
    handler("LeaderboardBackButton", &GUI_Leaderboard::LeaderboardBackButton);
    handler("SetAvatar", &GUI_Leaderboard::SetAvatar);
    handler("NameEdited", &GUI_Leaderboard::NameEdited);
}

void GUI_Leaderboard::start() {
    if (keys::PlayerID.saved())
        SetAvatar();
    else
        showPanel(thisPanel);
}

void GUI_Leaderboard::AvatarSelect_Boy() {
    setActive(avatarBoy, true);
    setActive(avatarGirl, false);
    keys::Avatar.set(1);
}

void GUI_Leaderboard::AvatarSelect_Girl() {
    setActive(avatarBoy, false);
    setActive(avatarGirl, true);
    keys::Avatar.set(2);
}

void GUI_Leaderboard::NameEdited() {
    if (!nameInput || !playerNameLabel) return;
    playerNameLabel->text = nameInput->text().empty() ? nameInput->placeholder : nameInput->text();
}

void GUI_Leaderboard::ContinueButton() {
    if (CheckForUpdate::Ins) CheckForUpdate::Ins->startStep();
    NameEdited();
    const std::string name = playerNameLabel ? playerNameLabel->text : std::string();
    if (name == "Tap to enter name" || name == "Enter Name Here ..." || !keys::Avatar.saved()) {
        Services::device().toast(kIncompleteEntry);
        return;
    }
    Leaderboards::SaveIdentity(name, "");
    SetAvatar();
    if (LeaderboardScript) LeaderboardScript->GetSetScores();
    hidePanel(thisPanel);
}

void GUI_Leaderboard::LeaderboardButton() {
    showPanel(leaderboardPanel);
}

void GUI_Leaderboard::LeaderboardBackButton() {
    hidePanel(leaderboardPanel);
}

void GUI_Leaderboard::SetAvatar() {
    // With LoginFB at 1 neither avatar object is touched; otherwise an Avatar value other than 1
    // shows the girl.
    if (keys::LoginFB.get() == 1) return;
    if (keys::Avatar.get() == 1)
        setActive(menuAvatarBoy, true);
    else
        setActive(menuAvatarGirl, true);
}

}  // namespace hs
