#pragma once
// What the sign-in service keeps: its own user id per account, and the refresh tokens (by
// hash). SQLite implements it now, Redis may later. Calls may block: run them on a worker.
#include <cstdint>
#include <optional>
#include <string>

namespace hs::server {

class AuthStore {
public:
    virtual ~AuthStore() = default;
    // The sign-in id of an account; `fresh` becomes it when the account has none yet.
    virtual std::string uidFor(const std::string& accountId, const std::string& fresh) = 0;
    // Times are seconds since the epoch; adding a token also drops the expired ones.
    virtual void addRefreshToken(const std::string& hash, const std::string& accountId,
                                 std::int64_t expiresAt, std::int64_t now) = 0;
    // Removes a live token and returns its account: each refresh token is used once.
    virtual std::optional<std::string> takeRefreshToken(const std::string& hash,
                                                        std::int64_t now) = 0;
};

}  // namespace hs::server
