#pragma once
// Where the accounts, friendships, access tokens and app requests live. The service holds no
// SQL: it speaks to this interface, which SQLite implements now and Redis may later. Every
// call may block on the disk or the network: call it from a worker, never an event loop.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hs::server {

struct Account {
    std::string id;  // numeric string, the key of the player's record in the database
    std::string userName;
    std::string displayName;
    std::string passwordHash;  // argon2id, in libsodium's string form
};

struct FriendPage {
    std::vector<Account> friends;  // by id, ascending
    bool more = false;             // further friends follow the last one
};

struct StoredAppRequest {
    std::string sender;
    std::vector<std::string> recipients;
    std::string message, title, data;
};

// An invite as one of its recipients reads it.
struct ReceivedAppRequest {
    std::int64_t id = 0;
    std::string sender, message, title, data;
    std::int64_t createdAt = 0;
};

class AccountStore {
public:
    enum class Created { Ok, NameTaken, IdTaken };
    enum class FriendChange { Done, Unchanged };

    virtual ~AccountStore() = default;

    // User names are unique regardless of letter case.
    virtual Created create(const Account& account) = 0;
    virtual std::optional<Account> byName(const std::string& userName) = 0;
    virtual std::optional<Account> byId(const std::string& id) = 0;
    virtual void setPasswordHash(const std::string& id, const std::string& hash) = 0;
    // Every account, by user name.
    virtual std::vector<Account> all() = 0;
    // Deletes the account with its friendships (both ways), access tokens and ban (the
    // embedded store its invites too); false when there was no such account.
    virtual bool remove(const std::string& id) = 0;

    // A banned account cannot sign in until `until` (seconds since the epoch; kForever: no
    // end). A new ban replaces the one in force.
    static constexpr std::int64_t kForever = INT64_MAX;
    virtual void ban(const std::string& id, std::int64_t until) = 0;
    // False when the account was not banned.
    virtual bool unban(const std::string& id) = 0;
    // The end of the ban in force at `now`, if there is one.
    virtual std::optional<std::int64_t> bannedUntil(const std::string& id, std::int64_t now) = 0;

    // Friendships go both ways: each call changes both directions at once.
    virtual FriendChange befriend(const std::string& a, const std::string& b) = 0;
    virtual FriendChange unfriend(const std::string& a, const std::string& b) = 0;
    virtual bool areFriends(const std::string& a, const std::string& b) = 0;
    // Up to `limit` friends of `id` whose ids sort after `after` ("" for the first page).
    virtual FriendPage friends(const std::string& id, const std::string& after, int limit) = 0;

    // Tokens are kept by their hash only; times are seconds since the epoch. Adding one also
    // drops those that have expired.
    virtual void addAccessToken(const std::string& hash, const std::string& accountId,
                                std::int64_t expiresAt, std::int64_t now) = 0;
    // The account of a token that is neither expired nor revoked.
    virtual std::optional<std::string> accessTokenAccount(const std::string& hash,
                                                          std::int64_t now) = 0;
    // False when there was no such token.
    virtual bool revokeAccessToken(const std::string& hash) = 0;
    // Revokes every token of the account; how many there were.
    virtual std::int64_t revokeAccessTokens(const std::string& accountId) = 0;

    // Keeps an invite; returns its id.
    virtual std::int64_t addAppRequest(const StoredAppRequest& request, std::int64_t now) = 0;
    // Up to `limit` invites to `recipient` made at `since` or later, newest first.
    virtual std::vector<ReceivedAppRequest> appRequestsTo(const std::string& recipient,
                                                          std::int64_t since, int limit) = 0;
    // Takes the invite off the recipient's list; false when it was not on it.
    virtual bool removeAppRequest(std::int64_t id, const std::string& recipient) = 0;
};

}  // namespace hs::server
