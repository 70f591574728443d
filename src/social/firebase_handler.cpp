#include "social/firebase_handler.hpp"

#include "match/saved_keys.hpp"
#include "online/connect_and_join_random.hpp"
#include "online/player_status.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/saved_state.hpp"
#include "platform/services/services.hpp"
#include "platform/time.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "social/facebook_script.hpp"

namespace hs {

const ScreenFields& FirebaseHandler::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("infoText", &FirebaseHandler::infoText);
        f("playerProfileImage", &FirebaseHandler::playerProfileImage);
        f("connectionPanel", &FirebaseHandler::connectionPanel);
        f("connectionInfoText", &FirebaseHandler::connectionInfoText);
        f("cancelButton", &FirebaseHandler::cancelButton);
    });
    return fields;
}

FirebaseHandler::FirebaseHandler() {
    handler("AcceptChallenge", &FirebaseHandler::AcceptChallenge);
    handler("DeclineChallenge", &FirebaseHandler::DeclineChallenge);
    handler("CancelChallenge", &FirebaseHandler::CancelChallenge);
}

void FirebaseHandler::awake() {
    if (Instance && Instance.get() != this) {
        hs::destroy(gameObject());
        return;
    }
    Instance = this;
    dontDestroyOnLoad(gameObject());
    Ref<FirebaseHandler> self(this);
    PlayerStatus::mark = [self](const std::string& status) {
        if (!self || !self->_signedIn) return;
        self->thisUser.onlineStatus = status;
        self->SetUserDataToServer(status);
    };
    PlayerStatus::write = [self](const std::string& status) {
        if (self) self->SetUserDataToServer(status);
    };
    PlayerStatus::signedIn = [self]() -> std::optional<SignedInPlayer> {
        if (!self || !self->_signedIn) return std::nullopt;
        return SignedInPlayer{self->thisUser.name, self->thisUser.facebookID};
    };
}

void FirebaseHandler::onDestroy() {
    if (Instance.get() != this) return;
    PlayerStatus::mark = nullptr;
    PlayerStatus::write = nullptr;
    PlayerStatus::signedIn = nullptr;
}

void FirebaseHandler::start() {
    if (Instance.get() != this) return;  // a copy that is destroying itself
    startSequence(Initialize());
}

Sequence FirebaseHandler::Initialize() {
    co_await WaitForSeconds{0.1f};
    Ref<FirebaseHandler> self(this);
    Services::cloudSetup().checkDependencies([self](const DependencyCheck& check) {
        if (!self) return;
        if (check.status == DependencyCheck::Status::Cancelled)
            log::info("Resolving Dependencies Canceled");
        if (check.status == DependencyCheck::Status::Unavailable) {
            log::error("Error Exception : " + check.error);
            return;
        }
        Services::database().setDatabaseUrl(self->databaseUrl);
        // Raised only after the database address is set, because SignInFacebook() refuses to run
        // without it and a sign-in ends in database writes.
        self->servicesReady_ = true;
        self->authListener_ = Services::auth().addStateChanged([self] {
            if (self) self->AuthStateChanged();
        });
        // Called once by hand to pick up a user the service already holds, without waiting for a
        // change to be reported.
        self->AuthStateChanged();
        Services::social().init(
            [self] {
                if (self) self->InitCallBack();
            },
            [self](bool shown) {
                if (self) self->OnHideUnity(shown);
            });
    });
}

void FirebaseHandler::InitCallBack() {
    SocialNetworkClient& social = Services::social();
    if (!social.isInitialized()) return;
    social.activateApp();
    if (keys::FacebookLogin.get() == 1) SignInFacebook();
}

// Scaled time stands still while the game is hidden and runs at 1 again once it is shown.
void FirebaseHandler::OnHideUnity(bool isGameShown) {
    if (!isGameShown) {
        Time::setTimeScale(0);
        return;
    }
    Services::social().activateApp();
    Time::setTimeScale(1);
}

void FirebaseHandler::SignInFacebook() {
    if (!servicesReady_) return;  // the login button does nothing until set-up has finished
    if (!Services::device().networkReachable()) {
        Services::device().toast(
            "Unable to login, Please check your internet connection and try again.");
        return;
    }
    Ref<FirebaseHandler> self(this);
    Services::social().logInWithReadPermissions({"public_profile", "email", "user_friends"},
                                                [self](const SocialResult& result) {
                                                    if (self) self->FacebookLoginResult(result);
                                                });
}

