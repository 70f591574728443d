#include "online/connect_and_join_random.hpp"
#include "social_fixture.hpp"

namespace hs {
namespace {

using test::SocialFixture;
using Strings = std::vector<std::string>;

class SignIn : public SocialFixture {};

TEST_F(SignIn, ASavedLoginStartsByItselfAndBothStagesWriteTheRecordThenWatchTheSlot) {
    // The saved flag is what makes the login start by itself; tests without it call
    // SignInFacebook().
    saved->setInt("FacebookLogin", 1);
    // With a token ready the login answers at once; without one it stays open until answerLogin().
    social.autoLogin = SocialAccessToken{"token-100", "100"};
    open();
    frames(3);
    EXPECT_EQ(social.logins(), 0) << "set-up waits 0.1 s";
    seconds(0.2);
    ASSERT_EQ(social.logins(), 1);
    EXPECT_EQ(social.lastPermissions(), (Strings{"public_profile", "email", "user_friends"}));
    EXPECT_EQ(db.url(), "http://db.test");
    EXPECT_EQ(auth.tokensSeen(), Strings{"token-100"});
    EXPECT_EQ(social.graphRequests(), Strings{"/me/friends"})
        << "the friends request goes out before the cloud sign-in completes";
    // The social login is done but the cloud has not answered yet, and signedIn() follows the
    // second of the two.
    EXPECT_FALSE(handler->signedIn());

    auth.answerSignIn({AuthSignInResult::Status::Succeeded, "", {"u100", "Ann", "http://p/100"}});
    EXPECT_TRUE(handler->signedIn());
    EXPECT_TRUE(FacebookScript::FB_LoggedIn);
    EXPECT_EQ(handler->thisUser.facebookID, "100");
    EXPECT_EQ(handler->thisUser.firebaseID, "u100");
    EXPECT_EQ(handler->thisUser.onlineStatus, "Online");
    EXPECT_TRUE(logs.contains("User is SignedIn : Ann , u100 , http://p/100"));
    EXPECT_TRUE(logs.contains("Signed in u100"));
    const std::string r = "users/100/";
    // The five profile fields come first, then the slot's three resting values, then the
    // subscriptions, then the resting values once more. ChallengeStatus is the last write in both
    // groups, so "Free" is announced only after the sender and the room name are in place.
    EXPECT_EQ(
        db.requests(),
        (Strings{"set " + r + "FirebaseID \"u100\"", "set " + r + "FacebookID \"100\"",
                 "set " + r + "PlayerName \"Ann\"", "set " + r + "PictureUrl \"http://p/100\"",
                 "set " + r + "OnlineStatus \"Online\"",
                 "set " + r + "ChallengeData/SenderID \"myid\"",
                 "set " + r + "ChallengeData/ServerConfig \"serverconfig\"",
                 "set " + r + "ChallengeData/ChallengeStatus \"Free\"",
                 "subscribe " + r + "ChallengeData/ChallengeStatus",
                 "subscribe " + r + "ChallengeData/ServerConfig",
                 "subscribe " + r + "ChallengeData/SenderID",
                 "set " + r + "ChallengeData/SenderID \"myid\"",
                 "set " + r + "ChallengeData/ServerConfig \"serverconfig\"",
                 "set " + r + "ChallengeData/ChallengeStatus \"Free\""}));
    // Gives the subscriptions time to report the values just written, which the handler must not
    // take for a challenge.
    frames(2);
    EXPECT_FALSE(handler->challengeArmed()) << "the slot's own \"Free\" arms nothing";
    EXPECT_EQ(handler->serverConfig, "serverconfig");
    EXPECT_EQ(saved->getInt("FacebookLogin"), 1);
}

TEST_F(SignIn, TheLoginScreenStopsGameTimeWhileItCoversTheGame) {
    open();
    seconds(0.2);
    // No automatic token is set, so the login screen stays up and the state during the wait can be
    // checked.
    handler->SignInFacebook();
    EXPECT_TRUE(social.loginWaiting());
    EXPECT_EQ(Time::timeScale(), 0);
    social.answerLogin(std::nullopt);
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_TRUE(logs.contains("User cancelled login"));
    // The flag stays 0 after a cancelled login, so the next start does not log in by itself.
    EXPECT_EQ(saved->getInt("FacebookLogin"), 0);
    EXPECT_TRUE(auth.tokensSeen().empty());
}

class SignInFailure : public SocialFixture {};

TEST_F(SignInFailure, NoNetworkIsAToastAndNoLogin) {
    device.reachable = false;
    open();
    seconds(0.2);
    handler->SignInFacebook();
    EXPECT_EQ(device.toasts,
              Strings{"Unable to login, Please check your internet connection and try again."});
    // The network is checked before the login is asked for, so not even an attempt is counted.
    EXPECT_EQ(social.logins(), 0);
}

TEST_F(SignInFailure, AFailedDependencyCheckEndsTheCloudServicesForTheRun) {
    setup.outcome = {DependencyCheck::Status::Unavailable, "no server address"};
    // The saved flag would start a login after 0.1 s; waiting 0.5 s shows that the failed check
    // holds it back.
    saved->setInt("FacebookLogin", 1);
    open();
    seconds(0.5);
    EXPECT_TRUE(logs.contains("Error Exception : no server address"));
    EXPECT_EQ(social.logins(), 0);
    handler->SignInFacebook();
    EXPECT_EQ(social.logins(), 0) << "no login is possible in this run";
}

TEST_F(SignInFailure, ACancelledCheckGoesOn) {
    // Unlike Unavailable, a cancelled check lets the set-up go on, and the saved login still
    // starts.
    setup.outcome = {DependencyCheck::Status::Cancelled, ""};
    saved->setInt("FacebookLogin", 1);
    social.autoLogin = SocialAccessToken{"t", "1"};
    open();
    seconds(0.5);
    EXPECT_TRUE(logs.contains("Resolving Dependencies Canceled"));
    EXPECT_EQ(social.logins(), 1);
}

TEST_F(SignInFailure, AFailedCloudSignInWritesNoRecord) {
    social.autoLogin = SocialAccessToken{"t", "1"};
    open();
    seconds(0.2);
    handler->SignInFacebook();
    frames(2);
    // A failure and a cancellation are both delivered; the checks after them hold for either
    // outcome.
    auth.answerSignIn({AuthSignInResult::Status::Failed, "The access token has expired", {}});
    auth.answerSignIn({AuthSignInResult::Status::Cancelled, "", {}});
    EXPECT_TRUE(logs.contains("Signin Error : The access token has expired"));
    EXPECT_FALSE(handler->signedIn());
    EXPECT_FALSE(FacebookScript::FB_LoggedIn);
    EXPECT_TRUE(db.requests().empty());
    EXPECT_EQ(saved->getInt("FacebookLogin"), 1) << "the social login itself succeeded";
}

class Focus : public SocialFixture {};

TEST_F(Focus, LosingAndRegainingFocusWritesTheStatusOnlyAfterSignIn) {
    open();
    seconds(0.2);
    engine.setFocus(false);
    engine.setFocus(true);
    EXPECT_TRUE(db.requests().empty());

    signIn();
    // Marks the end of the sign-in's own writes, so that requestsSince() shows only what the focus
    // changes add.
    std::size_t before = db.requests().size();
    engine.setFocus(false);
    engine.setFocus(true);
    // Losing focus writes "Offline" to the database but leaves this copy alone. Regaining it
    // writes the copy back, so the second return gives "Playing" and not "Online".
    handler->thisUser.onlineStatus = "Playing";  // entered a room
    engine.setFocus(false);
    engine.setFocus(true);
    const std::string s = "set users/100/OnlineStatus ";
    EXPECT_EQ(requestsSince(before),
              (Strings{s + "\"Offline\"", s + "\"Online\"", s + "\"Offline\"", s + "\"Playing\""}));

    before = db.requests().size();
    handler->FacebookLogout();
    engine.setFocus(false);
    EXPECT_EQ(requestsSince(before), Strings{s + "\"Offline\""})
        << "the cloud side stays signed in after a social logout";
}

TEST_F(Focus, TheLobbyMarksThePlayerOnlineARoomPlayingAndAMatchStartLeavesTheCopyAlone) {
    ConnectAndJoinRandom* connection = nullptr;
    // The component is created while open() builds the scene, and the pointer is passed out
    // through the captured variable.
    open([&](Scene& scene) {
        connection = &scene.create("ConnectAndJoinRandom").addComponent<ConnectAndJoinRandom>();
    });
    connection->onJoinedLobby();  // before sign-in: nothing to write
    EXPECT_TRUE(db.requests().empty());
    signIn();
    std::size_t before = db.requests().size();
    // Each callback changes the handler's own copy as well as the database, which is what a later
    // return of focus relies on.
    connection->onJoinedRoom();
    EXPECT_EQ(handler->thisUser.onlineStatus, "Playing");
    connection->onJoinedLobby();
    EXPECT_EQ(handler->thisUser.onlineStatus, "Online");
    const std::string s = "set users/100/OnlineStatus ";
    EXPECT_EQ(requestsSince(before), (Strings{s + "\"Playing\"", s + "\"Online\""}));
}

class Friends : public SocialFixture {};

TEST_F(Friends, FriendsArrivingAfterTheSignInKeepNoIdButTheirStatusesAreSwept) {
    social.graphReplies["/me/friends"] = {"", false, R"({"data": [{"name": "Bo", "id": "200"}]})"};
    db.setValue("users/200/FirebaseID", "u200");
    db.setValue("users/200/OnlineStatus", "Online");
    signIn();  // the sign-in completes before the friends reply
    frames(3);
    ASSERT_EQ(handler->friends.size(), 1u);
    // The id sweep ran at sign-in, when the list was still empty, so the id stays blank although
    // the database holds one. The status sweep picks up friends who arrive later.
    EXPECT_EQ(handler->friends[0].firebaseID, "");
    EXPECT_EQ(handler->friends[0].onlineStatus, "Online");
}

TEST_F(Friends, TheReplyKeepsEntriesBeforeAMismatchAndFormsPictureAddresses) {
    open();
    handler->FriendsReply({"", false,
                           R"({"data": [{"name": "Bo", "id": "200"}, {"name": "Cy", "id": "300"},
                                        {"id": "400"}, {"name": "Di", "id": "500"}],
                               "paging": {"next": "x"}})"});
    ASSERT_EQ(handler->friends.size(), 2u);
    EXPECT_EQ(handler->friends[1].name, "Cy");
    EXPECT_EQ(handler->friends[1].photoUrl, "http://graph.test/300/picture");
    EXPECT_TRUE(social.graphRequests().empty()) << "a next page off this list is not followed";
    handler->FriendsReply({"HTTP 500", false, ""});
    EXPECT_TRUE(logs.contains("Failed to fetch Friends"));
    handler->FriendsReply({"", false, "[1, 2]"});
    EXPECT_EQ(handler->friends.size(), 2u);
}

// Past a page of friends the next page is asked for, so every friend is listed.
TEST_F(Friends, ALongListIsReadPageByPage) {
    social.graphReplies["/me/friends"] = {"", false,
                                          R"({"data": [{"name": "Bo", "id": "200"}],
            "paging": {"next": "/me/friends?limit=1&after=200"}})"};
    social.graphReplies["/me/friends?limit=1&after=200"] = {
        "", false, R"({"data": [{"name": "Cy", "id": "300"}], "paging": {}})"};
    signIn();
    frames(3);
    ASSERT_EQ(handler->friends.size(), 2u);
    EXPECT_EQ(handler->friends[1].name, "Cy");
}

