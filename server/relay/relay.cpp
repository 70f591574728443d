#include "server/relay/relay.hpp"

#include <fmt/format.h>

namespace hs::server::relay {

using protocol::MessageType;

Relay::Relay(Transport& transport, AllowList allowList, std::string appId, RelayLimits limits,
             std::shared_ptr<spdlog::logger> log, RoomDirectory* directory)
    : transport_(transport),
      directory_(directory),
      allowList_(std::move(allowList)),
      appId_(std::move(appId)),
      limits_(limits),
      log_(std::move(log)) {}

Relay::~Relay() = default;

void Relay::connected(PeerId peer, std::uint32_t connectData, std::string address,
                      Clock::time_point now) {
    auto session = std::make_unique<Session>(
        peer, std::move(address),
        RateLimiter(limits_.messagesPerSecond, limits_.messageBurst, now));
    session->serial = ++nextSerial_;
    if (connectData != protocol::kProtocolId) {
        log_->info("peer {}: refused, not our protocol (connect data {:#x})", session->address,
                   connectData);
        transport_.close(peer, protocol::CloseReason::Refused);
        return;
    }
    log_->debug("peer {}: connected", session->address);
    // A slot the transport reuses before reporting its old peer gone starts afresh.
    if (auto old = sessions_.find(peer); old != sessions_.end()) forget(*old->second);
    awaitingHello_.push_back({peer, session->serial, now});
    sessions_.emplace(peer, std::move(session));
}

void Relay::disconnected(PeerId peer, std::uint32_t closeData) {
    auto it = sessions_.find(peer);
    if (it == sessions_.end()) return;
    Session& s = *it->second;
    log_->debug("peer {}: disconnected", s.address);
    // A line lost in a running match: the player may come back for its seat.
    if (s.seat && s.room->retired() &&
        closeData != static_cast<std::uint32_t>(protocol::CloseReason::Goodbye))
        hold(s);
    else
        forget(s);
}

void Relay::forget(Session& s) {
    if (s.room) leave(s, false);
    Lobby* lobby = s.lobby;
    if (lobby) {
        lobby->members.erase(s.id);
        --lobby->connected;
        lobby->statsChanged = true;
    }
    sessions_.erase(s.id);
    // A game version nobody is connected with any more costs nothing: its lobby goes.
    if (lobby && lobby->connected == 0 && lobby->roomCount() == 0) lobbies_.erase(lobby->version);
}

void Relay::received(PeerId peer, std::span<const std::uint8_t> packet, Clock::time_point now) {
    auto it = sessions_.find(peer);
    if (it == sessions_.end()) return;  // closed; its last packets do not count
    Session& s = *it->second;
    now_ = now;
    ++counters_.received;

    // Connection state: a session speaks Hello first and only once, and only what clients send.
    std::optional<MessageType> type = protocol::peekType(packet.data(), packet.size());
    if (s.phase == Session::Phase::AwaitingHello && type != MessageType::Hello)
        refuse(s, "a message before Hello");
    else if (s.phase != Session::Phase::AwaitingHello && type == MessageType::Hello)
        refuse(s, "a second Hello");
    else if (packet.size() > limits_.maxMessageBytes)
        refuse(s, fmt::format("an oversized message ({} bytes)", packet.size()));
    else if (!type)
        refuse(s, "an unknown message type");
    else {
        // Counted for the seat before the handler acts: a replay after a lost line starts
        // after the last one the relay had.
        if (s.seat && type != MessageType::State) ++s.seat->received;
        switch (*type) {
            case MessageType::Hello:
                onHello(s, packet);
                break;
            case MessageType::JoinLobby:
                onJoinLobby(s, packet);
                break;
            case MessageType::CreateRoom:
                onCreateRoom(s, packet);
                break;
            case MessageType::JoinRoom:
                onJoinRoom(s, packet);
                break;
            case MessageType::JoinOrCreateRoom:
                onJoinOrCreateRoom(s, packet);
                break;
            case MessageType::LeaveRoom:
                onLeaveRoom(s, packet);
                break;
            case MessageType::RoomFlags:
                onRoomFlags(s, packet);
                break;
            case MessageType::Rpc:
                onRpc(s, packet);
                break;
            case MessageType::Instantiate:
                onInstantiate(s, packet);
                break;
            case MessageType::State:
                onState(s, packet);
                break;
            case MessageType::Rejoin:
                onRejoin(s, packet);
                break;
            default:
                refuse(s, "a message only the server sends");
                break;
        }
    }
    if (s.closing) forget(s);
    closeUnreached();
}

// Returns false every time, so a handler can return its result directly. With 16 strikes and a 10
// second memory, a peer with 15 strikes is closed by another bad packet 10 seconds later, but at
// 11 seconds it starts again at one. The spell is measured from the last strike, not the first.
bool Relay::refuse(Session& s, std::string_view why) {
    ++counters_.refused;
    log_->info("peer {}: dropped {}", s.address, why);
    // Strikes are forgiven after a quiet spell: a client's packets that cross its own leave
    // are not a pattern, a stream of bad ones is.
    if (now_ - s.lastStrike > limits_.strikeMemory) s.strikes = 0;
    s.lastStrike = now_;
    if (++s.strikes >= limits_.strikesBeforeDisconnect && !s.closing) {
        log_->info("peer {}: disconnected after {} bad messages", s.address, s.strikes);
        ++counters_.disconnected;
        close(s, protocol::CloseReason::Misbehaving);
    }
    return false;
}

// Going over the rate closes the peer at once, with no strikes. With 400 a second and a burst of
// 800, a full bucket lets 800 messages through together, then one every 2.5 ms.
bool Relay::withinRate(Session& s) {
    if (s.rate.take(now_)) return true;
    if (!s.closing) {
        log_->info("peer {}: disconnected, over {} messages a second", s.address,
                   limits_.messagesPerSecond);
        ++counters_.disconnected;
        close(s, protocol::CloseReason::Misbehaving);
    }
    return false;
}

void Relay::close(Session& s, protocol::CloseReason reason) {
    s.closing = true;
    transport_.close(s.id, reason);
}

void Relay::sendTo(std::span<const PeerId> peers, const std::vector<std::uint8_t>& packet,
                   Delivery delivery) {
    if (!packet.empty()) forward(peers, packet, delivery, false);
}

void Relay::forward(std::span<const PeerId> peers, std::span<const std::uint8_t> packet,
                    Delivery delivery, bool counted) {
    if (peers.empty()) return;
    if (counted) counters_.forwarded += peers.size();
    std::vector<PeerId> to(peers.begin(), peers.end());
    if (delivery == Delivery::Reliable)
        record(to, packet);
    else
        std::erase_if(to, [](PeerId id) { return id >= kFirstStandIn; });
    if (!to.empty()) noteUnreached(transport_.send(to, packet, delivery));
}

void Relay::noteUnreached(const std::vector<PeerId>& peers) {
    counters_.sendFailures += peers.size();
    unreached_.insert(unreached_.end(), peers.begin(), peers.end());
}

void Relay::closeUnreached() {
    std::vector<PeerId> peers = std::move(unreached_);
    unreached_.clear();
    for (PeerId id : peers) {
        auto it = sessions_.find(id);
        if (it == sessions_.end() || it->second->closing) continue;
        unreachedLog_.warn("peer {}: a packet could not be queued for it; disconnected",
                           it->second->address);
        close(*it->second, protocol::CloseReason::None);
        forget(*it->second);
    }
}

void Relay::tick(Clock::time_point now) {
    if (directory_) {
        now_ = now;
        directory_->deliver();
        if (directory_->syncDue(now)) shareLobbies();
    }
    if (now - lastPush_ >= limits_.lobbyPushInterval) pushLobbies(now);
    if (now - lastAwayCheck_ >= limits_.awayCheckInterval) {
        lastAwayCheck_ = now;
        now_ = now;
        markAway();
        giveUpHeldSeats(now);
    }
    closeSilent(now);
    closeUnreached();
}

void Relay::closeSilent(Clock::time_point now) {
    while (!awaitingHello_.empty() && now - awaitingHello_.front().since >= limits_.helloDeadline) {
        AwaitingHello due = awaitingHello_.front();
        awaitingHello_.pop_front();
        auto it = sessions_.find(due.peer);
        if (it == sessions_.end()) continue;
        Session& s = *it->second;
        if (s.serial != due.serial || s.closing || s.phase != Session::Phase::AwaitingHello)
            continue;
        ++counters_.helloTimeouts;
        silentLog_.warn("peer {}: no Hello within {} ms of connecting; disconnected", s.address,
                        limits_.helloDeadline.count());
        close(s, protocol::CloseReason::Misbehaving);
        forget(s);
    }
}

void Relay::pushLobbies(Clock::time_point now) {
    lastPush_ = now;
    for (auto& [version, lobby] : lobbies_) {
        if (lobby.members.empty()) {
            lobby.listChanged = lobby.statsChanged = false;
            continue;
        }
        std::vector<PeerId> all(lobby.members.begin(), lobby.members.end());
        bool listDue = lobby.listChanged && now >= lobby.nextListPush;
        if (listDue) {
            std::vector<std::uint8_t> list = protocol::encode(lobby.roomList());
            sendTo(all, list, Delivery::Reliable);
            lobby.nextListPush =
                now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                          static_cast<double>(list.size()) / limits_.lobbyListBytesPerSecond));
            lobby.listChanged = false;
        }
        if (lobby.statsChanged) {
            std::vector<PeerId> asked;
            for (PeerId id : all)
                if (sessions_.at(id)->lobbyStatistics) asked.push_back(id);
            sendTo(asked, protocol::encode(lobby.stats()), Delivery::Reliable);
        }
        // A list not yet due stays changed: it goes out once its time comes.
        lobby.statsChanged = false;
    }
}

