// Friend challenges: the challenger enters the room named after both players and announces
// the challenge in the friend's slot; the friend's game, watching its own slot, shows the
// notification bar, and accepting joins the same room.
#include "online/connect_and_join_random.hpp"
#include "platform/log.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/services/services.hpp"
#include "platform/ui/animation_player.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "social/firebase_handler.hpp"

namespace hs {

// An index outside the friends list does nothing. The room name is both ids joined, challenger
// first: "12" and "34" give "1234". The room is created and the panel shown without looking at
// what the friend's slot answers.
void FirebaseHandler::ChallengeFriend(int friendIndex) {
    if (friendIndex < 0 || friendIndex >= static_cast<int>(friends.size())) return;
    const UserData& f = friends[friendIndex];
    serverConfig = thisUser.facebookID + f.facebookID;
    // The claim writes the name made now, whatever the slot reports meanwhile.
    SendChallenge(f.facebookID, serverConfig);
    MultiplayerClient& multiplayer = MultiplayerClient::current();
    if (multiplayer.inRoom()) multiplayer.leaveRoom();
    if (_connectionScript) _connectionScript->CreatePrivateRoom(serverConfig);
    showConnectionPanel("Challenge Sent , waiting for the player to accept the challenge ...");
    // The timer of an earlier challenge would otherwise hide the panel just shown.
    stopSequence(challengeTimeout_);
    challengeTimeout_ = startSequence(SendChallengeTimeOut());
}

// Reads the status of the friend's slot and writes a challenge only if it is "Free"; a missing
// status or a read that did not complete ends without a write. The callback keeps its own copies
// of slot and roomName, because it may run after this call has returned.
void FirebaseHandler::SendChallenge(const std::string& facebookID, const std::string& roomName) {
    const std::string slot = userPath(facebookID) + "/ChallengeData/";
    Ref<FirebaseHandler> self(this);
    Services::database().readOnce(
        slot + "ChallengeStatus", [self, slot, roomName](const DatabaseRead& read) {
            // The handler may be gone by the time the read answers.
            if (!self) return;
            if (read.status == DatabaseRead::Status::Cancelled) {
                log::info("Challenge Failed");
                return;
            }
            if (!read.completed() || !read.snapshot.exists()) return;
            if (read.snapshot.text() != "Free") {
                Services::device().toast(
                    "User is awaiting another challenge, Please try again after some time.");
                return;
            }
            // This order is what the friend relies on: "NewChallenge" arms the bar before the
            // sender id shows it.
            CloudDatabase& db = Services::database();
            db.setValue(slot + "ChallengeStatus", "NewChallenge");
            db.setValue(slot + "SenderID", self->thisUser.facebookID);
            db.setValue(slot + "ServerConfig", roomName);
        });
}

Sequence FirebaseHandler::SendChallengeTimeOut() {
    co_await WaitForSeconds{15};
    hideConnectionPanel();
}

// Looks the sender up among the friends and shows the bar only for a match while a challenge is
// armed. An id that matches no friend is still stored but brings up nothing.
void FirebaseHandler::HandleValueChangedSenderID(const ValueChange& change) {
    if (!change.error.empty()) {
        log::error(change.error);
        return;
    }
    if (!change.snapshot.exists()) return;
    challengedUserData.facebookID = change.snapshot.text();
    for (const UserData& f : friends) {
        if (f.facebookID != challengedUserData.facebookID) continue;
        challengedUserData.name = f.name;
        challengedUserData.photoUrl = f.photoUrl;
        challengedUserData.firebaseID = f.firebaseID;
        challengedUserData.onlineStatus = f.onlineStatus;
        challengedUserData.profilePicture = f.profilePicture;
        if (_challenge) {
            // Cleared before the bar shows, so one armed challenge gives one bar even if the same
            // id is reported again.
            _challenge = false;
            ShowNotification();
        }
    }
}

void FirebaseHandler::ShowNotification() {
    if (notificationBarAnimation) notificationBarAnimation->play("NotificationForward");
    if (infoText) infoText->text = challengedUserData.name + " has challenged you";
    if (playerProfileImage) playerProfileImage->sprite = challengedUserData.profilePicture;
    // Restarted so that a new challenge gets its full 15 seconds, not what is left of an earlier
    // one's.
    stopSequence(notificationTimer_);
    notificationTimer_ = startSequence(NotificationTimer());
}

Sequence FirebaseHandler::NotificationTimer() {
    co_await WaitForSeconds{15};
    // Zeroed first, so that HideNotification() does not stop the very sequence it is called from.
    notificationTimer_ = 0;
    HideNotification();
}

void FirebaseHandler::HideNotification() {
    if (notificationBarAnimation) notificationBarAnimation->play("NotificationReverse");
    // An earlier bar's timer must never hide a later bar.
    if (notificationTimer_) stopSequence(notificationTimer_);
    notificationTimer_ = 0;
}

// serverConfig has to hold the challenger's room name by now, as nothing here reads it from the
// slot. Hiding the bar first also ends its timer.
void FirebaseHandler::AcceptChallenge() {
    HideNotification();
    showConnectionPanel("Starting the game , Please be patient while the game is starting ...");
    MultiplayerClient& multiplayer = MultiplayerClient::current();
    if (multiplayer.inRoom()) multiplayer.leaveRoom();
    if (_connectionScript) _connectionScript->JoinPrivateRoom(serverConfig);
    stopSequence(waitingPanel_);
    waitingPanel_ = startSequence(HideWaitingPanel());
}

// Goes by time alone: the panel closes after 2 seconds and does not wait for word that the room
// was joined.
Sequence FirebaseHandler::HideWaitingPanel() {
    co_await WaitForSeconds{2};
    hideConnectionPanel();
}

// The slot has to become free for a later challenge to get through, since SendChallenge() gives up
// on any status but "Free".
void FirebaseHandler::DeclineChallenge() {
    FreeChallengeSlot();
    HideNotification();
}

// Text and panel are each optional; one that is not set is skipped.
void FirebaseHandler::showConnectionPanel(const std::string& text) {
    if (connectionInfoText) connectionInfoText->text = text;
    if (connectionPanel) connectionPanel->gameObject().setActive(true);
}

void FirebaseHandler::hideConnectionPanel() {
    if (connectionPanel) connectionPanel->gameObject().setActive(false);
}

}  // namespace hs
