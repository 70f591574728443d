// Rooms and the lobby: masters, actor numbers, refusals, the room list and game versions.
#include "tests/server/relay_fixture.hpp"

namespace hs::server::test {
namespace {

TEST_F(RelayTest, TheCreatorIsMasterAndActorNumbersAreNeverReused) {
    auto a = client("a"), b = client("b"), c = client("c");
    a->send(CreateRoom{"r", settings(4)});
    auto joined = a->waitFor<RoomJoined>();
    ASSERT_TRUE(joined);
    EXPECT_TRUE(joined->created);
    EXPECT_EQ(joined->localActor, 1);
    EXPECT_EQ(joined->masterActor, 1);
    EXPECT_EQ(joined->properties.at("EnvNumber"), "1");

    b->send(JoinRoom{"r"});
    joined = b->waitFor<RoomJoined>();
    ASSERT_TRUE(joined);
    EXPECT_FALSE(joined->created);
    EXPECT_EQ(joined->localActor, 2);
    // The list includes the joiner itself: a and b.
    EXPECT_EQ(joined->players.size(), 2u);
    EXPECT_EQ(a->waitFor<PlayerJoined>()->player.nickName, "b");

    b->send(LeaveRoom{});
    EXPECT_TRUE(b->waitFor<LeftRoom>());
    EXPECT_TRUE(b->waitFor<RoomList>());  // back in the lobby by itself
    auto left = a->waitFor<PlayerLeft>();
    EXPECT_EQ(left->actor, 2);
    EXPECT_EQ(left->masterActor, 1);

    c->send(JoinRoom{"r"});
    // Only a is in the room, yet c becomes 3, because 2 was used up by b.
    EXPECT_EQ(c->waitFor<RoomJoined>()->localActor, 3);
    // Coming back does not restore an old number: b was 2 and is now 4.
    b->send(JoinRoom{"r"});
    EXPECT_EQ(b->waitFor<RoomJoined>()->localActor, 4);

    a->send(LeaveRoom{});  // the master leaves: the lowest remaining actor takes over
    // Those left are c as 3 and b as 4, so 3 becomes master. c joined after b had left, so the
    // first PlayerLeft it sees is the one for a.
    left = c->waitFor<PlayerLeft>();
    EXPECT_EQ(left->actor, 1);
    EXPECT_EQ(left->masterActor, 3);
    EXPECT_EQ(b->waitFor<PlayerLeft>()->masterActor, 3);
}

TEST_F(RelayTest, RefusedCreatesAndJoinsSayWhy) {
    auto players = room(2, 2);
    auto outsider = client("o");
    struct Case {
        const char* what;
        std::vector<std::uint8_t> request;
        RoomRequest kind;
        RoomFailure reason;
    } cases[] = {
        {"a missing room", encode(JoinRoom{"nowhere"}), RoomRequest::Join, RoomFailure::Missing},
        {"a full room", encode(JoinRoom{"r"}), RoomRequest::Join, RoomFailure::Full},
        {"a full room by join-or-create", encode(JoinOrCreateRoom{"r", settings(4)}),
         RoomRequest::Join, RoomFailure::Full},
        {"a taken name", encode(CreateRoom{"r", settings(4)}), RoomRequest::Create,
         RoomFailure::NameTaken},
    };
    for (const Case& c : cases) {
        outsider->sendBytes(c.request);
        auto failed = outsider->waitFor<RoomFailed>();
        ASSERT_TRUE(failed) << c.what;
        EXPECT_EQ(failed->request, c.kind) << c.what;
        EXPECT_EQ(failed->reason, c.reason) << c.what;
    }
    // The master closes a room it has room in: its match has started and its name is free,
    // so friends typing it for a rematch meet in a fresh room while the old one plays on.
    players[1]->send(LeaveRoom{});
    players[0]->send(RoomFlags{false, false});
    outsider->send(JoinRoom{"r"});
    EXPECT_EQ(outsider->waitFor<RoomFailed>()->reason, RoomFailure::Missing);
    outsider->send(JoinOrCreateRoom{"r", settings(4)});
    auto fresh = outsider->waitFor<RoomJoined>();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->created);
    EXPECT_EQ(fresh->players.size(), 1u);
    // A player already in a room cannot ask for another.
    players[0]->send(CreateRoom{"s", settings(2)});
    EXPECT_EQ(players[0]->waitFor<RoomFailed>()->reason, RoomFailure::Invalid);
}

TEST_F(RelayTest, AnEmptyNameGetsAUniqueOneAndJoinOrCreateMeetsInOneRoom) {
    auto a = client("a"), b = client("b"), c = client("c");
    a->send(CreateRoom{"", settings(2)});
    b->send(CreateRoom{"", settings(2)});
    // Both rooms exist at the same time, so the two generated names have to differ.
    auto ra = a->waitFor<RoomJoined>(), rb = b->waitFor<RoomJoined>();
    ASSERT_TRUE(ra && rb);
    EXPECT_FALSE(ra->name.empty());
    EXPECT_NE(ra->name, rb->name);

    a->send(LeaveRoom{});
    b->send(LeaveRoom{});
    a->send(JoinOrCreateRoom{"friends", settings(4)});
    // Waiting here makes sure the room exists before c asks, so that c joins it instead of
    // creating it.
    EXPECT_TRUE(a->waitFor<RoomJoined>()->created);
    c->send(JoinOrCreateRoom{"friends", settings(4)});
    auto rc = c->waitFor<RoomJoined>();
    EXPECT_FALSE(rc->created);
    EXPECT_EQ(rc->players.size(), 2u);
}

TEST_F(RelayTest, TheLobbyListsVisibleRoomsWithTheirListedPropertiesOnEveryChange) {
    auto watcher = client("w"), a = client("a"), b = client("b");
    // Of the three properties only EnvNumber and GameType are named as listed, so X must not
    // appear in the lobby's summary.
    a->send(CreateRoom{"public", RoomSettings{2,
                                              true,
                                              true,
                                              {{"EnvNumber", "1"}, {"GameType", "0"}, {"X", "y"}},
                                              {"EnvNumber", "GameType"}}});
    b->send(CreateRoom{"hidden", settings(4, false)});
    ASSERT_TRUE(a->waitFor<RoomJoined>() && b->waitFor<RoomJoined>());

    // The watcher may first receive lists from before the change, so lists are read until one
    // shows the wanted player count, for at most 20 waits of 500 ms. Requiring exactly one room
    // also proves that "hidden" is not listed.
    auto listed = [&](std::size_t players) {
        for (int i = 0; i < 20; ++i) {
            auto list = watcher->waitFor<RoomList>(500ms);
            if (list && list->rooms.size() == 1 && list->rooms[0].playerCount == players)
                return list;
        }
        // A lambda's returns must all have one type, so the empty result is spelled out as the
        // same optional that waitFor gives.
        return std::optional<RoomList>();
    };
    auto list = listed(1);
    ASSERT_TRUE(list);
    const RoomSummary& r = list->rooms[0];
    EXPECT_EQ(r.name, "public");
    EXPECT_EQ(r.maxPlayers, 2);
    EXPECT_TRUE(r.isOpen);
    EXPECT_EQ(r.properties,
              (std::map<std::string, std::string>{{"EnvNumber", "1"}, {"GameType", "0"}}));
    auto c = client("c");
    c->send(JoinRoom{"public"});
    EXPECT_TRUE(listed(2));

    // One watcher and no one else outside rooms.
    std::optional<LobbyStats> stats;
    // Three players are in rooms: a and c in "public", b in "hidden". Earlier statistics with
    // other counts are passed over, and a wait that yields nothing simply uses up one of the 20
    // tries.
    for (int i = 0; i < 20 && (!stats || stats->playersInRooms != 3); ++i)
        stats = watcher->waitFor<LobbyStats>(500ms);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->playersOutsideRooms, 1u);
    // The hidden room is counted here although the room list leaves it out.
    EXPECT_EQ(stats->rooms, 2u);
}

