// libFuzzer target for the relay's decoders and rules. The input is a run of packets, each
// from one of four clients: [client][length][bytes]. The clients have already said Hello; two
// of them share a room with an object each, so the bytes reach every handler. Afterwards
// every message decoder must round-trip whatever it accepted.
#include <cstdint>
#include <cstring>
#include <vector>

#include "protocol/messages.hpp"
#include "server/core/log.hpp"
#include "server/relay/relay.hpp"

namespace {

using namespace hs::server::relay;
namespace P = hs::protocol;

struct NullTransport final : Transport {
    std::size_t sent = 0;
    std::vector<PeerId> send(std::span<const PeerId> to, std::span<const std::uint8_t>,
                             Delivery) override {
        sent += to.size();
        return {};
    }
    void close(PeerId, P::CloseReason) override {}
};

// Bytes that do not decode are fine. What does decode must encode to something non-empty that
// decodes again and encodes to the same bytes. The comparison is between the two encodings, not
// with the input.
template <typename M>
void roundTrip(const std::uint8_t* data, std::size_t size) {
    M message;
    if (!P::decode(data, size, message)) return;
    std::vector<std::uint8_t> again = P::encode(message);
    M twice;
    if (again.empty() || !P::decode(again.data(), again.size(), twice) || P::encode(twice) != again)
        __builtin_trap();
}

void roundTripAll(const std::uint8_t* data, std::size_t size) {
    roundTrip<P::Hello>(data, size);
    roundTrip<P::Refused>(data, size);
    roundTrip<P::JoinLobby>(data, size);
    roundTrip<P::RoomList>(data, size);
    roundTrip<P::LobbyStats>(data, size);
    roundTrip<P::CreateRoom>(data, size);
    roundTrip<P::JoinRoom>(data, size);
    roundTrip<P::JoinOrCreateRoom>(data, size);
    roundTrip<P::RoomJoined>(data, size);
    roundTrip<P::RoomFailed>(data, size);
    roundTrip<P::PlayerJoined>(data, size);
    roundTrip<P::PlayerLeft>(data, size);
    roundTrip<P::RoomFlags>(data, size);
    roundTrip<P::Rpc>(data, size);
    roundTrip<P::Instantiate>(data, size);
    roundTrip<P::State>(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A static initialiser runs once per process, so logging is off before the first relay is
    // made.
    static bool quiet = hs::server::setLogLevel("off");
    (void)quiet;
    NullTransport transport;
    AllowList allow({"LoadScene", "SpawnMultiplayer", "MultiplayerGameEnd"});
    RelayLimits limits;
    Relay relay(transport, allow, "hideandseek", limits, hs::server::serviceLog("relay"));
    // Time starts at zero and moves only by amounts taken from the input, so one input gives the
    // same run each time.
    Clock::time_point now{};
    auto deliver = [&](PeerId peer, const std::vector<std::uint8_t>& packet) {
        relay.received(peer, packet, now);
    };
    for (PeerId peer = 0; peer < 4; ++peer) {
        relay.connected(peer, P::kProtocolId, "fuzz", now);
        deliver(peer, P::encode(P::Hello{P::kProtocolVersion, "hideandseek", "2.7", "n", "u"}));
        deliver(peer, P::encode(P::JoinLobby{true}));
    }
    P::RoomSettings settings{4, true, true, {{"EnvNumber", "0"}}, {"EnvNumber"}};
    // Order matters: the room must exist before peer 1 can join it, and both must be inside before
    // they create objects. Peers 2 and 3 stay in the lobby.
    deliver(0, P::encode(P::CreateRoom{"r", settings}));
    deliver(1, P::encode(P::JoinRoom{"r"}));
    deliver(0, P::encode(P::Instantiate{1, 1001, "Character01", {}, {}, 0}));
    deliver(1, P::encode(P::Instantiate{2, 2001, "Ene01", {}, {}, 0}));

    std::size_t at = 0;
    while (at + 2 <= size) {
        PeerId peer = data[at] & 3;
        // The first byte holds the peer in its low two bits, 0 to 60 ms of elapsed time in 0x3c,
        // 1024 extra length in 0x40 and a disconnect in 0x80. For example, 0x45 is peer 1, a long
        // packet and 4 ms.
        std::size_t length = data[at + 1] + (data[at] & 0x40 ? 1024 : 0);
        // Cuts the packet to what is left: a stated 200 with 8 bytes remaining becomes 8. The loop
        // condition keeps the subtraction from wrapping.
        length = std::min(length, size - at - 2);
        const std::uint8_t* packet = data + at + 2;
        roundTripAll(packet, length);
        relay.received(peer, {packet, length}, now);
        // The peer is not connected again, so later packets under its number reach the relay from
        // a client that has left.
        if (data[at] & 0x80) relay.disconnected(peer);
        now += std::chrono::milliseconds(data[at] & 0x3c);
        relay.tick(now);
        at += 2 + length;
    }
    return 0;
}
