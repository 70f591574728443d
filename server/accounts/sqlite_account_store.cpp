#include "server/accounts/sqlite_account_store.hpp"

namespace hs::server {

namespace {

constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, user_name TEXT NOT NULL UNIQUE "
    "COLLATE NOCASE, display_name TEXT NOT NULL, password_hash TEXT NOT NULL)",
    // One row per direction, so a friend list is one index range.
    "CREATE TABLE IF NOT EXISTS friendships (account TEXT NOT NULL REFERENCES accounts(id), "
    "friend TEXT NOT NULL REFERENCES accounts(id), PRIMARY KEY (account, friend)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS access_tokens (hash TEXT PRIMARY KEY, account TEXT NOT NULL "
    "REFERENCES accounts(id), expires_at INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS access_tokens_expiry ON access_tokens (expires_at)",
    "CREATE INDEX IF NOT EXISTS access_tokens_account ON access_tokens (account)",
    "CREATE TABLE IF NOT EXISTS app_requests (id INTEGER PRIMARY KEY, sender TEXT NOT NULL, "
    "message TEXT NOT NULL, title TEXT NOT NULL, data TEXT NOT NULL, created_at INTEGER NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS app_request_recipients (request INTEGER NOT NULL REFERENCES "
    "app_requests(id), recipient TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS app_request_recipients_to ON app_request_recipients (recipient, "
    "request)",
    "CREATE TABLE IF NOT EXISTS bans (account TEXT PRIMARY KEY REFERENCES accounts(id), until "
    "INTEGER NOT NULL)",
};

// accountAt reads these columns by position, so the two must change together; friends() keeps the
// same order in its own SELECT.
constexpr const char* kColumns = "SELECT id, user_name, display_name, password_hash FROM accounts";

Account accountAt(Statement& row) {
    return {row.text(0), row.text(1), row.text(2), row.text(3)};
}

std::optional<Account> one(Statement& query) {
    if (!query.step()) return std::nullopt;
    return accountAt(query);
}

// One direction is enough to look at, because befriend and unfriend write and delete both rows
// together.
bool friendsIn(Database& db, const std::string& a, const std::string& b) {
    auto& query = db.prepare("SELECT 1 FROM friendships WHERE account = ? AND friend = ?");
    query.bind(a, b);
    return query.step();
}

}  // namespace

SqliteAccountStore::SqliteAccountStore(Storage& storage) : storage_(storage) {
    storage_.call([](Database& db) {
        for (const char* sql : kSchema) db.prepare(sql).run();
    });
}

AccountStore::Created SqliteAccountStore::create(const Account& account) {
    return storage_.call([&](Database& db) {
        return db.transaction([&] {
            // The first column is 1 when the row found has the new id and 0 when only the name
            // matched. If one row clashes by id and another by name, either may come first; after
            // IdTaken, createAccount's next try meets the name.
            auto& taken = db.prepare("SELECT id = ? FROM accounts WHERE id = ? OR user_name = ?");
            taken.bind(account.id, account.id, account.userName);
            if (taken.step()) return taken.integer(0) ? Created::IdTaken : Created::NameTaken;
            db.prepare(
                  "INSERT INTO accounts (id, user_name, display_name, password_hash) VALUES (?, ?, "
                  "?, ?)")
                .bind(account.id, account.userName, account.displayName, account.passwordHash)
                .run();
            return Created::Ok;
        });
    });
}

std::optional<Account> SqliteAccountStore::byName(const std::string& userName) {
    return storage_.call([&](Database& db) {
        return one(db.prepare(std::string(kColumns) + " WHERE user_name = ?").bind(userName));
    });
}

std::optional<Account> SqliteAccountStore::byId(const std::string& id) {
    return storage_.call([&](Database& db) {
        return one(db.prepare(std::string(kColumns) + " WHERE id = ?").bind(id));
    });
}

// An unknown id changes no row and gives no sign of it.
void SqliteAccountStore::setPasswordHash(const std::string& id, const std::string& hash) {
    storage_.call([&](Database& db) {
        db.prepare("UPDATE accounts SET password_hash = ? WHERE id = ?").bind(hash, id).run();
    });
}

