#pragma once
// Guards the relay's ENet peer slots against one address or a flood of handshakes that are
// never finished: at most so many peers per address (a further CONNECT is dropped unanswered),
// and a handshake that is not finished within a short hold is forgotten without a word. Its
// one answer (ENet's VERIFY_CONNECT) is then never resent, so an unanswered CONNECT gets about
// its own size back. Runs on the relay's service thread.
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <enet/enet.h>

#include "server/core/throttled_log.hpp"

namespace hs::server::relay {

struct PeerGateSettings {
    // Friends behind one router, a LAN party: never fewer than kMinPeersPerAddress.
    std::size_t maxPeersPerAddress = 32;
    std::chrono::milliseconds handshakeHold{2000};
};

inline constexpr std::size_t kMinPeersPerAddress = 16;

class PeerGate {
public:
    using Clock = std::chrono::steady_clock;

    struct Counts {
        std::atomic<double> refusedPerAddress{0};  // CONNECTs dropped over the per-address cap
        std::atomic<double> halfOpenDropped{0};    // handshakes never finished within the hold
        std::atomic<double> halfOpen{0};           // handshakes waiting now
    };

    PeerGate(ENetHost& host, PeerGateSettings settings, std::shared_ptr<spdlog::logger> log);
    ~PeerGate();
    PeerGate(const PeerGate&) = delete;
    PeerGate& operator=(const PeerGate&) = delete;

    // After each service pass: forgets handshakes held too long.
    void sweep(Clock::time_point now);

    const std::shared_ptr<Counts>& counts() const { return counts_; }

private:
    static int ENET_CALLBACK intercept(ENetHost* host, ENetEvent* event);
    bool refuseConnect(enet_uint32 connectId);

    struct Waiting {
        enet_uint32 connectId = 0;
        Clock::time_point since{};
        bool seen = false;
    };

    ENetHost& host_;
    PeerGateSettings settings_;
    std::vector<Waiting> waiting_;
    Clock::time_point lastSweep_{};
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
    ThrottledLog refusedLog_, droppedLog_;
};

}  // namespace hs::server::relay
