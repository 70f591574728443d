#include "server/accounts/accounts_service.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "server/accounts/avatar.hpp"
#include "server/accounts/ban_time.hpp"
#include "server/accounts/new_account.hpp"
#include "server/accounts/worker_reply.hpp"
#include "server/http/form.hpp"
#include "server/http/json_body.hpp"

namespace hs::server {

namespace {

using nlohmann::json;

// OAuth 2.0 errors have their own form: {"error": CODE, "error_description": TEXT}.
Response oauthError(unsigned status, std::string_view code, std::string_view description) {
    return uncachedJson({{"error", code}, {"error_description", description}}, status);
}

// HTTP requires a 401 to name the scheme the client should use, hence the extra header.
Response unauthorized(std::string_view message) {
    Response r = Response::error(401, "unauthorized", message);
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
}

// The sign-in route needs the OAuth error form and sign-up the ordinary one. Retry-After takes
// whole seconds, so a window of 60.0 is sent as 60.
Response tooManyAttempts(double windowSeconds, bool oauth) {
    std::string text = "Too many sign-in attempts; wait a minute and try again.";
    Response r = oauth ? oauthError(429, "too_many_attempts", text)
                       : Response::error(429, "too_many_attempts", text);
    r.headers.emplace_back("Retry-After", std::to_string(static_cast<int>(windowSeconds)));
    return r;
}

// A missing field and an empty one look the same to callers. The result refers into the form or to
// the static string, so it must not be used after the form is gone.
const std::string& field(const std::map<std::string, std::string>& form, const std::string& key) {
    static const std::string empty;
    auto it = form.find(key);
    return it == form.end() ? empty : it->second;
}

std::optional<int> parseLimit(const std::string& text) {
    // Four digits at most keeps stoi from overflowing: "9999" is accepted, "10000" is not. Signs
    // and spaces fail the digit check, and the caller applies the real range.
    if (text.empty() || text.size() > 4) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return std::stoi(text);
}

}  // namespace

AccountsService::AccountsService(AccountsSettings settings, AccountStore& store,
                                 WorkerPool& workers, WorkerPool& hashWorkers, bool loopbackOnly,
                                 Metrics& metrics)
    : settings_(std::move(settings)),
      store_(store),
      workers_(workers),
      hashWorkers_(hashWorkers),
      hashBusy_(metrics.counter("accounts_hash_queue_full_total",
                                "Logins and sign-ups answered 503 because the hashing queue "
                                "was full")),
      busyLog_(serviceLog("accounts")),
      limited_(metrics.counter("accounts_logins_limited_total",
                               "Logins answered 429: over the budget of their address or of "
                               "the account (its own addresses have one each)")),
      limitedLog_(serviceLog("accounts")),
      signUp_(settings_.signUp.value_or(loopbackOnly)),
      limiter_(settings_.loginLimits),
      signUpLimiter_(settings_.loginLimits),
      unknownUserHash_(hashPassword(randomToken(), settings_.passwordCost)),
      log_(serviceLog("accounts")) {
    while (!settings_.publicUrl.empty() && settings_.publicUrl.back() == '/')
        settings_.publicUrl.pop_back();
}

// Wall-clock time, because token expiry times are stored and must still make sense after a
// restart.
std::int64_t AccountsService::now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Returns an empty string for a missing header, another scheme or a blank token, so callers test
// just for empty. The scheme is matched in either letter case and outer spaces are dropped:
// "bearer  abc " gives "abc".
std::string AccountsService::bearerToken(const Request& request) {
    auto header = request.header("Authorization");
    if (!header) return "";
    std::string_view value = *header;
    constexpr std::string_view kScheme = "Bearer ";
    if (value.size() <= kScheme.size()) return "";
    // The casts matter: tolower is undefined for negative values, which a plain char can hold.
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) !=
            std::tolower(static_cast<unsigned char>(kScheme[i])))
            return "";
    value.remove_prefix(kScheme.size());
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return std::string(value);
}

std::optional<Account> AccountsService::accountOfToken(const std::string& token) {
    if (token.empty()) return std::nullopt;
    // Blocks on the store twice, so call it from a worker. The result is also empty when the token
    // is known but its account is not found.
    auto id = store_.accessTokenAccount(tokenHash(token), now());
    return id ? store_.byId(*id) : std::nullopt;
}