std::vector<Account> SqliteAccountStore::all() {
    return storage_.call([&](Database& db) {
        auto& query = db.prepare(std::string(kColumns) + " ORDER BY user_name");
        query.bind();
        std::vector<Account> out;
        while (query.step()) out.push_back(accountAt(query));
        return out;
    });
}

bool SqliteAccountStore::remove(const std::string& id) {
    return storage_.call([&](Database& db) {
        return db.transaction([&] {
            constexpr const char* kDeletes[] = {
                "DELETE FROM friendships WHERE account = ?1 OR friend = ?1",
                "DELETE FROM access_tokens WHERE account = ?1",
                "DELETE FROM bans WHERE account = ?1",
                // One statement over two lines (parenthesised, so clang sees it is meant).
                ("DELETE FROM app_request_recipients WHERE recipient = ?1 OR request IN (SELECT "
                 "id FROM app_requests WHERE sender = ?1)"),
                "DELETE FROM app_requests WHERE sender = ?1",
            };
            for (const char* sql : kDeletes) db.prepare(sql).bind(id).run();
            db.prepare("DELETE FROM accounts WHERE id = ?").bind(id).run();
            return db.changes() > 0;
        });
    });
}

void SqliteAccountStore::ban(const std::string& id, std::int64_t until) {
    storage_.call([&](Database& db) {
        db.prepare(
              "INSERT INTO bans (account, until) VALUES (?, ?) ON CONFLICT (account) DO UPDATE "
              "SET until = excluded.until")
            .bind(id, until)
            .run();
    });
}

bool SqliteAccountStore::unban(const std::string& id) {
    return storage_.call([&](Database& db) {
        db.prepare("DELETE FROM bans WHERE account = ?").bind(id).run();
        return db.changes() > 0;
    });
}

std::optional<std::int64_t> SqliteAccountStore::bannedUntil(const std::string& id,
                                                            std::int64_t now) {
    return storage_.call([&](Database& db) -> std::optional<std::int64_t> {
        auto& query = db.prepare("SELECT until FROM bans WHERE account = ? AND until > ?");
        query.bind(id, now);
        if (!query.step()) return std::nullopt;
        return query.integer(0);
    });
}

AccountStore::FriendChange SqliteAccountStore::befriend(const std::string& a,
                                                        const std::string& b) {
    return storage_.call([&](Database& db) {
        return db.transaction([&] {
            // Inserting an existing pair would break the primary key. a and b must differ for the
            // same reason: the second insert would repeat the first row.
            if (friendsIn(db, a, b)) return FriendChange::Unchanged;
            auto& insert = db.prepare("INSERT INTO friendships (account, friend) VALUES (?, ?)");
            insert.bind(a, b).run();
            insert.bind(b, a).run();
            return FriendChange::Done;
        });
    });
}

AccountStore::FriendChange SqliteAccountStore::unfriend(const std::string& a,
                                                        const std::string& b) {
    return storage_.call([&](Database& db) {
        // One statement removes both directions, so no half of a friendship stays behind;
        // changes() is 2 for friends and 0 otherwise.
        db.prepare(
              "DELETE FROM friendships WHERE (account = ? AND friend = ?) OR (account = ? AND "
              "friend = ?)")
            .bind(a, b, b, a)
            .run();
        return db.changes() > 0 ? FriendChange::Done : FriendChange::Unchanged;
    });
}

bool SqliteAccountStore::areFriends(const std::string& a, const std::string& b) {
    return storage_.call([&](Database& db) { return friendsIn(db, a, b); });
}

FriendPage SqliteAccountStore::friends(const std::string& id, const std::string& after, int limit) {
    return storage_.call([&](Database& db) {
        // Paging goes by id, not by offset: `after` is the last id already seen, so friends added
        // or removed in between do not shift the next page. The blank fourth column keeps password
        // hashes out of friend lists.
        auto& query = db.prepare(
            "SELECT a.id, a.user_name, a.display_name, '' FROM friendships f JOIN accounts a ON "
            "a.id = f.friend WHERE f.account = ? AND f.friend > ? ORDER BY f.friend LIMIT ?");
        // One more than asked tells whether another page follows.
        query.bind(id, after, limit + 1);
        FriendPage page;
        while (query.step()) page.friends.push_back(accountAt(query));
        // With limit 100 up to 101 rows come; the 101st is dropped here and comes first on the
        // next page.
        if (static_cast<int>(page.friends.size()) > limit) {
            page.friends.pop_back();
            page.more = true;
        }
        return page;
    });
}

