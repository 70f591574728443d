#pragma once
// The back end's authentication service behind AuthService. A sign-in trades the social
// network's access token for the user and an ID token; a worker renews the ID token well
// before it expires, and a renewal the server refuses (or that cannot be made before the
// token runs out) ends the session with a state-changed notification.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/main_thread.hpp"
#include "platform/services/auth_service.hpp"
#include "platform/services/http_client.hpp"
#include "platform/services/id_token.hpp"

namespace hs {

class ServerAuthService final : public AuthService {
public:
    struct Settings {
        std::string serverUrl;
        double renewAtShare = 0.75;  // renew when this share of the lifetime has passed
        double retrySeconds = 5;     // after a renewal that could not reach the server
        TlsSettings tls;             // for an https:// server
    };
    ServerAuthService(Settings settings, std::shared_ptr<IdTokenStore> tokens);
    ~ServerAuthService() override;
    ServerAuthService(const ServerAuthService&) = delete;
    ServerAuthService& operator=(const ServerAuthService&) = delete;

    void signInWithAccessToken(const std::string& accessToken,
                               std::function<void(const AuthSignInResult&)> onDone) override;
    std::optional<AuthUser> currentUser() const override { return user_; }
    void signOut() override;
    int addStateChanged(std::function<void()> handler) override;
    void removeStateChanged(int id) override { handlers_.erase(id); }

    int renewals() const { return renewals_.load(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Session {
        std::string refreshToken;
        Clock::time_point renewAt, expiresAt;
        long long generation = 0;  // a newer sign-in makes pending renewals moot
        bool renewing = false;
    };
    struct Tokens {
        std::string idToken, refreshToken;
        double expiresIn = 0;
    };
    static std::optional<Tokens> tokensOf(const HttpResponse& response);
    void setLifetime(Session& session, Clock::time_point start, double seconds) const;
    void renewLoop();
    void renew(const Session& session);
    void renewed(const Session& session, Clock::time_point started, const HttpResponse& response);
    void raise();

    Settings settings_;
    std::shared_ptr<IdTokenStore> tokens_;
    HttpClient http_;
    std::optional<AuthUser> user_;
    std::map<int, std::function<void()>> handlers_;
    int nextHandler_ = 1;
    std::atomic<int> renewals_ = 0;

    std::mutex mutex_;  // session_ and stopping_, shared with the renewal worker
    std::condition_variable wake_;
    std::optional<Session> session_;
    long long generation_ = 0;
    bool stopping_ = false;
    MainThreadGuard guard_;
    std::thread worker_;
};

}  // namespace hs