void FirebaseHandler::FacebookLoginResult(const SocialResult& result) {
    SocialNetworkClient& social = Services::social();
    if (!social.isLoggedIn()) {
        log::info("User cancelled login");
        if (!result.error.empty()) log::error("Login failed: " + result.error);
        return;
    }
    keys::FacebookLogin.set(1);
    if (auto token = social.currentAccessToken()) SignInFirebase(token->tokenString);
    GetFacebookFriends();
}

void FirebaseHandler::SignInFirebase(const std::string& accessToken) {
    Ref<FirebaseHandler> self(this);
    Services::auth().signInWithAccessToken(accessToken, [self](const AuthSignInResult& result) {
        if (!self) return;
        if (result.status == AuthSignInResult::Status::Cancelled) {
            log::info("Signin Cancelled");
            return;
        }
        if (result.status == AuthSignInResult::Status::Failed) {
            log::error("Signin Error : " + result.error);
            return;
        }
        const AuthUser& user = result.user;
        self->_newUser = user;
        log::info("User is SignedIn : " + user.displayName + " , " + user.userId + " , " +
                  user.photoUrl);
        auto token = Services::social().currentAccessToken();
        self->thisUser = UserData(token ? token->userId : "", user.userId, user.displayName,
                                  user.photoUrl, "Online");
        self->_signedIn = true;
        FacebookScript::FB_LoggedIn = true;
        const UserData& me = self->thisUser;
        self->SetUserDataToServer(me.firebaseID, me.facebookID, me.name, me.photoUrl,
                                  me.onlineStatus);
        // A sweep of an earlier sign-in in this run gives way to this one's.
        ++self->sweepRun_;
        self->_noOfFriends = 0;
        self->_friendsUpdated = self->_statusUpdated = false;
        self->UpdateFriends();
        self->FreeChallengeSlot();
        self->startSequence(self->PollInvites(self->sweepRun_));
    });
}

void FirebaseHandler::FacebookLogout() {
    if (_signedIn) SetUserDataToServer("Offline");
    stopSequence(signInAgain_);
    signOutHere();
    keys::FacebookLogin.set(0);
    Services::social().logOut();
    Services::auth().signOut();
}

// What a signed-in player had here: the challenge slot's watches, a challenge on its way,
// the friends and their sweeps.
void FirebaseHandler::signOutHere() {
    CloudDatabase& db = Services::database();
    for (int watch : slotWatches_) db.unsubscribe(watch);
    slotWatches_.clear();
    if (outgoing_) CancelChallenge();
    HideNotification();
    // Reads and pages still on their way belong to this player and are dropped.
    ++sweepRun_;
    ++signOuts_;
    friends.clear();
    _noOfFriends = 0;
    _friendsUpdated = _statusUpdated = _challenge = false;
    _signedIn = false;
    FacebookScript::FB_LoggedIn = false;
    thisUser = UserData();
    writtenStatus_.clear();
}

// The session ended without a logout: its renewal was refused (the operator ended it) or
// could not be made through a long outage. The menu offers Log in again, and the kept social
// session signs the player back in once the server answers.
void FirebaseHandler::sessionEnded() {
    log::info("The session has ended; signing in again once the server answers");
    signOutHere();
    stopSequence(signInAgain_);
    signInAgain_ = startSequence(SignInAgain());
}

Sequence FirebaseHandler::SignInAgain() {
    while (!_signedIn) {
        SignInFacebook();
        co_await WaitForSecondsRealtime{kSignInAgainSeconds};
    }
    signInAgain_ = 0;
}

void FirebaseHandler::AuthStateChanged() {
    std::optional<AuthUser> current = Services::auth().currentUser();
    if (current == _newUser) return;
    bool signedIn = current.has_value();
    if (!signedIn && _newUser) log::info("Signed out " + _newUser->userId);
    _newUser = current;
    if (signedIn) log::info("Signed in " + current->userId);
    if (!signedIn && _signedIn) sessionEnded();
}

// Records are keyed by the social id: "42" gives "users/42".
std::string FirebaseHandler::userPath(const std::string& facebookId) const {
    return "users/" + facebookId;
}

