#include "server/database/database_service.hpp"

#include "server/core/log.hpp"
#include "server/database/database_rules.hpp"
#include "server/database/database_socket.hpp"
#include "server/http/json_body.hpp"
#include "server/storage/disk_full.hpp"

namespace hs::server {

namespace {

// A store whose queue is full is asked again this often, up to this many times (about five
// seconds), before a request is answered "busy".
constexpr auto kBusyRetry = std::chrono::milliseconds(50);
constexpr int kBusyAttempts = 100;

DbOutcome busy() {
    return DbOutcome::error(503, "busy", "the server is busy; try again shortly");
}

DbOutcome failed() {
    if (diskFullFlag())
        return DbOutcome::error(503, std::string(kDiskFullCode), std::string(kDiskFullMessage));
    return DbOutcome::error(500, "internal", "the database could not be reached");
}

DbOutcome tooLarge() {
    return DbOutcome::error(413, "too_large", "there is too much below this path to read at once");
}

// "Authorization: Bearer TOKEN" -> TOKEN, or empty.
std::string bearerToken(const Request& request) {
    auto header = request.header("Authorization");
    if (!header) return {};
    std::string_view value = *header;
    constexpr std::string_view scheme = "bearer ";
    // A header with the scheme and nothing after it counts as having no token.
    if (value.size() <= scheme.size()) return {};
    // The scheme is compared without regard to case, so "BEARER abc" and "Bearer abc" both give
    // "abc".
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) != scheme[i]) return {};
    return std::string(value.substr(scheme.size()));
}

Response toResponse(const DbOutcome& outcome) {
    if (!outcome.ok()) return Response::error(outcome.status, outcome.code, outcome.message);
    // A success without a value becomes JSON null, so reading a path that holds nothing answers
    // 200 with null rather than an error.
    return Response::json(outcome.value ? *outcome.value : nlohmann::json());
}

}  // namespace

DatabaseService::DatabaseService(DatabaseSettings settings, DatabaseStore& store,
                                 CallerDirectory& callers, Metrics& metrics)
    : settings_(settings),
      store_(store),
      callers_(callers),
      metrics_(metrics),
      subscriptionsRefusedTooLarge_(metrics.counter(
          "database_subscriptions_refused_total",
          "Subscriptions refused: the socket or account held its most, or the value is too large",
          {{"reason", "too_large"}})),
      hub_(store, settings.maxSubscriptionBytes, subscriptionsRefusedTooLarge_),
      delayedReads_(metrics.counter("database_delayed_total",
                                    "Database requests held back by the per-caller pace",
                                    {{"op", "get"}})),
      delayedWrites_(metrics.counter("database_delayed_total",
                                     "Database requests held back by the per-caller pace",
                                     {{"op", "set"}})),
      unauthenticated_(metrics.counter("database_sockets_unauthenticated_total",
                                       "WebSockets closed for sending no auth op in time")),
      subscriptionsRefusedPerSocket_(metrics.counter(
          "database_subscriptions_refused_total",
          "Subscriptions refused: the socket or account held its most, or the value is too large",
          {{"reason", "per_socket"}})),
      subscriptionsRefusedPerAccount_(metrics.counter(
          "database_subscriptions_refused_total",
          "Subscriptions refused: the socket or account held its most, or the value is too large",
          {{"reason", "per_account"}})),
      writesOverQuota_(metrics.counter("database_writes_refused_total",
                                       "Database writes refused: the record was at its quota",
                                       {{"reason", "quota"}})),
      socketsRefused_(metrics.counter("database_sockets_refused_total",
                                      "Database WebSockets closed: the account had its most open",
                                      {{"reason", "per_account"}})),
      socketsLog_(serviceLog("database")),
      subscriptionsLog_(serviceLog("database")),
      quotaLog_(serviceLog("database")),
      unauthenticatedLog_(serviceLog("database")),
      pacer_(settings.reads, settings.writes) {
    metrics.gauge("database_subscriptions", "Live database subscriptions",
                  [count = hub_.counter()] { return static_cast<double>(count->load()); });
    pacer_.every(std::chrono::seconds(1), [this] { recheckTokens(); });
}

DatabaseService::~DatabaseService() {
    stop();
}

// Requests still held by the pace or waiting to retry a busy store are dropped with the timer
// thread, and their done is not called.
void DatabaseService::stop() {
    pacer_.stop();
}

std::optional<DbOutcome> DatabaseService::checkPath(std::string_view path) const {
    std::string why = invalidDbPath(path, settings_.paths);
    if (why.empty()) return std::nullopt;
    return DbOutcome::error(400, "bad_path", why);
}

