#pragma once
// A bare ENet client for relay tests: it sends whatever bytes a test gives it, well-formed or
// not, and records what the relay sends back.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "protocol/enet_channels.hpp"
#include "protocol/messages.hpp"

namespace hs::server::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

class RawClient {
public:
    // From `localIp` (any loopback address, 127.x.y.z) when given.
    explicit RawClient(int port, std::uint32_t connectData = protocol::kProtocolId,
                       const std::string& localIp = "") {
        ENetAddress local{};
        if (!localIp.empty()) enet_address_set_host_ip(&local, localIp.c_str());
        host_ = enet_host_create(localIp.empty() ? nullptr : &local, 1, protocol::kChannels, 0, 0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(port);
        peer_ = enet_host_connect(host_, &address, protocol::kChannels, connectData);
        pumpUntil([&] { return connected_ || closed_; }, 5s);
    }
    ~RawClient() {
        if (connected_ && !closed_) {
            enet_peer_disconnect_now(peer_, 0);
            enet_host_flush(host_);
        }
        enet_host_destroy(host_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Hello with this app id and game version; true once welcome.
    bool hello(std::string nick = "p", std::string gameVersion = "2.7",
               std::string appId = "hideandseek") {
        send(protocol::Hello{protocol::kProtocolVersion, appId, gameVersion, nick, "id-" + nick});
        return waitFor<protocol::Welcome>().has_value();
    }
    // Hello, then the lobby; true once in it.
    bool enterLobby(std::string nick = "p", std::string gameVersion = "2.7",
                    std::string appId = "hideandseek") {
        if (!hello(nick, gameVersion, appId)) return false;
        send(protocol::JoinLobby{true});
        return waitFor<protocol::LobbyJoined>().has_value();
    }
    // Closes the connection at once with `closeData` (0: as a line that is lost).
    void drop(std::uint32_t closeData = 0) {
        enet_peer_disconnect_now(peer_, closeData);
        enet_host_flush(host_);
        closed_ = true;
    }

    void sendBytes(const Bytes& bytes, bool reliable = true) {
        // ENet copies the bytes here, so the caller's buffer may go away at once. Without the
        // reliable flag a packet may be lost.
        ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(),
                                           reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        enet_peer_send(peer_, reliable ? protocol::kReliableChannel : protocol::kStateChannel, p);
        // Sends now; otherwise the packet would wait until the next pump.
        enet_host_flush(host_);
    }
    template <typename M>
    void send(const M& message, bool reliable = true) {
        sendBytes(protocol::encode(message), reliable);
    }

    // Waits for the next packet of type M, skipping (but keeping) others.
    template <typename M>
    std::optional<M> waitFor(std::chrono::milliseconds timeout = 5s) {
        std::optional<M> found;
        pumpUntil(
            [&] {
                for (; next_ < received_.size(); ++next_) {
                    M m;
                    if (protocol::decode(received_[next_].data(), received_[next_].size(), m)) {
                        ++next_;
                        found = std::move(m);
                        return true;
                    }
                }
                return closed_;
            },
            timeout);
        return found;
    }
    // Every packet of type M received so far.
    template <typename M>
    std::vector<M> all() const {
        std::vector<M> out;
        for (const Bytes& packet : received_)
            if (M m; protocol::decode(packet.data(), packet.size(), m)) out.push_back(m);
        return out;
    }
    // Every packet of type M received within `window`, from now on.
    template <typename M>
    std::vector<M> collect(std::chrono::milliseconds window) {
        std::size_t from = received_.size();
        pump(window);
        std::vector<M> out;
        for (std::size_t i = from; i < received_.size(); ++i) {
            M m;
            if (protocol::decode(received_[i].data(), received_[i].size(), m)) out.push_back(m);
        }
        return out;
    }
    void pump(std::chrono::milliseconds window) {
        pumpUntil([] { return false; }, window);
    }
    // True when the relay closed the connection within `timeout`; its reason in closeData().
    bool waitClosed(std::chrono::milliseconds timeout = 5s) {
        pumpUntil([&] { return closed_; }, timeout);
        return closed_;
    }
    bool connected() const { return connected_ && !closed_; }
    const std::vector<Bytes>& packets() const { return received_; }
    std::uint32_t closeData() const { return closeData_; }

private:
    template <typename Done>
    void pumpUntil(Done done, std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        ENetEvent event;
        // done() is checked before the clock and before any network work, so a packet already in
        // the log is found even with a zero timeout.
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (enet_host_service(host_, &event, 2) <= 0) continue;
            // Takes all events already queued before done() is asked again, so received_ may grow
            // by more than the one packet waited for.
            do {
                if (event.type == ENET_EVENT_TYPE_CONNECT) connected_ = true;
                // Also raised when a connection attempt fails, so closed_ can become true without
                // connected_ ever being set.
                if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                    closed_ = true;
                    closeData_ = event.data;
                }
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    received_.emplace_back(event.packet->data,
                                           event.packet->data + event.packet->dataLength);
                    // The receiver owns the packet, so it is freed here once its bytes are copied.
                    enet_packet_destroy(event.packet);
                }
            } while (enet_host_check_events(host_, &event) > 0);
        }
    }

    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    bool connected_ = false;
    bool closed_ = false;
    std::uint32_t closeData_ = 0;
    std::vector<Bytes> received_;
    // Index of the first packet waitFor() has not looked at yet.
    std::size_t next_ = 0;
};

}  // namespace hs::server::test