TEST_F(Friends, TheIdSweepThenEndlessStatusSweepsOneReadAtATime) {
    social.graphReplies["/me/friends"] = {
        "", false, R"({"data": [{"name": "Bo", "id": "200"}, {"name": "Cy", "id": "300"}]})"};
    db.setValue("users/200/FirebaseID", "u200");
    db.setValue("users/300/FirebaseID", "u300");
    db.setValue("users/200/OnlineStatus", "Online");
    db.setValue("users/300/OnlineStatus", "Offline");
    db.clearRequests();
    // The friends arrive before the cloud sign-in completes.
    social.autoLogin = SocialAccessToken{"t", "100"};
    open();
    seconds(0.2);
    handler->SignInFacebook();
    frames(2);
    ASSERT_EQ(handler->friends.size(), 2u);
    db.readOutcome = ScriptedCloudDatabase::ReadOutcome::Hold;
    auth.answerSignIn({AuthSignInResult::Status::Succeeded, "", {"u100", "Ann", ""}});
    auto reads = [&] {
        Strings out;
        for (auto& r : db.requests())
            if (r.rfind("read ", 0) == 0) out.push_back(r.substr(5));
        return out;
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(db.heldReads(), 1) << "exactly one read in flight";
        db.releaseHeldReads();
        frames(1);
    }
    EXPECT_EQ(reads(),
              (Strings{"users/200/FirebaseID", "users/300/FirebaseID", "users/200/OnlineStatus",
                       "users/300/OnlineStatus", "users/200/OnlineStatus", "users/300/OnlineStatus",
                       "users/200/OnlineStatus"}));
    EXPECT_EQ(handler->friends[1].firebaseID, "u300");
    EXPECT_EQ(handler->friends[1].onlineStatus, "Offline");

    db.setValue("users/300/OnlineStatus", "Playing");
    db.readOutcome = ScriptedCloudDatabase::ReadOutcome::Answer;
    db.releaseHeldReads();
    frames(3);
    EXPECT_EQ(handler->friends[1].onlineStatus, "Playing");

    // Failed reads keep what was known and the sweep goes on; once reads answer again the
    // statuses are live again.
    db.readOutcome = ScriptedCloudDatabase::ReadOutcome::Fail;
    frames(3);
    std::size_t count = reads().size();
    frames(10);
    EXPECT_GT(reads().size(), count) << "a failed read does not end the status updates";
    EXPECT_EQ(handler->friends[1].onlineStatus, "Playing");
    db.setValue("users/300/OnlineStatus", "Online");
    db.readOutcome = ScriptedCloudDatabase::ReadOutcome::Answer;
    frames(3);
    EXPECT_EQ(handler->friends[1].onlineStatus, "Online");
}

