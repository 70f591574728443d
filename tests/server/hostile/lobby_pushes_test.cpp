// A hostile room master toggling its room's flags as fast as its rate allows: what the relay
// sends each lobby member stays bounded, whatever the size of the list.
#include <gtest/gtest.h>

#include "tests/server/relay_fixture.hpp"

namespace hs::server::test {
namespace {

TEST(LobbyPushes, AMasterTogglingFlagsCannotMakeTheRelaySendUnboundedLists) {
    relay::RelaySettings settings;
    settings.port = 0;
    settings.limits.lobbyListBytesPerSecond = 16 * 1024;
    relay::RelayService relay(settings);
    ASSERT_TRUE(relay.start());
    RoomSettings room{4, true, true, {}, {}};
    for (int p = 0; p < 7; ++p) {
        std::string key = "Property" + std::to_string(p);
        room.properties[key] = std::string(kMaxPropertyValueBytes, 'v');
        room.lobbyKeys.push_back(key);
    }
    std::vector<std::unique_ptr<RawClient>> masters;
    for (int i = 0; i < 20; ++i) {
        masters.push_back(std::make_unique<RawClient>(relay.port()));
        ASSERT_TRUE(masters.back()->enterLobby("m" + std::to_string(i)));
        masters.back()->send(CreateRoom{"room-" + std::to_string(i), room});
        ASSERT_TRUE(masters.back()->waitFor<RoomJoined>());
    }
    RawClient watcher(relay.port());
    ASSERT_TRUE(watcher.enterLobby("watcher"));
    auto first = watcher.waitFor<RoomList>();
    ASSERT_TRUE(first);
    std::size_t listBytes = encode(*first).size();
    // One flag change every 5 ms for a second, each a change of the list.
    RawClient& hostile = *masters.front();
    std::size_t sent = 0;
    for (int i = 0; i < 200; ++i) {
        RoomFlags flags{i % 2 == 0, true};
        hostile.send(flags);
        sent += encode(flags).size();
        watcher.pump(std::chrono::milliseconds(5));
    }
    watcher.pump(std::chrono::milliseconds(200));
    std::size_t lists = 0;
    for (const auto& packet : watcher.packets()) {
        RoomList list;
        if (decode(packet.data(), packet.size(), list)) ++lists;
    }
    std::size_t received = (lists - 1) * listBytes;
    std::printf(
        "%zu bytes of flags in, %zu lists of %zu bytes out to one member: %.0f bytes out "
        "per byte in\n",
        sent, lists - 1, listBytes, double(received) / double(sent));
    // About 1.2 s at 16 KiB a second, and one list more for the rounding.
    EXPECT_LE(received, 16 * 1024 * 12 / 10 + 2 * listBytes);
    EXPECT_GE(lists, 2u) << "changes still reach the lobby";
    relay.stop();
}

}  // namespace
}  // namespace hs::server::test
