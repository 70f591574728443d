#include "platform/services/server_auth_service.hpp"

#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "platform/services/backend_api.hpp"

namespace hs {

ServerAuthService::ServerAuthService(Settings settings, std::shared_ptr<IdTokenStore> tokens)
    : settings_(std::move(settings)), tokens_(std::move(tokens)), http_(1, settings_.tls) {
    settings_.serverUrl = backend::trimmedUrl(settings_.serverUrl);
    worker_ = std::thread([this] { renewLoop(); });
}

ServerAuthService::~ServerAuthService() {
    {
        // Set under the lock, so the worker cannot miss the wake-up between testing stopping_ and
        // starting to wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

std::optional<ServerAuthService::Tokens> ServerAuthService::tokensOf(const HttpResponse& response) {
    if (!response.ok()) return std::nullopt;
    // The false makes a parse error give a discarded value, which is_object() rejects, instead of
    // an exception.
    auto reply = nlohmann::json::parse(response.body, nullptr, false);
    if (!reply.is_object()) return std::nullopt;
    Tokens out;
    // Missing fields become empty or 0, so the one test below also rejects incomplete replies.
    out.idToken = reply.value("id_token", "");
    out.refreshToken = reply.value("refresh_token", "");
    out.expiresIn = reply.value("expires_in", 0.0);
    if (out.idToken.empty() || out.refreshToken.empty() || out.expiresIn <= 0) return std::nullopt;
    return out;
}

// With 3600 seconds and a share of 0.75, renewAt is start + 2700 s and expiresAt is start + 3600
// s.
void ServerAuthService::setLifetime(Session& session, Clock::time_point start,
                                    double seconds) const {
    auto lifetime = std::chrono::duration<double>(seconds);
    session.expiresAt = start + std::chrono::duration_cast<Clock::duration>(lifetime);
    session.renewAt =
        start + std::chrono::duration_cast<Clock::duration>(lifetime * settings_.renewAtShare);
}

void ServerAuthService::signInWithAccessToken(const std::string& accessToken,
                                              std::function<void(const AuthSignInResult&)> onDone) {
    nlohmann::json body = {{"access_token", accessToken}};
    // Taken before sending, so the time the reply travels counts against the lifetime and the
    // token is never thought to last longer than it does.
    auto started = Clock::now();
    http_.send(settings_.serverUrl + "/auth/signin", backend::json(body.dump()), {}, {},
               guard_.wrap([this, started, onDone](const HttpResponse& response) {
                   AuthSignInResult result;
                   auto reply = nlohmann::json::parse(response.body, nullptr, false);
                   auto tokens = tokensOf(response);
                   if (!tokens || !reply.is_object() || reply.value("uid", "").empty()) {
                       result.status = AuthSignInResult::Status::Failed;
                       result.error = response.ok() ? "the server's sign-in reply is incomplete"
                                                    : backend::errorText(response);
                       if (onDone) onDone(result);
                       return;
                   }
                   result.status = AuthSignInResult::Status::Succeeded;
                   result.user = {reply["uid"], reply.value("display_name", ""),
                                  reply.value("photo_url", "")};
                   {
                       std::lock_guard lock(mutex_);
                       Session session;
                       session.refreshToken = tokens->refreshToken;
                       setLifetime(session, started, tokens->expiresIn);
                       // A renewal still under way for the previous session carries the older
                       // number, and renewed() drops its answer.
                       session.generation = ++generation_;
                       session_ = session;
                   }
                   wake_.notify_all();
                   // Stored before raise() and onDone, so both find the new token in place.
                   tokens_->set(tokens->idToken);
                   // Signing in again as the same user renews the session without a state-changed
                   // notification.
                   bool changed = user_ != result.user;
                   user_ = result.user;
                   if (changed) raise();
                   if (onDone) onDone(result);
               }));
}

// The worker only keeps time; each renewal goes out through the HTTP client, and its answer
// is handled on the main thread.
void ServerAuthService::renewLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Nothing to time: a sign-in or the end of a renewal wakes the worker, and the loop then
        // tests everything afresh.
        if (!session_ || session_->renewing) {
            wake_.wait(lock);
            continue;
        }
        if (Clock::now() < session_->renewAt) {
            wake_.wait_until(lock, session_->renewAt);
            continue;
        }
        // Marked before the lock is released, or the next turn would find renewAt still past and
        // post the same renewal again.
        session_->renewing = true;
        Session session = *session_;
        lock.unlock();
        guard_.post([this, session] { renew(session); });
        lock.lock();
    }
}

void ServerAuthService::renew(const Session& session) {
    nlohmann::json body = {{"refresh_token", session.refreshToken}};
    auto started = Clock::now();
    http_.send(settings_.serverUrl + "/auth/refresh", backend::json(body.dump()), {}, {},
               guard_.wrap([this, session, started](const HttpResponse& response) {
                   renewed(session, started, response);
               }));
}

void ServerAuthService::renewed(const Session& session, Clock::time_point started,
                                const HttpResponse& response) {
    auto tokens = tokensOf(response);
    std::string why;
    {
        std::lock_guard lock(mutex_);
        if (!session_ || session_->generation != session.generation) return;
        session_->renewing = false;
        // Near the end no retry fits: with 5 seconds between attempts and 4 left, retryAt lies
        // past expiresAt and the session ends below.
        auto retryAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(settings_.retrySeconds));
        if (tokens) {
            setLifetime(*session_, started, tokens->expiresIn);
            session_->refreshToken = tokens->refreshToken;
            ++renewals_;
        } else if (response.networkError() && retryAt < session_->expiresAt) {
            log::info("Authentication: the ID token could not be renewed (" + response.error +
                      "); trying again");
            session_->renewAt = retryAt;
        } else {
            why = response.ok() ? "the renewal reply is incomplete" : backend::errorText(response);
            session_.reset();
        }
    }
    wake_.notify_all();
    if (tokens) return tokens_->set(tokens->idToken);
    // An empty reason here means a retry was scheduled, so the token and user stay.
    if (why.empty()) return;
    tokens_->set("");
    log::error("Authentication: the session has ended: " + why);
    if (!user_) return;
    user_.reset();
    raise();
}

void ServerAuthService::signOut() {
    {
        std::lock_guard lock(mutex_);
        session_.reset();
        ++generation_;  // a renewal on its way ends as moot
    }
    wake_.notify_all();
    tokens_->set("");
    if (!user_) return;
    user_.reset();
    raise();
}

int ServerAuthService::addStateChanged(std::function<void()> handler) {
    handlers_[nextHandler_] = std::move(handler);
    return nextHandler_++;
}

void ServerAuthService::raise() {
    // Iterates over a copy, so a handler may add or remove handlers without upsetting the loop.
    auto handlers = handlers_;
    for (auto& [id, handler] : handlers)
        if (handler) handler();
}

}  // namespace hs
