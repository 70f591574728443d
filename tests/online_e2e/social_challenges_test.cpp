// Challenges as two friends play them in one run: one let go unanswered, one declined and
// one accepted and played, each answer told to the challenger, every one freeing the slot.
#include "online_e2e/social_world.hpp"

namespace hs::test {
namespace {

TEST_F(SocialWorld, ChallengesInARowAfterAnIgnoredOneAndADeclinedOneEndInAMatch) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    befriend("ann", "bob");
    const std::string challengeBob = R"({"wait": 1}
{"press": "Bob/ChallengeButtonClick"}
)";
    Process& ann = player(
        "ann", Run(kSignIn + kOpenFriends + until("Bob/FriendStatus", "Online") + challengeBob +
                   until("ToastText", "Bob did not answer") + challengeBob +
                   until("ToastText", "Bob declined") + challengeBob + awaitTheFriendAndPlay())
                   .settings(kShortMatch)
                   .saved(kQuickLobby));
    // Bob lets the first bar go by (it leaves after 15 s on his own clock), declines the second
    // and accepts the third.
    Process& bob = player(
        "bob", Run(kSignIn + until("ChallengeInfoText", "Ann has challenged you") +
                   "{\"wait\": 15.5}\n" + until("ChallengeInfoText", "Ann has challenged you") +
                   R"({"wait": 0.5}
{"press": "DeclineChallenge"}
)" + acceptAndPlay("Ann"))
                   .botPlays()
                   .settings(kShortMatch)
                   .saved(kQuickLobby));
    finish(ann);
    finish(bob);
    expectHiderWon(ann, bob);
    // Accepting freed the slot as well: the next challenger gets in.
    const std::string slot = "users/" + accounts["bob"].userId + "/ChallengeData/";
    EXPECT_EQ(dbValue("ann", slot + "ChallengeStatus"), "Free");
    EXPECT_EQ(dbValue("ann", slot + "SenderID"), "myid");
    EXPECT_EQ(dbValue("ann", slot + "Answer").rfind("Accepted:", 0), 0u);
    EXPECT_FALSE(contains(ann.err(), "Scene02")) << "no offline match behind the overlay";
}

}  // namespace
}  // namespace hs::test