void FirebaseHandler::SetUserDataToServer(const std::string& firebaseId,
                                          const std::string& facebookId, const std::string& name,
                                          const std::string& pictureUrl,
                                          const std::string& onlineStatus) {
    CloudDatabase& db = Services::database();
    const std::string record = userPath(facebookId);
    db.setValue(record + "/FirebaseID", firebaseId);
    db.setValue(record + "/FacebookID", facebookId);
    db.setValue(record + "/PlayerName", name);
    db.setValue(record + "/PictureUrl", pictureUrl);
    db.setValue(record + "/OnlineStatus", onlineStatus);
    db.setValue(record + "/ChallengeData/SenderID", "myid");
    db.setValue(record + "/ChallengeData/ServerConfig", "serverconfig");
    db.setValue(record + "/ChallengeData/ChallengeStatus", "Free");

    writtenStatus_ = onlineStatus;
    seenConnections_ = db.connections();

    // A second sign-in in the run watches only its own slot.
    for (int watch : slotWatches_) db.unsubscribe(watch);
    Ref<FirebaseHandler> self(this);
    const std::string slot = userPath(thisUser.facebookID) + "/ChallengeData/";
    slotWatches_ = {db.subscribe(slot + "ChallengeStatus",
                                 [self](const ValueChange& change) {
                                     if (self) self->HandleValueChangedStatus(change);
                                 }),
                    db.subscribe(slot + "ServerConfig",
                                 [self](const ValueChange& change) {
                                     if (self) self->HandleValueChangedConfig(change);
                                 }),
                    db.subscribe(slot + "SenderID", [self](const ValueChange& change) {
                        if (self) self->HandleValueChangedSenderID(change);
                    })};
}

void FirebaseHandler::SetUserDataToServer(const std::string& status) {
    if (!_signedIn) return;
    writtenStatus_ = status;
    Services::database().setValue(userPath(thisUser.facebookID) + "/OnlineStatus", status);
}

// While the connection was down the server wrote "Offline" for this player: the status the
// player really has goes again on the new connection.
void FirebaseHandler::rewriteStatusAfterReconnect() {
    const int connections = Services::database().connections();
    if (connections == seenConnections_) return;
    seenConnections_ = connections;
    if (_signedIn && !writtenStatus_.empty()) SetUserDataToServer(writtenStatus_);
}

// Puts the placeholders back first and the status last, so "Free" is written after the old sender
// and configuration have been replaced.
void FirebaseHandler::FreeChallengeSlot() {
    CloudDatabase& db = Services::database();
    const std::string slot = userPath(thisUser.facebookID) + "/ChallengeData/";
    db.setValue(slot + "SenderID", "myid");
    db.setValue(slot + "ServerConfig", "serverconfig");
    db.setValue(slot + "ChallengeStatus", "Free");
}

void FirebaseHandler::onApplicationFocus(bool focused) {
    if (Instance.get() != this || !_signedIn) return;
    if (!focused) {
        // Only the database is told. thisUser.onlineStatus keeps its value, so a player who left
        // while "Playing" is reported as "Playing" on return; any other value becomes "Online".
        SetUserDataToServer("Offline");
        return;
    }
    thisUser.onlineStatus = thisUser.onlineStatus == "Playing" ? "Playing" : "Online";
    SetUserDataToServer(thisUser.onlineStatus);
}

// The quit dialog, a closed window and SIGTERM all end here; the database client sends what
// is pending before the process ends.
void FirebaseHandler::onApplicationQuit() {
    if (Instance.get() != this) return;
    SetUserDataToServer("Offline");
}

void FirebaseHandler::HandleValueChangedStatus(const ValueChange& change) {
    if (!change.error.empty()) {
        log::error(change.error);
        return;
    }
    if (!change.snapshot.exists()) return;
    log::info(change.snapshot.text());
    if (change.snapshot.text() == "NewChallenge") _challenge = true;
    // The challenger withdrew (cancelled, or gave up waiting): the bar goes.
    if (change.snapshot.text() == "Free" && barShown_) HideNotification();
}

// Keeps the latest configuration text, which is the placeholder again once the slot has been
// freed. An error or a missing value leaves the previous text.
void FirebaseHandler::HandleValueChangedConfig(const ValueChange& change) {
    if (!change.error.empty()) {
        log::error(change.error);
        return;
    }
    if (!change.snapshot.exists()) return;
    serverConfig = change.snapshot.text();
}

void FirebaseHandler::update() {
    if (Instance.get() != this) return;
    if (!_connectionScript) _connectionScript = findObjectOfType<ConnectAndJoinRandom>();
    if (_statusUpdated) {
        _statusUpdated = false;
        UpdateOnlineStatus();
    }
    rewriteStatusAfterReconnect();
    if (outgoing_ && (outgoing_->claimed || outgoing_->invite)) {
        MultiplayerClient& multiplayer = MultiplayerClient::current();
        if (multiplayer.inRoom() && multiplayer.roomName() == outgoing_->room &&
            multiplayer.playerCount() >= 2)
            friendArrived();
    }
}

}  // namespace hs
