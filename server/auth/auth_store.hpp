#pragma once
// What the sign-in service keeps: its own user id per account, and the refresh tokens (by
// hash). Each refresh token belongs to the chain of one sign-in, which each refresh passes
// on; a used token is kept (marked used) until it expires, so that its reuse is seen. SQLite
// and Redis implement it. Calls may block: run them on a worker.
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
                                 const std::string& chain, std::int64_t expiresAt,
                                 std::int64_t now) = 0;

    struct Taken {
        enum class Outcome { Live, Reused, Unknown } outcome = Outcome::Unknown;
        std::string accountId, chain;
        std::int64_t revoked = 0;  // Reused: the tokens of its chain now revoked
    };
    // Marks a live token used and returns its account and chain: each works once. A token
    // used before revokes every token of its chain (someone holds a copy of it).
    virtual Taken takeRefreshToken(const std::string& hash, std::int64_t now) = 0;
    // Revokes every refresh token of the account; how many were kept (used ones too).
    virtual std::int64_t revokeRefreshTokens(const std::string& accountId) = 0;
    // Drops all the service keeps of a deleted account: its sign-in id and refresh tokens.
    virtual void forget(const std::string& accountId) = 0;
};

}  // namespace hs::server