void Relay::markAway() {
    for (auto& [id, session] : sessions_) {
        Session& s = *session;
        if (!s.room || s.closing || s.held) continue;
        const auto silence = transport_.silence(id);
        if (s.seat) s.seat->heardAt = now_ - silence;
        const bool away = silence >= limits_.awayAfter;
        if (away == s.away) continue;
        s.away = away;
        log_->info("room \"{}\": actor {} {}", s.room->name(), s.actor,
                   away ? "is silent, shown as reconnecting" : "is heard again");
        sendTo(s.room->peers(s.actor), encode(protocol::PlayerAway{s.actor, away}),
               Delivery::Reliable);
    }
}

// Shares are gathered up front because the directory may use them on another thread while the
// lobbies go on changing here.
void Relay::shareLobbies() {
    RoomDirectory::Shares shares;
    for (const auto& [version, lobby] : lobbies_) shares[version] = lobby.share();
    directory_->sync(std::move(shares), [this](RoomDirectory::Others others) {
        // A lobby with no entry in others gets an empty one, which clears the rooms of processes
        // that are gone. If the sync fails this does not run, and the lobbies keep what they last
        // had.
        for (auto& [version, lobby] : lobbies_) lobby.setOthers(std::move(others[version]));
    });
}

}  // namespace hs::server::relay
