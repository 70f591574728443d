#pragma once
// A back end's base address as its clients need it: "http://HOST[:PORT][/PREFIX]" or
// "https://...", the port defaulting to the scheme's own.
#include <optional>
#include <string>

namespace hs {

struct WebAddress {
    bool tls = false;
    std::string host;
    std::string port;  // "80" / "443" when the address names none
    std::string path;  // "" or "/prefix", without a trailing "/"

    std::string hostAndPort() const { return host + ":" + port; }
};

std::optional<WebAddress> parseWebAddress(const std::string& url);

// What a client trusts besides the system's certificate store.
struct TlsSettings {
    std::string caFile;  // PEM certificates of extra authorities; empty: the system's only
};

}  // namespace hs
