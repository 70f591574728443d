#pragma once
// The server's web side in one piece: storage, the HTTP listener and the leaderboard, version,
// ad, accounts, sign-in and realtime database services on it. The server binary starts it beside
// the relay; tests and benchmarks start it on their own.
#include <memory>
#include <string>

#include "server/accounts/accounts_service.hpp"
#include "server/auth/auth_service.hpp"
#include "server/core/worker_pool.hpp"
#include "server/database/database_service.hpp"
#include "server/http/http_server.hpp"
#include "server/leaderboard/leaderboard_service.hpp"
#include "server/promo/promo_service.hpp"
#include "server/version/version_service.hpp"
#include "server/web/web_stores.hpp"

namespace hs::server {

struct WebSettings {
    HttpSettings http;
    int storageWorkers = 2;
    LeaderboardSettings leaderboard;
    VersionSettings versions;
    PromoSettings promo;
    AccountsSettings accounts;
    AuthSettings auth;
    int accountWorkers = 2;  // password hashing; as many again run the accounts' store calls
    // Logins and sign-ups waiting for a hashing thread at most; past it they get 503.
    std::size_t hashQueue = 64;
    DatabaseSettings database;
    // The development leaderboard codes are refused on a bind other than loopback unless set.
    bool allowDevCodes = false;
};

// The sample ads folder that ships with the project.
std::string samplePromoFolder();

class WebServices {
public:
    // Opens the storage in dataDir (and, given its address, Redis, which the services then
    // share with the other server processes of a cluster), loads the ads and the ID-token
    // secret (made on first start); throws std::runtime_error with a message naming the file
    // or setting at fault. Leaderboard codes written by the admin command into dataDir win over
    // settings.leaderboard.codes.
    WebServices(WebSettings settings, const std::string& dataDir, Metrics& metrics,
                const std::optional<RedisAddress>& redis = std::nullopt);
    ~WebServices();

    WebStores& stores() { return *stores_; }
    // Who is behind an ID token, and who is friends with whom: for the realtime database.
    CallerDirectory& callers() { return *auth_; }
    AccountsService& accounts() { return *accounts_; }
    LeaderboardStore& leaderboardStore() { return stores_->leaderboard(); }

    // Publishes the versions of `fresh` and reads its ads folder again; false with `error`
    // set, and nothing changed, when the folder cannot be used.
    bool reload(const WebSettings& fresh, std::string& error);

    bool start(std::string& error) { return http_->start(error); }
    std::string address() const { return http_->address(); }
    std::uint16_t port() const { return http_->port(); }
    // Drains the listener, then finishes the storage jobs.
    void stop();

private:
    void addReadiness();

    // The storage is declared after the listener so that it is destroyed first: a job
    // finishing late still answers through the listener.
    std::unique_ptr<HttpServer> http_;
    std::unique_ptr<WebStores> stores_;
    std::unique_ptr<LeaderboardService> leaderboard_;
    std::unique_ptr<VersionService> versions_;
    std::unique_ptr<PromoService> promo_;
    // The pool is declared after the services whose jobs it runs, so it is joined first.
    std::unique_ptr<AccountsService> accounts_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<DatabaseService> database_;
    std::unique_ptr<WorkerPool> accountWorkers_;
    // Hashing has threads and a short queue of its own: a flood of guesses, each within its
    // limits, must not hold up token exchanges and friendship checks, nor queue for minutes.
    std::unique_ptr<WorkerPool> hashWorkers_;
};

}  // namespace hs::server
