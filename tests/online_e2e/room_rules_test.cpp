// One outcome per room, the same on every client, in rooms of three and four: real processes
// (a room server on a free port, headless bots with their own data directories), asserting on
// every client's outcome line and saved progress. Each case is a test of its own, so ctest
// runs them side by side; the room's clocks and countdown are the shortened test ones.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "online_e2e/bad_network.hpp"
#include "online_e2e/real_room.hpp"
#include "support/free_port.hpp"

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

    // Players go by their saved names: the seeker is Ann, the hiders Bob, Cid and Dee.
    static constexpr const char* kNames[] = {"Ann", "Bob", "Cid", "Dee"};
    // On a test network each player has its namespace: the seeker the first, then the hiders.
    BadNetwork* net = nullptr;
    void meet(int players, const std::string& room, const std::string& clocks, double stay,
              bool seekerBot = true, const std::string& seekerScript = "",
              const std::string& firstHiderScript = "") {
        const auto where = [&](int i) { return net ? net->clientNamespace(i) : std::string(); };
        seeker =
            &client("seeker", seekerScript.empty() ? friendsRoom(0, room) : seekerScript, seekerBot,
                    {}, clocks, "", {"--dump-ui"}, where(0), {{"PlayerName", kNames[0]}});
        for (int i = 1; i < players; ++i)
            hiders.push_back(&client(
                "hider" + std::to_string(i),
                i == 1 && !firstHiderScript.empty() ? firstHiderScript
                                                    : friendsRoom(1.0 + 0.5 * i, room, stay),
                true, {}, clocks, "", {"--dump-ui"}, where(i), {{"PlayerName", kNames[i]}}));
    }
    static std::string widgetText(const Client& c, const std::string& widget) {
        auto ui = c.process->lastJson(widget);
        return ui.is_object() ? ui[widget]["text"].get<std::string>() : "";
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
    for (Client* h : hiders) {
        EXPECT_GE(h->outcome()["coins_received"].get<int>(), 499);
        // Also the hider whose own clock still showed a fraction of a second.
        EXPECT_EQ(widgetText(*h, "CompleteReasonText"), "Time is up: the seeker never found you");
    }
}

TEST_F(RoomOf, ThreeTheSeekerBoosTheSameHiderAgainAndWinsOnlyWithTheOtherOne) {
    // The seeker keeps walking into each hider it caught for a while: that is no second find.
    meet(3, "rules-reboo", roomClocks(150, "bot_retouch_seconds = 9.0\n"), 150);
    seekerDoneThenStopHiders();
    expectOutcome(*seeker, "win", "seek");
    EXPECT_EQ(seeker->savedInt("BooCounter"), 2);
    EXPECT_EQ(seeker->savedInt("Player_Left"), 0);
    expectHiders("loss");
    // People, not characters: each caught hider reads who found it, the seeker whom it found.
    for (const Client* h : hiders) {
        EXPECT_EQ(widgetText(*h, "CaughtByText"), "Found by Ann");
        EXPECT_EQ(widgetText(*h, "FailedReasonText"), "Found by Ann");
    }
    const std::string found = widgetText(*seeker, "FoundText");
    EXPECT_TRUE(found == "You found Bob!" || found == "You found Cid!") << found;
    EXPECT_EQ(widgetText(*seeker, "WaitTitle"), "You are the seeker: count to 3");
    EXPECT_EQ(widgetText(*hiders[0], "HideTitle"), "Hide! Ann is seeking");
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
    for (Client* h : hiders) {
        EXPECT_GT(h->outcome()["coins_received"].get<int>(), 600);
        EXPECT_EQ(widgetText(*h, "CompleteReasonText"), "The seeker has left");
    }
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

TEST_F(RoomOf, FriendsTypingTheSameIdForARematchMeetInAFreshRoom) {
    // The seeker's friend is still on the end panel, in the old room, when the seeker types
    // the id again: the old room's match has started, so the id makes a fresh room.
    const auto rematch = [](double delay, double onEndPanel) {
        return friendsRoom(delay, "rules-again", onEndPanel) +
               R"({"press": "GameManager.GoToMainMenu"}
{"scene": "Menu"}
)" + friendsRoom(0.5, "rules-again");
    };
    seeker = &client("seeker", rematch(0, 0.5), true, {}, roomClocks(150));
    Client& hider = client("hider", rematch(1.5, 6), true, {}, roomClocks(150));
    finishAll();
    for (const Client* c : {seeker, &hider}) {
        SCOPED_TRACE(c->dir.filename().string());
        EXPECT_EQ(c->savedInt("GamesPlayed"), 2);
        EXPECT_NE(c->process->err().find("Joined Room", c->process->err().find("Joined Room") + 1),
                  std::string::npos);
    }
    expectOutcome(*seeker, "win", "seek");
    expectOutcome(hider, "loss", "hide");
    EXPECT_EQ(seeker->savedInt("GamesWon"), 2);
    EXPECT_EQ(hider.savedInt("GamesLost"), 2);
}

