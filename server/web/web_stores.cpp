/*
 * Picks one backend for all six stores at construction and keeps it for the object's lifetime.
 * Without a Redis address the stores are built on the local SQLite storage; with one they share a
 * single Redis client, and the SQLite storage is opened all the same. Shutdown goes the other way,
 * from the change stream through Redis to the storage.
 */
#include "server/web/web_stores.hpp"

#include "server/accounts/sqlite_account_store.hpp"
#include "server/auth/sqlite_auth_store.hpp"
#include "server/database/sqlite_database_store.hpp"
#include "server/leaderboard/sqlite_leaderboard_store.hpp"
#include "server/promo/sqlite_promo_store.hpp"
#include "server/redis/redis_account_stores.hpp"
#include "server/redis/redis_database_store.hpp"
#include "server/redis/redis_stores.hpp"
#include "server/version/sqlite_version_store.hpp"

namespace hs::server {

WebStores::WebStores(const std::string& dataDir, const std::optional<RedisAddress>& redis,
                     int workers, std::size_t maxReadEntries)
    : storage_(std::make_unique<Storage>(Storage::fileIn(dataDir), workers)) {
    if (!redis) {
        leaderboard_ = std::make_unique<SqliteLeaderboardStore>(*storage_);
        versions_ = std::make_unique<SqliteVersionStore>(*storage_);
        promo_ = std::make_unique<SqlitePromoStore>(*storage_);
        accounts_ = std::make_unique<SqliteAccountStore>(*storage_);
        auth_ = std::make_unique<SqliteAuthStore>(*storage_);
        database_ = std::make_unique<SqliteDatabaseStore>(*storage_, maxReadEntries);
        return;
    }
    // Redis answers one request at a time per connection: more workers than SQLite's keep
    // a slow reply from holding the rest.
    redis_ = std::make_unique<Redis>(RedisSettings{*redis, 2 * workers}, "http");
    // The client must exist before these lines, since each store is built on *redis_. With workers
    // at 2 it was given 2 * 2 = 4.
    leaderboard_ = std::make_unique<RedisLeaderboardStore>(*redis_);
    versions_ = std::make_unique<RedisVersionStore>(*redis_);
    promo_ = std::make_unique<RedisPromoStore>(*redis_);
    accounts_ = std::make_unique<RedisAccountStore>(*redis_);
    auth_ = std::make_unique<RedisAuthStore>(*redis_);
    database_ = std::make_unique<RedisDatabaseStore>(*redis_, maxReadEntries);
}

WebStores::~WebStores() {
    // Members are destroyed in reverse order, the stores before redis_ and storage_, so the
    // workers are stopped here while the stores still exist.
    stop();
}

// The cast gives null for the SQLite store, so that mode goes straight to the storage, which
// exists in both modes and needs no test.
void WebStores::stop() {
    // The change stream waits on Redis's workers: it stops first.
    if (auto* stream = dynamic_cast<RedisDatabaseStore*>(database_.get())) stream->stop();
    if (redis_) redis_->stop();
    storage_->stop();
}

}  // namespace hs::server
