#pragma once
// A WebSocket connection after its upgrade. Internal to server/http.
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server/http/server_core.hpp"

namespace hs::server {

using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;

// Calls the route's upgrade handler and, unless it refuses, completes the handshake that
// `handshake` (the parsed upgrade request) asks for. Returns the refusal to send instead, if any.
std::optional<Response> upgradeToWebSocket(HttpServer::Core* core, boost::beast::tcp_stream& stream,
                                           Request& request, const BeastRequest& handshake,
                                           const Route& route);

}  // namespace hs::server
