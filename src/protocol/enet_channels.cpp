#include "protocol/enet_channels.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <enet/enet.h>
#include <enet/time.h>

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

void keepThroughStalls(::_ENetPeer* peer, unsigned minimumMs, unsigned maximumMs) {
    if (peer) enet_peer_timeout(peer, 0, minimumMs, maximumMs);
}

void boundResends(ENetHost& host) {
    for (ENetPeer* peer = host.peers; peer < host.peers + host.peerCount; ++peer) {
        if (peer->state != ENET_PEER_STATE_CONNECTED ||
            enet_list_empty(&peer->sentReliableCommands))
            continue;
        for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands);
             it != enet_list_end(&peer->sentReliableCommands); it = enet_list_next(it)) {
            auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
            // The limit too: a resend at the cap still counts toward the time-out.
            command->roundTripTimeout = std::min(command->roundTripTimeout, kMaxResendIntervalMs);
            command->roundTripTimeoutLimit =
                std::min(command->roundTripTimeoutLimit, kMaxResendIntervalMs);
        }
        // The first packet sent is the first due: the host looks again at its new time.
        auto* first =
            static_cast<ENetOutgoingCommand*>(enet_list_front(&peer->sentReliableCommands));
        enet_uint32 due = first->sentTime + first->roundTripTimeout;
        if (ENET_TIME_LESS(due, peer->nextTimeout)) peer->nextTimeout = due;
    }
}

}  // namespace hs::protocol
