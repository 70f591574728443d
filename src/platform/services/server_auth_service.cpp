#include "platform/services/server_auth_service.hpp"

#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "platform/services/backend_api.hpp"

namespace hs {

namespace {

struct TokenReply {
    std::string idToken, refreshToken;
    double expiresIn = 0;
};

std::optional<TokenReply> tokenReply(const nlohmann::json& reply) {
    if (!reply.is_object()) return std::nullopt;
    TokenReply out;
    out.idToken = reply.value("id_token", "");
    out.refreshToken = reply.value("refresh_token", "");
    out.expiresIn = reply.value("expires_in", 0.0);
    if (out.idToken.empty() || out.refreshToken.empty() || out.expiresIn <= 0) return std::nullopt;
    return out;
}

}  // namespace

ServerAuthService::ServerAuthService(Settings settings, std::shared_ptr<IdTokenStore> tokens)
    : settings_(std::move(settings)), tokens_(std::move(tokens)) {
    settings_.serverUrl = backend::trimmedUrl(settings_.serverUrl);
    worker_ = std::thread([this] { renewLoop(); });
}

ServerAuthService::~ServerAuthService() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void ServerAuthService::signInWithAccessToken(const std::string& accessToken,
                                              std::function<void(const AuthSignInResult&)> onDone) {
    nlohmann::json body = {{"access_token", accessToken}};
    auto started = Clock::now();
    http_.send(settings_.serverUrl + "/auth/signin", backend::json(body.dump()), {}, {},
               guard_.wrap([this, started, onDone](const HttpResponse& response) {
                   AuthSignInResult result;
                   auto reply = nlohmann::json::parse(response.body, nullptr, false);
                   auto tokens = response.ok() ? tokenReply(reply) : std::nullopt;
                   if (!tokens || reply.value("uid", "").empty()) {
                       result.status = AuthSignInResult::Status::Failed;
                       result.error = response.ok() ? "the server's sign-in reply is incomplete"
                                                    : backend::errorText(response);
                       if (onDone) onDone(result);
                       return;
                   }
                   result.status = AuthSignInResult::Status::Succeeded;
                   result.user = {reply["uid"], reply.value("display_name", ""),
                                  reply.value("photo_url", "")};
                   auto lifetime = std::chrono::duration<double>(tokens->expiresIn);
                   {
                       std::lock_guard lock(mutex_);
                       Session session;
                       session.refreshToken = tokens->refreshToken;
                       session.expiresAt =
                           started + std::chrono::duration_cast<Clock::duration>(lifetime);
                       session.renewAt = started + std::chrono::duration_cast<Clock::duration>(
                                                       lifetime * settings_.renewAtShare);
                       session.generation = ++generation_;
                       session_ = session;
                   }
                   wake_.notify_all();
                   tokens_->set(tokens->idToken);
                   bool changed = user_ != result.user;
                   user_ = result.user;
                   if (changed) raise();
                   if (onDone) onDone(result);
               }));
}

void ServerAuthService::renewLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!session_) {
            wake_.wait(lock);
            continue;
        }
        if (Clock::now() < session_->renewAt) {
            wake_.wait_until(lock, session_->renewAt);
            continue;
        }
        Session session = *session_;
        lock.unlock();
        nlohmann::json body = {{"refresh_token", session.refreshToken}};
        auto started = Clock::now();
        HttpResponse response = HttpClient::fetch(settings_.serverUrl + "/auth/refresh", {}, {},
                                                  backend::json(body.dump()));
        auto reply = nlohmann::json::parse(response.body, nullptr, false);
        auto tokens = response.ok() ? tokenReply(reply) : std::nullopt;
        lock.lock();
        if (stopping_ || !session_ || session_->generation != session.generation) continue;
        if (tokens) {
            auto lifetime = std::chrono::duration<double>(tokens->expiresIn);
            session_->refreshToken = tokens->refreshToken;
            session_->expiresAt = started + std::chrono::duration_cast<Clock::duration>(lifetime);
            session_->renewAt = started + std::chrono::duration_cast<Clock::duration>(
                                              lifetime * settings_.renewAtShare);
            ++renewals_;
            lock.unlock();
            tokens_->set(tokens->idToken);
            lock.lock();
            continue;
        }
        auto retryAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(settings_.retrySeconds));
        if (response.networkError() && retryAt < session_->expiresAt) {
            log::info("Authentication: the ID token could not be renewed (" + response.error +
                      "); trying again");
            session_->renewAt = retryAt;
            continue;
        }
        std::string why =
            response.ok() ? "the renewal reply is incomplete" : backend::errorText(response);
        session_.reset();
        lock.unlock();
        tokens_->set("");
        guard_.post(
            [this, generation = session.generation, why] { sessionEnded(generation, why); });
        lock.lock();
    }
}

void ServerAuthService::sessionEnded(long long generation, const std::string& why) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) return;  // a newer sign-in replaced that session
    }
    log::error("Authentication: the session has ended: " + why);
    if (!user_) return;
    user_.reset();
    raise();
}

int ServerAuthService::addStateChanged(std::function<void()> handler) {
    handlers_[nextHandler_] = std::move(handler);
    return nextHandler_++;
}

void ServerAuthService::raise() {
    auto handlers = handlers_;
    for (auto& [id, handler] : handlers)
        if (handler) handler();
}

}  // namespace hs
