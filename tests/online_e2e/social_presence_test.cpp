// Friends' statuses as players meet them over several sessions: new players without a
// record, quitting, a frozen or killed game, a match and back, logging out and in again.
#include "online_e2e/social_world.hpp"

namespace hs::test {
namespace {

using namespace std::chrono_literals;

// Ann and Bob are new (no records yet) and sign in at the same time; Cy never plays; Di has
// played before. Cy's missing record leaves nobody's row frozen.
TEST_F(SocialWorld, AFriendWithoutARecordLeavesTheOtherRowsLiveAndNewFriendsSeeEachOther) {
    addUser("ann", "Ann", false);
    addUser("bob", "Bob", false);
    addUser("cyd", "Cy", false);
    addUser("dia", "Di");
    for (const char* other : {"bob", "cyd", "dia"}) befriend("ann", other);
    // Both stay until both have seen the other; then the test ends them.
    const std::string stay = "{\"wait\": 120}\n";
    Process& ann = player(
        "ann", {kSignIn + kOpenFriends + until("Cy/FriendStatus", "Offline") +
                until("Di/FriendStatus", "Offline") + until("Bob/FriendStatus", "Online") + stay});
    Process& bob =
        player("bob", {kSignIn + kOpenFriends + until("Ann/FriendStatus", "Online") + stay});
    EXPECT_TRUE(awaitSeen(ann, "Bob/FriendStatus", "Online")) << ann.err();
    EXPECT_TRUE(awaitSeen(bob, "Ann/FriendStatus", "Online")) << bob.err();
    for (Process* p : {&ann, &bob}) {
        p->signal(SIGTERM);
        finish(*p);
    }
    EXPECT_EQ(dbValue("ann", "users/" + accounts["cyd"].userId + "/OnlineStatus"), "");
    EXPECT_EQ(widget(ann, "Cy")["type"], "Picture") << "one row per friend";
}

// A game that stops answering (a lost phone: here a stopped process) is "Offline" on the
// server within the connection's time-out; one ended by SIGTERM writes it as it ends.
TEST_F(SocialWorld, AFrozenGameTurnsOfflineWithinTheTimeOutAndAStoppedOneAsItEnds) {
    startServer("[http]\nwebsocket_idle_timeout = 2.0\n");
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    Process& ann = player("ann", {kSignIn + "{\"wait\": 120}\n"});
    Process& bob = player("bob", {kSignIn + "{\"wait\": 120}\n"});
    ASSERT_TRUE(awaitValue("ann", "users/" + accounts["ann"].userId + "/OnlineStatus", "Online"));
    ASSERT_TRUE(awaitValue("bob", "users/" + accounts["bob"].userId + "/OnlineStatus", "Online"));
    ann.signal(SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(
        awaitValue("ann", "users/" + accounts["ann"].userId + "/OnlineStatus", "Offline", 15));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 10s) << "the time-out is 2 s";
    ann.signal(SIGKILL);
    bob.signal(SIGTERM);
    ASSERT_TRUE(bob.wait(20s));
    EXPECT_EQ(bob.exitCode(), 0) << bob.err();
    EXPECT_EQ(statusOf("bob"), "Offline");
}

// Back in the menu after an offline match (left through the pause panel), Ann is "Online"
// again for Bob, not "Playing" for the rest of her menu visit.
TEST_F(SocialWorld, BackInTheMenuAfterAnOfflineMatchThePlayerIsOnlineAgain) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    befriend("ann", "bob");
    Process& ann =
        player("ann", Run(kSignIn + kOpenFriends + until("Bob/FriendStatus", "Online") +
                          R"({"press": "ChallengeHidePanel"}
{"wait": 0.5}
{"press": "PlayGameButton"}
{"wait": 0.5}
{"press": "SelectButton"}
{"wait": 0.5}
{"press": "PlayOffline"}
{"scene": "Scene01"}
{"wait": 3}
{"press": "OnGamePause"}
{"wait": 6}
{"press": "GoToMainMenu"}
{"scene": "Menu"}
)" + kOpenFriends + until("Bob/FriendStatus", "Offline"))
                          // the pause ad comes within the full-screen cap of the start-up ad
                          .settings("[ads]\nfull_screen_cap = 0\n"));
    Process& bob = player("bob", {kSignIn + kOpenFriends + until("Ann/FriendStatus", "Playing") +
                                  until("Ann/FriendStatus", "Online")});
    finish(bob);
    finish(ann);
}

// Logging out signs out: logging in again lists each friend once, and the next start of
// the game does not sign in by itself.
TEST_F(SocialWorld, LoggingOutSignsOutAndLoggingInAgainListsEachFriendOnce) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    befriend("ann", "bob");
    const std::string logOut = R"({"press": "ChallengeHidePanel"}
{"wait": 0.5}
{"press": "FacebookLogout"}
{"until": "LoginButtonText", "text": "Log in"}
)";
    Process& first =
        player("ann", Run(kSignIn + kOpenFriends + until("Bob/FriendStatus", "Offline") + logOut +
                          R"({"press": "LoginFacebook"}
{"until": "LogoutButtonText", "text": "Log out"}
)" + kOpenFriends + until("Bob/FriendStatus", "Offline") +
                          "{\"wait\": 1}\n")
                          .files("ann-first"));
    finish(first);
    EXPECT_TRUE(widget(first, "Bob").is_object()) << first.err();
    EXPECT_TRUE(widget(first, "Bob#2").is_null()) << "Bob is listed once";
    // Signed in again by the saved session, then out for good.
    Process& out = player("ann", Run(until("LogoutButtonText", "Log out") +
                                     logOut.substr(logOut.find("{\"press\": \"FacebookLogout")))
                                     .noDialogAnswer()
                                     .files("ann-out"));
    finish(out);
    EXPECT_EQ(out.lastJson("Demo")["FacebookLogin"]["value"], 0);
    EXPECT_EQ(statusOf("ann"), "Offline");
    // No answer to the dialog: had the game signed in by itself, the run would show it.
    Process& again = player("ann", Run(R"({"wait": 6}
)")
                                       .noDialogAnswer()
                                       .files("ann-again"));
    finish(again);
    EXPECT_EQ(widget(again, "LoginButton")["visible"], true);
    EXPECT_NE(widget(again, "SignInDialog")["visible"], true) << again.err();
    EXPECT_FALSE(contains(again.err(), "saved session")) << again.err();
}

}  // namespace
}  // namespace hs::test
