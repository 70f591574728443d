// Hostile relay clients: floods of hand-made CONNECTs that never finish their handshake, from
// one address and from many, and a lobby whose room list is at its cap with long listed
// properties. Real clients still get in and get the whole list.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "enet_datagrams.hpp"
#include "server/http/metrics.hpp"
#include "server/relay/relay_service.hpp"
#include "support/metric_value.hpp"
#include "tests/server/raw_client.hpp"

namespace hs::server::test {
namespace {

using namespace protocol;
using SteadyClock = std::chrono::steady_clock;

double metric(const std::string& series) {
    return hs::test::metricValue(serverMetrics().render(), series);
}

class RelayUnderAttack : public ::testing::Test {
protected:
    void start() {
        settings.port = 0;
        relay = std::make_unique<relay::RelayService>(settings);
        ASSERT_TRUE(relay->start());
    }
    void TearDown() override {
        if (relay) relay->stop();
    }

    relay::RelaySettings settings;
    std::unique_ptr<relay::RelayService> relay;
};

TEST_F(RelayUnderAttack, OneAddressHoldsOnlyItsShareOfPeerSlotsAndGetsLittleBack) {
    settings.maxPeers = 300;
    settings.gate.handshakeHold = std::chrono::milliseconds(1000);
    start();
    UdpFlooder flood("127.0.0.1");
    flood.connects(relay->port(), 400);
    flood.drain(std::chrono::milliseconds(200));
    // Another address gets in while the flood's handshakes are held.
    RawClient other(relay->port(), kProtocolId, "127.0.0.2");
    EXPECT_TRUE(other.enterLobby("other"));
    // Each accepted CONNECT got about its own size back, once; the rest got nothing.
    flood.drain(std::chrono::milliseconds(1200));
    std::size_t perConnect = UdpFlooder::connect(1).size();
    EXPECT_LE(flood.received(), settings.gate.maxPeersPerAddress * perConnect * 5 / 4)
        << "sent " << flood.sent();
    EXPECT_EQ(metric("relay_handshakes_dropped_total"), 32);
    EXPECT_GE(metric("relay_connects_refused_total{reason=\"per_address\"}"), 300);
    // Once the hold is over, the flooding address itself may connect again.
    RawClient same(relay->port(), kProtocolId, "127.0.0.1");
    EXPECT_TRUE(same.enterLobby("same"));
}

TEST_F(RelayUnderAttack, AFloodFromManyAddressesLocksRealClientsOutOnlyBriefly) {
    settings.maxPeers = 128;
    settings.gate.handshakeHold = std::chrono::milliseconds(1000);
    start();
    std::vector<std::unique_ptr<UdpFlooder>> floods;
    for (int a = 1; a <= 8; ++a) {
        floods.push_back(std::make_unique<UdpFlooder>("127.0.1." + std::to_string(a)));
        floods.back()->connects(relay->port(), 32, static_cast<enet_uint32>(a) * 1000);
    }
    auto began = SteadyClock::now();
    RawClient real(relay->port(), kProtocolId, "127.0.0.9");
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - began);
    ASSERT_TRUE(real.connected()) << "locked out for " << waited.count() << " ms";
    EXPECT_TRUE(real.enterLobby("real"));
    std::printf("a real client got in after %lld ms of a flood that filled every slot\n",
                static_cast<long long>(waited.count()));
    EXPECT_GE(metric("relay_handshakes_dropped_total"), 128);
}

TEST_F(RelayUnderAttack, ConnectionsThatNeverSayHelloAreClosedAndTheirSlotsFreed) {
    settings.maxPeers = 20;
    settings.limits.helloDeadline = std::chrono::milliseconds(600);
    start();
    // Every slot taken by a finished handshake and then silence, from several addresses.
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < settings.maxPeers; ++i)
        silent.push_back(std::make_unique<RawClient>(relay->port(), kProtocolId,
                                                     "127.0.4." + std::to_string(i / 10 + 1)));
    for (auto& c : silent) ASSERT_TRUE(c->connected());
    // Their last handshake acknowledgements leave as they are serviced.
    auto until = SteadyClock::now() + 5s;
    while (metric("relay_peers") < settings.maxPeers && SteadyClock::now() < until)
        for (auto& c : silent) c->pump(1ms);
    ASSERT_EQ(metric("relay_peers"), settings.maxPeers);
    // One that speaks in time stays past the deadline.
    silent.front()->send(Hello{kProtocolVersion, "hideandseek", "2.7", "talker", "id-talker"});
    ASSERT_TRUE(silent.front()->waitFor<Welcome>());
    for (std::size_t i = 1; i < silent.size(); ++i) {
        ASSERT_TRUE(silent[i]->waitClosed(3s)) << i;
        EXPECT_EQ(silent[i]->closeData(), static_cast<std::uint32_t>(CloseReason::Misbehaving));
    }
    EXPECT_TRUE(silent.front()->connected());
    RawClient real(relay->port(), kProtocolId, "127.0.4.9");
    EXPECT_TRUE(real.enterLobby("real"));
    EXPECT_EQ(metric("relay_hello_timeouts_total"), settings.maxPeers - 1);
    EXPECT_TRUE(silent.front()->connected());
}

TEST_F(RelayUnderAttack, TheWholeRoomListReachesTheLobbyWhateverItsSize) {
    start();
    // Long listed properties, as much as a CreateRoom may carry.
    RoomSettings room{4, true, true, {}, {}};
    for (int p = 0; p < 7; ++p) {
        std::string key = "Property" + std::to_string(p) + std::string(11, 'k');
        room.properties[key] = std::string(kMaxPropertyValueBytes, 'v');
        room.lobbyKeys.push_back(key);
    }
    std::vector<std::unique_ptr<RawClient>> masters;
    for (std::size_t i = 0; i < kMaxRoomsListed; ++i) {
        std::string from = "127.0.2." + std::to_string(i / 20 + 1);
        masters.push_back(std::make_unique<RawClient>(relay->port(), kProtocolId, from));
        ASSERT_TRUE(masters.back()->enterLobby("m" + std::to_string(i)));
        std::string name = "room-" + std::to_string(i) + std::string(40, 'n');
        ASSERT_LE(encode(CreateRoom{name, room}).size(), kMaxClientMessageBytes);
        masters.back()->send(CreateRoom{name, room});
        ASSERT_TRUE(masters.back()->waitFor<RoomJoined>()) << i;
    }
    RawClient watcher(relay->port(), kProtocolId, "127.0.3.1");
    ASSERT_TRUE(watcher.enterLobby("watcher"));
    auto list = watcher.waitFor<RoomList>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rooms.size(), kMaxRoomsListed);
    std::printf("a room list of %zu rooms is %zu bytes\n", list->rooms.size(),
                encode(*list).size());
    // A change reaches the lobby too (after any push of the last creation still on its way).
    masters.front()->send(LeaveRoom{});
    std::optional<RoomList> changed;
    do changed = watcher.waitFor<RoomList>();
    while (changed && changed->rooms.size() == kMaxRoomsListed);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->rooms.size(), kMaxRoomsListed - 1);
    EXPECT_EQ(metric("relay_send_failures_total"), 0);
}

}  // namespace
}  // namespace hs::server::test
