#pragma once
// The relay's wire format, shared by the game and the server. It includes nothing else of the
// game: the server links it alone.
#include <cstdint>
#include <string_view>

namespace hs::protocol {

// Sent in ENet's connect data: anything else on the relay's port is refused before a byte of
// it is decoded.
inline constexpr std::uint32_t kProtocolId = 0x48534B31;  // "HSK1"
inline constexpr std::uint16_t kProtocolVersion = 1;

}  // namespace hs::protocol
