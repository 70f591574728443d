// Friends whose games talk to different processes of a cluster: two web and two relay
// processes sharing one redis-server on a free port, Ann's game configured with the first of
// each and Bob's with the second. What one writes reaches the other only through Redis, and
// the challenge room lives on Bob's relay, so Ann's relay sends her on to it.
#include "online_e2e/social_players.hpp"
#include "support/cluster.hpp"

namespace hs::test {
namespace {

class SocialCluster : public SocialPlayers {
protected:
    void SetUp() override {
        redis = std::make_unique<RedisProcess>(dir / "redis");
        // One after the other: the first makes the ID-token secret the rest read.
        auto start = [&](const std::string& service, int i) {
            return std::make_unique<ClusterProcess>(dir, service + std::to_string(i), service,
                                                    redis->url());
        };
        for (int i = 0; i < 2; ++i) webs.push_back(start("http", i));
        for (int i = 0; i < 2; ++i) relays.push_back(start("relay", i));
    }
    void TearDown() override {
        webs.clear();
        relays.clear();
        redis.reset();
        // What a failed run leaves is kept for reading.
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }
    Backend side(int i) const { return {relays.at(i)->relay, "http://" + webs.at(i)->http}; }
    Backend backend() const override { return side(0); }
    std::string adminFlags() const override { return "--storage " + redis->url(); }

    std::unique_ptr<RedisProcess> redis;
    std::vector<std::unique_ptr<ClusterProcess>> webs, relays;
};

TEST_F(SocialCluster, FriendsOnDifferentProcessesSeeEachOthersStatusLiveAndMeetInAChallenge) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    befriend("ann", "bob");
    // Ann watches Bob sign in, step away and come back, then challenge her.
    Process& ann = player(
        "ann", Run(kSignIn + kOpenFriends + until("Bob/FriendStatus", "Online") +
                   until("Bob/FriendStatus", "Offline") + until("Bob/FriendStatus", "Online") +
                   until("Bob/FriendStatus", "Playing") + acceptAndPlay("Bob"))
                   .botPlays()
                   .settings(kShortMatch)
                   .saved(kQuickLobby));
    Process& bob = player("bob", Run(kSignIn + kOpenFriends + until("Ann/FriendStatus", "Online") +
                                     R"({"wait": 2}
{"focus": false}
{"wait": 2}
{"focus": true}
{"wait": 2}
{"press": "Ann/ChallengeButtonClick"}
)" + awaitTheFriendAndPlay())
                                     .settings(kShortMatch)
                                     .saved(kQuickLobby)
                                     .through(side(1)));
    finish(bob);
    finish(ann);
    const std::string room = accounts["bob"].userId + accounts["ann"].userId;
    EXPECT_TRUE(contains(relays[1]->process().err(), "created room \"" + room + "\""))
        << relays[1]->process().err();
    EXPECT_TRUE(contains(relays[0]->process().err(),
                         "room \"" + room + "\" is on relay " + relays[1]->relay + "; sent on"))
        << relays[0]->process().err();
    EXPECT_TRUE(contains(ann.err(), "Joined Room")) << ann.err();
    expectHiderWon(bob, ann);
}

}  // namespace
}  // namespace hs::test