std::string AccountsService::pictureUrl(const Request& request,
                                        const std::string& accountId) const {
    std::string base = settings_.publicUrl;
    if (base.empty()) base = "http://" + std::string(request.header("Host").value_or("127.0.0.1"));
    return base + "/" + accountId + "/picture";
}

// Runs body on a worker with the token's account, so bodies may call the store directly. The
// caller's request is moved from and must not be used afterwards.
void AccountsService::withAccount(Request& request, Responder responder, Signed body) {
    std::string token = bearerToken(request);
    // Without a token the answer is already known, so no worker is taken up.
    if (token.empty())
        return responder.send(unauthorized("this needs an access token (Authorization: Bearer)"));
    // The job runs after this function has returned, so it shares ownership of the request.
    auto kept = std::make_shared<Request>(std::move(request));
    answerOnWorker(workers_, std::move(responder), [this, kept, token, body](Responder& r) {
        auto account = accountOfToken(token);
        if (!account) return r.send(unauthorized("The access token is not valid or has expired."));
        body(*account, *kept, r);
    });
}

void AccountsService::addRoutes(Router& router) {
    router.add("POST", "/accounts",
               Handler([this](Request& q, Responder r) { signUp(q, std::move(r)); }));
    router.add("POST", "/oauth/token",
               Handler([this](Request& q, Responder r) { token(q, std::move(r)); }));
    router.add("GET", "/me", Handler([this](Request& q, Responder r) {
                   withAccount(
                       q, std::move(r),
                       [this](const Account& a, Request&, Responder& reply) { me(a, reply); });
               }));
    router.add("GET", "/me/friends", Handler([this](Request& q, Responder r) {
                   withAccount(q, std::move(r),
                               [this](const Account& a, Request& req, Responder& reply) {
                                   friends(a, req, reply);
                               });
               }));
    router.add("POST", "/me/apprequests", Handler([this](Request& q, Responder r) {
                   withAccount(q, std::move(r),
                               [this](const Account& a, Request& req, Responder& reply) {
                                   appRequest(a, req, reply);
                               });
               }));
    router.add("GET", "/me/apprequests", Handler([this](Request& q, Responder r) {
                   withAccount(q, std::move(r),
                               [this](const Account& a, Request&, Responder& reply) {
                                   receivedAppRequests(a, reply);
                               });
               }));
    router.add("DELETE", "/me/apprequests/{id}", Handler([this](Request& q, Responder r) {
                   withAccount(q, std::move(r),
                               [this](const Account& a, Request& req, Responder& reply) {
                                   removeAppRequest(a, req, reply);
                               });
               }));
    router.add("DELETE", "/me/permissions",
               Handler([this](Request& q, Responder r) { logout(q, std::move(r)); }));
    router.add("GET", "/{id}/picture",
               Handler([this](Request& q, Responder r) { picture(q, std::move(r)); }));
}

void AccountsService::signUp(Request& request, Responder responder) {
    if (!signUp_)
        return responder.send(Response::error(
            403, "sign_up_closed", "This server takes no new accounts; ask its operator."));
    std::string error;
    auto form = parseForm(request.body(), kMaxPasswordBytes, error);
    if (!form) return responder.send(Response::error(400, "bad_request", error));
    std::string name = field(*form, "username"), password = field(*form, "password");
    std::string display = field(*form, "display_name");
    if (display.empty()) display = name;
    if (!signUpLimiter_.allow(name, request.remote))
        return responder.send(tooManyAttempts(settings_.loginLimits.windowSeconds, false));
    hashOnWorker(std::move(responder), [this, name, password, display](Responder& r) {
        std::string problem;
        bool taken = false;
        auto account =
            createAccount(store_, settings_.passwordCost, name, display, password, problem, &taken);
        if (!account)
            return r.send(
                Response::error(taken ? 409 : 400, taken ? "name_taken" : "bad_account", problem));
        log_->info("account {} created for {}", account->id, account->userName);
        r.send(Response::json({{"user_id", account->id}}, 201));
    });
}

