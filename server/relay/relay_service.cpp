#include "server/relay/relay_service.hpp"

#include <chrono>
#include <mutex>

#include "server/core/log.hpp"

namespace hs::server::relay {

namespace {

bool initialiseEnet() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = enet_initialize() == 0;
        if (ok) std::atexit(enet_deinitialize);
    });
    return ok;
}

}  // namespace

RelayService::RelayService() : log_(serviceLog("relay")) {}
RelayService::RelayService(RelaySettings settings)
    : settings_(std::move(settings)), log_(serviceLog("relay")) {}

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
}

bool RelayService::configure(const toml::table& config, const ServerSettings& server,
                             std::string& error) {
    const toml::table* table = config["relay"].as_table();
    if (!portSetting_.read(table, "relay", "port", error) ||
        !remoteCallsSetting_.read(table, "relay", "remote_calls", error))
        return false;
    if (portSetting_.value < 0 || portSetting_.value > 65535) {
        error = "[relay] port: " + std::to_string(portSetting_.value) + " is not 0 to 65535";
        return false;
    }
    settings_.bind = server.bind;
    settings_.port = portSetting_.value;
    settings_.remoteCalls = remoteCallsSetting_.value;
    return true;
}

bool RelayService::start() {
    if (!initialiseEnet()) {
        log_->error("cannot initialise ENet");
        return false;
    }
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, settings_.bind.c_str()) != 0) {
        log_->error("bind address {} is not an IP address", settings_.bind);
        return false;
    }
    address.port = static_cast<enet_uint16>(settings_.port);
    host_ = enet_host_create(&address, settings_.maxPeers, 2, 0, 0);
    if (!host_) {
        log_->error("cannot bind UDP {}:{}", settings_.bind, settings_.port);
        return false;
    }
    ENetAddress bound{};
    enet_socket_get_address(host_->socket, &bound);
    boundPort_ = bound.port;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

std::string RelayService::endpoint() const {
    return settings_.bind + ":" + std::to_string(boundPort_);
}

void RelayService::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    thread_.join();
    enet_host_destroy(host_);
    host_ = nullptr;
}

void RelayService::run() {
    ENetEvent event;
    while (!stopping_) {
        if (enet_host_service(host_, &event, 5) <= 0) continue;
        do {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    log_->debug("peer {} connected", event.peer->incomingPeerID);
                    break;
                case ENET_EVENT_TYPE_RECEIVE:
                    enet_packet_destroy(event.packet);
                    break;
                case ENET_EVENT_TYPE_DISCONNECT:
                    log_->debug("peer {} disconnected", event.peer->incomingPeerID);
                    break;
                case ENET_EVENT_TYPE_NONE:
                    break;
            }
        } while (enet_host_check_events(host_, &event) > 0);
    }
    // Draining: tell every peer goodbye and give the goodbyes a moment to leave.
    for (std::size_t i = 0; i < host_->peerCount; ++i)
        if (host_->peers[i].state == ENET_PEER_STATE_CONNECTED)
            enet_peer_disconnect(&host_->peers[i], 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (host_->connectedPeers > 0 && std::chrono::steady_clock::now() < deadline)
        if (enet_host_service(host_, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
}

}  // namespace hs::server::relay
