#pragma once
// What a player on another machine types to reach this server: the game's --server flag with
// the host (and the relay's port when it is not the game's default), and the web address to
// set when the web services are not on their default port. Nothing for a loopback server.
#include <string>
#include <vector>

namespace hs::server {

// `relay` and `http` are the services' "HOST:PORT" ("" when the service does not run).
std::vector<std::string> reachHints(const std::string& bind, const std::string& relay,
                                    const std::string& http);

}  // namespace hs::server
