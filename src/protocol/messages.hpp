#pragma once
// Every message of the relay, one struct each, and the one function per message that both
// writes and reads it. A packet is the message's type byte followed by its fields.
//
// Client to server: Hello (first, once), JoinLobby, CreateRoom, JoinRoom, JoinOrCreateRoom,
// LeaveRoom, RoomFlags (master only), Rpc, Instantiate, State, Rejoin (after Hello, in place
// of JoinLobby).
// Server to client: Welcome or Refused (answers Hello), LobbyJoined, RoomList, LobbyStats,
// RoomJoined, RoomFailed, LeftRoom, PlayerJoined, PlayerLeft, RoomFlags, Redirect (answers a
// room request: the room lives on another relay process of the cluster), PlayerAway, Seat
// (after RoomJoined), Rejoined (answers Rejoin), and the forwarded Rpc, Instantiate and State,
// byte for byte as their sender wrote them.
// New messages get new numbers at the end; a number in use never changes meaning.
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/protocol.hpp"
#include "protocol/stream.hpp"

namespace hs::protocol {

enum class MessageType : std::uint8_t {
    Hello = 1,
    Welcome = 2,
    Refused = 3,
    JoinLobby = 4,
    LobbyJoined = 5,
    RoomList = 6,
    LobbyStats = 7,
    CreateRoom = 8,
    JoinRoom = 9,
    JoinOrCreateRoom = 10,
    LeaveRoom = 11,
    RoomJoined = 12,
    RoomFailed = 13,
    LeftRoom = 14,
    PlayerJoined = 15,
    PlayerLeft = 16,
    RoomFlags = 17,
    Rpc = 18,
    Instantiate = 19,
    State = 20,
    Redirect = 21,
    PlayerAway = 22,
    Seat = 23,
    Rejoin = 24,
    Rejoined = 25,
};

// Ranges of the wire. A client packet over kMaxClientMessageBytes is dropped unread.
inline constexpr std::size_t kMaxClientMessageBytes = 1024;
inline constexpr std::size_t kMaxServerMessageBytes = 64 * 1024;
inline constexpr std::size_t kMaxAppIdBytes = 64;
inline constexpr std::size_t kMaxGameVersionBytes = 16;
inline constexpr std::size_t kMaxNickNameBytes = 32;
inline constexpr std::size_t kMaxUserIdBytes = 64;
inline constexpr std::size_t kMaxRoomNameBytes = 64;
inline constexpr std::size_t kMaxAddressBytes = 64;
inline constexpr std::size_t kMaxProperties = 16;
inline constexpr std::size_t kMaxPropertyKeyBytes = 32;
inline constexpr std::size_t kMaxPropertyValueBytes = 64;
inline constexpr std::size_t kMaxRoomsListed = 200;
inline constexpr std::uint8_t kMaxPlayersPerRoom = 16;
inline constexpr std::size_t kMaxMethodBytes = 32;
inline constexpr std::size_t kMaxRpcArgs = 8;
inline constexpr std::size_t kMaxRpcTextBytes = 256;
inline constexpr std::size_t kMaxTemplateBytes = 32;
inline constexpr std::size_t kMaxAnimatorBools = 32;
inline constexpr std::int32_t kMaxActor = 1'000'000;
// Scene objects have ids below 1000; a network-created object's id is owner * 1000 + n.
inline constexpr std::int32_t kViewIdsPerActor = 1000;
inline constexpr std::int32_t kMaxViewId = kMaxActor * kViewIdsPerActor + kViewIdsPerActor - 1;
inline constexpr float kMaxCoordinate = 1.0e5f;

// Why a connection was closed, in ENet's disconnect data: by the server, or Goodbye by a
// client that leaves for good (any other close of a client's is a lost line, whose seat in a
// running match is held for it).
enum class CloseReason : std::uint32_t {
    None = 0,
    ServerStopping = 1,
    Refused = 2,      // protocol, app id or game version (the Refused message says which)
    Misbehaving = 3,  // bad or too many messages
    Goodbye = 4,
};

struct Hello {
    static constexpr MessageType kType = MessageType::Hello;
    std::uint16_t protocolVersion = kProtocolVersion;
    std::string appId;
    std::string gameVersion;
    std::string nickName;
    std::string userId;
};

struct Welcome {
    static constexpr MessageType kType = MessageType::Welcome;
};

enum class RefusalReason : std::uint8_t { ProtocolVersion = 0, AppId = 1, Full = 2 };
struct Refused {
    static constexpr MessageType kType = MessageType::Refused;
    RefusalReason reason = RefusalReason::ProtocolVersion;
};

struct JoinLobby {
    static constexpr MessageType kType = MessageType::JoinLobby;
    bool lobbyStatistics = false;  // push LobbyStats on every change
};

struct LobbyJoined {
    static constexpr MessageType kType = MessageType::LobbyJoined;
};

struct RoomSummary {
    std::string name;
    std::uint8_t playerCount = 0;
    std::uint8_t maxPlayers = 0;
    bool isOpen = true;
    std::map<std::string, std::string> properties;  // those listed for the lobby
};
struct RoomList {
    static constexpr MessageType kType = MessageType::RoomList;
    std::vector<RoomSummary> rooms;  // visible rooms, oldest first
};

struct LobbyStats {
    static constexpr MessageType kType = MessageType::LobbyStats;
    std::uint32_t playersOutsideRooms = 0;
    std::uint32_t playersInRooms = 0;
    std::uint32_t rooms = 0;
};

struct RoomSettings {
    std::uint8_t maxPlayers = 0;  // 0: as many as the server allows
    bool isVisible = true;
    bool isOpen = true;
    std::map<std::string, std::string> properties;
    std::vector<std::string> lobbyKeys;  // properties listed for the lobby
};

struct CreateRoom {
    static constexpr MessageType kType = MessageType::CreateRoom;
    std::string name;  // empty: the server picks a unique one
    RoomSettings settings;
};

struct JoinRoom {
    static constexpr MessageType kType = MessageType::JoinRoom;
    std::string name;
};

struct JoinOrCreateRoom {
    static constexpr MessageType kType = MessageType::JoinOrCreateRoom;
    std::string name;
    RoomSettings settings;
};

struct LeaveRoom {
    static constexpr MessageType kType = MessageType::LeaveRoom;
};

struct Player {
    std::int32_t actor = 0;
    std::string nickName;
};
struct RoomJoined {
    static constexpr MessageType kType = MessageType::RoomJoined;
    std::string name;
    bool created = false;
    std::int32_t localActor = 0;
    std::int32_t masterActor = 0;
    std::uint8_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    std::map<std::string, std::string> properties;
    std::vector<Player> players;  // everyone in the room, this client included
};

enum class RoomRequest : std::uint8_t { Create = 0, Join = 1 };
enum class RoomFailure : std::uint8_t {
    Full = 0,
    Closed = 1,
    Missing = 2,
    NameTaken = 3,
    Invalid = 4,   // settings out of range, or a join while already in a room
    NotReady = 5,  // not in the lobby yet
    // The name is a room of another game version; nothing else of it is told.
    VersionMismatch = 6,
};
struct RoomFailed {
    static constexpr MessageType kType = MessageType::RoomFailed;
    RoomRequest request = RoomRequest::Join;
    RoomFailure reason = RoomFailure::Missing;
};

struct LeftRoom {
    static constexpr MessageType kType = MessageType::LeftRoom;
};

struct PlayerJoined {
    static constexpr MessageType kType = MessageType::PlayerJoined;
    Player player;
};

struct PlayerLeft {
    static constexpr MessageType kType = MessageType::PlayerLeft;
    std::int32_t actor = 0;
    std::int32_t masterActor = 0;  // after the leave
};

struct RoomFlags {
    static constexpr MessageType kType = MessageType::RoomFlags;
    bool isOpen = true;
    bool isVisible = true;
};

enum class RpcTarget : std::uint8_t { All = 0, AllBuffered = 1, Player = 2 };
using RpcArg = std::variant<std::int32_t, std::string>;
struct Rpc {
    static constexpr MessageType kType = MessageType::Rpc;
    std::int32_t sender = 0;  // the sender's own actor number
    std::int32_t viewId = 0;
    RpcTarget target = RpcTarget::All;
    std::int32_t targetActor = 0;  // for Player
    std::string method;
    std::vector<RpcArg> args;
};

struct Vec3f {
    float x = 0, y = 0, z = 0;
};
struct Quatf {
    float x = 0, y = 0, z = 0, w = 1;
};

struct Instantiate {
    static constexpr MessageType kType = MessageType::Instantiate;
    std::int32_t owner = 0;  // the sender's own actor number
    std::int32_t viewId = 0;
    std::string templateName;
    Vec3f position;
    Quatf rotation;
    std::uint8_t group = 0;
};

struct State {
    static constexpr MessageType kType = MessageType::State;
    std::int32_t viewId = 0;
    std::uint32_t timeMs = 0;  // the owner's clock, for interpolation
    Vec3f position;
    Quatf rotation;
    std::uint8_t animatorBoolCount = 0;
    std::uint32_t animatorBools = 0;  // bit i: the i-th bool parameter, in name order
};

// Ask the relay process at `address` (HOST:PORT) again: it holds the room asked for.
struct Redirect {
    static constexpr MessageType kType = MessageType::Redirect;
    std::string address;
};

// A player of the room has gone silent (its line is down) or is heard again: its seat and its
// character stay, standing still, while it is away.
struct PlayerAway {
    static constexpr MessageType kType = MessageType::PlayerAway;
    std::int32_t actor = 0;
    bool away = true;
};

// The seat a RoomJoined gave, for taking it back over a new connection after the old one
// was lost mid-match. Reliable packets each end sends after it are counted (see ReplayLog).
struct Seat {
    static constexpr MessageType kType = MessageType::Seat;
    std::uint64_t token = 0;
};

// Takes a seat back: the room, the actor and the token of its Seat, and how many of the
// relay's packets since the Seat this client had. Refused with RoomFailed (Join, Missing).
struct Rejoin {
    static constexpr MessageType kType = MessageType::Rejoin;
    std::string room;
    std::int32_t actor = 0;
    std::uint64_t token = 0;
    std::uint32_t had = 0;
};

// The seat is back; the relay had `had` of the client's packets since the seat began, and
// the packets the client missed follow.
struct Rejoined {
    static constexpr MessageType kType = MessageType::Rejoined;
    std::uint32_t had = 0;
};

// ---- serialise functions -------------------------------------------------------------------

template <typename S>
bool serialize(S& s, Hello& m) {
    return s.integer(m.protocolVersion, std::uint16_t(0), std::uint16_t(0xFFFF)) &&
           s.text(m.appId, kMaxAppIdBytes) && s.text(m.gameVersion, kMaxGameVersionBytes) &&
           s.text(m.nickName, kMaxNickNameBytes) && s.text(m.userId, kMaxUserIdBytes);
}

template <typename S>
bool serialize(S&, Welcome&) {
    return true;
}

template <typename S, typename E>
bool serializeEnum(S& s, E& value, E last) {
    using U = std::underlying_type_t<E>;
    U raw = static_cast<U>(value);
    if (!s.integer(raw, U(0), static_cast<U>(last))) return false;
    value = static_cast<E>(raw);
    return true;
}

template <typename S>
bool serialize(S& s, Refused& m) {
    return serializeEnum(s, m.reason, RefusalReason::Full);
}

template <typename S>
bool serialize(S& s, JoinLobby& m) {
    return s.boolean(m.lobbyStatistics);
}

template <typename S>
bool serialize(S&, LobbyJoined&) {
    return true;
}

template <typename S>
bool serializeProperties(S& s, std::map<std::string, std::string>& properties) {
    return serializeTextMap(s, properties, kMaxProperties, kMaxPropertyKeyBytes,
                            kMaxPropertyValueBytes);
}

template <typename S>
bool serialize(S& s, RoomSummary& m) {
    return s.text(m.name, kMaxRoomNameBytes) &&
           s.integer(m.playerCount, std::uint8_t(0), kMaxPlayersPerRoom) &&
           s.integer(m.maxPlayers, std::uint8_t(0), kMaxPlayersPerRoom) && s.boolean(m.isOpen) &&
           serializeProperties(s, m.properties);
}

template <typename S>
bool serialize(S& s, RoomList& m) {
    return serializeList(s, m.rooms, kMaxRoomsListed,
                         [](S& st, RoomSummary& r) { return serialize(st, r); });
}

template <typename S>
bool serialize(S& s, LobbyStats& m) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    return s.integer(m.playersOutsideRooms, 0u, kMax) && s.integer(m.playersInRooms, 0u, kMax) &&
           s.integer(m.rooms, 0u, kMax);
}

