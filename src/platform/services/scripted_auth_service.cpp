/*
 * Records each access token, then either posts a success for autoUser or queues the callback until
 * answerSignIn(). Both routes end in finish(), which updates the current user, notifies the state
 * handlers and then completes the sign-in.
 */
#include "platform/services/scripted_auth_service.hpp"

namespace hs {

void ScriptedAuthService::signInWithAccessToken(
    const std::string& accessToken, std::function<void(const AuthSignInResult&)> onDone) {
    tokens_.push_back(accessToken);
    if (!autoUser) {
        pending_.push_back(std::move(onDone));
        return;
    }
    AuthSignInResult result;
    result.status = AuthSignInResult::Status::Succeeded;
    result.user = *autoUser;
    // The result is built before posting, so changing autoUser afterwards does not affect this
    // sign-in.
    guard_.post([this, onDone = std::move(onDone), result] { finish(onDone, result); });
}

void ScriptedAuthService::answerSignIn(const AuthSignInResult& result) {
    if (pending_.empty()) return;
    auto onDone = std::move(pending_.front());
    pending_.erase(pending_.begin());
    finish(std::move(onDone), result);
}

void ScriptedAuthService::finish(std::function<void(const AuthSignInResult&)> onDone,
                                 const AuthSignInResult& result) {
    bool changed = false;
    if (result.status == AuthSignInResult::Status::Succeeded) {
        // Signing in again as the same user raises no notification, and an unsuccessful result
        // leaves the current user in place.
        changed = user_ != result.user;
        user_ = result.user;
    }
    // The state-changed notification comes before the sign-in's own completion, as the
    // real service raises it as soon as the session exists.
    if (changed) raise();
    if (onDone) onDone(result);
}

int ScriptedAuthService::addStateChanged(std::function<void()> handler) {
    handlers_[nextId_] = std::move(handler);
    return nextId_++;
}

void ScriptedAuthService::endSession() {
    if (!user_) return;
    // Cleared before raising, so handlers already see no current user.
    user_.reset();
    raise();
}

void ScriptedAuthService::raise() {
    // Iterates over a copy because a handler may add or remove handlers; one removed during the
    // round is still called in it.
    auto handlers = handlers_;
    for (auto& [id, handler] : handlers)
        if (handler) handler();
}

}  // namespace hs