TEST_F(RelayTest, ClientsOfDifferentGameVersionsNeverMeet) {
    auto old = client("old", "2.6"), current = client("new", "2.7");
    old->send(CreateRoom{"r", settings(2, true)});
    ASSERT_TRUE(old->waitFor<RoomJoined>());
    // Friends who type the same id are told they play different versions, and no more.
    current->send(JoinRoom{"r"});
    EXPECT_EQ(current->waitFor<RoomFailed>()->reason, RoomFailure::VersionMismatch);
    current->send(JoinOrCreateRoom{"r", settings(2, true)});
    auto failed = current->waitFor<RoomFailed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->request, RoomRequest::Join);
    EXPECT_EQ(failed->reason, RoomFailure::VersionMismatch);
    current->send(CreateRoom{"r", settings(2, true)});
    EXPECT_EQ(current->waitFor<RoomFailed>()->reason, RoomFailure::VersionMismatch);
    for (const RoomList& list : current->collect<RoomList>(200ms)) EXPECT_TRUE(list.rooms.empty());
    // Another name is a room of its own version.
    current->send(CreateRoom{"s", settings(2, true)});
    EXPECT_TRUE(current->waitFor<RoomJoined>());
}

TEST_F(RelayTest, OtherProtocolsVersionsAndAppsAreRefusedAtConnect) {
    // No Hello is sent on this connection: the second constructor argument alone gets it closed.
    RawClient stranger(relay_.port(), 0x12345678);
    EXPECT_TRUE(stranger.waitClosed());
    EXPECT_EQ(stranger.closeData(), static_cast<std::uint32_t>(CloseReason::Refused));

    // Each Hello has a single wrong field, the protocol version in one and the app in the other,
    // so each reason is tested by itself.
    struct Case {
        Hello hello;
        RefusalReason reason;
    } cases[] = {
        {Hello{kProtocolVersion + 1, "hideandseek", "2.7", "n", "u"},
         RefusalReason::ProtocolVersion},
        {Hello{kProtocolVersion, "another-game", "2.7", "n", "u"}, RefusalReason::AppId},
    };
    for (const Case& c : cases) {
        RawClient client(relay_.port());
        client.send(c.hello);
        // The precise reason comes in the Refused message, which is read before the close; the
        // close data says only that the client was refused.
        auto refused = client.waitFor<Refused>();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->reason, c.reason);
        EXPECT_TRUE(client.waitClosed());
        EXPECT_EQ(client.closeData(), static_cast<std::uint32_t>(CloseReason::Refused));
    }
}

}  // namespace
}  // namespace hs::server::test