// Bo has never played: no record. Neither sweep stops at him, and he shows "Offline" until
// his first sign-in writes his record.
TEST_F(Friends, AFriendWithoutARecordReadsOfflineAndTheSweepsGoOn) {
    social.graphReplies["/me/friends"] = {
        "", false, R"({"data": [{"name": "Bo", "id": "200"}, {"name": "Cy", "id": "300"}]})"};
    db.setValue("users/300/FirebaseID", "u300");
    db.setValue("users/300/OnlineStatus", "Online");
    social.autoLogin = SocialAccessToken{"t", "100"};
    open();
    seconds(0.2);
    handler->SignInFacebook();
    frames(2);
    auth.answerSignIn({AuthSignInResult::Status::Succeeded, "", {"u100", "Ann", ""}});
    frames(5);
    EXPECT_TRUE(handler->friendsUpdated());
    EXPECT_EQ(handler->friends[0].onlineStatus, "Offline");
    EXPECT_EQ(handler->friends[1].firebaseID, "u300");
    EXPECT_EQ(handler->friends[1].onlineStatus, "Online");
    db.setValue("users/200/OnlineStatus", "Online");  // Bo signs in for the first time
    frames(3);
    EXPECT_EQ(handler->friends[0].onlineStatus, "Online");
}

// Adds two friends with an id and a status to a signed-in player 100. Index 0 is Bo (200) and
// index 1 is Cy (300). Neither has a challenge slot yet, so each test writes the slot values it
// needs.
class Challenge : public SocialFixture {
protected:
    void withFriends() {
        social.graphReplies["/me/friends"] = {
            "", false, R"({"data": [{"name": "Bo", "id": "200"}, {"name": "Cy", "id": "300"}]})"};
        for (const char* id : {"200", "300"}) {
            db.setValue(std::string("users/") + id + "/FirebaseID", std::string("u") + id);
            db.setValue(std::string("users/") + id + "/OnlineStatus", "Online");
        }
        signIn();
        // The friends reply arrives some frames after the sign-in, and ChallengeFriend() needs the
        // list to be filled.
        frames(3);
    }
};

