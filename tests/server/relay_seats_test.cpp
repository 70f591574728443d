// Seats in a running match: a player whose line is lost keeps its seat for a while and takes
// it back over a new connection, each end sending again what the other missed; a wrong claim
// takes nothing; a goodbye, a room still waiting or the end of the hold give the seat up.
#include "tests/server/relay_fixture.hpp"

namespace hs::server::test {
namespace {

class RelaySeats : public RelayTest {
protected:
    // A running match of two: the master closed the room. The second player's seat.
    void SetUp() override {
        RelayTest::SetUp();
        players = room(2);
        auto seat = players[1]->waitFor<Seat>();
        ASSERT_TRUE(seat);
        token = seat->token;
        players[0]->send(RoomFlags{false, false});
        ASSERT_TRUE(players[1]->waitFor<RoomFlags>());
    }
    // The reliable packets player 2 had since its Seat.
    std::uint32_t had() const {
        const auto& packets = players[1]->packets();
        std::uint32_t n = 0;
        bool seated = false;
        for (const Bytes& p : packets) {
            if (seated) ++n;
            seated = seated || peekType(p.data(), p.size()) == MessageType::Seat;
        }
        return n;
    }
    std::vector<std::unique_ptr<RawClient>> players;
    std::uint64_t token = 0;
};

TEST_F(RelaySeats, ALostLineIsTakenBackWithWhatEachEndMissed) {
    const std::uint32_t hadBefore = had();
    players[1]->drop();
    auto away = players[0]->waitFor<PlayerAway>();
    ASSERT_TRUE(away);
    EXPECT_EQ(away->actor, 2);
    // Sent while the seat was empty: kept for it.
    players[0]->send(call(1, "ShowPlayersLeft", RpcTarget::Player, 2));
    players[0]->send(call(1, "SpawnMultiplayer"));
    players[0]->pump(100ms);

    RawClient back(relay_.port());
    ASSERT_TRUE(back.hello("p2"));
    back.send(Rejoin{"r", 2, token, hadBefore});
    auto rejoined = back.waitFor<Rejoined>();
    ASSERT_TRUE(rejoined);
    EXPECT_EQ(rejoined->had, 0u);  // player 2 sent nothing since it joined
    for (const char* method : {"ShowPlayersLeft", "SpawnMultiplayer"}) {
        auto rpc = back.waitFor<Rpc>();
        ASSERT_TRUE(rpc) << method;
        EXPECT_EQ(rpc->method, method);
    }
    auto here = players[0]->waitFor<PlayerAway>();
    ASSERT_TRUE(here);
    EXPECT_FALSE(here->away);
    // The seat is the old one: its actor's calls reach the room, and the room's reach it.
    back.send(call(2, "MultiplayerGameEnd"));
    auto end = players[0]->waitFor<Rpc>();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->sender, 2);
    players[0]->send(call(1, "MultiplayerGameEnd", RpcTarget::Player, 2));
    EXPECT_TRUE(back.waitFor<Rpc>());
    EXPECT_TRUE(players[0]->all<PlayerLeft>().empty());
}

TEST_F(RelaySeats, AClaimThatDoesNotMatchTheSeatTakesNothing) {
    const std::uint32_t n = had();
    players[1]->drop();
    ASSERT_TRUE(players[0]->waitFor<PlayerAway>());
    struct Case {
        const char* what;
        Rejoin claim;
    } cases[] = {
        {"another token", {"r", 2, token + 1, n}},
        {"another actor", {"r", 1, token, n}},
        {"another room", {"q", 2, token, n}},
        {"more packets than were sent", {"r", 2, token, n + 5}},
    };
    for (const Case& c : cases) {
        RawClient other(relay_.port());
        ASSERT_TRUE(other.hello("p9"));
        other.send(c.claim);
        auto failed = other.waitFor<RoomFailed>();
        ASSERT_TRUE(failed) << c.what;
        EXPECT_EQ(failed->reason, RoomFailure::Missing) << c.what;
        EXPECT_TRUE(other.all<Rejoined>().empty()) << c.what;
    }
    // Another game version does not take it either, even with the right claim.
    RawClient old(relay_.port());
    ASSERT_TRUE(old.hello("p2", "2.6"));
    old.send(Rejoin{"r", 2, token, n});
    EXPECT_TRUE(old.waitFor<RoomFailed>());
    // The right claim still does.
    RawClient back(relay_.port());
    ASSERT_TRUE(back.hello("p2"));
    back.send(Rejoin{"r", 2, token, n});
    EXPECT_TRUE(back.waitFor<Rejoined>());
}

TEST_F(RelaySeats, AHeldMasterStaysTheMaster) {
    players[0]->drop();
    auto away = players[1]->waitFor<PlayerAway>();
    ASSERT_TRUE(away);
    EXPECT_EQ(away->actor, 1);
    players[1]->pump(300ms);
    EXPECT_TRUE(players[1]->all<PlayerLeft>().empty()) << "no leave, so no new master";
}

TEST_F(RelaySeats, AGoodbyeLeavesAtOnceAndASeatIsHeldOnlyInARunningMatch) {
    players[1]->drop(static_cast<std::uint32_t>(CloseReason::Goodbye));
    auto left = players[0]->waitFor<PlayerLeft>(2s);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->actor, 2);
    // A room still waiting for its match: a lost line leaves at once too.
    auto waiting = room(2);
    waiting[1]->drop();
    EXPECT_TRUE(waiting[0]->waitFor<PlayerLeft>(2s));
}

TEST(RelaySeatHold, ASeatNotTakenBackInTimeIsGivenUpAndItsPlayerHasLeft) {
    relay::RelaySettings settings;
    settings.port = 0;
    settings.limits.seatHold = 300ms;
    relay::RelayService relay(settings);
    ASSERT_TRUE(relay.start());
    RawClient first(relay.port()), second(relay.port());
    ASSERT_TRUE(first.enterLobby("p1") && second.enterLobby("p2"));
    first.send(CreateRoom{"r", RoomSettings{2, false, true, {}, {}}});
    ASSERT_TRUE(first.waitFor<RoomJoined>());
    second.send(JoinRoom{"r"});
    auto seat = second.waitFor<Seat>();
    ASSERT_TRUE(seat);
    first.send(RoomFlags{false, false});
    ASSERT_TRUE(second.waitFor<RoomFlags>());
    second.drop();
    EXPECT_TRUE(first.waitFor<PlayerAway>());
    auto left = first.waitFor<PlayerLeft>(3s);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->actor, 2);
    RawClient late(relay.port());
    ASSERT_TRUE(late.hello("p2"));
    late.send(Rejoin{"r", 2, seat->token, 0});
    EXPECT_TRUE(late.waitFor<RoomFailed>());
}

}  // namespace
}  // namespace hs::server::test
