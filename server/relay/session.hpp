#pragma once
// One connected client as the relay sees it.
#include <cstdint>
#include <string>

#include "server/relay/rate_limiter.hpp"
#include "server/relay/transport.hpp"

namespace hs::server::relay {

class Room;
class Lobby;

struct Session {
    enum class Phase {
        AwaitingHello,  // connected; only Hello is accepted
        Welcomed,       // speaks our protocol and app; not in the lobby yet
        InLobby,        // receives the room list
        InRoom,
    };

    Session(PeerId peerId, std::string peerAddress, RateLimiter limiter)
        : id(peerId), address(std::move(peerAddress)), rate(limiter) {}

    PeerId id;
    std::uint64_t serial = 0;  // tells this session from a later one on the same peer slot
    std::string address;       // HOST:PORT, for log lines
    Phase phase = Phase::AwaitingHello;
    std::string nickName;
    std::string userId;
    Lobby* lobby = nullptr;  // from Welcomed on: the lobby of its game version
    bool lobbyStatistics = false;
    Room* room = nullptr;
    std::int32_t actor = 0;  // in a room
    RateLimiter rate;
    int strikes = 0;  // bad messages lately
    Clock::time_point lastStrike{};
    bool closing = false;  // closed by the relay: forgotten once its packet is handled
    bool away = false;     // in a room, and silent for a while: the others were told
};

}  // namespace hs::server::relay