template <typename S>
bool serialize(S& s, RoomSettings& m) {
    return s.integer(m.maxPlayers, std::uint8_t(0), kMaxPlayersPerRoom) && s.boolean(m.isVisible) &&
           s.boolean(m.isOpen) && serializeProperties(s, m.properties) &&
           serializeList(s, m.lobbyKeys, kMaxProperties, [](S& st, std::string& key) {
               return st.text(key, kMaxPropertyKeyBytes);
           });
}

template <typename S>
bool serialize(S& s, CreateRoom& m) {
    return s.text(m.name, kMaxRoomNameBytes) && serialize(s, m.settings);
}

template <typename S>
bool serialize(S& s, JoinRoom& m) {
    return s.text(m.name, kMaxRoomNameBytes);
}

template <typename S>
bool serialize(S& s, JoinOrCreateRoom& m) {
    return s.text(m.name, kMaxRoomNameBytes) && serialize(s, m.settings);
}

template <typename S>
bool serialize(S&, LeaveRoom&) {
    return true;
}

template <typename S>
bool serializeActor(S& s, std::int32_t& actor) {
    return s.integer(actor, std::int32_t(1), kMaxActor);
}

template <typename S>
bool serialize(S& s, Player& m) {
    return serializeActor(s, m.actor) && s.text(m.nickName, kMaxNickNameBytes);
}

