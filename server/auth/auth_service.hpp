#pragma once
// The sign-in service: trades a social access token for its own user and a signed ID token,
// renews ID tokens with single-use refresh tokens, and tells the database who is calling.
//   POST /auth/signin    {"access_token"} -> {"uid", "display_name", "photo_url", "id_token",
//                                            "refresh_token", "expires_in"}
//   POST /auth/refresh   {"refresh_token"} -> {"uid", "id_token", "refresh_token", "expires_in"}
// A social logout leaves this sign-in alone: the game stays signed in to the database.
#include <memory>
#include <string>

#include "server/accounts/accounts_service.hpp"
#include "server/auth/auth_store.hpp"
#include "server/auth/id_tokens.hpp"
#include "server/core/throttled_log.hpp"
#include "server/database/caller.hpp"
#include "server/http/metrics.hpp"

namespace hs::server {

struct AuthSettings {
    double idTokenSeconds = 3600;
    double refreshTokenSeconds = 30 * 24 * 3600.0;
};

class AuthService final : public CallerDirectory {
public:
    AuthService(AuthSettings settings, std::unique_ptr<IdTokens> tokens, AuthStore& store,
                AccountsService& accounts, AccountStore& accountStore, WorkerPool& workers);

    void addRoutes(Router& router);

    std::optional<Caller> verify(std::string_view idToken) const override;
    void areFriends(const std::string& a, const std::string& b,
                    std::function<void(bool)> done) override;

private:
    void signIn(Request& request, Responder responder);
    void refresh(Request& request, Responder responder);
    // The account's sign-in id, made on its first sign-in. Blocking.
    Caller callerOf(const std::string& accountId);
    // A fresh ID token and refresh token (of the sign-in's chain) for the account, as the
    // reply's fields.
    nlohmann::json session(const Caller& caller, const std::string& chain);

    AuthSettings settings_;
    std::unique_ptr<IdTokens> tokens_;
    AuthStore& store_;
    AccountsService& accounts_;
    AccountStore& accountStore_;
    WorkerPool& workers_;
    std::shared_ptr<spdlog::logger> log_;
    Counter& reused_;
    ThrottledLog reuseLog_;
};

}  // namespace hs::server
