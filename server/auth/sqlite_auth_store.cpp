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
        db.prepare(
              "CREATE INDEX IF NOT EXISTS refresh_tokens_expiry ON refresh_tokens (expires_at)")
            .run();
        // Files from before chains: their tokens each form a chain of one.
        auto& columns =
            db.prepare("SELECT 1 FROM pragma_table_info('refresh_tokens') WHERE name = 'chain'");
        columns.bind();
        if (!columns.step()) {
            db.prepare("ALTER TABLE refresh_tokens ADD COLUMN chain TEXT NOT NULL DEFAULT ''")
                .run();
            db.prepare("ALTER TABLE refresh_tokens ADD COLUMN used INTEGER NOT NULL DEFAULT 0")
                .run();
        }
        db.prepare("CREATE INDEX IF NOT EXISTS refresh_tokens_chain ON refresh_tokens (chain)")
            .run();
        db.prepare("CREATE INDEX IF NOT EXISTS refresh_tokens_account ON refresh_tokens (account)")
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
                                      const std::string& chain, std::int64_t expiresAt,
                                      std::int64_t now) {
    storage_.call([&](Database& db) {
        db.prepare("DELETE FROM refresh_tokens WHERE expires_at <= ?").bind(now).run();
        db.prepare(
              "INSERT INTO refresh_tokens (hash, account, chain, expires_at) VALUES (?, ?, ?, ?)")
            .bind(hash, accountId, chain, expiresAt)
            .run();
    });
}

AuthStore::Taken SqliteAuthStore::takeRefreshToken(const std::string& hash, std::int64_t now) {
    return storage_.call([&](Database& db) {
        return db.transaction([&] {
            Taken taken;
            auto& find = db.prepare(
                "SELECT account, chain, used FROM refresh_tokens WHERE hash = ? AND expires_at > "
                "?");
            find.bind(hash, now);
            if (!find.step()) return taken;
            taken.accountId = find.text(0);
            taken.chain = find.text(1);
            bool used = find.integer(2) != 0;
            find.run();
            if (!used) {
                db.prepare("UPDATE refresh_tokens SET used = 1 WHERE hash = ?").bind(hash).run();
                taken.outcome = Taken::Outcome::Live;
                return taken;
            }
            if (taken.chain.empty())
                db.prepare("DELETE FROM refresh_tokens WHERE hash = ?").bind(hash).run();
            else
                db.prepare("DELETE FROM refresh_tokens WHERE chain = ?").bind(taken.chain).run();
            taken.revoked = db.changes();
            taken.outcome = Taken::Outcome::Reused;
            return taken;
        });
    });
}

std::int64_t SqliteAuthStore::revokeRefreshTokens(const std::string& accountId) {
    return storage_.call([&](Database& db) {
        db.prepare("DELETE FROM refresh_tokens WHERE account = ?").bind(accountId).run();
        return db.changes();
    });
}

void SqliteAuthStore::forget(const std::string& accountId) {
    storage_.call([&](Database& db) {
        db.transaction([&] {
            db.prepare("DELETE FROM refresh_tokens WHERE account = ?").bind(accountId).run();
            db.prepare("DELETE FROM auth_users WHERE account = ?").bind(accountId).run();
        });
    });
}

}  // namespace hs::server