// The counter is looked up on each call because its result label varies: "ok", or the error code
// such as "busy" or "forbidden".
void DatabaseService::count(const char* op, const DbOutcome& outcome) {
    metrics_
        .counter("database_operations_total", "Database operations answered, by op and result",
                 {{"op", op}, {"result", outcome.ok() ? "ok" : outcome.code}})
        .add();
}

// Both ids are strings in one bucket map; uid stands in only when there is no social id. A job
// within the limit has already run by the time pace() returns, and only one that was held back
// adds to the delayed counter.
void DatabaseService::paced(const Caller& caller, CallerPacer::Kind kind,
                            std::function<void()> job) {
    bool read = kind == CallerPacer::Kind::Read;
    if (pacer_.pace(caller.socialId.empty() ? caller.uid : caller.socialId, kind, std::move(job)))
        (read ? delayedReads_ : delayedWrites_).add();
}

void DatabaseService::read(const Caller& caller, std::string path,
                           std::function<void(DbOutcome)> done) {
    // The count wraps the final callback, so a read that was retried several times is still
    // counted once, with its last result.
    auto counted = [this, done = std::move(done)](DbOutcome outcome) {
        count("get", outcome);
        done(std::move(outcome));
    };
    paced(caller, CallerPacer::Kind::Read,
          [this, path = std::move(path), counted = std::move(counted)]() mutable {
              readNow(std::move(path), std::move(counted), 0);
          });
}

// Attempts run from 0 to 99: the store is asked at most 100 times with 99 waits of 50 ms between,
// 4.95 s plus the store's own time, before the answer is busy.
void DatabaseService::readNow(std::string path, std::function<void(DbOutcome)> done, int attempt) {
    // The callback keeps its own copy of the path, since a retry needs it after this call has
    // returned.
    store_.get(path, [this, path, done = std::move(done), attempt](DbRead read) mutable {
        switch (read.status) {
            case DbRead::Status::Ok:
                return done({200, {}, {}, read.value ? std::move(*read.value) : nlohmann::json()});
            case DbRead::Status::TooLarge:
                return done(tooLarge());
            case DbRead::Status::Failed:
                return done(failed());
            case DbRead::Status::Busy:
                if (attempt + 1 >= kBusyAttempts) return done(busy());
                // Retries go straight to the timer and not through paced(), so a busy store
                // doesn't use up more of the caller's allowance.
                pacer_.after(kBusyRetry, [this, path = std::move(path), done = std::move(done),
                                          attempt]() mutable {
                    readNow(std::move(path), std::move(done), attempt + 1);
                });
        }
    });
}

void DatabaseService::write(const Caller& caller, std::string path, const nlohmann::json& value,
                            std::function<void(DbOutcome)> done) {
    auto finish = [this, done = std::move(done)](DbOutcome outcome) {
        count("set", outcome);
        done(std::move(outcome));
    };
    if (!value.is_string())
        return finish(DbOutcome::error(400, "bad_value", "a value is a JSON string"));
    std::string text = value.get<std::string>();
    if (text.size() > settings_.maxValueBytes)
        return finish(DbOutcome::error(
            413, "value_too_large",
            "a value is at most " + std::to_string(settings_.maxValueBytes) + " bytes"));
    WriteRule rule = writeRule(caller, path, text);
    if (rule.verdict == WriteRule::Verdict::Deny)
        return finish(DbOutcome::error(403, "forbidden", rule.reason));
    // Every write the rules allow lies in a player's record, "users/ID/...": the record
    // bounds what one account (and its friends' challenges) can make the server keep.
    DbQuota quota{"users/" + std::string(dbKeys(path)[1]), settings_.maxRecordBytes};
    auto run = [this, caller, path = std::move(path), text = std::move(text),
                quota = std::move(quota), finish]() mutable {
        paced(caller, CallerPacer::Kind::Write,
              [this, path = std::move(path), text = std::move(text), quota = std::move(quota),
               finish = std::move(finish)]() mutable {
                  writeNow(std::move(path), std::move(text), std::move(quota), std::move(finish),
                           0);
              });
    };
    if (rule.verdict == WriteRule::Verdict::Allow) return run();
    callers_.areFriends(caller.socialId, rule.owner,
                        [run = std::move(run), finish](bool friends) mutable {
                            if (friends) return run();
                            finish(DbOutcome::error(403, "forbidden",
                                                    "only the record's owner and friends of its "
                                                    "owner write the challenge slot"));
                        });
}