void AccountsService::token(Request& request, Responder responder) {
    std::string error;
    auto form = parseForm(request.body(), kMaxPasswordBytes, error);
    if (!form) return responder.send(oauthError(400, "invalid_request", error));
    const std::string& grant = field(*form, "grant_type");
    if (grant != "password")
        return responder.send(
            oauthError(400, grant.empty() ? "invalid_request" : "unsupported_grant_type",
                       "Only grant_type=password is supported."));
    std::string name = field(*form, "username"), password = field(*form, "password");
    if (name.empty() || password.empty())
        return responder.send(
            oauthError(400, "invalid_request", "Enter your user name and password."));
    if (!limiter_.allow(name, request.remote)) {
        limitedLog_.warn("too many sign-in attempts from {}", request.remote);
        limited_.add();
        return responder.send(tooManyAttempts(settings_.loginLimits.windowSeconds, true));
    }
    std::string remote = request.remote;
    hashOnWorker(std::move(responder), [this, name, password, remote](Responder& r) {
        auto account = store_.byName(name);
        bool good = verifyPassword(account ? account->passwordHash : unknownUserHash_, password);
        if (!account || !good) {
            log_->info("sign-in refused from {}", remote);
            return r.send(oauthError(400, "invalid_grant", "Wrong user name or password."));
        }
        if (auto until = store_.bannedUntil(account->id, now())) {
            log_->info("sign-in of banned account {} refused from {}", account->id, remote);
            return r.send(oauthError(
                403, "account_banned",
                "This account is banned " + banEnd(*until) + "; ask the server's operator."));
        }
        if (needsRehash(account->passwordHash, settings_.passwordCost))
            store_.setPasswordHash(account->id, hashPassword(password, settings_.passwordCost));
        std::string token = randomToken();
        auto lifetime = static_cast<std::int64_t>(settings_.accessTokenSeconds);
        store_.addAccessToken(tokenHash(token), account->id, now() + lifetime, now());
        limiter_.signedIn(name, remote);
        log_->info("account {} signed in from {}", account->id, remote);
        r.send(uncachedJson({{"access_token", token},
                             {"token_type", "bearer"},
                             {"expires_in", lifetime},
                             {"user_id", account->id}}));
    });
}

void AccountsService::hashOnWorker(Responder responder, std::function<void(Responder&)> job) {
    if (answerOnWorker(hashWorkers_, std::move(responder), std::move(job))) return;
    hashBusy_.add();
    busyLog_.warn("a login or sign-up refused with 503: the hashing queue is full");
}

void AccountsService::me(const Account& account, Responder& responder) {
    responder.send(Response::json({{"id", account.id}, {"name", account.displayName}}));
}

void AccountsService::friends(const Account& account, Request& request, Responder& responder) {
    int limit = settings_.friendsPage;
    if (const std::string& text = request.queryValue("limit"); !text.empty()) {
        auto asked = parseLimit(text);
        // A value out of range is refused rather than clamped, so "0" and "abc" both give 400.
        if (!asked || *asked < 1 || *asked > settings_.maxFriendsPage)
            return responder.send(Response::error(
                400, "bad_limit",
                "limit is a whole number from 1 to " + std::to_string(settings_.maxFriendsPage)));
        limit = *asked;
    }
    const std::string& after = request.queryValue("after");
    if (!after.empty() && !looksLikeAccountId(after))
        return responder.send(Response::error(400, "bad_cursor", "after is not a paging cursor"));
    FriendPage page = store_.friends(account.id, after, limit);
    // Created as an array, and paging as an object, so a player without friends gets [] and {}
    // instead of null.
    json data = json::array();
    for (const auto& f : page.friends) data.push_back({{"name", f.displayName}, {"id", f.id}});
    json paging = json::object();
    // front() and back() need an element, hence the check. For ids 3 and 7 the cursors are before
    // 3 and after 7.
    if (!page.friends.empty())
        paging["cursors"] = {{"before", page.friends.front().id},
                             {"after", page.friends.back().id}};
    // Relies on the store never reporting more with an empty page. With limit 2 and last id 7,
    // next is "/me/friends?limit=2&after=7".
    if (page.more)
        paging["next"] =
            "/me/friends?limit=" + std::to_string(limit) + "&after=" + page.friends.back().id;
    responder.send(Response::json({{"data", data}, {"paging", paging}}));
}

