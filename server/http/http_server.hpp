#pragma once
// The HTTP and WebSocket listener every web service of the server shares: request limits,
// JSON errors, an access log line per request, GET /healthz and GET /metrics.
#include <cstdint>
#include <memory>
#include <string>

#include "server/http/metrics.hpp"
#include "server/http/router.hpp"

namespace hs::server {

struct HttpSettings {
    std::string bind = "127.0.0.1";
    std::uint16_t port = 8080;  // 0: any free port
    int threads = 1;            // event loops
    std::size_t maxHeaderBytes = 8 * 1024;
    std::size_t maxBodyBytes = 64 * 1024;
    std::size_t maxSegmentBytes = 256;   // a path segment or query value, decoded
    double idleTimeoutSeconds = 30;      // a connection that sends nothing for this long is closed
    std::size_t maxConnections = 10000;  // lowered at start to what the open-file limit allows
    std::size_t maxConnectionsPerAddress = 256;
    std::size_t maxWebSocketMessageBytes = 64 * 1024;
    std::size_t maxWebSocketQueue = 1024;  // frames queued to a slow peer before it is closed
    std::size_t maxWebSocketQueueBytes = 4 * 1024 * 1024;  // and bytes
    // A WebSocket peer that answers no ping for this long is closed: a phone that lost its
    // network stops counting as connected.
    double webSocketIdleSeconds = 60;
    double drainSeconds = 5;  // how long stop() lets requests in progress finish
    bool accessLog = true;
};

class HttpServer {
public:
    HttpServer(HttpSettings settings, Metrics& metrics);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Services add their routes here before start().
    Router& router();

    // Binds and starts the event loops; false with a message when the address cannot be had.
    bool start(std::string& error);
    // "HOST:PORT" actually bound.
    std::string address() const;
    std::uint16_t port() const;

    // Stops accepting, lets requests in progress finish (up to drainSeconds), closes every
    // connection and joins the loops. Idempotent.
    void stop();

    struct Core;

private:
    std::unique_ptr<Core> core_;
};

}  // namespace hs::server