void DatabaseService::writeNow(std::string path, std::string value, std::optional<DbQuota> quota,
                               std::function<void(DbOutcome)> done, int attempt) {
    store_.set(path, value, quota,
               [this, path, value, quota, done = std::move(done),
                attempt](DatabaseStore::Written written) mutable {
                   if (written == DatabaseStore::Written::Ok) return done(DbOutcome{});
                   if (written == DatabaseStore::Written::Failed) return done(failed());
                   if (written == DatabaseStore::Written::OverQuota)
                       return done(overQuota(*quota, path));
                   if (attempt + 1 >= kBusyAttempts) return done(busy());
                   pacer_.after(kBusyRetry, [this, path = std::move(path), value = std::move(value),
                                             quota = std::move(quota), done = std::move(done),
                                             attempt]() mutable {
                       writeNow(std::move(path), std::move(value), std::move(quota),
                                std::move(done), attempt + 1);
                   });
               });
}

DbOutcome DatabaseService::overQuota(const DbQuota& quota, const std::string& path) {
    writesOverQuota_.add();
    quotaLog_.warn("{} holds its {} bytes: a write of {} that would grow it refused", quota.root,
                   quota.maxBytes, path);
    return DbOutcome::error(413, "quota_exceeded",
                            fmt::format("a player's record holds at most {} bytes of paths and "
                                        "values; write less or overwrite what is there",
                                        quota.maxBytes));
}

void DatabaseService::subscribe(const Caller& caller, const std::shared_ptr<WebSocket>& socket,
                                long long id, std::string path, std::string ack,
                                std::function<void(DbOutcome)> done) {
    if (hub_.countFor(socket.get()) >= settings_.maxSubscriptionsPerSocket) {
        subscriptionsRefusedPerSocket_.add();
        subscriptionsLog_.warn(
            "websocket {}: a subscription over the {} one socket may hold, refused",
            socket->remote(), settings_.maxSubscriptionsPerSocket);
        return refuseSubscription("a connection holds at most " +
                                      std::to_string(settings_.maxSubscriptionsPerSocket) +
                                      " subscriptions; unsubscribe one first",
                                  done);
    }
    // Each socket within its share, many sockets could still watch without end.
    if (hub_.countForAccount(caller.uid) >= settings_.maxSubscriptionsPerAccount) {
        subscriptionsRefusedPerAccount_.add();
        subscriptionsLog_.warn(
            "websocket {}: a subscription over the {} one account may hold on all its "
            "connections, refused",
            socket->remote(), settings_.maxSubscriptionsPerAccount);
        return refuseSubscription("an account holds at most " +
                                      std::to_string(settings_.maxSubscriptionsPerAccount) +
                                      " subscriptions on all its connections; unsubscribe one "
                                      "first",
                                  done);
    }
    // A subscription's first report is a read, and paced as one.
    paced(caller, CallerPacer::Kind::Read,
          [this, weak = std::weak_ptr<WebSocket>(socket), uid = caller.uid, id,
           path = std::move(path), ack = std::move(ack), done = std::move(done)]() mutable {
              auto live = weak.lock();
              if (!live) return;
              hub_.subscribe(live, uid, id, std::move(path), std::move(ack),
                             [this, done = std::move(done)](DbRead::Status status) {
                                 DbOutcome outcome;
                                 if (status == DbRead::Status::TooLarge)
                                     outcome = DbOutcome::error(
                                         413, "too_large",
                                         fmt::format("there is too much below this path to "
                                                     "watch (at most {} bytes)",
                                                     settings_.maxSubscriptionBytes));
                                 if (status == DbRead::Status::Busy) outcome = busy();
                                 if (status == DbRead::Status::Failed) outcome = failed();
                                 count("sub", outcome);
                                 done(std::move(outcome));
                             });
          });
}

void DatabaseService::refuseSubscription(std::string message,
                                         const std::function<void(DbOutcome)>& done) {
    DbOutcome refused = DbOutcome::error(429, "too_many_subscriptions", std::move(message));
    count("sub", refused);
    done(std::move(refused));
}

// The raw pointer serves only as a key; the weak pointer beside it tells whether the socket still
// exists, and the map never extends its life.
void DatabaseService::opened(const std::shared_ptr<DatabaseSocket>& socket) {
    std::lock_guard lock(socketsMutex_);
    sockets_[socket.get()] = socket;
}

void DatabaseService::closed(const DatabaseSocket* socket, const WebSocket* webSocket) {
    // Done before the lock is taken, so socketsMutex_ is not held during a call into the hub.
    hub_.unsubscribeAll(webSocket);
    std::lock_guard lock(socketsMutex_);
    sockets_.erase(socket);
}

bool DatabaseService::present(const std::string& socialId, const std::string& remote) {
    {
        std::lock_guard lock(presenceMutex_);
        int& open = presence_[socialId];
        if (static_cast<std::size_t>(open) < settings_.maxSocketsPerAccount) {
            ++open;
            return true;
        }
    }
    socketsRefused_.add();
    socketsLog_.warn("websocket {}: account {} already has its {} connections open; disconnected",
                     remote, socialId, settings_.maxSocketsPerAccount);
    return false;
}

