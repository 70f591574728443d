#pragma once
// The sign-in service's store in the server's SQLite file.
#include "server/auth/auth_store.hpp"
#include "server/storage/storage.hpp"

namespace hs::server {

class SqliteAuthStore final : public AuthStore {
public:
    // Creates the tables when missing; throws StorageError.
    explicit SqliteAuthStore(Storage& storage);

    std::string uidFor(const std::string& accountId, const std::string& fresh) override;
    void addRefreshToken(const std::string& hash, const std::string& accountId,
                         const std::string& chain, std::int64_t expiresAt,
                         std::int64_t now) override;
    Taken takeRefreshToken(const std::string& hash, std::int64_t now) override;
    std::int64_t revokeRefreshTokens(const std::string& accountId) override;
    void forget(const std::string& accountId) override;

private:
    Storage& storage_;
};

}  // namespace hs::server