template <typename S>
bool serialize(S& s, RoomJoined& m) {
    return s.text(m.name, kMaxRoomNameBytes) && s.boolean(m.created) &&
           serializeActor(s, m.localActor) && serializeActor(s, m.masterActor) &&
           s.integer(m.maxPlayers, std::uint8_t(0), kMaxPlayersPerRoom) && s.boolean(m.isOpen) &&
           s.boolean(m.isVisible) && serializeProperties(s, m.properties) &&
           serializeList(s, m.players, kMaxPlayersPerRoom,
                         [](S& st, Player& p) { return serialize(st, p); });
}

template <typename S>
bool serialize(S& s, RoomFailed& m) {
    return serializeEnum(s, m.request, RoomRequest::Join) &&
           serializeEnum(s, m.reason, RoomFailure::VersionMismatch);
}

template <typename S>
bool serialize(S&, LeftRoom&) {
    return true;
}

template <typename S>
bool serialize(S& s, PlayerJoined& m) {
    return serialize(s, m.player);
}

template <typename S>
bool serialize(S& s, PlayerLeft& m) {
    return serializeActor(s, m.actor) && serializeActor(s, m.masterActor);
}

template <typename S>
bool serialize(S& s, RoomFlags& m) {
    return s.boolean(m.isOpen) && s.boolean(m.isVisible);
}

