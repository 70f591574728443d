#pragma once
// The realtime database's web side: GET and PUT /db/{path}.json for tools and tests, and the
// WebSocket /db/ws the game speaks, where one connection's sets, reads and subscriptions are
// applied and answered in the order they were sent. Every request carries an ID token; the
// write rules, the per-caller pacing and the limits on paths and values are applied here,
// the values themselves live in a DatabaseStore.
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "server/core/throttled_log.hpp"
#include "server/database/caller.hpp"
#include "server/database/caller_cache.hpp"
#include "server/database/caller_pacer.hpp"
#include "server/database/database_store.hpp"
#include "server/database/db_path.hpp"
#include "server/database/subscription_hub.hpp"
#include "server/http/metrics.hpp"
#include "server/http/router.hpp"

namespace hs::server {

struct DatabaseSettings {
    DbPathLimits paths;
    std::size_t maxValueBytes = 4096;    // a stored string, in bytes of UTF-8
    std::size_t maxReadEntries = 10000;  // leaves one read may gather below a path
    std::size_t maxPendingOps = 256;     // per WebSocket; a client past it is disconnected
    // Subscriptions one WebSocket may hold: each change below a watched path is read afresh
    // and queued for every one of them.
    std::size_t maxSubscriptionsPerSocket = 64;
    std::size_t maxSubscriptionsPerAccount = 256;  // on all its sockets together
    // WebSockets one account may have open: each may hold websocket_max_queue_bytes of
    // reports the server has yet to send.
    std::size_t maxSocketsPerAccount = 8;
    // The most one subscription report may carry: each change below a watched path sends
    // the whole value below it again.
    std::size_t maxSubscriptionBytes = 64 * 1024;
    // The most one player's record (everything below users/ID, paths and values) may hold.
    std::size_t maxRecordBytes = 64 * 1024;
    double authSeconds = 10;  // a WebSocket opened without a token has this long
                              // to send its "auth" op
    PaceLimit reads{20, 40};  // per caller
    PaceLimit writes{20, 40};
};

// The answer to one operation, as HTTP status and JSON error code (empty when it succeeded).
struct DbOutcome {
    unsigned status = 200;
    std::string code, message;
    std::optional<nlohmann::json> value;  // reads

    bool ok() const { return code.empty(); }
    static DbOutcome error(unsigned status, std::string code, std::string message) {
        return {status, std::move(code), std::move(message), std::nullopt};
    }
};

class DatabaseSocket;

class DatabaseService {
public:
    DatabaseService(DatabaseSettings settings, DatabaseStore& store, CallerDirectory& callers,
                    Metrics& metrics);
    ~DatabaseService();

    void addRoutes(Router& router);
    // Ends the timer thread; call after the listener has stopped.
    void stop();

    // Shared by both interfaces. `path` has been checked with checkPath; `done` may run on any
    // thread.
    void read(const Caller& caller, std::string path, std::function<void(DbOutcome)> done);
    void write(const Caller& caller, std::string path, const nlohmann::json& value,
               std::function<void(DbOutcome)> done);
    void subscribe(const Caller& caller, const std::shared_ptr<WebSocket>& socket, long long id,
                   std::string path, std::string ack, std::function<void(DbOutcome)> done);
    void unsubscribe(const WebSocket* socket, long long id) { hub_.unsubscribe(socket, id); }

    // A bad_path outcome, or nothing when the path is one the database takes.
    std::optional<DbOutcome> checkPath(std::string_view path) const;
    // The caller of an ID token, or nothing (malformed, forged, expired).
    std::optional<Caller> verify(std::string_view token) { return verified_.verify(token); }
    const DatabaseSettings& settings() const { return settings_; }

    // A socket closed for sending no "auth" op in time: counted, and logged at a bounded rate.
    void countUnauthenticated(const std::string& remote);

    void opened(const std::shared_ptr<DatabaseSocket>& socket);
    void closed(const DatabaseSocket* socket, const WebSocket* webSocket);

    // Presence: how many WebSockets each account has open. When an account's last one closes
    // or times out, its "OnlineStatus" is written "Offline", so a game that crashed or lost
    // its network does not stay "Online" for its friends.
    // False, counting nothing, when the account has its most sockets open already.
    bool present(const std::string& socialId, const std::string& remote);
    void absent(const std::string& socialId);

private:
    void readNow(std::string path, std::function<void(DbOutcome)> done, int attempt);
    void writeNow(std::string path, std::string value, std::optional<DbQuota> quota,
                  std::function<void(DbOutcome)> done, int attempt);
    DbOutcome overQuota(const DbQuota& quota, const std::string& path);
    void paced(const Caller& caller, CallerPacer::Kind kind, std::function<void()> job);
    void count(const char* op, const DbOutcome& outcome);
    void refuseSubscription(std::string message, const std::function<void(DbOutcome)>& done);
    void recheckTokens();

    DatabaseSettings settings_;
    DatabaseStore& store_;
    CallerDirectory& callers_;
    CallerCache verified_{callers_};
    Metrics& metrics_;
    Counter& subscriptionsRefusedTooLarge_;
    SubscriptionHub hub_;
    Counter& delayedReads_;
    Counter& delayedWrites_;
    Counter& unauthenticated_;
    Counter& subscriptionsRefusedPerSocket_;
    Counter& subscriptionsRefusedPerAccount_;
    Counter& writesOverQuota_;
    Counter& socketsRefused_;
    ThrottledLog socketsLog_;
    ThrottledLog subscriptionsLog_;
    ThrottledLog quotaLog_;
    ThrottledLog unauthenticatedLog_;
    std::mutex socketsMutex_;
    std::map<const DatabaseSocket*, std::weak_ptr<DatabaseSocket>> sockets_;
    std::mutex presenceMutex_;
    std::map<std::string, int> presence_;  // open sockets by account
    CallerPacer pacer_;                    // last: its timer thread stops before the rest goes
};

}  // namespace hs::server
