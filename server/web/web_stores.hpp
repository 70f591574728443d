#pragma once
// The stores of the web services, on the embedded SQLite file or, for a cluster, on the Redis
// that every server process shares. The SQLite storage stays open either way for the services
// that keep only local state there.
#include <memory>
#include <optional>
#include <string>

#include "server/accounts/account_store.hpp"
#include "server/auth/auth_store.hpp"
#include "server/database/database_store.hpp"
#include "server/leaderboard/leaderboard_store.hpp"
#include "server/promo/promo_store.hpp"
#include "server/redis/redis_client.hpp"
#include "server/storage/storage.hpp"
#include "server/version/version_store.hpp"

namespace hs::server {

class WebStores {
public:
    // Opens the SQLite file in dataDir and, given an address, Redis; throws StorageError.
    // A database read of more than `maxReadEntries` leaves below one path is refused.
    WebStores(const std::string& dataDir, const std::optional<RedisAddress>& redis, int workers,
              std::size_t maxReadEntries = 10000);
    ~WebStores();

    Storage& storage() { return *storage_; }
    Redis* redis() { return redis_.get(); }  // null without one
    LeaderboardStore& leaderboard() { return *leaderboard_; }
    VersionStore& versions() { return *versions_; }
    PromoStore& promo() { return *promo_; }
    AccountStore& accounts() { return *accounts_; }
    AuthStore& auth() { return *auth_; }
    DatabaseStore& database() { return *database_; }

    // Finishes the jobs in flight. Idempotent.
    void stop();

private:
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<Redis> redis_;
    std::unique_ptr<LeaderboardStore> leaderboard_;
    std::unique_ptr<VersionStore> versions_;
    std::unique_ptr<PromoStore> promo_;
    std::unique_ptr<AccountStore> accounts_;
    std::unique_ptr<AuthStore> auth_;
    std::unique_ptr<DatabaseStore> database_;
};

}  // namespace hs::server
