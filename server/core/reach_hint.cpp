#include "server/core/reach_hint.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <boost/asio/ip/address.hpp>

namespace hs::server {

namespace {

constexpr const char* kGameRelayPort = "5055";
constexpr const char* kGameWebPort = "8080";

std::string portOf(const std::string& endpoint) {
    const auto colon = endpoint.rfind(':');
    return colon == std::string::npos ? "" : endpoint.substr(colon + 1);
}

// The machine's own IPv4 addresses other than loopback, for a server bound to all of them.
std::vector<std::string> ownAddresses() {
    std::vector<std::string> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) &&
            std::string(text).rfind("127.", 0) != 0)
            found.emplace_back(text);
    }
    freeifaddrs(list);
    return found;
}

}  // namespace

std::vector<std::string> reachHints(const std::string& bind, const std::string& relay,
                                    const std::string& http) {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(bind, ec);
    if (bind == "localhost" || (!ec && address.is_loopback())) return {};
    const std::vector<std::string> hosts =
        !ec && address.is_unspecified() ? ownAddresses() : std::vector<std::string>{bind};
    std::vector<std::string> lines;
    for (const std::string& host : hosts) {
        std::string line = "players reach this server with: hideandseek --server " + host;
        if (!relay.empty() && portOf(relay) != kGameRelayPort) line += ":" + portOf(relay);
        if (!http.empty() && portOf(http) != kGameWebPort)
            line +=
                " and [social] url, [leaderboard] server, [version] server and [native_ads] "
                "server = \"http://" +
                host + ":" + portOf(http) + "\"";
        lines.push_back(line);
    }
    return lines;
}

}  // namespace hs::server
