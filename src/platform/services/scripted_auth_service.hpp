#pragma once
// The authentication service for tests: sign-ins wait until the test answers them (or are
// answered at once with `autoUser`); the test can also end the session as a failed token
// renewal would.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_thread.hpp"
#include "platform/services/auth_service.hpp"

namespace hs {

class ScriptedAuthService final : public AuthService {
public:
    std::optional<AuthUser> autoUser;

    void signInWithAccessToken(const std::string& accessToken,
                               std::function<void(const AuthSignInResult&)> onDone) override;
    std::optional<AuthUser> currentUser() const override { return user_; }
    void signOut() override { endSession(); }
    int addStateChanged(std::function<void()> handler) override;
    void removeStateChanged(int id) override { handlers_.erase(id); }

    // Ends the oldest waiting sign-in.
    void answerSignIn(const AuthSignInResult& result);
    // The session is over (its token could not be renewed): no current user.
    void endSession();

    const std::vector<std::string>& tokensSeen() const { return tokens_; }
    int waitingSignIns() const { return static_cast<int>(pending_.size()); }

private:
    void finish(std::function<void(const AuthSignInResult&)> onDone,
                const AuthSignInResult& result);
    void raise();

    std::optional<AuthUser> user_;
    std::vector<std::string> tokens_;
    std::vector<std::function<void(const AuthSignInResult&)>> pending_;
    std::map<int, std::function<void()>> handlers_;
    int nextId_ = 1;
    MainThreadGuard guard_;
};

}  // namespace hs
