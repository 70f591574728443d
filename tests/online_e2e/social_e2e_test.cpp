// Accounts, friends' live status and challenges against one server process on free ports,
// with its own data directory, driven by headless game clients signed in through the game's
// own dialog.
#include "online_e2e/social_world.hpp"

namespace hs::test {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

TEST_F(SocialWorld, FriendsSeeEachOtherOnlineThenPlayingThenOfflineLive) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    befriend("ann", "bob");
    // Ann waits to see Bob, gives him time to see her, then plays an offline match (the match
    // start writes "Playing"), loses focus ("Offline") and gets it back: out of a room that is
    // "Online" again.
    Process& ann = player("ann", {kSignIn + kOpenFriends + until("Bob/FriendStatus", "Online") +
                                  R"({"wait": 3}
{"press": "ChallengeHidePanel"}
{"wait": 0.5}
{"press": "PlayGameButton"}
{"wait": 0.5}
{"press": "SelectButton"}
{"wait": 0.5}
{"press": "PlayOffline"}
{"scene": "Scene01"}
{"wait": 3}
{"focus": false}
{"wait": 3}
{"focus": true}
{"wait": 3}
)"});
    Process& bob =
        player("bob", {kSignIn + kOpenFriends + until("Ann/FriendStatus", "Online") +
                       until("Ann/FriendStatus", "Playing") + until("Ann/FriendStatus", "Offline") +
                       until("Ann/FriendStatus", "Online")});
    finish(bob);
    finish(ann);
    // Bob's row for Ann: her name and picture, and, "Online" again, she can be challenged.
    EXPECT_EQ(widget(bob, "FriendName")["text"], "Ann");
    EXPECT_EQ(widget(bob, "FriendPicture")["sprite"], "social/friend/" + accounts["ann"].userId);
    EXPECT_EQ(widget(bob, "ChallengeTap")["interactable"], true);
    // The signed-in menu: the player's own picture on the main menu and the statistics screen.
    for (const char* picture : {"MenuPicture", "ProfilePicture"})
        EXPECT_EQ(widget(bob, picture)["sprite"], "social/me") << picture;
    const json saved = bob.lastJson("Demo");
    EXPECT_EQ(saved["PlayerName"]["value"], "Bob");
    EXPECT_EQ(saved["LoginFB"]["value"], 1);
    EXPECT_EQ(saved["FacebookLogin"]["value"], 1);
    EXPECT_EQ(dbValue("bob", "users/" + accounts["ann"].userId + "/OnlineStatus"), "Offline")
        << "her game has ended";
    EXPECT_EQ(dbValue("bob", "users/" + accounts["ann"].userId + "/PlayerName"), "Ann");
}

TEST_F(SocialWorld, AnAcceptedChallengeMeetsInTheRoomOfBothIdsAndPlaysTheMatchToItsEnd) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    befriend("ann", "bob");
    Process& ann = player("ann", Run(kSignIn + kOpenFriends + until("Bob/FriendStatus", "Online") +
                                     R"({"wait": 1}
{"press": "Bob/ChallengeButtonClick"}
)" + awaitTheFriendAndPlay())
                                     .settings(kShortMatch)
                                     .saved(kQuickLobby));
    Process& bob = player(
        "bob",
        Run(kSignIn + acceptAndPlay("Ann")).botPlays().settings(kShortMatch).saved(kQuickLobby));
    finish(ann);
    finish(bob);
    const std::string room = accounts["ann"].userId + accounts["bob"].userId;
    EXPECT_TRUE(contains(server->process().err(), "created room \"" + room + "\""))
        << server->process().err();
    EXPECT_TRUE(contains(bob.err(), "Joined Room")) << bob.err();
    expectHiderWon(ann, bob);
    // Accepting frees the slot, so the next challenge gets in.
    EXPECT_EQ(dbValue("ann", "users/" + accounts["bob"].userId + "/ChallengeData/ChallengeStatus"),
              "Free");
}

