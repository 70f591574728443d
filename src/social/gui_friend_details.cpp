#include "social/gui_friend_details.hpp"

#include "platform/engine.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "social/facebook_script.hpp"
#include "social/firebase_handler.hpp"

namespace hs {

const ScreenFields& GUI_FriendDetails::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("playerNameLabel", &GUI_FriendDetails::playerNameLabel);
        f("playerOnlineStatusLabel", &GUI_FriendDetails::playerOnlineStatusLabel);
        f("playerStatusSprite", &GUI_FriendDetails::playerStatusSprite);
        f("playerProfileImage", &GUI_FriendDetails::playerProfileImage);
        f("challengeButton", &GUI_FriendDetails::challengeButton);
        f("buttonCollider", &GUI_FriendDetails::buttonCollider);
    });
    return fields;
}

GUI_FriendDetails::GUI_FriendDetails() {
    handler("ChallengeButtonClick", &GUI_FriendDetails::ChallengeButtonClick);
}

void GUI_FriendDetails::start() {
    _fbScript = findObjectOfType<FirebaseHandler>();
    startSequence(PopulateData());
}

Sequence GUI_FriendDetails::PopulateData() {
    // ChallengeFriendsButton() sets friendIndex only after creating the row, so the index is read
    // after this wait.
    co_await WaitForSeconds{0.1f};
    FirebaseHandler* handler = FirebaseHandler::Instance.get();
    if (!handler || friendIndex < 0 || friendIndex >= static_cast<int>(handler->friends.size()))
        co_return;
    const UserData& f = handler->friends[friendIndex];
    gameObject().name = f.name;
    if (playerNameLabel) playerNameLabel->text = f.name;
    if (playerOnlineStatusLabel) playerOnlineStatusLabel->text = f.onlineStatus;
    current_status = f.onlineStatus;
    if (f.profilePicture.empty()) {
        // `f` points into the friends list and is not used after this wait, during which the list
        // may change.
        co_await SetImage(f.photoUrl);
        co_return;
    }
    if (playerProfileImage) playerProfileImage->sprite = f.profilePicture;
    _dataPopulated = true;
}

Sequence GUI_FriendDetails::SetImage(std::string url) {
    std::string sprite;
    // Relies on PopulateData() having just checked the handler and the index. The id is copied
    // before the download starts.
    const std::string id = FirebaseHandler::Instance->friends[friendIndex].facebookID;
    co_await FacebookScript::DownloadPicture(url, "friend/" + id, &sprite);
    if (!sprite.empty()) {
        if (playerProfileImage) playerProfileImage->sprite = sprite;
        if (FirebaseHandler* handler = FirebaseHandler::Instance.get();
            handler && friendIndex < static_cast<int>(handler->friends.size()))
            handler->friends[friendIndex].profilePicture = sprite;
    }
    // Set even when the download failed, so that a row without a picture still shows a live
    // status.
    _dataPopulated = true;
}

void GUI_FriendDetails::update() {
    if (_dataPopulated) CheckOnlineStatus();
}

void GUI_FriendDetails::CheckOnlineStatus() {
    FirebaseHandler* handler = FirebaseHandler::Instance.get();
    if (!handler || friendIndex >= static_cast<int>(handler->friends.size())) return;
    current_status = handler->friends[friendIndex].onlineStatus;
    if (playerOnlineStatusLabel) playerOnlineStatusLabel->text = current_status;
    const bool online = current_status == "Online";
    const std::size_t colour = online ? 0 : current_status == "Offline" ? 1 : 2;
    if (challengeButton) {
        if (challengeColors.size() >= 2) challengeButton->color = challengeColors[online ? 0 : 1];
        challengeButton->color.a = online ? 1.0f : 0.75f;
    }
    if (buttonCollider) buttonCollider->interactable = online;
    if (playerStatusSprite && colour < colors.size()) playerStatusSprite->color = colors[colour];
}

void GUI_FriendDetails::ChallengeButtonClick() {
    if (_fbScript) _fbScript->ChallengeFriend(friendIndex);
}

}  // namespace hs