TEST_F(Challenge, TheChallengerWatchesForTheAnswerThenClaimsAFreeSlotInOrder) {
    withFriends();
    db.setValue("users/200/ChallengeData/ChallengeStatus", "Free");
    // What Bo answered to an earlier challenge is not this challenge's answer.
    db.setValue("users/200/ChallengeData/Answer", "Declined:100200:7");
    db.readOutcome = ScriptedCloudDatabase::ReadOutcome::Hold;
    handler->ChallengeFriend(0);
    EXPECT_EQ(handler->serverConfig, "100200");
    EXPECT_TRUE(handler->connectionPanel->gameObject().activeSelf());
    EXPECT_EQ(handler->connectionInfoText->text,
              "Challenge Sent , waiting for the player to accept the challenge ...");
    // The own slot reports another room name before the check answers.
    db.setValue("users/100/ChallengeData/ServerConfig", "999100");
    frames(1);
    std::size_t before = db.requests().size();
    db.readOutcome = ScriptedCloudDatabase::ReadOutcome::Answer;
    db.releaseHeldReads();
    frames(2);
    const std::string s = "set users/200/ChallengeData/";
    auto claimed = requestsSince(before);
    std::erase_if(claimed, [](const std::string& r) { return r.rfind("read", 0) == 0; });
    EXPECT_EQ(claimed, (Strings{"subscribe users/200/ChallengeData/Answer",
                                s + "ChallengeStatus \"NewChallenge\"", s + "SenderID \"100\"",
                                s + "ServerConfig \"100200\""}));
    // Bo's game never answers (an older one, or it crashed): the challenger gives up, tells
    // the player and frees Bo's slot for the next challenger.
    seconds(19.8);
    EXPECT_TRUE(handler->awaitingAnswer());
    EXPECT_TRUE(handler->connectionPanel->gameObject().activeSelf());
    seconds(0.3);
    EXPECT_FALSE(handler->awaitingAnswer());
    EXPECT_FALSE(handler->connectionPanel->gameObject().activeSelf());
    EXPECT_EQ(device.toasts, Strings{"Bo did not answer"});
    EXPECT_EQ(db.text("users/200/ChallengeData/ChallengeStatus"), "Free");
}

