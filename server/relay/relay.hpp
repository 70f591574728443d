#pragma once
// The relay's rules, independent of the socket: sessions, lobbies, rooms and what each message
// may do. Every packet passes the same checks in a fixed order: connection state, size and
// decode (with the ranges of the wire), the relay's own ranges, permission, rate. A packet
// that fails is dropped with a log line naming the peer; a peer that keeps failing, or sends
// faster than its rate allows, is disconnected.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "server/core/throttled_log.hpp"
#include "server/relay/allow_list.hpp"
#include "server/relay/lobby.hpp"
#include "server/relay/room_directory.hpp"
#include "server/relay/session.hpp"
#include "server/relay/transport.hpp"

namespace hs::server::relay {

struct RelayLimits {
    std::size_t maxMessageBytes = protocol::kMaxClientMessageBytes;
    int strikesBeforeDisconnect = 16;
    std::chrono::seconds strikeMemory{10};
    // A hider sends one buffered call per frame at up to 240 frames per second besides its
    // state updates and the odd room request; the cap leaves room for that.
    double messagesPerSecond = 400;
    double messageBurst = 800;
    std::size_t maxBufferedPerRoom = 256;
    std::size_t maxObjectsPerActor = 8;
    std::size_t maxRooms = 20000;
    // The room list and lobby statistics are pushed at most this often, and a long list more
    // seldom still: at most this many bytes of lists a second to each lobby member, whatever
    // its rooms' masters do.
    std::chrono::milliseconds lobbyPushInterval{50};
    std::size_t lobbyListBytesPerSecond = 64 * 1024;
    // Game versions online at once (each has a lobby); a Hello of one more is refused as full.
    std::size_t maxGameVersions = 64;
    // A player of a room silent this long is shown to the others as away (reconnecting);
    // its line is looked at this often.
    std::chrono::milliseconds awayAfter{2000};
    std::chrono::milliseconds awayCheckInterval{250};
    // A player whose line is lost in a running match keeps its seat (and its character) this
    // long after it was last heard, to take it back over a new connection; then it has left.
    std::chrono::milliseconds seatHold{20000};
    // A connected peer that has not said Hello within this long is closed: a slot held by a
    // finished handshake and nothing more would otherwise stay taken.
    std::chrono::milliseconds helloDeadline{5000};
};

struct RelayCounters {
    std::uint64_t received = 0;
    std::uint64_t forwarded = 0;  // packets sent on to another client (per receiver)
    std::uint64_t refused = 0;
    std::uint64_t disconnected = 0;     // peers closed for misbehaving
    std::uint64_t sendFailures = 0;     // packets the transport could not queue for a peer
    std::uint64_t versionsRefused = 0;  // Hellos of a new game version past the cap
    std::uint64_t helloTimeouts = 0;    // peers closed for saying no Hello in time
};

class Relay {
public:
    // With a directory the relay is one process of a cluster: rooms it does not hold are
    // looked up there, and a client asking for one is sent on to the process holding it.
    Relay(Transport& transport, AllowList allowList, std::string appId, RelayLimits limits,
          std::shared_ptr<spdlog::logger> log, RoomDirectory* directory = nullptr);
    ~Relay();

    // `connectData` is ENet's connect data, which must be the protocol id.
    void connected(PeerId peer, std::uint32_t connectData, std::string address,
                   Clock::time_point now);
    void received(PeerId peer, std::span<const std::uint8_t> packet, Clock::time_point now);
    // `closeData` is the client's reason: Goodbye leaves for good, anything else is a lost
    // line.
    void disconnected(PeerId peer, std::uint32_t closeData = 0);
    // Pushes the room lists and statistics that changed since the last push; in a cluster,
    // also runs the directory's answers and shares this process's lobbies.
    void tick(Clock::time_point now);

    const RelayCounters& counters() const { return counters_; }
    std::size_t sessionCount() const { return sessions_.size(); }
    std::size_t roomCount() const { return roomCount_; }
    std::size_t lobbyCount() const { return lobbies_.size(); }

private:
    // Packet handlers, one file per group: connection_handlers.cpp, room_handlers.cpp,
    // play_handlers.cpp. Each returns false after refusing the packet.
    bool onHello(Session& s, std::span<const std::uint8_t> packet);
    bool onJoinLobby(Session& s, std::span<const std::uint8_t> packet);
    bool onCreateRoom(Session& s, std::span<const std::uint8_t> packet);
    bool onJoinRoom(Session& s, std::span<const std::uint8_t> packet);
    bool onJoinOrCreateRoom(Session& s, std::span<const std::uint8_t> packet);
    bool onLeaveRoom(Session& s, std::span<const std::uint8_t> packet);
    bool onRoomFlags(Session& s, std::span<const std::uint8_t> packet);
    bool onRpc(Session& s, std::span<const std::uint8_t> packet);
    bool onInstantiate(Session& s, std::span<const std::uint8_t> packet);
    bool onState(Session& s, std::span<const std::uint8_t> packet);
    bool onRejoin(Session& s, std::span<const std::uint8_t> packet);

