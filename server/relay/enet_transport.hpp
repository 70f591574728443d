#pragma once
// The relay's transport on an ENet host, on the channels of the wire.
// Peers are named by their slot in the host.
#include <enet/enet.h>

#include "server/relay/transport.hpp"

namespace hs::server::relay {

class EnetTransport final : public Transport {
public:
    explicit EnetTransport(ENetHost& host) : host_(host) {}

    std::vector<PeerId> send(std::span<const PeerId> to, std::span<const std::uint8_t> packet,
                             Delivery delivery) override;
    void close(PeerId peer, protocol::CloseReason reason) override;
    std::chrono::milliseconds silence(PeerId peer) const override;

    static PeerId idOf(const ENetHost& host, const ENetPeer& peer) {
        return static_cast<PeerId>(&peer - host.peers);
    }

private:
    ENetHost& host_;
};

}  // namespace hs::server::relay
