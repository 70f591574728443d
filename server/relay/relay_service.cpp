#include "server/relay/relay_service.hpp"

#include <chrono>

#include "protocol/enet_channels.hpp"
#include "server/core/log.hpp"
#include "server/http/metrics.hpp"

namespace hs::server::relay {

RelayService::RelayService() : log_(serviceLog("relay")) {}
RelayService::RelayService(RelaySettings settings)
    : settings_(std::move(settings)), log_(serviceLog("relay")) {}

// Destroying a thread that is still joinable ends the program, so the thread is stopped here if
// the owner has not done it.
RelayService::~RelayService() {
    stop();
}

void RelayService::addOptions(CLI::App& app) {
    app.add_option("--relay-port", portSetting_.flag,
                   "UDP port of the room relay; 0 picks a free port ([relay] port; default 5055)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--remote-calls", remoteCallsSetting_.flag,
                   "allow-list of remote call names, one a line ([relay] remote_calls; default "
                   "the game's assets/online/remote_calls.txt)");
    app.add_option("--app-id", appIdSetting_.flag,
                   "the application id clients must present ([relay] app_id; default "
                   "hideandseek)");
    app.add_option("--relay-advertise", advertiseSetting_.flag,
                   "HOST:PORT that clients reach this relay on, for the other relay processes "
                   "of a cluster to send them here ([relay] advertise; default the bound "
                   "address)");
    app.add_option("--relay-peers-per-address", peersPerAddressSetting_.flag,
                   "most relay connections from one IP address, at least 16 ([relay] "
                   "max_peers_per_address; default 32)")
        ->check(CLI::Range(static_cast<int>(kMinPeersPerAddress), 4095));
}

bool RelayService::configure(const toml::table& config, const ServerSettings& server,
                             std::string& error) {
    const toml::table* table = config["relay"].as_table();
    if (!portSetting_.read(table, "relay", "port", error) ||
        !remoteCallsSetting_.read(table, "relay", "remote_calls", error) ||
        !appIdSetting_.read(table, "relay", "app_id", error) ||
        !advertiseSetting_.read(table, "relay", "advertise", error) ||
        !peersPerAddressSetting_.read(table, "relay", "max_peers_per_address", error) ||
        !handshakeSecondsSetting_.read(table, "relay", "handshake_seconds", error) ||
        !helloSecondsSetting_.read(table, "relay", "hello_seconds", error))
        return false;
    if (peersPerAddressSetting_.value < static_cast<int>(kMinPeersPerAddress) ||
        peersPerAddressSetting_.value > 4095) {
        error = "[relay] max_peers_per_address: " + std::to_string(peersPerAddressSetting_.value) +
                " is not 16 to 4095 (fewer would shut out friends behind one router)";
        return false;
    }
    if (!(handshakeSecondsSetting_.value >= 0.5 && handshakeSecondsSetting_.value <= 30)) {
        error = "[relay] handshake_seconds: " + std::to_string(handshakeSecondsSetting_.value) +
                " is not 0.5 to 30";
        return false;
    }
    if (!(helloSecondsSetting_.value >= 1 && helloSecondsSetting_.value <= 60)) {
        error = "[relay] hello_seconds: " + std::to_string(helloSecondsSetting_.value) +
                " is not 1 to 60";
        return false;
    }
    settings_.limits.helloDeadline =
        std::chrono::milliseconds(static_cast<long>(helloSecondsSetting_.value * 1000));
    settings_.gate.maxPeersPerAddress = static_cast<std::size_t>(peersPerAddressSetting_.value);
    settings_.gate.handshakeHold =
        std::chrono::milliseconds(static_cast<long>(handshakeSecondsSetting_.value * 1000));
    if (portSetting_.value < 0 || portSetting_.value > 65535) {
        error = "[relay] port: " + std::to_string(portSetting_.value) + " is not 0 to 65535";
        return false;
    }
    settings_.bind = server.bind;
    settings_.port = portSetting_.value;
    if (!remoteCallsSetting_.value.empty()) settings_.remoteCalls = remoteCallsSetting_.value;
    settings_.appId = appIdSetting_.value;
    settings_.advertise = advertiseSetting_.value;
    settings_.redis = server.redis;
    allowList_ = AllowList::load(settings_.remoteCalls, error);
    return allowList_.has_value();
}

bool RelayService::start() {
    if (!allowList_) {
        std::string error;
        allowList_ = AllowList::load(settings_.remoteCalls, error);
        if (!allowList_) {
            log_->error("{}", error);
            return false;
        }
    }
    if (!protocol::initialiseEnet()) {
        log_->error("cannot initialise ENet");
        return false;
    }
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, settings_.bind.c_str()) != 0) {
        log_->error("bind address {} is not an IP address", settings_.bind);
        return false;
    }
    address.port = static_cast<enet_uint16>(settings_.port);
    host_ = enet_host_create(&address, settings_.maxPeers, protocol::kChannels, 0, 0);
    if (!host_) {
        log_->error("cannot bind UDP {}:{}", settings_.bind, settings_.port);
        return false;
    }
    // Bounded buffers per peer: nothing a client sends can make the relay hold much of it.
    host_->maximumPacketSize = 4 * protocol::kMaxClientMessageBytes;
    host_->maximumWaitingData = 256 * 1024;
    transport_ = std::make_unique<EnetTransport>(*host_);
    gate_ = std::make_unique<PeerGate>(*host_, settings_.gate, log_);
    ENetAddress bound{};
    enet_socket_get_address(host_->socket, &bound);
    boundPort_ = bound.port;
    if (settings_.redis) {
        // One worker: the directory's answers then come back in the order they were asked.
        redis_ = std::make_unique<Redis>(RedisSettings{*settings_.redis, 1}, "relay");
        std::string self = settings_.advertise.empty() ? endpoint() : settings_.advertise;
        directory_ = std::make_unique<RedisRoomDirectory>(
            *redis_, RedisRoomDirectory::Settings{self, std::chrono::milliseconds(250),
                                                  settings_.liveSeconds});
    }
    relay_ = std::make_unique<Relay>(*transport_, *allowList_, settings_.appId, settings_.limits,
                                     log_, directory_.get());
    stopping_ = false;
    publishMetrics();
    thread_ = std::thread([this] { run(); });
    return true;
}

