// A misbehaving client: every bad message is dropped with the relay carrying on, a client that
// keeps sending them or floods the relay is disconnected, and the others never notice.
#include "tests/server/relay_fixture.hpp"

namespace hs::server::test {
namespace {

TEST_F(RelayTest, EachBadMessageIsDroppedAndTheRoomGoesOn) {
    auto p = room(2);
    // Gives the room an object owned by actor 1, which the state case below then tries to move as
    // actor 2.
    p[0]->send(Instantiate{1, 1001, "Character01", {}, {}, 0});
    ASSERT_TRUE(p[1]->waitFor<Instantiate>());
    // The strings alone are 1000 bytes, and the name and other fields take the packet past 1024.
    // LoadScene is a name the relay accepts, so size is the only thing wrong.
    Bytes oversized = encode(Rpc{2,
                                 1,
                                 RpcTarget::All,
                                 0,
                                 "LoadScene",
                                 {std::string(250, 'x'), std::string(250, 'x'),
                                  std::string(250, 'x'), std::string(250, 'x')}});
    // The same call is accepted whole at the end of the test; here one missing byte makes it
    // malformed.
    Bytes truncated = encode(call(2, "SpawnMultiplayer"));
    truncated.pop_back();
    struct Case {
        const char* what;
        Bytes packet;
    } cases[] = {
        {"over 1 KiB", oversized},
        {"malformed", truncated},
        {"an unknown type", {0xee, 1, 2}},
        {"a server-only message", encode(Welcome{})},
        {"a second Hello", encode(Hello{kProtocolVersion, "hideandseek", "2.7", "x", "y"})},
        {"state for an object it does not own", encode(State{1001, 0, {}, {}, 0, 0})},
        {"a call claiming another actor", encode(call(1, "SpawnMultiplayer"))},
        {"a creation claiming another actor", encode(Instantiate{1, 1002, "Ene01", {}, {}, 0})},
        {"a creation in another actor's view ids",
         encode(Instantiate{2, 1002, "Ene01", {}, {}, 0})},
        {"a call not in the allow-list", encode(call(2, "DeleteEverything"))},
        {"room flags from a player not the master", encode(RoomFlags{false, false})},
    };
    // All eleven packets go over one connection, fewer than the sixteen bad messages that get a
    // client disconnected in a later test. Keep that in mind when adding cases.
    for (const Case& c : cases) {
        // Comparing the raw packet count catches anything that gets through to the other player,
        // whatever its type.
        std::size_t before = p[0]->packets().size();
        p[1]->sendBytes(c.packet);
        p[0]->pump(30ms);
        EXPECT_EQ(p[0]->packets().size(), before) << c.what << " reached the other player";
        EXPECT_TRUE(p[1]->connected()) << c.what;
    }
    p[1]->send(call(2, "SpawnMultiplayer"));
    EXPECT_EQ(p[0]->waitFor<Rpc>()->method, "SpawnMultiplayer");
}

TEST_F(RelayTest, MessagesOutsideARoomOrBeforeHelloAreDropped) {
    auto p = room(2);
    auto outsider = client("o");
    // The client is in the lobby but in no room. 3 is the actor number it would get if it joined
    // "r".
    outsider->send(call(3, "SpawnMultiplayer"));
    outsider->send(State{3001, 0, {}, {}, 0, 0}, false);
    // Built directly rather than through client(), so no Hello has been sent when it asks for the
    // lobby.
    RawClient silent(relay_.port());
    silent.send(JoinLobby{true});
    EXPECT_FALSE(silent.waitFor<LobbyJoined>(200ms));
    EXPECT_TRUE(p[0]->collect<Rpc>(100ms).empty());
    EXPECT_TRUE(p[1]->collect<State>(0ms).empty());
    EXPECT_TRUE(outsider->connected());
}

TEST_F(RelayTest, AClientThatKeepsSendingBadMessagesIsDisconnected) {
    auto p = room(2);
    // p[1] is actor 2, so each of these calls falsely claims to come from actor 1.
    for (int i = 0; i < 16; ++i) p[1]->send(call(1, "SpawnMultiplayer"));
    ASSERT_TRUE(p[1]->waitClosed());
    EXPECT_EQ(p[1]->closeData(), static_cast<std::uint32_t>(CloseReason::Misbehaving));
    EXPECT_EQ(p[0]->waitFor<PlayerLeft>()->actor, 2);
}

TEST_F(RelayTest, AClientOverTheRateCapIsDisconnected) {
    auto p = room(2);
    // p[1] owns the object it sends state for, so each message is valid in itself and only their
    // number can get it disconnected.
    p[1]->send(Instantiate{2, 2001, "Ene01", {}, {}, 0});
    // Far over 400 a second, for as long as it takes a loaded machine to notice.
    auto until = std::chrono::steady_clock::now() + 10s;
    // Ends when the relay closes the connection, or after ten seconds. At 50 states a pass, eight
    // passes already make 400.
    while (p[1]->connected() && std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 50; ++i) p[1]->send(State{2001, 0, {}, {}, 0, 0}, false);
        p[1]->pump(1ms);
    }
    ASSERT_TRUE(p[1]->waitClosed());
    EXPECT_EQ(p[1]->closeData(), static_cast<std::uint32_t>(CloseReason::Misbehaving));
    EXPECT_EQ(p[0]->waitFor<PlayerLeft>()->actor, 2);
}

}  // namespace
}  // namespace hs::server::test
