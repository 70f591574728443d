// One outcome per room, the same on every client, in rooms of three and four: real processes
// (a room server on a free port, headless bots with their own data directories), asserting on
// every client's outcome line and saved progress. Each case is a test of its own, so ctest
// runs them side by side; the room's clocks and countdown are the shortened test ones.
#include <gtest/gtest.h>

#include "online_e2e/real_room.hpp"

namespace hs::test {
namespace {

// Long enough for every friend to be in before the match starts on a loaded machine.
std::string roomClocks(double seekSeconds, const std::string& more = "") {
    return "[testing]\nfriends_countdown_seconds = 8.0\nonline_hide_seconds = 3.0\n"
           "online_seek_seconds = " +
           std::to_string(seekSeconds) + "\n" + more;
}

// Friends who type the same room id, the first of them the seeker. `stay` is how long each
// hider stays in the room after its outcome; `seekerBot` lets the seeker play.
class RoomOf : public RealRoom {
protected:
    Client* seeker = nullptr;
    std::vector<Client*> hiders;

    void meet(int players, const std::string& room, const std::string& clocks, double stay,
              bool seekerBot = true, const std::string& seekerScript = "") {
        seeker = &client("seeker", seekerScript.empty() ? friendsRoom(0, room) : seekerScript,
                         seekerBot, {}, clocks);
        for (int i = 1; i < players; ++i)
            hiders.push_back(&client("hider" + std::to_string(i),
                                     friendsRoom(1.0 + 0.5 * i, room, stay), true, {}, clocks));
    }
    // Hiders told to stay are stopped once the seeker is done.
    void seekerDoneThenStopHiders() {
        ASSERT_TRUE(seeker->process->wait(200s)) << "the seeker's match did not end";
        for (Client* h : hiders) h->process->signal(SIGTERM);
        finishAll();
    }
    void expectHiders(const char* outcome) {
        for (Client* h : hiders) {
            SCOPED_TRACE(h->dir.filename().string());
            expectOutcome(*h, outcome, "hide");
            EXPECT_EQ(h->savedInt(outcome == std::string("win") ? "GamesWon" : "GamesLost"), 1);
            EXPECT_EQ(h->savedInt("GamesPlayed"), 1);
        }
    }
};

TEST_F(RoomOf, ThreeWithNoCatchBothHidersWinAndTheSeekerLosesOnEveryClient) {
    meet(3, "rules-nocatch", roomClocks(10), 1, /*seekerBot=*/false);
    finishAll();
    expectOutcome(*seeker, "loss", "seek");
    EXPECT_EQ(seeker->savedInt("GamesLost"), 1);
    EXPECT_EQ(seeker->savedInt("BooCounter"), 0);
    expectHiders("win");
    for (Client* h : hiders) EXPECT_GE(h->outcome()["coins_received"].get<int>(), 499);
}

TEST_F(RoomOf, ThreeTheSeekerBoosTheSameHiderAgainAndWinsOnlyWithTheOtherOne) {
    // The seeker keeps walking into each hider it caught for a while: that is no second find.
    meet(3, "rules-reboo", roomClocks(150, "bot_retouch_seconds = 9.0\n"), 150);
    seekerDoneThenStopHiders();
    expectOutcome(*seeker, "win", "seek");
    EXPECT_EQ(seeker->savedInt("BooCounter"), 2);
    EXPECT_EQ(seeker->savedInt("Player_Left"), 0);
    expectHiders("loss");
}

TEST_F(RoomOf, FourACaughtHiderWhoQuitsLeavesTheSeekerTheRestToCatch) {
    meet(4, "rules-quit", roomClocks(150), /*stay=*/0.5);
    finishAll();
    expectOutcome(*seeker, "win", "seek");
    EXPECT_EQ(seeker->savedInt("BooCounter"), 3);
    expectHiders("loss");
}

TEST_F(RoomOf, ThreeTheSeekerLeavesMidMatchAndBothHidersWinAtOnce) {
    const std::string leaves = kToModeSelection + R"({"press": "EnterRoomId"}
{"wait": 0.3}
{"type": "RoomNameInput", "text": "rules-leave"}
{"press": "PlayOnlineWithFriend"}
{"scene": "Scene01"}
{"wait": 6}
{"quit": true}
)";
    meet(3, "rules-leave", roomClocks(150), 1, /*seekerBot=*/false, leaves);
    finishAll();
    expectHiders("win");
    // At once: most of the seek clock is still on theirs, and paid.
    for (Client* h : hiders) EXPECT_GT(h->outcome()["coins_received"].get<int>(), 600);
    EXPECT_FALSE(seeker->outcome().is_object());
    EXPECT_EQ(seeker->savedInt("GamesPlayed"), 1);
    EXPECT_EQ(seeker->savedInt("GamesWon") + seeker->savedInt("GamesLost"), 0);
}

TEST_F(RoomOf, AFriendWhoBacksOutOfTheCountdownStopsItAndNoMatchStarts) {
    const std::string creator = kToModeSelection + R"({"press": "EnterRoomId"}
{"wait": 0.3}
{"type": "RoomNameInput", "text": "rules-back"}
{"press": "PlayOnlineWithFriend"}
{"wait": 16}
)";
    const std::string backsOut = kToModeSelection + R"({"wait": 1}
{"press": "EnterRoomId"}
{"wait": 0.3}
{"type": "RoomNameInput", "text": "rules-back"}
{"press": "PlayOnlineWithFriend"}
{"wait": 3}
{"press": "MultiplayerBackButton"}
{"wait": 9}
)";
    Client& first = client("creator", creator, true, {}, roomClocks(10));
    Client& second = client("friend", backsOut, true, {}, roomClocks(10));
    finishAll();
    for (const Client* c : {&first, &second}) {
        SCOPED_TRACE(c->dir.filename().string());
        EXPECT_EQ(c->savedInt("GamesPlayed"), 0);
        EXPECT_FALSE(c->outcome().is_object());
        EXPECT_NE(c->process->err().find("Joined Room"), std::string::npos);
    }
    EXPECT_EQ(first.process->err().find("Players Connected"), std::string::npos);
}

}  // namespace
}  // namespace hs::test