TEST_F(Challenge, TheChallengerIsToldTheAnswerAndCanChallengeAgain) {
    withFriends();
    struct Case {
        std::string answer, toast;
    } cases[] = {{"Declined", "Bo declined"},
                 {"NoAnswer", "Bo did not answer"},
                 {"Accepted", "Bo could not join"},  // accepted, but never came
                 {"", "Challenge cancelled"}};       // the challenger cancels
    for (const Case& c : cases) {
        device.toasts.clear();
        db.setValue("users/200/ChallengeData/ChallengeStatus", "Free");
        handler->ChallengeFriend(0);
        frames(3);
        ASSERT_EQ(db.text("users/200/ChallengeData/SenderID"), "100") << c.toast;
        if (c.answer.empty()) {
            handler->CancelChallenge();
        } else {
            // Bo's game answers in his record, then frees his slot.
            db.setValue("users/200/ChallengeData/Answer", c.answer + ":100200:" + c.toast);
            frames(2);
        }
        if (c.answer == "Accepted") {
            EXPECT_EQ(handler->connectionInfoText->text, "Bo accepted , starting the game ...");
            EXPECT_TRUE(handler->awaitingAnswer());
            seconds(30.1);
        }
        frames(2);
        EXPECT_EQ(device.toasts, Strings{c.toast});
        EXPECT_FALSE(handler->awaitingAnswer()) << c.toast;
        EXPECT_FALSE(handler->connectionPanel->gameObject().activeSelf()) << c.toast;
    }
    EXPECT_EQ(db.text("users/200/ChallengeData/ChallengeStatus"), "Free")
        << "the cancelled claim is withdrawn";
}

