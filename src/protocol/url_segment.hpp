#pragma once
// Percent-encoding of one URL path segment, as the game writes the web services' paths and
// the server's tests and tools do: everything but letters, digits and "-._~" becomes %XX.
#include <string>
#include <string_view>

namespace hs::protocol {

inline std::string encodeUrlSegment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace hs::protocol
