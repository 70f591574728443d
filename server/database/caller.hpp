#pragma once
// What the realtime database needs to know about who is calling: the account behind an ID
// token, and whether two accounts are friends (a friend may write the challenge slot). The
// sign-in service provides the real directory; the database only asks.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hs::server {

struct Caller {
    std::string uid;       // the sign-in service's own user id
    std::string socialId;  // the account's user id: the key of its record under "users"
};

class CallerDirectory {
public:
    virtual ~CallerDirectory() = default;
    // The caller an ID token names, or nothing when the token is malformed, forged or expired.
    // Cheap and thread-safe: it runs on the event loop for every request.
    virtual std::optional<Caller> verify(std::string_view idToken) const = 0;
    // Whether two accounts (by social id) are friends; `done` may run on any thread.
    virtual void areFriends(const std::string& a, const std::string& b,
                            std::function<void(bool)> done) = 0;
};

}  // namespace hs::server
