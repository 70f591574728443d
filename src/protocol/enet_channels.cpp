#include "protocol/enet_channels.hpp"

#include <cstdlib>
#include <mutex>

#include <enet/enet.h>

namespace hs::protocol {

bool initialiseEnet() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = enet_initialize() == 0;
        if (ok) std::atexit(enet_deinitialize);
    });
    return ok;
}

void keepThroughStalls(::_ENetPeer* peer) {
    if (peer) enet_peer_timeout(peer, 0, kPeerTimeoutMinimumMs, kPeerTimeoutMaximumMs);
}

}  // namespace hs::protocol