// The port is the bound one, so the result means something only after start has bound it.
std::string RelayService::endpoint() const {
    return settings_.bind + ":" + std::to_string(boundPort_);
}

void RelayService::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    thread_.join();
    if (directory_) directory_->leave();
    if (redis_) redis_->stop();
    relay_.reset();
    directory_.reset();
    redis_.reset();
    gate_.reset();
    transport_.reset();
    enet_host_destroy(host_);
    host_ = nullptr;
}

void RelayService::publishMetrics() {
    Metrics& m = serverMetrics();
    auto read = [g = gauges_](std::atomic<double> Gauges::*field) {
        return [g, field] { return ((*g).*field).load(); };
    };
    m.gauge("relay_rooms", "Open rooms", read(&Gauges::rooms));
    m.gauge("relay_peers", "Connected relay clients", read(&Gauges::peers));
    m.counterFrom("relay_messages_received_total", "Messages received from clients",
                  read(&Gauges::received));
    m.counterFrom("relay_messages_forwarded_total", "Messages sent on to other clients",
                  read(&Gauges::forwarded));
    m.counterFrom("relay_messages_dropped_total", "Messages refused and dropped",
                  read(&Gauges::dropped));
    m.counterFrom("relay_peers_disconnected_total", "Clients disconnected for misbehaving",
                  read(&Gauges::disconnected));
    m.gauge("relay_lobbies", "Game versions with clients online, each a lobby",
            read(&Gauges::lobbies));
    m.counterFrom("relay_game_versions_refused_total",
                  "Hellos refused as full: one game version more than the relay keeps lobbies for",
                  read(&Gauges::versionsRefused));
    m.counterFrom("relay_send_failures_total",
                  "Packets that could not be queued for a client (it is disconnected)",
                  read(&Gauges::sendFailures));
    m.counterFrom("relay_hello_timeouts_total",
                  "Clients disconnected for saying no Hello in time after connecting",
                  read(&Gauges::helloTimeouts));
    auto gate = [counts = gate_->counts()](std::atomic<double> PeerGate::Counts::*field) {
        return [counts, field] { return ((*counts).*field).load(); };
    };
    m.counterFrom("relay_connects_refused_total",
                  "Connection attempts dropped unanswered, by reason",
                  gate(&PeerGate::Counts::refusedPerAddress), {{"reason", "per_address"}});
    m.counterFrom("relay_handshakes_dropped_total",
                  "Connections forgotten because their handshake was not finished in time",
                  gate(&PeerGate::Counts::halfOpenDropped));
    m.gauge("relay_handshakes_waiting", "Connections whose handshake is under way",
            gate(&PeerGate::Counts::halfOpen));
}

