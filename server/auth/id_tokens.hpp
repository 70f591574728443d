#pragma once
// ID tokens: JWTs signed with HS256 and a secret that the server makes at its first start and
// keeps in the data directory (mode 0600, never logged), so tokens signed before a restart
// still verify after it. Claims: sub (sign-in uid), social_id (account id), iss, iat, exp.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/database/caller.hpp"

namespace hs::server {

inline constexpr const char* kIdTokenIssuer = "hideandseek";

class IdTokens {
public:
    // The secret file in a data directory.
    static std::string secretFile(const std::string& dataDir);
    // Reads the secret, or makes it when there is none; nullptr with `error` naming the file.
    static std::unique_ptr<IdTokens> open(const std::string& dataDir, std::string& error);

    ~IdTokens();
    IdTokens(const IdTokens&) = delete;
    IdTokens& operator=(const IdTokens&) = delete;

    std::string sign(const Caller& caller, std::int64_t issuedAt, std::int64_t expiresAt) const;
    // The caller of a token with a good signature, our issuer and an expiry after `now`.
    std::optional<Caller> verify(std::string_view token, std::int64_t now) const;

private:
    explicit IdTokens(std::string key) : key_(std::move(key)) {}
    std::string key_;  // 32 random bytes
};

}  // namespace hs::server
