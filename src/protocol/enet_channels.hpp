#pragma once
// The relay's wire runs on ENet: the channels both ends open, and the library set-up both
// need once per process.
#include <cstddef>

namespace hs::protocol {

inline constexpr std::size_t kReliableChannel = 0;  // everything but state, in order
inline constexpr std::size_t kStateChannel = 1;     // state updates, unreliable-sequenced
inline constexpr std::size_t kChannels = 2;

// Initialises ENet on first use (and deinitialises it at exit); false when it cannot.
bool initialiseEnet();

}  // namespace hs::protocol
