// Friend challenges: the challenger enters the room named after both players and announces
// the challenge in the friend's slot; the friend's game, watching its own slot, shows the
// notification bar, and accepting joins the same room. Every answer (accepted, declined, not
// answered) frees the friend's slot and is written to the friend's own record, where the
// challenger watches for it.
#include "online/connect_and_join_random.hpp"
#include "platform/log.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/random.hpp"
#include "platform/services/services.hpp"
#include "platform/ui/animation_player.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "social/firebase_handler.hpp"

namespace hs {

namespace {

// How long a challenger waits: for the friend's answer (the friend's bar shows for 15 s),
// then, once accepted, for the friend to arrive in the room.
constexpr float kAnswerSeconds = 20;
constexpr float kArrivalSeconds = 30;

// "Declined:ROOM:NONCE": the number makes each answer differ from the one before.
std::string answerText(const char* verdict, const std::string& room) {
    return std::string(verdict) + ":" + room + ":" + std::to_string(Random::range(1, 1000000000));
}

}  // namespace

void FirebaseHandler::ChallengeFriend(int friendIndex) {
    if (friendIndex < 0 || friendIndex >= static_cast<int>(friends.size())) return;
    if (outgoing_) return;  // one challenge at a time; the overlay's Cancel ends it
    const UserData& f = friends[friendIndex];
    serverConfig = thisUser.facebookID + f.facebookID;
    outgoing_ = Outgoing{f.facebookID, f.name, serverConfig};
    // The claim writes the name made now, whatever the slot reports meanwhile.
    SendChallenge(f.facebookID, serverConfig);
    MultiplayerClient& multiplayer = MultiplayerClient::current();
    if (multiplayer.inRoom()) multiplayer.leaveRoom();
    if (_connectionScript) _connectionScript->CreatePrivateRoom(serverConfig);
    showConnectionPanel("Challenge Sent , waiting for the player to accept the challenge ...");
    if (cancelButton) cancelButton->setActive(true);
    stopSequence(challengeTimeout_);
    challengeTimeout_ = startSequence(SendChallengeTimeOut(kAnswerSeconds));
}

void FirebaseHandler::SendChallenge(const std::string& facebookID, const std::string& roomName) {
    const std::string slot = userPath(facebookID) + "/ChallengeData/";
    Ref<FirebaseHandler> self(this);
    Services::database().readOnce(
        slot + "ChallengeStatus", [self, slot, roomName](const DatabaseRead& read) {
            if (!self || !self->outgoing_ || self->outgoing_->room != roomName) return;
            if (read.status == DatabaseRead::Status::Cancelled) log::info("Challenge Failed");
            if (!read.completed()) return self->endOutgoing("");
            if (!read.snapshot.exists()) {
                log::info("Challenge: " + self->outgoing_->friendName + " has no record yet");
                return self->endOutgoing("");
            }
            if (read.snapshot.text() != "Free")
                return self->endOutgoing(
                    "User is awaiting another challenge, Please try again after some time.");
            self->watchAnswer(slot);
        });
}

// The answer's first report is what the friend's record held before this challenge; the
// claim goes out once it is in, so every later report answers this challenge.
void FirebaseHandler::watchAnswer(const std::string& slot) {
    Ref<FirebaseHandler> self(this);
    const std::string room = outgoing_->room;
    outgoing_->answerWatch = Services::database().subscribe(
        slot + "Answer", [self, slot, room](const ValueChange& change) {
            if (!self || !self->outgoing_ || self->outgoing_->room != room) return;
            if (!change.error.empty()) {
                log::error(change.error);
                return self->endOutgoing("");
            }
            if (!self->outgoing_->claimed) return self->claimSlot(slot);
            self->answered(change.snapshot.text());
        });
}

void FirebaseHandler::claimSlot(const std::string& slot) {
    outgoing_->claimed = true;
    // This order is what the friend relies on: "NewChallenge" arms the bar before the sender
    // id shows it.
    CloudDatabase& db = Services::database();
    db.setValue(slot + "ChallengeStatus", "NewChallenge");
    db.setValue(slot + "SenderID", thisUser.facebookID);
    db.setValue(slot + "ServerConfig", outgoing_->room);
}

void FirebaseHandler::answered(const std::string& answer) {
    const std::string verdict = answer.substr(0, answer.find(':'));
    const std::string& name = outgoing_->friendName;
    if (answer.find(":" + outgoing_->room + ":") == std::string::npos) return;
    if (verdict == "Declined") return endOutgoing(name + " declined");
    if (verdict == "NoAnswer") return endOutgoing(name + " did not answer");
    if (verdict != "Accepted" || outgoing_->accepted) return;
    outgoing_->accepted = true;
    showConnectionPanel(name + " accepted , starting the game ...");
    stopSequence(challengeTimeout_);
    challengeTimeout_ = startSequence(SendChallengeTimeOut(kArrivalSeconds));
}

Sequence FirebaseHandler::SendChallengeTimeOut(float seconds) {
    co_await WaitForSeconds{seconds};
    challengeTimeout_ = 0;
    if (!outgoing_) {
        hideConnectionPanel();
        co_return;
    }
    const std::string name = outgoing_->friendName;
    if (outgoing_->invite) {
        endOutgoing("No friend joined");
        co_return;
    }
    withdrawClaim(*outgoing_);
    endOutgoing(outgoing_->accepted ? name + " could not join" : name + " did not answer");
}

// The friend is in the room: the room's own rules start the match from here.
void FirebaseHandler::friendArrived() {
    const std::string name = outgoing_->friendName;
    dropOutgoing();
    showConnectionPanel(name + " joined , starting the game ...");
    stopSequence(waitingPanel_);
    waitingPanel_ = startSequence(HideWaitingPanel());
}

void FirebaseHandler::CancelChallenge() {
    if (!outgoing_) return;
    withdrawClaim(*outgoing_);
    endOutgoing(outgoing_->invite ? "Invite cancelled" : "Challenge cancelled");
}

// A friend may write only the status of the slot (and its own id as sender): "Free" is what
// lets the next challenger in, and what takes the bar off the friend's screen.
void FirebaseHandler::withdrawClaim(const Outgoing& challenge) {
    if (!challenge.claimed) return;
    const std::string slot = userPath(challenge.friendId) + "/ChallengeData/";
    const std::string me = thisUser.facebookID;
    Services::database().readOnce(slot + "SenderID", [slot, me](const DatabaseRead& read) {
        if (read.completed() && read.snapshot.text() == me)
            Services::database().setValue(slot + "ChallengeStatus", "Free");
    });
}

void FirebaseHandler::dropOutgoing() {
    if (outgoing_ && outgoing_->answerWatch)
        Services::database().unsubscribe(outgoing_->answerWatch);
    outgoing_.reset();
    stopSequence(challengeTimeout_);
    challengeTimeout_ = 0;
}

void FirebaseHandler::endOutgoing(const std::string& toast) {
    if (!outgoing_) return;
    dropOutgoing();
    MultiplayerClient& multiplayer = MultiplayerClient::current();
    if (multiplayer.inRoom()) multiplayer.leaveRoom();
    hideConnectionPanel();
    if (!toast.empty()) Services::device().toast(toast);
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
    // A challenge takes the bar from an invite, which counts as let go.
    if (shownInvite_) {
        Services::social().graphDelete("/me/apprequests/" + shownInvite_->id, nullptr);
        shownInvite_.reset();
    }
    showBar(challengedUserData.name + " has challenged you", challengedUserData.profilePicture);
}

void FirebaseHandler::showBar(const std::string& text, const std::string& sprite) {
    if (notificationBarAnimation) notificationBarAnimation->play("NotificationForward");
    barShown_ = true;
    if (infoText) infoText->text = text;
    if (playerProfileImage) playerProfileImage->sprite = sprite;
    stopSequence(notificationTimer_);
    notificationTimer_ = startSequence(NotificationTimer());
}

Sequence FirebaseHandler::NotificationTimer() {
    co_await WaitForSeconds{15};
    notificationTimer_ = 0;
    if (shownInvite_) {
        answerInvite(false);
        co_return;
    }
    answerChallenge("NoAnswer");
    HideNotification();
}

void FirebaseHandler::HideNotification() {
    if (notificationBarAnimation && barShown_)
        notificationBarAnimation->play("NotificationReverse");
    barShown_ = false;
    shownInvite_.reset();
    // A bar that is gone names nobody: the next one is told apart from it.
    if (infoText) infoText->text.clear();
    // An earlier bar's timer must never hide a later bar.
    if (notificationTimer_) stopSequence(notificationTimer_);
    notificationTimer_ = 0;
}

void FirebaseHandler::AcceptChallenge() {
    if (shownInvite_) return answerInvite(true);
    const std::string room = serverConfig;  // freeing the slot reports "serverconfig" later
    HideNotification();
    answerChallenge("Accepted");
    joinFriendsRoom(room, "Starting the game , Please be patient while the game is starting ...");
}

void FirebaseHandler::joinFriendsRoom(const std::string& room, const std::string& text) {
    showConnectionPanel(text);
    MultiplayerClient& multiplayer = MultiplayerClient::current();
    if (multiplayer.inRoom()) multiplayer.leaveRoom();
    if (_connectionScript) _connectionScript->JoinPrivateRoom(room);
    stopSequence(waitingPanel_);
    waitingPanel_ = startSequence(HideWaitingPanel());
}

// Goes by time alone: the panel closes after 2 seconds and does not wait for word that the room
// was joined.
Sequence FirebaseHandler::HideWaitingPanel() {
    co_await WaitForSeconds{2};
    hideConnectionPanel();
}

void FirebaseHandler::DeclineChallenge() {
    if (shownInvite_) return answerInvite(false);
    answerChallenge("Declined");
    HideNotification();
}

// The answer first, then the free slot: a challenger who sees the slot free has its answer.
void FirebaseHandler::answerChallenge(const char* verdict) {
    if (!_signedIn) return;
    Services::database().setValue(userPath(thisUser.facebookID) + "/ChallengeData/Answer",
                                  answerText(verdict, serverConfig));
    FreeChallengeSlot();
}

void FirebaseHandler::showConnectionPanel(const std::string& text) {
    if (connectionInfoText) connectionInfoText->text = text;
    if (connectionPanel) connectionPanel->gameObject().setActive(true);
    if (cancelButton) cancelButton->setActive(false);
}

void FirebaseHandler::hideConnectionPanel() {
    if (connectionPanel) connectionPanel->gameObject().setActive(false);
}

}  // namespace hs