TEST_F(Challenge, ABusyFriendGetsNoClaimButAToastAndAFriendWithoutARecordNothing) {
    withFriends();
    db.setValue("users/200/ChallengeData/ChallengeStatus", "NewChallenge");
    handler->ChallengeFriend(0);
    frames(2);
    EXPECT_EQ(device.toasts,
              Strings{"User is awaiting another challenge, Please try again after some time."});
    // The sender field was never written, so the busy slot has not been touched.
    EXPECT_EQ(db.text("users/200/ChallengeData/SenderID"), "");
    handler->ChallengeFriend(1);  // Cy has no slot at all
    frames(2);
    // Still the one toast from Bo's busy slot: a missing slot is passed over without a message or
    // a write.
    EXPECT_EQ(device.toasts.size(), 1u);
    EXPECT_EQ(db.text("users/300/ChallengeData/ChallengeStatus"), "");
    // The outcome is set for this one path, so the other reads keep their normal answers.
    db.readOutcomeFor["users/200/ChallengeData/ChallengeStatus"] =
        ScriptedCloudDatabase::ReadOutcome::Cancel;
    handler->ChallengeFriend(0);
    frames(2);
    EXPECT_TRUE(logs.contains("Challenge Failed"));
}

TEST_F(Challenge, TheChallengedPlayerSeesTheBarAndAcceptsOrDeclines) {
    withFriends();
    // Bo (200) claims our slot, in the order a challenger writes it.
    db.setValue("users/100/ChallengeData/ChallengeStatus", "NewChallenge");
    db.setValue("users/100/ChallengeData/SenderID", "200");
    db.setValue("users/100/ChallengeData/ServerConfig", "200100");
    frames(1);
    EXPECT_EQ(clips, Strings{"NotificationForward"});
    EXPECT_EQ(handler->infoText->text, "Bo has challenged you");
    EXPECT_EQ(handler->serverConfig, "200100");
    EXPECT_FALSE(handler->challengeArmed());

    handler->AcceptChallenge();
    EXPECT_EQ(clips, (Strings{"NotificationForward", "NotificationReverse"}));
    EXPECT_EQ(handler->connectionInfoText->text,
              "Starting the game , Please be patient while the game is starting ...");
    seconds(2.1);
    EXPECT_FALSE(handler->connectionPanel->gameObject().activeSelf());
    seconds(15);
    EXPECT_EQ(clips.size(), 2u) << "an accepted bar's timer never plays the reverse again";
    // Every answer goes to the own record for the challenger, and frees the slot.
    auto answered = [&](const std::string& verdict) {
        EXPECT_EQ(db.text("users/100/ChallengeData/Answer").rfind(verdict + ":200100:", 0), 0u)
            << db.text("users/100/ChallengeData/Answer");
        EXPECT_EQ(db.text("users/100/ChallengeData/ChallengeStatus"), "Free");
        EXPECT_EQ(db.text("users/100/ChallengeData/SenderID"), "myid");
    };
    answered("Accepted");

    // Challenged again by the same friend: the bar shows again, and the decline is told.
    auto challenged = [&] {
        clips.clear();
        db.setValue("users/100/ChallengeData/ChallengeStatus", "NewChallenge");
        db.setValue("users/100/ChallengeData/SenderID", "200");
        db.setValue("users/100/ChallengeData/ServerConfig", "200100");
        frames(1);
        EXPECT_EQ(clips, Strings{"NotificationForward"});
    };
    challenged();
    handler->DeclineChallenge();
    frames(1);
    answered("Declined");
    // Let expire: the bar goes once and the challenger hears there was no answer.
    challenged();
    seconds(15.1);
    EXPECT_EQ(clips, (Strings{"NotificationForward", "NotificationReverse"}));
    answered("NoAnswer");
    // Withdrawn by the challenger: the bar goes at once.
    challenged();
    db.setValue("users/100/ChallengeData/ChallengeStatus", "Free");
    frames(1);
    EXPECT_EQ(clips, (Strings{"NotificationForward", "NotificationReverse"}));
}

TEST_F(Challenge, ASenderWhoIsNotAFriendShowsNothingAndKeepsTheChallengeArmed) {
    withFriends();
    db.setValue("users/100/ChallengeData/ChallengeStatus", "NewChallenge");
    // No friend has the id 999, so there is no name to show. The armed state is kept and no clip
    // plays.
    db.setValue("users/100/ChallengeData/SenderID", "999");
    frames(1);
    EXPECT_TRUE(clips.empty());
    EXPECT_TRUE(handler->challengeArmed());
    // A subscription that fails afterwards is reported in the log.
    db.failSubscriptions("users/100/ChallengeData/SenderID", "Permission denied");
    frames(1);
    EXPECT_TRUE(logs.contains("error: Permission denied"));
}

}  // namespace
}  // namespace hs
