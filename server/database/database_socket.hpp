#pragma once
// One game client's WebSocket on /db/ws. Frames are JSON ops, {"op": "set" | "get" | "sub" |
// "unsub" | "auth", "id": N, ...}; they are applied strictly one after another, each answered
// (by id) before the next starts, so the order a client issues is the order the database sees.
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/database/caller.hpp"
#include "server/http/websocket.hpp"

namespace hs::server {

class DatabaseService;
struct DbOutcome;

class DatabaseSocket : public std::enable_shared_from_this<DatabaseSocket> {
public:
    // `token` is the upgrade's bearer token, already verified, or empty: the client then
    // sends an "auth" op first.
    DatabaseSocket(DatabaseService& service, std::shared_ptr<WebSocket> socket, std::string token);

    // Sets the socket's callbacks; from then on the socket keeps this alive until it closes.
    void attach();
    // Closes the connection when its token has expired or been revoked meanwhile, or when it
    // has sent no "auth" op within the deadline.
    void recheckToken();
    // The account this connection now speaks for (a new token may name another one).
    // Counts the connection as the account's; false (and the connection refused) when the
    // account has its most open.
    bool presentAs(const std::string& socialId);
    // The same for an account the service has counted already (at the upgrade).
    void presentCounted(const std::string& socialId);

private:
    void received(std::string_view text);
    void closed();
    void pump();
    void execute(const nlohmann::json& op);
    void authenticate(const nlohmann::json& op);
    // Replies to op `id` and lets the next op run.
    void answer(long long id, const DbOutcome& outcome);
    void finished();
    // Says why, closes and (unless `quietly`, its caller logging it) writes a log line.
    void refuseConnection(std::string_view message, bool quietly = false,
                          std::string_view code = "unauthorized");
    void send(const nlohmann::json& message);

    DatabaseService& service_;
    std::shared_ptr<WebSocket> socket_;
    std::mutex mutex_;
    std::string token_;      // never logged
    std::string presentAs_;  // the account counted present through this connection
    std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();
    std::deque<nlohmann::json> ops_;
    bool busy_ = false, pumping_ = false, closed_ = false;
};

}  // namespace hs::server
