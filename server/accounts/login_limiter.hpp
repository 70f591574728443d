#pragma once
// Login attempts per account and per peer address: each key may try `attempts` times in a
// burst, refilled evenly over `windowSeconds`. Keys whose bucket is full again are forgotten
// once many are kept, so a flood of made-up user names cannot grow the table without end.
// An address that has signed in to an account before keeps an account budget of its own for
// it, so guesses from elsewhere slow the guessers but never lock the player out.
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/relay/rate_limiter.hpp"

namespace hs::server {

struct LoginLimits {
    int accountAttempts = 10;
    int addressAttempts = 30;
    double windowSeconds = 60;
};

class LoginLimiter {
public:
    using Clock = relay::Clock;
    explicit LoginLimiter(LoginLimits limits) : limits_(limits) {}

    // Takes one attempt for both keys; false when either has none left.
    bool allow(const std::string& account, const std::string& address,
               Clock::time_point now = Clock::now());
    // A good login: the address is the account's own from now on (for `knownFor`).
    void signedIn(const std::string& account, const std::string& address,
                  Clock::time_point now = Clock::now());

private:
    struct Bucket {
        relay::RateLimiter limiter;
        Clock::time_point lastUsed;
    };
    using Buckets = std::unordered_map<std::string, Bucket>;
    bool take(Buckets& buckets, const std::string& key, int attempts, Clock::time_point now);

    LoginLimits limits_;
    std::mutex mutex_;
    Buckets accounts_, addresses_;
    // "account\naddress" of good logins, with when.
    std::unordered_map<std::string, Clock::time_point> known_;
    Clock::time_point lastSweep_{};
};

}  // namespace hs::server
