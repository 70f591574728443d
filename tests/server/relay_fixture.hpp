/*
 * Gives every test a real relay to talk to over the network and players already connected to it.
 * SetUp starts the relay before a test body runs, because clients need its port to connect.
 * client() returns one that is in the lobby, and room() builds on it, seating players one at a
 * time so that p[i] is actor i + 1, a numbering the tests rely on when they fill in senders and
 * view ids. GoogleTest makes a new fixture object for each test, so rooms and actor numbers never
 * carry over.
 */
#pragma once
// A relay on a free loopback port in this process, and clients that enter its lobby and rooms.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/relay/relay_service.hpp"
#include "tests/server/raw_client.hpp"

namespace hs::server::test {

using namespace protocol;

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(relay_.start()); }

    std::unique_ptr<RawClient> client(std::string nick, std::string version = "2.7") {
        auto c = std::make_unique<RawClient>(relay_.port());
        EXPECT_TRUE(c->enterLobby(nick, version)) << nick;
        return c;
    }

    static RoomSettings settings(std::uint8_t maxPlayers, bool visible = false) {
        return RoomSettings{maxPlayers, visible, true, {{"EnvNumber", "1"}}, {"EnvNumber"}};
    }

    // A room "r" of `n` players; the first created it and is master.
    std::vector<std::unique_ptr<RawClient>> room(int n, std::uint8_t maxPlayers = 4) {
        std::vector<std::unique_ptr<RawClient>> players;
        for (int i = 0; i < n; ++i) {
            players.push_back(client("p" + std::to_string(i + 1)));
            if (i == 0)
                players[0]->send(CreateRoom{"r", settings(maxPlayers)});
            else
                players[i]->send(JoinRoom{"r"});
            EXPECT_TRUE(players[i]->waitFor<RoomJoined>()) << i;
            // Everyone already seated must see the newcomer before the next one connects, so
            // room() returns with all players knowing of each other.
            for (int j = 0; j < i; ++j) EXPECT_TRUE(players[j]->waitFor<PlayerJoined>());
        }
        return players;
    }

    static Rpc call(std::int32_t sender, std::string method, RpcTarget target = RpcTarget::All,
                    std::int32_t targetActor = 0, std::int32_t viewId = 1) {
        return Rpc{sender, viewId, target, targetActor, std::move(method), {}};
    }

    static relay::RelaySettings freePort() {
        relay::RelaySettings s;
        // Port 0 lets the system pick a free port; clients learn the real one from relay_.port().
        s.port = 0;
        return s;
    }
    relay::RelayService relay_{freePort()};
};

}  // namespace hs::server::test
