/*
 * Maps the relay's sends and closes onto ENet, with a peer id used as index into the host's peer
 * array.
 */
#include "server/relay/enet_transport.hpp"

#include "protocol/enet_channels.hpp"

namespace hs::server::relay {

void EnetTransport::send(std::span<const PeerId> to, std::span<const std::uint8_t> packet,
                         Delivery delivery) {
    bool reliable = delivery == Delivery::Reliable;
    // One packet for every receiver: ENet counts its references and frees it when sent.
    ENetPacket* p =
        enet_packet_create(packet.data(), packet.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!p) return;
    for (PeerId id : to)
        if (id < host_.peerCount)
            enet_peer_send(&host_.peers[id],
                           reliable ? protocol::kReliableChannel : protocol::kStateChannel, p);
    // With no receiver in range, or every send failed, no queue holds the packet and it must be
    // freed here.
    if (p->referenceCount == 0) enet_packet_destroy(p);
}

void EnetTransport::close(PeerId peer, protocol::CloseReason reason) {
    // The later form lets packets already queued go out first.
    if (peer < host_.peerCount)
        enet_peer_disconnect_later(&host_.peers[peer], static_cast<enet_uint32>(reason));
}

}  // namespace hs::server::relay
