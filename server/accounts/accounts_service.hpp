#pragma once
// Our own social network: accounts with a numeric id, a display name and a generated picture,
// friendships both ways, sign-in by user name and password, and invites.
//   POST   /accounts            sign-up (form: username, password, display_name), when on
//   POST   /oauth/token         OAuth 2.0 password grant -> access token
//   GET    /me                  {"id", "name"}
//   GET    /me/friends          {"data": [{"name", "id"}], "paging": {...}}
//   POST   /me/apprequests      invites: {"message", "title", "to": [ids], "data"}
//   DELETE /me/permissions      logout: revokes the access token used
//   GET    /{id}/picture        the account's PNG picture, without a token
// Password checks and store calls run on the worker pool, never on the event loop.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/accounts/account_store.hpp"
#include "server/accounts/credentials.hpp"
#include "server/accounts/login_limiter.hpp"
#include "server/core/log.hpp"
#include "server/core/throttled_log.hpp"
#include "server/core/worker_pool.hpp"
#include "server/http/metrics.hpp"
#include "server/http/router.hpp"

namespace hs::server {

struct AccountsSettings {
    std::optional<bool> signUp;  // unset: on when the server listens on loopback only
    double accessTokenSeconds = 60 * 24 * 3600.0;
    PasswordCost passwordCost;
    LoginLimits loginLimits;
    int friendsPage = 100;  // friends per page when the request names no limit
    int maxFriendsPage = 500;
    std::size_t maxMessageBytes = 1000;
    int maxRecipients = 50;
    // How long an invite is shown to its recipients: the room it names is long gone after.
    int inviteSeconds = 120;
    // Where clients reach the pictures ("http://host:port"); "" takes the request's Host.
    std::string publicUrl;
};

class AccountsService {
public:
    // `workers` run store calls, `hashWorkers` the logins and sign-ups, which hash.
    AccountsService(AccountsSettings settings, AccountStore& store, WorkerPool& workers,
                    WorkerPool& hashWorkers, bool loopbackOnly, Metrics& metrics);

    void addRoutes(Router& router);
    bool signUpOpen() const { return signUp_; }

    // The account an access token signs in, when the token is live. Blocking: on a worker.
    std::optional<Account> accountOfToken(const std::string& token);
    // The absolute address of an account's picture, as seen by the client of `request`.
    std::string pictureUrl(const Request& request, const std::string& accountId) const;

    // The token of "Authorization: Bearer TOKEN", or "" when there is none.
    static std::string bearerToken(const Request& request);
    static std::int64_t now();

private:
    using Signed = std::function<void(const Account&, Request&, Responder&)>;
    // Runs `body` on a worker with the caller's account, or answers 401 for a bad token.
    void withAccount(Request& request, Responder responder, Signed body);

    // On the hashing threads; 503 (counted and logged) when their queue is full.
    void hashOnWorker(Responder responder, std::function<void(Responder&)> job);
    void signUp(Request& request, Responder responder);
    void token(Request& request, Responder responder);
    void me(const Account& account, Responder& responder);
    void friends(const Account& account, Request& request, Responder& responder);
    void appRequest(const Account& account, Request& request, Responder& responder);
    void receivedAppRequests(const Account& account, Responder& responder);
    void removeAppRequest(const Account& account, Request& request, Responder& responder);
    void logout(Request& request, Responder responder);
    void picture(Request& request, Responder responder);

    AccountsSettings settings_;
    AccountStore& store_;
    WorkerPool& workers_;
    WorkerPool& hashWorkers_;
    Counter& hashBusy_;
    ThrottledLog busyLog_;
    Counter& limited_;
    ThrottledLog limitedLog_;
    bool signUp_;
    LoginLimiter limiter_;
    LoginLimiter signUpLimiter_;   // sign-ups hash a password too, on their own budget
    std::string unknownUserHash_;  // checked for unknown names, so they take as long
    std::shared_ptr<spdlog::logger> log_;
};

}  // namespace hs::server
