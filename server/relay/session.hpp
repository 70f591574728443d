#pragma once
// One connected client as the relay sees it.
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/replay_log.hpp"

#include "server/relay/rate_limiter.hpp"
#include "server/relay/transport.hpp"

namespace hs::server::relay {

class Room;
class Lobby;

// A player's place in a room, which a new connection can take back (see Rejoin).
struct SeatState {
    std::uint64_t token = 0;
    protocol::ReplayLog sent;     // the reliable packets sent to the player since its Seat
    std::uint32_t received = 0;   // the player's packets had since it joined (not State)
    Clock::time_point heardAt{};  // when the player was last heard
};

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
    bool closing = false;           // closed by the relay: forgotten once its packet is handled
    bool away = false;              // in a room, and silent for a while: the others were told
    std::optional<SeatState> seat;  // in a room
    // Its line was lost mid-match: the seat waits for it until then, under a stand-in id that
    // no transport peer has.
    bool held = false;
    Clock::time_point heldUntil{};
};

}  // namespace hs::server::relay
