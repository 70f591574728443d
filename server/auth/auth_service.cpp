#include "server/auth/auth_service.hpp"

#include <nlohmann/json.hpp>

#include "server/accounts/worker_reply.hpp"
#include "server/http/json_body.hpp"

namespace hs::server {

namespace {

using nlohmann::json;

constexpr std::string_view kUidAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t kUidLength = 28;

// The one string field of a JSON body, or "" when the body is not such an object.
std::string stringField(const std::string& body, const char* name) {
    auto parsed = parseJsonBody(body);
    if (!parsed.is_object() || !parsed.contains(name) || !parsed[name].is_string()) return "";
    return parsed[name].get<std::string>();
}

Response refused(std::string_view message) {
    return Response::error(401, "invalid_token", message);
}

}  // namespace

AuthService::AuthService(AuthSettings settings, std::unique_ptr<IdTokens> tokens, AuthStore& store,
                         AccountsService& accounts, AccountStore& accountStore, WorkerPool& workers)
    : settings_(settings),
      tokens_(std::move(tokens)),
      store_(store),
      accounts_(accounts),
      accountStore_(accountStore),
      workers_(workers),
      log_(serviceLog("auth")),
      reused_(serverMetrics().counter("auth_refresh_tokens_reused_total",
                                      "Refresh tokens used a second time (each revokes its "
                                      "chain)")),
      reuseLog_(log_) {}

void AuthService::addRoutes(Router& router) {
    router.add("POST", "/auth/signin",
               Handler([this](Request& q, Responder r) { signIn(q, std::move(r)); }));
    router.add("POST", "/auth/refresh",
               Handler([this](Request& q, Responder r) { refresh(q, std::move(r)); }));
}

json AuthService::session(const Caller& caller, const std::string& chain) {
    std::int64_t now = AccountsService::now();
    auto idLifetime = static_cast<std::int64_t>(settings_.idTokenSeconds);
    std::string refreshToken = randomToken();
    store_.addRefreshToken(tokenHash(refreshToken), caller.socialId, chain,
                           now + static_cast<std::int64_t>(settings_.refreshTokenSeconds), now);
    return {{"uid", caller.uid},
            {"id_token", tokens_->sign(caller, now, now + idLifetime)},
            {"refresh_token", refreshToken},
            {"expires_in", idLifetime}};
}

Caller AuthService::callerOf(const std::string& accountId) {
    // A new candidate is drawn on each call, but the store returns the uid it already has, so
    // later sign-ins keep the first one.
    return {store_.uidFor(accountId, randomText(kUidAlphabet, kUidLength)), accountId};
}

void AuthService::signIn(Request& request, Responder responder) {
    std::string accessToken = stringField(request.body(), "access_token");
    if (accessToken.empty())
        return responder.send(
            Response::error(400, "bad_request", "the body is {\"access_token\": TOKEN}"));
    auto kept = std::make_shared<Request>(std::move(request));
    answerOnWorker(workers_, std::move(responder), [this, kept, accessToken](Responder& r) {
        auto account = accounts_.accountOfToken(accessToken);
        if (!account) return r.send(refused("The access token is not valid or has expired."));
        Caller caller = callerOf(account->id);
        // A new chain of refresh tokens: one per sign-in.
        json reply = session(caller, randomToken());
        reply["display_name"] = account->displayName;
        reply["photo_url"] = accounts_.pictureUrl(*kept, account->id);
        log_->info("account {} signed in as {}", account->id, caller.uid);
        r.send(uncachedJson(reply));
    });
}

void AuthService::refresh(Request& request, Responder responder) {
    std::string refreshToken = stringField(request.body(), "refresh_token");
    if (refreshToken.empty())
        return responder.send(
            Response::error(400, "bad_request", "the body is {\"refresh_token\": TOKEN}"));
    answerOnWorker(workers_, std::move(responder), [this, refreshToken](Responder& r) {
        auto taken = store_.takeRefreshToken(tokenHash(refreshToken), AccountsService::now());
        if (taken.outcome == AuthStore::Taken::Outcome::Reused) {
            reused_.add();
            reuseLog_.warn(
                "account {}: a refresh token was used twice; its chain of {} "
                "sessions is revoked (sign in again)",
                taken.accountId, taken.revoked);
        }
        if (taken.outcome != AuthStore::Taken::Outcome::Live)
            return r.send(refused("The refresh token is not valid."));
        r.send(uncachedJson(session(callerOf(taken.accountId), taken.chain)));
    });
}

std::optional<Caller> AuthService::verify(std::string_view idToken) const {
    return tokens_->verify(idToken, AccountsService::now());
}

void AuthService::areFriends(const std::string& a, const std::string& b,
                             std::function<void(bool)> done) {
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(done));
    if (!workers_.post([this, a, b, shared] { (*shared)(accountStore_.areFriends(a, b)); })) {
        // When the pool refuses the job the answer is no, and done then runs on the calling
        // thread.
        log_->warn("friendship check refused: the workers are busy");
        (*shared)(false);
    }
}

}  // namespace hs::server
