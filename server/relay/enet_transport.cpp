#include "server/relay/enet_transport.hpp"

#include <enet/time.h>

#include "protocol/enet_channels.hpp"

namespace hs::server::relay {

std::vector<PeerId> EnetTransport::send(std::span<const PeerId> to,
                                        std::span<const std::uint8_t> packet, Delivery delivery) {
    // ENet holds what is sent to the host's packet cap too. The cap is there for what clients
    // send; what the relay sends is bounded by the wire's ranges (a full room list is some
    // 200 KB) and leaves in fragments, so it is lifted while the relay sends.
    std::size_t cap = host_.maximumPacketSize;
    host_.maximumPacketSize = ENET_HOST_DEFAULT_MAXIMUM_PACKET_SIZE;
    bool reliable = delivery == Delivery::Reliable;
    std::vector<PeerId> failed;
    // One packet for every receiver: ENet counts its references and frees it when sent.
    ENetPacket* p =
        enet_packet_create(packet.data(), packet.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    for (PeerId id : to) {
        if (id >= host_.peerCount) continue;
        ENetPeer& peer = host_.peers[id];
        // A peer already closing takes nothing more; that is no failure.
        if (peer.state != ENET_PEER_STATE_CONNECTED) continue;
        if (!p ||
            enet_peer_send(&peer, reliable ? protocol::kReliableChannel : protocol::kStateChannel,
                           p) != 0)
            failed.push_back(id);
    }
    if (p && p->referenceCount == 0) enet_packet_destroy(p);
    host_.maximumPacketSize = cap;
    return failed;
}

std::chrono::milliseconds EnetTransport::silence(PeerId peer) const {
    if (peer >= host_.peerCount) return {};
    const ENetPeer& p = host_.peers[peer];
    if (p.state != ENET_PEER_STATE_CONNECTED) return {};
    return std::chrono::milliseconds(ENET_TIME_DIFFERENCE(host_.serviceTime, p.lastReceiveTime));
}

void EnetTransport::close(PeerId peer, protocol::CloseReason reason) {
    // The later form lets packets already queued go out first.
    if (peer < host_.peerCount)
        enet_peer_disconnect_later(&host_.peers[peer], static_cast<enet_uint32>(reason));
}

}  // namespace hs::server::relay
