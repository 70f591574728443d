#include "server/relay/texts.hpp"

#include <fmt/format.h>

#include "server/http/percent.hpp"

namespace hs::server::relay {

bool printableText(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return validUtf8(text);
}

std::string excerpt(std::string_view text) {
    constexpr std::size_t kMax = 48;
    std::string out;
    for (unsigned char c : text.substr(0, kMax)) {
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\')
            out += fmt::format("\\x{:02x}", c);
        else
            out += static_cast<char>(c);
    }
    if (text.size() > kMax) out += "...";
    return out;
}

}  // namespace hs::server::relay
