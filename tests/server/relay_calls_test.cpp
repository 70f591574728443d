// Remote calls, network creations and state between the players of a room.
#include <thread>

#include "tests/server/relay_fixture.hpp"

namespace hs::server::test {
namespace {

// What a client was sent after it joined its room: calls by name, creations by template.
std::vector<std::string> playSince(const RawClient& client, std::size_t from) {
    // Each packet is tried as a call and then as a creation, so the two kinds come out in one list
    // in arrival order, and a packet that decodes as neither is skipped.
    std::vector<std::string> out;
    const auto& packets = client.packets();
    // Callers take `from` as the packet count just before they send JoinRoom, so a call that
    // arrives before the test has finished waiting for RoomJoined still counts.
    for (std::size_t i = from; i < packets.size(); ++i) {
        Rpc rpc;
        Instantiate created;
        if (decode(packets[i].data(), packets[i].size(), rpc)) out.push_back(rpc.method);
        if (decode(packets[i].data(), packets[i].size(), created))
            out.push_back("new " + created.templateName);
    }
    return out;
}

TEST_F(RelayTest, CallsReachAllOthersOrOnePlayerWithTheirArguments) {
    auto p = room(3);
    p[0]->send(Rpc{1, 1, RpcTarget::AllBuffered, 0, "LoadScene", {std::int32_t(1)}});
    for (int i : {1, 2}) {
        auto got = p[i]->waitFor<Rpc>();
        ASSERT_TRUE(got) << i;
        EXPECT_EQ(got->method, "LoadScene");
        EXPECT_EQ(got->sender, 1);
        EXPECT_EQ(std::get<std::int32_t>(got->args.at(0)), 1);
    }
    // Actor numbers start at 1 and the vector at 0, so target actor 3 is p[2].
    p[1]->send(Rpc{2, 1, RpcTarget::Player, 3, "MultiplayerGameEnd", {std::string("text")}});
    p[1]->send(call(2, "ShowPlayersLeft", RpcTarget::Player, 2));  // its own player
    EXPECT_EQ(p[2]->waitFor<Rpc>()->method, "MultiplayerGameEnd");
    EXPECT_EQ(p[1]->waitFor<Rpc>()->method, "ShowPlayersLeft");
    EXPECT_TRUE(p[0]->collect<Rpc>(100ms).empty());  // the sender ran All calls itself
}

TEST_F(RelayTest, AJoinerGetsTheBufferInOrderAndALeaverTakesItsObjectsWithIt) {
    auto p = room(2);
    p[0]->send(Rpc{1, 1, RpcTarget::AllBuffered, 0, "LoadScene", {std::int32_t(0)}});
    // View 2001 ties the next call to this object. SpawnMultiplayer goes to view 1, the default of
    // call(), and so outlives the object.
    p[1]->send(Instantiate{2, 2001, "Ene01", {1, 0, 2}, {0, 0, 0, 1}, 0});
    p[1]->send(call(2, "SetChar01Material02", RpcTarget::AllBuffered, 0, 2001));
    p[1]->send(call(2, "SpawnMultiplayer", RpcTarget::AllBuffered));
    p[1]->send(call(2, "SetChar01Material03", RpcTarget::All, 0, 2001));  // not buffered
    // The three are both SetChar01Material calls and SpawnMultiplayer; LoadScene was p[0]'s own.
    // Waiting for them also shows that the relay has handled p[1]'s calls before the late client
    // joins.
    ASSERT_EQ(p[0]->collect<Rpc>(200ms).size(), 3u);

    auto late = client("late");
    std::size_t from = late->packets().size();
    late->send(JoinRoom{"r"});
    ASSERT_TRUE(late->waitFor<RoomJoined>());
    // RoomJoined alone does not show that the buffered play has all arrived, so the client goes on
    // reading for a while before the list is compared.
    late->pump(200ms);
    EXPECT_EQ(playSince(*late, from),
              (std::vector<std::string>{"LoadScene", "new Ene01", "SetChar01Material02",
                                        "SpawnMultiplayer"}));

    p[1].reset();  // the hider's connection drops
    // The relay must have noticed the drop before the next client joins, or that client could
    // still be given the object.
    ASSERT_TRUE(p[0]->waitFor<PlayerLeft>());
    auto later = client("later");
    from = later->packets().size();
    later->send(JoinRoom{"r"});
    ASSERT_TRUE(later->waitFor<RoomJoined>());
    later->pump(200ms);
    // Its calls to the room's own objects stay: they are not its object's.
    EXPECT_EQ(playSince(*later, from), (std::vector<std::string>{"LoadScene", "SpawnMultiplayer"}));
}

TEST_F(RelayTest, IdenticalBufferedCallsAreDeliveredEveryTimeButKeptOnce) {
    auto p = room(2);
    // A hider at 240 frames per second sends its end call every frame for two seconds.
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 480; ++frame) {
        p[1]->send(call(2, "MultiplayerGameEnd", RpcTarget::AllBuffered));
        p[1]->pump(0ms);
        // Each wake-up is reckoned from the start, so a late frame does not delay those after it:
        // 480 frames of 4167 microseconds take two seconds, or about 240 calls a second.
        std::this_thread::sleep_until(start + frame * std::chrono::microseconds(4167));
    }
    std::size_t delivered = 0;
    // Stops as soon as 480 calls are in, and gives up after 50 rounds of 100 ms, about five
    // seconds.
    for (int i = 0; i < 50 && delivered < 480; ++i) delivered += p[0]->collect<Rpc>(100ms).size();
    EXPECT_EQ(delivered, 480u);
    EXPECT_TRUE(p[1]->connected());

    auto late = client("late");
    std::size_t from = late->packets().size();
    late->send(JoinRoom{"r"});
    ASSERT_TRUE(late->waitFor<RoomJoined>());
    late->pump(200ms);
    EXPECT_EQ(playSince(*late, from), std::vector<std::string>{"MultiplayerGameEnd"});
}

TEST_F(RelayTest, StateOfAnOwnedObjectReachesTheOthers) {
    auto p = room(3);
    p[1]->send(Instantiate{2, 2001, "Ene01", {}, {}, 0});
    // Once the creation has reached another player the relay knows who owns 2001, and the states
    // that follow can be accepted.
    ASSERT_TRUE(p[0]->waitFor<Instantiate>());
    for (std::uint32_t t = 0; t < 10; ++t)
        p[1]->send(State{2001, t, {float(t), 0, 0}, {0, 0, 0, 1}, 2, 1}, false);
    auto states = p[2]->collect<State>(200ms);
    ASSERT_FALSE(states.empty());
    // Only the newest state is checked, not that all ten arrived: the last one sent has t = 9, in
    // both its time and its x.
    EXPECT_EQ(states.back().timeMs, 9u);
    EXPECT_EQ(states.back().position.x, 9.0f);
    EXPECT_TRUE(p[1]->collect<State>(0ms).empty());
}

}  // namespace
}  // namespace hs::server::test