template <typename S>
bool serializeViewId(S& s, std::int32_t& viewId) {
    return s.integer(viewId, std::int32_t(1), kMaxViewId);
}

// An argument: a tag byte (0 integer, 1 text), then the value.
template <typename S>
bool serializeArg(S& s, RpcArg& arg) {
    std::uint8_t tag = static_cast<std::uint8_t>(arg.index());
    if (!s.integer(tag, std::uint8_t(0), std::uint8_t(1))) return false;
    if constexpr (S::kReading) {
        if (tag == 0)
            arg = std::int32_t(0);
        else
            arg = std::string();
    }
    if (auto* i = std::get_if<std::int32_t>(&arg))
        return s.integer(*i, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max());
    return s.text(std::get<std::string>(arg), kMaxRpcTextBytes);
}

template <typename S>
bool serialize(S& s, Rpc& m) {
    if (!serializeActor(s, m.sender) || !serializeViewId(s, m.viewId) ||
        !serializeEnum(s, m.target, RpcTarget::Player))
        return false;
    // Only a call to one player names its target.
    if (m.target == RpcTarget::Player) {
        if (!serializeActor(s, m.targetActor)) return false;
    } else if constexpr (S::kReading) {
        m.targetActor = 0;
    }
    return s.text(m.method, kMaxMethodBytes) && !m.method.empty() &&
           serializeList(s, m.args, kMaxRpcArgs,
                         [](S& st, RpcArg& a) { return serializeArg(st, a); });
}

