#pragma once
// A WebSocket connection after its upgrade. Internal to server/http.
#include <boost/beast/core/tcp_stream.hpp>

#include "server/http/server_core.hpp"

namespace hs::server {

// Calls the route's upgrade handler and, unless it refuses, completes the handshake.
// Returns the refusal to send instead, if any.
std::optional<Response> upgradeToWebSocket(HttpServer::Core* core, boost::beast::tcp_stream& stream,
                                           Request& request, const Route& route);

}  // namespace hs::server
