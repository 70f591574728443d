#pragma once
// The relay's wire runs on ENet: the channels both ends open, and the library set-up both
// need once per process.
#include <cstddef>

struct _ENetPeer;
struct _ENetHost;

namespace hs::protocol {

inline constexpr std::size_t kReliableChannel = 0;  // everything but state, in order
inline constexpr std::size_t kStateChannel = 1;     // state updates, unreliable-sequenced
inline constexpr std::size_t kChannels = 2;

// A phone's connection stalls for seconds at a time: both ends keep a silent peer this long
// before they give it up (ENet's own defaults drop it after about five seconds).
inline constexpr unsigned kPeerTimeoutMinimumMs = 12000;
inline constexpr unsigned kPeerTimeoutMaximumMs = 15000;
// ENet doubles a reliable packet's resend interval without end, and it judges the time-out
// only when a resend falls due: after a stall of eight seconds the next resend could come
// only at twelve to sixteen, past the time-out, and the peer was dropped although the line
// was back. Resends are at most this far apart, so a peer is heard again within a second of
// its line coming back.
inline constexpr unsigned kMaxResendIntervalMs = 1000;

// Initialises ENet on first use (and deinitialises it at exit); false when it cannot.
bool initialiseEnet();

// Applies the time-outs above to a peer (or others, for tests).
void keepThroughStalls(::_ENetPeer* peer, unsigned minimumMs = kPeerTimeoutMinimumMs,
                       unsigned maximumMs = kPeerTimeoutMaximumMs);

// Holds the resend intervals of every peer of the host to kMaxResendIntervalMs; call it after
// each service of the host.
void boundResends(::_ENetHost& host);

}  // namespace hs::protocol
