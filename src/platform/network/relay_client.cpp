#include "platform/network/relay_client.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <enet/time.h>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "protocol/enet_channels.hpp"

namespace hs {

namespace P = protocol;

namespace {

// More than this many redirects for one request means the processes disagree: give up on it.
constexpr int kMaxRedirects = 3;

DisconnectCause causeOf(std::uint32_t closeData, bool attempt) {
    switch (static_cast<P::CloseReason>(closeData)) {
        case P::CloseReason::ServerStopping:
            return DisconnectCause::ServerClosed;
        case P::CloseReason::Refused:
            return DisconnectCause::VersionRejected;
        case P::CloseReason::Misbehaving:
            return DisconnectCause::DisconnectedByServer;
        case P::CloseReason::None:
        case P::CloseReason::Goodbye:  // only clients say it
            break;
    }
    return attempt ? DisconnectCause::ConnectFailed : DisconnectCause::ConnectionLost;
}

RoomError errorOf(P::RoomFailure failure) {
    switch (failure) {
        case P::RoomFailure::Full:
            return RoomError::Full;
        case P::RoomFailure::Closed:
            return RoomError::Closed;
        case P::RoomFailure::Missing:
            return RoomError::Missing;
        case P::RoomFailure::NameTaken:
            return RoomError::NameTaken;
        case P::RoomFailure::Invalid:
            return RoomError::Invalid;
        case P::RoomFailure::NotReady:
            return RoomError::NotReady;
        case P::RoomFailure::VersionMismatch:
            return RoomError::VersionMismatch;
    }
    return RoomError::Invalid;
}

P::RpcTarget wireTarget(RpcTarget target) {
    switch (target) {
        case RpcTarget::All:
            return P::RpcTarget::All;
        case RpcTarget::AllBuffered:
            return P::RpcTarget::AllBuffered;
        case RpcTarget::Player:
            return P::RpcTarget::Player;
    }
    return P::RpcTarget::All;
}

P::RoomSettings wireSettings(const RoomOptions& options) {
    P::RoomSettings s;
    // The wire field is one byte. Without the clamp 256 would wrap to 0, which means no limit;
    // clamped, it becomes 255. Negative values become 0.
    s.maxPlayers = static_cast<std::uint8_t>(std::clamp(options.maxPlayers, 0, 255));
    s.isVisible = options.isVisible;
    s.isOpen = options.isOpen;
    s.properties = options.customProperties;
    s.lobbyKeys = options.propertiesListedInLobby;
    return s;
}

}  // namespace

// sync_ is built from settings_, not from the moved-from parameter, so settings_ has to be
// declared before sync_ in the class. A caller may supply its own clock; otherwise time is counted
// in seconds from construction on a clock that never jumps back.
RelayClient::RelayClient(Settings settings)
    : settings_(std::move(settings)), sync_(settings_.sync) {
    if (!settings_.clock) {
        auto start = std::chrono::steady_clock::now();
        settings_.clock = [start] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    }
    // A null address makes this a client-only host, with room for a single peer. A redirect
    // therefore has to free the old peer before it can connect to the next process. If no host
    // opens, connect attempts still start and then fail at their deadline.
    if (P::initialiseEnet()) host_ = enet_host_create(nullptr, 1, P::kChannels, 0, 0);
    if (!host_) log::error("Relay client: cannot open a UDP socket");
}

RelayClient::~RelayClient() {
    if (peer_ && host_ && peer_->state != ENET_PEER_STATE_CONNECTED) {
        // Never got in (the relay is down or still answering): nobody waits for a goodbye.
        enet_peer_disconnect_now(peer_, 0);
    } else if (peer_ && host_) {
        // A goodbye the relay hears, so the others see this player leave at once.
        enet_peer_disconnect(peer_, static_cast<enet_uint32>(P::CloseReason::Goodbye));
        ENetEvent event;
        auto until = now() + 0.2;
        while (now() < until && enet_host_service(host_, &event, 10) >= 0)
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                break;
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
    }
    if (host_) enet_host_destroy(host_);
}

bool RelayClient::connectUsingSettings(std::string_view gameVersion) {
    if (phase_ != Phase::Disconnected) return false;
    gameVersion_ = gameVersion;
    phase_ = Phase::Connecting;
    deadline_ = now() + settings_.connectTimeoutSeconds;
    ENetAddress address{};
    // A bad address fails at the deadline too, so retries keep the connect attempt's pace.
    if (host_ && enet_address_set_host(&address, settings_.host.c_str()) == 0 &&
        settings_.port > 0 && settings_.port < 65536) {
        address.port = static_cast<enet_uint16>(settings_.port);
        address_ = address;
        peer_ = connectPeer();
    }
    return true;
}

ENetPeer* RelayClient::connectPeer() {
    ENetPeer* peer = enet_host_connect(host_, &address_, P::kChannels, P::kProtocolId);
    if (settings_.peerTimeoutMs > 0)
        P::keepThroughStalls(peer, settings_.peerTimeoutMs, settings_.peerTimeoutMs);
    else
        P::keepThroughStalls(peer);
    return peer;
}

void RelayClient::disconnect() {
    if (phase_ == Phase::Disconnected) return;
    if (peer_) {
        enet_peer_disconnect_now(peer_, static_cast<enet_uint32>(P::CloseReason::Goodbye));
        enet_host_flush(host_);
    }
    closed(DisconnectCause::ClientDisconnect, false);
}

void RelayClient::closed(DisconnectCause cause, bool failedAttempt) {
    if (!failedAttempt && cause != DisconnectCause::ClientDisconnect)
        log::info("Relay connection closed: " + std::string(causeName(cause)));
    phase_ = Phase::Disconnected;
    peer_ = nullptr;
    inLobby_ = false;
    leaving_ = false;
    room_.reset();
    seatToken_.reset();
    sent_ = P::ReplayLog{};
    redirect_.reset();
    request_.clear();
    incoming_.clear();
    sync_.clear();
    gate_->waiting = false;
    if (failedAttempt) later([cause](MultiplayerListener& l) { l.onFailedToConnect(cause); });
    later([cause](MultiplayerListener& l) { l.onDisconnected(cause); });
}

// For events raised inside a call from game code, or while state is being torn down: the listener
// runs later from service(), never in the middle of the caller's work.
void RelayClient::later(std::function<void(MultiplayerListener&)> event) {
    events_.push_back(std::move(event));
}

void RelayClient::flushEvents() {
    // Listeners may raise further events (a reconnect, a room request); those follow in order.
    while (!events_.empty()) {
        // Moved out and popped before the call, because the listener may append to the queue while
        // its event runs.
        auto event = std::move(events_.front());
        events_.pop_front();
        notify(event);
    }
}

void RelayClient::service() {
    flushEvents();
    readSocket();
    if (host_) P::boundResends(*host_);
    if (phase_ == Phase::Connected && peer_ && peer_->state == ENET_PEER_STATE_CONNECTED)
        heardAt_ = now() - ENET_TIME_DIFFERENCE(host_->serviceTime, peer_->lastReceiveTime) / 1e3;
    if (phase_ == Phase::Rejoining) serviceRejoin();
    if (redirect_ && now() >= redirect_->deadline) {
        log::error("Relay process of the room did not answer");
        if (peer_) enet_peer_reset(peer_);
        closed(DisconnectCause::ConnectionLost, false);
    }
    if (connecting() && now() >= deadline_) {
        DisconnectCause cause =
            peer_ ? DisconnectCause::ConnectFailed : DisconnectCause::InvalidAddress;
        if (peer_) enet_peer_reset(peer_);
        closed(cause, true);
    }
    flushEvents();
    while (!incoming_.empty() && !holding()) {
        auto packet = std::move(incoming_.front());
        incoming_.pop_front();
        handle(packet);
        flushEvents();
    }
    if (room_ && connected()) {
        for (const P::State& state : sync_.due(now())) sendPacket(P::encode(state), false);
        sync_.apply(now());
    }
    if (host_) enet_host_flush(host_);
}

void RelayClient::readSocket() {
    if (!host_) return;
    ENetEvent event;
    while (host_ && enet_host_service(host_, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                if (!redirect_ && phase_ != Phase::Rejoining) phase_ = Phase::Handshake;
                sendPacket(P::encode(P::Hello{P::kProtocolVersion, settings_.appId, gameVersion_,
                                              nickName_, userId_}),
                           true, false);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                incoming_.emplace_back(event.packet->data,
                                       event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
                if (event.channelID == P::kReliableChannel) arrived(incoming_.back());
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (event.peer != peer_)
                    break;
                else if (phase_ == Phase::Rejoining)
                    attemptUntil_ = 0;  // this attempt failed: the next one starts
                else if (lostMidMatch(event.data))
                    startRejoin();
                else
                    closed(causeOf(event.data, connecting()), connecting());
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
}

void RelayClient::arrived(const std::vector<std::uint8_t>& packet) {
    auto type = P::peekType(packet.data(), packet.size());
    P::Seat seat;
    if (type == P::MessageType::RoomJoined) {
        seatToken_.reset();
    } else if (type == P::MessageType::Seat && P::decode(packet.data(), packet.size(), seat)) {
        seatToken_ = seat.token;
        had_ = 0;
    } else if (seatToken_ && type != P::MessageType::Rejoined && !answersRejoin(type)) {
        ++had_;
    }
}

// What a new connection hears before its seat is back belongs to that connection, not to
// the seat.
bool RelayClient::answersRejoin(std::optional<P::MessageType> type) const {
    return phase_ == Phase::Rejoining &&
           (type == P::MessageType::Welcome || type == P::MessageType::Refused ||
            type == P::MessageType::RoomFailed);
}

// A match is running once its room is closed; only there does the relay hold a seat.
bool RelayClient::lostMidMatch(std::uint32_t closeData) const {
    return phase_ == Phase::Connected && room_ && !room_->isOpen && !leaving_ && seatToken_ &&
           static_cast<P::CloseReason>(closeData) == P::CloseReason::None;
}

void RelayClient::startRejoin() {
    log::info("Relay connection lost mid-match; taking the seat back");
    phase_ = Phase::Rejoining;
    rejoinUntil_ = heardAt_ + settings_.rejoinSeconds;
    attemptUntil_ = 0;
    int self = room_->localActor;
    later([self](MultiplayerListener& l) { l.onPlayerAway(self, true); });
}

void RelayClient::serviceRejoin() {
    if (now() >= rejoinUntil_) {
        log::error("The seat could not be taken back in time");
        if (peer_) enet_peer_reset(peer_);
        return closed(DisconnectCause::ConnectionLost, false);
    }
    if (now() < attemptUntil_) return;
    if (peer_) enet_peer_reset(peer_);
    peer_ = connectPeer();
    attemptUntil_ = now() + settings_.connectTimeoutSeconds;
}

void RelayClient::onRejoined(const P::Rejoined& rejoined) {
    auto missed = sent_.since(rejoined.had);
    if (!missed) {
        log::error("The relay had more of this client than it sent; the seat is given up");
        if (peer_) enet_peer_reset(peer_);
        return closed(DisconnectCause::ConnectionLost, false);
    }
    phase_ = Phase::Connected;
    log::info("Relay connection taken back, " + std::to_string(missed->size()) +
              " packets sent again");
    for (const P::ReplayLog::Packet& p : *missed) sendPacket(*p, true, false);
    int self = room_->localActor;
    notify([self](MultiplayerListener& l) { l.onPlayerAway(self, false); });
}

// Tells whether messages must wait, and opens the gate itself once the scene is ready; it can be
// const because the flag lives behind gate_. The index alone is not enough: when scene 3 is
// reloaded while active, it matches before the new copy exists, so built must be set too.
bool RelayClient::holding() const {
    if (!gate_->waiting) return false;
    if (gate_->built && Engine::current().activeScene().buildIndex() == gate_->buildIndex) {
        gate_->waiting = false;
        return false;
    }
    return true;
}

// The hook is added once and serves later loads as well, which is why the gate is overwritten in
// place rather than replaced. The hook holds only a weak reference, so it does nothing after this
// client is gone. The gate is set before the engine is asked to load, so a scene built during that
// very call is not missed.
void RelayClient::loadScene(int buildIndex) {
    if (!gateHooked_) {
        gateHooked_ = true;
        std::weak_ptr<SceneGate> gate = gate_;
        Engine::current().addSceneBuiltHook([gate](Scene& scene) {
            if (auto g = gate.lock(); g && g->waiting && scene.buildIndex() == g->buildIndex)
                g->built = true;
        });
    }
    *gate_ = SceneGate{buildIndex, true, false};
    // A scene that cannot load must not hold the room's messages for ever.
    if (!Engine::current().loadScene(buildIndex)) gate_->waiting = false;
}

void RelayClient::handle(const std::vector<std::uint8_t>& packet) {
    auto type = P::peekType(packet.data(), packet.size());
    auto bad = [&] { log::error("Relay sent a malformed message; dropped"); };
    if (!type) return bad();
    if (redirect_ && (type == P::MessageType::Welcome || type == P::MessageType::LobbyJoined))
        return onRedirectStep(*type);
    switch (*type) {
        case P::MessageType::Redirect: {
            P::Redirect redirect;
            if (!P::decode(packet.data(), packet.size(), redirect)) return bad();
            if (request_.empty() || room_ || redirect_) return;  // nothing asked: stale
            if (++hops_ > kMaxRedirects) {
                log::error("Relay processes keep sending the room request on; given up");
                request_.clear();
                notify([](MultiplayerListener& l) { l.onJoinRoomFailed(RoomError::NotReady); });
                return;
            }
            follow(redirect.address);
            return;
        }
        case P::MessageType::Welcome:
            if (phase_ == Phase::Rejoining) {
                sendPacket(P::encode(P::Rejoin{room_->name, room_->localActor, *seatToken_, had_}),
                           true, false);
                return;
            }
            if (phase_ != Phase::Handshake) return;
            phase_ = Phase::Connected;
            notify([](MultiplayerListener& l) { l.onConnectedToMaster(); });
            return;
        case P::MessageType::Refused:
            if (peer_) enet_peer_reset(peer_);
            closed(DisconnectCause::VersionRejected, true);
            return;
        case P::MessageType::LobbyJoined:
            inLobby_ = true;
            notify([](MultiplayerListener& l) { l.onJoinedLobby(); });
            return;
        case P::MessageType::RoomList: {
            P::RoomList list;
            if (!P::decode(packet.data(), packet.size(), list)) return bad();
            roomList_.clear();
            for (P::RoomSummary& r : list.rooms)
                roomList_.push_back({std::move(r.name), r.playerCount, r.maxPlayers, r.isOpen, true,
                                     std::move(r.properties)});
            notify([](MultiplayerListener& l) { l.onRoomListUpdate(); });
            return;
        }
        case P::MessageType::LobbyStats: {
            P::LobbyStats stats;
            if (!P::decode(packet.data(), packet.size(), stats)) return bad();
            playersOnline_ = static_cast<int>(stats.playersOutsideRooms);
            return;
        }
        case P::MessageType::RoomJoined: {
            P::RoomJoined joined;
            if (!P::decode(packet.data(), packet.size(), joined)) return bad();
            onRoomJoined(joined);
            return;
        }
        case P::MessageType::Seat:
            return;  // taken as it arrived
        case P::MessageType::Rejoined: {
            P::Rejoined rejoined;
            if (!P::decode(packet.data(), packet.size(), rejoined)) return bad();
            if (phase_ == Phase::Rejoining) onRejoined(rejoined);
            return;
        }
        case P::MessageType::RoomFailed: {
            P::RoomFailed failed;
            if (!P::decode(packet.data(), packet.size(), failed)) return bad();
            if (phase_ == Phase::Rejoining) {
                log::error("The relay no longer holds this client's seat");
                if (peer_) enet_peer_reset(peer_);
                return closed(DisconnectCause::ConnectionLost, false);
            }
            RoomError error = errorOf(failed.reason);
            request_.clear();
            if (failed.request == P::RoomRequest::Create)
                notify([error](MultiplayerListener& l) { l.onCreateRoomFailed(error); });
            else
                notify([error](MultiplayerListener& l) { l.onJoinRoomFailed(error); });
            return;
        }
        case P::MessageType::LeftRoom:
            leaving_ = false;
            notify([](MultiplayerListener& l) { l.onLeftRoom(); });
            return;
        default:
            if (room_ && !leaving_) handleRoomMessage(packet, *type);
            return;
    }
}

void RelayClient::handleRoomMessage(const std::vector<std::uint8_t>& packet, P::MessageType type) {
    auto decodeAs = [&](auto& message) {
        if (P::decode(packet.data(), packet.size(), message)) return true;
        log::error("Relay sent a malformed message; dropped");
        return false;
    };
    switch (type) {
        case P::MessageType::PlayerJoined: {
            P::PlayerJoined joined;
            if (!decodeAs(joined)) return;
            room_->players.push_back(joined.player.actor);
            room_->names[joined.player.actor] = joined.player.nickName;
            int actor = joined.player.actor;
            notify([actor](MultiplayerListener& l) { l.onPlayerEnteredRoom(actor); });
            return;
        }
        case P::MessageType::PlayerLeft: {
            P::PlayerLeft left;
            if (decodeAs(left)) onPlayerLeft(left);
            return;
        }
        case P::MessageType::PlayerAway: {
            P::PlayerAway away;
            if (!decodeAs(away)) return;
            notify([away](MultiplayerListener& l) { l.onPlayerAway(away.actor, away.away); });
            return;
        }
        case P::MessageType::RoomFlags: {
            P::RoomFlags flags;
            if (!decodeAs(flags)) return;
            room_->isOpen = flags.isOpen;
            room_->isVisible = flags.isVisible;
            return;
        }
        case P::MessageType::Rpc: {
            P::Rpc rpc;
            if (decodeAs(rpc)) onRpc(rpc);
            return;
        }
        case P::MessageType::Instantiate: {
            P::Instantiate create;
            if (decodeAs(create)) onInstantiate(create);
            return;
        }
        case P::MessageType::State: {
            P::State state;
            if (decodeAs(state)) sync_.received(state, now());
            return;
        }
        default:
            log::error("Relay sent a message clients do not receive; dropped");
            return;
    }
}

void RelayClient::follow(const std::string& address) {
    ENetAddress target{};
    auto colon = address.rfind(':');
    int port = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
    if (port <= 0 || port > 65535 ||
        enet_address_set_host(&target, address.substr(0, colon).c_str()) != 0) {
        log::error("Relay sent the room request to a bad address; given up");
        request_.clear();
        notify([](MultiplayerListener& l) { l.onJoinRoomFailed(RoomError::Invalid); });
        return;
    }
    target.port = static_cast<enet_uint16>(port);
    enet_peer_disconnect_now(peer_, 0);
    enet_host_flush(host_);
    // What the old process still had on the way is of a lobby this client is leaving.
    incoming_.clear();
    address_ = target;
    peer_ = connectPeer();
    if (!peer_) return closed(DisconnectCause::ConnectionLost, false);
    redirect_ = Redirect{now() + settings_.connectTimeoutSeconds, false};
}

// Repeats the way into the lobby at the next process: Welcome is answered with JoinLobby, and
// LobbyJoined with the stored request. A LobbyJoined before the Welcome is ignored.
void RelayClient::onRedirectStep(P::MessageType type) {
    if (type == P::MessageType::Welcome && !redirect_->welcomed) {
        redirect_->welcomed = true;
        send(P::JoinLobby{lobbyStatistics_});
    } else if (type == P::MessageType::LobbyJoined && redirect_->welcomed) {
        redirect_.reset();
        inLobby_ = true;
        // request_ is kept after sending, because this process may redirect once more; hops_ keeps
        // counting across these steps.
        sendPacket(request_);
    }
}

void RelayClient::onRoomJoined(const P::RoomJoined& joined) {
    Room room{joined.name,
              joined.localActor,
              joined.masterActor,
              joined.maxPlayers,
              joined.isOpen,
              joined.isVisible,
              joined.properties,
              {},
              {}};
    for (const P::Player& p : joined.players) {
        room.players.push_back(p.actor);
        room.names[p.actor] = p.nickName;
    }
    room_ = std::move(room);
    sent_ = P::ReplayLog{};
    request_.clear();
    inLobby_ = false;
    leaving_ = false;
    nextView_ = 0;
    sync_.clear();
    if (joined.created) notify([](MultiplayerListener& l) { l.onCreatedRoom(); });
    notify([](MultiplayerListener& l) { l.onJoinedRoom(); });
}

void RelayClient::onPlayerLeft(const P::PlayerLeft& left) {
    // The leaver's characters go with it, before anyone hears it left.
    std::vector<GameObject*> copies;
    Engine::current().forEachObject([&](GameObject& o) {
        if (auto* id = o.getComponent<NetworkIdentity>();
            id && id->viewId >= P::kViewIdsPerActor && id->ownerActor == left.actor) {
            copies.push_back(&o);
            sync_.forget(id->viewId);
        }
        return false;
    });
    for (GameObject* o : copies) Engine::current().destroy(*o);
    std::erase(room_->players, left.actor);
    room_->names.erase(left.actor);
    int previousMaster = room_->masterActor;
    room_->masterActor = left.masterActor;
    int actor = left.actor, master = left.masterActor;
    notify([actor](MultiplayerListener& l) { l.onPlayerLeftRoom(actor); });
    if (master != previousMaster)
        notify([master](MultiplayerListener& l) { l.onMasterClientSwitched(master); });
}

void RelayClient::onRpc(const P::Rpc& rpc) {
    NetworkIdentity* identity = findNetworkIdentity(rpc.viewId);
    if (!identity) {
        log::info("Remote call " + rpc.method + " for view " + std::to_string(rpc.viewId) +
                  ", which is not in this scene; dropped");
        return;
    }
    deliverRpc(*identity, rpc.method, rpc.args, rpc.sender);
}

// The receiving side of instantiate(). A copy without an identity could not be addressed by calls
// or states, so it is destroyed, whereas the creator keeps its own as a local object.
void RelayClient::onInstantiate(const P::Instantiate& create) {
    Vec3 position{create.position.x, create.position.y, create.position.z};
    Quat rotation{create.rotation.x, create.rotation.y, create.rotation.z, create.rotation.w};
    GameObject* copy =
        Engine::current().instantiateNetworked(create.templateName, position, rotation);
    auto* identity = copy ? copy->getComponent<NetworkIdentity>() : nullptr;
    if (!identity) {
        log::error("Network template " + log::excerpt(create.templateName) +
                   " is missing or has no network identity");
        if (copy) Engine::current().destroy(*copy);
        return;
    }
    identity->viewId = create.viewId;
    identity->ownerActor = create.owner;
    sync_.addRemote(*identity);
}

// Ignored when not connected or inside a room. Success shows later as onJoinedLobby.
void RelayClient::joinLobby() {
    if (connected() && !room_) send(P::JoinLobby{lobbyStatistics_});
}

// Shared path of the three room calls. options may be null only for JoinRoom, as the other two
// types dereference it. Failures found here are queued, so the caller is never called back from
// inside its own request.
void RelayClient::requestRoom(P::MessageType type, std::string_view name,
                              const RoomOptions* options) {
    bool create = type == P::MessageType::CreateRoom;
    auto failed = [&](RoomError error) {
        if (create)
            later([error](MultiplayerListener& l) { l.onCreateRoomFailed(error); });
        else
            later([error](MultiplayerListener& l) { l.onJoinRoomFailed(error); });
    };
    // Being in a room already is Invalid; not being in the lobby, or being in the middle of a
    // redirect, is NotReady.
    if (!inLobby() || room_ || redirect_)
        return failed(room_ ? RoomError::Invalid : RoomError::NotReady);
    std::vector<std::uint8_t> packet;
    std::string roomName(name);
    if (type == P::MessageType::CreateRoom)
        packet = P::encode(P::CreateRoom{roomName, wireSettings(*options)});
    else if (type == P::MessageType::JoinOrCreateRoom)
        packet = P::encode(P::JoinOrCreateRoom{roomName, wireSettings(*options)});
    else
        packet = P::encode(P::JoinRoom{roomName});
    if (packet.empty()) return failed(RoomError::Invalid);  // a name or property over its cap
    // Stored as encoded bytes so that a redirect can repeat the request exactly, without keeping
    // the name and options.
    request_ = packet;
    hops_ = 0;
    sendPacket(packet);
}

void RelayClient::createRoom(std::string_view name, const RoomOptions& options) {
    requestRoom(P::MessageType::CreateRoom, name, &options);
}
void RelayClient::joinRoom(std::string_view name) {
    requestRoom(P::MessageType::JoinRoom, name, nullptr);
}
void RelayClient::joinOrCreateRoom(std::string_view name, const RoomOptions& options) {
    requestRoom(P::MessageType::JoinOrCreateRoom, name, &options);
}

void RelayClient::leaveRoom() {
    if (!room_) return;
    if (phase_ == Phase::Rejoining) {
        // Nobody to tell: the held seat runs out at the relay.
        if (peer_) enet_peer_reset(peer_);
        return closed(DisconnectCause::ClientDisconnect, false);
    }
    send(P::LeaveRoom{});
    room_.reset();
    sync_.clear();
    leaving_ = true;
}

std::optional<std::string> RelayClient::roomProperty(std::string_view key) const {
    if (!room_) return std::nullopt;
    auto it = room_->properties.find(std::string(key));
    if (it == room_->properties.end()) return std::nullopt;
    return it->second;
}

// Does nothing unless this client is the room's master. The local value changes at once, and the
// message carries both flags, so the other is sent along unchanged.
void RelayClient::setRoomOpen(bool open) {
    if (!room_ || !isMasterClient()) return;
    room_->isOpen = open;
    send(P::RoomFlags{room_->isOpen, room_->isVisible});
}

void RelayClient::setRoomVisible(bool visible) {
    if (!room_ || !isMasterClient()) return;
    room_->isVisible = visible;
    send(P::RoomFlags{room_->isOpen, room_->isVisible});
}

std::vector<int> RelayClient::playerActors() const {
    if (!room_) return {};
    std::vector<int> actors = room_->players;
    std::sort(actors.begin(), actors.end());
    return actors;
}

std::string RelayClient::playerName(int actorNumber) const {
    if (!room_) return {};
    auto it = room_->names.find(actorNumber);
    return it == room_->names.end() ? std::string() : it->second;
}

// Outside a room this client is alone, and so its own master, as the offline client is.
bool RelayClient::isMasterClient() const {
    return !room_ || room_->masterActor == room_->localActor;
}

GameObject* RelayClient::instantiate(std::string_view templateName, Vec3 position, Quat rotation,
                                     int group) {
    GameObject* copy = Engine::current().instantiateNetworked(templateName, position, rotation);
    auto* identity = copy ? copy->getComponent<NetworkIdentity>() : nullptr;
    if (!identity) return copy;
    identity->ownerActor = localActorNumber();
    if (!room_ || !(connected() || phase_ == Phase::Rejoining)) return copy;
    if (nextView_ + 1 >= P::kViewIdsPerActor) {
        log::error("Too many network objects for one player; " + std::string(templateName) +
                   " stays on this client");
        return copy;
    }
    identity->viewId = room_->localActor * P::kViewIdsPerActor + ++nextView_;
    sync_.addOwned(*identity);
    auto packet = P::encode(P::Instantiate{room_->localActor,
                                           identity->viewId,
                                           std::string(templateName),
                                           {position.x, position.y, position.z},
                                           {rotation.x, rotation.y, rotation.z, rotation.w},
                                           static_cast<std::uint8_t>(std::clamp(group, 0, 255))});
    if (packet.empty())
        log::error("Network creation of " + std::string(templateName) +
                   " is out of range; not sent");
    else
        sendPacket(packet);
    return copy;
}

void RelayClient::rpc(NetworkIdentity& identity, std::string_view method, RpcTarget target,
                      int actorNumber, RpcArgs args) {
    bool toSelf = target == RpcTarget::Player && actorNumber == localActorNumber();
    if (room_ && (connected() || phase_ == Phase::Rejoining) && !toSelf) {
        auto packet = P::encode(P::Rpc{room_->localActor, identity.viewId, wireTarget(target),
                                       target == RpcTarget::Player ? actorNumber : 0,
                                       std::string(method), args});
        if (packet.empty())
            log::error("Remote call " + std::string(method) + " is out of range; not sent");
        else
            sendPacket(packet);
    }
    // The sender's own handler runs at once, without waiting for the relay.
    if (target != RpcTarget::Player || toSelf) deliverRpc(identity, method, args);
}

void RelayClient::sendPacket(const std::vector<std::uint8_t>& packet, bool reliable, bool kept) {
    if (packet.empty()) return;
    if (kept && reliable && room_)
        sent_.add(std::make_shared<const std::vector<std::uint8_t>>(packet));
    // While the seat is asked back, room packets wait in the log for the replay.
    if (!peer_ || (phase_ == Phase::Rejoining && kept)) return;
    ENetPacket* p =
        enet_packet_create(packet.data(), packet.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (p && enet_peer_send(peer_, reliable ? P::kReliableChannel : P::kStateChannel, p) != 0)
        enet_packet_destroy(p);
}

}  // namespace hs