// "Play online" pressed while the server is down is asked for again once it is up.
class RoomLater : public RoomOf {
protected:
    bool needsOwnServer() const override { return true; }
};

TEST_F(RoomLater, PlayOnlineWhileTheServerIsDownJoinsOnceItIsStarted) {
    const std::string port = std::to_string(freeLoopbackPort(SOCK_DGRAM));
    const std::string timeout = "[online]\nconnect_timeout = 1.0\n";
    // No web services either, until the server is there: nothing reaches a developer's own.
    Client& early =
        client("early", kToModeSelection + R"({"press": "PlayOnline"}
{"scene": "Scene01"}
{"decided": true}
{"wait": 1}
)",
               true, {}, webServicesConfig("http://127.0.0.1:1") + timeout, "127.0.0.1:" + port);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end &&
           early.process->err().find("Cause: ConnectFailed") == std::string::npos)
        std::this_thread::sleep_for(100ms);
    server = std::make_unique<Server>(dir, "", "127.0.0.1", port);
    ASSERT_FALSE(server->address.empty()) << server->process().err();
    Client& later = client("later", quickMatch(0, kUntilDecided), true, {}, timeout);
    finishAll();
    EXPECT_NE(early.process->err().find("Joined Room"), std::string::npos);
    for (const Client* c : {&early, &later}) {
        SCOPED_TRACE(c->dir.filename().string());
        EXPECT_EQ(c->outcome()["online"], true);
        EXPECT_EQ(c->savedInt("GamesPlayed"), 1);
    }
    EXPECT_NE(early.outcome()["outcome"], later.outcome()["outcome"]);
}

// A phone's line goes dead for a few seconds mid-match, a hider's or the seeker's, in a room
// of three on a test network: nobody is dropped, and the match ends as it would have. With
// `rejoin` the dark player's client gives its connection up after 3 s, as a phone that
// changed networks, and takes its seat back over a new one once the line is back.
struct Blackout {
    int player;  // 0: the seeker, 1: a hider
    int seconds;
    bool rejoin = false;
};

// Friends on a test network: a namespace for the server and one for each of them.
class OnATestNetwork : public RoomOf {
protected:
    bool needsOwnServer() const override { return true; }
    std::unique_ptr<BadNetwork> network;
    // Empty when the network and its server are up.
    std::string startNetwork(int players) {
        network = std::make_unique<BadNetwork>(dir, players, 0, 0, 0);
        if (!network->why.empty()) return network->why;
        net = network.get();
        server =
            std::make_unique<Server>(dir, net->serverNamespace(), net->serverAddress(), "15055");
        return server->address.empty() ? "no server: " + server->process().err() : "";
    }
    // Player `player`'s line goes dead for `seconds` once its match is seeking.
    void blackout(int player, Client& dark, int seconds) {
        const auto end = std::chrono::steady_clock::now() + 90s;
        while (std::chrono::steady_clock::now() < end && dark.process->running() &&
               dark.process->out().find("seeking") == std::string::npos)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(net->blackout(player, true));
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        ASSERT_TRUE(net->blackout(player, false));
    }
};

class RoomOfOnAFlakyLine : public OnATestNetwork, public ::testing::WithParamInterface<Blackout> {};