void RelayService::run() {
    log_->info("relay on UDP {}, {} remote calls allowed, app id \"{}\"{}", endpoint(),
               allowList_->size(), settings_.appId,
               directory_ ? ", one of a cluster as " + directory_->self() : std::string());
    ENetEvent event;
    while (!stopping_) {
        int got = enet_host_service(host_, &event, 2);
        while (got > 0) {
            handle(event);
            got = enet_host_check_events(host_, &event);
        }
        protocol::boundResends(*host_);
        relay_->tick(Clock::now());
        gate_->sweep(Clock::now());
        // Forwarded packets leave now rather than at the next wait.
        enet_host_flush(host_);
        const RelayCounters& c = relay_->counters();
        Gauges& g = *gauges_;
        g.rooms = static_cast<double>(relay_->roomCount());
        g.peers = static_cast<double>(relay_->sessionCount());
        g.received = static_cast<double>(c.received);
        g.forwarded = static_cast<double>(c.forwarded);
        g.dropped = static_cast<double>(c.refused);
        g.disconnected = static_cast<double>(c.disconnected);
        g.sendFailures = static_cast<double>(c.sendFailures);
        g.lobbies = static_cast<double>(relay_->lobbyCount());
        g.versionsRefused = static_cast<double>(c.versionsRefused);
        g.helloTimeouts = static_cast<double>(c.helloTimeouts);
    }
    // Draining: tell every peer goodbye and give the goodbyes a moment to leave.
    for (std::size_t i = 0; i < host_->peerCount; ++i)
        if (host_->peers[i].state == ENET_PEER_STATE_CONNECTED)
            enet_peer_disconnect(&host_->peers[i],
                                 static_cast<enet_uint32>(protocol::CloseReason::ServerStopping));
    auto closing = [this] {
        for (std::size_t i = 0; i < host_->peerCount; ++i)
            if (host_->peers[i].state == ENET_PEER_STATE_DISCONNECTING) return true;
        return false;
    };
    auto deadline = Clock::now() + std::chrono::milliseconds(500);
    while (closing() && Clock::now() < deadline)
        if (enet_host_service(host_, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
}

void RelayService::handle(ENetEvent& event) {
    PeerId id = EnetTransport::idOf(*host_, *event.peer);
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            protocol::keepThroughStalls(event.peer);
            char ip[64] = "?";
            enet_address_get_host_ip(&event.peer->address, ip, sizeof ip);
            relay_->connected(id, event.data, fmt::format("{}:{}", ip, event.peer->address.port),
                              Clock::now());
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE:
            relay_->received(id, {event.packet->data, event.packet->dataLength}, Clock::now());
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            relay_->disconnected(id, event.data);
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

}  // namespace hs::server::relay
