#pragma once
// The account store in the server's SQLite file. Each call runs as one job on the storage's
// workers and waits for it.
#include "server/accounts/account_store.hpp"
#include "server/storage/storage.hpp"

namespace hs::server {

class SqliteAccountStore final : public AccountStore {
public:
    // Creates the tables when missing; throws StorageError.
    explicit SqliteAccountStore(Storage& storage);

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
    Storage& storage_;
};

}  // namespace hs::server