TEST_P(RoomOfOnAFlakyLine, NobodyIsDroppedAndTheMatchEndsRight) {
    if (auto why = startNetwork(3); !why.empty()) GTEST_SKIP() << "no test network: " << why;
    const std::string giveUp = GetParam().rejoin ? "peer_timeout_seconds = 3.0\n" : "";
    meet(3, "flaky", roomClocks(150, giveUp), 150);
    Client& dark = GetParam().player == 0 ? *seeker : *hiders[0];
    blackout(GetParam().player, dark, GetParam().seconds);
    seekerDoneThenStopHiders();
    expectOutcome(*seeker, "win", "seek");
    EXPECT_EQ(seeker->savedInt("BooCounter"), 2);
    EXPECT_EQ(seeker->savedInt("GamesWon"), 1);
    EXPECT_EQ(seeker->savedInt("GamesPlayed"), 1);
    expectHiders("loss");
    if (HasFailure()) ADD_FAILURE() << "the server's log:\n" << server->process().err();
    // Nobody was dropped; the others saw the silent player as reconnecting, then back.
    const std::string name = kNames[GetParam().player];
    for (const auto& c : clients) {
        SCOPED_TRACE(c->dir.filename().string());
        const std::string log = c->process->err();
        EXPECT_EQ(log.find("Relay connection closed"), std::string::npos) << log;
        if (c.get() == &dark) {
            const auto lost = log.find("Relay connection lost mid-match; taking the seat back");
            EXPECT_EQ(lost != std::string::npos, GetParam().rejoin) << log;
            if (GetParam().rejoin) {
                EXPECT_NE(log.find("Relay connection taken back", lost), std::string::npos) << log;
                EXPECT_NE(log.find("Toast: Connected again", lost), std::string::npos) << log;
            }
            continue;
        }
        const auto away = log.find("Toast: " + name + " is reconnecting. . .");
        EXPECT_NE(away, std::string::npos) << log;
        EXPECT_NE(log.find("Toast: " + name + " is back", away), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Blackouts, RoomOfOnAFlakyLine,
                         ::testing::Values(Blackout{1, 3}, Blackout{1, 8}, Blackout{0, 3},
                                           Blackout{0, 8}, Blackout{1, 8, true},
                                           Blackout{0, 8, true}),
                         // Short names: the test's folder holds the wire's socket, whose path
                         // has a length limit.
                         [](const auto& test) {
                             return std::string(test.param.player == 0 ? "Seeker" : "Hider") +
                                    std::to_string(test.param.seconds) + "s" +
                                    (test.param.rejoin ? "Rejoin" : "");
                         });

// A hider whose line stays dead past the seat's hold has left: the seeker wins once it has
// caught the other, and the gone hider's run counts the match as played only.
TEST_F(OnATestNetwork, AHiderGoneLongerThanTheHoldHasLeftAndTheSeekerWinsWithTheRest) {
    if (auto why = startNetwork(3); !why.empty()) GTEST_SKIP() << "no test network: " << why;
    // The gone hider's game goes back to the menu once the seat is given up.
    const std::string backToMenu = kToModeSelection + R"({"wait": 1.5}
{"press": "EnterRoomId"}
{"wait": 0.3}
{"type": "RoomNameInput", "text": "gone"}
{"press": "PlayOnlineWithFriend"}
{"scene": "Scene01"}
{"scene": "Menu"}
{"wait": 1}
)";
    meet(3, "gone", roomClocks(150, "peer_timeout_seconds = 3.0\n"), 150, true, "", backToMenu);
    blackout(1, *hiders[0], 24);
    seekerDoneThenStopHiders();
    expectOutcome(*seeker, "win", "seek");
    EXPECT_EQ(seeker->savedInt("GamesWon"), 1);
    expectOutcome(*hiders[1], "loss", "hide");
    const Client& gone = *hiders[0];
    EXPECT_FALSE(gone.outcome().is_object());
    EXPECT_EQ(gone.savedInt("GamesPlayed"), 1);
    EXPECT_EQ(gone.savedInt("GamesWon") + gone.savedInt("GamesLost"), 0);
    EXPECT_NE(gone.process->err().find("The seat could not be taken back in time"),
              std::string::npos)
        << gone.process->err();
    EXPECT_NE(server->process().err().find("actor 2 did not come back; it has left"),
              std::string::npos)
        << server->process().err();
}

}  // namespace
}  // namespace hs::test
