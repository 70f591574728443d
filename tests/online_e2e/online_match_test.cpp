// Whole online matches with real processes: a room server on a free port and headless bot
// clients, each with its own data directory, asserting on each client's outcome line, saved
// progress and widgets. Every case runs in real time; ctest runs them side by side.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "online_e2e/bad_network.hpp"
#include "online_e2e/real_room.hpp"
#include "support/free_port.hpp"

namespace hs::test {
namespace {

// Shared by the normal and the bad-network match. Callers must give the seeker shirt color 2 and
// the hider 3, because the Material02 and Material03 checks below depend on them.
void expectQuickMatchResults(const Client& seeker, const Client& hider) {
    expectOutcome(seeker, "win", "seek");
    expectOutcome(hider, "loss", "hide");
    EXPECT_EQ(seeker.savedInt("GamesWon"), 1);
    EXPECT_EQ(seeker.savedInt("GamesPlayed"), 1);
    // Neither player starts with coins, so the saved balance must equal the reward of this single
    // match.
    EXPECT_EQ(seeker.savedInt("Coins"), seeker.outcome()["coins_received"].get<int>());
    EXPECT_GE(seeker.savedInt("Coins"), 500);
    EXPECT_EQ(hider.savedInt("GamesLost"), 1);
    EXPECT_EQ(hider.savedInt("GamesPlayed"), 1);
    EXPECT_EQ(hider.savedInt("Coins"), 0);
    // Each player's copy of each character wears the skin its owner chose.
    for (const Client* c : {&seeker, &hider}) {
        const std::string log = c->process->err();
        EXPECT_NE(log.find("wears Character01Material02"), std::string::npos) << c->dir;
        EXPECT_NE(log.find("wears Character01Material03"), std::string::npos) << c->dir;
        EXPECT_NE(log.find("Character01(Clone) of actor"), std::string::npos);
        EXPECT_NE(log.find("Ene01(Clone) of actor"), std::string::npos);
    }
}

TEST_F(RealRoom, QuickMatchOfTwoTheSeekerCatchesTheHiderAndSkinsReachBoth) {
    Client& seeker =
        client("seeker", quickMatch(0, kUntilDecided), true, {{"Char01ShirtColor", 2}});
    Client& hider = client("hider", quickMatch(3, kUntilDecided), true, {{"Char01ShirtColor", 3}});
    finishAll();
    expectQuickMatchResults(seeker, hider);
}

TEST_F(RealRoom, FriendsRoomOfFourByTypedIdTheSeekerCatchesThreeHiders) {
    Client& seeker = client("friend1", friendsRoom(0, "e2e-friends"));
    std::vector<Client*> hiders;
    // The hiders press their way in after delays of 3.5, 4.5 and 5.5 seconds, well behind the
    // seeker's 0, so the seeker is first into the room.
    for (int i = 2; i <= 4; ++i)
        // A caught hider stays in the room: leaving would lower the count the seeker's win
        // is measured against. It is stopped once the seeker is done.
        hiders.push_back(
            &client("friend" + std::to_string(i), friendsRoom(1.5 + i, "e2e-friends", 150)));
    ASSERT_TRUE(seeker.process->wait(200s));
    // finishAll() still demands exit code 0, so a game stopped by SIGTERM has to shut down
    // normally and dump its saved values.
    for (Client* h : hiders) h->process->signal(SIGTERM);
    finishAll();
    expectOutcome(seeker, "win", "seek");
    EXPECT_EQ(seeker.savedInt("BooCounter"), 3);
    EXPECT_EQ(seeker.savedInt("Player_Left"), 0);
    const std::string out = seeker.process->out();
    std::size_t at = 0;
    for (const char* line :
         {"Hiders Left: 3", "Hiders Left: 2", "Hiders Left: 1", "Hiders Left: 0"}) {
        // The search resumes at the previous hit, which enforces the order while allowing other
        // output in between. The labels differ, so one hit cannot satisfy two of them.
        at = out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " in order, in\n" << out;
    }
    for (Client* h : hiders) {
        expectOutcome(*h, "loss", "hide");
        EXPECT_EQ(h->savedInt("GamesLost"), 1);
        EXPECT_EQ(h->savedInt("RoomCreated"), 0) << "reset at the end of the match";
    }
}

TEST_F(RealRoom, NobodyJoinsAQuickMatchAndAfter15SecondsItPlaysOfflineInTheChosenWorld) {
    Client& alone = client("alone", kToModeSelection + R"({"press": "SelectEnv02"}
{"press": "PlayOnline"}
{"scene": "Scene02"}
{"frames": 30}
)",
                           true, {}, "", "", {"--dump-ui"});
    finishAll();
    const std::string log = alone.process->err();
    // Shows that the game really entered an online room before falling back to offline play.
    EXPECT_NE(log.find("Joined Room"), std::string::npos) << log;
    // The script ends 30 frames into the scene, so the game is counted when it starts, not when it
    // is decided.
    EXPECT_EQ(alone.savedInt("GamesPlayed"), 1);
    EXPECT_EQ(alone.savedInt("Env"), 1);
    // Offline the match has its pause button; online it has none.
    auto ui = alone.process->lastJson("PauseButton");
    ASSERT_TRUE(ui.is_object()) << alone.process->out();
    EXPECT_EQ(ui["PauseButton"]["visible"], true);
}

TEST_F(RealRoom, TheSeekClockRunsOutTheHiderWinsAndTheSeekerLoses) {
    const std::string clock = "[testing]\nonline_seek_seconds = 12.0\n";
    // With no bot the seeker catches nobody, so only the clock can end the match. Both clients get
    // the same 12-second setting.
    Client& seeker = client("seeker", quickMatch(0, kUntilDecided), /*bot=*/false, {}, clock);
    Client& hider = client("hider", quickMatch(3, kUntilDecided), true, {}, clock);
    finishAll();
    expectOutcome(seeker, "loss", "seek");
    expectOutcome(hider, "win", "hide");
    EXPECT_EQ(seeker.savedInt("GamesLost"), 1);
    EXPECT_EQ(hider.savedInt("GamesWon"), 1);
    // The hider's clock stands just below zero when the win is paid.
    EXPECT_EQ(hider.outcome()["coins_received"], 499);
    EXPECT_EQ(hider.savedInt("Coins"), 499);
}

TEST_F(RealRoom, AHiderLeavesMidMatchAndTheSeekerAloneWins) {
    // The seeker has no bot, so it cannot win by a catch before the hider quits, 4 seconds after
    // the scene loads.
    Client& seeker = client("seeker", quickMatch(0, kUntilDecided), /*bot=*/false);
    Client& hider = client("hider", quickMatch(3, "{\"wait\": 4}\n{\"quit\": true}\n"));
    finishAll();
    expectOutcome(seeker, "win", "seek");
    // Won in the hiding phase: the whole seek clock is paid.
    EXPECT_EQ(seeker.outcome()["coins_received"], 680);
    EXPECT_EQ(hider.savedInt("GamesPlayed"), 1);
    // Quitting leaves the game counted as played but not as lost, and no outcome line is printed.
    EXPECT_EQ(hider.savedInt("GamesLost"), 0);
    EXPECT_FALSE(hider.outcome().is_object());
}

TEST_F(RealRoom, TheServerStoppedMidMatchSendsBothBackToTheMenuWithProgressIntact) {
    const std::string back = "{\"scene\": \"Menu\"}\n{\"wait\": 1}\n";
    // The seeker's script waits for an outcome that never comes: the run must end anyway.
    Client& seeker = client("seeker", quickMatch(0, kUntilDecided), false, {{"Coins", 250}});
    Client& hider = client("hider", quickMatch(3, back), true, {{"Coins", 120}});
    // Stop the server once both are in the match.
    const auto end = std::chrono::steady_clock::now() + 90s;
    // Both clients must have reported the hiding phase. After 90 seconds the loop gives up without
    // failing, leaving the verdict to the checks below.
    while (std::chrono::steady_clock::now() < end &&
           (seeker.process->out().find("hiding") == std::string::npos ||
            hider.process->out().find("hiding") == std::string::npos))
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(2s);
    server->process().signal(SIGTERM);
    // The clients are awaited one by one because the seeker should exit with 2 and the hider with
    // 0.
    ASSERT_TRUE(seeker.process->wait(100s));
    EXPECT_EQ(seeker.process->exitCode(), 2);
    EXPECT_NE(seeker.process->err().find("ended without an outcome"), std::string::npos);
    ASSERT_TRUE(hider.process->wait(100s));
    EXPECT_EQ(hider.process->exitCode(), 0) << hider.process->err();
    for (const Client* c : {&seeker, &hider}) {
        EXPECT_EQ(c->savedInt("GamesPlayed"), 1) << c->dir;
        EXPECT_EQ(c->savedInt("GamesWon") + c->savedInt("GamesLost"), 0);
        // Guards the zero check above, which would also pass if nothing had been dumped.
        EXPECT_EQ(c->savedInt("Demo"), 1);
        // Back in the menu, the new connection manager tries the server again.
        const std::string log = c->process->err();
        // Looks for a second occurrence. If there is no first one, npos + 1 wraps to 0 and the
        // outer search fails as well, so the check stays correct.
        EXPECT_NE(log.find("Connecting to Photon", log.find("Connecting to Photon") + 1),
                  std::string::npos)
            << log;
    }
    EXPECT_EQ(seeker.savedInt("Coins"), 250);
    EXPECT_EQ(hider.savedInt("Coins"), 120);
}

// The two-player match again, between namespaces: 100 ms each way with 20 ms of jitter, and
// 2% of the server's packets lost in each direction.
class RealRoomOnABadNetwork : public RealRoom {
protected:
    // The server must run inside a namespace that exists only once the test has built its network.
    bool needsOwnServer() const override { return true; }
};

TEST_F(RealRoomOnABadNetwork, TwoPlayersStillEndWithTheRightResults) {
    BadNetwork net(dir, 2, 100, 20, 2);
    if (!net.why.empty()) GTEST_SKIP() << "no bad network here: " << net.why;
    // A fixed port cannot clash here, since the namespace has its own port space. The server binds
    // to an address that clients in the other namespaces can reach.
    server = std::make_unique<Server>(dir, net.serverNamespace(), net.serverAddress(), "15055");
    ASSERT_FALSE(server->address.empty()) << server->process().err();
    Client& seeker = client("seeker", quickMatch(0, kUntilDecided), true, {{"Char01ShirtColor", 2}},
                            "", "", {}, net.clientNamespace(0));
    Client& hider = client("hider", quickMatch(3, kUntilDecided), true, {{"Char01ShirtColor", 3}},
                           "", "", {}, net.clientNamespace(1));
    finishAll();
    expectQuickMatchResults(seeker, hider);
}

TEST_F(RealRoom, WithTheServerDownPlayOnlineSaysNotConnectedAndLogsTheCause) {
    // Only the room address is dead: a free UDP port with no listener. Web services still point at
    // the fixture's running server. The 1-second connect timeout is shorter than the final
    // 3-second wait, so the failure is settled before the widgets are dumped.
    Client& c = client("down", kToModeSelection + "{\"press\": \"PlayOnline\"}\n{\"wait\": 3}\n",
                       true, {}, "[online]\nconnect_timeout = 1.0\n",
                       "127.0.0.1:" + std::to_string(freeLoopbackPort(SOCK_DGRAM)), {"--dump-ui"});
    finishAll();
    auto ui = c.process->lastJson("MultiplayerLabel");
    ASSERT_TRUE(ui.is_object()) << c.process->out();
    EXPECT_EQ(ui["MultiplayerLabel"]["text"], "not Connected");
    const std::string log = c.process->err();
    EXPECT_NE(log.find("[error] Cause: ConnectFailed"), std::string::npos) << log;
    EXPECT_NE(log.find("Connecting to Photon"), std::string::npos);
    // A failed connection must not fall back to an offline match, unlike an online room that
    // nobody joins.
    EXPECT_EQ(c.savedInt("GamesPlayed"), 0);
}

}  // namespace
}  // namespace hs::test