template <typename S>
bool serialize(S& s, Vec3f& v) {
    return s.real(v.x, -kMaxCoordinate, kMaxCoordinate) &&
           s.real(v.y, -kMaxCoordinate, kMaxCoordinate) &&
           s.real(v.z, -kMaxCoordinate, kMaxCoordinate);
}

// Components of a unit quaternion, with room for rounding.
template <typename S>
bool serialize(S& s, Quatf& q) {
    constexpr float kLimit = 1.01f;
    return s.real(q.x, -kLimit, kLimit) && s.real(q.y, -kLimit, kLimit) &&
           s.real(q.z, -kLimit, kLimit) && s.real(q.w, -kLimit, kLimit);
}

template <typename S>
bool serialize(S& s, Instantiate& m) {
    return serializeActor(s, m.owner) && serializeViewId(s, m.viewId) &&
           s.text(m.templateName, kMaxTemplateBytes) && !m.templateName.empty() &&
           serialize(s, m.position) && serialize(s, m.rotation) &&
           s.integer(m.group, std::uint8_t(0), std::uint8_t(255));
}

template <typename S>
bool serialize(S& s, State& m) {
    return serializeViewId(s, m.viewId) && s.integer(m.timeMs, 0u, 0xFFFFFFFFu) &&
           serialize(s, m.position) && serialize(s, m.rotation) &&
           s.integer(m.animatorBoolCount, std::uint8_t(0), std::uint8_t(kMaxAnimatorBools)) &&
           s.integer(m.animatorBools, 0u, 0xFFFFFFFFu);
}

template <typename S>
bool serialize(S& s, Redirect& m) {
    return s.text(m.address, kMaxAddressBytes) && !m.address.empty();
}

template <typename S>
bool serialize(S& s, PlayerAway& m) {
    return serializeActor(s, m.actor) && s.boolean(m.away);
}

template <typename S>
bool serialize(S& s, Seat& m) {
    return s.integer(m.token, std::uint64_t(1), std::numeric_limits<std::uint64_t>::max());
}

template <typename S>
bool serialize(S& s, Rejoin& m) {
    return s.text(m.room, kMaxRoomNameBytes) && serializeActor(s, m.actor) &&
           s.integer(m.token, std::uint64_t(1), std::numeric_limits<std::uint64_t>::max()) &&
           s.integer(m.had, 0u, std::numeric_limits<std::uint32_t>::max());
}

template <typename S>
bool serialize(S& s, Rejoined& m) {
    return s.integer(m.had, 0u, std::numeric_limits<std::uint32_t>::max());
}

// ---- packets -------------------------------------------------------------------------------

// The packet of one message; empty when a field is outside its range (a sender's bug).
template <typename M>
std::vector<std::uint8_t> encode(M message) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(M::kType)};
    WriteStream s(bytes);
    if (!serialize(s, message)) bytes.clear();
    return bytes;
}

// The message type of a packet, or nothing for an empty packet or an unknown type.
std::optional<MessageType> peekType(const std::uint8_t* data, std::size_t size);

// Reads a packet of type M: false when it is not one, is cut short, holds a value outside its
// range or has bytes left over.
template <typename M>
bool decode(const std::uint8_t* data, std::size_t size, M& message) {
    if (size == 0 || data[0] != static_cast<std::uint8_t>(M::kType)) return false;
    ReadStream s(data + 1, size - 1);
    return serialize(s, message) && s.remaining() == 0;
}

}  // namespace hs::protocol
