// Two friends in one run of each game, as they play together for a while: challenges both
// ways (one declined), an invite accepted into the sender's room, and a rematch. Each one's
// friends screen shows the other as they are after every step.
#include "online_e2e/social_world.hpp"

namespace hs::test {
namespace {

// Out of a finished online match to the menu, and the friend's row read again there.
std::string backToTheMenuSeeing(const std::string& friendName) {
    return R"({"press": "GameManager.GoToMainMenu"}
{"scene": "Menu"}
{"wait": 2}
{"press": "ChallengeFriendsButton"}
)" + until(friendName + "/FriendStatus", "Online");
}

std::string challenge(const std::string& friendName) {
    return "{\"wait\": 1}\n{\"press\": \"" + friendName + "/ChallengeButtonClick\"}\n";
}

TEST_F(SocialWorld, FriendsChallengeEachOtherDeclineInviteAndRematchInOneRun) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    befriend("ann", "bob");
    // The invite goes to the one friend the picker lists, from the main menu.
    const std::string invite = R"({"press": "ChallengeHidePanel"}
{"wait": 0.5}
{"press": "FacebookGameRequest"}
{"until": "FriendPickerRow0/FriendPickerRowText", "text": "Bob"}
{"press": "FriendPickerRow0/Toggle"}
{"press": "SendInvite"}
)" + until("ConnectionInfoText", "Invite sent , waiting for your friend to join ...");
    Process& ann = player(
        "ann", Run(kSignIn + kOpenFriends + until("Bob/FriendStatus", "Online") + challenge("Bob") +
                   until("ToastText", "Bob declined") + until("Bob/FriendStatus", "Online") +
                   acceptAndPlay("Bob") + backToTheMenuSeeing("Bob") + invite + kPlayTheMatch +
                   backToTheMenuSeeing("Bob") + challenge("Bob") + awaitTheFriendAndPlay() +
                   backToTheMenuSeeing("Bob"))
                   .settings(kShortMatch)
                   .saved(kQuickLobby));
    Process& bob =
        player("bob", Run(kSignIn + kOpenFriends + until("Ann/FriendStatus", "Online") +
                          until("ChallengeInfoText", "Ann has challenged you") + R"({"wait": 0.5}
{"press": "DeclineChallenge"}
)" + until("Ann/FriendStatus", "Online") +
                          challenge("Ann") + awaitTheFriendAndPlay() + backToTheMenuSeeing("Ann") +
                          until("ChallengeInfoText", "Ann invited you to play") + R"({"wait": 0.5}
{"press": "AcceptChallenge"}
)" + until("ConnectionInfoText", "Joining Ann , Please be patient while the game is starting ...") +
                          kPlayTheMatch + backToTheMenuSeeing("Ann") + acceptAndPlay("Ann") +
                          backToTheMenuSeeing("Ann"))
                          .botPlays()
                          .settings(kShortMatch)
                          .saved(kQuickLobby));
    finish(ann);
    finish(bob);
    for (const Process* p : {&ann, &bob}) {
        const nlohmann::json saved = p->lastJson("Demo");
        EXPECT_EQ(saved["GamesPlayed"]["value"], 3) << p->err();
    }
    // Accepting took the invite off the server: it is never shown again.
    std::string password;
    std::ifstream(accounts["bob"].passwordFile) >> password;
    auto login = post("/oauth/token", "application/x-www-form-urlencoded",
                      "grant_type=password&username=bob&password=" + password);
    const std::string token =
        nlohmann::json::parse(login.body, nullptr, false).value("access_token", "");
    auto left =
        HttpProbe(httpPort()).get("/me/apprequests", {{"Authorization", "Bearer " + token}});
    EXPECT_EQ(left.status, 200u) << left.body;
    EXPECT_EQ(nlohmann::json::parse(left.body, nullptr, false)["data"], nlohmann::json::array());
}

}  // namespace
}  // namespace hs::test
