#pragma once
// The cloud handler: lives for the whole run. It sets up the authentication service, the
// cloud database and the social network client, runs the two-stage sign-in (social login,
// then the authentication sign-in with its access token), keeps the player's record and
// status in the database, reads the friends and their statuses in an endless sweep, and
// carries friend challenges, whose notification bar and connection overlay are its own
// children and so stay on screen in every scene.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/services/auth_service.hpp"
#include "platform/services/cloud_database.hpp"
#include "platform/services/social_network.hpp"
#include "platform/ui/screen_fields.hpp"
#include "social/user_data.hpp"

namespace hs {

class AnimationPlayer;
class ConnectAndJoinRandom;
class Label;
class Picture;
class Widget;

class FirebaseHandler : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    static inline Ref<FirebaseHandler> Instance;

    UserData thisUser;
    std::vector<UserData> friends;
    UserData challengedUserData;
    std::string serverConfig = "serverconfig";
    std::string databaseUrl;
    std::string graphEndpoint;  // ends with "/": the friends' pictures are below it

    // The notification bar and the connection overlay, set by the scene.
    Label* infoText = nullptr;
    Picture* playerProfileImage = nullptr;
    AnimationPlayer* notificationBarAnimation = nullptr;
    Widget* connectionPanel = nullptr;
    Label* connectionInfoText = nullptr;
    GameObject* cancelButton = nullptr;  // on the overlay, while this player's challenge waits

    FirebaseHandler();
    void awake() override;
    void onDestroy() override;
    void start() override;
    void update() override;
    void onApplicationFocus(bool focused) override;
    void onApplicationQuit() override;

    // Sign-in.
    void SignInFacebook();
    void FacebookLoginResult(const SocialResult& result);
    void SignInFirebase(const std::string& accessToken);
    // Signs the player out everywhere: "Offline", no more challenges, friends forgotten, the
    // saved session gone and no login by itself at the next start.
    void FacebookLogout();
    void InitCallBack();
    void OnHideUnity(bool isGameShown);
    void AuthStateChanged();

    // The player's record.
    void SetUserDataToServer(const std::string& firebaseId, const std::string& facebookId,
                             const std::string& name, const std::string& pictureUrl,
                             const std::string& onlineStatus);
    void SetUserDataToServer(const std::string& status);
    void FreeChallengeSlot();
    void HandleValueChangedStatus(const ValueChange& change);
    void HandleValueChangedConfig(const ValueChange& change);

    // Friends.
    void GetFacebookFriends();
    void FriendsReply(const SocialResult& result);
    void UpdateFriends();
    void UpdateOnlineStatus();

    // Challenges.
    void ChallengeFriend(int friendIndex);
    void SendChallenge(const std::string& facebookID, const std::string& roomName);
    void HandleValueChangedSenderID(const ValueChange& change);
    void ShowNotification();
    void HideNotification();
    void AcceptChallenge();
    void DeclineChallenge();
    // The challenger withdraws the challenge it waits on (or the invite, or leaves the room
    // an invite led to).
    void CancelChallenge();

    // Invites: the sender waits in the room its invite names; the friend's game shows the
    // invite in the notification bar, and accepting joins that room.
    std::string NewInviteRoom() const;
    void WaitForInvitedFriends(const std::string& room);
    bool inviteShown() const { return shownInvite_.has_value(); }

    bool signedIn() const { return _signedIn; }
    bool challengeArmed() const { return _challenge; }
    bool friendsUpdated() const { return _friendsUpdated; }
    bool servicesReady() const { return servicesReady_; }
    bool awaitingAnswer() const { return outgoing_.has_value(); }

private:
    // The challenge this player sent and waits on: the friend's answer arrives in the
    // friend's own record ("ChallengeData/Answer"), watched from before the claim so that
    // only what is written after it counts.
    struct Outgoing {
        std::string friendId, friendName, room;
        int answerWatch = 0;
        bool claimed = false, accepted = false;
        bool invite = false;  // a room waiting for any invited friend, no slot claimed
    };
    // An invite as the bar shows it.
    struct Invite {
        std::string id, senderId, senderName, room;
    };

    Sequence Initialize();
    Sequence SendChallengeTimeOut(float seconds);
    Sequence NotificationTimer();
    Sequence HideWaitingPanel();
    void showConnectionPanel(const std::string& text);
    void hideConnectionPanel();
    std::string userPath(const std::string& facebookId) const;
    void sweepStep(const char* key, std::string UserData::*field, void (FirebaseHandler::*next)(),
                   const char* whenAbsent);
    void watchAnswer(const std::string& slot);
    void claimSlot(const std::string& slot);
    void answered(const std::string& answer);
    // Ends the challenge this player waits on: out of the room, the overlay gone, `toast` shown.
    void endOutgoing(const std::string& toast);
    void friendArrived();
    void dropOutgoing();
    // Frees a friend's slot that still holds this player's claim.
    void withdrawClaim(const Outgoing& challenge);
    void answerChallenge(const char* verdict);
    // Slides the bar in with `text`; it leaves by itself after 15 s.
    void showBar(const std::string& text, const std::string& sprite);
    void joinFriendsRoom(const std::string& room, const std::string& text);
    Sequence PollInvites(int run);
    void invitesArrived(const SocialResult& result);
    void showInvite(const Invite& invite);
    void answerInvite(bool join);
    static constexpr float kInvitePollSeconds = 3;
    void rewriteStatusAfterReconnect();
    void signOutHere();
    void followPage(const std::string& path);
    void sessionEnded();
    Sequence SignInAgain();
    static constexpr float kSignInAgainSeconds = 5;

    std::optional<AuthUser> _newUser;
    bool _signedIn = false;
    int sweepRun_ = 0;  // a sweep's reads that complete after a logout are dropped
    int signOuts_ = 0;
    std::vector<int> slotWatches_;
    std::string writtenStatus_;  // what the record says, written again after a reconnect
    int seenConnections_ = 0;
    std::optional<Outgoing> outgoing_;
    bool barShown_ = false;
    std::optional<Invite> shownInvite_;
    std::set<std::string> seenInvites_;  // shown once: answered or let go
    bool invitePollWaiting_ = false;
    bool _friendsUpdated = false;
    bool _statusUpdated = false;
    int _noOfFriends = 0;
    bool _challenge = false;
    Ref<ConnectAndJoinRandom> _connectionScript;
    bool servicesReady_ = false;
    int authListener_ = 0;
    SequenceId notificationTimer_ = 0;
    SequenceId challengeTimeout_ = 0;
    SequenceId waitingPanel_ = 0;
    SequenceId signInAgain_ = 0;
};

}  // namespace hs
