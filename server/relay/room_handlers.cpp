// Creating, joining and leaving rooms, and the master's room flags.
#include <cctype>

#include <fmt/format.h>
#include <sodium.h>

#include "server/relay/relay.hpp"
#include "server/relay/texts.hpp"

namespace hs::server::relay {

using namespace protocol;

void Relay::fail(Session& s, RoomRequest request, RoomFailure reason) {
    send(s, RoomFailed{request, reason});
}

bool Relay::checkRoomSettings(Session& s, const std::string& name, const RoomSettings& settings) {
    bool ok = printableText(name);
    for (const auto& [key, value] : settings.properties)
        ok = ok && printableText(key) && printableText(value);
    for (const std::string& key : settings.lobbyKeys) ok = ok && printableText(key);
    if (ok) return true;
    refuse(s, "room settings with control characters or invalid UTF-8");
    fail(s, RoomRequest::Create, RoomFailure::Invalid);
    return false;
}

// Returns true for a well-formed request in the wrong phase: the client gets a RoomFailed, but
// refuse() is not called. A player already in a room gets Invalid, one not yet in the lobby
// NotReady.
bool Relay::onCreateRoom(Session& s, std::span<const std::uint8_t> packet) {
    CreateRoom create;
    if (!decode(packet.data(), packet.size(), create)) return refuse(s, "a malformed CreateRoom");
    if (!checkRoomSettings(s, create.name, create.settings)) return false;
    if (!withinRate(s)) return false;
    if (s.phase == Session::Phase::InRoom)
        fail(s, RoomRequest::Create, RoomFailure::Invalid);
    else if (s.phase != Session::Phase::InLobby)
        fail(s, RoomRequest::Create, RoomFailure::NotReady);
    else
        place(s, Ask::Create, std::move(create.name), std::move(create.settings));
    return true;
}

bool Relay::onJoinRoom(Session& s, std::span<const std::uint8_t> packet) {
    JoinRoom request;
    if (!decode(packet.data(), packet.size(), request)) return refuse(s, "a malformed JoinRoom");
    if (!withinRate(s)) return false;
    if (s.phase != Session::Phase::InLobby)
        fail(s, RoomRequest::Join,
             s.phase == Session::Phase::InRoom ? RoomFailure::Invalid : RoomFailure::NotReady);
    else
        place(s, Ask::Join, std::move(request.name), {});
    return true;
}

bool Relay::onJoinOrCreateRoom(Session& s, std::span<const std::uint8_t> packet) {
    JoinOrCreateRoom request;
    if (!decode(packet.data(), packet.size(), request))
        return refuse(s, "a malformed JoinOrCreateRoom");
    if (!checkRoomSettings(s, request.name, request.settings)) return false;
    if (!withinRate(s)) return false;
    if (s.phase != Session::Phase::InLobby)
        fail(s, RoomRequest::Join,
             s.phase == Session::Phase::InRoom ? RoomFailure::Invalid : RoomFailure::NotReady);
    else
        place(s, Ask::JoinOrCreate, std::move(request.name), std::move(request.settings));
    return true;
}

// Joins an existing room, or says why not.
static std::optional<RoomFailure> joinRefusal(const Room* room) {
    // The order decides the answer: a room that is both closed and full reports Closed.
    if (!room) return RoomFailure::Missing;
    if (!room->settings().isOpen) return RoomFailure::Closed;
    if (room->full()) return RoomFailure::Full;
    return std::nullopt;
}

// Decides where a request is settled. With no directory, or when this lobby already holds the
// room, placeHere() answers at once; otherwise the directory is asked and placed() carries on when
// the answer arrives. An empty name gets a generated one, except for a plain join, which goes to
// placeHere() and ends as Missing.
void Relay::place(Session& s, Ask ask, std::string name, RoomSettings settings) {
    if (name.empty() && ask != Ask::Join) name = uniqueRoomName(*s.lobby);
    if (!directory_ || name.empty() || s.lobby->find(name))
        return placeHere(s, ask, name, std::move(settings));
    std::string version = s.lobby->version;
    // The answer may run after the session has gone, so it carries the peer id and serial, not a
    // reference to the session.
    auto answer = [this, peer = s.id, serial = s.serial, version, ask, name,
                   settings](std::optional<std::string> owner) mutable {
        placed(peer, serial, version, ask, name, std::move(settings), owner);
    };
    // A join must not claim, or asking for a room that exists nowhere would take its name.
    if (ask == Ask::Join)
        directory_->find(version, name, std::move(answer));
    else
        directory_->claim(version, name, std::move(answer));
}

void Relay::placed(PeerId peer, std::uint64_t serial, const std::string& version, Ask ask,
                   const std::string& name, RoomSettings settings,
                   const std::optional<std::string>& owner) {
    auto it = sessions_.find(peer);
    Session* s = it != sessions_.end() && it->second->serial == serial ? it->second.get() : nullptr;
    RoomRequest request = ask == Ask::Create ? RoomRequest::Create : RoomRequest::Join;
    if (s && s->phase != Session::Phase::InLobby) s = nullptr;  // it went elsewhere meanwhile
    if (s && !owner) {
        log_->warn("peer {}: room \"{}\" not placed, the room directory is unreachable", s->address,
                   name);
        fail(*s, request, RoomFailure::NotReady);
    } else if (s && *owner == directory_->self()) {
        placeHere(*s, ask, name, std::move(settings));
    } else if (s && owner->empty()) {
        fail(*s, RoomRequest::Join, RoomFailure::Missing);
    } else if (s && ask == Ask::Create) {
        fail(*s, RoomRequest::Create, RoomFailure::NameTaken);
    } else if (s) {
        log_->info("peer {}: room \"{}\" is on relay {}; sent on", s->address, name, *owner);
        send(*s, Redirect{*owner});
    }
    // A claim that made no room here gives its name back.
    auto lobby = lobbies_.find(version);
    bool made = lobby != lobbies_.end() && lobby->second.find(name);
    if (owner && *owner == directory_->self() && !made) directory_->release(version, name);
}

bool Relay::heldByAnotherVersion(const Session& s, const std::string& name) const {
    if (name.empty()) return false;
    for (const auto& [version, lobby] : lobbies_)
        if (&lobby != s.lobby && lobby.find(name)) return true;
    return false;
}

void Relay::placeHere(Session& s, Ask ask, const std::string& name, RoomSettings settings) {
    Room* room = name.empty() ? nullptr : s.lobby->find(name);
    bool full = roomCount_ >= limits_.maxRooms;
    // Friends on different versions who type the same id learn why they never meet.
    if (!room && heldByAnotherVersion(s, name))
        fail(s, ask == Ask::Create ? RoomRequest::Create : RoomRequest::Join,
             RoomFailure::VersionMismatch);
    else if (ask == Ask::Create && room)
        fail(s, RoomRequest::Create, RoomFailure::NameTaken);
    else if (ask != Ask::Join && !room && full)
        fail(s, RoomRequest::Create, RoomFailure::NotReady);
    else if (ask != Ask::Join && !room)
        createAndJoin(s, name, std::move(settings));
    else if (auto refusal = joinRefusal(room))
        fail(s, RoomRequest::Join, *refusal);
    else
        join(s, *room, false);
}

bool Relay::onLeaveRoom(Session& s, std::span<const std::uint8_t> packet) {
    LeaveRoom request;
    if (!decode(packet.data(), packet.size(), request)) return refuse(s, "a malformed LeaveRoom");
    if (!withinRate(s)) return false;
    // Leaving twice is a race with the server's own leave (nothing to refuse).
    if (s.room) leave(s, true);
    return true;
}

bool Relay::onRoomFlags(Session& s, std::span<const std::uint8_t> packet) {
    RoomFlags flags;
    if (!decode(packet.data(), packet.size(), flags)) return refuse(s, "a malformed RoomFlags");
    if (!s.room) return refuse(s, "RoomFlags outside a room");
    if (s.room->master() != s.actor) return refuse(s, "RoomFlags from a player not the master");
    if (!withinRate(s)) return false;
    bool wasVisible = s.room->settings().isVisible;
    bool wasOpen = s.room->settings().isOpen;
    s.room->setFlags(flags);
    if (wasOpen && !flags.isOpen && !s.room->retired()) {
        s.lobby->retire(*s.room);
        if (directory_) directory_->release(s.lobby->version, s.room->name());
    }
    if (wasVisible || flags.isVisible) s.lobby->listChanged = true;
    sendTo(s.room->peers(s.actor), encode(flags), Delivery::Reliable);
    return true;
}

// Draws names until one is free in this lobby. Other processes are not consulted here; with a
// directory, place() claims the result next.
std::string Relay::uniqueRoomName(const Lobby& lobby) {
    for (;;) {
        std::string name = fmt::format("room-{:016x}", random_());
        if (!lobby.find(name)) return name;
    }
}

void Relay::createAndJoin(Session& s, std::string name, RoomSettings settings) {
    Room& room = s.lobby->create(std::move(name), std::move(settings));
    // Balanced by the decrement in leave() when the room empties; placeHere() compares this count
    // with the limit.
    ++roomCount_;
    log_->info("peer {}: created room \"{}\"", s.address, room.name());
    join(s, room, true);
}

void Relay::join(Session& s, Room& room, bool created) {
    s.lobby->members.erase(s.id);
    s.phase = Session::Phase::InRoom;
    s.room = &room;
    s.actor = room.add(s);
    ++s.lobby->inRooms;
    s.lobby->statsChanged = true;
    if (room.settings().isVisible) s.lobby->listChanged = true;

    const RoomSettings& settings = room.settings();
    send(s, RoomJoined{room.name(), created, s.actor, room.master(), settings.maxPlayers,
                       settings.isOpen, settings.isVisible, settings.properties, room.players()});
    // The seat, for a new connection to take back; what follows it is kept for a replay.
    SeatState seat;
    do randombytes_buf(&seat.token, sizeof seat.token);
    while (seat.token == 0 || seats_.contains(seat.token));
    seat.heardAt = now_;
    send(s, Seat{seat.token});
    seats_[seat.token] = s.id;
    s.seat = std::move(seat);
    // The buffer in the order it was sent, before anything new from the others.
    for (const Room::Buffered& b : room.buffered()) {
        auto bytes =
            std::span(reinterpret_cast<const std::uint8_t*>(b.packet.data()), b.packet.size());
        forward(std::span<const PeerId>(&s.id, 1), bytes, Delivery::Reliable);
    }
    sendTo(room.peers(s.actor), encode(PlayerJoined{{s.actor, s.nickName}}), Delivery::Reliable);
}

void Relay::leave(Session& s, bool toLobby) {
    Room& room = *s.room;
    std::int32_t actor = s.actor;
    std::int32_t oldMaster = room.master();
    room.remove(actor);
    s.room = nullptr;
    s.actor = 0;
    s.away = false;
    if (s.seat) seats_.erase(s.seat->token);
    s.seat.reset();
    s.held = false;
    --s.lobby->inRooms;
    s.lobby->statsChanged = true;
    if (room.settings().isVisible) s.lobby->listChanged = true;
    if (room.empty()) {
        log_->info("room \"{}\" closed: its last player left", room.name());
        if (directory_ && !room.retired()) directory_->release(s.lobby->version, room.name());
        s.lobby->erase(room);
        --roomCount_;
    } else {
        if (room.master() != oldMaster)
            log_->info("room \"{}\": master passes to actor {}", room.name(), room.master());
        sendTo(room.peers(), encode(PlayerLeft{actor, room.master()}), Delivery::Reliable);
    }
    if (toLobby) {
        send(s, LeftRoom{});
        enterLobby(s);
    } else {
        s.phase = Session::Phase::Welcomed;
    }
}

}  // namespace hs::server::relay
