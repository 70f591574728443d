#pragma once
// The cloud handler: lives for the whole run. It sets up the authentication service, the
// cloud database and the social network client, runs the two-stage sign-in (social login,
// then the authentication sign-in with its access token), keeps the player's record and
// status in the database, reads the friends and their statuses in an endless sweep, and
// carries friend challenges, whose notification bar and connection overlay are its own
// children and so stay on screen in every scene.
#include <optional>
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

    FirebaseHandler();
    void awake() override;
    void onDestroy() override;
    void start() override;
    void update() override;
    void onApplicationFocus(bool focused) override;

    // Sign-in.
    void SignInFacebook();
    void FacebookLoginResult(const SocialResult& result);
    void SignInFirebase(const std::string& accessToken);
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

    bool signedIn() const { return _signedIn; }
    bool challengeArmed() const { return _challenge; }
    bool friendsUpdated() const { return _friendsUpdated; }
    bool servicesReady() const { return servicesReady_; }

private:
    Sequence Initialize();
    Sequence SendChallengeTimeOut();
    Sequence NotificationTimer();
    Sequence HideWaitingPanel();
    void showConnectionPanel(const std::string& text);
    void hideConnectionPanel();
    std::string userPath(const std::string& facebookId) const;
    void sweepStep(const char* key, std::string UserData::*field, void (FirebaseHandler::*next)(),
                   bool logValue);

    std::optional<AuthUser> _newUser;
    bool _signedIn = false;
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
};

}  // namespace hs