void SqliteAccountStore::addAccessToken(const std::string& hash, const std::string& accountId,
                                        std::int64_t expiresAt, std::int64_t now) {
    storage_.call([&](Database& db) {
        // Expired tokens are cleared only here, so accessTokenAccount must test the expiry itself.
        // The bounds agree: a token with expires_at 1000 is live at 999 and dead at 1000.
        db.prepare("DELETE FROM access_tokens WHERE expires_at <= ?").bind(now).run();
        db.prepare("INSERT INTO access_tokens (hash, account, expires_at) VALUES (?, ?, ?)")
            .bind(hash, accountId, expiresAt)
            .run();
    });
}

std::optional<std::string> SqliteAccountStore::accessTokenAccount(const std::string& hash,
                                                                  std::int64_t now) {
    return storage_.call([&](Database& db) -> std::optional<std::string> {
        auto& query =
            db.prepare("SELECT account FROM access_tokens WHERE hash = ? AND expires_at > ?");
        query.bind(hash, now);
        if (!query.step()) return std::nullopt;
        return query.text(0);
    });
}

// True when a row went, even an expired one; a second call with the same hash gives false.
bool SqliteAccountStore::revokeAccessToken(const std::string& hash) {
    return storage_.call([&](Database& db) {
        db.prepare("DELETE FROM access_tokens WHERE hash = ?").bind(hash).run();
        return db.changes() > 0;
    });
}

std::int64_t SqliteAccountStore::revokeAccessTokens(const std::string& accountId) {
    return storage_.call([&](Database& db) {
        db.prepare("DELETE FROM access_tokens WHERE account = ?").bind(accountId).run();
        return db.changes();
    });
}

std::int64_t SqliteAccountStore::addAppRequest(const StoredAppRequest& request, std::int64_t now) {
    return storage_.call([&](Database& db) {
        return db.transaction([&] {
            auto& insert = db.prepare(
                "INSERT INTO app_requests (sender, message, title, data, created_at) VALUES (?, "
                "?, ?, ?, ?) RETURNING id");
            insert.bind(request.sender, request.message, request.title, request.data, now);
            insert.step();
            // SQLite chose the id and RETURNING hands it back as a row, which must be read before
            // the statement runs on.
            std::int64_t id = insert.integer(0);
            insert.run();
            auto& to =
                db.prepare("INSERT INTO app_request_recipients (request, recipient) VALUES (?, ?)");
            // The table has no unique rule, so an id listed twice gets two rows.
            for (const auto& recipient : request.recipients) to.bind(id, recipient).run();
            return id;
        });
    });
}

std::vector<ReceivedAppRequest> SqliteAccountStore::appRequestsTo(const std::string& recipient,
                                                                  std::int64_t since, int limit) {
    return storage_.call([&](Database& db) {
        auto& query = db.prepare(
            "SELECT r.id, r.sender, r.message, r.title, r.data, r.created_at FROM "
            "app_request_recipients t JOIN app_requests r ON r.id = t.request WHERE t.recipient = "
            "? AND r.created_at >= ? ORDER BY r.id DESC LIMIT ?");
        query.bind(recipient, since, limit);
        std::vector<ReceivedAppRequest> found;
        while (query.step())
            found.push_back({query.integer(0), query.text(1), query.text(2), query.text(3),
                             query.text(4), query.integer(5)});
        return found;
    });
}

bool SqliteAccountStore::removeAppRequest(std::int64_t id, const std::string& recipient) {
    return storage_.call([&](Database& db) {
        db.prepare("DELETE FROM app_request_recipients WHERE request = ? AND recipient = ?")
            .bind(id, recipient)
            .run();
        return db.changes() > 0;
    });
}

}  // namespace hs::server
