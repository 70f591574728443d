// A line that goes silent for eight seconds, between two real ENet hosts on loopback with the
// relay's peer settings: both ends keep the peer, keep resending at a bounded interval, and
// hear each other within a second of the line coming back. Incoming datagrams are dropped by
// the hosts' intercept hook while the line is "down".
#include <atomic>
#include <chrono>
#include <vector>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include "protocol/enet_channels.hpp"

namespace hs {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::atomic<bool> lineDown{false};
// Arrival times of the client's datagrams the server dropped while the line was down.
std::vector<Clock::time_point> droppedAtServer;
ENetHost* serverHost = nullptr;

int ENET_CALLBACK dropWhileDown(ENetHost* host, ENetEvent*) {
    if (!lineDown) return 0;
    if (host == serverHost) droppedAtServer.push_back(Clock::now());
    return 1;
}

struct Ends {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* atServer = nullptr;  // the client, as the server sees it
    ENetPeer* atClient = nullptr;
    int disconnects = 0;
    int received = 0;  // reliable packets the server got

    ~Ends() {
        if (client) enet_host_destroy(client);
        if (server) enet_host_destroy(server);
        serverHost = nullptr;
    }
    // Services both hosts for a while, as the relay and the game do.
    void pump(Clock::duration span) {
        for (auto end = Clock::now() + span; Clock::now() < end;) {
            for (ENetHost* host : {server, client}) {
                ENetEvent event;
                while (enet_host_service(host, &event, 1) > 0) {
                    if (event.type == ENET_EVENT_TYPE_CONNECT && host == server) {
                        atServer = event.peer;
                        protocol::keepThroughStalls(event.peer);
                    }
                    if (event.type == ENET_EVENT_TYPE_DISCONNECT) ++disconnects;
                    if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                        if (host == server) ++received;
                        enet_packet_destroy(event.packet);
                    }
                }
                protocol::boundResends(*host);
            }
        }
    }
    void send(ENetPeer* peer) {
        const char data[] = "hello";
        enet_peer_send(peer, protocol::kReliableChannel,
                       enet_packet_create(data, sizeof data, ENET_PACKET_FLAG_RELIABLE));
    }
};

TEST(EnetStall, EightSilentSecondsKeepThePeerAndItIsHeardWithinASecondOfTheLineComingBack) {
    ASSERT_TRUE(protocol::initialiseEnet());
    Ends ends;
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ends.server = serverHost = enet_host_create(&address, 4, protocol::kChannels, 0, 0);
    ends.client = enet_host_create(nullptr, 1, protocol::kChannels, 0, 0);
    ASSERT_TRUE(ends.server && ends.client);
    ends.server->intercept = ends.client->intercept = dropWhileDown;
    enet_socket_get_address(ends.server->socket, &address);
    ends.atClient = enet_host_connect(ends.client, &address, protocol::kChannels, 0);
    protocol::keepThroughStalls(ends.atClient);
    // Connected, and a few round trips measured (a loopback's are tiny, the worst case for
    // ENet's doubling resends).
    for (int i = 0; i < 5; ++i) {
        ends.pump(100ms);
        if (ends.atServer) ends.send(ends.atClient);
    }
    ASSERT_NE(ends.atServer, nullptr);
    ends.pump(300ms);
    const int before = ends.received;

    lineDown = true;
    ends.send(ends.atClient);
    const auto down = Clock::now();
    ends.pump(8s);
    lineDown = false;
    const auto up = Clock::now();
    while (ends.received == before && Clock::now() - up < 5s) ends.pump(10ms);
    const auto heard = Clock::now();
    ends.pump(500ms);

    EXPECT_EQ(ends.disconnects, 0);
    EXPECT_EQ(ends.received, before + 1);
    EXPECT_LT(heard - up, 1500ms) << "the packet sent into the silence came late";
    // Resends kept coming through the silence, never more than a bounded interval apart.
    ASSERT_FALSE(droppedAtServer.empty());
    auto last = down;
    Clock::duration widest{};
    for (auto at : droppedAtServer) {
        widest = std::max(widest, at - last);
        last = at;
    }
    widest = std::max(widest, up - last);
    EXPECT_LT(widest, 1500ms);
    EXPECT_EQ(ends.atClient->state, ENET_PEER_STATE_CONNECTED);
    EXPECT_EQ(ends.atServer->state, ENET_PEER_STATE_CONNECTED);
}

}  // namespace
}  // namespace hs