    // Seats: held for a player whose line was lost mid-match, taken back, or given up.
    void hold(Session& s);
    void takeSeat(Session& s, Session& old, std::uint32_t had);
    void giveUpHeldSeats(Clock::time_point now);
    // Keeps the reliable packets sent to seated players for replay; drops the stand-in ids
    // of held seats from `peers` (the transport has no such peer).
    void record(std::vector<PeerId>& peers, std::span<const std::uint8_t> packet);

    // Room changes shared by the handlers.
    bool checkRoomSettings(Session& s, const std::string& name,
                           const protocol::RoomSettings& settings);
    enum class Ask { Create, Join, JoinOrCreate };
    // Places the session by its request: at once when this process holds the room or is
    // alone, else after asking the directory, which may send the client on elsewhere.
    void place(Session& s, Ask ask, std::string name, protocol::RoomSettings settings);
    void placeHere(Session& s, Ask ask, const std::string& name, protocol::RoomSettings settings);
    // A room of that name is open under another game version on this process.
    bool heldByAnotherVersion(const Session& s, const std::string& name) const;
    void placed(PeerId peer, std::uint64_t serial, const std::string& version, Ask ask,
                const std::string& name, protocol::RoomSettings settings,
                const std::optional<std::string>& owner);
    void shareLobbies();
    // Sends each lobby's members the room list and statistics that changed.
    void pushLobbies(Clock::time_point now);
    // Tells each room whose players went silent or are heard again.
    void markAway();
    void createAndJoin(Session& s, std::string name, protocol::RoomSettings settings);
    void join(Session& s, Room& room, bool created);
    // Takes the session out of its room; `toLobby` puts it back in its lobby.
    void leave(Session& s, bool toLobby);
    void enterLobby(Session& s);
    void fail(Session& s, protocol::RoomRequest request, protocol::RoomFailure reason);
    std::string uniqueRoomName(const Lobby& lobby);

    // Drops the packet with a log line; a strike against the peer, which may close it.
    bool refuse(Session& s, std::string_view why);
    // The last check before a handler acts: over its rate the peer is closed (false).
    bool withinRate(Session& s);
    // Closes the peer; its session is forgotten once the current packet is handled.
    void close(Session& s, protocol::CloseReason reason);
    void forget(Session& s);

    template <typename M>
    void send(const Session& s, const M& message) {
        sendTo(std::span<const PeerId>(&s.id, 1), protocol::encode(message), Delivery::Reliable);
    }
    void sendTo(std::span<const PeerId> peers, const std::vector<std::uint8_t>& packet,
                Delivery delivery);
    // Sends to the peers, keeping reliable packets for seated ones (see record); `counted`
    // counts it as forwarded.
    void forward(std::span<const PeerId> peers, std::span<const std::uint8_t> packet,
                 Delivery delivery, bool counted = true);
    // A peer that missed a packet has lost track of its lobby or room: it is closed (after the
    // packet or tick at hand, so that no handler's list of peers changes under it).
    void noteUnreached(const std::vector<PeerId>& peers);
    void closeUnreached();
    // Closes the peers that connected longer than the Hello deadline ago and said nothing.
    void closeSilent(Clock::time_point now);

    Transport& transport_;
    RoomDirectory* directory_;
    AllowList allowList_;
    std::string appId_;
    RelayLimits limits_;
    std::shared_ptr<spdlog::logger> log_;
    ThrottledLog unreachedLog_{log_};
    ThrottledLog versionsLog_{log_};
    ThrottledLog silentLog_{log_};
    // Sessions awaiting their Hello, oldest first (the deadline is the same for all).
    struct AwaitingHello {
        PeerId peer;
        std::uint64_t serial;
        Clock::time_point since;
    };
    std::deque<AwaitingHello> awaitingHello_;
    std::vector<PeerId> unreached_;
    std::unordered_map<PeerId, std::unique_ptr<Session>> sessions_;
    std::unordered_map<std::uint64_t, PeerId> seats_;  // seat token -> its session's id
    static constexpr PeerId kFirstStandIn = 0x80000000u;
    PeerId nextStandIn_ = kFirstStandIn;
    std::map<std::string, Lobby> lobbies_;  // by game version
    std::size_t roomCount_ = 0;
    std::uint64_t nextSerial_ = 0;
    Clock::time_point now_{};
    Clock::time_point lastPush_{};
    Clock::time_point lastAwayCheck_{};
    std::mt19937_64 random_{std::random_device{}()};
    RelayCounters counters_;
};

}  // namespace hs::server::relay
