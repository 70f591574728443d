#pragma once
// The authentication service: signs in with a social-network access token and keeps the
// signed-in user. The state-changed notification and every completion run on the main thread.
#include <functional>
#include <optional>
#include <string>

namespace hs {

struct AuthUser {
    std::string userId;
    std::string displayName;
    std::string photoUrl;

    bool operator==(const AuthUser&) const = default;
};

struct AuthSignInResult {
    enum class Status { Succeeded, Failed, Cancelled };
    Status status = Status::Failed;
    std::string error;  // set when failed
    AuthUser user;      // set when succeeded
};

class AuthService {
public:
    virtual ~AuthService() = default;

    virtual void signInWithAccessToken(const std::string& accessToken,
                                       std::function<void(const AuthSignInResult&)> onDone) = 0;
    virtual std::optional<AuthUser> currentUser() const = 0;
    // Ends the session here: no current user, no ID token, no more renewals.
    virtual void signOut() = 0;
    // Raised when the current user changes: at a sign-in, and when the session ends because
    // its token could not be renewed. Returns an id for removeStateChanged.
    virtual int addStateChanged(std::function<void()> handler) = 0;
    virtual void removeStateChanged(int id) = 0;
};

}  // namespace hs
