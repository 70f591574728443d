// The top list over several sessions of one player, as the game posts to it at every menu
// start and sign-in.
#include "online_e2e/social_world.hpp"

namespace hs::test {
namespace {

// Three sessions, signed in each time (the first through the dialog), with coins spent in between:
// one row, holding the balance of the last session, under the player's name, marked as the player's
// own.
TEST_F(SocialWorld, ThreeSessionsOfOnePlayerMakeOneRowWithTheCurrentBalance) {
    addUser("zoe", "Zoe");
    int session = 0;
    for (int coins : {300, 120, 180}) {
        const std::string score = std::to_string(coins);
        // Later sessions sign in by themselves, with the saved session.
        const std::string signIn = session == 0 ? kSignIn : until("LogoutButtonText", "Log out");
        Process& zoe = player("zoe", Run(signIn + R"({"press": "LeaderboardButton"}
)" + until("LeaderboardScore1", score) + "{\"wait\": 0.5}\n")
                                         .savedNumbers({{"Coins", coins}})
                                         .files("zoe-" + std::to_string(++session)));
        finish(zoe);
        EXPECT_EQ(widget(zoe, "LeaderboardName1")["text"], "Zoe") << zoe.err();
        EXPECT_EQ(widget(zoe, "LeaderboardName2")["text"], "--") << "one row for one player";
    }
}

}  // namespace
}  // namespace hs::test
