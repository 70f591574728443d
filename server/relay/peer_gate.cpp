#include "server/relay/peer_gate.hpp"

#include <enet/protocol.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace hs::server::relay {

namespace {

// ENet's intercept callback is told only the host; this finds the gate that guards it.
std::mutex gatesMutex;
std::unordered_map<const ENetHost*, PeerGate*> gates;

std::string hostText(const ENetAddress& address) {
    char ip[64] = "?";
    enet_address_get_host_ip(&address, ip, sizeof ip);
    return ip;
}

// The connect id of a datagram that opens a connection (addressed to no peer, its first
// command CONNECT), as ENet keeps it; nothing for any other datagram.
std::optional<enet_uint32> connectIdOf(const enet_uint8* data, std::size_t length) {
    if (length < sizeof(enet_uint16)) return std::nullopt;
    auto peerField = static_cast<enet_uint16>((data[0] << 8) | data[1]);
    std::size_t headerSize =
        peerField & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? sizeof(ENetProtocolHeader) : 2;
    auto peerId = static_cast<enet_uint16>(
        peerField & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK));
    if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID ||
        length < headerSize + sizeof(ENetProtocolConnect) ||
        (data[headerSize] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return std::nullopt;
    enet_uint32 id;
    std::memcpy(&id, data + headerSize + offsetof(ENetProtocolConnect, connectID), sizeof id);
    return id;
}

// Delays every resend of what the host has sent this peer until after `hold`.
void holdResends(ENetPeer& peer, std::chrono::milliseconds hold) {
    auto late = static_cast<enet_uint32>(hold.count()) + 1000;
    for (ENetList* list : {&peer.sentReliableCommands, &peer.outgoingCommands})
        for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list);
             it = enet_list_next(it)) {
            auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
            command->roundTripTimeout = std::max(command->roundTripTimeout, late);
            command->roundTripTimeoutLimit = std::max(command->roundTripTimeoutLimit, late * 2);
        }
}

}  // namespace

PeerGate::PeerGate(ENetHost& host, PeerGateSettings settings, std::shared_ptr<spdlog::logger> log)
    : host_(host),
      settings_(settings),
      waiting_(host.peerCount),
      refusedLog_(log),
      droppedLog_(log) {
    settings_.maxPeersPerAddress = std::max(settings_.maxPeersPerAddress, kMinPeersPerAddress);
    // ENet itself drops a CONNECT over this; the intercept only counts and logs it first.
    host_.duplicatePeers = settings_.maxPeersPerAddress;
    host_.intercept = &PeerGate::intercept;
    std::lock_guard lock(gatesMutex);
    gates[&host_] = this;
}

PeerGate::~PeerGate() {
    host_.intercept = nullptr;
    std::lock_guard lock(gatesMutex);
    gates.erase(&host_);
}

int ENET_CALLBACK PeerGate::intercept(ENetHost* host, ENetEvent*) {
    auto connectId = connectIdOf(host->receivedData, host->receivedDataLength);
    if (!connectId) return 0;
    PeerGate* gate;
    {
        std::lock_guard lock(gatesMutex);
        auto found = gates.find(host);
        if (found == gates.end()) return 0;
        gate = found->second;
    }
    return gate->refuseConnect(*connectId) ? 1 : 0;
}

bool PeerGate::refuseConnect(enet_uint32 connectId) {
    const ENetAddress& from = host_.receivedAddress;
    std::size_t fromThere = 0;
    for (std::size_t i = 0; i < host_.peerCount; ++i) {
        const ENetPeer& peer = host_.peers[i];
        if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.address.host != from.host) continue;
        // A resent CONNECT of a handshake under way is ENet's to ignore.
        if (peer.address.port == from.port && peer.connectID == connectId) return false;
        ++fromThere;
    }
    if (fromThere < settings_.maxPeersPerAddress) return false;
    counts_->refusedPerAddress = counts_->refusedPerAddress + 1;
    refusedLog_.warn("peer {}: connection refused, already {} peers from that address",
                     hostText(from), fromThere);
    return true;
}

void PeerGate::sweep(Clock::time_point now) {
    // Often enough to hold a new handshake's resends back before ENet's first one (500 ms).
    if (now - lastSweep_ < std::chrono::milliseconds(100)) return;
    lastSweep_ = now;
    std::size_t halfOpen = 0;
    for (std::size_t i = 0; i < host_.peerCount; ++i) {
        ENetPeer& peer = host_.peers[i];
        Waiting& w = waiting_[i];
        if (peer.state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
            w.seen = false;
            continue;
        }
        if (!w.seen || w.connectId != peer.connectID) {
            w = {peer.connectID, now, true};
            holdResends(peer, settings_.handshakeHold);
        }
        if (now - w.since < settings_.handshakeHold) {
            ++halfOpen;
            continue;
        }
        std::string from = hostText(peer.address);
        // Forgotten without a packet: nothing more goes to an address that may be forged.
        enet_peer_reset(&peer);
        w.seen = false;
        counts_->halfOpenDropped = counts_->halfOpenDropped + 1;
        droppedLog_.warn("peer {}: handshake not finished within {} ms, dropped", from,
                         settings_.handshakeHold.count());
    }
    counts_->halfOpen = static_cast<double>(halfOpen);
}

}  // namespace hs::server::relay
