// Invites: the sender's invite names a room ("room:NAME" in its data), which the sender
// enters and waits in like a challenger; each invited friend's game asks the server for the
// invites it received every few seconds while signed in, shows the newest one it has not
// shown yet in the notification bar, and takes it off the server once answered or let go.
// Accepting joins the sender's room, where the room's rules start the match.
#include <nlohmann/json.hpp>

#include "online/connect_and_join_random.hpp"
#include "platform/log.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/random.hpp"
#include "platform/services/services.hpp"
#include "social/firebase_handler.hpp"

namespace hs {

namespace {

// As long as the server shows an invite to its friends.
constexpr float kInviteWaitSeconds = 120;
constexpr std::string_view kRoomPrefix = "room:";

std::string textAt(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

std::string FirebaseHandler::NewInviteRoom() const {
    return thisUser.facebookID + "-" + std::to_string(Random::range(1, 1000000000));
}

void FirebaseHandler::WaitForInvitedFriends(const std::string& room) {
    if (outgoing_ || room.empty()) return;
    outgoing_ = Outgoing{"", "Your friend", room};
    outgoing_->invite = true;
    MultiplayerClient& multiplayer = MultiplayerClient::current();
    if (multiplayer.inRoom()) multiplayer.leaveRoom();
    if (_connectionScript) _connectionScript->CreatePrivateRoom(room);
    showConnectionPanel("Invite sent , waiting for your friend to join ...");
    if (cancelButton) cancelButton->setActive(true);
    stopSequence(challengeTimeout_);
    challengeTimeout_ = startSequence(SendChallengeTimeOut(kInviteWaitSeconds));
}

// One request at a time: a slow server is not sent a pile of them.
Sequence FirebaseHandler::PollInvites(int run) {
    Ref<FirebaseHandler> self(this);
    while (run == sweepRun_ && _signedIn) {
        if (!invitePollWaiting_) {
            invitePollWaiting_ = true;
            Services::social().graphGet("/me/apprequests", [self, run](const SocialResult& r) {
                if (!self) return;
                self->invitePollWaiting_ = false;
                if (run == self->sweepRun_ && self->_signedIn) self->invitesArrived(r);
            });
        }
        co_await WaitForSecondsRealtime{kInvitePollSeconds};
    }
}

void FirebaseHandler::invitesArrived(const SocialResult& result) {
    if (!result.error.empty()) return log::info("Invites: " + result.error);
    // The bar shows one thing at a time; a waiting challenger is not called away.
    if (barShown_ || outgoing_) return;
    const auto reply = nlohmann::json::parse(result.rawResult, nullptr, false);
    if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_array()) return;
    for (const auto& entry : reply["data"]) {
        if (!entry.is_object()) continue;
        Invite invite{textAt(entry, "id"), "", "", textAt(entry, "data")};
        if (auto from = entry.find("from"); from != entry.end() && from->is_object()) {
            invite.senderId = textAt(*from, "id");
            invite.senderName = textAt(*from, "name");
        }
        if (invite.id.empty() || seenInvites_.count(invite.id)) continue;
        seenInvites_.insert(invite.id);
        if (invite.room.rfind(kRoomPrefix, 0) != 0 || invite.room.size() == kRoomPrefix.size()) {
            // An invite from a game that names no room can only be read, not joined.
            Services::social().graphDelete("/me/apprequests/" + invite.id, nullptr);
            continue;
        }
        invite.room.erase(0, kRoomPrefix.size());
        return showInvite(invite);
    }
}

void FirebaseHandler::showInvite(const Invite& invite) {
    shownInvite_ = invite;
    const std::string name = invite.senderName.empty() ? "A friend" : invite.senderName;
    std::string picture;
    for (const UserData& f : friends)
        if (f.facebookID == invite.senderId) picture = f.profilePicture;
    showBar(name + " invited you to play", picture);
}

// Answered or let go, the invite leaves the server: it is not shown again, here or elsewhere.
void FirebaseHandler::answerInvite(bool join) {
    if (!shownInvite_) return;
    const Invite invite = *shownInvite_;
    Services::social().graphDelete("/me/apprequests/" + invite.id, nullptr);
    HideNotification();
    if (!join) return;
    const std::string name = invite.senderName.empty() ? "your friend" : invite.senderName;
    joinFriendsRoom(invite.room, "Joining " + name +
                                     " , Please be patient while the game is "
                                     "starting ...");
}

}  // namespace hs
