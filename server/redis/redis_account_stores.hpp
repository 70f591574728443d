#pragma once
// The accounts, friendships, access tokens, invites and sign-in records in the Redis a cluster
// shares, so that every web process sees an account, a friendship or a revoked token the
// moment it changes. Calls wait for Redis (they run on the services' workers) and throw
// RedisUnavailable while it is down.
#include "server/accounts/account_store.hpp"
#include "server/auth/auth_store.hpp"
#include "server/redis/redis_client.hpp"

namespace hs::server {

class RedisAccountStore final : public AccountStore {
public:
    explicit RedisAccountStore(Redis& redis) : redis_(redis) {}

    Created create(const Account& account) override;
    std::optional<Account> byName(const std::string& userName) override;
    std::optional<Account> byId(const std::string& id) override;
    void setPasswordHash(const std::string& id, const std::string& hash) override;
    std::vector<Account> all() override;
    bool remove(const std::string& id) override;
    void ban(const std::string& id, std::int64_t until) override;
    bool unban(const std::string& id) override;
    std::optional<std::int64_t> bannedUntil(const std::string& id, std::int64_t now) override;

    FriendChange befriend(const std::string& a, const std::string& b) override;
    FriendChange unfriend(const std::string& a, const std::string& b) override;
    bool areFriends(const std::string& a, const std::string& b) override;
    FriendPage friends(const std::string& id, const std::string& after, int limit) override;

    void addAccessToken(const std::string& hash, const std::string& accountId,
                        std::int64_t expiresAt, std::int64_t now) override;
    std::optional<std::string> accessTokenAccount(const std::string& hash,
                                                  std::int64_t now) override;
    bool revokeAccessToken(const std::string& hash) override;
    std::int64_t revokeAccessTokens(const std::string& accountId) override;

    std::int64_t addAppRequest(const StoredAppRequest& request, std::int64_t now) override;
    std::vector<ReceivedAppRequest> appRequestsTo(const std::string& recipient, std::int64_t since,
                                                  int limit) override;
    bool removeAppRequest(std::int64_t id, const std::string& recipient) override;

private:
    Redis& redis_;
};

class RedisAuthStore final : public AuthStore {
public:
    explicit RedisAuthStore(Redis& redis) : redis_(redis) {}

    std::string uidFor(const std::string& accountId, const std::string& fresh) override;
    void addRefreshToken(const std::string& hash, const std::string& accountId,
                         const std::string& chain, std::int64_t expiresAt,
                         std::int64_t now) override;
    Taken takeRefreshToken(const std::string& hash, std::int64_t now) override;
    std::int64_t revokeRefreshTokens(const std::string& accountId) override;
    void forget(const std::string& accountId) override;

private:
    Redis& redis_;
};

}  // namespace hs::server
