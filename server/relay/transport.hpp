#pragma once
// What the relay's rules need of the network: send a packet to some peers, close a peer. The
// ENet service implements it; tests and the fuzzer drive the rules through their own.
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/messages.hpp"

namespace hs::server::relay {

using PeerId = std::uint32_t;

enum class Delivery {
    Reliable,    // in order, resent until acknowledged
    Unreliable,  // in order, late ones dropped: state updates
};

class Transport {
public:
    virtual ~Transport() = default;
    // Returns the receivers it could not queue the packet for (their connection is open).
    virtual std::vector<PeerId> send(std::span<const PeerId> to,
                                     std::span<const std::uint8_t> packet, Delivery delivery) = 0;
    // Sends what is queued for the peer, then closes it; it reports no disconnect afterwards.
    virtual void close(PeerId peer, protocol::CloseReason reason) = 0;
    // How long nothing at all has come from the peer (its acknowledgements and keep-alives
    // count); 0 when the transport cannot tell.
    virtual std::chrono::milliseconds silence(PeerId /*peer*/) const { return {}; }
};

}  // namespace hs::server::relay
