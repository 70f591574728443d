/*
 * Keeps sign-in ids and refresh-token hashes in two SQLite tables. Each method runs its statements
 * inside one storage_.call job and returns what the job gives back; the jobs capture arguments by
 * reference, which relies on call waiting for them.
 */
#include "server/auth/sqlite_auth_store.hpp"

namespace hs::server {

SqliteAuthStore::SqliteAuthStore(Storage& storage) : storage_(storage) {
    storage_.call([](Database& db) {
        db.prepare(
              "CREATE TABLE IF NOT EXISTS auth_users (account TEXT PRIMARY KEY, uid TEXT NOT NULL "
              "UNIQUE)")
            .run();
        db.prepare(
              "CREATE TABLE IF NOT EXISTS refresh_tokens (hash TEXT PRIMARY KEY, account TEXT NOT "
              "NULL, expires_at INTEGER NOT NULL)")
            .run();
        // Lets the expiry delete in addRefreshToken find old rows without reading the whole table.
        db.prepare(
              "CREATE INDEX IF NOT EXISTS refresh_tokens_expiry ON refresh_tokens (expires_at)")
            .run();
    });
}

std::string SqliteAuthStore::uidFor(const std::string& accountId, const std::string& fresh) {
    return storage_.call([&](Database& db) {
        // An account that already has a uid keeps it: the insert does nothing and the select
        // returns the old one.
        db.prepare("INSERT INTO auth_users (account, uid) VALUES (?, ?) ON CONFLICT DO NOTHING")
            .bind(accountId, fresh)
            .run();
        auto& query = db.prepare("SELECT uid FROM auth_users WHERE account = ?");
        query.bind(accountId);
        // No row is found when the fresh uid already belongs to another account, as the conflict
        // clause skips that insert too.
        if (!query.step()) throw StorageError("no sign-in id could be kept for an account");
        return query.text(0);
    });
}

void SqliteAuthStore::addRefreshToken(const std::string& hash, const std::string& accountId,
                                      std::int64_t expiresAt, std::int64_t now) {
    storage_.call([&](Database& db) {
        db.prepare("DELETE FROM refresh_tokens WHERE expires_at <= ?").bind(now).run();
        db.prepare("INSERT INTO refresh_tokens (hash, account, expires_at) VALUES (?, ?, ?)")
            .bind(hash, accountId, expiresAt)
            .run();
    });
}

std::optional<std::string> SqliteAuthStore::takeRefreshToken(const std::string& hash,
                                                             std::int64_t now) {
    return storage_.call([&](Database& db) -> std::optional<std::string> {
        // Check and removal are one statement, so of two requests with the same token only one
        // gets the account.
        auto& take = db.prepare(
            "DELETE FROM refresh_tokens WHERE hash = ? AND expires_at > ? RETURNING account");
        take.bind(hash, now);
        if (!take.step()) return std::nullopt;
        std::string account = take.text(0);
        take.run();
        return account;
    });
}

}  // namespace hs::server