void DatabaseService::absent(const std::string& socialId) {
    {
        std::lock_guard lock(presenceMutex_);
        auto found = presence_.find(socialId);
        if (found == presence_.end() || --found->second > 0) return;
        presence_.erase(found);
    }
    // The key friends' games already read; nothing else of the record changes.
    // The server's own write, outside the record's quota: a full record still goes Offline.
    writeNow(
        "users/" + socialId + "/OnlineStatus", "Offline", std::nullopt,
        [socialId](DbOutcome outcome) {
            if (!outcome.ok())
                serviceLog("database")
                    ->warn("{}: could not be marked Offline: {}", socialId, outcome.message);
        },
        0);
}

void DatabaseService::countUnauthenticated(const std::string& remote) {
    unauthenticated_.add();
    unauthenticatedLog_.warn("websocket {}: no \"auth\" op within {} s; disconnected", remote,
                             settings_.authSeconds);
}

// Runs on the pacer's timer thread. Strong pointers are collected under the lock and used after
// its release: they keep each socket alive through its recheck, and a recheck that leads to
// closed() can take the same mutex without deadlock.
void DatabaseService::recheckTokens() {
    std::vector<std::shared_ptr<DatabaseSocket>> open;
    {
        std::lock_guard lock(socketsMutex_);
        for (auto& [raw, weak] : sockets_)
            if (auto socket = weak.lock()) open.push_back(std::move(socket));
    }
    for (auto& socket : open) socket->recheckToken();
}

void DatabaseService::addRoutes(Router& router) {
    // "users/42/OnlineStatus.json" -> "users/42/OnlineStatus", after the caller's token.
    auto prepare = [this](const Request& request, std::string& path,
                          Caller& caller) -> std::optional<Response> {
        path = request.param("path");
        constexpr std::string_view suffix = ".json";
        if (!path.ends_with(suffix))
            return Response::error(404, "not_found", "database paths end in .json");
        path.resize(path.size() - suffix.size());
        if (auto bad = checkPath(path)) return toResponse(*bad);
        std::string token = bearerToken(request);
        if (token.empty())
            return Response::error(401, "unauthorized",
                                   "send your ID token as \"Authorization: Bearer TOKEN\"");
        auto verified = verify(token);
        if (!verified)
            return Response::error(401, "unauthorized",
                                   "the ID token is malformed, forged or expired");
        caller = std::move(*verified);
        return std::nullopt;
    };
    router.add("GET", "/db/{path*}", Handler([this, prepare](Request& request, Responder r) {
                   std::string path;
                   Caller caller;
                   if (auto refusal = prepare(request, path, caller)) return r.send(*refusal);
                   auto shared = std::make_shared<Responder>(std::move(r));
                   read(caller, std::move(path),
                        [shared](DbOutcome outcome) { shared->send(toResponse(outcome)); });
               }));
    router.add("PUT", "/db/{path*}", Handler([this, prepare](Request& request, Responder r) {
                   std::string path;
                   Caller caller;
                   if (auto refusal = prepare(request, path, caller)) return r.send(*refusal);
                   auto value = parseJsonBody(request.body());
                   if (value.is_discarded())
                       return r.send(Response::error(400, "bad_json",
                                                     "the body is not JSON: send a JSON string"));
                   auto shared = std::make_shared<Responder>(std::move(r));
                   // Only a string is kept for the answer; anything else is refused by write.
                   std::string text = value.is_string() ? value.get<std::string>() : "";
                   write(caller, std::move(path), value,
                         [shared, text = std::move(text)](DbOutcome outcome) {
                             if (outcome.ok()) outcome.value = text;
                             shared->send(toResponse(outcome));
                         });
               }));
    router.websocket("/db/ws",
                     [this](const Request& request,
                            const std::shared_ptr<WebSocket>& ws) -> std::optional<Response> {
                         std::string token = bearerToken(request);
                         // No token: the client sends an "auth" op first. A token that fails is
                         // refused now.
                         std::optional<Caller> caller;
                         if (!token.empty() && !(caller = verify(token)))
                             return Response::error(401, "unauthorized",
                                                    "the ID token is malformed, forged or expired");
                         if (caller && !present(caller->socialId, request.remote))
                             return Response::error(429, "too_many_connections",
                                                    "this account has as many connections open "
                                                    "as it may; close one");
                         auto socket =
                             std::make_shared<DatabaseSocket>(*this, ws, std::move(token));
                         socket->attach();
                         opened(socket);
                         if (caller) socket->presentCounted(caller->socialId);
                         return std::nullopt;
                     });
}

}  // namespace hs::server
