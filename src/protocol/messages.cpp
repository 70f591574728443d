#include "protocol/messages.hpp"

namespace hs::protocol {

std::optional<MessageType> peekType(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || data[0] < static_cast<std::uint8_t>(MessageType::Hello) ||
        data[0] > static_cast<std::uint8_t>(MessageType::Rejoined))
        return std::nullopt;
    return static_cast<MessageType>(data[0]);
}

}  // namespace hs::protocol
