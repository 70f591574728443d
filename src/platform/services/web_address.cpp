#include "platform/services/web_address.hpp"

namespace hs {

std::optional<WebAddress> parseWebAddress(const std::string& url) {
    WebAddress out;
    std::size_t start = 0;
    if (url.rfind("http://", 0) == 0) {
        start = 7;
    } else if (url.rfind("https://", 0) == 0) {
        start = 8;
        out.tls = true;
    } else {
        return std::nullopt;
    }
    const std::size_t slash = url.find('/', start);
    const std::string authority = url.substr(start, slash - start);
    if (slash != std::string::npos) out.path = url.substr(slash);
    while (!out.path.empty() && out.path.back() == '/') out.path.pop_back();
    if (authority.empty() || authority.find_first_of("@?# ") != std::string::npos)
        return std::nullopt;
    const std::size_t colon = authority.rfind(':');
    out.host = authority.substr(0, colon);
    out.port = colon == std::string::npos ? (out.tls ? "443" : "80") : authority.substr(colon + 1);
    if (out.host.empty() || out.port.empty() ||
        out.port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return out;
}

}  // namespace hs