namespace hs::server::test {
namespace {

TEST_F(RelayTest, APlayerWhoGoesSilentIsShownAwayToTheOthersAndBackOnceHeardKeepingItsSeat) {
    auto players = room(3);
    // Each client keeps its line up (it answers the relay) unless it is the silent one.
    auto live = [&](int silent, std::chrono::milliseconds span) {
        for (auto end = std::chrono::steady_clock::now() + span;
             std::chrono::steady_clock::now() < end;)
            for (int i = 0; i < 3; ++i)
                if (i != silent) players[static_cast<std::size_t>(i)]->pump(5ms);
    };
    // Player 2's line goes down for three seconds.
    live(1, 3s);
    for (int i : {0, 2}) {
        auto away = players[static_cast<std::size_t>(i)]->all<PlayerAway>();
        ASSERT_EQ(away.size(), 1u) << i;
        EXPECT_EQ(away[0].actor, 2);
        EXPECT_TRUE(away[0].away);
    }
    // Heard again: back, in the same seat, and the room's calls reach it.
    live(-1, 1s);
    for (int i : {0, 2}) {
        auto back = players[static_cast<std::size_t>(i)]->all<PlayerAway>();
        ASSERT_EQ(back.size(), 2u) << i;
        EXPECT_EQ(back[1].actor, 2);
        EXPECT_FALSE(back[1].away);
    }
    EXPECT_TRUE(players[1]->connected());
    players[0]->send(call(1, "LoadScene", RpcTarget::Player, 2));
    EXPECT_TRUE(players[1]->waitFor<Rpc>());
}

}  // namespace
}  // namespace hs::server::test