TEST_F(SocialWorld, ABusyFriendIsRefusedToAThirdPlayerWhoIsBackInTheMenuAndADeclineIsTold) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    addUser("cyd", "Cy");
    befriend("ann", "bob");
    befriend("cyd", "bob");
    befriend("cyd", "ann");
    const std::string slot = "users/" + accounts["bob"].userId + "/ChallengeData/";
    Process& ann = player("ann", {kSignIn + kOpenFriends + until("Bob/FriendStatus", "Online") +
                                  R"({"wait": 1}
{"press": "Bob/ChallengeButtonClick"}
)" + until("ToastText", "Bob declined")});
    // Cy challenges once Ann is in her challenge room, so Bob's slot is already announced.
    Process& cy = player("cyd", {kSignIn + kOpenFriends + until("Ann/FriendStatus", "Playing") +
                                 until("Bob/FriendStatus", "Online") + R"({"wait": 1}
{"press": "Bob/ChallengeButtonClick"}
)" + until("ToastText", "User is awaiting another challenge, Please try again after some time.") +
                                 "{\"wait\": 1}\n"});
    // Bob declines once Cy has been refused: the test marks it in Cy's status.
    Process& bob = player(
        "bob", {kSignIn + kOpenFriends + until("ChallengeInfoText", "Ann has challenged you") +
                until("Cy/FriendStatus", "Refused") + R"({"wait": 0.5}
{"press": "DeclineChallenge"}
{"wait": 2}
)"});
    // While Bob thinks it over, his slot holds Ann's challenge, untouched by Cy's.
    ASSERT_TRUE(awaitValue("ann", slot + "ChallengeStatus", "NewChallenge", 60));
    EXPECT_EQ(dbValue("ann", slot + "SenderID"), accounts["ann"].userId);
    finish(cy);
    EXPECT_EQ(dbValue("ann", slot + "SenderID"), accounts["ann"].userId);
    EXPECT_EQ(dbValue("ann", slot + "ServerConfig"),
              accounts["ann"].userId + accounts["bob"].userId);
    // Refused, Cy was back in the menu: out of the room, no overlay, no match.
    EXPECT_EQ(widget(cy, "ConnectionPanel")["visible"], false);
    EXPECT_TRUE(cy.lastJson("outcome").is_null()) << cy.out();
    ASSERT_TRUE(awaitValue("cyd", "users/" + accounts["cyd"].userId + "/OnlineStatus", "Offline"));
    putValue("cyd", "users/" + accounts["cyd"].userId + "/OnlineStatus", "Refused");
    finish(bob);
    finish(ann);
    EXPECT_EQ(dbValue("ann", slot + "ChallengeStatus"), "Free");
    EXPECT_EQ(dbValue("ann", slot + "SenderID"), "myid");
    EXPECT_EQ(dbValue("ann", slot + "ServerConfig"), "serverconfig");
    EXPECT_TRUE(contains(server->process().err(), "created room \"" + accounts["cyd"].userId +
                                                      accounts["bob"].userId + "\""));
}

TEST_F(SocialWorld, TheSignInSurvivesARestartOfTheGameAndOfTheServer) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    befriend("ann", "bob");
    Process& first = player("ann", Run(kSignIn + "{\"wait\": 1}\n").files("ann-first"));
    Process& bob = player("bob", {kSignIn + "{\"wait\": 1}\n"});
    finish(first);
    finish(bob);
    const std::string record = "users/" + accounts["ann"].userId + "/";
    const std::string firebaseId = dbValue("ann", record + "FirebaseID");
    const std::string bobStatus =
        dbValue("ann", "users/" + accounts["bob"].userId + "/OnlineStatus");
    EXPECT_FALSE(firebaseId.empty());
    EXPECT_FALSE(bobStatus.empty());

    server->process().signal(SIGTERM);
    ASSERT_TRUE(server->process().wait(20s));
    startServer();
    // No answer to the dialog this time: only the kept session can sign Ann in.
    Process& again = player("ann", Run(until("LogoutButtonText", "Log out") + kOpenFriends +
                                       until("Bob/FriendStatus", bobStatus))
                                       .noDialogAnswer()
                                       .files("ann-again"));
    finish(again);
    EXPECT_TRUE(contains(again.err(), "logged in with the saved session")) << again.err();
    EXPECT_EQ(widget(again, "LoginButton")["visible"], false);
    EXPECT_EQ(again.lastJson("Demo")["PlayerName"]["value"], "Ann");
    EXPECT_EQ(dbValue("ann", record + "FirebaseID"), firebaseId);
    EXPECT_EQ(dbValue("ann", record + "OnlineStatus"), "Offline") << "her game has ended";
}

}  // namespace
}  // namespace hs::test