void AccountsService::appRequest(const Account& account, Request& request, Responder& responder) {
    auto bad = [&](const std::string& message) {
        responder.send(Response::error(400, "bad_request", message));
    };
    auto body = parseJsonBody(request.body());
    if (!body.is_object()) return bad("the body is not a JSON object");
    StoredAppRequest invite{account.id, {}, "", "", ""};
    for (auto [key, target] :
         {std::pair{"message", &invite.message}, std::pair{"title", &invite.title},
          std::pair{"data", &invite.data}}) {
        if (!body.contains(key)) continue;
        if (!body[key].is_string() ||
            body[key].get_ref<const std::string&>().size() > settings_.maxMessageBytes)
            return bad(std::string(key) + " is text of at most " +
                       std::to_string(settings_.maxMessageBytes) + " bytes");
        *target = body[key];
    }
    if (invite.message.empty()) return bad("an invite needs a message");
    auto found = body.find("to");
    static const json none;
    const json& to = found == body.end() ? none : *found;
    if (!to.is_array() || to.empty() || static_cast<int>(to.size()) > settings_.maxRecipients)
        return bad("to is a list of 1 to " + std::to_string(settings_.maxRecipients) +
                   " friends' ids");
    for (const auto& id : to) {
        if (!id.is_string() || !store_.areFriends(account.id, id.get<std::string>()))
            return bad("every recipient must be one of your friends");
        // A friend named twice gets one invite.
        if (std::find(invite.recipients.begin(), invite.recipients.end(), id) ==
            invite.recipients.end())
            invite.recipients.push_back(id);
    }
    std::int64_t id = store_.addAppRequest(invite, now());
    log_->info("invite {} from {} to {} friends", id, account.id, invite.recipients.size());
    responder.send(Response::json({{"request", std::to_string(id)}, {"to", invite.recipients}}));
}

// The invites still worth answering, newest first, each with its sender's name.
void AccountsService::receivedAppRequests(const Account& account, Responder& responder) {
    constexpr int kShown = 25;
    json data = json::array();
    for (const ReceivedAppRequest& invite :
         store_.appRequestsTo(account.id, now() - settings_.inviteSeconds, kShown)) {
        auto sender = store_.byId(invite.sender);
        if (!sender) continue;  // the account was deleted since
        data.push_back({{"id", std::to_string(invite.id)},
                        {"from", {{"id", invite.sender}, {"name", sender->displayName}}},
                        {"message", invite.message},
                        {"title", invite.title},
                        {"data", invite.data},
                        {"created_time", invite.createdAt}});
    }
    responder.send(uncachedJson({{"data", data}}));
}

void AccountsService::removeAppRequest(const Account& account, Request& request,
                                       Responder& responder) {
    const std::string& text = request.param("id");
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc{} || end != text.data() + text.size() || id <= 0 ||
        !store_.removeAppRequest(id, account.id))
        return responder.send(Response::error(404, "not_found", "no such invite to you"));
    responder.send(Response::json({{"success", true}}));
}

void AccountsService::logout(Request& request, Responder responder) {
    std::string token = bearerToken(request);
    if (token.empty())
        return responder.send(unauthorized("this needs an access token (Authorization: Bearer)"));
    // The store's answer decides the reply, so a second logout with the same token gets 401.
    answerOnWorker(workers_, std::move(responder), [this, token](Responder& r) {
        // Only this token ends: the player's other devices stay signed in.
        if (!store_.revokeAccessToken(tokenHash(token)))
            return r.send(unauthorized("The access token is not valid or has expired."));
        r.send(Response::json({{"success", true}}));
    });
}

void AccountsService::picture(Request& request, Responder responder) {
    std::string id = request.param("id");
    // A malformed id and an unknown one get the same reply; the first is answered without a
    // worker.
    auto notFound = [] { return Response::error(404, "not_found", "no account has this id"); };
    if (!looksLikeAccountId(id)) return responder.send(notFound());
    answerOnWorker(workers_, std::move(responder), [this, id, notFound](Responder& r) {
        // avatarPng is given just the id, so this lookup is what limits pictures to existing
        // accounts.
        if (!store_.byId(id)) return r.send(notFound());
        Response png{200, "image/png", avatarPng(id), {}};
        // 86400 seconds is one day. A new display name doesn't make the cached copy stale, since
        // the picture is made from the id.
        png.headers.emplace_back("Cache-Control", "public, max-age=86400");
        r.send(std::move(png));
    });
}

}  // namespace hs::server
